// The mesh tool's skinned strip posed by its joints and drawn on both roads
// on Mesa's software GL: the software road skins each vertex itself, the
// hardware road hands the bone palette to the generated shaders. Each
// picture must put the strip's ends where the pose takes them, and the two
// must agree.
#include "core/math/CameraView.h"
#include "core/math/XForm.h"
#include "mesh/GeometryBuffer.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/SkeletonNodeInstance.h"
#include "render/D3DDevice.h"
#include "render/D3DRasterizer.h"
#include "render/RenderContext.h"
#include "render/ShaderFeatures.h"
#include "render/ShaderInterface.h"
#include "tests/render/MeshFramesScene.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using testing_support::Channel;
using testing_support::Difference;
using testing_support::PixelAt;

namespace
{
enum class ESkinRoad
{
    // The device runs vertex shaders: the prepared strip is skinned by its
    // generated shader.
    kGeneratedShader,
    // The device runs none: the built-in shaders cannot skin and a mesh for
    // the hardware alone gets no generated shader then, so the prepared
    // strip stays on the software road.
    kNoVertexShaders,
};

// A turn of `angle` radians about z (counter-clockwise seen from +z),
// placed at `position`.
CXForm Turn(float angle, const CVector3& position)
{
    CXForm xform;
    xform.SetIdentity();
    xform.orientation.row[0] = {std::cos(angle), std::sin(angle), 0.0f};
    xform.orientation.row[1] = {-std::sin(angle), std::cos(angle), 0.0f};
    xform.position = position;
    return xform;
}

constexpr float kThirtyDegrees = std::numbers::pi_v<float> / 6.0f;

// The strip's joints sit at x = 0, 2 and 4 of its own space, each the
// parent of the next; their local transforms are relative to the parent.
struct PoseCase
{
    const char* name = "";
    CXForm joints[3] = {Turn(0.0f, {0.0f, 0.0f, 0.0f}), Turn(0.0f, {2.0f, 0.0f, 0.0f}),
                        Turn(0.0f, {2.0f, 0.0f, 0.0f})};
    // The instance's place in the world: moved, turned about z, then
    // tilted about y.
    CVector3 place = {0.0f, 0.0f, 0.0f};
    float turn = 0.0f;
    float tilt = 0.0f;
    // Where the pose takes the middles of the end columns (x = 0 and 4 at
    // rest), in the strip's own space.
    CVector3 first = {0.0f, 0.5f, 0.0f};
    CVector3 last = {4.0f, 0.5f, 0.0f};
};

void PrintTo(const PoseCase& c, std::ostream* os)
{
    *os << c.name;
}

// Turned by 30 degrees, the middle joint takes the tip column's middle
// (2, 0.5) from it to (2 cos 30 - 0.5 sin 30, 2 sin 30 + 0.5 cos 30).
const CVector3 kBentTip = {2.0f + 2.0f * std::cos(kThirtyDegrees) - 0.5f * std::sin(kThirtyDegrees),
                           2.0f * std::sin(kThirtyDegrees) + 0.5f * std::cos(kThirtyDegrees), 0.0f};

const PoseCase kPoseCases[] = {
    {.name = "Rest"},
    // Every column follows the root.
    {.name = "RootMoved",
     .joints = {Turn(0.0f, {0.5f, 1.0f, 0.0f}), Turn(0.0f, {2.0f, 0.0f, 0.0f}),
                Turn(0.0f, {2.0f, 0.0f, 0.0f})},
     .first = {0.5f, 1.5f, 0.0f},
     .last = {4.5f, 1.5f, 0.0f}},
    // The tip column rises as far as its joint, the column it shares with
    // the middle joint half as far.
    {.name = "TipRaised",
     .joints = {Turn(0.0f, {0.0f, 0.0f, 0.0f}), Turn(0.0f, {2.0f, 0.0f, 0.0f}),
                Turn(0.0f, {2.0f, 1.0f, 0.0f})},
     .last = {4.0f, 1.5f, 0.0f}},
    // The strip bends at x = 2 and the tip joint turns with its parent.
    {.name = "MiddleTurned",
     .joints = {Turn(0.0f, {0.0f, 0.0f, 0.0f}), Turn(kThirtyDegrees, {2.0f, 0.0f, 0.0f}),
                Turn(0.0f, {2.0f, 0.0f, 0.0f})},
     .last = kBentTip},
    {.name = "InstanceMovedAndTurned", .place = {-0.5f, -0.75f, 0.5f}, .turn = 0.35f, .tilt = 0.4f},
    {.name = "InstanceMovedAndTurnedWhileBent",
     .joints = {Turn(0.0f, {0.0f, 0.0f, 0.0f}), Turn(kThirtyDegrees, {2.0f, 0.0f, 0.0f}),
                Turn(0.0f, {2.0f, 0.0f, 0.0f})},
     .place = {-0.5f, -0.75f, 0.5f},
     .turn = -0.35f,
     .tilt = 0.4f,
     .last = kBentTip},
};

CXForm PlaceOf(const PoseCase& c)
{
    CXForm xform;
    xform.SetIdentity();
    xform.RotateAboutZ(c.turn);
    xform.RotateAboutY(c.tilt);
    xform.position = c.place;
    return xform;
}

// Five units in front of the strip's rest middle, looking along +z (at the
// strip's front) with +y up.
CCameraView StripCamera()
{
    CCameraView camera;
    camera.m_XForm.SetIdentity();
    camera.m_XForm.orientation.row[0] = {0.0f, 0.0f, 1.0f};
    camera.m_XForm.orientation.row[1] = {1.0f, 0.0f, 0.0f};
    camera.m_XForm.orientation.row[2] = {0.0f, 1.0f, 0.0f};
    camera.m_XForm.position = {2.0f, 0.75f, -5.0f};
    camera.SetFieldOfView(std::numbers::pi_v<float> / 2.0f);
    camera.SetAspectRatio(float(testing_support::kFrameWidth) /
                          float(testing_support::kFrameHeight));
    camera.m_Near = 1.0f;
    camera.m_Far = 100.0f;
    return camera;
}

// Each channel of `pixel` within the range that channel spans over the
// 3 x 3 pixels around (x, y) of `frame`, give or take 8.
bool WithinNeighbours(const testing_support::Frame& frame, int32_t x, int32_t y, uint32_t pixel)
{
    for (int shift : {0, 8, 16})
    {
        int low = 255, high = 0;
        for (int32_t ny = std::max(y - 1, 0);
             ny <= std::min(y + 1, testing_support::kFrameHeight - 1); ++ny)
            for (int32_t nx = std::max(x - 1, 0);
                 nx <= std::min(x + 1, testing_support::kFrameWidth - 1); ++nx)
            {
                low = std::min(low, Channel(PixelAt(frame, nx, ny), shift));
                high = std::max(high, Channel(PixelAt(frame, nx, ny), shift));
            }
        const int value = Channel(pixel, shift);
        if (value < low - 8 || value > high + 8)
            return false;
    }
    return true;
}

// The strip's stripes are red and yellow; nothing else in the frame is red.
bool OnStrip(uint32_t pixel)
{
    return Channel(pixel, 16) > 0x40;
}

class SkinnedMeshFrames : public testing_support::MeshFramesFixture,
                          public testing::WithParamInterface<std::tuple<PoseCase, ESkinRoad>>
{
protected:
    static void Place(CMeshInstance& instance, const CXForm& place)
    {
        instance.SetLocalMatrix(place);
        ASSERT_NE(instance.m_pLighting, nullptr);
        instance.m_pLighting->m_AmbientColor = {1.0f, 1.0f, 1.0f};
    }

    static void Pose(CMeshInstance& instance, const CXForm (&joints)[3])
    {
        ASSERT_EQ(instance.GetJointCount(), 3);
        for (int32_t j = 0; j < 3; ++j)
        {
            CSkeletonNodeInstance* joint = instance.GetJointInstance(j);
            ASSERT_NE(joint, nullptr);
            joint->SetLocalMatrix(joints[j]);
        }
    }

    testing_support::Frame Draw(CRenderContext& context, CMeshInstance& instance)
    {
        testing_support::Frame frame;
        EXPECT_TRUE(context.BeginPass(nullptr, nullptr, true));
        context.Clear(true, true, 0xFF000000);
        context.SubmitMeshInstance(&instance);
        frame = ReadFrame();
        context.EndPass();
        return frame;
    }
};

TEST_P(SkinnedMeshFrames, BothRoadsShowThePose)
{
    const auto& [c, road] = GetParam();

    // Instanced before the rasterizer starts, this copy keeps its editable
    // geometry and draws on the software road.
    std::unique_ptr<CShadedMesh> reference =
        mesh_tool::BuildShape(mesh_tool::EShape::kSkinnedStrip);
    CMeshInstance software;
    software.Init(reference.get(), nullptr, nullptr);
    software.EnableVertexState(true);
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    CRenderContext context;
    context.Init(m_Rasterizer.get(), nullptr);
    const CCameraView camera = StripCamera();
    context.SetCameraAndViewport(camera, nullptr);
    context.m_LightingTime = 1.0f;

    if (road == ESkinRoad::kNoVertexShaders)
        m_Rasterizer->GetDevice()->m_Caps.VertexShaderVersion = 0;
    std::unique_ptr<CShadedMesh> mesh = mesh_tool::BuildShape(mesh_tool::EShape::kSkinnedStrip);
    mesh->ProcessGeometryTree(false, -1.0f, 20, -1);
    CMeshInstance hardware;
    hardware.Init(mesh.get(), nullptr, nullptr);
    ASSERT_TRUE(m_Rasterizer->RequiresSoftwareRendering(reference.get()));
    if (road == ESkinRoad::kGeneratedShader)
    {
        ASSERT_FALSE(m_Rasterizer->RequiresSoftwareRendering(mesh.get()));
        ASSERT_EQ(mesh->GetGeometry(), nullptr) << "replaced by its packed form";
        ASSERT_NE(mesh->GetShader(), nullptr);
        ASSERT_NE(mesh->GetShader()->GetFeatures(), nullptr);
        EXPECT_EQ((*mesh->GetShader()->GetFeatures())[CShaderFeatures::kBones], 2u);
    }
    else
    {
        EXPECT_EQ(mesh->GetShader(), nullptr);
        EXPECT_TRUE(m_Rasterizer->RequiresSoftwareRendering(mesh.get()));
        EXPECT_NE(mesh->GetGeometry(), nullptr) << "kept for the software road";
    }

    // Each road draws the rest pose first, so that the pose below must
    // replace what that draw left behind.
    const CXForm place = PlaceOf(c);
    const CXForm rest[3] = {Turn(0.0f, {0.0f, 0.0f, 0.0f}), Turn(0.0f, {2.0f, 0.0f, 0.0f}),
                            Turn(0.0f, {2.0f, 0.0f, 0.0f})};
    for (CMeshInstance* instance : {&software, &hardware})
    {
        ASSERT_NO_FATAL_FAILURE(Place(*instance, Turn(0.0f, {0.0f, 0.0f, 0.0f})));
        ASSERT_NO_FATAL_FAILURE(Pose(*instance, rest));
        const testing_support::Frame first = Draw(context, *instance);
        EXPECT_TRUE(OnStrip(PixelAt(first, 160, 100))) << "the rest pose is drawn";
        ASSERT_NO_FATAL_FAILURE(Place(*instance, place));
        ASSERT_NO_FATAL_FAILURE(Pose(*instance, c.joints));
    }
    const testing_support::Frame hardwareFrame = Draw(context, hardware);
    const testing_support::Frame softwareFrame = Draw(context, software);

    // Each picture on its own: a few pixels in from each end column's
    // middle the strip shows, as far out beyond it the background.
    const CVector3 first = place.TransformPoint(c.first);
    const CVector3 last = place.TransformPoint(c.last);
    const CVector3 along = last - first;
    const auto pixel = [&](const CVector3& world)
    {
        const CVector3 p = camera.ProjectToScreen(world, float(testing_support::kFrameWidth),
                                                  float(testing_support::kFrameHeight));
        return std::tuple{int32_t(std::floor(p.x)), int32_t(std::floor(p.y))};
    };
    for (const auto& [frame, name] :
         {std::tuple{&hardwareFrame, "hardware"}, std::tuple{&softwareFrame, "software"}})
    {
        SCOPED_TRACE(name);
        for (const auto& [end, step] : {std::tuple{first, -0.05f}, std::tuple{last, 0.05f}})
        {
            const auto [inX, inY] = pixel(end - along * step);
            const auto [outX, outY] = pixel(end + along * step);
            ASSERT_TRUE(inX >= 0 && inX < testing_support::kFrameWidth && inY >= 0 &&
                        inY < testing_support::kFrameHeight)
                << inX << ", " << inY;
            EXPECT_TRUE(OnStrip(PixelAt(*frame, inX, inY)))
                << "inside at " << inX << ", " << inY << std::hex << ": "
                << PixelAt(*frame, inX, inY);
            EXPECT_EQ(PixelAt(*frame, outX, outY), 0u) << "beyond at " << outX << ", " << outY;
        }
    }

    // Pixel for pixel over the whole frame. The hardware road packs the
    // strip's half-and-half weights into bytes (127 and 128 of 255), which
    // moves a shared column by a fraction of a pixel: along an edge, or
    // where the stripes change colour steeply, a pixel may then match the
    // other road's picture one pixel over rather than in place.
    const auto around =
        [](const testing_support::Frame& frame, int32_t x, int32_t y, const auto& test)
    {
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
            {
                const int32_t nx = x + dx, ny = y + dy;
                if (nx >= 0 && nx < testing_support::kFrameWidth && ny >= 0 &&
                    ny < testing_support::kFrameHeight && test(PixelAt(frame, nx, ny)))
                    return true;
            }
        return false;
    };
    const auto onOutline = [&](const testing_support::Frame& frame, int32_t x, int32_t y) {
        return around(frame, x, y, OnStrip) &&
               around(frame, x, y, [](uint32_t p) { return p == 0u; });
    };
    const auto shifted = [&](int32_t x, int32_t y, uint32_t s, uint32_t h)
    {
        if (OnStrip(s) != OnStrip(h))
            return onOutline(softwareFrame, x, y) && onOutline(hardwareFrame, x, y);
        return WithinNeighbours(hardwareFrame, x, y, s) && WithinNeighbours(softwareFrame, x, y, h);
    };
    int differing = 0;
    std::ostringstream where;
    int displaced = 0;
    int covered = 0;
    for (int32_t y = 0; y < testing_support::kFrameHeight; ++y)
        for (int32_t x = 0; x < testing_support::kFrameWidth; ++x)
        {
            const uint32_t s = PixelAt(softwareFrame, x, y);
            const uint32_t h = PixelAt(hardwareFrame, x, y);
            covered += OnStrip(s);
            if (Difference(s, h) <= 8)
                continue;
            if (shifted(x, y, s, h))
            {
                ++displaced;
                continue;
            }
            if (++differing <= 8)
                where << " (" << x << ", " << y << std::hex << ": software " << s << ", hardware "
                      << h << std::dec << ")";
        }
    EXPECT_GT(covered, 2000);
    // Texture filtering may still round a lone pixel of a steep stripe
    // apart; a pose either road gets wrong moves hundreds.
    EXPECT_LE(differing, covered / 500) << where.str();
    EXPECT_LT(displaced, covered / 20);
}

std::vector<std::tuple<PoseCase, ESkinRoad>> Cases()
{
    std::vector<std::tuple<PoseCase, ESkinRoad>> cases;
    for (const PoseCase& c : kPoseCases)
        for (ESkinRoad road : {ESkinRoad::kGeneratedShader, ESkinRoad::kNoVertexShaders})
            cases.emplace_back(c, road);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Poses, SkinnedMeshFrames, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<SkinnedMeshFrames::ParamType>& param)
                         {
                             return std::string(std::get<0>(param.param).name) +
                                    (std::get<1>(param.param) == ESkinRoad::kGeneratedShader
                                         ? "GeneratedShader"
                                         : "NoVertexShaders");
                         });
} // namespace
