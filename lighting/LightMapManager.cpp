/*
 * Keeps the lightmap materials of mesh instances from loading or baking through to saving and
 * deletion. Loading reads a mesh's materials from an archive, shifts their texels to the current
 * light mode, uploads them and hands the first set to the root instance; with lightmaps switched
 * off the light is sampled into the corners and the record is dropped again. Baked materials enter
 * through registration, which queues them for the next save and marks their record as the
 * manager's own. The records and the save queue can name the same material, so deleting one takes
 * it out of both. Saving writes the queue as archive entries and empties it on success.
 */
#include "lighting/LightMapManager.h"
#include "render/TextureFormatCodes.h"

#include "assets/MobFile.h"
#include "assets/MobReference.h"
#include "assets/SourceDataSet.h"
#include "core/MemoryIOStream.h"
#include "core/Profiler.h"
#include "core/Settings.h"
#include "lighting/LightModulation.h"
#include "lighting/lightmaps/Palette.h"
#include "mesh/GeometryBuffer.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshInstance.h"
#include "mesh/MeshInstanceTree.h"
#include "mesh/ShadedMesh.h"
#include "mesh/TextureBitmap.h"
#include "mesh/UVSet.h"
#include "platform/DebugPrint.h"
#include "render/LockedSurfaceInfo.h"
#include "render/RasterizerInterface.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{
// The constructor sets this and the destructor clears it, so Get() gives null outside a manager's
// lifetime.
CLightMapManager* g_pLightMapManager = nullptr;
std::string g_LightmapFolder;

// Profiler category of the lightmap work done while instances load.
constexpr uint32_t kProfileLightmaps = 264;

bool LightmapsSwitchedOn()
{
    // Without an options object lightmaps count as switched on; otherwise bit 0 of the render
    // flags decides.
    const CRenderOptions* options = CSettings::GetRenderOptions();
    return !options || (options->m_RenderFlags & 1u) != 0;
}

// The lightmap textures of a geometry's set 2: the set's own count, or for
// geometry already packed for drawing (which keeps only the faces' maps)
// one more than the highest map a face names.
int32_t LightmapTextureCount(CGeometryBuffer* buffer)
{
    if (!buffer || !buffer->HasUVSet(2))
        return 0;
    if (const auto* geometry = dynamic_cast<const CMeshGeometry*>(buffer))
        return geometry->GetUVSet(2)->m_TextureCount;
    int32_t count = 0;
    // The highest map number found plus one is the count. Negative numbers and 0xFFFF are passed
    // over as no map, so faces naming 0, 2 and 0xFFFF give 3, and a buffer whose faces name none
    // gives 0.
    for (int32_t f = 0; f < buffer->GetFaceCount(); ++f)
    {
        const int32_t map = buffer->GetFaceUVPage(f, 2);
        if (map >= 0 && map != 0xFFFF)
            count = std::max(count, map + 1);
    }
    return count;
}

// Shifts one channel inside its mask and leaves the other bits of the value alone. With mask
// 0xFF00 and n = -1, 0x4000 becomes 0x8000, while 0x9000 would become 0x12000 and is held at
// 0xFF00. A zero n takes the left-shift branch and changes nothing.
uint32_t ShiftChannelSaturated(uint32_t value, uint32_t mask, int32_t n)
{
    if (mask == 0)
        return value;
    const uint32_t channel = value & mask;
    uint32_t shifted;
    if (n > 0)
        shifted = channel >> n;
    else
    {
        // The shift is done in 64 bits because a high channel moved left would lose its top bits
        // in 32, and the comparison with the mask would then miss the overflow. It needs -n to
        // stay below 32 for a channel in the top bits, which the limit in ShiftColorsSaturated
        // ensures.
        const uint64_t wide = uint64_t(channel) << -n;
        shifted = wide > mask ? mask : uint32_t(wide);
    }
    return (value & ~mask) | (shifted & mask);
}

