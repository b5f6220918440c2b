/*
 * Fills, copies, saves and loads a material: its name, flag words, one bitmap, an optional cube
 * map and an optional animation track. A bitmap comes from pixels, from ready-made mip levels or
 * from a stream, and may be shared between materials by reference count, with one of them noted as
 * its owner. UpdateDerivedFlags then works out the render flags that depend on the bitmap and the
 * blend mode, so paths that change either end there. Reading picks the layout by the version
 * number that starts the stream, while writing knows a single layout. ReadFromStreamLocked wraps a
 * read in the process-wide lock and a per-thread switch that decides where SerializeBitmap looks
 * for bitmaps.
 */
#include "mesh/Material.h"

#include "assets/MobReference.h"
#include "assets/ReferenceName.h"
#include "assets/SourceDataSet.h"
#include "core/FileIOStream.h"
#include "core/Files.h"
#include "core/IOStream.h"
#include "core/MemoryIOStream.h"
#include "core/Serialize.h"
#include "core/Settings.h"
#include "core/ThreadLockFactory.h"
#include "mesh/AnimTrack.h"
#include "mesh/Cubemap.h"
#include "mesh/TextureBitmap.h"
#include "platform/DebugPrint.h"
#include "platform/MessageBox.h"

#include <cstdio>
#include <cstring>

namespace
{
// Set while a material is read through ReadFromStreamLocked. It belongs to
// the reading thread, so a read on another thread never sees it change.
thread_local bool t_bEmbeddedBitmap = false;

// The same bits as kFromImageFile and kFromTarga.
constexpr uint32_t kLoadedFromFileFlags = 0x400000u | 0x8000u;

// Drops one reference and nulls the caller's pointer. The owner link is cleared just when it names
// this material: a shared bitmap may by now name another material, and that link has to survive
// this release.
void ReleaseBitmap(CTextureBitmap*& bitmap, const CMaterial* owner)
{
    if (!bitmap)
        return;
    if (bitmap->m_pOwnerMaterial == owner)
        bitmap->m_pOwnerMaterial = nullptr;
    bitmap->Release();
    bitmap = nullptr;
}

// Archives and databases make their materials through the asset factory.
CSourceAsset* MakeMaterialAsset()
{
    return new CMaterial();
}
// The comma expression makes the call during static initialisation and yields true; the constant
// exists so that the call happens.
[[maybe_unused]] const bool g_MaterialKindRegistered =
    (SetAssetKindFactory(kAssetMaterial, MakeMaterialAsset), true);
// Data sets load Targa source files as materials through this.
[[maybe_unused]] const bool g_TargaLoaderRegistered =
    (SetTargaAssetLoader(CMaterial::LoadTargaAsset), true);
} // namespace

// The first call settles the result for the whole process. If it gives null, it stays null, even
// when a lock factory is installed later.
CBaseOMThreadLock* CMaterial::GetSharedLock()
{
    // Made once, however many threads construct their first materials at
    // the same time.
    static const std::unique_ptr<CBaseOMThreadLock> lock = CreateThreadLock();
    return lock.get();
}

bool CMaterial::IsReadingEmbeddedBitmap()
{
    return t_bEmbeddedBitmap;
}

CMaterial::CMaterial()
{
    SetKind(kAssetMaterial);
    // Makes the lock along with the first material, ahead of any locked read.
    GetSharedLock();
}

// Defined here because the header only declares CAnimTrack, and deleting the track needs the whole
// type.
CMaterial::~CMaterial()
{
    m_pAnimTrack.reset();
    ReleaseTextures();
}

