#pragma once

#include "assets/bitmap/BitmapSurfaceDesc.h"

#include <cstddef>
#include <cstdint>

// The engine's image library: one reference-counted interface with a generic
// implementation (8, 15, 16, 24 or 32 bits per pixel in our own memory) and a
// palettized one (8-bit indices, 15- or 16-bit palette, optionally coded rows
// with transparency, translucency and shadows).

// Rectangles have inclusive corners.
struct OMRect
{
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
};

struct OMSize
{
    int32_t cx = 0;
    int32_t cy = 0;
};

enum : uint16_t
{
    kBitmapValid = 0x0001,
    kBitmapHasAlpha = 0x0002,
    kBitmapFromBmp = 0x0008,
    kBitmapFromTiff = 0x0010,
    kBitmapFromTarga = 0x0020,
    kBitmapPalettized = 0x0040,
    kBitmapOwnsImage = 0x0080,
    kBitmapDither = 0x0100,
    kBitmapAlphaMask = 0x0200,
    kBitmapFixed240 = 0x0400,
    kBitmapFixed15 = 0x0800,
    kBitmapCompress = 0x1000,
};

class IOMBitmap;

// The state both implementations share; other code reads these directly.
class OMBitmapCommon
{
public:
    int32_t m_RefCount = 1;
    uint16_t m_Flags = 0;
    int32_t m_Bits = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Pitch = 0;
    uint8_t* m_pPixels = nullptr;
};

// Holds one reference to a bitmap. Copying takes another; dropping releases
// one, and the last release deletes the bitmap.
class CBitmapHandle
{
public:
    CBitmapHandle() = default;
    // Takes over the reference the bitmap was created with.
    explicit CBitmapHandle(IOMBitmap* bitmap) : m_pBitmap(bitmap) {}
    CBitmapHandle(const CBitmapHandle& other);
    CBitmapHandle(CBitmapHandle&& other) noexcept;
    CBitmapHandle& operator=(CBitmapHandle other) noexcept;
    ~CBitmapHandle();

    IOMBitmap* Get() const { return m_pBitmap; }
    IOMBitmap* operator->() const { return m_pBitmap; }
    explicit operator bool() const { return m_pBitmap != nullptr; }

private:
    IOMBitmap* m_pBitmap = nullptr;
    uint32_t m_Reserved = 0;
};

void AddBitmapRef(IOMBitmap* bitmap);
void ReleaseBitmapRef(IOMBitmap* bitmap);

class IOMBitmap
{
public:
    virtual ~IOMBitmap() = default;

    virtual OMBitmapCommon& Common() = 0;
    const OMBitmapCommon& Common() const { return const_cast<IOMBitmap*>(this)->Common(); }

    // Attaches an image in the palettized format (copied); generic: false.
    virtual bool AttachImage(const uint8_t* image, size_t size) = 0;
    virtual bool BltFromPalettized(IOMBitmap* source, const OMRect& src, const OMRect& dst) = 0;
    virtual bool BltFromGeneric(IOMBitmap* source, const OMRect& src, const OMRect& dst) = 0;
    virtual bool BltFromGenericFiltered(IOMBitmap* source, const OMRect& src,
                                        const OMRect& dst) = 0;
    virtual bool BltFromGenericDithered(IOMBitmap* source, const OMRect& src,
                                        const OMRect& dst) = 0;
    // Decodes count pixels of a row from column x into a 16-bit buffer in the
    // palette's own format (element 0 is pixel x).
    virtual void BltRow(void* buffer, int row, int x, int count) = 0;
    // As BltRow, each pixel a 2 x 2 block of a 16-bit surface.
    virtual void BltRowDouble(void* buffer, int row, int x, int count, int pitch) = 0;

    bool BltToAt(CBitmapHandle target, int x, int y);
    virtual bool BltTo(CBitmapHandle target, const OMRect& src, const OMRect& dst) = 0;
    virtual bool BltToFiltered(CBitmapHandle target, const OMRect& src, const OMRect& dst) = 0;
    virtual bool BltToDithered(CBitmapHandle target, const OMRect& src, const OMRect& dst) = 0;

    bool BltToBufferAt(const CBitmapSurfaceDesc& surface, const OMRect& dst, bool clear);
    bool BltToBufferRect(const CBitmapSurfaceDesc& surface, const OMRect& src, const OMRect& dst,
                         bool clear);
    virtual bool BltToBuffer(void* buffer, const OMRect& src, const OMRect& dst, int width,
                             int height, int pitch, int bits, bool clear) = 0;

    virtual bool SetPaletteBits(int bits) = 0;
    virtual void SwapPaletteRedBlue() = 0;
    virtual void ApplyGamma(float gamma) = 0;
    virtual void SetPaletteSize(int count) = 0;
    virtual const uint16_t* GetPalette(int* count) = 0;
    void GetSize(OMSize* size) const;
    virtual void SetColorKey(uint32_t colour) = 0;
    virtual int32_t GetPixel(int x, int y) = 0;
    virtual bool SetPixel(int x, int y, uint32_t colour) = 0;
    virtual void GetBounds(OMRect* rect) = 0;
    // The first row whose pixel at column x lies in a literal or long span,
    // with the span's end column in end; -1 when none.
    virtual int FindRowAtColumn(int x, int* end) = 0;
    virtual CBitmapHandle Clone() = 0;
    virtual void FlipVertical() = 0;
    virtual void MirrorHorizontal() = 0;
    virtual bool SaveToFile(const char* path) = 0;
    // The saved image's size; the bytes go to buffer when it is not null.
    virtual int32_t SaveToMemory(uint8_t* buffer) = 0;
    bool CheckValid() const;
    void SetOwnsImage() { Common().m_Flags |= kBitmapOwnsImage; }
    virtual bool SaveIndexChunks(const char* path) = 0;
};

// Image kinds found by DetectImageFormat.
enum class EImageFormat
{
    None,
    Bmp,
    Palettized,
    Tiff,
    Targa,
    TargaRle,
};

EImageFormat DetectImageFormat(const uint8_t* image, size_t size);

// A bitmap of the image's format (the bytes are copied or decoded), or an
// empty handle for unknown or damaged data.
CBitmapHandle CreateBitmapFromImageData(const uint8_t* image, size_t size);
// Reads the whole file, then CreateBitmapFromImageData.
CBitmapHandle LoadBitmapFile(const char* path);
// An empty generic bitmap of that size and depth (8, 15, 16, 24 or 32).
CBitmapHandle CreateGenericBitmap(const OMSize& size, int bits);
CBitmapHandle CreatePalettizedBitmap();
