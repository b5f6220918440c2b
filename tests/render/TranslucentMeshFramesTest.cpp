// Translucent mesh instances drawn on both roads on Mesa's software GL: the
// software road (an unprepared mesh, face by face) and the hardware road (a
// prepared mesh, batch by batch with the generated shaders) must blend the
// same picture over what lies behind.
#include "core/math/XForm.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "render/D3DRasterizer.h"
#include "render/RenderContext.h"
#include "render/RenderableSource.h"
#include "tests/render/MeshFramesScene.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <tuple>
#include <vector>

using testing_support::Channel;
using testing_support::Difference;
using testing_support::Frame;
using testing_support::PixelAt;

namespace
{
// Away from the origin, so that both roads must place the mesh by its
// instance's world transform.
const CVector3 kTranslucentPlace = {2.0f, -1.0f, 3.0f};

// The quad's checker colours and the colours its owner clears to.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kDarkGrey = 0x202020;
constexpr uint32_t kBlue = 0x0000FF;
// The cube's two materials: wood (opaque) and glass (alpha 0x80).
constexpr uint32_t kWoodA = 0x8B5A2B, kWoodB = 0x6B4226;
constexpr uint32_t kGlassA = 0x80C0FF, kGlassB = 0xA0E0FF;
constexpr int kGlassAlpha = 0x80;

// `over` drawn with alpha `alpha` (0 to 255) on top of `under`.
uint32_t Blend(uint32_t over, uint32_t under, int alpha)
{
    uint32_t out = 0;
    for (int shift : {0, 8, 16})
    {
        const int c =
            (Channel(over, shift) * alpha + Channel(under, shift) * (255 - alpha) + 127) / 255;
        out |= uint32_t(c) << shift;
    }
    return out;
}

class TranslucentMeshFrames : public testing_support::MeshFramesFixture
{
protected:
    // The mesh tool's shape, changed by `adjust`, with its section table,
    // instanced while the rasterizer runs: prepared for the hardware road.
    void InstancePrepared(mesh_tool::EShape shape, std::unique_ptr<CShadedMesh>& mesh,
                          CMeshInstance& instance, void (*adjust)(CShadedMesh&) = nullptr)
    {
        mesh = mesh_tool::BuildShape(shape);
        if (adjust)
            adjust(*mesh);
        mesh->ProcessGeometryTree(false, -1.0f, 20, -1);
        instance.Init(mesh.get(), nullptr, nullptr);
        ASSERT_NE(mesh->m_pGeometry, nullptr);
        ASSERT_FALSE(m_Rasterizer->RequiresSoftwareRendering(mesh.get()));
    }