// The copy takes a reference but leaves the bitmap's owner link as it is, so releasing the copy
// later does not unlink the bitmap from its owner.
void CMaterial::CopyFrom(const CMaterial& other)
{
    if (&other == this)
        return;
    // Dropping this material's reference first is fine even when both share one bitmap, since the
    // other material still holds its own.
    ReleaseTextures();
    m_pAnimTrack.reset();
    m_FormatVersion = other.m_FormatVersion;
    std::memcpy(m_Name, other.m_Name, sizeof(m_Name));
    m_MaterialFlags = other.m_MaterialFlags;
    m_RenderFlags = other.m_RenderFlags;
    m_Word4104 = other.m_Word4104;
    m_Bias = other.m_Bias;
    m_BlendParameter = other.m_BlendParameter;
    m_Opacity = other.m_Opacity;
    m_ExtraWord = other.m_ExtraWord;
    m_pTextureBitmap = other.m_pTextureBitmap;
    if (m_pTextureBitmap)
        m_pTextureBitmap->AddRef();
}

void CMaterial::ReleaseTextures()
{
    ReleaseBitmap(m_pTextureBitmap, this);
    // The faces go before the cube map: each holds a reference that has to be given back while the
    // pointers can still be reached.
    if (m_pCubemap)
    {
        for (CTextureBitmap*& face : m_pCubemap->m_Faces)
            ReleaseBitmap(face, this);
        delete m_pCubemap;
        m_pCubemap = nullptr;
    }
}

void CMaterial::SetAnimTrack(std::unique_ptr<CAnimTrack> track)
{
    // Deletes the track held before; a null argument leaves the material without one.
    m_pAnimTrack = std::move(track);
}

void CMaterial::InitFromPixels(const void* pixels, uint32_t bytesPerPixel, uint32_t width,
                               uint32_t height, uint32_t redMask, uint32_t greenMask,
                               uint32_t blueMask, uint32_t alphaMask, uint32_t requestFlags,
                               const char* name)
{
    ReleaseTextures();
    m_FormatVersion = kCurrentVersion;
    // Clears the low nine bits and kFromTarga. The bitmap is still given the request flags uncut,
    // below.
    m_MaterialFlags = requestFlags & ~(0x1FFu | 0x8000u);
    // Cuts a longer name to 67 characters and always terminates it.
    std::snprintf(m_Name, sizeof(m_Name), "%s", name ? name : "NoName");
    m_pTextureBitmap = new CTextureBitmap();
    m_pTextureBitmap->m_pOwnerMaterial = this;
    m_pTextureBitmap->InitFromPixels(pixels, bytesPerPixel, width, height, redMask, greenMask,
                                     blueMask, alphaMask, requestFlags);
    // Tests the flag of the previous texture: only a material whose earlier
    // texture had alpha is switched to alpha blending here.
    if (m_RenderFlags & kTextureHasAlpha)
        SetBlendState(0x300, 0, 0, true);
    // Needed even after SetBlendState, which is skipped when the flag was clear. On a new material
    // given pixels with alpha, this call sets kTextureHasAlpha for the first time and the blend
    // mode stays 0.
    UpdateDerivedFlags();
}

void CMaterial::InitFromMipData(const void* data, uint32_t dataSize, const uint32_t* levelOffsets,
                                uint32_t levelCount, uint32_t bytesPerPixel, uint32_t width,
                                uint32_t height, uint32_t redMask, uint32_t greenMask,
                                uint32_t blueMask, uint32_t alphaMask, uint32_t formatFlags,
                                const char* name)
{
    ReleaseTextures();
    m_FormatVersion = kCurrentVersion;
    m_MaterialFlags = formatFlags & ~(0x1FFu | 0x8000u);
    std::snprintf(m_Name, sizeof(m_Name), "%s", name ? name : "NoName");
    m_pTextureBitmap = new CTextureBitmap();
    m_pTextureBitmap->m_pOwnerMaterial = this;
    m_pTextureBitmap->InitFromMipData(data, dataSize, levelOffsets, levelCount, bytesPerPixel,
                                      width, height, redMask, greenMask, blueMask, alphaMask,
                                      formatFlags);
    // ReleaseTextures leaves the render flags alone, so this flag still tells about the texture
    // held before, as in InitFromPixels.
    if (m_RenderFlags & kTextureHasAlpha)
        SetBlendState(0x300, 0, 0, true);
    UpdateDerivedFlags();
}

