#include "tools/datagen/ButtonLabel.h"

#include "platform/fonts/FontFace.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace datagen
{
namespace
{
constexpr uint32_t kLabelInk = 0xFFFFFFFFu;
constexpr uint32_t kLabelRim = 0xFF101018u;
// Letters smaller than this are not worth drawing.
constexpr int kLabelSmallestSize = 7;

// One face for the whole run: opening it reads the font file.
platform::CFontFace* LabelFace()
{
    static std::unique_ptr<platform::CFontFace> face =
        platform::CFontFace::Open("DejaVu Sans", true, false, nullptr);
    return face.get();
}

std::mutex& LabelMutex()
{
    static std::mutex mutex;
    return mutex;
}

float LabelWidth(platform::CFontFace& face, const std::string& text)
{
    float width = 0.0f;
    for (char c : text)
    {
        platform::GlyphABC abc;
        face.GetABC(uint8_t(c), abc);
        width += std::round(abc.a + abc.b + abc.c);
    }
    return width;
}

// Over src with coverage (0-255) of colour, keeping the picture's alpha
// where it is more opaque.
uint32_t LabelBlend(uint32_t dst, uint32_t colour, uint32_t coverage)
{
    if (coverage == 0)
        return dst;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const uint32_t d = (dst >> shift) & 0xFF;
        const uint32_t s = (colour >> shift) & 0xFF;
        out |= ((d * (255 - coverage) + s * coverage + 127) / 255) << shift;
    }
    const uint32_t alpha = std::max(dst >> 24, coverage);
    return out | alpha << 24;
}

// The rim (the ink grown, and a shadow one step down and right) and then
// the ink itself, over the picture.
void LabelComposite(CImage& image, const std::vector<uint8_t>& ink, int radius)
{
    const int w = image.width;
    const int h = image.height;
    // The most ink over a square around each texel (x - radius - 1 to
    // x + radius, the same down), clipped to the picture: the most along
    // each row's span first, then the most of those down each column's span.
    // A square's maximum is the same taken in two passes, at a fraction of
    // the reads.
    const auto at = [w](int x, int y) { return size_t(y) * size_t(w) + size_t(x); };
    std::vector<uint8_t> across(ink.size(), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t most = 0;
            for (int sx = std::max(0, x - radius - 1); sx <= std::min(w - 1, x + radius); ++sx)
                most = std::max(most, ink[at(sx, y)]);
            across[at(x, y)] = most;
        }
    std::vector<uint8_t> rim(ink.size(), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t most = 0;
            for (int sy = std::max(0, y - radius - 1); sy <= std::min(h - 1, y + radius); ++sy)
                most = std::max(most, across[at(x, sy)]);
            rim[at(x, y)] = most;
        }
    for (size_t i = 0; i < ink.size(); ++i)
    {
        uint32_t& texel = image.texels[i];
        texel = LabelBlend(texel, kLabelRim, uint32_t(rim[i]) * 3 / 4);
        texel = LabelBlend(texel, kLabelInk, ink[i]);
    }
}
} // namespace

void DrawArrow(CImage& image, bool up)
{
    DrawArrowTowards(image, up ? 0.0f : 180.0f, 0.25f);
}

void DrawArrowTowards(CImage& image, float degrees, float size)
{
    const int w = image.width;
    const int h = image.height;
    if (w <= 0 || h <= 0)
        return;
    std::vector<uint8_t> ink(size_t(w) * size_t(h), 0);
    // A triangle twice as wide as high; four samples a pixel across smooth
    // its slanted sides. The picture's y runs down, so up is (0, -1).
    const float half = float(std::min(w, h)) * size;
    const float cx = float(w) * 0.5f;
    const float cy = float(h) * 0.5f;
    const float radians = degrees * 3.14159265f / 180.0f;
    const float dx = std::sin(radians);
    const float dy = -std::cos(radians);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            int inside = 0;
            for (int s = 0; s < 4; ++s)
            {
                const float px = float(x) + 0.25f + 0.5f * float(s & 1) - cx;
                const float py = float(y) + 0.25f + 0.5f * float(s >> 1) - cy;
                // 0 at the tip, 1 at the base; across, from the axis.
                const float along = (half - (px * dx + py * dy)) / (2.0f * half);
                const float across = px * dy - py * dx;
                if (along >= 0.0f && along <= 1.0f && std::fabs(across) <= along * 2.0f * half)
                    ++inside;
            }
            ink[size_t(y) * size_t(w) + size_t(x)] = uint8_t(inside * 255 / 4);
        }
    LabelComposite(image, ink, std::max(1, h / 24));
}

void DrawSign(CImage& image, bool plus)
{
    const int w = image.width;
    const int h = image.height;
    if (w <= 0 || h <= 0)
        return;
    std::vector<uint8_t> ink(size_t(w) * size_t(h), 0);
    const int side = std::min(w, h);
    const int half = std::max(2, side * 3 / 10);
    const int thick = std::max(1, side / 14);
    const int cx = w / 2;
    const int cy = h / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const bool across = std::abs(y - cy) <= thick && std::abs(x - cx) <= half;
            const bool down = plus && std::abs(x - cx) <= thick && std::abs(y - cy) <= half;
            if (across || down)
                ink[size_t(y) * size_t(w) + size_t(x)] = 255;
        }
    LabelComposite(image, ink, std::max(1, side / 24));
}

