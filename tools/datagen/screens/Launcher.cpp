// The launcher's window art, "data/updater.bin": a background picture and
// six buttons of six looks each (normal, highlighted, pressed, selected,
// selected and highlighted, pressed while selected), in the launcher's
// frame order. The buttons have rounded corners and ask for hit tests by
// pixel, so a click on a clear corner misses. And the launcher's update
// settings, "Updater.ini", naming no server.
#include "assets/ArtSetWriter.h"
#include "tools/datagen/DataGen.h"

#include <cstring>

namespace datagen
{
namespace
{

constexpr uint16_t Rgb(int r, int g, int b)
{
    return uint16_t((r << 10) | (g << 5) | b);
}

// A 5x7 pixel alphabet for the few letters the launcher shows; each row is
// five bits, the highest on the left.
struct LauncherGlyph
{
    char letter;
    uint8_t rows[7];
};
constexpr LauncherGlyph kLauncherGlyphs[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
};

const LauncherGlyph* FindLauncherGlyph(char letter)
{
    for (const LauncherGlyph& glyph : kLauncherGlyphs)
        if (glyph.letter == letter)
            return &glyph;
    return nullptr;
}

// Width in pixels of a word at a scale: six columns a letter, less the last
// letter's gap.
int LauncherTextWidth(const char* text, int scale)
{
    const int letters = int(std::strlen(text));
    return letters > 0 ? (letters * 6 - 1) * scale : 0;
}

void PutLauncherText(CArtSetWriter::Picture& picture, const char* text, int x, int y, int scale,
                     uint8_t index)
{
    for (const char* c = text; *c; ++c, x += 6 * scale)
    {
        const LauncherGlyph* glyph = FindLauncherGlyph(*c);
        if (!glyph)
            continue;
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
            {
                if (!(glyph->rows[row] & (0x10 >> col)))
                    continue;
                for (int sy = 0; sy < scale; ++sy)
                    for (int sx = 0; sx < scale; ++sx)
                    {
                        const int px = x + col * scale + sx, py = y + row * scale + sy;
                        if (px >= 0 && px < picture.width && py >= 0 && py < picture.height)
                            picture.indices[size_t(py) * size_t(picture.width) + size_t(px)] =
                                index;
                    }
            }
    }
}

constexpr int kBackgroundWidth = 640;
constexpr int kBackgroundHeight = 480;

// Palette: a 64-step gradient from dusk blue to violet, then the title's
// shadow and letters.
CArtSetWriter::Picture LauncherBackground()
{
    CArtSetWriter::Picture picture;
    picture.width = kBackgroundWidth;
    picture.height = kBackgroundHeight;
    picture.palette.push_back(0); // index 0 stays clear
    for (int step = 0; step < 64; ++step)
        picture.palette.push_back(Rgb(2 + step * 8 / 63, 3 + step * 3 / 63, 10 + step * 9 / 63));
    const uint8_t kShadow = uint8_t(picture.palette.size());
    picture.palette.push_back(Rgb(1, 1, 4));
    const uint8_t kTitle = uint8_t(picture.palette.size());
    picture.palette.push_back(Rgb(31, 26, 8));
    picture.indices.resize(size_t(kBackgroundWidth) * kBackgroundHeight);
    for (int y = 0; y < kBackgroundHeight; ++y)
        for (int x = 0; x < kBackgroundWidth; ++x)
        {
            // A diagonal gradient with a faint diamond pattern over it.
            int step = (y * 48 / kBackgroundHeight) + (x * 15 / kBackgroundWidth);
            if (((x + y) / 16 + (x - y + kBackgroundHeight) / 16) % 2 == 0)
                step += 1;
            picture.indices[size_t(y) * kBackgroundWidth + size_t(x)] =
                uint8_t(1 + (step > 63 ? 63 : step));
        }
    const int scale = 8;
    const int x = (kBackgroundWidth - LauncherTextWidth("TESSARO", scale)) / 2;
    PutLauncherText(picture, "TESSARO", x + 4, 44, scale, kShadow);
    PutLauncherText(picture, "TESSARO", x, 40, scale, kTitle);
    return picture;
}

constexpr int kButtonWidth = 200;
constexpr int kButtonHeight = 44;
constexpr int kButtonRadius = 10;
constexpr int kButtonLeft = (kBackgroundWidth - kButtonWidth) / 2;
constexpr int kButtonTop = 150;
constexpr int kButtonStep = 52;

// One look of a button: its fill, rim and label colours, and whether the
// face is pushed in (the label moves down and right by a pixel).
struct LauncherLook
{
    uint16_t fill;
    uint16_t rim;
    uint16_t label;
    bool pushed;
};
// In the launcher's frame order for a button of more than three frames.
constexpr LauncherLook kLauncherLooks[6] = {
    {Rgb(6, 9, 18), Rgb(14, 18, 28), Rgb(26, 28, 31), false},   // normal
    {Rgb(10, 14, 25), Rgb(24, 26, 31), Rgb(31, 31, 31), false}, // highlighted
    {Rgb(3, 5, 12), Rgb(24, 26, 31), Rgb(24, 26, 31), true},    // pressed
    {Rgb(22, 15, 3), Rgb(31, 26, 8), Rgb(31, 31, 24), false},   // selected
    {Rgb(27, 19, 5), Rgb(31, 31, 16), Rgb(31, 31, 31), false},  // selected, highlighted
    {Rgb(16, 10, 2), Rgb(31, 26, 8), Rgb(31, 28, 20), true},    // pressed while selected
};

bool InsideRoundedBox(int x, int y)
{
    const int r = kButtonRadius;
    const int cx = x < r ? r : (x >= kButtonWidth - r ? kButtonWidth - r - 1 : x);
    const int cy = y < r ? r : (y >= kButtonHeight - r ? kButtonHeight - r - 1 : y);
    const int dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy <= r * r;
}

// Palette: 0 clear, 1 rim, 2 fill, 3 label.
CArtSetWriter::Picture LauncherButton(const char* label, const LauncherLook& look)
{
    CArtSetWriter::Picture picture;
    picture.width = kButtonWidth;
    picture.height = kButtonHeight;
    picture.palette = {0, look.rim, look.fill, look.label};
    picture.indices.assign(size_t(kButtonWidth) * kButtonHeight, 0);
    for (int y = 0; y < kButtonHeight; ++y)
        for (int x = 0; x < kButtonWidth; ++x)
        {
            if (!InsideRoundedBox(x, y))
                continue;
            const bool rim = !InsideRoundedBox(x - 2, y) || !InsideRoundedBox(x + 2, y) ||
                             !InsideRoundedBox(x, y - 2) || !InsideRoundedBox(x, y + 2);
            picture.indices[size_t(y) * kButtonWidth + size_t(x)] = rim ? 1 : 2;
        }
    const int scale = 3;
    const int shift = look.pushed ? 1 : 0;
    PutLauncherText(picture, label, (kButtonWidth - LauncherTextWidth(label, scale)) / 2 + shift,
                    (kButtonHeight - 7 * scale) / 2 + shift, scale, 3);
    return picture;
}

bool BuildLauncher(CDataSet& set)
{
    CArtSetWriter writer;
    const CArtSetWriter::Picture background = LauncherBackground();
    writer.AddSprite({"BackGround",
                      {CArtSetWriter::WholeBitmapFrame(writer.AddBitmap(background),
                                                       background.width, background.height)}});
    const struct
    {
        const char* sprite;
        const char* label;
    } buttons[] = {{"Play", "PLAY"},           {"Update", "UPDATE"}, {"Readme", "README"},
                   {"Publisher", "PUBLISHER"}, {"Ombrel", "OMBREL"}, {"Exit", "EXIT"}};
    int row = 0;
    for (const auto& button : buttons)
    {
        CArtSetWriter::Sprite sprite{button.sprite, {}};
        for (const LauncherLook& look : kLauncherLooks)
        {
            const int bitmap = writer.AddBitmap(LauncherButton(button.label, look));
            CArtSetWriter::Frame frame = CArtSetWriter::WholeBitmapFrame(
                bitmap, kButtonWidth, kButtonHeight, kButtonLeft, kButtonTop + row * kButtonStep);
            // The launcher reads this word as its per-pixel hit flag.
            frame.noBounds = true;
            sprite.frames.push_back(frame);
        }
        writer.AddSprite(sprite);
        ++row;
    }
    if (!set.WriteBytes("data/updater.bin", writer.Write(), EKind::kTexture))
        return false;
    // The update source beside the programs. This copy has no server: the
    // launcher says there is nothing to check rather than failing to connect.
    return set.WriteText("Updater.ini",
                         "; Where the launcher looks for updates: the server's host name, the\r\n"
                         "; path of the update files on it and the code made for both. Empty\r\n"
                         "; values name no server.\r\n"
                         "[Updates]\r\nUpdateServer=\r\nUpdatePath=\r\nAuthCode=\r\n",
                         EKind::kText);
}

const CBuilderRecord g_LauncherRecord("Launcher", BuildLauncher);
} // namespace
} // namespace datagen
