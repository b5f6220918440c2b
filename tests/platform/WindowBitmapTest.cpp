// A 15-bit picture shown in a window without a graphics device.

#include "platform/WindowBitmap.h"
#include "platform/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

TEST(WindowBitmap, ShowsThePictureInTheClientArea)
{
    platform::Window window;
    platform::WindowDesc desc;
    desc.title = "bitmap";
    desc.width = 64;
    desc.height = 48;
    desc.visible = true;
    ASSERT_TRUE(window.Create(desc, &platform::DefaultWindowProcedure));

    // Left half red, right half green, as x1R5G5B5.
    std::vector<uint16_t> pixels(32 * 16);
    // The shifts fill all five bits of one channel, red at bit 10 and green at bit 5, which is why
    // full 255 is expected once widened to eight bits.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            pixels[size_t(y * 32 + x)] = x < 16 ? uint16_t(31 << 10) : uint16_t(31 << 5);
    // The last argument is the row length in bytes: 32 pixels of two bytes.
    ASSERT_TRUE(platform::ShowBitmapInWindow(window, pixels.data(), 32, 16, 64));

    SDL_Surface* surface = SDL_GetWindowSurface(static_cast<SDL_Window*>(window.GetNativeHandle()));
    ASSERT_NE(surface, nullptr);
    auto pixelAt = [&](int x, int y)
    {
        Uint8 r = 0, g = 0, b = 0;
        SDL_LockSurface(surface);
        const Uint8* row = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
        // Zeroed first, since a surface with fewer than four bytes a pixel fills only part of it.
        Uint32 value = 0;
        std::memcpy(&value, row + x * surface->format->BytesPerPixel,
                    surface->format->BytesPerPixel);
        SDL_UnlockSurface(surface);
        SDL_GetRGB(value, surface->format, &r, &g, &b);
        return std::array<int, 3>{r, g, b};
    };
    EXPECT_EQ(pixelAt(3, 3), (std::array<int, 3>{255, 0, 0}));
    // Green here shows the picture drawn at its own size: stretched over 64 columns, x 20 would
    // show source column 10, which is red.
    EXPECT_EQ(pixelAt(20, 10), (std::array<int, 3>{0, 255, 0}));

    EXPECT_FALSE(platform::ShowBitmapInWindow(window, nullptr, 32, 16, 64));
    window.Destroy();
}
