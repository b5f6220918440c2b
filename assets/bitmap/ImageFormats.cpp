/*
 * Converts whole BMP, Targa and TIFF files held in memory to OMGenericDibImpl bitmaps and back.
 * Each reader checks the header, the dimensions and the extent of the pixel data against the
 * buffer before it calls CreatePixels, so a refused file leaves the bitmap as it was. Rows are
 * then copied so that row 0 is the top one, and the format and valid flags are set last. Targa
 * passes through DecodeTargaPixels, which works without a bitmap and reports why it failed. Targa
 * and TIFF pixels become 24-bit blue-green-red with any alpha in a separate plane. The writers
 * return the file's bytes, or an empty vector for a bitmap they do not handle.
 */
#include "assets/bitmap/ImageFormats.h"

#include "assets/bitmap/OMGenericDibImpl.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <cstring>

namespace
{

uint16_t GetU16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

// Each byte is widened before its shift, because a byte of 0x80 or more shifted left by 24 would
// not fit a signed int. The caller must have checked that four bytes are there.
uint32_t GetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutU16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Low half first, which together with PutU16 gives little-endian order: 0x12345678 goes out as 78
// 56 34 12.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

// Always returns false, so a reader can log the reason and fail in one statement.
bool Refuse(const char* what)
{
    DebugPrintf("OMGenericDibImpl: %s\n", what);
    return false;
}

// Takes 64-bit values so that unsigned TIFF sizes and a negated BMP height arrive without
// wrapping. Later size products rely on this bound.
bool DimensionsOk(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= OMGenericDibImpl::kMaxDimension &&
           height <= OMGenericDibImpl::kMaxDimension;
}

} // namespace

// Accepts uncompressed 8, 16, 24 and 32-bit files. The depth carries over to the bitmap, except
// that 16 becomes the library's 15.
bool ReadBmpImage(const uint8_t* d, size_t size, OMGenericDibImpl& bitmap)
{
    // 14 bytes of file header plus the 40-byte info header; every fixed field read below lies
    // within them.
    if (size < 54)
    {
        return Refuse("BMP header is cut short");
    }
    const uint32_t pixelOffset = GetU32(d + 10);
    const uint32_t infoSize = GetU32(d + 14);
    const int32_t width = int32_t(GetU32(d + 18));
    const int32_t height = int32_t(GetU32(d + 22));
    const int bitCount = GetU16(d + 28);
    const uint32_t compression = GetU32(d + 30);
    const uint32_t colorsUsed = GetU32(d + 46);
    // Longer info headers are accepted and their extra fields skipped. The subtraction cannot
    // wrap, since size is at least 54 here.
    if (infoSize < 40 || infoSize > size - 14)
    {
        return Refuse("BMP info header size does not fit the file");
    }
    if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
    {
        return Refuse("BMP pixel depth is not supported");
    }
    if (compression != 0)
    {
        return Refuse("compressed BMP is not supported");
    }
    // Widened before negating, because the lowest 32-bit value has no positive counterpart. A
    // negative height marks a file stored top row first.
    const int64_t rows = height < 0 ? -int64_t(height) : int64_t(height);
    if (!DimensionsOk(width, rows))
    {
        return Refuse("BMP dimensions are out of range");
    }
    // File rows are padded to four bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, so 16 bytes.
    const size_t rowBytes = ((size_t(width) * size_t(bitCount) + 31) / 32) * 4;
    const size_t tableStart = 14 + size_t(infoSize);
    size_t tableEntries = 0;
    if (bitCount == 8)
    {
        // Zero in the header stands for the full 256 entries of an 8-bit image.
        tableEntries = colorsUsed == 0 ? 256 : colorsUsed;
        if (tableEntries > 256)
        {
            return Refuse("BMP colour table is too large");
        }
    }
    // The offset is compared with size before the subtraction, which would otherwise wrap.
    // Dividing what is left by the row size counts the whole rows present, without a product that
    // could overflow.
    if (pixelOffset < tableStart + tableEntries * 4 || pixelOffset > size ||
        (size - pixelOffset) / rowBytes < size_t(rows))
    {
        return Refuse("BMP pixel offset or size does not fit the file");
    }
    // 16 bits without bit fields are 5-5-5.
    if (!bitmap.CreatePixels(width, int32_t(rows), bitCount == 16 ? 15 : bitCount))
    {
        return false;
    }
    if (bitCount == 8)
    {
        // Always 256 four-byte entries, so a pixel index beyond a shorter file table finds zeros
        // instead of running off the end.
        bitmap.ColorTable().assign(256 * 4, 0);
        std::memcpy(bitmap.ColorTable().data(), d + tableStart, tableEntries * 4);
    }
    // The file's row padding and the bitmap's pitch need not agree; the smaller one keeps both the
    // read and the write inside their rows.
    const size_t copy = std::min(rowBytes, size_t(bitmap.m_Pitch));
    for (int32_t y = 0; y < int32_t(rows); ++y)
    {
        // With a positive height the file starts at the bottom: of 10 rows, bitmap row 0 comes
        // from file row 9.
        const int32_t fileRow = height > 0 ? int32_t(rows) - 1 - y : y;
        std::memcpy(bitmap.GetRow(y), d + pixelOffset + size_t(fileRow) * rowBytes, copy);
    }
    bitmap.m_Flags |= kBitmapFromBmp | kBitmapValid;
    return true;
}

