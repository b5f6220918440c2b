/*
 * Measures and draws text of a TrueType face at 2^shift times its nominal size, so that the
 * reduction to coverage smooths the edges. Init opens the face and fills the advance and kerning
 * tables, from which the width, line-break and drawing code all work in scaled pixels; results are
 * shifted back down for the caller. Both draw calls scale their position and clip and end in
 * DrawLines, which renders the glyphs into one scratch bitmap shared by all fonts of this class
 * and blends the result into the target. Because of that shared bitmap, two draws must not overlap
 * in time.
 */
#include "ui/TrueTypeFont.h"

#include "assets/bitmap/OMGenericDibImpl.h"
#include "platform/DebugPrint.h"
#include "platform/fonts/FontFace.h"
#include "ui/CoverageBlits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// The scratch bitmap's first size, in target pixels (it is 4 times that).
constexpr int32_t kFirstScratchWidth = 640;
constexpr int32_t kFirstScratchHeight = 480;

// A function-local static, so the handle exists from its first use on and outlives the single
// fonts.
CBitmapHandle& TrueTypeScratchHandle()
{
    static CBitmapHandle scratch;
    return scratch;
}

// The shared scratch bitmap at 4 x the target's size, made again when the
// size differs.
OMGenericDibImpl* TrueTypeScratchFor(int32_t width, int32_t height)
{
    CBitmapHandle& handle = TrueTypeScratchHandle();
    auto* scratch = static_cast<OMGenericDibImpl*>(handle.Get());
    if (scratch && scratch->m_Width == 4 * width && scratch->m_Height == 4 * height)
        return scratch;
    // The sizes are widened to 64 bits before the multiplication, so a huge target is refused
    // instead of wrapping. The bitmap made earlier stays in place then.
    if (width <= 0 || height <= 0 || 4 * int64_t(width) > OMGenericDibImpl::kMaxDimension ||
        4 * int64_t(height) > OMGenericDibImpl::kMaxDimension)
        return nullptr;
    handle = CreateGenericBitmap({4 * width, 4 * height}, 24);
    scratch = static_cast<OMGenericDibImpl*>(handle.Get());
    if (!scratch || !scratch->m_pPixels)
    {
        // Dropping the handle keeps GetScratchBitmap from returning a bitmap without pixels, and
        // the next call tries again.
        handle = CBitmapHandle();
        return nullptr;
    }
    scratch->CreateAlphaPlane(0);
    return scratch;
}

// A rectangle scaled by 2^shift, kept inside 32 bits.
OMRect ScaledTrueTypeClip(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t shift)
{
    auto clamp = [](int64_t v)
    { return int32_t(std::clamp<int64_t>(v, -(int64_t(1) << 30), int64_t(1) << 30)); };
    // Right and bottom are inclusive, so they go to the last scaled pixel of their target pixel.
    // With shift 2, left 10 and right 19 become 40 and 79, which is 40 scaled pixels for 10 target
    // pixels.
    return {clamp(int64_t(left) << shift), clamp(int64_t(top) << shift),
            clamp(((int64_t(right) + 1) << shift) - 1),
            clamp(((int64_t(bottom) + 1) << shift) - 1)};
}

bool TrueTypeBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

CTrueTypeFont::CTrueTypeFont(int32_t charSet, const char* face, int32_t size, uint32_t colour,
                             bool bold, bool italic, bool shadow, int32_t shadowDx,
                             int32_t shadowDy, uint32_t shadowColour, int32_t scaleShift)
{
    // Only a font made while there is no scratch bitmap creates it here; DrawLines replaces it
    // when the target has another size.
    if (!TrueTypeScratchHandle())
        TrueTypeScratchFor(kFirstScratchWidth, kFirstScratchHeight);
    Init(charSet, face, size, colour, bold, italic, shadow, shadowDx, shadowDy, shadowColour,
         scaleShift);
}

CTrueTypeFont::~CTrueTypeFont() = default;

OMGenericDibImpl* CTrueTypeFont::GetScratchBitmap()
{
    return static_cast<OMGenericDibImpl*>(TrueTypeScratchHandle().Get());
}

