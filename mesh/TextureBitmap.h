#pragma once

#include "assets/SourceAsset.h"
#include "core/math/Color.h"
#include "core/math/Vector2.h"
#include "mesh/BitmapBase.h"

#include <cstdint>
#include <vector>

class CColorPalette;
class CIOStream;
class CMaterial;
class CRasterizerInterface;

// The channel masks of a 32-bit ARGB bitmap, the layout textures are made in.
inline constexpr uint32_t kArgbAlpha = 0xFF000000u;
inline constexpr uint32_t kArgbRed = 0xFF0000u;
inline constexpr uint32_t kArgbGreen = 0xFF00u;
inline constexpr uint32_t kArgbBlue = 0xFFu;

// The pixels of one texture in main memory: size, pixel format (bits per
// pixel and four channel masks), the mip levels stored back to back, flags
// describing the content, and (through CBitmapBase) the link to the
// rasterizer's texture record once the texture is on the device.
//
// A bitmap is an asset of its own (kind 4) so that materials can share it;
// each holder owns one reference of the asset part. Its flag word hides the
// asset's flag byte: GetFlags and SetFlags here are the bitmap's.
class CTextureBitmap : public CBitmapBase, public CSourceAsset
{
public:
    // Content flags.
    static constexpr uint32_t kSquare = 0x1;
    static constexpr uint32_t kPowerOfTwo = 0x2;
    static constexpr uint32_t kHasTransparent = 0x4;  // some pixel has alpha 0
    static constexpr uint32_t kHasTranslucent = 0x8;  // some alpha between 0 and full
    static constexpr uint32_t kHasMipLevels = 0x10;   //
    static constexpr uint32_t kHasMasks = 0x20;       // true colour
    static constexpr uint32_t kNoStorage = 0x80;      // no pixel storage
    static constexpr uint32_t kStandardARGB = 0x100;  // 32-bit A8R8G8B8
    static constexpr uint32_t kPixelsChanged = 0x200; // upload again
    static constexpr uint32_t kAllAlphaZero = 0x400;
    static constexpr uint32_t kPinnedStorage = 0x800; // releasing storage does nothing
    static constexpr uint32_t kDXT3 = 0x1000;
    static constexpr uint32_t kPalettised = 0x2000;
    static constexpr uint32_t kCompressedMask = 0x3D000;
    static constexpr uint32_t kPremultiplied = 0x100000;
    static constexpr uint32_t kTexelsInRecord = 0x400000;
    static constexpr uint32_t kTexelReadsFromRecord = 0x800000;
    static constexpr uint32_t kMipsGenerated = 0x1000000;
    static constexpr uint32_t kTopLevelDropped = 0x2000000;
    // Material flags read as addressing flags by SampleColor.
    static constexpr uint32_t kAddressClampU = 0x10000;
    static constexpr uint32_t kAddressClampV = 0x20000;
    static constexpr uint32_t kAddressMirrorU = 0x40000;
    static constexpr uint32_t kAddressMirrorV = 0x80000;

    CTextureBitmap() { SetKind(kAssetBitmap); }
    ~CTextureBitmap() override;

    // Fills the bitmap from a block of pixels of the given format (null
    // pixels: the description only, no storage). Request flags: kSquare and
    // kPowerOfTwo enlarge the sides (the pixels are resampled to nearest),
    // kHasMipLevels builds a mip chain, kNoStorage keeps no pixels; any of
    // kSquare, kPowerOfTwo, kHasMipLevels and kStandardARGB converts the
    // pixels to 32-bit ARGB.
    void InitFromPixels(const void* pixels, uint32_t bytesPerPixel, uint32_t width, uint32_t height,
                        uint32_t redMask, uint32_t greenMask, uint32_t blueMask, uint32_t alphaMask,
                        uint32_t requestFlags);
    // Takes ready-made levels (levelCount offsets into data).
    void InitFromMipData(const void* data, uint32_t dataSize, const uint32_t* levelOffsets,
                         uint32_t levelCount, uint32_t bytesPerPixel, uint32_t width,
                         uint32_t height, uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                         uint32_t alphaMask, uint32_t formatFlags);
    // Frees the pixels unless the storage is pinned.
    void FreeStorage();
    // Fills levels 1 and up from level 0 (true-colour bitmaps).
    void BuildMipLevels();
    void ConvertToFormat(uint32_t bitsPerPixel, uint32_t redMask, uint32_t greenMask,
                         uint32_t blueMask, uint32_t alphaMask);
    // One level fewer; returns the old top level's size in bytes.
    uint32_t DropTopLevel();
    void CollapseToTopLevel();
    void TruncateLevels(uint32_t count);
    // Shifts red, green and blue within their masks (right for n > 0).
    void ShiftColorChannels(int n);
    bool SetPremultipliedAlpha(bool on);
    // Copies the inclusive source rectangle; flip bits 0x1 (mirror columns),
    // 0x2 (mirror rows), 0x4 (swap axes).
    void CopyRectFrom(CTextureBitmap& source, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                      uint32_t destX, uint32_t destY, uint32_t flipFlags);
    // The palette of a palettised bitmap (ARGB words).
    void SetPalette(const uint32_t* colors, uint32_t count);
    const uint32_t* GetPalette() const { return m_Palette.empty() ? nullptr : m_Palette.data(); }
    uint32_t GetPaletteEntryCount() const { return m_PaletteEntryCount; }