// Unpacks raw (type 2) or run-length (type 10) true-colour pixels into one tightly packed array,
// still in the file's row order. Unsupported means a kind of image not handled here, Damaged means
// data that contradicts itself or ends early. problem may be null and is written only on failure.
ETargaDecodeResult DecodeTargaPixels(const uint8_t* d, size_t size, CTargaPixels& out,
                                     const char** problem)
{
    out = CTargaPixels();
    // Drops partly decoded pixels. The other fields of out are still at their defaults, since they
    // are filled in only after everything has succeeded.
    const auto fail = [problem, &out](ETargaDecodeResult result, const char* what)
    {
        out.pixels.clear();
        if (problem)
            *problem = what;
        return result;
    };
    constexpr auto kUnsupported = ETargaDecodeResult::Unsupported;
    constexpr auto kDamaged = ETargaDecodeResult::Damaged;
    if (size < 18)
        return fail(kDamaged, "Targa header is cut short");
    const uint8_t idLength = d[0];
    const uint8_t type = d[2];
    const int width = GetU16(d + 12);
    const int height = GetU16(d + 14);
    const int depth = d[16];
    if (type != 2 && type != 10)
        return fail(kUnsupported, "Targa image type is not supported");
    // The pixels are taken to follow the image id directly, so a file that carries a colour map
    // cannot be read this way.
    if (d[1] != 0 || GetU16(d + 5) != 0)
        return fail(kUnsupported, "colour-mapped Targa is not supported");
    if (depth != 24 && depth != 32)
        return fail(kUnsupported, "Targa pixel depth is not supported");
    if (!DimensionsOk(width, height))
        return fail(kDamaged, "Targa dimensions are out of range");
    const size_t bpp = size_t(depth) / 8;
    const size_t total = size_t(width) * size_t(height) * bpp;
    size_t pos = 18 + size_t(idLength);
    if (pos > size)
        return fail(kDamaged, "Targa image id runs past the end");
    // Raw pixels are copied in one piece; bytes after them, such as a footer, are ignored.
    if (type == 2)
    {
        if (size - pos < total)
            return fail(kDamaged, "Targa pixels are cut short");
        out.pixels.assign(d + pos, d + pos + total);
    }
    else
    {
        // A packet of 1 + bpp bytes makes at most 128 pixels.
        if ((size - pos) / (1 + bpp) * 128 < size_t(width) * size_t(height))
            return fail(kDamaged, "Targa packets are cut short");
        // Allocated only after the check above, so a tiny file cannot claim a huge image. For 256
        // x 256 pixels of 3 bytes, at least 512 packets of 4 bytes, 2048 bytes, must be present.
        out.pixels.resize(total);
        size_t written = 0;
        while (written < total)
        {
            if (pos >= size)
                return fail(kDamaged, "Targa packets are cut short");
            const uint8_t header = d[pos++];
            // The low seven bits hold the count less one and the top bit marks a run. With 3-byte
            // pixels, 0x83 is 4 pixels from 3 bytes of data, and 0x03 is 4 pixels from 12 bytes.
            const size_t count = size_t(header & 0x7F) + 1;
            // Measured against the whole image, so a packet may cross from one row into the next.
            // It also keeps written a multiple of bpp that ends exactly at total.
            if (count * bpp > total - written)
                return fail(kDamaged, "Targa packet runs past the image");
            const size_t need = (header & 0x80) ? bpp : count * bpp;
            if (size - pos < need)
                return fail(kDamaged, "Targa packets are cut short");
            if (header & 0x80)
            {
                for (size_t i = 0; i < count; ++i, written += bpp)
                    std::memcpy(&out.pixels[written], d + pos, bpp);
            }
            else
            {
                std::memcpy(&out.pixels[written], d + pos, need);
                written += need;
            }
            pos += need;
        }
    }
    out.width = width;
    out.height = height;
    out.bytesPerPixel = uint32_t(bpp);
    out.imageType = type;
    out.descriptor = d[17];
    return ETargaDecodeResult::Ok;
}

