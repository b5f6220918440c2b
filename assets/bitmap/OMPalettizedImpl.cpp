/*
 * Loads, draws, edits and saves images of 8-bit indices with a palette of 16-bit entries.
 * AttachImage checks a file image and unpacks it into m_Image, one block of header, palette and
 * index data that m_pPixels points into. DecodeSpan turns part of a row, plain or coded, into
 * calls on a CSpanWriter, which writes either real pixels or the CPixelOp records that a doubled
 * blit replays. Palette edits change m_Palette, and WriteHeaderFields brings the block into line.
 */
#include "assets/bitmap/OMPalettizedImpl.h"

#include "assets/bitmap/BlitClip.h"
#include "assets/bitmap/IndexCompressor.h"
#include "assets/bitmap/OMGenericDibImpl.h"
#include "assets/bitmap/PalettizedRows.h"
#include "assets/bitmap/SpanWriters.h"
#include "core/Files.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

using namespace palettized;

namespace
{

// Reads low byte first, one byte at a time, so fields at odd offsets, such as the entry count at
// 11, need no alignment.
uint16_t PaletteU16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t PaletteU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void SetU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
    {
        p[i] = uint8_t(v >> (8 * i));
    }
}

bool RefusePalettized(const char* what)
{
    DebugPrintf("OMPalettizedImpl: %s\n", what);
    return false;
}

// What a pixel of a doubled blit does, recorded by a span writer whose
// "pixels" are these records.
struct CPixelOp
{
    uint8_t kind; // 0 untouched, 1 colour, 2 translucent, 3 shade
    uint8_t index;
    // For kind 2 this is the second byte of the pair, for kind 3 the shade level.
    uint8_t value;
    uint8_t unused;
};

// dst is really an array of CPixelOp. DecodeSpan steps it by bytesPerPixel, which MakeRecorder
// sets to the record size, so op[0] is the first pixel of the piece.
void RecordLiteral(const CSpanWriter&, uint8_t* dst, const uint8_t* idx, int n)
{
    auto* op = reinterpret_cast<CPixelOp*>(dst);
    for (int i = 0; i < n; ++i)
    {
        op[i] = {1, idx[i], 0, 0};
    }
}

void RecordRun(const CSpanWriter&, uint8_t* dst, uint8_t index, int n)
{
    auto* op = reinterpret_cast<CPixelOp*>(dst);
    for (int i = 0; i < n; ++i)
    {
        op[i] = {1, index, 0, 0};
    }
}

// A doubled blit leaves stipple pixels untouched, as it does skipped ones:
// the records stay "untouched".
void RecordStipple(const CSpanWriter&, uint8_t*, uint8_t, int) {}

void RecordTranslucent(const CSpanWriter&, uint8_t* dst, const uint8_t* pairs, int n)
{
    auto* op = reinterpret_cast<CPixelOp*>(dst);
    for (int i = 0; i < n; ++i)
    {
        op[i] = {2, pairs[2 * i], pairs[2 * i + 1], 0};
    }
}

void RecordShade(const CSpanWriter&, uint8_t* dst, const uint8_t* levels, int n)
{
    auto* op = reinterpret_cast<CPixelOp*>(dst);
    for (int i = 0; i < n; ++i)
    {
        op[i] = {3, 0, levels[i], 0};
    }
}

void RecordShadeRun(const CSpanWriter&, uint8_t* dst, uint8_t level, int n)
{
    auto* op = reinterpret_cast<CPixelOp*>(dst);
    for (int i = 0; i < n; ++i)
    {
        op[i] = {3, 0, level, 0};
    }
}

CSpanWriter MakeRecorder()
{
    CSpanWriter w;
    w.bytesPerPixel = sizeof(CPixelOp);
    w.literal = RecordLiteral;
    w.run = RecordRun;
    w.stipple = RecordStipple;
    w.translucent = RecordTranslucent;
    w.shade = RecordShade;
    w.shadeRun = RecordShadeRun;
    return w;
}

// Replays one record through the real writer as a piece of length 1. Kind 0 draws nothing, so
// skipped and stippled pixels keep the destination as it was.
void ApplyOp(const CSpanWriter& w, uint8_t* dst, const CPixelOp& op)
{
    switch (op.kind)
    {
    case 1:
        w.run(w, dst, op.index, 1);
        break;
    case 2:
    {
        const uint8_t pair[2] = {op.index, op.value};
        w.translucent(w, dst, pair, 1);
        break;
    }
    case 3:
        w.shadeRun(w, dst, op.value, 1);
        break;
    default:
        break;
    }
}

} // namespace