uint32_t ShiftColorSaturated(uint32_t value, uint32_t red, uint32_t green, uint32_t blue, int32_t n)
{
    value = ShiftChannelSaturated(value, red, n);
    value = ShiftChannelSaturated(value, green, n);
    return ShiftChannelSaturated(value, blue, n);
}
} // namespace

CLightMapManager::CLightMapManager()
{
    g_pLightMapManager = this;
}

CLightMapManager::~CLightMapManager()
{
    // A manager constructed later has already replaced the pointer, and that one must stay
    // reachable when this one goes.
    if (g_pLightMapManager == this)
        g_pLightMapManager = nullptr;
    ReleaseAll();
}

CLightMapManager* CLightMapManager::Get()
{
    return g_pLightMapManager;
}

void CLightMapManager::SetLightmapFolder(const char* folder)
{
    // Null and an empty string are stored alike, and GetLightmapFolder reports both as null.
    g_LightmapFolder = folder ? folder : "";
}

const char* CLightMapManager::GetLightmapFolder()
{
    // The pointer refers to the stored string's own text, so it must not be kept across a call of
    // SetLightmapFolder.
    return g_LightmapFolder.empty() ? nullptr : g_LightmapFolder.c_str();
}

int32_t CLightMapManager::GetColorShift(const CMaterial& material)
{
    // Flags of 0x2000 give mode 2.
    return int32_t((material.m_RenderFlags & kColorShiftMask) >> kColorShiftBit);
}

void CLightMapManager::SetColorShift(CMaterial& material, int32_t mode)
{
    // The old mode bits are cleared before the new ones go in, and the mask keeps an oversized
    // mode from spilling into neighbouring flags.
    material.m_RenderFlags = (material.m_RenderFlags & ~kColorShiftMask) |
                             ((uint32_t(mode) << kColorShiftBit) & kColorShiftMask);
}

void CLightMapManager::ShiftColorsSaturated(CTextureBitmap& bitmap, int32_t n)
{
    // Compressed texels have no separate channels that could be shifted in place, so such a bitmap
    // is left unchanged.
    if (n == 0 || (bitmap.GetFlags() & CTextureBitmap::kCompressedMask))
        return;
    if (n > 0)
    {
        // A right shift never overflows: the bitmap's own shift is exact.
        bitmap.ShiftColorChannels(n);
        return;
    }
    // Keeps the shift count within 31, so that even a channel in the top bits fits the 64-bit
    // intermediate value.
    n = std::max(n, -31);
    if (bitmap.GetPalette())
    {
        // The texels of a palettised bitmap are indices, so changing the palette's colours changes
        // the whole picture. The entries are shifted in a copy and handed back together; their
        // alpha stays as it was, since just the three colour masks are applied.
        std::vector<uint32_t> palette(bitmap.GetPalette(),
                                      bitmap.GetPalette() + bitmap.GetPaletteEntryCount());
        for (uint32_t& entry : palette)
            entry = ShiftColorSaturated(entry, kArgbRed, kArgbGreen, kArgbBlue, n);
        bitmap.SetPalette(palette.data(), uint32_t(palette.size()));
        return;
    }
    const uint32_t bytes = bitmap.GetBitsPerPixel() / 8;
    uint8_t* data = bitmap.GetLevelData(0);
    // Texels of one to four bytes can be gathered into the 32-bit value used below; other sizes
    // are left alone.
    if (bytes == 0 || bytes > 4 || !data)
        return;
    const uint32_t size = bitmap.GetDataSize();
    // Texels are put together and written back byte by byte, lowest byte first, which needs no
    // alignment for 2- or 3-byte texels. The bound leaves an incomplete texel at the end of the
    // data untouched.
    for (uint32_t offset = 0; offset + bytes <= size; offset += bytes)
    {
        uint32_t value = 0;
        for (uint32_t b = 0; b < bytes; ++b)
            value |= uint32_t(data[offset + b]) << (8 * b);
        value = ShiftColorSaturated(value, bitmap.GetRedMask(), bitmap.GetGreenMask(),
                                    bitmap.GetBlueMask(), n);
        for (uint32_t b = 0; b < bytes; ++b)
            data[offset + b] = uint8_t(value >> (8 * b));
    }
}

