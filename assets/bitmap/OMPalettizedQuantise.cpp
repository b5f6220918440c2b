// Building a palettized image from a 24-bit bitmap: histogram, palette
// reduction, colour matching and row coding.

#include "assets/bitmap/OMGenericDibImpl.h"
#include "assets/bitmap/OMPalettizedImpl.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <cstring>
#include <mutex>

using namespace palettized;

namespace
{

// Guards g_FixedColors, which every image in the process shares. The accessors copy the whole
// array under the lock, so a caller works on its own snapshot and holds no lock while quantising.
std::mutex g_FixedMutex;
std::array<uint16_t, 16> g_FixedColors = {0x7FFF, 0x7FFF, 0x7FFF};

// One candidate colour during palette reduction. The partner is stored as a colour value, not as
// an index or pointer, because ordering and removal move the entries about; colours are unique in
// the list, so the value identifies the entry.
struct CPaletteColor
{
    uint32_t colour = 0;
    uint64_t count = 0;
    uint32_t partner = 0;
    uint64_t weight = 0;
};

struct CChannels
{
    int r, g, b;
};

// Green has six bits in 565, so its values run to 63 while the other channels stop at 31.
CChannels Split(uint32_t colour, bool is565)
{
    if (is565)
    {
        return {int(colour >> 11) & 31, int(colour >> 5) & 63, int(colour) & 31};
    }
    return {int(colour >> 10) & 31, int(colour >> 5) & 31, int(colour) & 31};
}

// Squared distance in palette units, not 8-bit units. In 565 a full green difference gives 63 x 63
// = 3969 against 961 for red or blue, so green weighs more there than in 555.
uint32_t Distance(uint32_t a, uint32_t b, bool is565)
{
    const CChannels x = Split(a, is565), y = Split(b, is565);
    return uint32_t((x.r - y.r) * (x.r - y.r) + (x.g - y.g) * (x.g - y.g) +
                    (x.b - y.b) * (x.b - y.b));
}

// Drops the low bits without rounding. For r 255, g 128, b 0 the result is 0x7E00 in 555 and
// 0xFC00 in 565.
uint32_t ToPaletteColor(int r, int g, int b, bool is565)
{
    return is565 ? uint32_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3)
                 : uint32_t((r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
}

// Puts the list in descending key order by one pass: each position takes
// every following entry with a greater key, and stops at the first that is
// not greater. Deliberately not a full sort.
template <class Key>
void SinglePassOrder(std::vector<CPaletteColor>& list, Key key)
{
    // Keys 5, 3, 9 become 5, 9, 3: the scan from 5 stops at 3, then 9 passes 3. The front may stay
    // out of order, but an entry with the smallest key still sinks to the end, and BuildPalette
    // relies on that when it removes the last entry.
    for (size_t i = 0; i < list.size(); ++i)
    {
        for (size_t j = i + 1; j < list.size() && key(list[j]) > key(list[i]); ++j)
        {
            std::swap(list[i], list[j]);
        }
    }
}

// Reduces the list to the target by removing one colour per round and giving its pixels to its
// nearest neighbour. The target must be at least 1, so that each round starts with two or more
// entries and every entry has a neighbour. A list that already fits is only ordered by count; a
// reduced one keeps the order by weight.
void BuildPalette(std::vector<CPaletteColor>& list, size_t target, bool is565)
{
    if (list.size() <= target)
    {
        if (list.size() >= 2)
        {
            SinglePassOrder(list, [](const CPaletteColor& c) { return c.count; });
        }
        return;
    }
    bool firstRound = true;
    uint32_t removed = 0;
    while (list.size() > target)
    {
        for (CPaletteColor& c : list)
        {
            // Removing a colour can change the nearest neighbour only of entries that had it as
            // partner. Skipping the rest avoids comparing all pairs again in each round.
            if (!firstRound && c.partner != removed)
            {
                continue;
            }
            uint32_t best = UINT32_MAX;
            for (const CPaletteColor& other : list)
            {
                if (&other == &c)
                {
                    continue;
                }
                const uint32_t d = Distance(c.colour, other.colour, is565);
                if (d < best)
                {
                    best = d;
                    c.partner = other.colour;
                }
            }
            // The cost of losing this colour: a rare colour with a close neighbour goes first. Ten
            // pixels at distance 4 weigh 40 and are removed before a hundred pixels at distance 1,
            // which weigh 100.
            c.weight = uint64_t(best) * c.count;
        }
        firstRound = false;
        SinglePassOrder(list, [](const CPaletteColor& c) { return c.weight; });
        // A copy, since pop_back destroys the entry while its partner, count and colour are still
        // needed below.
        const CPaletteColor last = list.back();
        list.pop_back();
        for (CPaletteColor& c : list)
        {
            if (c.colour == last.partner)
            {
                c.count += last.count;
                break;
            }
        }
        removed = last.colour;
    }
}

// The row encoder's choice for one pixel: a code kind, and whether it must
// start a new code even when the current one has that kind.
struct CChoice
{
    uint8_t kind;
    bool start;
};

struct CRowInput
{
    const uint8_t* idx;
    const uint8_t* alpha; // 0..31 per pixel, or null
    const uint8_t* bgr;   // the source row
    int width;
};

// A stretch of pixels that will become one code: its first pixel in the row and the number of
// pixels it covers.
struct CCode
{
    uint8_t kind;
    int start;
    int count;
};

// Picks the code kind for pixel i from a short look-ahead and the code being extended. A current
// code implies i > 0, so looking back is within the row; the tests on the pixels left keep the
// look-ahead inside it.
CChoice ChooseKind(const CRowInput& in, int i, const CCode* cur)
{
    const uint8_t* idx = in.idx;
    const int left = in.width - i;
    const uint8_t curKind = cur != nullptr ? cur->kind : 0;
    auto fourEqual = [&](const uint8_t* v)
    { return v[i] == v[i + 1] && v[i] == v[i + 2] && v[i] == v[i + 3]; };
    if (in.alpha == nullptr)
    {
        if (curKind == kShortRun)
        {
            // A run ends with at least one literal pixel before another can start, because this
            // branch does not look ahead.
            return {idx[i] == idx[i - 1] ? kShortRun : kShortLiteral, false};
        }
        if (left > 4 && fourEqual(idx))
        {
            return {kShortRun, true};
        }
        return {kShortLiteral, false};
    }
    const uint8_t* a = in.alpha;
    if (a[i] == 31)
    {
        // The tests below read up to i + 3, so the last four pixels of a row go out as literals
        // when opaque.
        if (left <= 4)
        {
            return {kShortLiteral, false};
        }
        if (curKind != kStipple)
        {
            // Opaque and transparent pixels alternate and both opaque ones share an index, so a
            // single index can stand for the whole stretch.
            if (a[i + 1] == 0 && a[i + 2] == 31 && a[i + 3] == 0 && idx[i + 2] == idx[i])
            {
                return {kStipple, true};
            }
            if (curKind == kShortRun && idx[i] == idx[i - 1])
            {
                return {kShortRun, false};
            }
        }
        else if (a[i + 1] == 0 && idx[i] == idx[i - 2])
        {
            // EncodeRow advances two pixels at a time in a stipple, so i - 2 is the previous
            // opaque pixel.
            return {kStipple, false};
        }
        if (fourEqual(idx) && fourEqual(a))
        {
            // The start flag is needed because the current code may be a run of a different index;
            // without it the two would merge and the new index would be lost.
            return {kShortRun, true};
        }
        return {kShortLiteral, false};
    }
    if (a[i] == 0)
    {
        return {kSkip, false};
    }
    const uint8_t* p = in.bgr + 3 * i;
    // Tests the source bytes, not the index, since a dark colour may be matched to a black palette
    // entry. Partly transparent black becomes a shadow, which stores alpha without an index.
    const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
    if (!black)
    {
        return {kTranslucent, false};
    }
    if (curKind == kShadowRun && a[i] == a[i - 1])
    {
        return {kShadowRun, false};
    }
    if (left >= 4 && fourEqual(a) && std::memcmp(p, p + 3, 3) == 0 &&
        std::memcmp(p, p + 6, 3) == 0 && std::memcmp(p, p + 9, 3) == 0)
    {
        // Starts a new code even after another shadow run, which would have a different alpha
        // value.
        return {kShadowRun, true};
    }
    return {kShadow, false};
}

void PutLong(std::vector<uint8_t>& out, uint8_t kind, int count)
{
    out.push_back(kind);
    out.push_back(uint8_t(count));
    out.push_back(uint8_t(count >> 8));
}

// Groups the row's pixels into codes, then appends their bytes to out. Without alpha, five pixels
// of index 7 and six of index 9 give a run of 5, one literal and a run of 5: 85 07 C1 09 85 09 00
// in hex.
void EncodeRow(const CRowInput& in, std::vector<uint8_t>& out)
{
    std::vector<CCode> codes;
    for (int i = 0; i < in.width;)
    {
        const CCode* cur = codes.empty() ? nullptr : &codes.back();
        const CChoice choice = ChooseKind(in, i, cur);
        const bool isShort = choice.kind == kShortRun || choice.kind == kShortLiteral;
        // Short codes hold their count in six bits, so they split at 63. Long codes have a 16-bit
        // count; stopping at 0xFFFE leaves room for a stipple step of 2, as 0xFFFD + 2 is still
        // 0xFFFF.
        if (cur == nullptr || choice.start || cur->kind != choice.kind ||
            (isShort && cur->count == kMaxShort) || cur->count >= 0xFFFE)
        {
            codes.push_back({choice.kind, i, 0});
        }
        const int step = std::min(choice.kind == kStipple ? 2 : 1, in.width - i);
        codes.back().count += step;
        i += step;
    }
    // The end marker already leaves the rest of the row untouched, so a final skip is dropped. A
    // fully transparent row of 100 pixels is just the byte 0.
    if (!codes.empty() && codes.back().kind == kSkip)
    {
        codes.pop_back();
    }
    for (const CCode& c : codes)
    {
        const uint8_t* idx = in.idx + c.start;
        const uint8_t* a = in.alpha != nullptr ? in.alpha + c.start : nullptr;
        switch (c.kind)
        {
        case kShortRun:
            out.push_back(uint8_t(kShortRun | c.count));
            out.push_back(idx[0]);
            break;
        case kShortLiteral:
            out.push_back(uint8_t(kShortLiteral | c.count));
            out.insert(out.end(), idx, idx + c.count);
            break;
        case kSkip:
            PutLong(out, kSkip, c.count);
            break;
        case kTranslucent:
            PutLong(out, kTranslucent, c.count);
            for (int i = 0; i < c.count; ++i)
            {
                out.push_back(idx[i]);
                out.push_back(a[i]);
            }
            break;
        case kShadow:
            PutLong(out, kShadow, c.count);
            out.insert(out.end(), a, a + c.count);
            break;
        case kShadowRun:
            PutLong(out, kShadowRun, c.count);
            out.push_back(a[0]);
            break;
        default: // stipple
            // The count covers the transparent pixels too: four opaque and four transparent pixels
            // give 8.
            PutLong(out, kStipple, c.count);
            out.push_back(idx[0]);
            break;
        }
    }
    out.push_back(kEndOfRow);
}

// Overwrites bytes in place, so the image must already reach past them.
void PutHeaderU16(std::vector<uint8_t>& image, size_t at, uint32_t v)
{
    image[at] = uint8_t(v);
    image[at + 1] = uint8_t(v >> 8);
}

void PutHeaderU32(std::vector<uint8_t>& image, size_t at, uint32_t v)
{
    PutHeaderU16(image, at, v & 0xFFFF);
    PutHeaderU16(image, at + 2, v >> 16);
}

} // namespace

std::array<uint16_t, 16> OMPalettizedImpl::GetFixedColors()
{
    std::lock_guard<std::mutex> lock(g_FixedMutex);
    return g_FixedColors;
}

void OMPalettizedImpl::SetFixedColors(const std::array<uint16_t, 16>& colours)
{
    std::lock_guard<std::mutex> lock(g_FixedMutex);
    g_FixedColors = colours;
}

bool OMPalettizedImpl::BltFromGeneric(IOMBitmap* source, const OMRect&, const OMRect&)
{
    // The cast gives null for a null source as well as for another bitmap type, so one test covers
    // both.
    auto* generic = dynamic_cast<OMGenericDibImpl*>(source);
    if (generic == nullptr || generic->m_Bits != 24 || generic->m_pPixels == nullptr)
    {
        DebugPrintf("OMPalettizedImpl: only 24-bit bitmaps can be quantised\n");
        return false;
    }
    return BuildFromBitmap(*generic);
}

bool OMPalettizedImpl::BltFromGenericDithered(IOMBitmap* source, const OMRect& src,
                                              const OMRect& dst)
{
    // Set before the call because BuildFromBitmap reads dithering from the flags.
    m_Flags |= kBitmapDither;
    return BltFromGeneric(source, src, dst);
}

// Builds the image in local variables and assigns the members at the end, so a rejected size
// leaves the current image as it was. It counts colours, reduces them to a palette, maps each
// pixel to an index, then stores the indices plain or as coded rows.
bool OMPalettizedImpl::BuildFromBitmap(OMGenericDibImpl& source)
{
    const bool is565 = m_Bits == 16;
    const int w = source.m_Width;
    const int h = source.m_Height;
    // Width and height are stored as 16-bit header fields.
    if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF)
    {
        DebugPrintf("OMPalettizedImpl: %d x %d cannot be quantised\n", w, h);
        return false;
    }
    const size_t rows = size_t(uint32_t(h));
    const uint8_t* alphaPlane = (source.m_Flags & (kBitmapHasAlpha | kBitmapAlphaMask)) != 0
                                    ? source.GetAlphaPlane()
                                    : nullptr;
    const bool dither = (m_Flags & kBitmapDither) != 0;