// Stores the low bytes of the two parameters and picks the blend mode by what the texture allows,
// going by kTextureHasAlpha as last computed. The closing UpdateDerivedFlags may clear the alpha
// reference again.
void CMaterial::SetBlendState(uint32_t mode, uint32_t alphaRef, uint32_t blendParameter,
                              bool twoSided)
{
    m_RenderFlags = (m_RenderFlags & ~kAlphaRefMask) | (alphaRef & kAlphaRefMask);
    m_BlendParameter = (m_BlendParameter & ~0xFFu) | (blendParameter & 0xFF);
    m_RenderFlags &= ~kBlendModeMask;
    // With alpha or a translucent blend group any mode is taken. Otherwise just 0x200, 0x400 and
    // 0x500 are; another mode leaves the field at 0. For example, 0x300 on a texture without alpha
    // gives mode 0, and the material then counts as opaque.
    if ((m_RenderFlags & kTextureHasAlpha) || IsBlendGroupTranslucent())
        m_RenderFlags |= mode & kBlendModeMask;
    else if (mode == 0x200 || mode == 0x400 || mode == 0x500)
        m_RenderFlags |= mode;
    if (twoSided)
        m_MaterialFlags |= kTwoSided;
    else
        m_MaterialFlags &= ~kTwoSided;
    UpdateDerivedFlags();
}

void CMaterial::SetOpacity(float value)
{
    m_Opacity = value;
    // Bit 0x400 is set in the modes 0x400 to 0x700, which count as constant opacity whatever the
    // value. UpdateDerivedFlags applies the same rule, so the two must change together.
    if ((m_RenderFlags & 0x400) || value > 0.0f)
        m_RenderFlags |= kConstantOpacity;
    else
        m_RenderFlags &= ~kConstantOpacity;
}

// Reads the mode and the bitmap's flags and sets or clears each dependent flag. The order matters:
// kTextureHasAlpha comes first because later tests use it.
void CMaterial::UpdateDerivedFlags()
{
    // Without a bitmap the render flags stay as they were, also those that follow from the mode
    // alone.
    if (!m_pTextureBitmap)
        return;
    const uint32_t mode = GetBlendMode();
    const uint32_t bitmapFlags = m_pTextureBitmap->GetFlags();
    auto setFlag = [this](uint32_t flag, bool on)
    { m_RenderFlags = on ? (m_RenderFlags | flag) : (m_RenderFlags & ~flag); };
    setFlag(kTextureHasAlpha, (bitmapFlags & (CTextureBitmap::kHasTransparent |
                                              CTextureBitmap::kHasTranslucent)) != 0);
    // Two ways lead here: a texture with alpha in mode 0x200 or 0x300, or any blend group bit. The
    // group mask includes bit 0, which IsBlendGroupTranslucent treats as not translucent, so bit 0
    // alone sets this flag without clearing kOpaque below.
    setFlag(kAlphaBlended,
            ((m_RenderFlags & kTextureHasAlpha) && (mode == 0x200 || mode == 0x300)) ||
                (m_MaterialFlags & kBlendGroupMask) != 0);
    setFlag(kBlendMode300, mode == 0x300);
    setFlag(kOpaque, !(mode == 0x200 || mode == 0x300 || IsBlendGroupTranslucent()));
    // Comes after the computed value so that it overrides it.
    if (m_RenderFlags & kForceOpaque)
        m_RenderFlags |= kOpaque;
    setFlag(kConstantOpacity, (m_RenderFlags & 0x400) || m_Opacity > 0.0f);
    // The alpha reference survives only for a texture with alpha in a mode below 0x400. Mode 0x100
    // with reference 30 keeps the 30 when the texture has alpha and drops to 0 when it has none.
    if (!((m_RenderFlags & kTextureHasAlpha) && !(m_RenderFlags & 0x400)))
        m_RenderFlags &= ~kAlphaRefMask;
}

CDDTexture* CMaterial::GetDeviceTexture() const
{
    return m_pTextureBitmap ? m_pTextureBitmap->GetTextureLink() : nullptr;
}

