#pragma once

#include "assets/SourceAsset.h"
#include "core/math/Color.h"
#include "core/math/Vector2.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CAnimTrack;
class CBaseOMThreadLock;
class CCubemap;
class CDDTexture;
class CIOStream;
class CMobReference;
class CTextureBitmap;

// A named surface description: one texture bitmap, a blend state and the
// flag words the renderer reads when it sets up a draw.
class alignas(64) CMaterial : public CSourceAsset
{
public:
    // Material flags.
    static constexpr uint32_t kBlendGroupMask = 0x300001; // frame-buffer blend group
    static constexpr uint32_t kUnlit = 0x200;
    static constexpr uint32_t kTwoSided = 0x800;
    static constexpr uint32_t kClampU = 0x10000;
    static constexpr uint32_t kClampV = 0x20000;
    static constexpr uint32_t kMirrorU = 0x40000;
    static constexpr uint32_t kMirrorV = 0x80000;
    static constexpr uint32_t kFromTarga = 0x8000;
    static constexpr uint32_t kFromImageFile = 0x400000;
    static constexpr uint32_t kNotDrawn = 0x800000; // its faces are never drawn
    // Render flags.
    static constexpr uint32_t kAlphaRefMask = 0xFF;
    static constexpr uint32_t kBlendModeMask = 0x700;
    static constexpr uint32_t kTextureHasAlpha = 0x100000;
    static constexpr uint32_t kAlphaBlended = 0x200000;
    static constexpr uint32_t kBlendMode300 = 0x400000;
    static constexpr uint32_t kOpaque = 0x800000;
    static constexpr uint32_t kConstantOpacity = 0x1000000;
    static constexpr uint32_t kForceOpaque = 0x2000000;
    static constexpr uint16_t kCurrentVersion = 4104;

    CMaterial();
    ~CMaterial() override;
    CMaterial(const CMaterial&) = delete;
    CMaterial& operator=(const CMaterial&) = delete;

    // Takes this material's settings and shares its bitmap; the animation
    // track and the cube map are not copied.
    void CopyFrom(const CMaterial& other);
    // Drops the bitmap and the cube map's faces (one reference each) and
    // unlinks them from this material.
    void ReleaseTextures();

    // Replaces the bitmap with one made from a block of pixels (see
    // CTextureBitmap::InitFromPixels); a null name gives "NoName".
    void InitFromPixels(const void* pixels, uint32_t bytesPerPixel, uint32_t width, uint32_t height,
                        uint32_t redMask, uint32_t greenMask, uint32_t blueMask, uint32_t alphaMask,
                        uint32_t requestFlags, const char* name);

    // Blend mode (0x100-0x700), alpha reference, blend parameter, two-sided.
    void SetBlendState(uint32_t mode, uint32_t alphaRef, uint32_t blendParameter, bool twoSided);
    void SetOpacity(float value);
    // Recomputes the render flags that follow from the bitmap and the mode.
    void UpdateDerivedFlags();

    // The same from ready-made mip levels (see CTextureBitmap::InitFromMipData).
    void InitFromMipData(const void* data, uint32_t dataSize, const uint32_t* levelOffsets,
                         uint32_t levelCount, uint32_t bytesPerPixel, uint32_t width,
                         uint32_t height, uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                         uint32_t alphaMask, uint32_t formatFlags, const char* name);

    CTextureBitmap* GetTextureBitmap() const { return m_pTextureBitmap; }
    CCubemap* GetCubemap() const { return m_pCubemap; }
    CAnimTrack* GetAnimTrack() const { return m_pAnimTrack.get(); }
    void SetAnimTrack(std::unique_ptr<CAnimTrack> track);
    // The rasterizer's record of the bitmap, or null.
    CDDTexture* GetDeviceTexture() const;
    // The bitmap's size at a mip level; the bitmap must exist.
    uint32_t GetLevelWidth(uint32_t level) const;
    uint32_t GetLevelHeight(uint32_t level) const;
    // Samples the bitmap with the material flags as addressing flags.
    CColor& SampleColor(CColor& out, const CVector2& uv, uint32_t level);