// False means only that the name was null or too long. A face that cannot be opened or sized still
// gives true, but leaves the font without a face: it then draws nothing and its heights and widths
// are 0. HasFace tells the two apart.
bool CTrueTypeFont::Init(int32_t /*charSet*/, const char* face, int32_t size, uint32_t colour,
                         bool bold, bool italic, bool shadow, int32_t shadowDx, int32_t shadowDy,
                         uint32_t shadowColour, int32_t scaleShift)
{
    m_Colour = colour;
    // Released first, so that an early return leaves no face of an earlier Init behind.
    m_pFace.reset();
    m_bShadow = shadow;
    m_ShadowDx = shadowDx;
    m_ShadowDy = shadowDy;
    m_ShadowColour = shadowColour;
    // Only shifts 0 to 2 have a reduction; any other value reduces as 0.
    m_ScaleShift = scaleShift >= 0 && scaleShift <= 2 ? scaleShift : 0;
    // A shadow without an offset gets one from the size, cut to whole pixels: size 32 gives 2
    // across (2.68) and 3 down (3.0). Below 14 it is 1 across and 0 down.
    if (shadow && shadowDx == 0 && shadowDy == 0)
    {
        if (size >= 14)
        {
            m_ShadowDx = int32_t(float(size) / 19.0f + 1.0f);
            m_ShadowDy = int32_t(float(size) * 0.0625f + 1.0f);
        }
        else
            m_ShadowDx = 1;
    }
    if (!face || std::strlen(face) >= kMaxFaceName)
        return false;
    m_pFace = platform::CFontFace::Open(face, bold, italic, nullptr);
    // The face is opened at the scaled size, so size 20 with shift 2 asks for 80 pixels. The limit
    // of 4096 applies to that scaled size.
    const int64_t pixels = int64_t(size) << m_ScaleShift;
    if (!m_pFace || pixels <= 0 || pixels > 4096 || !m_pFace->SetPixelSize(int(pixels)))
    {
        DebugPrintf("CTrueTypeFont: no font for %s at %d\n", face, int(size));
        m_pFace.reset();
        return true;
    }
    m_ScaledHeight = m_pFace->GetHeight();
    for (int code = 0; code < 256; ++code)
    {
        platform::GlyphABC abc;
        m_pFace->GetABC(uint8_t(code), abc);
        m_Advance[code] = abc.a + abc.b + abc.c;
        m_AWidth[code] = abc.a;
    }
    m_Kerning.clear();
    // The key holds the first code in the high byte and the second in the low one, so "AV" is
    // 0x4156. Every lookup in this class must build it in the same order.
    for (const platform::KerningPair& pair : m_pFace->GetKerningPairs())
        m_Kerning[uint16_t(pair.first << 8 | pair.second)] = pair.amount;
    return true;
}

// Stops at the count or the terminator, whichever comes first. A newline is measured like any
// other character, so callers split the lines beforehand.
int64_t CTrueTypeFont::ScaledExtent(const char* text, int32_t count) const
{
    if (!m_pFace || !text)
        return 0;
    float sum = 0.0f;
    for (int32_t i = 0; i < count && text[i]; ++i)
    {
        const uint8_t code = uint8_t(text[i]);
        sum += m_Advance[code];
        if (i > 0)
        {
            const auto it = m_Kerning.find(uint16_t(uint8_t(text[i - 1]) << 8 | code));
            if (it != m_Kerning.end())
                sum += float(it->second);
        }
    }
    // Rounded once for the whole run, so fractions of single advances do not add up to an error.
    return int64_t(std::lround(sum));
}

int32_t CTrueTypeFont::GetLineHeight()
{
    return m_pFace ? m_ScaledHeight >> m_ScaleShift : 0;
}

int32_t CTrueTypeFont::GetTextHeight(const char* text)
{
    if (!text || !*text)
        return GetLineHeight();
    return m_pFace ? m_ScaledHeight >> m_ScaleShift : 0;
}