bool DrawLabel(CImage& image, const std::string& text, float share)
{
    if (text.empty() || image.width <= 0 || image.height <= 0)
        return false;
    std::vector<std::string> lines;
    for (size_t start = 0;;)
    {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    const int count = int(lines.size());
    std::lock_guard<std::mutex> lock(LabelMutex());
    platform::CFontFace* face = LabelFace();
    if (!face)
        return false;
    const int margin = std::max(2, image.height / 8);
    const int room = image.width - 2 * margin;
    // Lines share the height; a single line keeps its size from the share.
    int size = std::max(kLabelSmallestSize, int(float(image.height) * share / float(count)));
    float width = 0.0f;
    // Shrink until the widest line fits across (and the lines fit down),
    // keeping the rim inside.
    for (;;)
    {
        if (!face->SetPixelSize(size))
            return false;
        width = 0.0f;
        for (const std::string& line : lines)
            width = std::max(width, LabelWidth(*face, line));
        const bool fitsDown = count == 1 || count * face->GetHeight() <= image.height - margin;
        if ((width <= float(room) && fitsDown) || size <= kLabelSmallestSize)
            break;
        const int across = width > float(room) ? int(float(size) * float(room) / width) : size;
        size = std::max(kLabelSmallestSize, std::min(size - 1, across));
    }

    const int w = image.width;
    const int h = image.height;
    std::vector<uint8_t> ink(size_t(w) * size_t(h), 0);
    const int lineHeight = face->GetHeight();
    int top = (h - count * lineHeight) / 2;
    for (const std::string& line : lines)
    {
        float pen = std::floor((float(w) - LabelWidth(*face, line)) * 0.5f);
        for (char c : line)
        {
            platform::GlyphABC abc;
            face->GetABC(uint8_t(c), abc);
            face->DrawGlyph(uint8_t(c), int(pen), top, ink.data(), w, w, h);
            pen += std::round(abc.a + abc.b + abc.c);
        }
        top += lineHeight;
    }

    // The rim grows with the letters.
    LabelComposite(image, ink, std::max(1, size / 14));
    return true;
}

bool DrawLabelIn(CImage& image, const std::string& text, int x, int y, int w, int h, float share)
{
    x = std::clamp(x, 0, image.width);
    y = std::clamp(y, 0, image.height);
    w = std::min(w, image.width - x);
    h = std::min(h, image.height - y);
    if (w <= 0 || h <= 0)
        return false;
    CImage part;
    part.width = w;
    part.height = h;
    part.texels.resize(size_t(w) * size_t(h));
    for (int row = 0; row < h; ++row)
        std::copy_n(image.texels.begin() + ptrdiff_t((y + row) * image.width + x), w,
                    part.texels.begin() + ptrdiff_t(row * w));
    if (!DrawLabel(part, text, share))
        return false;
    for (int row = 0; row < h; ++row)
        std::copy_n(part.texels.begin() + ptrdiff_t(row * w), w,
                    image.texels.begin() + ptrdiff_t((y + row) * image.width + x));
    return true;
}

uint32_t LabelFaceColour(const std::string& name, int index)
{
    // Scaled so that its brightest channel is 170 of 255: far enough below
    // the white ink and far enough above the dark rim for both to show.
    const uint32_t colour = ColourFor(name, index);
    uint32_t brightest = 1;
    for (int shift = 0; shift < 24; shift += 8)
        brightest = std::max(brightest, (colour >> shift) & 0xFF);
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
        out |= (((colour >> shift) & 0xFF) * 170 / brightest) << shift;
    return out;
}

CImage MakeLabelledPanel(float w, float h, uint32_t top, uint32_t bottom, uint32_t frame,
                         const std::string& label)
{
    // Twice the layout's pixels, so that a larger window still reads
    // sharp letters; within what a texture of the set may be.
    const int width = std::clamp(int(std::lround(w * 2.0f)), 32, 512);
    const int height = std::clamp(int(std::lround(h * 2.0f)), 16, 256);
    CImage image = MakePanel(width, height, top, bottom, frame);
    // A step button's sign is drawn as bold bars: the font's minus would be
    // a speck on a button that small.
    if (label == "+" || label == "-")
        DrawSign(image, label == "+");
    else
        DrawLabel(image, label);
    return image;
}

std::vector<CImage> LabelFrames(const std::string& name, const std::vector<std::string>& labels,
                                bool lit, float w, float h)
{
    std::vector<CImage> frames;
    const int count = int(labels.size());
    for (int i = 0; i < count; ++i)
        frames.push_back(MakeLabelledPanel(w, h, LabelFaceColour(name, i),
                                           LabelFaceColour(name, i + count),
                                           lit ? 0xFFFFF0A0u : 0xFFFFFFFFu, labels[size_t(i)]));
    return frames;
}

std::vector<std::string> CaseValueLabels()
{
    return {"$0.01",    "$1",       "$5",       "$10",      "$25",       "$50",      "$75",
            "$100",     "$200",     "$300",     "$400",     "$500",      "$750",     "$1,000",
            "$5,000",   "$10,000",  "$25,000",  "$50,000",  "$75,000",   "$100,000", "$200,000",
            "$300,000", "$400,000", "$500,000", "$750,000", "$1,000,000"};
}

} // namespace datagen
