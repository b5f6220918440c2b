// The loading screen's progress estimate, its slideshow and its progress bar
// drawn from an art set of the project's own writer.

#include "assets/ArtSetData.h"
#include "assets/ArtSetWriter.h"
#include "assets/bitmap/BitmapSurfaceDesc.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "ui/ArtSetAnimation.h"
#include "ui/UIManager.h"
#include "ui/UISprite.h"
#include "world/LoadingScreen2D.h"
#include "world/UIActionLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace testing_support;

namespace
{
constexpr uint16_t kLoadingRed555 = 0x7C00;
constexpr uint16_t kLoadingGreen555 = 0x03E0;
constexpr int kBarWidth = 100;

// The three stages of a level load.
void AddLevelStages(CLoadingScreen& screen)
{
    screen.AddStage(9.0f, "Opening");
    screen.AddStage(5.0f, "Deciphering");
    screen.AddStage(6.0f, "Creating");
}

void TickFor(CLoadingScreen& screen, float seconds, float step = 0.05f)
{
    for (int i = 0, n = int(std::lround(seconds / step)); i < n; ++i)
        screen.Tick(step);
}

// An art set of the screen's sprites: a 4-picture slideshow and a 100 x 4
// bar, with a background when asked for.
std::string WriteLoadingArt(const TempDir& dir, bool background)
{
    CArtSetWriter writer;
    if (background)
    {
        const int picture = writer.AddBitmap(CArtSetWriter::SolidPicture(64, 32, kLoadingGreen555));
        writer.AddSprite({"BACKGROUND", {CArtSetWriter::WholeBitmapFrame(picture, 64, 32)}});
    }
    CArtSetWriter::Sprite slides{"SLIDESHOW", {}};
    for (int i = 0; i < 4; ++i)
    {
        const int picture =
            writer.AddBitmap(CArtSetWriter::SolidPicture(8, 8, uint16_t(kLoadingGreen555 + i)));
        slides.frames.push_back(CArtSetWriter::WholeBitmapFrame(picture, 8, 8, 0, 20));
    }
    writer.AddSprite(slides);
    const int bar = writer.AddBitmap(CArtSetWriter::SolidPicture(kBarWidth, 4, kLoadingRed555));
    writer.AddSprite({"PROGRESS_BAR", {CArtSetWriter::WholeBitmapFrame(bar, kBarWidth, 4)}});
    const int spin = writer.AddBitmap(CArtSetWriter::SolidPicture(4, 4, kLoadingGreen555));
    writer.AddSprite({"SPINNER",
                      {CArtSetWriter::WholeBitmapFrame(spin, 4, 4, 0, 40),
                       CArtSetWriter::WholeBitmapFrame(spin, 4, 4, 4, 40)}});
    writer.AddSprite({"OVERLAY", {CArtSetWriter::WholeBitmapFrame(spin, 4, 4, 0, 50)}});
    const std::string path =
        (dir.Path() / (background ? "loading_bg.art" : "loading.art")).string();
    const std::vector<uint8_t> bytes = writer.Write();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// Red pixels of the bar's row in a 15-bit surface the layer's 2D UI draws
// into.
int DrawnBarWidth(CLoadingScreen2D& screen)
{
    std::vector<uint16_t> pixels(size_t(160) * 64, 0);
    CBitmapSurfaceDesc surface;
    surface.m_pBits = pixels.data();
    surface.m_Width = 160;
    surface.m_Height = 64;
    surface.m_Pitch = 160 * 2;
    surface.m_BitsPerPixel = 15;
    screen.GetLayer()->GetUIManager()->Render(surface, 0, 0);
    int width = 0;
    for (int x = 0; x < 160; ++x)
        width += pixels[size_t(x) + 160 * 1] == kLoadingRed555 ? 1 : 0;
    return width;
}

struct LoadingScreenDeleter
{
    void operator()(CLoadingScreen2D* screen) const { screen->DoneLoading(); }
};
using LoadingScreenPtr = std::unique_ptr<CLoadingScreen2D, LoadingScreenDeleter>;
} // namespace

TEST(LoadingScreen, StagesEndAtTheirShareOfTheExpectedTime)
{
    LoadingScreenPtr screen(new CLoadingScreen2D());
    AddLevelStages(*screen);
    EXPECT_EQ(screen->AddStage(0.0f, "none"), 4);
    screen->Start(nullptr, false);
    std::vector<float> ends;
    for (const LoadingStage& stage : screen->GetStages())
        ends.push_back(stage.m_EndFraction);
    ASSERT_EQ(ends.size(), 4u);
    EXPECT_FLOAT_EQ(ends[0], 0.45f);
    EXPECT_FLOAT_EQ(ends[1], 0.7f);
    EXPECT_FLOAT_EQ(ends[2], 1.0f);
    EXPECT_FLOAT_EQ(ends[3], 1.0f);
    EXPECT_FLOAT_EQ(screen->GetExpectedTotal(), 20.0f);

    // Not threaded, a stage change moves the bar to the end of the stage
    // before; never backwards, never past the last stage.
    const struct
    {
        int32_t request;
        uint32_t stage;
        float progress;
    } steps[] = {{2, 2, 0.7f}, {1, 2, 0.7f}, {9, 3, 1.0f}};
    for (const auto& step : steps)
    {
        screen->SetCurrentStage(step.request);
        EXPECT_EQ(screen->GetCurrentStage(), step.stage) << step.request;
        EXPECT_FLOAT_EQ(screen->GetProgress(), step.progress) << step.request;
    }

    // Nothing expected: the bar does not move and nothing divides by zero.
    LoadingScreenPtr empty(new CLoadingScreen2D());
    empty->AddStage(0.0f, "a");
    empty->AddStage(0.0f, "b");
    empty->Start(nullptr, false);
    empty->SetCurrentStage(1);
    EXPECT_EQ(empty->GetProgress(), 0.0f);
}

TEST(LoadingScreen, TheEstimateFillsEachStageOnItsTimeScale)
{
    // Threaded without a task manager: the test ticks the screen itself.
    LoadingScreenPtr screen(new CLoadingScreen2D());
    AddLevelStages(*screen);
    screen->Start(nullptr, true);

    // A long tick counts 0.05 s on every clock.
    screen->Tick(0.2f);
    EXPECT_FLOAT_EQ(screen->GetTotalElapsed(), 0.05f);
    EXPECT_FLOAT_EQ(screen->GetTimeInStage(), 0.05f);
    EXPECT_FLOAT_EQ(screen->GetSlideshowClock(), 0.05f);
    EXPECT_FLOAT_EQ(screen->GetTimeSinceRedraw(), 0.05f);

    // Stage 1 reached after 4.5 s of a plan that expected 9 s: the load runs
    // twice as fast, so stage 1 is expected to take 2.5 s.
    TickFor(*screen, 4.45f);
    EXPECT_NEAR(screen->GetTotalElapsed(), 4.5f, 1e-3f);
    screen->SetCurrentStage(1);
    EXPECT_NEAR(screen->GetCurrentStageExpectedTime(), 2.5f, 1e-3f);
    EXPECT_NEAR(screen->GetStages()[0].m_DoneTime, 4.5f, 1e-3f);
    const float start = screen->GetProgress();

    // The middle stage's share fills to 80 % in its expected time, 85 %
    // after twice as long and all of it after five times.
    const struct
    {
        float seconds;
        float share;
    } middle[] = {{2.5f, 0.8f}, {2.5f, 0.85f}, {7.5f, 1.0f}, {5.0f, 1.0f}};
    for (const auto& step : middle)
    {
        TickFor(*screen, step.seconds);
        EXPECT_NEAR((screen->GetProgress() - start) / (0.7f - start), step.share, 2e-3f)
            << screen->GetTimeInStage();
    }

    // The last stage is full after three expected times: 90 % after two.
    screen->SetCurrentStage(2);
    const float lastStart = screen->GetProgress();
    const float expected = screen->GetCurrentStageExpectedTime();
    TickFor(*screen, 2.0f * expected);
    EXPECT_NEAR((screen->GetProgress() - lastStart) / (1.0f - lastStart), 0.9f, 2e-3f);
    TickFor(*screen, 1.1f * expected);
    EXPECT_FLOAT_EQ(screen->GetProgress(), 1.0f);
}

TEST(LoadingScreen, AFirstStageExpectingNoTimeKeepsTheFiguresFinite)
{
    LoadingScreenPtr screen(new CLoadingScreen2D());
    screen->AddStage(0.0f, "instant");
    screen->AddStage(4.0f, "work");
    screen->Start(nullptr, true);
    TickFor(*screen, 1.0f);
    screen->SetCurrentStage(1);
    // Nothing to scale the plan by: the stage keeps its own expected time.
    EXPECT_FLOAT_EQ(screen->GetCurrentStageExpectedTime(), 4.0f);
    TickFor(*screen, 4.0f);
    EXPECT_TRUE(std::isfinite(screen->GetProgress()));
    EXPECT_NEAR(screen->GetProgress(), 0.8f, 2e-3f);
}

TEST(LoadingScreen, SpritesSlideshowAndTheBarFollowTheProgress)
{
    TempDir dir;
    LogCapture log;
    const std::vector<std::string> art = {(dir.Path() / "missing.art").string(),
                                          WriteLoadingArt(dir, false)};
    LoadingScreenPtr screen(new CLoadingScreen2D());
    AddLevelStages(*screen);
    screen->SetSlideshowOptions(false, -1.0f);
    screen->Start(&art, true);
    EXPECT_EQ(screen->GetArtFileCount(), 1) << "a missing file is passed over";
    ASSERT_NE(screen->GetSlideshowSprite(), nullptr);
    ASSERT_NE(screen->GetProgressBarSprite(), nullptr);
    ASSERT_NE(screen->GetSpinnerSprite(), nullptr);
    EXPECT_EQ(screen->GetBackgroundSprite(), nullptr);
    EXPECT_EQ(screen->GetLayer()->GetUIManager()->GetElements().size(), 4u);
    EXPECT_EQ(screen->GetSlideshowOrder(), (std::vector<int32_t>{0, 1, 2, 3}));

    // The ticks turn the spinner.
    const CArtSetAnimation* spinner = screen->GetSpinnerSprite()->GetAnimation();
    EXPECT_EQ(spinner->GetFrameIndex(), 0);
    TickFor(*screen, 0.15f);
    EXPECT_EQ(spinner->GetFrameIndex(), 1);

    // The bar's drawn width follows the progress.
    screen->Tick(0.0f);
    EXPECT_LE(DrawnBarWidth(*screen), 1) << "nothing loaded yet";
    TickFor(*screen, 8.85f); // 9 s in all: 80 % of the first stage's 0.45
    EXPECT_NEAR(screen->GetProgress(), 0.36f, 1e-3f);
    EXPECT_NEAR(DrawnBarWidth(*screen), 36, 1);

    // Slide positions follow the progress and never go back.
    const CArtSetAnimation* slides = screen->GetSlideshowSprite()->GetAnimation();
    EXPECT_EQ(screen->GetSlideshowPosition(), 1u);
    EXPECT_EQ(slides->GetFrameIndex(), 1);
    screen->SetCurrentStage(1);
    TickFor(*screen, 30.0f);
    EXPECT_NEAR(screen->GetProgress(), 0.7f, 1e-3f);
    EXPECT_EQ(screen->GetSlideshowPosition(), 2u);
    EXPECT_EQ(slides->GetFrameIndex(), 2);
    EXPECT_NEAR(DrawnBarWidth(*screen), 70, 1);
}

TEST(LoadingScreen, TheTimedSlideAdvancesOnceAndShuffleKeepsEveryPicture)
{
    TempDir dir;
    const std::vector<std::string> art = {WriteLoadingArt(dir, true)};
    LoadingScreenPtr screen(new CLoadingScreen2D());
    AddLevelStages(*screen);
    screen->SetSlideshowOptions(true, 0.52f);
    screen->Start(&art, true);
    ASSERT_NE(screen->GetBackgroundSprite(), nullptr);
    std::vector<int32_t> order = screen->GetSlideshowOrder();
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 3}));
    TickFor(*screen, 0.5f);
    EXPECT_EQ(screen->GetSlideshowPosition(), 0u);
    screen->Tick(0.05f);
    EXPECT_EQ(screen->GetSlideshowPosition(), 1u);
    TickFor(*screen, 2.0f);
    EXPECT_EQ(screen->GetSlideshowPosition(), 1u) << "the timed advance happens once";
}

