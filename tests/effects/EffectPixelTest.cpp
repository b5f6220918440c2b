// A mesh's effects drawn through the real renderer on Mesa's offscreen GL:
// a particle system and a sprite on the effect points of a mesh-tool mesh,
// saved, loaded, carried and drawn.
#include "assets/SourceDataSet.h"
#include "core/Settings.h"
#include "core/math/CameraView.h"
#include "effects/EffectKinds.h"
#include "effects/ParticleModuleConstants.h"
#include "effects/ParticleSystem.h"
#include "mesh/AttachObjectCarrier.h"
#include "mesh/ShadedMesh.h"
#include "platform/Window.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxSurface.h"
#include "render/D3DDevice.h"
#include "render/D3DRasterizer.h"
#include "render/DynamicShader.h"
#include "render/RenderContext.h"
#include "tests/effects/ParticleFixture.h"
#include "tests/render/WindowedRasterizer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tools/meshtool/MeshTool.h"

#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

using PSD = CParticleSystemParamDef;

namespace
{
// Draws two mesh effects through the real rasterizer and checks single pixels of the finished
// picture. The fixture sets up the effect kinds, the folders, the data set and the window, and
// writes the particle definition into a temporary folder. The test then builds a panel mesh, saves
// it, loads it again, lets the carrier create the effects from it, ticks them and renders one
// pass. The definition must be on disk before the carrier reads the mesh, since the effect text
// names it only by file.
constexpr uint32_t kEffectWidth = 320;
constexpr uint32_t kEffectHeight = 200;

class EffectPixels : public particle_testing::ParticleFixture
{
protected:
    void SetUp() override
    {
        // The base comes first because m_Params and the particle definition used below belong to
        // it.
        ParticleFixture::SetUp();
        RegisterEffectKinds();
        m_PreviousFolder = std::filesystem::current_path();
        // Relative names such as "glow.psys" now resolve inside the temporary folder, so the
        // previous folder is kept for TearDown.
        std::filesystem::current_path(m_Folder.Path());
        CDynamicShader::SetDataRoot(m_Folder.Path().c_str());
        CDynamicShader::SetCacheFolder(m_Folder.Path().c_str());
        CSettings::SetActive(&m_Settings);
        m_DataSet = std::make_unique<CSourceDataSet>();
        m_DataSet->SetParamManager(m_Params.get());
        SetWorldDataSet(m_DataSet.get());
        // A fatal failure in the helper only leaves the helper; the macro makes SetUp stop too.
        // TearDown still runs then, so it has to cope with a null mesh and rasterizer.
        ASSERT_NO_FATAL_FAILURE(testing_support::StartWindowedRasterizer(
            "effects", kEffectWidth, kEffectHeight, m_Window, m_Settings, m_Rasterizer));
    }
    void TearDown() override
    {
        // The carrier was given a raw pointer to the mesh, so it lets go first. The global data
        // set pointer is cleared before its object dies, and the rasterizer goes before the window
        // it was started on.
        m_Carrier.Release();
        m_Mesh.reset();
        SetWorldDataSet(nullptr);
        m_DataSet.reset();
        m_Rasterizer.reset();
        m_Window.Destroy();
        CSettings::SetActive(nullptr);
        CDynamicShader::SetDataRoot(nullptr);
        CDynamicShader::SetCacheFolder(nullptr);
        std::filesystem::current_path(m_PreviousFolder);
        UnregisterEffectKinds();
        ParticleFixture::TearDown();
    }

    // "glow.psys": red half-size particles that stay where they are born,
    // within 0.2 of their emitter.
    void WriteGlow()
    {
        void* definition = MakeDefinition({"StandardRenderer", "VolumeGenerator"});
        Store(m_pDef->MaterialField(definition, PSD::kColorRange1), 0xFFFF0000u);
        Store(m_pDef->MaterialField(definition, PSD::kColorRange2), 0xFFFF0000u);
        Store(m_pDef->SpawnField(definition, PSD::kParticleSize), 0.5f);
        Store(m_pDef->SpawnField(definition, PSD::kLifeSpan), 2.0f);
        auto* generatorDef = ConstantsDef("VolumeGenerator");
        void* constants = Constants(definition, "VolumeGenerator");
        using namespace ParticleGeneratorMembers;
        // Births are spread over a box of 0.4 per side around the emitter, so the red patch stays
        // close to the effect point.
        Store(ParamOffset(constants, generatorDef->Offset(kEmitBox)),
              CBox{{-0.2f, -0.2f, -0.2f}, {0.2f, 0.2f, 0.2f}});
        auto* velocityDef = dynamic_cast<CParticleConstantsParamDef*>(
            generatorDef->GetMemberDef(nullptr, kVelocityEnvelope));
        // The boundary box sits inside the nested velocity envelope, so its address is the sum of
        // two offsets: the envelope within the constants and the box within the envelope. A box of
        // zero size leaves zero as the sole velocity.
        Store(
            ParamOffset(constants, generatorDef->Offset(kVelocityEnvelope) +
                                       velocityDef->Offset(ParticleVelocityMembers::kBoundaryBox)),
            CBox{{0, 0, 0}, {0, 0, 0}});
        SetConstantFunction(ParamOffset(constants, generatorDef->Offset(kTiming)), 1.0f);
        std::string text;
        WriteParameterText(m_pDef, definition, text);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before anything loads it.
        std::ofstream("glow.psys") << text;
    }

