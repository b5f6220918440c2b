#pragma once

#include "assets/bitmap/OMBitmap.h"

#include <array>
#include <vector>

class OMGenericDibImpl;
struct CSpanWriter;

// Layout of the palettized image format (little-endian):
//   0 "OM", 2 u32 uncompressed total size, 6 u16 width, 8 u16 height,
//   10 row coding (0 plain, 1 coded), 11 u16 palette entries,
//   13 palette format (15 or 16; 0 reads as 15), 14 compressed (files only),
//   15 reserved, 16 the value 3, 17 i32 x4 bounding box, 33 the palette.
// The index data follows: plain, width x height indices; coded, a table of
// height u32 row offsets from the image start, then the coded rows. In a
// compressed file a u32 bit count and the compressed index data follow the
// palette.
namespace palettized
{
constexpr size_t kHeaderSize = 33;
constexpr uint8_t kEndOfRow = 0x00;
constexpr uint8_t kSkip = 0x01;
constexpr uint8_t kTranslucent = 0x02;
constexpr uint8_t kLiteral = 0x03;
constexpr uint8_t kShadow = 0x04;
constexpr uint8_t kShadowRun = 0x05;
constexpr uint8_t kStipple = 0x06;
constexpr uint8_t kShortRun = 0x80;
constexpr uint8_t kShortLiteral = 0xC0;
constexpr int kMaxShort = 63;
} // namespace palettized

// An image of 8-bit palette indices with a 15- or 16-bit palette, in the
// library's own format; plain or with coded rows (transparent, translucent
// and shadow pixels).
class OMPalettizedImpl : public IOMBitmap, public OMBitmapCommon
{
public:
    OMPalettizedImpl();

    OMBitmapCommon& Common() override { return *this; }

    // Checks the image (sizes, palette, row table, compressed stream) and
    // keeps a copy, expanded when it is compressed. False for damaged data.
    bool AttachImage(const uint8_t* image, size_t size) override;
    bool BltFromPalettized(IOMBitmap*, const OMRect&, const OMRect&) override { return false; }
    // Quantises a 24-bit source (the rectangles are not used).
    bool BltFromGeneric(IOMBitmap* source, const OMRect& src, const OMRect& dst) override;
    bool BltFromGenericFiltered(IOMBitmap*, const OMRect&, const OMRect&) override { return false; }
    bool BltFromGenericDithered(IOMBitmap* source, const OMRect& src, const OMRect& dst) override;
    void BltRow(void* buffer, int row, int x, int count) override;
    // Writes 2 x 2 blocks into a 16-bit surface; the buffer is the first of
    // the two destination rows.
    void BltRowDouble(void* buffer, int row, int x, int count, int pitch) override;
    bool BltTo(CBitmapHandle target, const OMRect& src, const OMRect& dst) override;
    bool BltToFiltered(CBitmapHandle, const OMRect&, const OMRect&) override { return false; }
    bool BltToDithered(CBitmapHandle, const OMRect&, const OMRect&) override { return false; }
    // Decodes into a surface of 15, 16, 24 or 32 bits; a destination twice
    // the source's size draws each pixel as a 2 x 2 block.
    bool BltToBuffer(void* buffer, const OMRect& src, const OMRect& dst, int width, int height,
                     int pitch, int bits, bool clear) override;
    bool SetPaletteBits(int bits) override;
    void SwapPaletteRedBlue() override;
    void ApplyGamma(float gamma) override;
    void SetPaletteSize(int count) override { m_RequestedPaletteSize = count; }
    const uint16_t* GetPalette(int* count) override;
    void SetColorKey(uint32_t) override {}
    // The palette entry of the pixel; -1 outside or where a coded row leaves
    // the pixel untouched.
    int32_t GetPixel(int x, int y) override;
    bool SetPixel(int, int, uint32_t) override { return false; }
    void GetBounds(OMRect* rect) override;
    int FindRowAtColumn(int x, int* end) override;
    CBitmapHandle Clone() override;
    void FlipVertical() override {}
    void MirrorHorizontal() override {}
    bool SaveToFile(const char* path) override;
    int32_t SaveToMemory(uint8_t* buffer) override;
    bool SaveIndexChunks(const char* path) override;

    bool SaveRawIndices(const char* path);
    int ReplaceColor(uint32_t rgb, uint8_t index);
    bool SavePaletteFile(const char* path);
    // Red, green, blue bytes per entry (3 x entries bytes).
    void GetPaletteRGB(uint8_t* out);
    uint16_t GetPaletteEntry(int index) const { return m_Palette[size_t(index) & 0xFF]; }
    // The start of a coded row; null outside the image or for plain images.
    const uint8_t* GetRowData(int row) const;
    bool IsCoded() const { return m_Coded; }
    int PaletteCount() const { return m_PaletteCount; }

    // The fixed colours that quantising with flag 0x0800 sets and with flag
    // 0x0400 uses; shared by the process (guarded).
    static std::array<uint16_t, 16> GetFixedColors();
    static void SetFixedColors(const std::array<uint16_t, 16>& colours);

private:
    void DecodeSpan(const CSpanWriter& w, uint8_t* dst, int row, int x, int count) const;
    bool BuildFromBitmap(OMGenericDibImpl& source);
    std::vector<uint8_t> BuildFileImage(bool compress);
    void WriteHeaderFields();

    std::vector<uint8_t> m_Image; // header, palette and index data, expanded
    std::array<uint16_t, 256> m_Palette{};
    int m_PaletteCount = 0;
    bool m_Coded = false;
    size_t m_IndexStart = 0;
    int m_RequestedPaletteSize = -1;
};
