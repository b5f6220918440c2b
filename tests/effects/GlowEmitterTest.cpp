// Glows on a mesh-tool mesh's attach point, drawn through the real renderer
// on Mesa's offscreen GL with a Targa texture written by the bitmap library.
#include "effects/GlowEmitter.h"
#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "assets/bitmap/ImageFormats.h"
#include "assets/bitmap/OMGenericDibImpl.h"
#include "core/GameClock.h"
#include "core/GameObject.h"
#include "core/Settings.h"
#include "core/math/CameraView.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "physics/CollisionBody.h"
#include "physics/PhysicsWorld.h"
#include "physics/objects/Body.h"
#include "platform/Window.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxSurface.h"
#include "render/D3DDevice.h"
#include "render/D3DRasterizer.h"
#include "render/DynamicShader.h"
#include "render/RenderContext.h"
#include "tests/physics/PhysicsTestSupport.h"
#include "tests/render/WindowedRasterizer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/StandInLevel.h"
#include "tests/support/TempDir.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>

namespace
{
// Checks when a glow is visible, how it fades with distance and time, and what blocks it. Each
// test initialises glows on the fixture's mesh instance, and most then step through frames at
// chosen times. A frame sets the clock, renders the glow for its visibility and then updates all
// glows, which draws them; the second step depends on the first. The list of glows and the master
// fade are static state of CGlowEmitter, so the fixture resets them before and after each test.
constexpr uint32_t kGlowWidth = 320;
constexpr uint32_t kGlowHeight = 200;

class Glows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CGlowEmitter::ResetShared();
        // The clock reads m_Time through this pointer, so a test moves game time just by assigning
        // the member.
        SetCurrentGameTimeSource(&m_Time);
        m_Params.RegisterBasicTypes();
        SetParamManager(&m_Params);
        m_PreviousFolder = std::filesystem::current_path();
        std::filesystem::current_path(m_Folder.Path());
        CDynamicShader::SetDataRoot(m_Folder.Path().c_str());
        CDynamicShader::SetCacheFolder(m_Folder.Path().c_str());
        CSettings::SetActive(&m_Settings);
        m_DataSet.SetParamManager(&m_Params);
        SetWorldDataSet(&m_DataSet);
        // Must follow the change of folder, as the texture is written to a relative path.
        WriteWhiteTexture();
        ASSERT_NO_FATAL_FAILURE(testing_support::StartWindowedRasterizer(
            "glows", kGlowWidth, kGlowHeight, m_Window, m_Settings, m_Rasterizer));
        mesh_tool::PhysicsMeshDesc mesh;
        mesh.attachPoints = {{mesh_tool::PhysicsAttachPoint::EKind::kString,
                              "glow = white.tga\nfov = 10\nsize = 0.1"}};
        m_Mesh = mesh_tool::BuildPhysicsMesh(mesh);
        m_Instance.Init(m_Mesh.get(), nullptr, nullptr);
    }
    void TearDown() override
    {
        // The rasterizer goes before its window, and the global pointers to fixture members are
        // cleared while those members still exist. The old folder is restored before m_Folder is
        // destroyed along with the fixture.
        m_Rasterizer.reset();
        m_Window.Destroy();
        SetWorldDataSet(nullptr);
        CSettings::SetActive(nullptr);
        CDynamicShader::SetDataRoot(nullptr);
        CDynamicShader::SetCacheFolder(nullptr);
        std::filesystem::current_path(m_PreviousFolder);
        SetParamManager(nullptr);
        SetCurrentGameTimeSource(nullptr);
        CGlowEmitter::ResetShared();
    }

    // Writes the texture under data/textures, the folder in which a glow looks up the bare name
    // from its text.
    static void WriteWhiteTexture()
    {
        OMGenericDibImpl dib;
        dib.CreatePixels(4, 4, 24);
        // A row is 4 pixels of 3 bytes, hence 12 bytes to fill.
        for (int y = 0; y < 4; ++y)
            std::fill(dib.GetRow(y), dib.GetRow(y) + 12, uint8_t(255));
        const std::vector<uint8_t> bytes = WriteTargaImage(dib, false);
        std::filesystem::create_directories("data/textures");
        std::ofstream("data/textures/white.tga", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // One frame at the time from a camera at x looking along +x: the
    // visibility pass reaches the glow, the glow pass draws.
    void Frame(CGlowEmitter& glow, double time, float cameraX = -10.0f)
    {
        // The time is set before any rendering, because fades and visibility checks work from the
        // time passed since earlier frames.
        m_Time = time;
        CRenderContext context;
        context.Init(m_Rasterizer.get(), nullptr);
        CCameraView camera;
        camera.m_XForm.SetIdentity();
        camera.m_XForm.position = {cameraX, 0.0f, 0.0f};
        camera.SetFieldOfView(std::numbers::pi_v<float> / 2.0f);
        camera.SetAspectRatio(float(kGlowWidth) / float(kGlowHeight));
        camera.m_Near = 1.0f;
        // The far plane lies beyond the 150 units used by the tests, so a distant glow is hidden
        // by its range and not by clipping.
        camera.m_Far = 500.0f;
        context.SetCameraAndViewport(camera, nullptr);
        m_Rasterizer->SetCullMode(false);
        // A failure here returns from Frame only; the calling test carries on.
        ASSERT_TRUE(context.BeginPass(nullptr, nullptr, true));
        context.Clear(true, true, 0xFF000000);
        glow.Render(context);
        // Has to follow Render within the same frame: a glow that was not rendered since the last
        // update is taken as hidden.
        CGlowEmitter::UpdateAll(context);
        context.EndPass();
        context.DetachRasterizer();
    }

    uint32_t Pixel(int32_t x, int32_t y)
    {
        return testing_support::PicturePixel(*m_Rasterizer, x, y);
    }

    double m_Time = 0.0;
    testing_support::TempDir m_Folder;
    std::filesystem::path m_PreviousFolder;
    CParamManager m_Params;
    CSourceDataSet m_DataSet;
    CSettings m_Settings;
    platform::Window m_Window;
    std::unique_ptr<CD3DRasterizer> m_Rasterizer;
    std::unique_ptr<CShadedMesh> m_Mesh;
    // Declared after m_Mesh, whose raw pointer it is given, so it is destroyed before the mesh.
    CMeshInstance m_Instance;
};
} // namespace