    // One pass over a cleared target: `submit` hands the instances to the
    // context; `beforeFlush` receives the frame as it is before the pass's
    // render lists are drawn. Answers the frame after the pass.
    template <typename Submit>
    Frame DrawPass(CRenderContext& context, uint32_t background, Submit submit,
                   Frame* beforeFlush = nullptr)
    {
        EXPECT_TRUE(context.BeginPass(nullptr, nullptr, true));
        context.Clear(true, true, 0xFF000000u | background);
        submit();
        if (beforeFlush)
            *beforeFlush = ReadFrame();
        context.EndPass();
        return ReadFrame();
    }
};

// The scene's quad at opacity 0.5 in front of a cleared blue target: with
// translucent draws deferred, on both roads nothing is drawn until the pass
// ends; without, it is drawn at once. Either way the checker ends up blended
// at alpha 127 over the blue.
TEST_F(TranslucentMeshFrames, HalfOpaqueQuadBlendsTheSameOnBothRoads)
{
    testing_support::QuadScene reference;
    ASSERT_NO_FATAL_FAILURE(StartWithSoftwareQuad(reference, kTranslucentPlace));
    CRenderContext& context = reference.Context;
    reference.Instance.SetOpacity(0.5f);

    std::unique_ptr<CShadedMesh> mesh;
    CMeshInstance instance;
    ASSERT_NO_FATAL_FAILURE(InstancePrepared(mesh_tool::EShape::kTexturedQuad, mesh, instance));
    ASSERT_NO_FATAL_FAILURE(PlaceLitWhite(instance, kTranslucentPlace));
    instance.SetOpacity(0.5f);

    for (const bool defer : {true, false})
    {
        SCOPED_TRACE(defer ? "deferred" : "drawn at once");
        context.SetDeferTranslucent(defer);
        Frame softwareBefore, hardwareBefore;
        const Frame software = DrawPass(
            context, kBlue, [&] { context.SubmitMeshInstance(&reference.Instance); },
            &softwareBefore);
        const Frame hardware = DrawPass(
            context, kBlue, [&] { context.SubmitMeshInstance(&instance); }, &hardwareBefore);
        EXPECT_EQ(context.m_LastMeshFlags, defer ? 21u : 3u);

        for (const auto& [name, before, after] :
             {std::tuple{"software", &softwareBefore, &software},
              std::tuple{"hardware", &hardwareBefore, &hardware}})
        {
            SCOPED_TRACE(name);
            EXPECT_EQ(PixelAt(*before, 160, 100) == kBlue, defer) << "drawn before the flush";
            EXPECT_EQ(PixelAt(*after, 160, 100 - 30), kBlue) << "above the quad";
            EXPECT_EQ(PixelAt(*after, 160 + 30, 100), kBlue) << "beside the quad";
            // Cells 8 pixels wide alternate between white and dark grey,
            // each blended at alpha 127 over the blue.
            const uint32_t white = Blend(kWhite, kBlue, 127);
            const uint32_t grey = Blend(kDarkGrey, kBlue, 127);
            const bool firstWhite = Difference(PixelAt(*after, 148, 88), white) <= 4;
            for (const auto& [x, y, sameAsFirst] :
                 {std::tuple{148, 88, true}, std::tuple{156, 88, false}, std::tuple{148, 96, false},
                  std::tuple{156, 96, true}, std::tuple{172, 112, true}})
            {
                const uint32_t pixel = PixelAt(*after, x, y);
                const uint32_t expected = firstWhite == sameAsFirst ? white : grey;
                EXPECT_LE(Difference(pixel, expected), 4)
                    << x << ", " << y << std::hex << ": " << pixel << ", not " << expected;
            }
        }
        EXPECT_EQ(testing_support::CountDifferences(software, hardware, 24, 8), 0);
    }
}

// Scenes mix the roads: a half-opaque quad of one road one unit behind an
// opaque quad of the other is hidden by it wherever they overlap, however
// the two roads work out their depths. Alone, the far quad shows.
TEST_F(TranslucentMeshFrames, AQuadBehindAnotherRoadsQuadIsHidden)
{
    testing_support::QuadScene scene;
    ASSERT_NO_FATAL_FAILURE(StartWithSoftwareQuad(scene, kTranslucentPlace));
    CRenderContext& context = scene.Context;
    context.SetDeferTranslucent(true);
    std::unique_ptr<CShadedMesh> mesh;
    CMeshInstance prepared;
    ASSERT_NO_FATAL_FAILURE(InstancePrepared(mesh_tool::EShape::kTexturedQuad, mesh, prepared));

    const CVector3 behind = kTranslucentPlace + CVector3{0.0f, 0.0f, 1.0f};
    for (const bool softwareNear : {true, false})
    {
        SCOPED_TRACE(softwareNear ? "software in front" : "hardware in front");
        CMeshInstance& nearQuad = softwareNear ? scene.Instance : prepared;
        CMeshInstance& farQuad = softwareNear ? prepared : scene.Instance;
        ASSERT_NO_FATAL_FAILURE(PlaceLitWhite(nearQuad, kTranslucentPlace));
        ASSERT_NO_FATAL_FAILURE(PlaceLitWhite(farQuad, behind));
        nearQuad.SetOpacity(1.0f);
        farQuad.SetOpacity(0.5f);

        const Frame alone =
            DrawPass(context, kBlue, [&] { context.SubmitMeshInstance(&nearQuad); });
        const Frame both = DrawPass(context, kBlue,
                                    [&]
                                    {
                                        context.SubmitMeshInstance(&farQuad);
                                        context.SubmitMeshInstance(&nearQuad);
                                    });
        const Frame farAlone =
            DrawPass(context, kBlue, [&] { context.SubmitMeshInstance(&farQuad); });
        EXPECT_NE(PixelAt(farAlone, 160, 100), kBlue) << "the far quad draws";
        EXPECT_EQ(testing_support::CountDifferences(alone, both, 24, 8), 0);
    }
}

// The glass of the mesh tool's cube sorted face by face (blend mode 0x300)
// and drawn from both sides: the glass sides behind show through the glass
// side in front, and both roads must draw them first.
void SortTwoSidedGlass(CShadedMesh& cube)
{
    CMaterial* glass = cube.GetMaterial(1);
    ASSERT_NE(glass, nullptr);
    glass->SetBlendState(0x300, 0x40, 0, true);
    cube.UpdateMaterialFlags();
    ASSERT_NE(cube.m_RenderFlags & CRenderableSource::kFlagTranslucent, 0u);
}

// Every channel within the range the candidates span, give or take
// `tolerance`.
bool WithinRange(uint32_t pixel, const std::vector<uint32_t>& candidates, int tolerance = 10)
{
    for (int shift : {0, 8, 16})
    {
        int low = 255, high = 0;
        for (uint32_t candidate : candidates)
        {
            low = std::min(low, Channel(candidate, shift));
            high = std::max(high, Channel(candidate, shift));
        }
        const int c = Channel(pixel, shift);
        if (c < low - tolerance || c > high + tolerance)
            return false;
    }
    return true;
}

// The mesh tool's two-material cube turned 45 degrees about the world's x
// axis (the picture's vertical) in front of the camera, its sides facing
// out: the wood side +y fills the left half of the picture, the glass side
// -z the right half, and the sides behind them are not drawn.
// Wood draws at the instance's opacity, glass at its texels' alpha 0x80
// times that opacity, both over the cleared target. Glass is alpha-tested
// with reference 0x40, which rises towards 255 as the instance fades
// (trunc(255 + (64 - 255) x opacity)): a fading cube's glass erodes, the
// same way on both roads, while the wood (no texture alpha, so no alpha
// test) fades whole.
struct CubeCase
{
    float opacity;
    bool sortedGlass; // see SortTwoSidedGlass
    bool glassShows;
};

class TwoMaterialCubeFrames : public TranslucentMeshFrames,
                              public ::testing::WithParamInterface<CubeCase>
{
};

TEST_P(TwoMaterialCubeFrames, ShowsTheSamePictureOnBothRoads)
{
    const float opacity = GetParam().opacity;
    void (*adjust)(CShadedMesh&) = GetParam().sortedGlass ? SortTwoSidedGlass : nullptr;
    // Before the rasterizer starts: the software road's copy.
    std::unique_ptr<CShadedMesh> softwareMesh =
        mesh_tool::BuildShape(mesh_tool::EShape::kTwoMaterialCube);
    if (adjust)
    {
        ASSERT_NO_FATAL_FAILURE(adjust(*softwareMesh));
    }
    CMeshInstance softwareCube;
    softwareCube.Init(softwareMesh.get(), nullptr, nullptr);
    softwareCube.EnableVertexState(true);
    ASSERT_NO_FATAL_FAILURE(StartWindowed());

    std::unique_ptr<CShadedMesh> mesh;
    CMeshInstance cube;
    ASSERT_NO_FATAL_FAILURE(
        InstancePrepared(mesh_tool::EShape::kTwoMaterialCube, mesh, cube, adjust));
    ASSERT_TRUE(m_Rasterizer->RequiresSoftwareRendering(softwareMesh.get()));

    // Centred where the quad scene's camera looks, six units away.
    const float s = std::sqrt(0.5f);
    CXForm turn;
    turn.SetIdentity();
    turn.orientation.row[1] = {0.0f, s, -s};
    turn.orientation.row[2] = {0.0f, s, s};
    turn.position = kTranslucentPlace + CVector3{0.5f, 0.5f, 1.0f};
    for (CMeshInstance* instance : {&softwareCube, &cube})
    {
        ASSERT_NO_FATAL_FAILURE(PlaceLitWhite(*instance, {}));
        instance->SetLocalMatrix(turn);
        instance->SetOpacity(opacity);
        // The lid and the tag stay out of the picture.
        for (const CMeshInstance::ChildEntry& child : instance->m_Children)
            if (child.m_pInstance)
                child.m_pInstance->SetVisibleTree(false, true);
    }

    CRenderContext context;
    context.Init(m_Rasterizer.get(), nullptr);
    context.SetCameraAndViewport(QuadCamera(kTranslucentPlace), nullptr);
    context.m_LightingTime = 1.0f;
    context.SetDeferTranslucent(true);

    const Frame software =
        DrawPass(context, kBlue, [&] { context.SubmitMeshInstance(&softwareCube); });
    const Frame hardware = DrawPass(context, kBlue, [&] { context.SubmitMeshInstance(&cube); });

    // The front edge runs down the middle; the sides reach about 37 pixels
    // either way and 35 up and down.
    const int glassAlpha = int(float(kGlassAlpha) * opacity);
    const int woodAlpha = int(255.0f * opacity);
    std::vector<uint32_t> glass;
    for (uint32_t front : {kGlassA, kGlassB})
    {
        if (!GetParam().glassShows)
            glass.push_back(kBlue);
        else if (!GetParam().sortedGlass)
            glass.push_back(Blend(front, kBlue, glassAlpha));
        else
            for (uint32_t back : {kGlassA, kGlassB})
                glass.push_back(Blend(front, Blend(back, kBlue, glassAlpha), glassAlpha));
    }
    const std::vector<uint32_t> wood = {Blend(kWoodA, kBlue, woodAlpha),
                                        Blend(kWoodB, kBlue, woodAlpha)};
    for (const auto& [name, frame] :
         {std::tuple{"software", &software}, std::tuple{"hardware", &hardware}})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(PixelAt(*frame, 160, 100 - 60), kBlue) << "above the cube";
        EXPECT_EQ(PixelAt(*frame, 160 + 60, 100), kBlue) << "beside the cube";
        for (int32_t y : {80, 100, 120})
        {
            const uint32_t left = PixelAt(*frame, 140, y);
            const uint32_t right = PixelAt(*frame, 180, y);
            EXPECT_TRUE(WithinRange(left, wood)) << y << std::hex << ": " << left;
            EXPECT_TRUE(WithinRange(right, glass)) << y << std::hex << ": " << right;
        }
    }
    EXPECT_EQ(testing_support::CountDifferences(software, hardware, 56, 8), 0);
}

// At 0.9 the glass's texels still pass (115 against the reference 83); at
// 0.75 (96 against 111), 0.5 (64 against 159) and 0.2 they do not.
// Sorted glass is drawn at full opacity only: a
// faded instance with sorted faces draws its other batches first on the
// hardware road, writing depth, so that glass behind them is hidden there
// while the software road sorts every face of the instance together.
INSTANTIATE_TEST_SUITE_P(Opacities, TwoMaterialCubeFrames,
                         ::testing::Values(CubeCase{1.0f, false, true}, CubeCase{0.9f, false, true},
                                           CubeCase{0.75f, false, false},
                                           CubeCase{0.5f, false, false},
                                           CubeCase{0.2f, false, false},
                                           CubeCase{1.0f, true, true}));
} // namespace