uint32_t CMaterial::GetLevelWidth(uint32_t level) const
{
    return m_pTextureBitmap ? m_pTextureBitmap->GetLevelWidth(level) : 0;
}

uint32_t CMaterial::GetLevelHeight(uint32_t level) const
{
    return m_pTextureBitmap ? m_pTextureBitmap->GetLevelHeight(level) : 0;
}

CColor& CMaterial::SampleColor(CColor& out, const CVector2& uv, uint32_t level)
{
    // Pixels let go once the device had them, and the device's copy gone
    // too: read them again from where the bitmap came from.
    if (m_pTextureBitmap && !m_pTextureBitmap->HasPixels() && !m_pTextureBitmap->GetTextureLink() &&
        m_pTextureBitmap->GetSourceFileName())
        m_pTextureBitmap->ReloadFromSource();
    out = m_pTextureBitmap ? m_pTextureBitmap->SampleColor(uv, level, m_MaterialFlags)
                           : kColorOpaqueWhite;
    return out;
}

bool CMaterial::Serialize(CIOStream& stream, bool write)
{
    return write ? WriteStream(stream) : ReadStream(stream);
}

// A bitmap of the stream, a whole asset (header and bitmap stream; a bare
// bitmap stream is read too). One the material already has is read again in
// place. Otherwise, unless the material is read with its bitmaps embedded,
// the data set that reads the material (or the process's data set) takes the
// bitmap asset: it shares one it already holds (same digest, or a database's
// entry that a reference-only header names) and keeps a new one, so that
// materials of one bitmap share it. Without a data set, or read embedded, a
// new bitmap is made and read in full. A bitmap made here is kept even when
// its read fails, so that the material draws without pixels.
bool CMaterial::SerializeBitmap(CTextureBitmap*& bitmap, CIOStream& stream, bool write)
{
    if (write)
    {
        // A missing bitmap is written as an empty one, because the reader expects a bitmap at this
        // place whether or not the material had one.
        if (bitmap)
            return bitmap->WriteToStream(stream, false, !bitmap->HasDigest(), nullptr);
        CTextureBitmap empty;
        return empty.WriteToStream(stream, false, true, nullptr);
    }
    const bool existing = bitmap != nullptr;
    CSourceDataSet* dataSet = nullptr;
    // Both data set lookups are skipped for a bitmap that is to be read in place and for an
    // embedded read; those go straight to the read at the end.
    if (!existing && !t_bEmbeddedBitmap)
        dataSet = GetCurrentDataSet() ? GetCurrentDataSet() : CSourceDataSet::GetDefault();
    if (dataSet)
    {
        CSourceAsset* asset = dataSet->GetObject(stream, nullptr, kAssetBitmap);
        // Null when the data set found nothing and also when the asset is of another kind; both
        // end in the failure branch.
        bitmap = dynamic_cast<CTextureBitmap*>(asset);
        if (bitmap)
        {
            // The material's own reference, which ReleaseBitmap gives back. The latest material to
            // read a shared bitmap becomes its owner.
            bitmap->AddRef();
            bitmap->m_pOwnerMaterial = this;
            return true;
        }
        DebugPrintf("CMaterial - could link find bitmap from header only data stream! (mat name "
                    "= %s)\n",
                    m_Name);
        bitmap = new CTextureBitmap();
        bitmap->m_pOwnerMaterial = this;
        return false;
    }
    if (!bitmap)
        bitmap = new CTextureBitmap();
    bitmap->m_pOwnerMaterial = this;
    if (bitmap->ReadFromStream(stream, !existing))
        return true;
    DebugPrintf("Bitmap failed to load from material %s!\n", m_Name);
    return false;
}