// Returns where to break text so that it fits the width, or -1 when it ends before a break is
// needed. A newline reached in time is itself the break. With advances of 10, no kerning, shift 0
// and width 35, "ab cd" breaks at its blank, index 2, while "abcde" breaks at 3, after the last
// character that fits.
int32_t CTrueTypeFont::GetBreakIndex(const char* text, int32_t width)
{
    if (!text)
        return -1;
    const int64_t limit = int64_t(width) << m_ScaleShift;
    int32_t lastBlank = -1;
    float sum = 0.0f;
    for (int32_t i = 0;; ++i)
    {
        // The extent of the first i characters.
        if (int64_t(std::lround(sum)) > limit)
            return lastBlank > 0 ? lastBlank : i - 1;
        const char c = text[i];
        if (!c)
            break;
        if (c == '\n')
            return i;
        // A blank at index 0 does not count, as breaking there would give an empty line.
        if (c == ' ' && i > 0)
            lastBlank = i;
        sum += m_Advance[uint8_t(c)];
        if (i > 0)
        {
            const auto it = m_Kerning.find(uint16_t(uint8_t(text[i - 1]) << 8 | uint8_t(c)));
            if (it != m_Kerning.end())
                sum += float(it->second);
        }
    }
    return -1;
}

int32_t CTrueTypeFont::GetTextWidth(const char* text, int32_t count, bool keepTrailingBlanks)
{
    if (!text)
        return 0;
    const int32_t length = int32_t(std::strlen(text));
    if (count < 0 || count > length)
        count = length;
    // Trailing newlines always go, blanks and tabs only when they are not to be kept. With blanks
    // kept, the loop ends at the first one it meets.
    while (count > 0 &&
           (text[count - 1] == '\n' || (!keepTrailingBlanks && TrueTypeBlank(text[count - 1]))))
        --count;
    if (count < 1)
        return 0;
    return int32_t(ScaledExtent(text, count) >> m_ScaleShift);
}