TEST_F(Glows, DistanceFadesAndSettings)
{
    // Defaults: MaxRange 100, FadeRange 75, inverse span 1 / 25.
    const float span = 1.0f / 25.0f;
    // Pairs of distance and expected factor. Beyond 75 the factor falls linearly: 87.5 gives 1 -
    // 12.5 / 25 = 0.5, and from 100 on it is 0. Close to the eye it falls again: 0.3 gives 0.2,
    // and 0.25 or less gives 0.
    const float cases[][2] = {{87.5f, 0.5f}, {100.0f, 0.0f}, {150.0f, 0.0f}, {50.0f, 1.0f},
                              {0.3f, 0.2f},  {0.25f, 0.0f},  {0.1f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(CGlowEmitter::DistanceFactor(c[0], 75.0f, span), c[1], 1e-5f) << c[0];

    CGlowEmitter defaults;
    ASSERT_TRUE(defaults.Init(0, &m_Instance, 0, "glow = white.tga"));
    EXPECT_FLOAT_EQ(defaults.GetMaxRange(), 100.0f);
    EXPECT_FLOAT_EQ(defaults.GetFadeRange(), 75.0f);
    EXPECT_FLOAT_EQ(defaults.GetInverseFadeSpan(), span);
    CGlowEmitter even;
    ASSERT_TRUE(even.Init(0, &m_Instance, 0, "glow = white.tga\nMaxRange = 40\nFadeRange = 40"));
    // With both ranges at 40 the span is 0 and has no inverse; 0 is stored in its place, and
    // distances inside the fade range still get the full factor.
    EXPECT_EQ(even.GetInverseFadeSpan(), 0.0f);
    EXPECT_EQ(CGlowEmitter::DistanceFactor(39.0f, 40.0f, 0.0f), 1.0f);
    EXPECT_EQ(CGlowEmitter::GetGlows().size(), 2u);

    // No "glow" value, or a texture that is not there: not a glow.
    testing_support::LogCapture log;
    CGlowEmitter none;
    EXPECT_FALSE(none.Init(0, &m_Instance, 0, "size = 2"));
    CGlowEmitter missing;
    EXPECT_FALSE(missing.Init(0, &m_Instance, 0, "glow = nothing.tga"));
    EXPECT_TRUE(log.Contains("CGlowEmitter::Init Texture data/textures/nothing.tga Not Found!"));
    // A failed Init must not add to the shared list, so the count stays at the two glows above.
    EXPECT_EQ(CGlowEmitter::GetGlows().size(), 2u);
}

TEST_F(Glows, AWhiteGlowShowsAtItsCentreAndFades)
{
    CGlowEmitter glow;
    ASSERT_TRUE(glow.Init(0, &m_Instance, 0, "glow = white.tga\nfov = 10\nsize = 0.1"));
    // The first frame shows the glow at full strength at once, with no fade in.
    Frame(glow, 1.0);
    EXPECT_EQ(glow.GetVisibility(), 1.0f);
    EXPECT_GE(Pixel(kGlowWidth / 2, kGlowHeight / 2), 0xE0E0E0u)
        << std::hex << Pixel(kGlowWidth / 2, kGlowHeight / 2);
    EXPECT_EQ(Pixel(5, 5), 0u);

    // Out of range from 150 units: the next check hides it, over 1/6 s.
    Frame(glow, 1.5, -150.0f);
    EXPECT_EQ(glow.GetTargetVisibility(), 0.0f);
    EXPECT_EQ(glow.GetVisibility(), 0.0f) << "half a second is longer than the fade";
    Frame(glow, 2.0);
    EXPECT_EQ(glow.GetTargetVisibility(), 1.0f);
    EXPECT_EQ(glow.GetVisibility(), 1.0f);
    // Checks come about every 0.35 s: a blocked glow fades by 6 a second.
    Frame(glow, 2.3, -150.0f);
    EXPECT_EQ(glow.GetVisibility(), 1.0f) << "no check yet";
    // 0.4 s after the check at 2.0 a new one is due and finds the glow out of range. The fade
    // covers the 0.1 s since the last frame: 1 - 0.1 * 6 = 0.4.
    Frame(glow, 2.4, -150.0f);
    EXPECT_EQ(glow.GetTargetVisibility(), 0.0f);
    EXPECT_NEAR(glow.GetVisibility(), 0.4f, 1e-3f);
    // A further 1/15 s takes off 6 / 15 = 0.4, exactly the rest.
    Frame(glow, 2.4 + 1.0 / 15.0, -150.0f);
    EXPECT_EQ(glow.GetVisibility(), 0.0f);

    // The master fade: after a rate of -1 nothing shows within a second.
    Frame(glow, 3.0);
    Frame(glow, 3.2);
    EXPECT_EQ(glow.GetVisibility(), 1.0f);
    CGlowEmitter::SetGlowFadeRate(-1.0f);
    // One second after the frame at 3.2, so a rate of -1 brings the master fade from 1 down to 0.
    Frame(glow, 4.2);
    EXPECT_EQ(CGlowEmitter::GetMasterFade(), 0.0f);
    EXPECT_EQ(Pixel(kGlowWidth / 2, kGlowHeight / 2), 0u);
    Frame(glow, 6.0);
    EXPECT_EQ(Pixel(kGlowWidth / 2, kGlowHeight / 2), 0u) << "hidden until a positive rate";
    // A frame the visibility pass missed hides it at once.
    CGlowEmitter::SetGlowFadeRate(1.0f);
    // 1.5 s at a rate of 1 would add 1.5; the master fade stops at 1.
    Frame(glow, 7.5);
    EXPECT_EQ(CGlowEmitter::GetMasterFade(), 1.0f);
    m_Time = 7.6;
    CRenderContext context;
    context.Init(m_Rasterizer.get(), nullptr);
    // Updates without calling Render on the glow first. Only 0.1 s has passed, so the usual fade
    // would leave 0.4; the expected 0 shows that the glow is cut off without a fade.
    CGlowEmitter::UpdateAll(context);
    context.DetachRasterizer();
    EXPECT_EQ(glow.GetVisibility(), 0.0f);
}

// The occlusion ray from the eye passes by the current avatar body of the
// level's player, as the player does not block its own view, and by no
// other body.
TEST_F(Glows, TheOcclusionRayPassesByThePlayersAvatarBodyOnly)
{
    physics_test::WorldScope physics;
    test_support::StandInLevelHost host;
    // The level only points to the world; physics is declared before host and so outlives it.
    host.m_Level.m_pPhysics = &physics.World();
    // A sphere of a moving body of its own index, on the line from the eye
    // at x = -10 to the glow at the origin.
    auto sphere = [&](float x, uint32_t index)
    {
        auto* body = static_cast<OMCollisionBody*>(physics.World().CreateCollisionBody(0));
        body->SetKind(kBodyDynamicRigid);
        // With radius 1, the sphere at -5 spans -6 to -4 and the one at -3 spans -4 to -2, so both
        // lie wholly between the eye and the glow.
        body->SetShape(physics.World().CreateSphereShape({x, 0.0f, 0.0f}, 1.0f));
        body->SetCollisionClass(MakeCollisionClass(kCollisionTypeDynamic, index));
        return body;
    };
    CGameObject player;
    CBody avatar;
    avatar.SetBody(sphere(-5.0f, 5));
    CBody other;
    host.m_Avatars = {static_cast<CAIGameObject*>(&avatar)};

    CGlowEmitter glow;
    ASSERT_TRUE(glow.Init(0, &m_Instance, 0, "glow = white.tga\nfov = 10\nsize = 0.1"));
    // The glow's offset from the origin must stay below the sphere radius of 1, or the ray could
    // miss the spheres and the cases would prove nothing.
    ASSERT_LT(glow.GetTransform().position.Length(), 0.5f);
    struct Case
    {
        const char* what;
        bool hasPlayer;
        bool otherBetween;
        bool shown;
    } cases[] = {
        {"the avatar alone between", true, false, true},
        {"no player: its body blocks as any other", false, false, false},
        {"another body between too", true, true, false},
        {"the other body gone", true, false, true},
    };
    double time = 1.0;
    for (const Case& c : cases)
    {
        host.m_Level.m_pPlayer = c.hasPlayer ? &player : nullptr;
        other.SetBody(c.otherBetween ? sphere(-3.0f, 6) : nullptr);
        Frame(glow, time);
        // A full second exceeds the 0.35 s or so between checks, so each case gets a ray of its
        // own. The target is compared, not the visibility, because it holds the result of the
        // check before any fading.
        time += 1.0;
        EXPECT_EQ(glow.GetTargetVisibility(), c.shown ? 1.0f : 0.0f) << c.what;
    }
}
