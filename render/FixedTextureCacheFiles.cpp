// The texture cache's file side: debug dumps of textures as Targa images,
// and custom textures stored to and loaded from files or mob-archive entries
// as DDS images.
#include "assets/MobReference.h"
#include "core/Files.h"
#include "platform/DebugPrint.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxFormat.h"
#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxSurfaceUtil.h"
#include "platform/gfx/GfxTexture.h"
#include "render/CustomTextureEntry.h"
#include "render/FixedTextureCache.h"

#include <string>
#include <vector>

using platform::GfxFormat;

namespace
{
// A 32-bit uncompressed Targa image, top row first.
std::vector<uint8_t> EncodeTarga(const std::vector<uint32_t>& argb, uint32_t width, uint32_t height)
{
    // The 18 zeroed bytes are the whole header. Fields left at zero mean no image id and no colour
    // map, so the pixels follow at once.
    std::vector<uint8_t> out(18, 0);
    out[2] = 2; // uncompressed true colour
    // Sizes are 16-bit, low byte first: a width of 640 (0x0280) is stored as 0x80, 0x02.
    out[12] = uint8_t(width);
    out[13] = uint8_t(width >> 8);
    out[14] = uint8_t(height);
    out[15] = uint8_t(height >> 8);
    out[16] = 32;
    out[17] = 0x28; // eight alpha bits, top-left origin
    out.reserve(out.size() + argb.size() * 4);
    for (uint32_t c : argb)
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(c >> (8 * i))); // blue, green, red, alpha
    return out;
}

// A surface's pixels as 0xAARRGGBB words through a scratch copy in that
// format; a render target the conversion cannot read is read back instead.
bool ReadSurfaceColors(platform::CGfxSurface* surface, std::vector<uint32_t>& argb)
{
    platform::CGfxDevice* device = surface->GetDevice();
    if (!device)
        return false;
    const uint32_t width = surface->GetWidth();
    const uint32_t height = surface->GetHeight();
    platform::CGfxSurface* scratch = device->CreateOffscreenPlainSurface(
        width, height, GfxFormat::A8R8G8B8, platform::GfxPool::Scratch);
    if (!scratch)
        return false;
    bool ok = platform::GfxLoadSurfaceFromSurface(scratch, nullptr, nullptr, surface, nullptr,
                                                  nullptr, platform::GfxImageFilter::None, 0);
    if (!ok && surface->GetKind() == platform::CGfxSurface::Kind::RenderTarget)
        ok = device->GetRenderTargetData(surface, scratch);
    if (ok)
    {
        argb.assign(size_t(width) * height, 0);
        // The row pitch of width * 4 bytes packs the rows without gaps, which EncodeTarga relies
        // on when it writes the words straight through.
        ok = scratch->ReadPixels(scratch->GetRect(), reinterpret_cast<uint8_t*>(argb.data()),
                                 width * 4);
    }
    // Reached whether or not the read worked, so the scratch copy is let go on either path.
    scratch->Release();
    return ok;
}

// The order must match the face numbers that EntrySurface casts to GfxCubeFace. The suffix goes
// after the whole file name, so "sky" gives "sky_0_posX.tga".
const char* const kCubeFaceSuffixes[6] = {"_0_posX.tga", "_1_negX.tga", "_2_posY.tga",
                                          "_3_negY.tga", "_4_posZ.tga", "_5_negZ.tga"};

// Level 0 of a custom entry's texture, or of one face of a cube.
platform::CGfxSurface* EntrySurface(platform::CGfxTexture* texture, bool cube, int face)
{
    if (!texture)
        return nullptr;
    // The surface comes back with a reference that the caller must release.
    return cube ? texture->GetCubeMapSurface(platform::GfxCubeFace(face), 0)
                : texture->GetSurfaceLevel(0);
}
} // namespace