bool CLightMapManager::LoadForInstance(CMeshInstance* instance, CMobReference& reference)
{
    // Without a source mesh that has UV set 2 there is nothing to map a lightmap with, and the
    // caller is told that none were loaded.
    if (!instance || !instance->m_pSourceMesh || !instance->m_pSourceMesh->HasUVSet(2, true))
        return false;
    if (!LoadMapsForMesh(instance, reference))
        return false;
    // The order of these steps matters: the corners are sampled while the root still holds its
    // materials, UnregisterInstance then empties the root's lists, and the coordinates in set 2 go
    // last. The result is still true, because the light was loaded even though it now lives in the
    // corners.
    if (!LightmapsSwitchedOn())
    {
        CProfileSection scope("LMDataOther", kProfileLightmaps);
        ForEachInstanceInTree(instance,
                              [](CMeshInstance& node)
                              {
                                  // The corner colours are the light's only home from now on.
                                  if (!node.m_pVertexState)
                                      node.EnableVertexState(true);
                                  node.SampleLightmapsToCorners();
                              });
        UnregisterInstance(instance);
        instance->m_pSourceMesh->RemoveUVSet(2, true);
    }
    return true;
}

bool CLightMapManager::LoadMapsForMesh(CMeshInstance* instance, CMobReference& reference)
{
    CMeshInstance* root = instance->m_pRoot ? instance->m_pRoot : instance;
    // The root's lists are emptied before anything can fail, so an early return leaves an instance
    // without lightmaps rather than with those of an earlier load.
    root->m_LightmapMaterials.clear();
    root->m_LightmapMatrices.clear();
    root->ClearLightmapTriangles();

    CShadedMesh* mesh = instance->m_pSourceMesh;
    CShadedMesh* meshRoot = mesh ? mesh->GetRoot() : nullptr;
    const int32_t textures = LightmapTextureCount(meshRoot ? meshRoot->m_pGeometry : nullptr);
    // A null mesh gives a count of 0, so the first test also keeps the second from using a null
    // pointer.
    if (textures <= 0 || !mesh->GetSourceFileName())
        return false;
    CSourceDataSet* dataSet = CSourceDataSet::GetDefault();
    if (!dataSet)
        return false;
    const uint32_t entries =
        dataSet->CountMobfileEntries(reference.GetFileName().c_str(), reference.GetKind());
    // The archive holds its sets one after another, each with one entry per texture. Six entries
    // for a mesh of two textures make three sets, a seventh entry would be ignored, and a single
    // entry makes no complete set.
    const uint32_t sets = entries / uint32_t(textures);
    if (sets == 0)
        return false;

    CLightmapMeshRecord record;
    record.m_pMesh = mesh;
    record.m_Count = 1;
    record.m_Sets.resize(sets);
    for (uint32_t k = 0; k < sets; ++k)
        for (int32_t i = 0; i < textures; ++i)
        {
            // Entry numbers run through the textures of a set first: with two textures, set 1
            // starts at entry 2.
            CMobReference entry(reference.GetFileName().c_str(),
                                int32_t(k * uint32_t(textures) + uint32_t(i)), reference.GetKind());
            // An entry that is absent or is not a material ends up as null here, which the check
            // after the loop looks for.
            record.m_Sets[k].push_back(
                dynamic_cast<CMaterial*>(dataSet->GetObjectByReference(entry, kAssetMaterial)));
        }

    // A damaged archive gives no lightmaps rather than some of them.
    for (const std::vector<CMaterial*>& set : record.m_Sets)
        if (std::find(set.begin(), set.end(), nullptr) != set.end())
        {
            DebugPrintf("CLightMapManager: the lightmap archive %s is damaged; no lightmaps for "
                        "%s\n",
                        reference.GetFileName().c_str(), mesh->GetSourceFileName());
            return false;
        }

    // The setting affects the upload alone. The texels are corrected in either case, because
    // LoadForInstance takes the corner colours from these lightmaps when textures are off.
    const bool upload = LightmapsSwitchedOn();
    const int32_t mode = g_GlobalLightModulate.m_Mode;
    for (const std::vector<CMaterial*>& set : record.m_Sets)
        for (CMaterial* material : set)
        {
            CTextureBitmap* bitmap = material ? material->GetTextureBitmap() : nullptr;
            if (!bitmap || !bitmap->HasPixels() || bitmap->GetTextureLink())
                continue;
            CProfileSection scope("LoadMapsForMesh:Shift", kProfileLightmaps);
            const int32_t baked = GetColorShift(*material);
            // The difference of the modes is the number of bits to shift. Light baked in mode 0
            // and used in mode 1 is halved (shift 1); light baked in mode 2 and used in mode 1 is
            // doubled (shift -1) and held at full value. Storing the new mode in the material
            // keeps a later load of the same material from shifting it twice.
            if (baked != mode)
            {
                DebugPrintf("CLightMapManager: Shifting Colors for lightmap texture by %d on mesh "
                            "%s\n",
                            mode - baked, mesh->GetSourceFileName());
                ShiftColorsSaturated(*bitmap, mode - baked);
                // The texels now hold the light of the current mode.
                SetColorShift(*material, mode);
            }
            if (upload)
                UploadTexture(material);
        }

    // The instance draws with the first set; the record keeps all of them. This copy has to be
    // taken before the record is moved into the list.
    root->m_LightmapMaterials = record.m_Sets[0];
    root->BuildLightmapTriangles();
    m_Records.push_back(std::move(record));
    return true;
}

