// The window area kept between conversions of the cursor: it follows every
// change of the window's size, and only window and display events move the
// stamp it is kept under.
#include "platform/gfx/GfxWindowMapping.h"

#include <SDL.h>

#include "tests/support/GfxTestContext.h"

#include <gtest/gtest.h>

using namespace platform;
using testing_support::CGfxTestContext;

namespace
{
TEST(GfxWindowMapping, TheAreaFollowsEveryResize)
{
    CGfxTestContext context(64, 64);
    ASSERT_NE(context.Window(), nullptr);
    CGfxWindowMapping mapping;
    const struct
    {
        int Width, Height;
    } sizes[] = {{64, 64}, {128, 32}, {40, 90}, {40, 90}, {64, 64}};
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(testing::Message() << size.Width << " x " << size.Height);
        SDL_SetWindowSize(context.Window(), size.Width, size.Height);
        // Asked twice: the second answer is the one kept.
        for (int ask = 0; ask < 2; ++ask)
        {
            const GfxWindowArea& area = mapping.Measure(context.Window());
            EXPECT_EQ(area.DrawableWidth, size.Width);
            EXPECT_EQ(area.DrawableHeight, size.Height);
            EXPECT_FLOAT_EQ(area.ScaleX, 1.0f);
            EXPECT_FLOAT_EQ(area.ScaleY, 1.0f);
        }
    }
    SDL_SetWindowSize(context.Window(), 64, 64);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

TEST(GfxWindowMapping, AnotherWindowIsMeasuredAfresh)
{
    CGfxTestContext context(64, 64);
    ASSERT_NE(context.Window(), nullptr);
    SDL_Window* other = SDL_CreateWindow("other", 0, 0, 24, 48, SDL_WINDOW_HIDDEN);
    ASSERT_NE(other, nullptr);
    CGfxWindowMapping mapping;
    EXPECT_EQ(mapping.Measure(context.Window()).DrawableWidth, 64);
    const uint32_t stamp = mapping.GetStamp();
    EXPECT_EQ(mapping.Measure(other).DrawableWidth, 24);
    EXPECT_EQ(mapping.Measure(other).DrawableHeight, 48);
    EXPECT_EQ(mapping.Measure(context.Window()).DrawableHeight, 64);
    EXPECT_EQ(mapping.GetStamp(), stamp);
    SDL_DestroyWindow(other);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// Once the mapping has measured, events of other kinds leave the stamp; a
// window or display event moves it, whoever sends it.
TEST(GfxWindowMapping, OnlyWindowAndDisplayEventsMoveTheStamp)
{
    CGfxTestContext context(64, 64);
    ASSERT_NE(context.Window(), nullptr);
    CGfxWindowMapping mapping;
    mapping.Measure(context.Window());
    const struct
    {
        uint32_t Type;
        bool Moves;
    } cases[] = {
        {SDL_KEYDOWN, false},    {SDL_MOUSEMOTION, false}, {SDL_USEREVENT, false},
        {SDL_WINDOWEVENT, true}, {SDL_DISPLAYEVENT, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Type);
        const uint32_t before = mapping.GetStamp();
        SDL_Event event = {};
        event.type = c.Type;
        if (c.Type == SDL_WINDOWEVENT)
        {
            event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
            event.window.windowID = SDL_GetWindowID(context.Window());
        }
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        EXPECT_EQ(mapping.GetStamp() != before, c.Moves);
    }
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}
} // namespace