// The bitmap is always created at 24 bits; the fourth byte of a 32-bit pixel goes to the alpha
// plane.
bool ReadTargaImage(const uint8_t* d, size_t size, OMGenericDibImpl& bitmap)
{
    CTargaPixels decoded;
    const char* problem = nullptr;
    if (DecodeTargaPixels(d, size, decoded, &problem) != ETargaDecodeResult::Ok)
    {
        return Refuse(problem);
    }
    const int width = decoded.width;
    const int height = decoded.height;
    const size_t bpp = decoded.bytesPerPixel;
    const uint8_t* pixels = decoded.pixels.data();
    if (!bitmap.CreatePixels(width, height, 24))
    {
        return false;
    }
    // Has to follow CreatePixels and precede the GetAlphaPlane call, whose pointer the 32-bit path
    // writes through.
    if (bpp == 4)
    {
        bitmap.CreateAlphaPlane(0);
    }
    uint8_t* alpha = bitmap.GetAlphaPlane();
    // The origin bit tells whether the file's first row is the top row or,
    // as usual, the bottom one.
    const bool topFirst = (decoded.descriptor & kTargaTopOrigin) != 0;
    for (int y = 0; y < height; ++y)
    {
        const int fileRow = topFirst ? y : height - 1 - y;
        const uint8_t* src = pixels + size_t(fileRow) * size_t(width) * bpp;
        uint8_t* dst = bitmap.GetRow(y);
        if (bpp == 3)
        {
            std::memcpy(dst, src, size_t(width) * 3);
            continue;
        }
        // The alpha plane has one byte per pixel and no row padding, unlike the colour rows, which
        // are reached through GetRow.
        uint8_t* a = alpha + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x, src += 4, dst += 3)
        {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            a[x] = src[3];
        }
    }
    bitmap.m_Flags |= kBitmapFromTarga | kBitmapValid;
    return true;
}

namespace
{

// Reads numbers from a TIFF buffer in the byte order the file declares. It borrows the buffer,
// which must outlive it. U16 and U32 do no bounds check, so callers ask Has first. The constructor
// already reads the first byte, so the buffer must not be empty.
class CTiffReader
{
public:
    CTiffReader(const uint8_t* d, size_t size) : m_pData(d), m_Size(size), m_Big(d[0] == 'M') {}