void CLightMapManager::UploadTexture(CMaterial* material)
{
    CTextureBitmap* bitmap = material ? material->GetTextureBitmap() : nullptr;
    CRasterizerInterface* rasterizer = GetRasterizer();
    if (!bitmap || !rasterizer || bitmap->GetTextureLink())
        return;
    // The list runs from the bitmap's own palettised format through the 24- and 32-bit ones to the
    // 16-bit formats, which are always included. The deeper formats are offered at full detail on
    // a surface of more than 2 bytes per pixel, and missing options count as full detail.
    std::vector<uint32_t> formats;
    if (bitmap->GetFlags() & CTextureBitmap::kPalettised)
        formats.push_back(kFormatP8);
    const CRenderOptions* options = CSettings::GetRenderOptions();
    const CLockedSurfaceInfo* surface = rasterizer->GetLockedSurfaceInfo();
    if ((!options || options->m_DetailScalar == 1.0f) && surface && surface->m_BytesPerPixel > 2)
    {
        formats.push_back(kFormatR8G8B8);
        formats.push_back(kFormatA8R8G8B8);
    }
    formats.insert(formats.end(), {kFormatR5G6B5, kFormatX1R5G5B5, kFormatX4R4G4B4});
    rasterizer->CreateCustomTextureWithFormats(bitmap, formats, bitmap->GetWidth(),
                                               bitmap->GetHeight(), 1, false, false, false, false,
                                               false);
}

// The root must already hold its baked materials, since both the save queue and the new record are
// filled from its list.
void CLightMapManager::RegisterInstance(CMeshInstance* instance)
{
    CMeshInstance* root = instance->m_pRoot ? instance->m_pRoot : instance;
    m_PendingSave.insert(m_PendingSave.end(), root->m_LightmapMaterials.begin(),
                         root->m_LightmapMaterials.end());
    CLightmapMeshRecord record;
    record.m_pMesh = instance->m_pSourceMesh;
    record.m_Sets.push_back(root->m_LightmapMaterials);
    record.m_Count = 1;
    // This flag hands the materials to the manager: DeleteOwnedMaterials deletes those of marked
    // records and skips the others.
    record.m_bBaked = true;
    m_Records.push_back(std::move(record));
    root->BuildLightmapTriangles();
    for (CMaterial* material : root->m_LightmapMaterials)
        UploadTexture(material);
}

