// The sample level's frames as a developer sees them: the sun's dynamic
// shadows of the trees on the sand, and the level's frame kept as reference
// pictures.

#include "ai/Cameras.h"
#include "ai/CutScene.h"
#include "core/math/CameraView.h"
#include "level/GameLevel.h"
#include "render/D3DRasterizer.h"
#include "tests/world/ReferencePicture.h"
#include "tests/world/StartedApp.h"
#include "tools/datagen/SampleLevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numbers>
#include <vector>

using namespace testing_support;

namespace
{
class SampleLevelPicture : public StartedAppFixture
{
protected:
    void WriteData() override
    {
        datagen::CDataSet set;
        ASSERT_TRUE(datagen::WriteSampleLevel(set)) << set.GetError();
    }
    void SetUp() override
    {
        StartedAppFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_pWorld->LoadLevel(datagen::kSampleLevelPath, 0, false));
    }
    float Aspect() const { return float(m_Width) / float(m_Height); }
    // Frames of the given length through the level's active camera, placed
    // at the view given, until the level has played three seconds: its
    // logic script plays the cut scene after a second and leaves it a
    // second later, and a new shadow has faded in.
    void Play(const CCameraView& camera, int milliseconds)
    {
        auto* level = dynamic_cast<CGameLevel*>(m_pWorld->GetCurrentLevelObject());
        ASSERT_NE(level, nullptr);
        while (level->GetLevelTime() < 3.0f)
        {
            // The cut scene's camera is the active one while it plays.
            auto* active = dynamic_cast<CGenericCam*>(level->GetActiveCamera());
            ASSERT_NE(active, nullptr);
            active->GetView() = camera;
            StartedAppFixture::Frame(milliseconds);
        }
        ASSERT_EQ(CCutScene::GetPlaying(), nullptr);
    }
    // The picture as it stands, shrunk for its reference.
    CPngPixels Picture()
    {
        const std::vector<uint32_t> pixels = Pixels();
        return DownscalePicture(uint32_t(m_Width), uint32_t(m_Height),
                                [&](int32_t x, int32_t y)
                                { return pixels[size_t(y) * size_t(m_Width) + size_t(x)]; });
    }
    ::testing::AssertionResult LooksAsBefore(const char* name)
    {
        return MatchesReferencePicture(TESSARO_REFERENCE_PICTURES, name, Picture(),
                                       ReferenceOutputFolder(), name);
    }
    // The mean luminance of the 5 x 5 pixels around a ground point.
    float Luminance(const CCameraView& camera, const CVector3& point)
    {
        const CVector3 screen = camera.ProjectToScreen(point, float(m_Width), float(m_Height));
        float sum = 0.0f;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
            {
                const uint32_t pixel = Pixel(int(screen.x) + dx, int(screen.y) + dy);
                sum += 0.299f * float(pixel >> 16 & 0xFF) + 0.587f * float(pixel >> 8 & 0xFF) +
                       0.114f * float(pixel & 0xFF);
            }
        return sum / 25.0f;
    }
};
} // namespace

// The sun shines down towards +x and +y, a quarter of a metre sideways
// along x for every metre down: a 4 m tree's shadow reaches a metre beyond
// its east face. Seen from straight above that face, past the tree's top,
// the sand is darker there than beside it.
TEST_F(SampleLevelPicture, ATreesShadowDarkensTheSandBeyondItAwayFromTheSun)
{
    const CVector3 tree = datagen::kSampleTreePositions[2];
    const float east = tree.x + datagen::kSampleTreeHalfSize;
    const CCameraView camera = CameraLookingDown({east + 2.0f, tree.y, 10.0f}, Aspect());
    Play(camera, 100);
    const float shaded = Luminance(camera, {east + 0.5f, tree.y, 0.0f});
    const float beyond = Luminance(camera, {east + 1.5f, tree.y, 0.0f});
    const float away = Luminance(camera, {east + 3.5f, tree.y, 0.0f});
    EXPECT_NEAR(beyond, away, 4.0f) << "the shadow ends a metre beyond the tree";
    EXPECT_LT(shaded, 0.7f * away) << "shaded " << shaded << ", sunlit " << away;
    EXPECT_GT(shaded, 0.2f * away) << "a shadow, not a hole";
    EXPECT_TRUE(LooksAsBefore("sample-level-tree-shadow"));
}