    // Comparing bytes with the space left after offset avoids the sum offset + bytes, which could
    // wrap.
    bool Has(uint64_t offset, uint64_t bytes) const
    {
        return offset <= m_Size && bytes <= m_Size - offset;
    }
    uint16_t U16(size_t offset) const
    {
        const uint8_t* p = m_pData + offset;
        return m_Big ? uint16_t(p[0] << 8 | p[1]) : GetU16(p);
    }
    uint32_t U32(size_t offset) const
    {
        const uint8_t* p = m_pData + offset;
        return m_Big ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                     : GetU32(p);
    }
    // Element i of an entry's values (type 3 short or 4 long); values of up
    // to four bytes sit in the entry itself.
    bool Value(size_t entry, uint32_t i, uint32_t& value) const
    {
        const uint16_t type = U16(entry + 2);
        const uint32_t count = U32(entry + 4);
        const uint32_t unit = type == 3 ? 2 : type == 4 ? 4 : 0;
        if (unit == 0 || i >= count)
        {
            return false;
        }
        size_t at = entry + 8;
        // Three shorts take 6 bytes, so the entry holds their offset; two shorts take 4 and are
        // read in place.
        if (uint64_t(count) * unit > 4)
        {
            at = U32(entry + 8);
        }
        if (!Has(uint64_t(at) + uint64_t(i) * unit, unit))
        {
            return false;
        }
        at += size_t(i) * unit;
        value = unit == 2 ? U16(at) : U32(at);
        return true;
    }

    const uint8_t* m_pData;
    size_t m_Size;
    bool m_Big;
};

} // namespace

// Reads uncompressed files with 3 or 4 interleaved 8-bit samples per pixel, in either byte order,
// from the first directory.
bool ReadTiffImage(const uint8_t* d, size_t size, OMGenericDibImpl& bitmap)
{
    if (size < 8 || !(d[0] == d[1] && (d[0] == 'I' || d[0] == 'M')))
    {
        return Refuse("TIFF header is cut short");
    }
    CTiffReader r(d, size);
    if (r.U16(2) != 42)
    {
        return Refuse("TIFF header is damaged");
    }
    const uint32_t ifd = r.U32(4);
    // The first test must pass before U16 may read the entry count that the second one uses. Each
    // entry takes 12 bytes.
    if (!r.Has(ifd, 2) || !r.Has(uint64_t(ifd) + 2, uint64_t(r.U16(ifd)) * 12))
    {
        return Refuse("TIFF directory lies outside the file");
    }
    const uint32_t entries = r.U16(ifd);
    // These values stand when a tag is absent. The default of one sample is refused further down,
    // so a file has to state 3 or 4.
    uint32_t width = 0, height = 0, compression = 1, samples = 1, planar = 1;
    // Without the tag the whole image is one strip; the value is cut to the height below.
    uint32_t rowsPerStrip = 0xFFFFFFFFu;
    size_t stripEntry = 0, bitsEntry = 0;
    for (uint32_t i = 0; i < entries; ++i)
    {
        const size_t e = ifd + 2 + size_t(i) * 12;
        uint32_t v = 0;
        // A tag that is present but unreadable becomes 0 instead of the default, and each of the
        // checks below refuses 0.
        const bool ok = r.Value(e, 0, v);
        switch (r.U16(e))
        {
        case 256:
            width = ok ? v : 0;
            break;
        case 257:
            height = ok ? v : 0;
            break;
        case 258:
            // Only the entry's position is kept, because the sample count may still be to come. An
            // entry lies at ifd + 2 or later, so 0 can mean absent.
            bitsEntry = e;
            break;
        case 259:
            compression = ok ? v : 0;
            break;
        case 273:
            stripEntry = e;
            break;
        case 277:
            samples = ok ? v : 0;
            break;
        case 278:
            rowsPerStrip = ok ? v : 0;
            break;
        case 284:
            planar = ok ? v : 0;
            break;
        default:
            break;
        }
    }
    if (compression != 1)
    {
        return Refuse("compressed TIFF is not supported");
    }
    if ((samples != 3 && samples != 4) || planar != 1)
    {
        return Refuse("TIFF sample layout is not supported");
    }
    for (uint32_t s = 0; bitsEntry != 0 && s < samples; ++s)
    {
        uint32_t bits = 0;
        if (!r.Value(bitsEntry, s, bits) || bits != 8)
        {
            return Refuse("TIFF sample depth is not supported");
        }
    }
    if (!DimensionsOk(width, height))
    {
        return Refuse("TIFF dimensions are out of range");
    }
    if (stripEntry == 0 || rowsPerStrip == 0)
    {
        return Refuse("TIFF strips are missing");
    }
    rowsPerStrip = std::min(rowsPerStrip, height);
    const size_t rowBytes = size_t(width) * samples;
    // An uncompressed file holds every pixel byte; check the claim and every
    // strip before allocating for it.
    if (uint64_t(rowBytes) * height > size)
    {
        return Refuse("TIFF pixels are cut short");
    }
    // Walks strip by strip with the same index the copy loop uses. For 10 rows in strips of 4 it
    // checks strips 0, 1 and 2, the last for only 2 rows.
    for (uint32_t y = 0; y < height; y += rowsPerStrip)
    {
        uint32_t stripOffset = 0;
        if (!r.Value(stripEntry, y / rowsPerStrip, stripOffset))
        {
            return Refuse("TIFF strip table is cut short");
        }
        const uint32_t rows = std::min(rowsPerStrip, height - y);
        if (!r.Has(stripOffset, uint64_t(rowBytes) * rows))
        {
            return Refuse("TIFF strip lies outside the file");
        }
    }
    if (!bitmap.CreatePixels(int32_t(width), int32_t(height), 24))
    {
        return false;
    }
    if (samples == 4)
    {
        bitmap.CreateAlphaPlane(0);
    }
    for (uint32_t y = 0; y < height; ++y)
    {
        uint32_t stripOffset = 0;
        // The result can be ignored, since the loop above has already looked up every strip
        // successfully. With 4 rows per strip, row 9 is row 1 of strip 2.
        r.Value(stripEntry, y / rowsPerStrip, stripOffset);
        const uint64_t at = uint64_t(stripOffset) + uint64_t(y % rowsPerStrip) * rowBytes;
        const uint8_t* src = d + at;
        uint8_t* dst = bitmap.GetRow(int(y));
        uint8_t* alpha =
            samples == 4 ? bitmap.GetAlphaPlane() + size_t(y) * size_t(width) : nullptr;
        for (uint32_t x = 0; x < width; ++x, src += samples, dst += 3)
        {
            // TIFF stores red first, the bitmap blue first.
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            if (alpha != nullptr)
            {
                alpha[x] = src[3];
            }
        }
    }
    bitmap.m_Flags |= kBitmapFromTiff | kBitmapValid;
    return true;
}

