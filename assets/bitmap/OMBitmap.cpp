/*
 * Manages the lifetime of bitmaps and picks the implementation that fits an image's leading bytes.
 * A new bitmap starts with a count of one, which the first handle adopts; copies add to it, and
 * the release that brings it to zero deletes the object. Loading a file passes through the same
 * detection and decoding as an image in memory. The blit helpers fill in default rectangles or
 * unpack a surface description before calling the virtual methods.
 */
#include "assets/bitmap/OMBitmap.h"

#include "assets/bitmap/ImageFormats.h"
#include "assets/bitmap/OMGenericDibImpl.h"
#include "assets/bitmap/OMPalettizedImpl.h"
#include "core/Files.h"
#include "platform/DebugPrint.h"

#include <memory>
#include <utility>

CBitmapHandle::CBitmapHandle(const CBitmapHandle& other) : m_pBitmap(other.m_pBitmap)
{
    AddBitmapRef(m_pBitmap);
}

// Empties the source, so its destructor releases nothing and the count stays as it was.
CBitmapHandle::CBitmapHandle(CBitmapHandle&& other) noexcept
    : m_pBitmap(std::exchange(other.m_pBitmap, nullptr))
{
}

// The parameter is already a copy or a moved handle. After the swap it holds the old bitmap and
// releases it on return, which also makes self-assignment harmless.
CBitmapHandle& CBitmapHandle::operator=(CBitmapHandle other) noexcept
{
    std::swap(m_pBitmap, other.m_pBitmap);
    return *this;
}

CBitmapHandle::~CBitmapHandle()
{
    ReleaseBitmapRef(m_pBitmap);
}

void AddBitmapRef(IOMBitmap* bitmap)
{
    if (bitmap != nullptr)
    {
        ++bitmap->Common().m_RefCount;
    }
}

// Accepts null, so empty handles need no test of their own. The pointer must not be used after the
// call unless another reference is held.
void ReleaseBitmapRef(IOMBitmap* bitmap)
{
    if (bitmap != nullptr && --bitmap->Common().m_RefCount == 0)
    {
        delete bitmap;
    }
}

bool IOMBitmap::BltToAt(CBitmapHandle target, int x, int y)
{
    const OMBitmapCommon& c = Common();
    // Moving the handle passes the caller's reference on without touching the count.
    return BltTo(std::move(target), OMRect{0, 0, c.m_Width, c.m_Height},
                 OMRect{x, y, x + c.m_Width, y + c.m_Height});
}

bool IOMBitmap::BltToBufferAt(const CBitmapSurfaceDesc& surface, const OMRect& dst, bool clear)
{
    const OMBitmapCommon& c = Common();
    // Corners are inclusive, so a 64 x 32 bitmap gives a source from 0,0 to 63,31.
    return BltToBuffer(surface.m_pBits, OMRect{0, 0, c.m_Width - 1, c.m_Height - 1}, dst,
                       surface.m_Width, surface.m_Height, surface.m_Pitch, surface.m_BitsPerPixel,
                       clear);
}

bool IOMBitmap::BltToBufferRect(const CBitmapSurfaceDesc& surface, const OMRect& src,
                                const OMRect& dst, bool clear)
{
    return BltToBuffer(surface.m_pBits, src, dst, surface.m_Width, surface.m_Height,
                       surface.m_Pitch, surface.m_BitsPerPixel, clear);
}

void IOMBitmap::GetSize(OMSize* size) const
{
    size->cx = Common().m_Width;
    size->cy = Common().m_Height;
}

// Judges by the origin flags alone; size and pixels are not looked at, so true does not promise
// that pixels exist.
bool IOMBitmap::CheckValid() const
{
    if ((Common().m_Flags & (kBitmapFromBmp | kBitmapFromTiff | kBitmapPalettized)) == 0)
    {
        DebugPrintf("IOMBitmap: Invalid DIB\n");
        return false;
    }
    return true;
}

EImageFormat DetectImageFormat(const uint8_t* image, size_t size)
{
    // Three bytes are the most the tests below read. Passing here says nothing about the rest of
    // the file, which the readers check.
    if (image == nullptr || size < 3)
    {
        return EImageFormat::None;
    }
    if (image[0] == 'B' && image[1] == 'M')
    {
        return EImageFormat::Bmp;
    }
    if (image[0] == 'O' && image[1] == 'M')
    {
        return EImageFormat::Palettized;
    }
    if ((image[0] == 'M' && image[1] == 'M') || (image[0] == 'I' && image[1] == 'I'))
    {
        return EImageFormat::Tiff;
    }
    // Targa has no signature. These bytes are its ID length, colour map type and image type, so a
    // file with an ID field or a colour map is not recognised.
    if (image[0] == 0 && image[1] == 0 && image[2] == 2)
    {
        return EImageFormat::Targa;
    }
    if (image[0] == 0 && image[1] == 0 && image[2] == 10)
    {
        return EImageFormat::TargaRle;
    }
    return EImageFormat::None;
}

CBitmapHandle CreateBitmapFromImageData(const uint8_t* image, size_t size)
{
    const EImageFormat format = DetectImageFormat(image, size);
    if (format == EImageFormat::None)
    {
        DebugPrintf("IOMBitmap: unknown image format\n");
        return {};
    }
    if (format == EImageFormat::Palettized)
    {
        auto bitmap = std::make_unique<OMPalettizedImpl>();
        if (!bitmap->AttachImage(image, size))
        {
            return {};
        }
        return CBitmapHandle(bitmap.release());
    }
    // Owned by the unique_ptr until decoding succeeds, so a failed read deletes the bitmap and the
    // caller gets an empty handle.
    auto bitmap = std::make_unique<OMGenericDibImpl>();
    bool ok = false;
    switch (format)
    {
    case EImageFormat::Bmp:
        ok = ReadBmpImage(image, size, *bitmap);
        break;
    case EImageFormat::Tiff:
        ok = ReadTiffImage(image, size, *bitmap);
        break;
    // Only the two Targa kinds get here, since the unknown and palettized formats have already
    // returned.
    default:
        ok = ReadTargaImage(image, size, *bitmap);
        break;
    }
    if (!ok)
    {
        return {};
    }
    return CBitmapHandle(bitmap.release());
}

CBitmapHandle LoadBitmapFile(const char* path)
{
    uint32_t size = 0;
    uint8_t* data = LoadFile(path, &size);
    if (data == nullptr)
    {
        DebugPrintf("IOMBitmap: Failed File Open %s\n", path);
        return {};
    }
    CBitmapHandle handle = CreateBitmapFromImageData(data, size);
    // The bitmap keeps no pointer into the file buffer, so it can go at once, whether or not
    // decoding worked.
    FreeFileBuffer(data);
    // The arrow operator on an empty handle would yield a null pointer, so the flag is set only
    // after success.
    if (handle)
    {
        handle->SetOwnsImage();
    }
    return handle;
}

CBitmapHandle CreateGenericBitmap(const OMSize& size, int bits)
{
    auto bitmap = std::make_unique<OMGenericDibImpl>();
    // Marks the new bitmap with one of the origin flags CheckValid looks for, although no file was
    // read.
    bitmap->m_Flags |= kBitmapFromBmp;
    bitmap->CreatePixels(size.cx, size.cy, bits);
    return CBitmapHandle(bitmap.release());
}

CBitmapHandle CreatePalettizedBitmap()
{
    return CBitmapHandle(new OMPalettizedImpl());
}