// A new object carries the valid flag before it has an image, so BltRow, BltToBuffer and GetPixel
// test m_Image.empty() instead.
OMPalettizedImpl::OMPalettizedImpl()
{
    m_Bits = 15;
    m_Flags = kBitmapValid | kBitmapPalettized;
}

// Everything is checked on the caller's bytes or a local copy before any member changes, so a
// refused image leaves the previous one intact. The caller's buffer is not kept.
bool OMPalettizedImpl::AttachImage(const uint8_t* image, size_t size)
{
    if (image == nullptr || size < kHeaderSize)
    {
        return RefusePalettized("image header is cut short");
    }
    if (image[0] != 'O' || image[1] != 'M')
    {
        return RefusePalettized("not a palettized image");
    }
    const uint32_t total = PaletteU32(image + 2);
    const uint32_t width = PaletteU16(image + 6);
    const uint32_t height = PaletteU16(image + 8);
    const uint8_t coded = image[10];
    const uint32_t entries = PaletteU16(image + 11);
    const uint8_t format = image[13];
    const uint8_t compressed = image[14];
    if (width == 0 || height == 0)
    {
        return RefusePalettized("image has no pixels");
    }
    if (coded > 1 || compressed > 1 || (format != 0 && format != 15 && format != 16))
    {
        return RefusePalettized("image header is damaged");
    }
    if (entries > 256)
    {
        return RefusePalettized("palette has more than 256 entries");
    }
    const size_t indexStart = kHeaderSize + 2 * size_t(entries);
    if (size < indexStart)
    {
        return RefusePalettized("palette is cut short");
    }
    const uint64_t pixels = uint64_t(width) * height;
    // The sums are done in 64 bits so that they cannot wrap. A plain image must match exactly; a
    // coded one has 4 bytes per row of offsets plus its codes, so a 10 x 2 image may have 8 to 8 +
    // 2 * 54 = 116 bytes after the palette.
    if (coded == 0
            ? total != indexStart + pixels
            : (total < indexStart + 4 * uint64_t(height) ||
               // a coded pixel never takes more than 5 bytes
               total > indexStart + 4 * uint64_t(height) + height * (5 * uint64_t(width) + 4)))
    {
        return RefusePalettized("total size does not match the image");
    }
    std::vector<uint8_t> copy;
    if (compressed == 0)
    {
        if (size < total)
        {
            return RefusePalettized("index data is cut short");
        }
        copy.assign(image, image + total);
    }
    else
    {
        if (size - indexStart < 4)
        {
            return RefusePalettized("compressed data is cut short");
        }
        const uint32_t bits = PaletteU32(image + indexStart);
        const size_t streamBytes = (size_t(bits) + 7) / 8;
        if (streamBytes > size - indexStart - 4)
        {
            return RefusePalettized("compressed data is cut short");
        }
        // Each symbol of at least two bits makes at most 273 bytes.
        if (uint64_t(total) - indexStart > uint64_t(bits) * 137 + 1)
        {
            return RefusePalettized("compressed data is cut short");
        }
        copy.assign(total, 0);
        std::memcpy(copy.data(), image, indexStart);
        size_t produced = 0;
        if (!DecompressIndexData(image + indexStart + 4, streamBytes, bits, &copy[indexStart],
                                 total - indexStart, &produced) ||
            produced != total - indexStart)
        {
            return RefusePalettized("compressed index data is damaged");
        }
        copy[14] = 0;
    }
    if (coded)
    {
        // GetRowData adds these offsets to the start of the block without testing them, so each
        // must point past the offset table and before the end.
        const uint64_t rowsStart = indexStart + 4 * uint64_t(height);
        for (uint32_t y = 0; y < height; ++y)
        {
            const uint32_t offset = PaletteU32(&copy[indexStart + 4 * y]);
            if (offset < rowsStart || offset >= total)
            {
                return RefusePalettized("row offset lies outside the image");
            }
        }
    }
    // Nothing is refused from here on. m_pPixels is set after the move because it must point into
    // m_Image itself.
    m_Image = std::move(copy);
    m_Palette.fill(0);
    for (uint32_t i = 0; i < entries; ++i)
    {
        m_Palette[i] = PaletteU16(&m_Image[kHeaderSize + 2 * i]);
    }
    m_PaletteCount = int(entries);
    m_Bits = format == 16 ? 16 : 15;
    m_Image[13] = uint8_t(m_Bits);
    m_Coded = coded != 0;
    m_IndexStart = indexStart;
    m_Width = int32_t(width);
    m_Height = int32_t(height);
    m_Pitch = int32_t(width);
    // For a coded image this is the row offset table, not pixels, which is why the methods that
    // need raw indices turn coded images away.
    m_pPixels = m_Image.data() + indexStart;
    m_Flags |= kBitmapValid | kBitmapPalettized;
    return true;
}

