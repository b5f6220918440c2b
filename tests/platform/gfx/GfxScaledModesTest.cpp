// The picture sizes a display offers beside its own modes, which the device
// shows scaled over the desktop.
#include "platform/gfx/GfxDisplayModeSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using platform::GfxDisplayMode;
using platform::GfxFormat;

std::string Sizes(const std::vector<GfxDisplayMode>& modes)
{
    std::string text;
    for (const GfxDisplayMode& mode : modes)
        text += std::to_string(mode.Width) + "x" + std::to_string(mode.Height) + "@" +
                std::to_string(mode.RefreshRate) + " ";
    return text;
}

TEST(GfxScaledModes, CommonSizesInsideTheDesktopJoinTheDisplaysOwn)
{
    struct Case
    {
        const char* what;
        GfxDisplayMode desktop;
        std::vector<GfxDisplayMode> listed;
        std::string expected;
    };
    const GfxDisplayMode wide{1920, 1080, 60, GfxFormat::X8R8G8B8};
    const Case cases[] = {
        {"a display of one mode offers the sizes that fit inside it",
         wide,
         {wide},
         "1920x1080@60 640x480@60 800x600@60 1024x768@60 1280x720@60 1280x960@60 "
         "1280x1024@60 1600x900@60 "},
        {"a listed size is not offered twice, whatever its rate",
         wide,
         {wide, {800, 600, 75, GfxFormat::X8R8G8B8}},
         "1920x1080@60 800x600@75 640x480@60 1024x768@60 1280x720@60 1280x960@60 "
         "1280x1024@60 1600x900@60 "},
        {"a listed size of another format does not stand for the desktop's",
         {1024, 768, 60, GfxFormat::X8R8G8B8},
         {{1024, 768, 60, GfxFormat::X8R8G8B8}, {800, 600, 60, GfxFormat::R5G6B5}},
         "1024x768@60 800x600@60 640x480@60 800x600@60 "},
        {"nothing fits inside a small desktop", {600, 400, 60, GfxFormat::X8R8G8B8}, {}, ""},
        {"no desktop, nothing offered", {}, {}, ""},
    };
    for (const Case& c : cases)
    {
        std::vector<GfxDisplayMode> modes = c.listed;
        platform::GfxAddScaledModes(c.desktop, modes);
        EXPECT_EQ(Sizes(modes), c.expected) << c.what;
        for (size_t i = c.listed.size(); i < modes.size(); ++i)
            EXPECT_EQ(modes[i].Format, c.desktop.Format) << c.what;
    }
}
} // namespace