std::vector<uint8_t> WriteBmpImage(const OMGenericDibImpl& bitmap)
{
    std::vector<uint8_t> out;
    if (bitmap.m_pPixels == nullptr)
    {
        return out;
    }
    const bool indexed = bitmap.m_Bits == 8;
    // Must equal the length of out when the rows are appended, so it changes together with the
    // header padding and the 1024-byte table.
    const uint32_t pixelOffset = 60 + (indexed ? 1024 : 0);
    const uint32_t imageBytes = uint32_t(bitmap.m_Pitch) * uint32_t(bitmap.m_Height);
    out.reserve(pixelOffset + imageBytes);
    out.push_back('B');
    out.push_back('M');
    PutU32(out, pixelOffset + imageBytes);
    PutU32(out, 0);
    PutU32(out, pixelOffset);
    PutU32(out, 40);
    PutU32(out, uint32_t(bitmap.m_Width));
    PutU32(out, uint32_t(bitmap.m_Height));
    PutU16(out, 1);
    // The reverse of ReadBmpImage: the library's 15 is stored as 16 bits in the file.
    PutU16(out, bitmap.m_Bits == 15 ? 16 : uint32_t(bitmap.m_Bits));
    PutU32(out, 0); // no compression
    for (int i = 0; i < 4; ++i)
    {
        PutU32(out, 0);
    }
    PutU32(out, indexed ? 256 : 0);
    PutU32(out, 0);
    out.resize(60, 0);
    if (indexed)
    {
        const std::vector<uint8_t>& table = bitmap.ColorTable();
        const size_t at = out.size();
        out.resize(at + 1024, 0);
        if (!table.empty())
        {
            std::memcpy(&out[at], table.data(), std::min<size_t>(table.size(), 1024));
        }
    }
    // The header holds a positive height, which means bottom row first. Whole rows of m_Pitch
    // bytes go out, so the pitch has to match the four-byte padding a reader derives from the
    // width.
    for (int y = bitmap.m_Height - 1; y >= 0; --y)
    {
        const uint8_t* row = bitmap.GetRow(y);
        out.insert(out.end(), row, row + bitmap.m_Pitch);
    }
    return out;
}