// Estimates the bytes of the unreleased custom entries of one kind, managed or not, from their
// sizes and formats, without asking the device. AllocateSlots takes a share of the managed sum off
// its budget.
uint64_t CFixedTextureCache::GetCustomMemory(bool managed) const
{
    uint64_t total = 0;
    for (const CCustomTextureEntry* entry : m_CustomEntries)
    {
        if (entry->m_bReleased || (entry->m_bManaged != 0) != managed)
            continue;
        const platform::GfxFormatInfo& info = platform::GfxDescribeFormat(entry->m_Format);
        // Block formats: bytes per texel from the block size.
        const double perTexel =
            info.Block ? double(info.BytesPerPixel) / 16.0 : double(info.BytesPerPixel);
        // A 256 x 256 texture of depth 1 in 16-byte blocks takes 65536 bytes, or 87381 with its
        // mip levels.
        double bytes = double(entry->m_Width) * entry->m_Height * entry->m_Depth * perTexel;
        if (entry->m_bCube)
            bytes *= 6.0;
        // A mip level of a flat texture has a quarter of the texels of the one above, so a full
        // chain adds about a third.
        if (entry->m_bMipMapped)
            bytes *= 1.33333;
        total += uint64_t(bytes);
    }
    return total;
}

// Reads the pixels through ReadSurfaceColors, so the dump is 32-bit whatever the surface's own
// format. Nothing is written when the read fails.
bool CFixedTextureCache::SaveSurfaceAsTarga(platform::CGfxSurface* surface, const char* fileName)
{
    if (!surface || !fileName)
        return false;
    std::vector<uint32_t> argb;
    if (!ReadSurfaceColors(surface, argb))
    {
        DebugPrintf("CFixedTextureCache: cannot read the surface for %s\n", fileName);
        return false;
    }
    const std::vector<uint8_t> bytes = EncodeTarga(argb, surface->GetWidth(), surface->GetHeight());
    return SaveFile(fileName, bytes.data(), uint32_t(bytes.size()), 0, true, true);
}

// Dumps level 0 of the texture; a cube becomes six files, one a face. A null device texture passes
// through EntrySurface as null and ends as false.
bool CFixedTextureCache::SaveTextureAsTarga(CCachedTextureBase* texture, const char* fileName)
{
    if (!texture || !fileName)
        return false;
    // The cube mark lives on custom entries, so a cast that fails means the texture is dumped as a
    // flat one.
    auto* entry = dynamic_cast<CCustomTextureEntry*>(texture);
    platform::CGfxTexture* device = texture->GetTexture(this);
    if (entry && entry->m_bCube)
    {
        for (int face = 0; face < 6; ++face)
        {
            platform::CGfxSurface* surface = EntrySurface(device, true, face);
            if (!surface)
                return false;
            const bool saved = SaveSurfaceAsTarga(
                surface, (std::string(fileName) + kCubeFaceSuffixes[face]).c_str());
            surface->Release();
            // The first face that fails ends the dump; the files of earlier faces stay.
            if (!saved)
                return false;
        }
        return true;
    }
    platform::CGfxSurface* surface = EntrySurface(device, false, 0);
    if (!surface)
        return false;
    const bool saved = SaveSurfaceAsTarga(surface, fileName);
    surface->Release();
    return saved;
}

bool CFixedTextureCache::SaveCustomTextureAsTarga(int32_t index, const char* fileName)
{
    // A null entry needs no check here: SaveTextureAsTarga answers it with false.
    return SaveTextureAsTarga(GetCustomEntry(index), fileName);
}

// The image is built in memory first and then handed to the reference, so one path serves both
// plain files and archive entries.
bool CFixedTextureCache::SaveSurfaceAsDds(platform::CGfxSurface* surface, CMobReference& reference)
{
    std::vector<uint8_t> bytes;
    if (!surface || !platform::GfxSaveSurfaceToMemory(bytes, platform::GfxImageFileFormat::Dds,
                                                      surface, nullptr, nullptr))
        return false;
    if (!reference.WriteData(bytes.data(), uint32_t(bytes.size())))
    {
        DebugPrintf("CFixedTextureCache: cannot write %s\n", reference.GetFileName().c_str());
        return false;
    }
    return true;
}