    // One counter per possible colour, indexed by the colour itself. Even 65535 x 65535 pixels fit
    // in a 32-bit counter.
    std::vector<uint32_t> histogram(is565 ? 65536 : 32768, 0);
    for (int y = 0; y < h; ++y)
    {
        const uint8_t* p = source.GetRow(y);
        for (int x = 0; x < w; ++x, p += 3)
        {
            if (alphaPlane != nullptr && alphaPlane[size_t(y) * size_t(w) + size_t(x)] == 0)
            {
                continue;
            }
            ++histogram[ToPaletteColor(p[2], p[1], p[0], is565)];
        }
    }

    // The fixed modes reserve entries: 240 colours follow 16 fixed ones, and 15 follow entry 0. A
    // requested size can lower these limits but not raise them; without a fixed mode it can reach
    // 256, one more than the default.
    size_t target = (m_Flags & kBitmapFixed240) ? 240 : (m_Flags & kBitmapFixed15) ? 15 : 255;
    if (m_RequestedPaletteSize > 0)
    {
        target = std::min(size_t(m_RequestedPaletteSize), target == 255 ? size_t(256) : target);
    }
    std::vector<CPaletteColor> list;
    for (uint32_t c = 0; c < histogram.size(); ++c)
    {
        if (histogram[c] != 0)
        {
            list.push_back({c, histogram[c], 0, 0});
        }
    }
    BuildPalette(list, target, is565);