    // Turns a 32-bit bitmap into 8-bit indices of the nearest palette colours,
    // every level; the bitmap keeps a copy of the palette. False, unchanged,
    // for another depth, an empty palette or levels missing from the data.
    bool Palettize(const CColorPalette& palette);
    // Decodes a DXT3 bitmap into 32-bit ARGB, level by level down to the first
    // level narrower or lower than 4. The rasterizer must exist. False,
    // unchanged, for a bitmap that is not DXT3, has no pixels or no level of
    // at least 4 x 4.
    bool ConvertFromDXT3(CRasterizerInterface* rasterizer);
    // Compresses the bitmap into DXT3 through the rasterizer (converting it to
    // 32-bit ARGB first), every level of at least 4 x 4. False, unchanged,
    // when the rasterizer is missing or fails or no level is large enough.
    bool ConvertToDXT3(CRasterizerInterface* rasterizer);
    // Reads the bitmap again from the file its asset came from; false, with a
    // log line, when it has no source or the read fails.
    bool ReloadFromSource();

    // The bitmap stream. Pixel data is read raw or LZO1X-compressed level
    // by level and always written raw. While the low-detail flag is raised a
    // bitmap of more than 4 levels loses its top level on the way in (and
    // any bitmap read then is marked kTopLevelDropped, so it is not reduced
    // twice). False on a short, inconsistent or corrupt stream, with a log
    // line; the bitmap then has no pixels.
    bool Serialize(CIOStream& stream, bool write) override;

    // The description that precedes the pixel data in a stream.
    struct LevelLayout
    {
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t bitsPerPixel = 0;
        uint32_t masks[4] = {}; // red, green, blue, alpha
        uint32_t flags = 0;
        uint32_t log2Width = 0;
        uint32_t log2Height = 0;
        uint32_t levelCount = 0;
        uint32_t topLevelSize = 0;
        uint32_t dataSize = 0;
    };
    // Old material streams store the description themselves: frees the
    // storage, takes the layout and reads the pixel data that follows
    // (compression 0 raw, 0x3000 LZO1X).
    bool ReadLegacyLevels(CIOStream& stream, const LevelLayout& layout, uint16_t compression,
                          bool dropTopLevel);

    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    uint32_t GetLevelWidth(uint32_t level) const;
    uint32_t GetLevelHeight(uint32_t level) const;
    uint32_t GetBitsPerPixel() const { return m_BitsPerPixel; }
    uint32_t GetRedMask() const { return m_RedMask; }
    uint32_t GetGreenMask() const { return m_GreenMask; }
    uint32_t GetBlueMask() const { return m_BlueMask; }
    uint32_t GetAlphaMask() const { return m_AlphaMask; }
    uint32_t GetLevelCount() const { return m_LevelCount; }
    uint32_t GetTopLevelSize() const { return m_TopLevelSize; }
    uint32_t GetLevelOffset(uint32_t level) const
    {
        return level < m_LevelOffsets.size() ? m_LevelOffsets[level] : 0;
    }
    uint32_t GetDataSize() const { return m_DataSize; }
    uint32_t GetFlags() const { return m_Flags; }
    void SetFlags(uint32_t flags) { m_Flags |= flags; }
    void ClearFlags(uint32_t flags) { m_Flags &= ~flags; }
    bool HasPixels() const { return !m_PixelData.empty(); }

    uint8_t* GetLevelData(uint32_t level);
    // Address of a top-level pixel; null outside the bitmap or its data.
    uint8_t* GetPixelAddress(uint32_t x, uint32_t y);
    // A pixel value of the masks from a colour: each channel's top bit lands
    // on its mask's top bit.
    static uint32_t PackColor(const CColor& color, uint32_t redMask, uint32_t greenMask,
                              uint32_t blueMask, uint32_t alphaMask);
    // Unpacks a pixel value; alpha 255 without an alpha mask.
    static CColor UnpackColor(uint32_t value, uint32_t redMask, uint32_t greenMask,
                              uint32_t blueMask, uint32_t alphaMask);
    void SetPixel(uint32_t x, uint32_t y, const CColor& color);
    // A texel of a level; white without pixels.
    CColor GetTexel(uint32_t x, uint32_t y, uint32_t level);
    // Samples at texture coordinates with the material's addressing flags
    // (clamp wins over mirror; neither wraps).
    CColor SampleColor(const CVector2& uv, uint32_t level, uint32_t addressing);

    // The material that last attached this bitmap (not owned).
    CMaterial* m_pOwnerMaterial = nullptr;

private:
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint32_t m_BitsPerPixel = 0;
    uint32_t m_RedMask = 0;
    uint32_t m_GreenMask = 0;
    uint32_t m_BlueMask = 0;
    uint32_t m_AlphaMask = 0;
    uint32_t m_Flags = 0;
    uint32_t m_Log2Width = 0;
    uint32_t m_Log2Height = 0;
    uint32_t m_LevelCount = 0;
    uint32_t m_TopLevelSize = 0;
    uint32_t m_DataSize = 0;
    std::vector<uint8_t> m_PixelData;
    std::vector<uint32_t> m_LevelOffsets;
    std::vector<uint32_t> m_Palette;
    uint32_t m_PaletteEntryCount = 0;

    void AllocateLevels();
    bool WriteBitmapStream(CIOStream& stream);
    bool ReadBitmapStream(CIOStream& stream);
    bool ReadLevels(CIOStream& stream, const LevelLayout& layout, uint16_t compression,
                    bool dropTopLevel);
    bool ReadRawLevels(CIOStream& stream, bool dropTopLevel);
    bool ReadLzoLevels(CIOStream& stream, bool dropTopLevel);
    // No pixels, offsets or data size.
    void DiscardPixels();
    CColor GetPaletteTexel(uint32_t x, uint32_t y, uint32_t level) const;
};