bool CMaterial::ReadStream(CIOStream& stream)
{
    // Done before the version is known, so a refused stream also leaves the material without a
    // track, and a stream that has none needs no further step.
    m_pAnimTrack.reset();
    uint16_t version = 0;
    if (!SerializeUInt16(&version, stream, false))
    {
        DebugPrintf("CMaterial: the material stream is empty\n");
        return false;
    }
    if (version > kCurrentVersion)
    {
        DebugPrintf("CMaterial: Texture Version is too new for this build! (%u)\n",
                    unsigned(version));
        platform::ShowMessageBox("Version Waring", "Texture Version is too new for this build!");
        return false;
    }
    // ReadLegacyStream needs the low flag bits to describe the bitmap, so they are cleared only
    // after it returns. The mask 0x5FF spares 0x200, which is kUnlit.
    if (version < 4102)
    {
        const bool ok = ReadLegacyStream(stream, version);
        m_MaterialFlags &= ~0x5FFu;
        UpdateDerivedFlags();
        m_FormatVersion = kCurrentVersion;
        return ok;
    }

    bool ok = true;
    // The layouts differ at the front: 4104 starts with this word, 4103 with the cube map flag,
    // and 4102 goes straight to the name. From the name on all three are alike.
    if (version >= 4104)
        ok = SerializeUInt32(&m_Word4104, stream, false);
    if (ok && version >= 4103)
    {
        uint32_t hasCubemap = 0;
        ok = SerializeUInt32(&hasCubemap, stream, false);
        if (ok && hasCubemap == 1)
        {
            if (!m_pCubemap)
                m_pCubemap = new CCubemap();
            for (CTextureBitmap*& face : m_pCubemap->m_Faces)
                if (!(ok = SerializeBitmap(face, stream, false)))
                    break;
        }
    }
    uint32_t hasTrack = 0;
    // Each step runs only while the earlier ones succeeded. After a short read the remaining
    // fields keep the values they had, and the clean-up below still runs.
    ok = ok && SerializeByteBlock(m_Name, sizeof(m_Name), stream, false);
    m_Name[sizeof(m_Name) - 1] = '\0'; // a stored name may lack its terminator
    ok = ok && SerializeUInt32(&m_MaterialFlags, stream, false) &&
         SerializeUInt32(&m_RenderFlags, stream, false) && SerializeInt32(&m_Bias, stream, false) &&
         SerializeUInt32(&m_BlendParameter, stream, false) &&
         SerializeInt32(&m_Opacity, stream, false) &&
         SerializeUInt32(&m_ExtraWord, stream, false) && SerializeUInt32(&hasTrack, stream, false);
    // A negative stored opacity means "not set": draw fully opaque.
    if (m_Opacity < 0.0f)
        m_Opacity = 1.0f;
    if (ok && hasTrack == 1)
    {
        m_pAnimTrack = std::make_unique<CAnimTrack>();
        if (!m_pAnimTrack->Serialize(stream, false))
        {
            DebugPrintf("CMaterial: the animation track of %s could not be read\n", m_Name);
            m_pAnimTrack.reset();
            ok = false;
        }
    }
    if (!ok)
        DebugPrintf("CMaterial: the material stream of %s is cut short\n", m_Name);
    // The bitmap stands last in the stream, so the name is already read when a failure to load it
    // is logged.
    ok = ok && SerializeBitmap(m_pTextureBitmap, stream, false);

    if (version < 4103)
        m_MaterialFlags &= ~0x5FFu;
    // Runs after a failed read too, so that the flags agree with whatever bitmap the material now
    // has.
    UpdateDerivedFlags();
    m_FormatVersion = kCurrentVersion;
    return ok;
}