    std::array<uint16_t, 256> palette{};
    int count = 0;
    int matchFirst = 0, matchLast = 0;
    if (m_Flags & kBitmapFixed240)
    {
        const std::array<uint16_t, 16> fixed = GetFixedColors();
        std::copy(fixed.begin(), fixed.end(), palette.begin());
        for (size_t i = 0; i < list.size(); ++i)
        {
            palette[16 + i] = uint16_t(list[i].colour);
        }
        count = 256;
        // Entries 0 and 255 are left out of the matching range.
        matchFirst = 1;
        matchLast = 254;
    }
    else if (m_Flags & kBitmapFixed15)
    {
        palette.fill(0x7FE0);
        palette[0] = 0;
        for (size_t i = 0; i < 15; ++i)
        {
            palette[1 + i] = i < list.size() ? uint16_t(list[i].colour) : 0;
        }
        std::array<uint16_t, 16> fixed;
        std::copy(palette.begin(), palette.begin() + 16, fixed.begin());
        // Publishes entries 0 to 15, so images built later with kBitmapFixed240 begin with them.
        // The order in which images are built therefore matters.
        SetFixedColors(fixed);
        count = 256;
        matchFirst = 1;
        matchLast = 254;
    }
    else
    {
        for (size_t i = 0; i < list.size(); ++i)
        {
            palette[i] = uint16_t(list[i].colour);
        }
        // With no visible pixels the list is empty; one entry keeps the matching range 0 to 0
        // valid.
        count = std::max<int>(1, int(list.size()));
        matchLast = count - 1;
    }

