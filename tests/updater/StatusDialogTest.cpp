// The update's status window drawn in software: its log, label and button
// texts, read back from the picture.

#include "updater/StatusDialog.h"
#include "tests/updater/UpdaterFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace updater;
using namespace updater_tests;

namespace
{

struct Area
{
    int x, y, w, h;
};
// Inside the log's frame, and the button's face.
constexpr Area kLogInside{12, 12, 406, 287};
constexpr Area kButtonInside{173, 324, 71, 17};

std::vector<uint16_t> RenderDialog(const std::string& log, const std::string& buttonText = "",
                                   bool buttonEnabled = true)
{
    CStatusDialog dialog;
    EXPECT_TRUE(dialog.HasFont()) << "the font layer's stand-in face opens";
    SStatusEvent event;
    event.type = SStatusEvent::Type::Log;
    event.text = log;
    dialog.Apply(event);
    if (!buttonText.empty())
    {
        event.type = SStatusEvent::Type::ButtonText;
        event.text = buttonText;
        dialog.Apply(event);
    }
    event.type = SStatusEvent::Type::ButtonEnabled;
    event.value = buttonEnabled ? 1 : 0;
    dialog.Apply(event);
    std::vector<uint16_t> pixels;
    dialog.Render(pixels);
    return pixels;
}

// The pixels of an area that differ from its corner's colour (the ink).
int CountInk(const std::vector<uint16_t>& pixels, const Area& area)
{
    const uint16_t paper = pixels[size_t(area.y * CStatusDialog::kWidth + area.x)];
    int ink = 0;
    for (int y = area.y; y < area.y + area.h; ++y)
        for (int x = area.x; x < area.x + area.w; ++x)
            ink += pixels[size_t(y * CStatusDialog::kWidth + x)] != paper;
    return ink;
}

std::vector<uint16_t> Crop(const std::vector<uint16_t>& pixels, const Area& area)
{
    std::vector<uint16_t> out;
    for (int y = area.y; y < area.y + area.h; ++y)
        for (int x = area.x; x < area.x + area.w; ++x)
            out.push_back(pixels[size_t(y * CStatusDialog::kWidth + x)]);
    return out;
}

std::string Repeat(const std::string& line, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += line;
    return text;
}

} // namespace

TEST(StatusDialogText, LogLinesAreDrawnAndTheEndStaysInView)
{
    UseBuiltInTexts();
    EXPECT_EQ(CountInk(RenderDialog(""), kLogInside), 0);
    const std::vector<uint16_t> one = RenderDialog("Connecting to the server...\r\n");
    const int inkOfOne = CountInk(one, kLogInside);
    EXPECT_GT(inkOfOne, 50);
    // A second line adds ink below the first, which stays where it was.
    const std::vector<uint16_t> two = RenderDialog("Connecting to the server...\r\nDone.\r\n");
    EXPECT_GT(CountInk(two, kLogInside), inkOfOne);
    EXPECT_EQ(Crop(two, {kLogInside.x, kLogInside.y, kLogInside.w, 10}),
              Crop(one, {kLogInside.x, kLogInside.y, kLogInside.w, 10}));

    // A long log shows its last lines: an early line scrolled out of view
    // leaves the same picture as a log without it, while a short log shows it.
    const std::string later = Repeat("Downloading data/ui/file.mesh\r\n", 120);
    EXPECT_EQ(Crop(RenderDialog("FIRST LINE\r\n" + later), kLogInside),
              Crop(RenderDialog(later), kLogInside));
    EXPECT_NE(Crop(RenderDialog("FIRST LINE\r\nx\r\n"), kLogInside),
              Crop(RenderDialog("x\r\n"), kLogInside));
}

TEST(StatusDialogText, LinesSplitAtEveryBreakAndWrapToTheBox)
{
    UseBuiltInTexts();
    const std::string words = Repeat("update ", 40);
    const std::string word = std::string(200, 'W');
    const struct
    {
        const char* what;
        std::string log;
        std::vector<std::string> lines; // empty: only checked to wrap
    } cases[] = {
        {"CR LF, LF and CR", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"empty lines kept", "a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"Latin letters and others", "caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD", {"caf\xE9 \x80 ?"}},
        {"a byte that is not UTF-8", "\xE9t\xE9", {"\xE9t\xE9"}},
        {"wrapped at blanks", words, {}},
        {"a word longer than the box", word, {}},
    };
    for (const auto& item : cases)
    {
        CStatusDialog dialog;
        ASSERT_TRUE(dialog.HasFont());
        SStatusEvent event;
        event.type = SStatusEvent::Type::Log;
        event.text = item.log;
        dialog.Apply(event);
        const std::vector<std::string> lines = dialog.GetLogLines();
        if (!item.lines.empty())
        {
            EXPECT_EQ(lines, item.lines) << item.what;
            continue;
        }
        EXPECT_GT(lines.size(), 1u) << item.what;
        std::string joined;
        for (const std::string& line : lines)
        {
            EXPECT_FALSE(line.empty()) << item.what;
            joined += line;
        }
        // Nothing is lost but the blanks a break replaced.
        std::string expected = item.log;
        expected.erase(std::remove(expected.begin(), expected.end(), ' '), expected.end());
        joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
        EXPECT_EQ(joined, expected) << item.what;
        // Each wrapped line fits: drawn alone it leaves no ink at the box's
        // right edge.
        std::vector<uint16_t> pixels = RenderDialog(lines[0]);
        EXPECT_EQ(CountInk(pixels, {kLogInside.x + kLogInside.w - 2, kLogInside.y, 2, 20}), 0)
            << item.what;
    }
}

TEST(StatusDialogText, ButtonTextIsDrawnAndGreyedWhenDisabled)
{
    UseBuiltInTexts();
    const std::vector<uint16_t> enabled = RenderDialog("", "Close");
    EXPECT_GT(CountInk(enabled, kButtonInside), 20);
    const std::vector<uint16_t> disabled = RenderDialog("", "Close", false);
    EXPECT_GT(CountInk(disabled, kButtonInside), 20);
    EXPECT_NE(Crop(enabled, kButtonInside), Crop(disabled, kButtonInside));
    EXPECT_NE(Crop(enabled, kButtonInside), Crop(RenderDialog("", "Cancel"), kButtonInside));
}