// Writes 24-bit bitmaps only, as 32-bit pixels when there is an alpha plane. The colour bytes need
// no swapping, since Targa also stores blue first.
std::vector<uint8_t> WriteTargaImage(const OMGenericDibImpl& bitmap, bool rle)
{
    std::vector<uint8_t> out;
    if (bitmap.m_pPixels == nullptr || bitmap.m_Bits != 24)
    {
        return out;
    }
    const uint8_t* alpha = bitmap.GetAlphaPlane();
    const size_t bpp = alpha != nullptr ? 4 : 3;
    const int w = bitmap.m_Width;
    const int h = bitmap.m_Height;
    out.assign(18, 0);
    out[2] = rle ? 10 : 2;
    out[12] = uint8_t(w);
    out[13] = uint8_t(w >> 8);
    out[14] = uint8_t(h);
    out[15] = uint8_t(h >> 8);
    out[16] = uint8_t(bpp * 8);
    // The low bits give the number of alpha bits. The origin bit stays clear, which matches the
    // bottom-first row order.
    out[17] = alpha != nullptr ? 8 : 0;
    // All pixels in file order (bottom row first).
    std::vector<uint8_t> pixels;
    pixels.reserve(size_t(w) * size_t(h) * bpp);
    for (int y = h - 1; y >= 0; --y)
    {
        const uint8_t* row = bitmap.GetRow(y);
        for (int x = 0; x < w; ++x)
        {
            pixels.insert(pixels.end(), row + x * 3, row + x * 3 + 3);
            if (alpha != nullptr)
            {
                pixels.push_back(alpha[size_t(y) * size_t(w) + size_t(x)]);
            }
        }
    }
    if (!rle)
    {
        out.insert(out.end(), pixels.begin(), pixels.end());
        return out;
    }
    const size_t count = pixels.size() / bpp;
    // Compares whole pixels including alpha, so two equal colours with different alpha do not join
    // a run.
    auto same = [&](size_t a, size_t b)
    { return std::memcmp(&pixels[a * bpp], &pixels[b * bpp], bpp) == 0; };
    size_t i = 0;
    while (i < count)
    {
        size_t run = 1;
        // A run stops at 128 pixels, the most seven bits can hold, and may cross a row end because
        // the pixels form one array. A A A B C C becomes 0x82 A, 0x00 B, 0x81 C.
        while (i + run < count && run < 128 && same(i, i + run))
        {
            ++run;
        }
        if (run > 1)
        {
            out.push_back(uint8_t(0x80 | (run - 1)));
            out.insert(out.end(), &pixels[i * bpp], &pixels[i * bpp] + bpp);
            i += run;
            continue;
        }
        size_t literal = 1;
        // The literal ends before a pixel that equals its successor, leaving that pair to start a
        // run in the next round. The bound inside the condition keeps the look-ahead within the
        // array, so the last pixel simply joins the literal.
        while (i + literal < count && literal < 128 &&
               !(i + literal + 1 < count && same(i + literal, i + literal + 1)))
        {
            ++literal;
        }
        out.push_back(uint8_t(literal - 1));
        out.insert(out.end(), &pixels[i * bpp], &pixels[(i + literal) * bpp]);
        i += literal;
    }
    return out;
}