    // Colour matching, with a cache per palette colour.
    std::vector<int16_t> match(histogram.size(), -1);
    auto indexOf = [&](uint32_t colour)
    {
        int16_t& cached = match[colour];
        if (cached >= 0)
        {
            return uint8_t(cached);
        }
        int best = matchFirst;
        uint32_t bestDistance = UINT32_MAX;
        for (int i = matchFirst; i <= matchLast; ++i)
        {
            // In 555 the top bit is ignored by Distance, so the + 1 ranks an identical value ahead
            // of one that merely has the same channels. Equal distances go to the lowest index.
            const uint32_t d =
                palette[size_t(i)] == colour ? 0 : Distance(colour, palette[size_t(i)], is565) + 1;
            if (d < bestDistance)
            {
                bestDistance = d;
                best = i;
            }
        }
        cached = int16_t(best);
        return uint8_t(best);
    };
    const size_t pixels = size_t(w) * size_t(h);
    std::vector<uint8_t> indices(pixels);
    std::vector<uint8_t> alpha5;
    if (alphaPlane != nullptr)
    {
        alpha5.resize(pixels);
        for (size_t i = 0; i < pixels; ++i)
        {
            // Alpha 248 to 255 becomes 31, which the row coder treats as opaque; 1 to 7 becomes 0
            // and is skipped.
            alpha5[i] = uint8_t(alphaPlane[i] / 8);
        }
    }
    for (int y = 0; y < h; ++y)
    {
        const uint8_t* p = source.GetRow(y);
        for (int x = 0; x < w; ++x, p += 3)
        {
            const size_t at = size_t(y) * size_t(w) + size_t(x);
            if (!alpha5.empty() && alpha5[at] == 0)
            {
                indices[at] = 0;
                continue;
            }
            int b = p[0], g = p[1], r = p[2];
            // On every other pixel, in a checkerboard, a channel in the upper half of its 8-value
            // step moves to the next step: 12 becomes 16, so 12 >> 3 = 1 turns into 2. Neighbours
            // then alternate between the two levels.
            if (dither && ((x + y) & 1) == 0)
            {
                b = std::min(b + (b & 4), 255);
                g = std::min(g + (g & 4), 255);
                r = std::min(r + (r & 4), 255);
            }
            indices[at] = indexOf(ToPaletteColor(r, g, b, is565));
        }
    }