namespace
{
// The bench's view of the level: from the south-west and above.
CCameraView LevelFrameCamera(float aspect)
{
    CCameraView camera;
    camera.m_XForm.SetIdentity();
    camera.m_XForm.position = {40.0f, -30.0f, 40.0f};
    camera.m_XForm.LookAt({90.0f, 50.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    camera.SetFieldOfView(std::numbers::pi_v<float> / 2.0f);
    camera.SetAspectRatio(aspect);
    camera.m_Near = 1.0f;
    camera.m_Far = 1000.0f;
    return camera;
}

// How far up the ray through the pixel's middle climbs for each unit along
// it (the sine of its elevation), from the projection ProjectToScreen makes.
float RayRise(const CCameraView& camera, int width, int height, int x, int y)
{
    const float halfW = 0.5f * float(width), halfH = 0.5f * float(height);
    const float scale = std::max(halfW, halfH) / camera.GetTanHalfFov();
    const CVector3 view = {1.0f, (halfW - (float(x) + 0.5f)) / scale,
                           (halfH - (float(y) + 0.5f)) / scale};
    const CVector3 world = camera.m_XForm.RotateVector(view);
    return world.z / world.Length();
}
} // namespace

// The level draws its sky in place of clearing the picture: wherever the
// camera stands over the level and looks, the sky fills the view behind
// the ground, pale blue at the horizon and deeper above. Beyond the
// ground's edge a view down past it meets sky too, never the black of an
// uncleared picture.
TEST_F(SampleLevelPicture, TheSkyFillsTheViewBehindTheLevel)
{
    struct View
    {
        const char* name;
        CVector3 position;
        CVector3 target;
    };
    const View views[] = {
        {"the level's frame", {40.0f, -30.0f, 40.0f}, {90.0f, 50.0f, 0.0f}},
        {"up from the grass", {30.0f, 60.0f, 2.0f}, {40.0f, 60.0f, 100.0f}},
        {"out past the corner", {195.0f, 95.0f, 10.0f}, {300.0f, 200.0f, 10.0f}},
        {"down past the edge", {100.0f, -10.0f, 30.0f}, {100.0f, -100.0f, -20.0f}},
    };
    Play(LevelFrameCamera(Aspect()), 100);
    auto* level = dynamic_cast<CGameLevel*>(m_pWorld->GetCurrentLevelObject());
    auto* active = dynamic_cast<CGenericCam*>(level->GetActiveCamera());
    ASSERT_NE(active, nullptr);
    const auto channel = [](uint32_t pixel, int shift) { return int(pixel >> shift & 0xFF); };
    for (const View& view : views)
    {
        SCOPED_TRACE(view.name);
        CCameraView camera = LevelFrameCamera(Aspect());
        camera.m_XForm.position = view.position;
        camera.m_XForm.LookAt(view.target, {0.0f, 0.0f, 1.0f});
        active->GetView() = camera;
        StartedAppFixture::Frame(33);
        const std::vector<uint32_t> pixels = Pixels();
        size_t black = 0, sky = 0, notSky = 0;
        for (int y = 0; y < m_Height; ++y)
            for (int x = 0; x < m_Width; ++x)
            {
                const uint32_t pixel = pixels[size_t(y) * size_t(m_Width) + size_t(x)];
                black += std::max({channel(pixel, 16), channel(pixel, 8), channel(pixel, 0)}) < 0x20
                             ? 1
                             : 0;
                // Clear of the horizon, where the far ground meets it.
                if (RayRise(camera, m_Width, m_Height, x, y) < 0.02f)
                    continue;
                ++sky;
                notSky += channel(pixel, 0) > channel(pixel, 16) + 0x10 &&
                                  channel(pixel, 0) >= channel(pixel, 8) &&
                                  channel(pixel, 16) > 0x20
                              ? 0
                              : 1;
            }
        EXPECT_EQ(black, 0u) << "of " << pixels.size();
        EXPECT_GT(sky, pixels.size() / 10) << "the view shows the sky";
        EXPECT_EQ(notSky, 0u) << "of " << sky << " pixels above the horizon";
    }
}

// The level's frame as a developer first sees it, from the south-west and
// above (the frame bench_LevelFrame draws), once the crate has come to rest,
// the glow shows and the cut scene has played.
TEST_F(SampleLevelPicture, TheLevelsFrameLooksAsItsReferencePicture)
{
    Play(LevelFrameCamera(Aspect()), 33);
    EXPECT_TRUE(LooksAsBefore("sample-level"));
}