const uint8_t* OMPalettizedImpl::GetRowData(int row) const
{
    if (!m_Coded || row < 0 || row >= m_Height)
    {
        return nullptr;
    }
    return m_Image.data() + PaletteU32(&m_Image[m_IndexStart + 4 * size_t(row)]);
}

// The callers clip first: row must exist and the span must lie inside it. dst stands for column x.
// Where a coded row skips or ends early, the destination stays untouched.
void OMPalettizedImpl::DecodeSpan(const CSpanWriter& w, uint8_t* dst, int row, int x,
                                  int count) const
{
    if (!m_Coded)
    {
        w.literal(w, dst, m_pPixels + size_t(row) * size_t(m_Width) + size_t(x), count);
        return;
    }
    const uint8_t* p = GetRowData(row);
    const uint8_t* end = m_Image.data() + m_Image.size();
    const int stop = x + count;
    int pos = 0;
    CRowCode code;
    while (pos < stop && NextRowCode(p, end, code))
    {
        const int next = pos + code.count;
        // A code that ends before the span must still be walked, as a coded row can only be read
        // from its start.
        if (next <= x)
        {
            pos = next;
            continue;
        }
        // For x = 10, count = 5 and a code covering columns 8 to 19, skipIn is 2, len is min(20,
        // 15) - 10 = 5 and out is dst itself.
        const int skipIn = std::max(0, x - pos);
        const int len = std::min(next, stop) - (pos + skipIn);
        uint8_t* out = dst + size_t(pos + skipIn - x) * size_t(w.bytesPerPixel);
        switch (code.kind)
        {
        case kShortRun:
            w.run(w, out, code.data[0], len);
            break;
        case kShortLiteral:
        case kLiteral:
            w.literal(w, out, code.data + skipIn, len);
            break;
        case kTranslucent:
            // Pairs take two bytes per pixel, so the part cut off is 2 * skipIn bytes. A run has
            // one byte for its whole length and needs no step.
            w.translucent(w, out, code.data + 2 * skipIn, len);
            break;
        case kShadow:
            w.shade(w, out, code.data + skipIn, len);
            break;
        case kShadowRun:
            w.shadeRun(w, out, code.data[0], len);
            break;
        case kStipple:
            w.stipple(w, out, code.data[0], len);
            break;
        default: // skip
            break;
        }
        pos = next;
    }
}

// buffer receives column x first, at the palette's own depth. The count is cut at the right edge,
// but a span that starts outside the image draws nothing.
void OMPalettizedImpl::BltRow(void* buffer, int row, int x, int count)
{
    if (m_Image.empty() || row < 0 || row >= m_Height || x < 0 || x >= m_Width)
    {
        return;
    }
    count = std::min(count, m_Width - x);
    CSpanWriter w;
    SelectSpanWriter(m_Bits, false, m_Palette.data(), w);
    if (count > 0)
    {
        DecodeSpan(w, static_cast<uint8_t*>(buffer), row, x, count);
    }
}

void OMPalettizedImpl::BltRowDouble(void* buffer, int row, int x, int count, int pitch)
{
    if (m_Image.empty() || row < 0 || row >= m_Height || x < 0 || x >= m_Width)
    {
        return;
    }
    count = std::min(count, m_Width - x);
    if (count <= 0)
    {
        return;
    }
    CSpanWriter w;
    SelectSpanWriter(15, false, m_Palette.data(), w);
    std::vector<CPixelOp> ops(size_t(count), CPixelOp{0, 0, 0, 0});
    DecodeSpan(MakeRecorder(), reinterpret_cast<uint8_t*>(ops.data()), row, x, count);
    auto* row0 = static_cast<uint8_t*>(buffer);
    for (int i = 0; i < count; ++i)
    {
        for (int dy = 0; dy < 2; ++dy)
        {
            for (int dx = 0; dx < 2; ++dx)
            {
                ApplyOp(w, row0 + ptrdiff_t(dy) * pitch + (2 * i + dx) * 2, ops[size_t(i)]);
            }
        }
    }
}