// Streams older than 4102 hold the bitmap's description among the
// material's fields and the pixel data at their end. The version that starts
// them is the one already read.
bool CMaterial::ReadLegacyStream(CIOStream& stream, uint16_t version)
{
    if (version != 0 && (version < 4097 || version > 4101))
    {
        DebugPrintf("CMaterial: Unknown Texture Data Format! (%u)\n", unsigned(version));
        return false;
    }
    // An existing bitmap is emptied and filled again in place, so other materials that share it
    // see the new contents.
    if (m_pTextureBitmap)
        m_pTextureBitmap->FreeStorage();
    else
        m_pTextureBitmap = new CTextureBitmap();
    m_pTextureBitmap->m_pOwnerMaterial = this;

    uint16_t compression = 0;
    bool ok = SerializeUInt16(&compression, stream, false);
    // Each version added fields in front of the name: 4098 the opacity, the extra word and a file
    // name, 4100 the render flags, bias and blend parameter, 4101 the track. Versions 0 and 4097
    // have just the compression word there, so the other fields keep their earlier values.
    if (ok && version == 4101)
    {
        uint32_t hasTrack = 0;
        ok = SerializeUInt32(&hasTrack, stream, false);
        if (ok && hasTrack == 1)
        {
            m_pAnimTrack = std::make_unique<CAnimTrack>();
            if (!m_pAnimTrack->Serialize(stream, false))
            {
                m_pAnimTrack.reset();
                ok = false;
            }
        }
    }
    if (ok && version >= 4100)
        ok = SerializeUInt32(&m_RenderFlags, stream, false) &&
             SerializeInt32(&m_Bias, stream, false) &&
             SerializeUInt32(&m_BlendParameter, stream, false);
    if (ok && version >= 4098)
    {
        ok = SerializeInt32(&m_Opacity, stream, false) &&
             SerializeUInt32(&m_ExtraWord, stream, false);
        // The source file's name, not kept; it ends at its NUL.
        char c = 1;
        // No length is stored, so the name is read byte by byte. Starting c at 1 lets the loop
        // begin, and a failed read ends it at the end of the stream.
        while (ok && c != '\0')
            ok = stream.ReadFromStream(&c, 1, 1) == 1;
    }
    ok = ok && SerializeByteBlock(m_Name, sizeof(m_Name), stream, false);
    // Done even after a failure, since the log lines below print the name.
    m_Name[sizeof(m_Name) - 1] = '\0';

    CTextureBitmap::LevelLayout layout;
    uint32_t bytesPerPixel = 0;
    uint32_t ignored[2] = {};
    ok = ok && SerializeUInt32(&layout.width, stream, false) &&
         SerializeUInt32(&layout.height, stream, false) &&
         SerializeUInt32(&bytesPerPixel, stream, false) &&
         SerializeUInt32(ignored, stream, false) &&
         // The colour masks are stored as they are, never swapped.
         SerializeByteBlock(layout.masks, sizeof(layout.masks), stream, false) &&
         SerializeUInt32(&m_MaterialFlags, stream, false) &&
         SerializeUInt32Array(ignored, 2, stream, false) &&
         SerializeUInt32(&layout.log2Width, stream, false) &&
         SerializeUInt32(&layout.log2Height, stream, false) &&
         SerializeUInt32(&layout.levelCount, stream, false) &&
         SerializeUInt32(&layout.topLevelSize, stream, false) &&
         SerializeUInt32(&layout.dataSize, stream, false) &&
         SerializeUInt32Array(ignored, 2, stream, false);
    if (!ok)
    {
        DebugPrintf("CMaterial: the material stream of %s is cut short\n", m_Name);
        return false;
    }
    if (m_Opacity < 0.0f)
        m_Opacity = 1.0f;
    // Stored in bytes, used in bits: 4 becomes 32.
    layout.bitsPerPixel = bytesPerPixel * 8;
    // These streams kept the bitmap's own flags among the material's.
    layout.flags = m_MaterialFlags & 0x5FFu;
    if ((m_RenderFlags & kBlendModeMask) == 0)
    {
        // A material without a blend mode gets mode 0x100 and alpha reference 30, so render flags
        // of 0 become 0x11E. The caller's UpdateDerivedFlags takes the 30 away again when the
        // bitmap turns out to have no alpha.
        m_RenderFlags = (m_RenderFlags & ~kAlphaRefMask) | 0x100u | 30u;
        if (m_RenderFlags & kTextureHasAlpha)
            m_MaterialFlags |= kTwoSided;
    }
    if (!m_pTextureBitmap->ReadLegacyLevels(stream, layout, compression,
                                            CRenderOptions::s_bLowDetail))
    {
        DebugPrintf("Bitmap failed to load from material %s!\n", m_Name);
        return false;
    }
    return true;
}