// Position and clip are in scaled pixels. The visible area is worked out first, and only that part
// is rendered, reduced and blended.
void CTrueTypeFont::DrawLines(CFontTarget& target, int64_t x, int64_t y, const char* text,
                              int32_t length, const OMRect& clip, bool singleLine)
{
    const CBitmapSurfaceDesc& surface = target.surface;
    if (!m_pFace || !text || !surface.m_pBits)
        return;
    OMGenericDibImpl* scratch = TrueTypeScratchFor(surface.m_Width, surface.m_Height);
    if (!scratch)
        return;
    // The lines: the text split at newlines (one line when single).
    struct Line
    {
        const char* text;
        int32_t count;
    };
    std::vector<Line> lines;
    const char* start = text;
    // Running up to and including length closes the last line, which has no newline of its own.
    for (int32_t i = 0; i <= length; ++i)
        if (i == length || (!singleLine && text[i] == '\n'))
        {
            lines.push_back({start, int32_t(text + i - start)});
            start = text + i + 1;
        }
    int64_t widest = 0;
    for (const Line& line : lines)
        widest = std::max(widest, ScaledExtent(line.text, line.count));
    // A first glyph reaching left of its pen moves the text right.
    const float aWidth = m_AWidth[uint8_t(text[0])];
    // Only the first character of the whole text is looked at, and the move applies to every line:
    // an A width of -2.5 shifts the text by 3 scaled pixels.
    if (aWidth < 0.0f)
        x += int64_t(std::ceil(-aWidth));
    const int64_t lineHeight = m_ScaledHeight;
    // The area is where the text, the clip and the scratch bitmap overlap. All edges are
    // inclusive, hence the -1 here and the +1 in the width and height below.
    const int64_t left = std::max<int64_t>({x, clip.x0, 0});
    const int64_t top = std::max<int64_t>({y, clip.y0, 0});
    const int64_t right = std::min<int64_t>({x + widest - 1, clip.x1, scratch->m_Width - 1});
    const int64_t bottom = std::min<int64_t>(
        {y + lineHeight * int64_t(lines.size()) - 1, clip.y1, scratch->m_Height - 1});
    if (left > right || top > bottom)
        return;
    const int32_t areaWidth = int32_t(right - left + 1);
    const int32_t areaHeight = int32_t(bottom - top + 1);
    const OMRect area{0, 0, areaWidth - 1, areaHeight - 1};
    ClearScratchArea(*scratch, area, m_ScaleShift);

    // White text, its top-left area at the scratch bitmap's first pixel.
    std::vector<uint8_t> ink(size_t(areaWidth) * size_t(areaHeight), 0);
    for (size_t l = 0; l < lines.size(); ++l)
    {
        // Relative to the area, so it is negative when the clip cuts off the start: text at 100
        // with the area starting at 120 begins at -20.
        float pen = float(x - left);
        const int penY = int(y + int64_t(l) * lineHeight - top);
        for (int32_t i = 0; i < lines[l].count; ++i)
        {
            const uint8_t code = uint8_t(lines[l].text[i]);
            if (i > 0)
            {
                const auto it = m_Kerning.find(uint16_t(uint8_t(lines[l].text[i - 1]) << 8 | code));
                if (it != m_Kerning.end())
                    pen += float(it->second);
            }
            // A pen beyond the right edge ends the line, which saves drawing the hidden rest.
            if (pen > float(areaWidth))
                break;
            // Control codes and the blank draw nothing but still move the pen.
            if (code > 32)
                m_pFace->DrawGlyph(code, int(std::lround(pen)), penY, ink.data(), areaWidth,
                                   areaWidth, areaHeight);
            pen += m_Advance[code];
        }
    }
    for (int32_t row = 0; row < areaHeight; ++row)
    {
        uint8_t* pixels = scratch->GetRow(row);
        const uint8_t* source = ink.data() + size_t(row) * size_t(areaWidth);
        // The scratch bitmap has 24 bits per pixel, so the ink value goes into all three bytes.
        for (int32_t column = 0; column < areaWidth; ++column)
            pixels[column * 3] = pixels[column * 3 + 1] = pixels[column * 3 + 2] = source[column];
    }
    if (m_ScaleShift == 1)
        ReduceCoverage2(*scratch, area);
    else if (m_ScaleShift == 2)
        ReduceCoverage4(*scratch, area);
    else
        ReduceCoverage1(*scratch, area);

    const int32_t s = m_ScaleShift;
    // Back to target pixels: with shift 2, scaled columns 40 to 99 become 10 to 24.
    const OMRect destination{int32_t(left >> s), int32_t(top >> s), int32_t(right >> s),
                             int32_t(bottom >> s)};
    // The shadow goes first so that the text covers it; both use the same coverage, and only the
    // low 24 bits of their colours.
    if (m_bShadow)
    {
        const OMRect shadow{destination.x0 + m_ShadowDx, destination.y0 + m_ShadowDy,
                            destination.x1 + m_ShadowDx, destination.y1 + m_ShadowDy};
        BlendCoverage(*scratch, surface, shadow, m_ShadowColour & 0xFFFFFFu);
    }
    BlendCoverage(*scratch, surface, destination, m_Colour & 0xFFFFFFu);
}

// Starts a line at each newline but does not wrap; the rectangle serves as origin and clip. A
// negative or too large length means the whole text.
void CTrueTypeFont::DrawTextBlock(CFontTarget& target, const char* text, int32_t left, int32_t top,
                                  int32_t right, int32_t bottom, int32_t length)
{
    if (!text || !*text)
        return;
    const int32_t all = int32_t(std::strlen(text));
    if (length < 0 || length > all)
        length = all;
    if (length == 0)
        return;
    const int32_t s = m_ScaleShift;
    const OMRect clip = ScaledTrueTypeClip(left, top, right, bottom, s);
    DrawLines(target, int64_t(left) << s, int64_t(top) << s, text, length, clip, false);
}

// Trailing newlines are dropped, and one inside the text does not start a new line: it only moves
// the pen by its advance.
void CTrueTypeFont::DrawTextLine(CFontTarget& target, int32_t x, int32_t y, const char* text,
                                 int32_t clipLeft, int32_t clipTop, int32_t clipRight,
                                 int32_t clipBottom, int32_t length)
{
    if (!text)
        return;
    const int32_t all = int32_t(std::strlen(text));
    if (length < 0 || length > all)
        length = all;
    while (length > 0 && text[length - 1] == '\n')
        --length;
    if (length == 0)
        return;
    const int32_t s = m_ScaleShift;
    const OMRect clip = ScaledTrueTypeClip(clipLeft, clipTop, clipRight, clipBottom, s);
    DrawLines(target, int64_t(x) << s, int64_t(y) << s, text, length, clip, true);
}
