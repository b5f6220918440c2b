// The mesh tool's quad inside linear distance fog, drawn on both roads on
// Mesa's software GL: the hardware road (prepared buffers, the generated
// shaders' range fog or the built-in shaders' fixed-function fog) and the
// software road (a fog value per view vertex). Each picture must blend the
// checker toward the fog colour by the share the fog settings give at the
// quad's distance, and the two must agree.
#include "core/math/CameraView.h"
#include "core/math/Color.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "render/D3DRasterizer.h"
#include "render/EnvironmentContext.h"
#include "render/FogParams.h"
#include "render/RenderContext.h"
#include "tests/render/MeshFramesScene.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using testing_support::Channel;
using testing_support::Difference;
using testing_support::ERoad;
using testing_support::PixelAt;

namespace
{
// Red, green and blue apart, so that a swapped channel shows.
constexpr uint32_t kFogColour = 0xFF4080C0u;

struct FogCase
{
    const char* name = "";
    // How far the camera stands in front of the quad's centre.
    float distance = 5.0f;
    // The fog's zero-visibility distance; 0 leaves the environment's
    // defaults (no fog to speak of).
    float fogDistance = 0.0f;
    // The least fog anywhere. The software road takes the larger of it and
    // the distance's share; the hardware's linear fog, which has no such
    // floor, starts before the camera so that it gives the offset at the
    // camera and full fog at the fog's distance, and more than the software
    // road in between. The roads are compared only where they meet.
    float offset = 0.0f;
    bool compared = true;
    // The quad's size in the world; the camera stands back by as much, so
    // that the picture keeps its size.
    float scale = 1.0f;
};

void PrintTo(const FogCase& c, std::ostream* os)
{
    *os << c.name;
}

const FogCase kCases[] = {
    {.name = "DefaultFog"},
    {.name = "QuarterWay", .fogDistance = 20.0f},
    {.name = "HalfWay", .fogDistance = 10.0f},
    {.name = "HalfWayFurtherOff", .distance = 10.0f, .fogDistance = 20.0f},
    {.name = "BeyondTheEnd", .distance = 10.0f, .fogDistance = 8.0f},
    {.name = "HalfWayScaledUp", .distance = 10.0f, .fogDistance = 20.0f, .scale = 2.0f},
    {.name = "OffsetBeyondTheEnd", .distance = 10.0f, .fogDistance = 8.0f, .offset = 0.25f},
    {.name = "OffsetHalfWay", .fogDistance = 10.0f, .offset = 0.25f, .compared = false},
};

class FoggedMeshFrames : public testing_support::MeshFramesFixture,
                         public testing::WithParamInterface<std::tuple<FogCase, ERoad>>
{
protected:
    static CCameraView CameraAt(float distance, float scale)
    {
        CCameraView camera = QuadCamera({0.0f, 0.0f, 0.0f});
        camera.m_XForm.position = {0.5f * scale, 0.5f * scale, -distance};
        return camera;
    }
    static void Scale(CMeshInstance& instance, float scale)
    {
        CXForm xform;
        xform.SetIdentity();
        xform.ScaleAxes(scale, scale, scale, false);
        instance.SetLocalMatrix(xform);
    }
};

TEST_P(FoggedMeshFrames, BothRoadsBlendTheQuadIntoTheFog)
{
    const auto& [c, road] = GetParam();
    CEnvironmentContext environment;
    testing_support::QuadScene reference;
    ASSERT_NO_FATAL_FAILURE(StartWithSoftwareQuad(reference));
    CRenderContext& context = reference.Context;
    environment.CreateEnvironment(false);
    context.SetEnvironmentContext(&environment);
    Scale(reference.Instance, c.scale);
    context.SetCameraAndViewport(CameraAt(c.distance, c.scale), nullptr);
    CFogParams fog;
    fog.SetDefaults();
    fog.m_FogColor = CColor::FromWord(kFogColour);
    if (c.fogDistance > 0.0f)
        fog.m_FogDistance = c.fogDistance;
    fog.m_OffsetCoefficient = c.offset;
    context.SetFogParameters(fog);
    ASSERT_NE(context.GetFogState(), nullptr);

    TakeRoad(road);
    std::unique_ptr<CShadedMesh> mesh = mesh_tool::BuildShape(mesh_tool::EShape::kTexturedQuad);
    mesh->ProcessGeometryTree(false, -1.0f, 20, -1);
    CMeshInstance instance;
    instance.Init(mesh.get(), nullptr, nullptr);
    ASSERT_FALSE(m_Rasterizer->RequiresSoftwareRendering(mesh.get()));
    ASSERT_NO_FATAL_FAILURE(PlaceLitWhite(instance, {}));
    Scale(instance, c.scale);

    testing_support::Frame frames[2];
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(context.BeginPass(nullptr, nullptr, true));
        context.Clear(true, true, 0xFF000000);
        context.SubmitMeshInstance(i == 0 ? &instance : &reference.Instance);
        frames[i] = ReadFrame();
        context.EndPass();
    }
    context.SetEnvironmentContext(nullptr);
    m_Rasterizer->SetEnvironmentContext(nullptr);

    // The fog's share at the corners, which are all equally far: the
    // hardware measures the true distance, the software road the
    // approximate one (the largest component plus a quarter of the others),
    // a little further.
    const float range = c.fogDistance > 0.0f ? c.fogDistance : 1000000.0f;
    const float shares[2] = {
        c.offset +
            (1.0f - c.offset) *
                std::clamp(std::sqrt(c.distance * c.distance + 0.5f * c.scale * c.scale) / range,
                           0.0f, 1.0f),
        std::clamp(std::max((c.distance + 0.25f * c.scale) / range, c.offset), 0.0f, 1.0f),
    };
    const char* names[2] = {"hardware", "software"};
    constexpr int kTolerance = 6;
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(names[i]);
        const testing_support::Frame& frame = frames[i];
        uint32_t white = 0, grey = 0;
        testing_support::CentreCells(
            frame, std::max(1, int(std::lround(4.0f * 5.0f * c.scale / c.distance))), white, grey);
        for (int shift : {16, 8, 0})
        {
            const float fogChannel = float(Channel(kFogColour, shift));
            const auto blend = [&](float texel)
            { return int(std::lround(texel + (fogChannel - texel) * shares[i])); };
            EXPECT_NEAR(Channel(white, shift), blend(255.0f), kTolerance) << std::hex << white;
            EXPECT_NEAR(Channel(grey, shift), blend(32.0f), kTolerance) << std::hex << grey;
        }
        // 32 pixels wide five units away (or twice as big ten units away).
        if (c.distance / c.scale <= 5.0f)
        {
            EXPECT_NE(PixelAt(frame, 160 + 12, 100), 0u) << "inside the quad";
        }
        // The cleared background takes no fog.
        EXPECT_EQ(PixelAt(frame, 160, 100 - 40), 0u) << "above the quad";
    }

    if (!c.compared)
        return;
    // Pixel for pixel, in and around the quad; the software road's longer
    // distances may fog it a little more.
    const int tolerance = kTolerance + int(std::ceil(255.0f * std::fabs(shares[1] - shares[0])));
    EXPECT_EQ(testing_support::CountDifferences(frames[1], frames[0], 24, tolerance), 0);
}

INSTANTIATE_TEST_SUITE_P(Fog, FoggedMeshFrames,
                         testing::ValuesIn(testing_support::OnBothRoads(kCases)),
                         testing_support::CaseAndRoadName());
} // namespace