bool CMaterial::WriteStream(CIOStream& stream)
{
    // The fields below follow the 4104 layout whatever this number is, and the reader chooses its
    // layout by it. It must therefore be kCurrentVersion here, as the two Init methods and a
    // completed read leave it.
    uint16_t version = m_FormatVersion;
    uint32_t hasCubemap = m_pCubemap ? 1 : 0;
    uint32_t hasTrack = m_pAnimTrack ? 1 : 0;
    bool ok = SerializeUInt16(&version, stream, true) &&
              SerializeUInt32(&m_Word4104, stream, true) &&
              SerializeUInt32(&hasCubemap, stream, true);
    // A null face is written as an empty bitmap, so the flag value 1 is always followed by one
    // bitmap for each face.
    if (ok && m_pCubemap)
        for (CTextureBitmap*& face : m_pCubemap->m_Faces)
            ok = ok && SerializeBitmap(face, stream, true);
    ok = ok && SerializeByteBlock(m_Name, sizeof(m_Name), stream, true) &&
         SerializeUInt32(&m_MaterialFlags, stream, true) &&
         SerializeUInt32(&m_RenderFlags, stream, true) && SerializeInt32(&m_Bias, stream, true) &&
         SerializeUInt32(&m_BlendParameter, stream, true) &&
         SerializeInt32(&m_Opacity, stream, true) && SerializeUInt32(&m_ExtraWord, stream, true) &&
         SerializeUInt32(&hasTrack, stream, true);
    if (ok && m_pAnimTrack)
        ok = m_pAnimTrack->Serialize(stream, true);
    return ok && SerializeBitmap(m_pTextureBitmap, stream, true);
}

bool CMaterial::ReadFromStreamLocked(CIOStream& stream, bool embedded)
{
    CBaseOMThreadLock* lock = GetSharedLock();
    if (lock)
        lock->Lock(true);
    // Saved and put back rather than cleared, so that a read made inside another leaves the outer
    // one its own setting.
    const bool previous = t_bEmbeddedBitmap;
    t_bEmbeddedBitmap = embedded;
    const bool result = ReadFromStream(stream, true);
    t_bEmbeddedBitmap = previous;
    if (lock)
        lock->Unlock();
    return result;
}

bool CMaterial::LoadTextureFromFile(const char* fileName, bool embedded)
{
    if (!fileName)
        return false;
    ReleaseTextures();
    // A null name above leaves the material untouched, while an empty one has already cost it its
    // textures.
    if (!*fileName)
        return false;
    // A file of that name, or else an entry of an archive ("archive#index")
    // or a place in a file ("file@offset").
    CFileIOStream stream;
    if (FileExists(fileName))
        stream.OpenFile(fileName, false);
    else
    {
        CMobReference reference;
        ParseReferenceName(fileName, reference);
        // Index -1 with offset 0 means that the name pointed at neither an archive entry nor a
        // place in a file.
        if (reference.GetIndex() == -1 && reference.GetRawOffset() == 0)
            return false;
        reference.OpenStream(stream);
    }
    // Covers both ways of opening, as neither result is looked at above.
    if (!stream.IsOpen())
        return false;
    const bool result = ReadFromStreamLocked(stream, embedded);
    // The material now comes from a material stream, not from a Targa or an image file. The flags
    // are cleared after a failed read as well.
    m_MaterialFlags &= ~kLoadedFromFileFlags;
    stream.CloseFile();
    return result;
}

bool CMaterial::SaveToFile(const char* fileName)
{
    // Has to come before WriteStream, which stores the flag word as it stands. It changes the
    // material in memory too, even when the name is then refused.
    m_MaterialFlags &= ~kLoadedFromFileFlags;
    if (!fileName || !*fileName)
        return false;
    // The whole body is built in memory first, so a failure while writing it never touches the
    // file on disk.
    CMemoryIOStream stream;
    if (!WriteStream(stream))
    {
        DebugPrintf("CMaterial: %s could not be written\n", m_Name);
        return false;
    }
    return SaveFile(fileName, stream.GetMemory(), uint32_t(stream.GetSize()));
}