// Lays the file out as header, pixels, strip offsets, strip byte counts, sample depths and then
// the directory, so that every offset is known by the time the directory is written. Output is
// little-endian.
std::vector<uint8_t> WriteTiffImage(const OMGenericDibImpl& bitmap, int rowsPerStrip)
{
    std::vector<uint8_t> out;
    if (bitmap.m_pPixels == nullptr || bitmap.m_Bits != 24 || rowsPerStrip <= 0)
    {
        return out;
    }
    const uint8_t* alpha = bitmap.GetAlphaPlane();
    const uint32_t samples = alpha != nullptr ? 4 : 3;
    const uint32_t w = uint32_t(bitmap.m_Width);
    const uint32_t h = uint32_t(bitmap.m_Height);
    const uint32_t rps = std::min(uint32_t(rowsPerStrip), h);
    // Rounds up: 10 rows in strips of 4 give (10 + 3) / 4 = 3 strips.
    const uint32_t strips = (h + rps - 1) / rps;
    // The last four bytes are a placeholder for the directory offset, filled in once the data
    // before the directory has been written.
    out = {'I', 'I', 42, 0, 0, 0, 0, 0};
    for (uint32_t y = 0; y < h; ++y)
    {
        const uint8_t* row = bitmap.GetRow(int(y));
        for (uint32_t x = 0; x < w; ++x)
        {
            out.push_back(row[x * 3 + 2]);
            out.push_back(row[x * 3 + 1]);
            out.push_back(row[x * 3]);
            if (alpha != nullptr)
            {
                out.push_back(alpha[size_t(y) * w + x]);
            }
        }
    }
    const uint32_t stripBytes = rps * w * samples;
    const uint32_t offsetsAt = uint32_t(out.size());
    for (uint32_t s = 0; s < strips; ++s)
    {
        // Strips follow each other without gaps straight after the 8-byte header.
        PutU32(out, 8 + s * stripBytes);
    }
    const uint32_t countsAt = uint32_t(out.size());
    for (uint32_t s = 0; s < strips; ++s)
    {
        // The last strip may be shorter. With 2 x 10 pixels of 3 samples and 4 rows per strip, the
        // counts are 24, 24 and 60 - 48 = 12.
        PutU32(out, std::min(stripBytes, w * h * samples - s * stripBytes));
    }
    const uint32_t bitsAt = uint32_t(out.size());
    for (uint32_t s = 0; s < samples; ++s)
    {
        PutU16(out, 8);
    }
    // TIFF wants the directory on an even offset. A single 3-sample pixel ends its data at 8 + 3 +
    // 4 + 4 + 6 = 25, so one byte is added.
    if (out.size() & 1)
    {
        out.push_back(0);
    }
    const uint32_t ifd = uint32_t(out.size());
    out[4] = uint8_t(ifd);
    out[5] = uint8_t(ifd >> 8);
    out[6] = uint8_t(ifd >> 16);
    out[7] = uint8_t(ifd >> 24);
    struct Entry
    {
        uint16_t tag, type;
        uint32_t count, value;
    };
    // A single long fits in the entry's own value field, so that field must then hold the strip's
    // offset or size itself, not the position of a table.
    const bool oneStrip = strips == 1;
    // TIFF requires ascending tag order, so a new entry has to go in its sorted place. Type 3 is a
    // 16-bit value and type 4 a 32-bit one. The sample depths take 6 or 8 bytes, too many for the
    // entry, and are always given by offset.
    const Entry table[] = {
        {256, 4, 1, w},
        {257, 4, 1, h},
        {258, 3, samples, bitsAt},
        {259, 3, 1, 1},
        {262, 3, 1, 2},
        {273, 4, strips, oneStrip ? 8u : offsetsAt},
        {277, 3, 1, samples},
        {278, 4, 1, rps},
        {279, 4, strips, oneStrip ? w * h * samples : countsAt},
    };
    PutU16(out, uint32_t(std::size(table)));
    for (const Entry& e : table)
    {
        PutU16(out, e.tag);
        PutU16(out, e.type);
        PutU32(out, e.count);
        // A lone short occupies the first two of the four value bytes, where CTiffReader::Value
        // reads it; the other two are filler.
        if (e.type == 3 && e.count == 1)
        {
            PutU16(out, e.value);
            PutU16(out, 0);
        }
        else
        {
            PutU32(out, e.value);
        }
    }
    // A next-directory offset of zero ends the chain: the file holds one image.
    PutU32(out, 0);
    return out;
}
