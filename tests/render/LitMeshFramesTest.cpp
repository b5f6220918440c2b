// The mesh tool's quad lit by one real light at a time, drawn on both
// roads on Mesa's software GL: the hardware road (prepared buffers, the
// generated shaders or the built-in shaders with fixed-function lights) and
// the software road (relit vertex colours). Each picture must show the
// brightness the lighting formulas give, and the two must agree.
#include "core/math/Box.h"
#include "core/math/Color.h"
#include "lighting/Light.h"
#include "lighting/ObjectLighting.h"
#include "mesh/GeometryBuffer.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "render/D3DRasterizer.h"
#include "render/RenderContext.h"
#include "tests/render/MeshFramesScene.h"
#include "tests/render/TestLightSource.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using testing_support::Channel;
using testing_support::ERoad;
using testing_support::PixelAt;

namespace
{
// Away from the origin and turned about a slanted axis, so that both roads
// must carry the light into the quad's own space.
const CVector3 kLitPlace = {2.0f, -1.0f, 3.0f};
constexpr float kTurnAboutY = 0.6f;
constexpr float kTurnAboutX = 0.4f;

// The quad spans 0..1 in x and y at z = 0 of its own space; its front,
// which the camera sees, faces -z.
const CVector3 kCentre = {0.5f, 0.5f, 0.0f};
const CVector3 kFront = {0.0f, 0.0f, -1.0f};

constexpr uint32_t kEnabled = CLight::kFlagEnabled | CLight::kFlagExplicitRanges;
constexpr uint32_t kDisabled = CLight::kFlagExplicitRanges;

enum class EKind
{
    kDirectional,
    kPoint,
    kSpot,
    kAmbient,
};

struct LightCase
{
    const char* name = "";
    EKind kind = EKind::kDirectional;
    // Directional: the direction the light shines, in the quad's space.
    // Point: the light's place, in the quad's space.
    CVector3 vector = {0.0f, 0.0f, 1.0f};
    float colour = 1.0f;
    // Point and spot lights: range, falloff mode, and the spot's full cone
    // angles in degrees; a spot shines along +z of the quad's space.
    float range = 0.0f;
    int32_t falloff = 0;
    float cone = 0.0f;
    float innerCone = 0.0f;
    uint32_t flags = kEnabled;
    // The lighting record's ambient floor.
    float floor = 0.0f;
    // The instance's colour, which tints what the light gives.
    CVector3 tint = {1.0f, 1.0f, 1.0f};
    // The light's share on the quad's white cells, 0..1, before the tint:
    // what the lighting formulas give at the quad's corners.
    float expected = 0.0f;
    // The colour scale of the light multiplier (1, 0.5 or 0.25).
    float scale = 0.5f;
    // Directional lights whose volumes miss the quad, gathered before the
    // case's light.
    int32_t unreachedBefore = 0;
    // Lit the same way by the software road and the fixed-function lights
    // only: the generated shaders light point lights by the cosine alone,
    // with no distance falloff.
    bool builtInOnly = false;
};

void PrintTo(const LightCase& c, std::ostream* os)
{
    *os << c.name;
}

const float kCos60 = 0.5f;
const float kSin60 = std::sqrt(3.0f) * 0.5f;

const LightCase kLightCases[] = {
    {.name = "HeadOn", .colour = 0.75f, .expected = 0.75f},
    {.name = "HeadOnFullScale", .colour = 0.75f, .expected = 0.75f, .scale = 1.0f},
    {.name = "HeadOnQuarterScale", .colour = 0.75f, .expected = 0.75f, .scale = 0.25f},
    {.name = "At60Degrees", .vector = {kSin60, 0.0f, kCos60}, .expected = 0.5f},
    {.name = "HeadOnTinted", .tint = {1.0f, 0.5f, 0.25f}, .expected = 1.0f},
    // A light that ignores the surface lights it fully from any side.
    {.name = "At60DegreesIgnoringTheSurface",
     .vector = {kSin60, 0.0f, kCos60},
     .colour = 0.5f,
     .flags = kEnabled | CLight::kFlagAmbientOnly,
     .expected = 0.5f},
    // Lights that do not reach the quad leave the hardware's light slots
    // to the one that does.
    {.name = "At60DegreesAfterUnreachedLights",
     .vector = {kSin60, 0.0f, kCos60},
     .expected = 0.5f,
     .unreachedBefore = 3},
    {.name = "FromBehind", .vector = {0.0f, 0.0f, -1.0f}, .expected = 0.0f},
    {.name = "SwitchedOff", .flags = kDisabled, .expected = 0.0f},
    // The floor is the least ambient colour: it adds to what directional
    // lights give.
    {.name = "At60DegreesOverFloor",
     .vector = {kSin60, 0.0f, kCos60},
     .floor = 0.25f,
     .expected = 0.75f},
    // Ten units in front of the centre: the corners see the light at a
    // cosine of 0.9975 (0.976 by the software road's approximate length).
    {.name = "PointInRange",
     .kind = EKind::kPoint,
     .vector = {0.5f, 0.5f, -10.0f},
     .colour = 0.75f,
     .range = 50.0f,
     .expected = 0.74f},
    {.name = "PointOutOfRange",
     .kind = EKind::kPoint,
     .vector = {0.5f, 0.5f, -10.0f},
     .range = 5.0f,
     .expected = 0.0f},
    // One unit in front, falling off with the distance: the corners, at
    // a squared distance of 1.5, get cosine / distance = 1 / 1.5.
    {.name = "PointFallingOff",
     .kind = EKind::kPoint,
     .vector = {0.5f, 0.5f, -1.0f},
     .range = 50.0f,
     .falloff = 2,
     .expected = 0.667f,
     .builtInOnly = true},
    // A narrow spot whose inner cone (6 degrees off its axis) holds the
    // corners (4 degrees off it).
    {.name = "SpotHoldingTheQuad",
     .kind = EKind::kSpot,
     .vector = {0.5f, 0.5f, -10.0f},
     .colour = 0.75f,
     .range = 50.0f,
     .cone = 16.0f,
     .innerCone = 12.0f,
     .expected = 0.74f},
    {.name = "Ambient", .kind = EKind::kAmbient, .colour = 0.5f, .expected = 0.5f},
    // Ambient lights and the floor: the greater of the two, channel by
    // channel.
    {.name = "AmbientOverFloor",
     .kind = EKind::kAmbient,
     .colour = 0.5f,
     .floor = 0.25f,
     .expected = 0.5f},
    {.name = "FloorOverAmbient",
     .kind = EKind::kAmbient,
     .colour = 0.25f,
     .floor = 0.5f,
     .expected = 0.5f},
};

// An orientation whose first row (a light's main axis) is `axis`.
CXForm FrameAlong(const CVector3& axis, const CVector3& position)
{
    CVector3 side = std::fabs(axis.y) < 0.9f ? CVector3{0.0f, 1.0f, 0.0f} : CVector3{1, 0, 0};
    CVector3 up = Vec3Cross(axis, side);
    up.Normalize();
    side = Vec3Cross(up, axis);
    CXForm xform;
    xform.SetIdentity();
    xform.orientation.row[0] = axis;
    xform.orientation.row[1] = side;
    xform.orientation.row[2] = up;
    xform.position = position;
    return xform;
}

// A directional light shining at the quad's front whose volume passes far
// beside it.
std::unique_ptr<CLight> MakeUnreachedLight(const CXForm& quad)
{
    const CVector3 axis = quad.RotateVector({0.0f, 0.0f, 1.0f});
    const CVector3 beside = quad.TransformPoint({500.0f, 0.5f, -20.0f});
    return std::make_unique<CDirectionalLight>(CVector3{1.0f, 1.0f, 1.0f}, FrameAlong(axis, beside),
                                               kEnabled, 100.0f, 100.0f, 50.0f, 50.0f);
}

// The light of a case, placed in the world by the quad's transform.
std::unique_ptr<CLight> MakeLight(const LightCase& c, const CXForm& quad)
{
    const CVector3 colour = {c.colour, c.colour, c.colour};
    const CVector3 centre = quad.TransformPoint(kCentre);
    switch (c.kind)
    {
    case EKind::kDirectional:
    {
        // Its volume starts well behind the quad and reaches well past it.
        const CVector3 axis = quad.RotateVector(c.vector);
        return std::make_unique<CDirectionalLight>(colour, FrameAlong(axis, centre - axis * 20.0f),
                                                   c.flags, 100.0f, 100.0f, 50.0f, 50.0f);
    }
    case EKind::kPoint:
        return std::make_unique<CPointLight>(colour, quad.TransformPoint(c.vector), c.flags,
                                             c.range, c.range, c.falloff);
    case EKind::kSpot:
    {
        auto spot = std::make_unique<CSpotLight>();
        spot->SetParams(
            colour,
            FrameAlong(quad.RotateVector({0.0f, 0.0f, 1.0f}), quad.TransformPoint(c.vector)),
            c.range, c.range, c.cone, c.innerCone, c.falloff, c.flags);
        return spot;
    }
    case EKind::kAmbient:
    {
        const CVector3 half = {10.0f, 10.0f, 10.0f};
        return std::make_unique<CAmbientLight>(colour, CBox{centre - half, centre + half}, c.flags,
                                               0.0f);
    }
    }
    return nullptr;
}

class LitMeshFrames : public testing_support::MeshFramesFixture,
                      public testing::WithParamInterface<std::tuple<LightCase, ERoad>>
{
protected:
    void TearDown() override
    {
        g_ColorLightScale = m_SavedScale;
        MeshFramesFixture::TearDown();
    }

    // The quad's world transform and the camera five units in front of it.
    static CXForm QuadXForm()
    {
        CXForm xform;
        xform.SetIdentity();
        xform.RotateAboutY(kTurnAboutY);
        xform.RotateAboutX(kTurnAboutX);
        xform.position = kLitPlace;
        return xform;
    }
    static CCameraView TurnedCamera(const CXForm& quad)
    {
        CCameraView camera = QuadCamera({0.0f, 0.0f, 0.0f});
        const CXForm local = camera.m_XForm;
        quad.Compose(local, camera.m_XForm);
        return camera;
    }

    // Places and tints an instance, gives it the lights and its ambient
    // floor in place of the white ambient.
    void Light(CMeshInstance& instance, const CXForm& place, const std::vector<CLight*>& lights,
               float floor, const CVector3& tint)
    {
        instance.SetLocalMatrix(place);
        ASSERT_NE(instance.m_pLighting, nullptr);
        instance.m_pLighting->m_AmbientColor = {floor, floor, floor};
        instance.SetColorTree(tint, true);
        // Both instances take the same lights.
        if (!m_Source)
        {
            m_Source = std::make_unique<render_testing::CTestLightSource>(*instance.m_pLighting);
            m_Source->Set(lights);
        }
        else
            m_Source->Share(*instance.m_pLighting);
    }

    // Draws the case's quad on the road and by software, and checks both.
    void DrawBothRoads();

    float m_SavedScale = g_ColorLightScale;
    // Outlive the instances; the lights leave them when they go.
    std::unique_ptr<render_testing::CTestLightSource> m_Source;
};

// A suite per hardware road, so that the two run side by side: each case
// starts a GL device of its own, which is most of its time.
class LitMeshFramesGenerated : public LitMeshFrames
{
};
class LitMeshFramesBuiltIn : public LitMeshFrames
{
};

TEST_P(LitMeshFramesGenerated, BothRoadsShowTheLitQuad)
{
    DrawBothRoads();
}
TEST_P(LitMeshFramesBuiltIn, BothRoadsShowTheLitQuad)
{
    DrawBothRoads();
}

void LitMeshFrames::DrawBothRoads()
{
    const auto& [c, road] = GetParam();
    g_ColorLightScale = c.scale;
    const CXForm place = QuadXForm();
    // Outlive both instances, whose lighting records point at them.
    std::vector<std::unique_ptr<CLight>> owned;
    for (int32_t i = 0; i < c.unreachedBefore; ++i)
        owned.push_back(MakeUnreachedLight(place));
    owned.push_back(MakeLight(c, place));
    ASSERT_NE(owned.back(), nullptr);
    std::vector<CLight*> lights;
    for (const auto& light : owned)
        lights.push_back(light.get());

    testing_support::QuadScene reference;
    ASSERT_NO_FATAL_FAILURE(StartWithSoftwareQuad(reference));
    CRenderContext& context = reference.Context;
    context.SetCameraAndViewport(TurnedCamera(place), nullptr);
    ASSERT_NO_FATAL_FAILURE(Light(reference.Instance, place, lights, c.floor, c.tint));
    {
        // The corners carry the face's own direction.
        CMeshGeometry* geometry = reference.Mesh->GetGeometry();
        ASSERT_NE(geometry, nullptr);
        CVector3 normal;
        geometry->GetNormal(0, normal);
        EXPECT_NEAR(Vec3Dot(normal, kFront), 1.0f, 1e-3f);
    }

    // Without vertex shaders the mesh takes the built-in shaders, and the
    // device lights its vertices with fixed-function lights.
    TakeRoad(road);
    std::unique_ptr<CShadedMesh> mesh = mesh_tool::BuildShape(mesh_tool::EShape::kTexturedQuad);
    mesh->ProcessGeometryTree(false, -1.0f, 20, -1);
    CMeshInstance instance;
    instance.Init(mesh.get(), nullptr, nullptr);
    ASSERT_FALSE(m_Rasterizer->RequiresSoftwareRendering(mesh.get()));
    ASSERT_NO_FATAL_FAILURE(Light(instance, place, lights, c.floor, c.tint));

    // The hardware road first, so that it cannot live off what the software
    // road left on the light.
    ASSERT_TRUE(context.BeginPass(nullptr, nullptr, true));
    context.Clear(true, true, 0xFF000000);
    context.SubmitMeshInstance(&instance);
    const testing_support::Frame hardware = ReadFrame();
    context.EndPass();

    ASSERT_TRUE(context.BeginPass(nullptr, nullptr, true));
    context.Clear(true, true, 0xFF000000);
    context.SubmitMeshInstance(&reference.Instance);
    const testing_support::Frame software = ReadFrame();
    context.EndPass();

    // Each picture on its own: the white cells at the light's share of full
    // white, the grey ones at its share of 0x20. Vertex colours are bytes
    // scaled down by the light multiplier and scaled up again by the texture
    // stage, so a quarter scale loses two bits.
    const int tolerance = 6 + int(std::lround(1.0f / c.scale));
    for (const auto& [frame, name] : {std::pair{&hardware, "hardware"}, {&software, "software"}})
    {
        SCOPED_TRACE(name);
        uint32_t white = 0, grey = 0;
        testing_support::CentreCells(*frame, 4, white, grey);
        for (const auto& [shift, tint] : {std::pair{16, c.tint.x}, {8, c.tint.y}, {0, c.tint.z}})
        {
            const int expectedWhite = int(std::lround(255.0f * c.expected * tint));
            const int expectedGrey = int(std::lround(32.0f * c.expected * tint));
            EXPECT_NEAR(Channel(white, shift), expectedWhite, tolerance) << std::hex << white;
            EXPECT_NEAR(Channel(grey, shift), expectedGrey, tolerance) << std::hex << grey;
        }
        EXPECT_EQ(PixelAt(*frame, 160, 100 - 40), 0u) << "above the quad";
    }

    // Pixel for pixel, in and around the quad. The two roads may round an
    // edge or a cell boundary apart; anywhere else they agree.
    EXPECT_EQ(testing_support::CountDifferences(software, hardware, 24, tolerance), 0);
}

std::vector<std::tuple<LightCase, ERoad>> Cases(ERoad road)
{
    std::vector<std::tuple<LightCase, ERoad>> cases;
    for (const LightCase& c : kLightCases)
        if (road == ERoad::kBuiltIn || !c.builtInOnly)
            cases.emplace_back(c, road);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Lights, LitMeshFramesGenerated,
                         testing::ValuesIn(Cases(ERoad::kGenerated)),
                         testing_support::CaseAndRoadName());
INSTANTIATE_TEST_SUITE_P(Lights, LitMeshFramesBuiltIn, testing::ValuesIn(Cases(ERoad::kBuiltIn)),
                         testing_support::CaseAndRoadName());
} // namespace