// Art that is not an art set, or one cut short, is refused as a whole: the
// screen runs its load without it and shows nothing of it.
TEST(LoadingScreen, BrokenArtIsRefusedAndTheLoadGoesOn)
{
    TempDir dir;
    LogCapture log;
    const std::string good = WriteLoadingArt(dir, true);
    std::ifstream in(good, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 64u);
    // The sprite count past what the file holds; a negative bitmap count.
    std::string manySprites = bytes;
    manySprites.replace(CArtSetData::kSpriteCountOffset, 4, "\xFF\xFF\xFF\x7F", 4);
    std::string negativeBitmaps = bytes;
    negativeBitmaps.replace(CArtSetData::kBitmapCountOffset, 4, "\xFF\xFF\xFF\xFF", 4);
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"header cut short", bytes.substr(0, 6)},
        {"cut in half", bytes.substr(0, bytes.size() / 2)},
        {"last byte missing", bytes.substr(0, bytes.size() - 1)},
        {"sprites past the file", manySprites},
        {"a negative bitmap count", negativeBitmaps},
        {"text", "LoadScreenUI = loading.art\r\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = (dir.Path() / "broken.art").string();
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(c.bytes.data(), std::streamsize(c.bytes.size()));
        const std::vector<std::string> art = {path};
        LoadingScreenPtr screen(new CLoadingScreen2D());
        AddLevelStages(*screen);
        screen->Start(&art, false);
        EXPECT_EQ(screen->GetArtFileCount(), 0);
        ASSERT_NE(screen->GetLayer(), nullptr);
        EXPECT_TRUE(screen->GetLayer()->GetUIManager()->GetElements().empty());
        screen->SetCurrentStage(1);
        EXPECT_FLOAT_EQ(screen->GetProgress(), 0.45f);
        TickFor(*screen, 1.0f);
        EXPECT_GE(screen->GetProgress(), 0.0f);
        EXPECT_LE(screen->GetProgress(), 1.0f);
    }
}