// Control comes back here: a generic target calls SetPaletteBits and then BltToBuffer on this
// object, so a blit can change this image's palette depth.
bool OMPalettizedImpl::BltTo(CBitmapHandle target, const OMRect& src, const OMRect& dst)
{
    return target && target->BltFromPalettized(this, src, dst);
}

bool OMPalettizedImpl::BltToBuffer(void* buffer, const OMRect& srcRect, const OMRect& dstRect,
                                   int width, int height, int pitch, int bits, bool clear)
{
    CSpanWriter w;
    if (!SelectSpanWriter(bits, clear, m_Palette.data(), w))
    {
        return RefusePalettized("surfaces of this depth are not supported");
    }
    if (buffer == nullptr || width <= 0 || height <= 0 || pitch < width * w.bytesPerPixel)
    {
        return RefusePalettized("surface is not usable");
    }
    auto* surface = static_cast<uint8_t*>(buffer);
    // The whole surface is wiped, not only dstRect, even if the image is empty or the rectangles
    // then clip to nothing.
    if (clear)
    {
        for (int y = 0; y < height; ++y)
        {
            std::memset(surface + size_t(y) * size_t(pitch), 0,
                        size_t(width) * size_t(w.bytesPerPixel));
        }
    }
    if (m_Image.empty())
    {
        return false;
    }
    OMRect s = srcRect;
    OMRect d = dstRect;
    // With inclusive corners, source 0-9 and destination 0-19 give 9 == 19 / 2. The last test
    // keeps a one-pixel-wide copy from counting as doubled, since 0 == 0 / 2 too. Other sizes go
    // the one-to-one way.
    const bool doubled =
        s.x1 - s.x0 == (d.x1 - d.x0) / 2 && s.y1 - s.y0 == (d.y1 - d.y0) / 2 && d.x1 != d.x0;
    if (!doubled)
    {
        if (!ClipOneToOne(s, d, m_Width, m_Height, width, height))
        {
            return false;
        }
        for (int y = s.y0; y <= s.y1; ++y)
        {
            uint8_t* row = surface + size_t(d.y0 + (y - s.y0)) * size_t(pitch) +
                           size_t(d.x0) * size_t(w.bytesPerPixel);
            DecodeSpan(w, row, y, s.x0, s.x1 - s.x0 + 1);
        }
        return true;
    }
    // Doubled: source column c covers destination columns d.x0 + 2 (c - s.x0)
    // and the one after; every destination pixel is clipped on its own.
    const int maxX = std::min(d.x1, width - 1);
    const int maxY = std::min(d.y1, height - 1);
    const int c0 = std::max(s.x0, 0);
    const int c1 = std::min(s.x1, m_Width - 1);
    if (c1 < c0)
    {
        return false;
    }
    std::vector<CPixelOp> ops(size_t(c1 - c0 + 1));
    const CSpanWriter recorder = MakeRecorder();
    bool drawn = false;
    for (int r = std::max(s.y0, 0); r <= std::min(s.y1, m_Height - 1); ++r)
    {
        const int y0 = d.y0 + 2 * (r - s.y0);
        if (y0 + 1 < 0 || y0 > maxY)
        {
            continue;
        }
        // Skips and stipples write no record, so without this reset the previous row's pixels
        // would be drawn again.
        std::fill(ops.begin(), ops.end(), CPixelOp{0, 0, 0, 0});
        DecodeSpan(recorder, reinterpret_cast<uint8_t*>(ops.data()), r, c0, c1 - c0 + 1);
        for (int y = y0; y <= y0 + 1; ++y)
        {
            if (y < 0 || y > maxY)
            {
                continue;
            }
            uint8_t* row = surface + size_t(y) * size_t(pitch);
            for (int c = c0; c <= c1; ++c)
            {
                const int x0 = d.x0 + 2 * (c - s.x0);
                for (int x = x0; x <= x0 + 1; ++x)
                {
                    if (x >= 0 && x <= maxX)
                    {
                        ApplyOp(w, row + size_t(x) * size_t(w.bytesPerPixel), ops[size_t(c - c0)]);
                        drawn = true;
                    }
                }
            }
        }
    }
    return drawn;
}