    // The material stream: reads with ReadStream, writes with WriteStream.
    bool Serialize(CIOStream& stream, bool write) override;
    // Reads the current layout and every older one (4102 and 4103, and the
    // layouts before 4102 that carry the bitmap's description themselves);
    // the version is 4104 afterwards. False for a stream that is newer (with
    // a message box), of an unknown old version, cut short or inconsistent,
    // with a log line; the material keeps what was read.
    bool ReadStream(CIOStream& stream);
    bool WriteStream(CIOStream& stream);
    // Reads a whole material under the lock shared by all materials, with the
    // embedded-bitmap switch set for the duration on this thread.
    bool ReadFromStreamLocked(CIOStream& stream, bool embedded);
    // Releases the textures and reads the material from a file; false when
    // the name is null or empty, the file cannot be opened or the read fails.
    bool LoadTextureFromFile(const char* fileName, bool embedded);
    // Writes the material body; the file is replaced whole or not at all.
    bool SaveToFile(const char* fileName);

    // Image files. LoadTarga reads an uncompressed (type 2) or run-length
    // (type 10) true-colour Targa of 24 or 32 bits, top row first as the
    // file's origin bit orders its rows, named after the file without its
    // folder; the material becomes two-sided. Any other kind of Targa is
    // refused with a message (and, in a window, a message box); a missing or
    // damaged file gives false with a log line.
    bool LoadTarga(CMobReference& reference, uint32_t requestFlags);
    bool LoadTargaFromMemory(const uint8_t* data, size_t size, uint32_t requestFlags,
                             const char* fileName);
    // A 24- or 32-bit image through the bitmap library, as red, green, blue
    // and a fourth byte per pixel. The textures are released first, also
    // when the image is refused.
    bool LoadImageFile(const char* path, uint32_t requestFlags);
    // One level of the bitmap as a Targa: a palettised bitmap as a
    // colour-mapped image with a 256-entry map, any other as 32-bit ARGB
    // (converted in place when it is not; DXT3 is decoded through the global
    // rasterizer). Rows are written top first with the origin bit set; the
    // flag writes them bottom first with it clear, as most Targa files are.
    // The file is replaced whole or not at all.
    bool WriteTarga(const char* path, bool flip, uint32_t level);
    bool EncodeTarga(std::vector<uint8_t>& out, bool flip, uint32_t level);
    // The system's own DDS-style texture files: "dds" and a zero byte, a
    // 108-byte header, then the levels back to back.
    bool LoadDDS(CMobReference& reference);
    bool LoadDDSFromMemory(const uint8_t* data, size_t size, const char* fileName);
    // Writes the bitmap in the form LoadDDS reads; false for a palettised
    // bitmap or one without its pixels.
    bool EncodeDDS(std::vector<uint8_t>& out);
    // The data set's loader of Targa sources: a new material, or null when
    // the file does not load.
    static CSourceAsset* LoadTargaAsset(const CMobReference& reference, uint32_t requestFlags);

    // The lock that serialises material reads, made once for the process
    // (null when no lock factory is installed).
    static CBaseOMThreadLock* GetSharedLock();
    // Whether the material being read on this thread takes its bitmap from
    // the stream itself rather than from the data set.
    static bool IsReadingEmbeddedBitmap();
    const char* GetName() const { return m_Name; }
    uint32_t GetBlendMode() const { return m_RenderFlags & kBlendModeMask; }
    bool IsBlendGroupTranslucent() const
    {
        return (m_MaterialFlags & 0x300000u) != 0 && (m_MaterialFlags & 0x1u) == 0;
    }

    // What a draw reads of a material (its flags, bias, opacity, bitmap and
    // cube map) comes first, on the line after the asset's base: the
    // material is aligned to cache lines.
    uint32_t m_MaterialFlags = 64;
    uint32_t m_RenderFlags = 0;
    float m_Bias = 0.0f;
    float m_Opacity = 0.0f;

private:
    CTextureBitmap* m_pTextureBitmap = nullptr; // one reference held
    CCubemap* m_pCubemap = nullptr;             // owned; each face holds one reference

public:
    uint16_t m_FormatVersion = 4104;
    char m_Name[68] = {};
    uint32_t m_Word4104 = 0;
    uint32_t m_BlendParameter = 0;
    uint32_t m_ExtraWord = 0;

private:
    bool SerializeBitmap(CTextureBitmap*& bitmap, CIOStream& stream, bool write);
    bool ReadLegacyStream(CIOStream& stream, uint16_t version);

    std::unique_ptr<CAnimTrack> m_pAnimTrack;
};