// The progress bar's frame bounds are the art file's, any int32 each: the
// clip that shows the progress keeps its left edge and ends between the
// frame's two edges, and the bar of a frame that is the right way round
// still fills with the progress.
TEST(LoadingScreen, TheBarsClipStaysInsideItsFrameWhateverItsBounds)
{
    TempDir dir;
    constexpr int32_t kLowest = std::numeric_limits<int32_t>::min();
    constexpr int32_t kHighest = std::numeric_limits<int32_t>::max();
    const struct
    {
        const char* what;
        CArtSetRect bounds;
    } cases[] = {
        {"as the writer gives it", {0, 0, kBarWidth - 1, 3}},
        {"left bound near the lowest int", {kLowest + 4, 0, 30, 3}},
        {"the whole int range", {kLowest, 0, kHighest, 3}},
        {"right before left", {40, 0, 10, 3}},
        {"right at the lowest int, left at the highest", {kHighest, 0, kLowest, 3}},
        {"top and bottom out of range", {0, kHighest, kBarWidth - 1, kLowest}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CArtSetWriter writer;
        const int bar = writer.AddBitmap(CArtSetWriter::SolidPicture(kBarWidth, 4, kLoadingRed555));
        CArtSetWriter::Frame frame = CArtSetWriter::WholeBitmapFrame(bar, kBarWidth, 4);
        frame.bounds = c.bounds;
        writer.AddSprite({"PROGRESS_BAR", {frame}});
        const std::string path = (dir.Path() / "bar.art").string();
        const std::vector<uint8_t> bytes = writer.Write();
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

        const std::vector<std::string> art = {path};
        LoadingScreenPtr screen(new CLoadingScreen2D());
        AddLevelStages(*screen);
        screen->Start(&art, false);
        ASSERT_NE(screen->GetProgressBarSprite(), nullptr);
        const CArtSetAnimation* animation = screen->GetProgressBarSprite()->GetAnimation();
        ASSERT_NE(animation, nullptr);
        CArtSetRect edges;
        ASSERT_TRUE(animation->GetBounds(edges));
        for (int32_t stage = 0; stage < 3; ++stage)
        {
            screen->SetCurrentStage(stage);
            TickFor(*screen, 4.0f, 0.5f);
            const CArtSetRect clip = animation->m_Clip;
            EXPECT_EQ(clip.left, edges.left);
            EXPECT_GE(clip.right, std::min(edges.left, edges.right));
            EXPECT_LE(clip.right, std::max(edges.left, edges.right));
            EXPECT_GE(DrawnBarWidth(*screen), 0);
        }
        if (c.bounds.left == 0 && c.bounds.right == kBarWidth - 1)
            EXPECT_NEAR(DrawnBarWidth(*screen), int(screen->GetProgress() * (kBarWidth - 1)), 1);
    }
}