bool OMPalettizedImpl::SetPaletteBits(int bits)
{
    if (bits != 15 && bits != 16)
    {
        return false;
    }
    if (bits != m_Bits)
    {
        for (int i = 0; i < m_PaletteCount; ++i)
        {
            const uint16_t v = m_Palette[size_t(i)];
            // Going to 16 bits adds a zero low green bit, going to 15 drops it: 0x07E0 becomes
            // 0x03E0 and comes back as 0x07C0.
            m_Palette[size_t(i)] = bits == 16 ? uint16_t((v >> 5) << 6 | (v & 0x1F))
                                              : uint16_t((v >> 6) << 5 | (v & 0x1F));
        }
        m_Bits = bits;
        WriteHeaderFields();
    }
    return true;
}

// Red and blue are five bits wide at both depths, so they trade places without loss and a second
// call restores the palette. At 16 bits 0xF800 becomes 0x001F.
void OMPalettizedImpl::SwapPaletteRedBlue()
{
    const int redShift = m_Bits == 16 ? 11 : 10;
    for (int i = 0; i < m_PaletteCount; ++i)
    {
        uint16_t& v = m_Palette[size_t(i)];
        const int red = (v >> redShift) & 31;
        const int blue = v & 31;
        v = uint16_t((v & ~(31 << redShift) & ~31) | blue << redShift | red);
    }
    WriteHeaderFields();
}

void OMPalettizedImpl::ApplyGamma(float gamma)
{
    // The channel is scaled to 0-1, curved and truncated: 16 of 31 with gamma 2 gives 8.
    auto curve = [gamma](int c, int max)
    { return int(std::pow(double(c) / max, double(gamma)) * max); };
    for (int i = 0; i < m_PaletteCount; ++i)
    {
        uint16_t& v = m_Palette[size_t(i)];
        if (m_Bits == 16)
        {
            v = uint16_t(curve(v >> 11, 31) << 11 | curve((v >> 5) & 63, 63) << 5 |
                         curve(v & 31, 31));
        }
        else
        {
            v = uint16_t(curve((v >> 10) & 31, 31) << 10 | curve((v >> 5) & 31, 31) << 5 |
                         curve(v & 31, 31));
        }
    }
    WriteHeaderFields();
}

const uint16_t* OMPalettizedImpl::GetPalette(int* count)
{
    if (count != nullptr)
    {
        *count = m_PaletteCount;
    }
    return m_Palette.data();
}

int32_t OMPalettizedImpl::GetPixel(int x, int y)
{
    if (m_Image.empty() || x < 0 || y < 0 || x >= m_Width || y >= m_Height)
    {
        return -1;
    }
    // BltRow leaves skipped pixels alone, so this start value marks a pixel that was not drawn.
    // Otherwise the result is the raw 16-bit pixel, not the 24-bit form OMGenericDibImpl returns.
    uint16_t value = 0xFFFF;
    BltRow(&value, y, x, 1);
    return value == 0xFFFF ? -1 : int32_t(value);
}

// A plain image reports its full area, a coded one the smallest box around its codes other than
// skips. If there are none, the box is 0, 0, 0, 0.
void OMPalettizedImpl::GetBounds(OMRect* rect)
{
    if (!m_Coded)
    {
        *rect = OMRect{0, 0, m_Width - 1, m_Height - 1};
        return;
    }
    OMRect box{0, 0, 0, 0};
    bool any = false;
    const uint8_t* end = m_Image.data() + m_Image.size();
    for (int y = 0; y < m_Height; ++y)
    {
        const uint8_t* p = GetRowData(y);
        int x = 0;
        CRowCode code;
        while (NextRowCode(p, end, code))
        {
            if (code.kind != kSkip && code.count > 0)
            {
                if (!any)
                {
                    box = OMRect{x, y, x + code.count - 1, y};
                    any = true;
                }
                box.x0 = std::min(box.x0, x);
                box.x1 = std::max(box.x1, x + code.count - 1);
                // Rows come in rising order, so the first code fixes y0 and the latest one y1.
                // Codes at columns 4-9 of row 3 and 2-4 of row 7 give 2, 3, 9, 7.
                box.y1 = y;
            }
            x += code.count;
        }
    }
    *rect = box;
}