    uint32_t Pixel(int32_t x, int32_t y)
    {
        return testing_support::PicturePixel(*m_Rasterizer, x, y);
    }

    testing_support::TempDir m_Folder;
    std::filesystem::path m_PreviousFolder;
    std::unique_ptr<CSourceDataSet> m_DataSet;
    testing_support::LogCapture m_Log;
    CSettings m_Settings;
    platform::Window m_Window;
    std::unique_ptr<CD3DRasterizer> m_Rasterizer;
    std::unique_ptr<CShadedMesh> m_Mesh;
    CAttachObjectCarrier m_Carrier;
};
} // namespace

// The particle effect's red shows around its point, the sprite's colorOn
// green over its own; elsewhere the black clear stays.
TEST_F(EffectPixels, ParticlesAndSpriteShowAtTheirPoints)
{
    WriteGlow();
    mesh_tool::UIMeshDesc desc;
    // Panels seen from the camera at -x: y runs to the left. The effect
    // points stand half a unit in front of their panels.
    mesh_tool::UIPanel spark{"spark", {}, 2.0f, 0.0f, 1.0f, 0xFF000000u};
    spark.effects = {{"type = particlesystem, source = glow.psys", {-0.5f, 0.0f, 0.0f}}};
    mesh_tool::UIPanel badge{"badge", {}, -2.0f, 0.0f, 1.0f, 0xFFFFFFFFu};
    badge.effects = {{"type = sprite, colorOn = 0, 255, 0, 255", {-0.5f, 0.0f, 0.0f}}};
    desc.panels = {spark, badge};
    const std::string path = (m_Folder.Path() / "effects.mesh").string();
    ASSERT_TRUE(mesh_tool::BuildUIMesh(desc)->SaveToFile(path.c_str(), true));
    m_Mesh = std::make_unique<CShadedMesh>();
    // The mesh in use comes from the file, so the effect texts and points must survive the round
    // trip.
    ASSERT_TRUE(m_Mesh->LoadFromFile(path.c_str(), true));
    ASSERT_TRUE(m_Carrier.InitFromMesh(m_Mesh.get()));
    ASSERT_EQ(m_Carrier.GetAttachedObjects().size(), 2u);
    // 20 steps of 0.05 make 1.0, half the life span of 2.0, so particles born on the way are still
    // alive when drawn.
    for (int i = 0; i < 20; ++i)
        m_Carrier.Tick(0.05f);

    CRenderContext context;
    context.Init(m_Rasterizer.get(), nullptr);
    CCameraView camera;
    camera.m_XForm.SetIdentity();
    camera.m_XForm.position = {-10.0f, 0.0f, 0.0f};
    camera.SetFieldOfView(std::numbers::pi_v<float> / 2.0f);
    camera.SetAspectRatio(float(kEffectWidth) / float(kEffectHeight));
    camera.m_Near = 1.0f;
    camera.m_Far = 100.0f;
    context.SetCameraAndViewport(camera, nullptr);
    m_Rasterizer->SetCullMode(false);
    ASSERT_TRUE(context.BeginPass(nullptr, nullptr, true));
    context.Clear(true, true, 0xFF000000);
    // The test asks the carrier alone to draw, not m_Mesh.
    m_Carrier.Render(context, nullptr);
    context.EndPass();
    context.DetachRasterizer();

    // 90 degrees over 320 pixels: one unit at depth 9.5 is about 17 pixels;
    // the spark's point is left of the centre, the badge's right.
    const int32_t middle = int32_t(kEffectHeight / 2);
    // The points lie at y = 2 and y = -2, at depth 10 - 0.5 = 9.5. Half the width, 160 pixels,
    // covers 9.5 units there, so 2 * 160 / 9.5 is about 34 pixels from the centre.
    const uint32_t sparkPixel = Pixel(int32_t(kEffectWidth / 2) - 34, middle);
    const uint32_t badgePixel = Pixel(int32_t(kEffectWidth / 2) + 34, middle);
    EXPECT_GE(sparkPixel >> 16, 0xC0u) << std::hex << sparkPixel;
    EXPECT_LE(sparkPixel & 0xFFFFu, 0x2020u) << std::hex << sparkPixel;
    EXPECT_GE((badgePixel >> 8) & 0xFF, 0xC0u) << std::hex << badgePixel;
    EXPECT_LE(badgePixel & 0xFF00FFu, 0x200020u) << std::hex << badgePixel;
    // The clear colour 0xFF000000 reads back as 0, so a picture pixel carries no alpha and the
    // shift by 16 above yields red alone.
    EXPECT_EQ(Pixel(int32_t(kEffectWidth / 2), 10), 0u);
}