void CLightMapManager::DeleteOwnedMaterials(CLightmapMeshRecord& record)
{
    if (!record.m_bBaked)
        return;
    for (std::vector<CMaterial*>& set : record.m_Sets)
        for (CMaterial*& material : set)
        {
            // An entry can already be null because deleting a material clears its other
            // appearances, including later ones in this same record.
            if (!material)
                continue;
            // The loop variable refers to an entry that the replacement below sets to null when
            // the record is in m_Records, so the pointer is copied first. Without the copy the
            // delete would receive null and the material would be leaked.
            CMaterial* going = material;
            m_PendingSave.erase(std::remove(m_PendingSave.begin(), m_PendingSave.end(), going),
                                m_PendingSave.end());
            // An instance registered twice lists the same materials in
            // two records: none of them may be reached again.
            for (CLightmapMeshRecord& other : m_Records)
                for (std::vector<CMaterial*>& otherSet : other.m_Sets)
                    std::replace(otherSet.begin(), otherSet.end(), going,
                                 static_cast<CMaterial*>(nullptr));
            delete going;
        }
}

void CLightMapManager::UnregisterInstance(CMeshInstance* instance)
{
    CMeshInstance* root = instance->m_pRoot ? instance->m_pRoot : instance;
    // Lightmap matrices mark an instance that sits in shared pages, so its slots are freed. Any
    // other instance is tracked by a record.
    if (!root->m_LightmapMatrices.empty())
    {
        for (std::unique_ptr<CLightmapPage>& page : m_Pages)
            for (CLightmapPage::Slot& slot : page->m_Slots)
                if (slot.m_pInstance == root)
                    slot = CLightmapPage::Slot();
    }
    else
    {
        // The record that holds this instance's materials; the first one of
        // its mesh when none does (a record found by mesh alone could hold
        // the materials another instance still draws with).
        auto found = std::find_if(m_Records.begin(), m_Records.end(),
                                  [&](const CLightmapMeshRecord& r)
                                  {
                                      return r.m_pMesh == instance->m_pSourceMesh &&
                                             !root->m_LightmapMaterials.empty() &&
                                             !r.m_Sets.empty() &&
                                             r.m_Sets[0] == root->m_LightmapMaterials;
                                  });
        if (found == m_Records.end())
            found = std::find_if(m_Records.begin(), m_Records.end(),
                                 [&](const CLightmapMeshRecord& r)
                                 { return r.m_pMesh == instance->m_pSourceMesh; });
        // The materials are deleted and the record erased when the count reaches zero. The
        // deletion comes first because it works on the record in place.
        if (found != m_Records.end() && --found->m_Count <= 0)
        {
            // A baked record's materials have no other owner.
            DeleteOwnedMaterials(*found);
            m_Records.erase(found);
        }
    }
    // The lists are emptied last: the search above compares against them, and afterwards they
    // could name deleted materials.
    root->m_LightmapMatrices.clear();
    root->m_LightmapMaterials.clear();
    root->ClearLightmapTriangles();
}

void CLightMapManager::ReleaseAll()
{
    // UnregisterInstance resets slots in place and leaves the page list alone, so calling it
    // inside these loops does not disturb them.
    for (std::unique_ptr<CLightmapPage>& page : m_Pages)
        for (CLightmapPage::Slot& slot : page->m_Slots)
            if (slot.m_pInstance)
                UnregisterInstance(slot.m_pInstance);
    m_Pages.clear();
    // Materials read from an archive belong to the data set that read
    // them; only baked ones are deleted here.
    for (CLightmapMeshRecord& record : m_Records)
        DeleteOwnedMaterials(record);
    // The records are cleared after the loop over them, because DeleteOwnedMaterials searches the
    // whole list for further uses of each material it deletes.
    m_Records.clear();
    m_PendingSave.clear();
}