// Looks from the top for the first row where column x falls in a code other than a skip or a short
// run, and gives that code's last column through end. When the result is -1, end is not written.
int OMPalettizedImpl::FindRowAtColumn(int x, int* end)
{
    if (!m_Coded)
    {
        return -1;
    }
    const uint8_t* imageEnd = m_Image.data() + m_Image.size();
    for (int y = 0; y < m_Height; ++y)
    {
        const uint8_t* p = GetRowData(y);
        int pos = 0;
        CRowCode code;
        while (pos <= x && NextRowCode(p, imageEnd, code))
        {
            if (x < pos + code.count)
            {
                if (code.kind != kSkip && code.kind != kShortRun)
                {
                    if (end != nullptr)
                    {
                        *end = pos + code.count - 1;
                    }
                    return y;
                }
                break;
            }
            pos += code.count;
        }
    }
    return -1;
}

CBitmapHandle OMPalettizedImpl::Clone()
{
    auto* copy = new OMPalettizedImpl(*this);
    // The copy constructor takes the source's count along, so it is set to 1 for the handle
    // returned.
    copy->m_RefCount = 1;
    copy->m_Flags = m_Flags | kBitmapOwnsImage;
    // The copied pointer still leads into the source's m_Image and has to be moved to the copy's
    // own block.
    copy->m_pPixels = copy->m_Image.empty() ? nullptr : copy->m_Image.data() + m_IndexStart;
    return CBitmapHandle(copy);
}

// Each palette edit calls this so that the header and palette in m_Image match m_Bits and
// m_Palette. On a coded image GetBounds walks every row, so the call has a cost.
void OMPalettizedImpl::WriteHeaderFields()
{
    if (m_Image.size() < m_IndexStart)
    {
        return;
    }
    m_Image[13] = uint8_t(m_Bits);
    for (int i = 0; i < m_PaletteCount; ++i)
    {
        m_Image[kHeaderSize + 2 * size_t(i)] = uint8_t(m_Palette[size_t(i)]);
        m_Image[kHeaderSize + 2 * size_t(i) + 1] = uint8_t(m_Palette[size_t(i)] >> 8);
    }
    OMRect box;
    GetBounds(&box);
    SetU32(&m_Image[17], uint32_t(box.x0));
    SetU32(&m_Image[21], uint32_t(box.y0));
    SetU32(&m_Image[25], uint32_t(box.x1));
    SetU32(&m_Image[29], uint32_t(box.y1));
}

std::vector<uint8_t> OMPalettizedImpl::BuildFileImage(bool compress)
{
    std::vector<uint8_t> out;
    if (m_Image.empty())
    {
        return out;
    }
    WriteHeaderFields();
    if (!compress)
    {
        out = m_Image;
        out[14] = 0;
        return out;
    }
    const size_t indexBytes = m_Image.size() - m_IndexStart;
    // Only the index data is packed. The header, whose total stays the unpacked size, and the
    // palette go out as they are, followed by a 4-byte bit count and the stream, the order
    // AttachImage reads.
    out.assign(m_Image.begin(), m_Image.begin() + ptrdiff_t(m_IndexStart));
    out[14] = 1;
    std::vector<uint8_t> packed(CompressedIndexBound(indexBytes));
    const uint32_t bits = CompressIndexData(m_pPixels, indexBytes, packed.data());
    out.resize(m_IndexStart + 4);
    SetU32(&out[m_IndexStart], bits);
    // A stream of 17 bits uses (17 + 7) / 8 = 3 bytes; the rest of packed is spare room.
    out.insert(out.end(), packed.begin(), packed.begin() + ptrdiff_t((size_t(bits) + 7) / 8));
    return out;
}

// With a null buffer it only returns the size, and 0 means there is no image. Otherwise the buffer
// must hold that many bytes, as its size is not passed in.
int32_t OMPalettizedImpl::SaveToMemory(uint8_t* buffer)
{
    const std::vector<uint8_t> bytes = BuildFileImage((m_Flags & kBitmapCompress) != 0);
    if (buffer != nullptr && !bytes.empty())
    {
        std::memcpy(buffer, bytes.data(), bytes.size());
    }
    return int32_t(bytes.size());
}