    // Alpha needs coded rows, as plain indices cannot express it. Otherwise coding is chosen when
    // over a quarter of the positions begin four equal indices, such as more than 1024 in a 64 x
    // 64 image. The scan ignores row ends, so it is an estimate.
    bool coded = !alpha5.empty() || source.IsColorKeyEnabled();
    if (!coded && !dither && w >= 16 && pixels >= 5)
    {
        size_t starts = 0;
        for (size_t i = 0; i + 4 < pixels; ++i)
        {
            starts += indices[i] == indices[i + 1] && indices[i] == indices[i + 2] &&
                      indices[i] == indices[i + 3];
        }
        coded = starts > pixels / 4;
    }

    const size_t indexStart = kHeaderSize + 2 * size_t(count);
    std::vector<uint8_t> image(indexStart, 0);
    if (coded)
    {
        // The offset table is reserved first, and each row's offset is the image size just before
        // that row is appended. With 256 palette entries and 10 rows, the first row starts at 33 +
        // 512 + 40 = 585.
        image.resize(indexStart + 4 * rows);
        for (int y = 0; y < h; ++y)
        {
            PutHeaderU32(image, indexStart + 4 * size_t(y), uint32_t(image.size()));
            const size_t row = size_t(y) * size_t(w);
            EncodeRow({&indices[row], alpha5.empty() ? nullptr : &alpha5[row], source.GetRow(y), w},
                      image);
        }
    }
    else
    {
        image.insert(image.end(), indices.begin(), indices.end());
    }
    image[0] = 'O';
    image[1] = 'M';
    // Written after the index data is in place, so the size covers the whole image.
    PutHeaderU32(image, 2, uint32_t(image.size()));
    PutHeaderU16(image, 6, uint32_t(w));
    PutHeaderU16(image, 8, uint32_t(h));
    image[10] = coded ? 1 : 0;
    PutHeaderU16(image, 11, uint32_t(count));
    image[13] = uint8_t(m_Bits);
    image[16] = 3;

    m_Image = std::move(image);
    m_Palette = palette;
    m_PaletteCount = count;
    m_Coded = coded;
    m_IndexStart = indexStart;
    m_Width = w;
    m_Height = h;
    m_Pitch = w;
    // Points into m_Image, so it must be set after the move and again whenever that vector is
    // replaced or grows. For a coded image it addresses the row offset table, not pixels.
    m_pPixels = m_Image.data() + indexStart;
    m_Flags |= kBitmapValid | kBitmapPalettized | kBitmapOwnsImage;
    // Takes no arguments and works from the members, so it has to follow the assignments above;
    // the palette area and bounding box in m_Image are still zero here.
    WriteHeaderFields();
    return true;
}