void CLightMapManager::ReleaseMesh(const CShadedMesh* mesh)
{
    for (size_t i = 0; i < m_Records.size();)
    {
        // The index moves on just when a record is kept; after an erase the next record has slid
        // into the same position.
        if (m_Records[i].m_pMesh != mesh)
        {
            ++i;
            continue;
        }
        DeleteOwnedMaterials(m_Records[i]);
        m_Records.erase(m_Records.begin() + std::ptrdiff_t(i));
    }
}

bool CLightMapManager::SaveLightmaps(CMobReference& reference)
{
    // The pictures are written first because BuildArchiveEntries converts 32-bit bitmaps to a
    // palette in place, and afterwards the full colours are gone.
    WriteDebugTargas();
    std::vector<std::vector<uint8_t>> streams;
    if (!BuildArchiveEntries(streams))
        return false;
    std::vector<const uint8_t*> data;
    std::vector<uint32_t> sizes;
    std::vector<int32_t> indices, kinds;
    for (size_t i = 0; i < streams.size(); ++i)
    {
        // These pointers lead into the streams, which must stay unchanged until UpdateMobfile has
        // returned.
        data.push_back(streams[i].data());
        sizes.push_back(uint32_t(streams[i].size()));
        // Entries follow on from the reference's index: an index of 4 and three materials give 4,
        // 5 and 6.
        indices.push_back(reference.GetIndex() + int32_t(i));
        kinds.push_back(reference.GetKind());
    }
    if (!UpdateMobfile(reference.GetFileName().c_str(), data, sizes, indices, nullptr, &kinds))
    {
        DebugPrintf("CLightMapManager: cannot write the lightmap archive %s\n",
                    reference.GetFileName().c_str());
        return false;
    }
    // The queue is emptied after a successful write alone, so a failed save can be tried again.
    // The materials themselves live on in their records.
    m_PendingSave.clear();
    return true;
}

void CLightMapManager::WriteDebugTargas()
{
    for (size_t i = 0; i < m_PendingSave.size(); ++i)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "LMDebug_%d.tga", int(i));
        m_PendingSave[i]->WriteTarga(name, false, 0);
    }
}

bool CLightMapManager::BuildArchiveEntries(std::vector<std::vector<uint8_t>>& out)
{
    out.clear();
    for (CMaterial* material : m_PendingSave)
    {
        CTextureBitmap* bitmap = material->GetTextureBitmap();
        // Just 32-bit bitmaps without a palette are converted, since the builder reads the texels
        // as 32-bit words in rows of width * 4 bytes. Others are written in the format they have,
        // as is a bitmap for which no palette could be built.
        if (bitmap && bitmap->HasPixels() && bitmap->GetBitsPerPixel() == 32 &&
            !(bitmap->GetFlags() & CTextureBitmap::kPalettised))
        {
            CPaletteBuilder builder;
            builder.AddPixels(reinterpret_cast<const uint32_t*>(bitmap->GetLevelData(0)),
                              bitmap->GetWidth(), bitmap->GetHeight(), bitmap->GetWidth() * 4);
            std::unique_ptr<CColorPalette> palette = builder.BuildPalette(256);
            if (palette)
                bitmap->Palettize(*palette);
        }
        CMemoryIOStream stream;
        // A failure here leaves the entries made so far in the output, so the caller must go by
        // the return value.
        if (!material->WriteToStream(stream, true, false, nullptr))
            return false;
        // The bytes are copied out because the stream ends with this pass of the loop.
        out.emplace_back(stream.GetMemory(), stream.GetMemory() + stream.GetSize());
    }
    return true;
}