// Returns false for a null surface, a missing file or data that cannot be read or decoded.
// FileExists looks at the file name alone; a missing archive entry has to show up in LoadData.
bool CFixedTextureCache::LoadSurfaceFromFile(platform::CGfxSurface* surface,
                                             CMobReference& reference)
{
    if (!surface || !FileExists(reference.GetFileName().c_str()))
        return false;
    uint32_t size = 0;
    // The buffer has to be freed here, so later failures run down to FreeFileBuffer instead of
    // returning early.
    uint8_t* bytes = reference.LoadData(&size);
    if (!bytes)
        return false;
    // Read whole into a copy of the destination's shape first, so that a
    // broken image leaves the texture as it was.
    bool ok = false;
    platform::CGfxDevice* device = surface->GetDevice();
    platform::CGfxSurface* scratch =
        device
            ? device->CreateOffscreenPlainSurface(surface->GetWidth(), surface->GetHeight(),
                                                  surface->GetFormat(), platform::GfxPool::Scratch)
            : nullptr;
    if (scratch)
    {
        // Opaque black is the images' transparent colour.
        if (platform::GfxLoadSurfaceFromFileInMemory(scratch, nullptr, nullptr, bytes, size,
                                                     nullptr, platform::GfxImageFilter::None,
                                                     0xFF000000u))
            ok = platform::GfxLoadSurfaceFromSurface(surface, nullptr, nullptr, scratch, nullptr,
                                                     nullptr, platform::GfxImageFilter::None, 0);
        else
            DebugPrintf("CFixedTextureCache: %s holds no image that can be read\n",
                        reference.GetFileName().c_str());
        scratch->Release();
    }
    FreeFileBuffer(bytes);
    return ok;
}

namespace
{
// Moves every face (or level 0) of an entry between its texture and the
// reference, a face to each archive entry from the reference's index on.
template <class Transfer>
bool TransferEntry(CFixedTextureCache& cache, CCustomTextureEntry* entry, CMobReference& reference,
                   Transfer transfer)
{
    // Shared by saving and loading: the caller passes in what to do with one surface, and this
    // walks the surfaces and releases them.
    if (!entry)
        return false;
    platform::CGfxTexture* texture = entry->GetTexture(&cache);
    if (!texture)
        return false;
    entry->m_bContentsValid = 1;
    if (!entry->m_bCube)
    {
        platform::CGfxSurface* surface = EntrySurface(texture, false, 0);
        if (!surface)
            return false;
        const bool ok = transfer(surface, reference);
        surface->Release();
        return ok;
    }
    // A negative index counts as 0, so the faces go to entries 0 to 5; an index of 10 gives 10 to
    // 15.
    const int32_t base = reference.GetIndex() < 0 ? 0 : reference.GetIndex();
    for (int face = 0; face < 6; ++face)
    {
        platform::CGfxSurface* surface = EntrySurface(texture, true, face);
        if (!surface)
            return false;
        // A reference made for this face alone leaves the caller's index unchanged.
        CMobReference faceReference(reference.GetFileName().c_str(), base + face,
                                    reference.GetKind());
        const bool ok = transfer(surface, faceReference);
        surface->Release();
        if (!ok)
            return false;
    }
    return true;
}
} // namespace

// For a cube, the reference names the first of six entries, and each receives one face as a DDS
// image.
bool CFixedTextureCache::SaveCustomTextureToFile(CCustomTextureEntry* entry,
                                                 CMobReference& reference)
{
    return TransferEntry(*this, entry, reference,
                         [this](platform::CGfxSurface* surface, CMobReference& to)
                         { return SaveSurfaceAsDds(surface, to); });
}

// A face is replaced once its own image has decoded, so a bad face 3 leaves faces 0 to 2 new and 3
// to 5 old.
bool CFixedTextureCache::LoadCustomTextureFromFile(CCustomTextureEntry* entry,
                                                   CMobReference& reference)
{
    return TransferEntry(*this, entry, reference,
                         [this](platform::CGfxSurface* surface, CMobReference& from)
                         { return LoadSurfaceFromFile(surface, from); });
}
