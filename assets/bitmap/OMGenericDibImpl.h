#pragma once

#include "assets/bitmap/OMBitmap.h"

#include <vector>

// A bitmap of 8, 15 (5-5-5), 16 (5-6-5), 24 (blue, green, red bytes) or 32
// bits per pixel in our own memory, rows top-down, each row a multiple of 4
// bytes. It may carry an alpha plane (one byte per pixel) and a colour key.
class OMGenericDibImpl : public IOMBitmap, public OMBitmapCommon
{
public:
    // The largest width or height accepted from a file or a caller.
    static constexpr int32_t kMaxDimension = 16384;

    OMGenericDibImpl();

    OMBitmapCommon& Common() override { return *this; }

    // Makes empty pixels of that size and depth; false for a bad size or
    // depth (the bitmap stays empty).
    bool CreatePixels(int32_t width, int32_t height, int bits);
    // Gives the bitmap an alpha plane of its size, all bytes value.
    void CreateAlphaPlane(uint8_t value);
    uint8_t* GetAlphaPlane() { return m_Alpha.empty() ? nullptr : m_Alpha.data(); }
    const uint8_t* GetAlphaPlane() const { return m_Alpha.empty() ? nullptr : m_Alpha.data(); }
    uint8_t* GetRow(int y) { return m_pPixels + size_t(y) * size_t(m_Pitch); }
    const uint8_t* GetRow(int y) const { return m_pPixels + size_t(y) * size_t(m_Pitch); }
    int BytesPerPixel() const { return m_Bits == 15 ? 2 : m_Bits / 8; }
    uint32_t GetColorKey() const { return m_ColorKey; }
    bool IsColorKeyEnabled() const { return m_ColorKeyEnabled; }
    void SetAlphaTest(bool on) { m_AlphaTest = on; }
    // The 8-bit colour table (blue, green, red, 0 per entry) kept from a file.
    std::vector<uint8_t>& ColorTable() { return m_ColorTable; }
    const std::vector<uint8_t>& ColorTable() const { return m_ColorTable; }
    // Drops the pixels and the alpha plane; the bitmap is empty again.
    void Reset();

    bool AttachImage(const uint8_t* image, size_t size) override;
    bool BltFromPalettized(IOMBitmap* source, const OMRect& src, const OMRect& dst) override;
    bool BltFromGeneric(IOMBitmap* source, const OMRect& src, const OMRect& dst) override;
    bool BltFromGenericFiltered(IOMBitmap* source, const OMRect& src, const OMRect& dst) override;
    bool BltFromGenericDithered(IOMBitmap*, const OMRect&, const OMRect&) override { return false; }
    void BltRow(void* buffer, int row, int x, int count) override;
    void BltRowDouble(void*, int, int, int, int) override {}
    bool BltTo(CBitmapHandle target, const OMRect& src, const OMRect& dst) override;
    bool BltToFiltered(CBitmapHandle target, const OMRect& src, const OMRect& dst) override;
    bool BltToDithered(CBitmapHandle target, const OMRect& src, const OMRect& dst) override;
    bool BltToBuffer(void* buffer, const OMRect& src, const OMRect& dst, int width, int height,
                     int pitch, int bits, bool clear) override;
    bool SetPaletteBits(int) override { return false; }
    void SwapPaletteRedBlue() override {}
    void ApplyGamma(float gamma) override;
    void SetPaletteSize(int) override {}
    const uint16_t* GetPalette(int* count) override;
    // Enabled unless the top byte is 1 (0x1000000 to 0x1FFFFFF disable it).
    void SetColorKey(uint32_t colour) override;
    // The pixel as red | green << 8 | blue << 16; -1 outside, on the enabled
    // colour key, or where the alpha test finds alpha 0.
    int32_t GetPixel(int x, int y) override;
    // colour is red | green << 8 | blue << 16.
    bool SetPixel(int x, int y, uint32_t colour) override;
    void GetBounds(OMRect* rect) override;
    int FindRowAtColumn(int, int*) override { return -1; }
    CBitmapHandle Clone() override;
    void FlipVertical() override;
    void MirrorHorizontal() override;
    // Writes a BMP file, replacing any old file whole.
    bool SaveToFile(const char* path) override;
    int32_t SaveToMemory(uint8_t*) override { return -1; }
    bool SaveIndexChunks(const char*) override { return false; }

private:
    std::vector<uint8_t> m_Storage;
    std::vector<uint8_t> m_Alpha;
    std::vector<uint8_t> m_ColorTable;
    uint32_t m_ColorKey = 0xFF000000u;
    bool m_ColorKeyEnabled = false;
    bool m_AlphaTest = false;
};