bool OMPalettizedImpl::SaveToFile(const char* path)
{
    const std::vector<uint8_t> bytes = BuildFileImage((m_Flags & kBitmapCompress) != 0);
    if (bytes.empty())
    {
        DebugPrintf("OMPalettizedImpl: nothing to save to %s\n", path);
        return false;
    }
    if (!SaveFile(path, bytes.data(), uint32_t(bytes.size())))
    {
        DebugPrintf("OMPalettizedImpl: Failed To Write File %s\n", path);
        return false;
    }
    return true;
}

namespace
{

// width index bytes of each row, each row padded with zeros to 512 bytes.
std::vector<uint8_t> PaddedRows(const uint8_t* indices, int width, int first, int last)
{
    std::vector<uint8_t> out(size_t(last - first) * 512, 0);
    // Rows wider than 512 are cut off, while the source still steps by the full width. Width 300
    // gives 300 indices and 212 zeros.
    const size_t used = size_t(std::min(width, 512));
    for (int y = first; y < last; ++y)
    {
        std::memcpy(&out[size_t(y - first) * 512], indices + size_t(y) * size_t(width), used);
    }
    return out;
}

} // namespace

bool OMPalettizedImpl::SaveRawIndices(const char* path)
{
    if (m_Image.empty() || m_Coded)
    {
        return RefusePalettized("only plain images have raw indices");
    }
    const std::vector<uint8_t> bytes = PaddedRows(m_pPixels, m_Width, 0, m_Height);
    return SaveFile(path, bytes.data(), uint32_t(bytes.size()));
}

// Writes files of up to 128 rows, overwriting the first character of the file name with the chunk
// number. Height 300 gives files 0, 1 and 2 with 128, 128 and 44 rows.
bool OMPalettizedImpl::SaveIndexChunks(const char* path)
{
    if (m_Image.empty() || m_Coded)
    {
        return RefusePalettized("only plain images have raw indices");
    }
    std::string name = path;
    const size_t slash = name.find_last_of("/\\");
    const size_t first = slash == std::string::npos ? 0 : slash + 1;
    if (first >= name.size())
    {
        return RefusePalettized("index chunk path has no file name");
    }
    for (int k = 0; k * 128 < m_Height; ++k)
    {
        name[first] = char('0' + k);
        const std::vector<uint8_t> bytes =
            PaddedRows(m_pPixels, m_Width, k * 128, std::min(m_Height, (k + 1) * 128));
        if (!SaveFile(name.c_str(), bytes.data(), uint32_t(bytes.size())))
        {
            return false;
        }
    }
    return true;
}

// rgb has red in the high byte. It is reduced to the palette's depth, and pixels using the first
// matching entry are pointed at index; the palette itself does not change.
int OMPalettizedImpl::ReplaceColor(uint32_t rgb, uint8_t index)
{
    if (m_Image.empty() || m_Coded)
    {
        return 0;
    }
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    const uint16_t colour = m_Bits == 16 ? uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3)
                                         : uint16_t((r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
    const uint16_t* found = std::find(m_Palette.data(), m_Palette.data() + m_PaletteCount, colour);
    if (found == m_Palette.data() + m_PaletteCount)
    {
        return 0;
    }
    const uint8_t entry = uint8_t(found - m_Palette.data());
    int changed = 0;
    for (size_t i = 0; i < size_t(m_Width) * size_t(m_Height); ++i)
    {
        if (m_pPixels[i] == entry)
        {
            m_pPixels[i] = index;
            ++changed;
        }
    }
    return changed;
}

void OMPalettizedImpl::GetPaletteRGB(uint8_t* out)
{
    for (int i = 0; i < m_PaletteCount; ++i)
    {
        const uint16_t v = m_Palette[size_t(i)];
        const int channel[3] = {(v >> 10) & 31, (v >> 5) & 31, v & 31};
        for (int c = 0; c < 3; ++c)
        {
            // Repeating the top bits in the low ones spreads 0-31 over 0-255: 31 gives 248 | 7 =
            // 255, 16 gives 128 | 4 = 132.
            out[3 * i + c] = uint8_t(channel[c] << 3 | channel[c] >> 2);
        }
    }
}

bool OMPalettizedImpl::SavePaletteFile(const char* path)
{
    // The file has 768 bytes whatever the palette size, with zeros past the last entry.
    uint8_t bytes[768] = {};
    GetPaletteRGB(bytes);
    return SaveFile(path, bytes, sizeof(bytes));
}
