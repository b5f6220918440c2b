#include "core/math/Box.h"
#include "core/math/CameraView.h"
#include "core/math/GenericIntersection.h"
#include "core/math/XForm.h"
#include "lighting/Light.h"
#include "lighting/LightDesc.h"
#include "lighting/LightManager.h"
#include "lighting/LightModulation.h"
#include "lighting/SegmentTest.h"
#include "mesh/AttachPoint.h"
#include "mesh/DataAttachments.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
constexpr uint32_t kRayLightOn = CLight::kFlagEnabled;
constexpr uint32_t kShadows =
    CLight::kFlagEnabled | CLight::kFlagCastsShadows | CLight::kFlagExplicitRanges;

// A stand-in world of walls across the x axis, each at an x with an alpha:
// answers the nearest wall between the ends of a segment, and counts its
// queries.
class CWalls : public CSegmentTest
{
public:
    struct Wall
    {
        float x;
        uint8_t alpha;
    };
    explicit CWalls(std::vector<Wall> walls) : m_Walls(std::move(walls)) {}

    bool TestSegment(const CVector3& from, const CVector3& to, uint32_t collisionClass,
                     uint32_t queryFlags, CSegmentHit& hit) override
    {
        ++m_Queries;
        m_LastClass = collisionClass;
        m_LastFlags = queryFlags;
        const Wall* nearest = nullptr;
        float best = 2.0f;
        for (const Wall& wall : m_Walls)
        {
            const float span = to.x - from.x;
            if (span == 0.0f)
                continue;
            const float t = (wall.x - from.x) / span;
            if (t >= 0.0f && t <= 1.0f && t < best)
            {
                best = t;
                nearest = &wall;
            }
        }
        if (!nearest)
            return false;
        hit.m_Point = from + (to - from) * best;
        hit.m_Alpha = nearest->alpha;
        return true;
    }

    std::vector<Wall> m_Walls;
    int m_Queries = 0;
    uint32_t m_LastClass = 0;
    uint32_t m_LastFlags = 0;
};

CXForm RayPlace(const CVector3& position)
{
    CXForm xform;
    xform.SetIdentity();
    xform.position = position;
    return xform;
}
} // namespace

TEST(LightModulation, ModesInstallTheirScaleFactorAndColourPair)
{
    // Mode 1 until a call changes it.
    EXPECT_EQ(GetLightMultiplierMode(), 1);
    EXPECT_EQ(g_GlobalLightModulate.m_TextureOp, 5u);
    struct Case
    {
        int32_t argument, mode;
        float scale, factor;
        uint32_t op;
        uint32_t down, up; // 0x80402010 scaled down, 0x80403F80 scaled up
    };
    const Case cases[] = {
        {1, 1, 0.5f, 2.0f, 5, 0x80201008u, 0x80807EFFu},
        {2, 2, 0.25f, 4.0f, 6, 0x80100804u, 0x80FFFCFFu},
        {3, 0, 1.0f, 1.0f, 4, 0x80402010u, 0x80403F80u},
        {0, 0, 1.0f, 1.0f, 4, 0x80402010u, 0x80403F80u},
    };
    for (const Case& c : cases)
    {
        SetLightMultiplier(c.argument);
        EXPECT_EQ(GetLightMultiplierMode(), c.mode) << c.argument;
        EXPECT_EQ(g_GlobalLightModulate.m_ColorScale, c.scale);
        EXPECT_EQ(g_GlobalLightModulate.m_ModulateFactor, c.factor);
        EXPECT_EQ(g_GlobalLightModulate.m_TextureOp, c.op);
        // What the renderer reads.
        EXPECT_EQ(g_ColorLightScale, c.scale);
        EXPECT_EQ(g_pColorCompress(0x80402010u), c.down) << c.argument;
        uint32_t up = 0;
        g_pColorExpand(&up, 0x80403F80u);
        EXPECT_EQ(up, c.up) << c.argument;
    }
    // The terrain's bake saves the mode and restores it by number.
    SetDefaultLightMultiplier();
    const int32_t saved = GetLightMultiplierMode();
    ResetLightMultiplier();
    EXPECT_EQ(GetLightMultiplierMode(), 0);
    SetLightMultiplier(saved);
    EXPECT_EQ(GetLightMultiplierMode(), 1);
    EXPECT_EQ(g_ColorLightScale, 0.5f);
}

TEST(LightRays, ShadowRaysPassOneTranslucentSurface)
{
    // A point light at x = 10, lighting the origin; ranges well beyond.
    CPointLight light({1, 1, 1}, {10, 0, 0}, kShadows, 100.0f, 100.0f, 2);
    const CXForm& world = light.GetWorldXForm();
    const CVector3 origin = {0, 0, 0};
    struct Case
    {
        const char* what;
        std::vector<CWalls::Wall> walls;
        bool extraHits;
        float expected;
    };
    const Case cases[] = {
        {"nothing in the way", {}, false, 1.0f},
        {"one translucent surface", {{5, 128}}, false, 1.0f - 128.0f / 255.0f},
        {"a second one blocks", {{3, 128}, {6, 64}}, false, 0.0f},
        {"unless extra hits are allowed",
         {{3, 128}, {6, 64}},
         true,
         (1.0f - 128.0f / 255.0f) * (1.0f - 64.0f / 255.0f)},
        {"a fourth blocks even then", {{2, 1}, {4, 1}, {6, 1}, {8, 1}}, true, 0.0f},
        {"an opaque one blocks at once", {{5, 255}}, true, 0.0f},
        {"beyond the light", {{12, 255}}, false, 1.0f},
    };
    for (const Case& c : cases)
    {
        CWalls walls(c.walls);
        EXPECT_NEAR(light.ComputeAttenuation(origin, &walls, world, c.extraHits, 7), c.expected,
                    1e-6f)
            << c.what;
        EXPECT_EQ(light.m_Attenuation,
                  light.ComputeAttenuation(origin, &walls, world, c.extraHits, 7));
    }
    CWalls wall({{5, 255}});
    light.ComputeAttenuation(origin, &wall, world, true, 7);
    EXPECT_EQ(wall.m_LastClass, 7u);
    EXPECT_EQ(wall.m_LastFlags & 0xACu, 0xACu);
    light.ComputeAttenuation(origin, &wall, world, false, 7);
    EXPECT_EQ(wall.m_LastFlags & 0xACu, 0xA8u);
    // Long and nearest: the physics world walks the octree front to back
    // rather than warning of a long ray that is not flagged so.
    EXPECT_EQ(wall.m_LastFlags & (kQueryLong | kQueryNearest), kQueryLong | kQueryNearest);

    // No rays without a world, without the shadow flag, or with the flag
    // that turns rays off; the falloff still applies after the rays.
    for (uint32_t flags :
         {kRayLightOn | CLight::kFlagExplicitRanges, kShadows | CLight::kFlagNoShadowRays})
    {
        CPointLight quiet({1, 1, 1}, {10, 0, 0}, flags, 100.0f, 100.0f, 2);
        CWalls blocked({{5, 255}});
        EXPECT_EQ(quiet.ComputeAttenuation(origin, &blocked, quiet.GetWorldXForm(), false, 0),
                  1.0f);
        EXPECT_EQ(blocked.m_Queries, 0);
    }
    CPointLight falling({1, 1, 1}, {10, 0, 0}, kShadows, 20.0f, 0.0f, 2);
    CWalls half({{5, 128}});
    EXPECT_NEAR(falling.ComputeAttenuation(origin, &half, falling.GetWorldXForm(), false, 0),
                (1.0f - 128.0f / 255.0f) * 0.5f, 1e-6f);

    // A directional light traces back along its axis to the plane of its
    // position; a spot light to its position.
    CXForm sun = RayPlace({20, 0, 0});
    sun.orientation.row[0] = {-1, 0, 0};
    sun.orientation.row[1] = {0, 1, 0};
    sun.orientation.row[2] = {0, 0, -1};
    CDirectionalLight directional({1, 1, 1}, sun, kShadows, 100.0f, 100.0f, 10.0f, 10.0f);
    CWalls between({{15, 128}}), behind({{25, 255}});
    EXPECT_NEAR(
        directional.ComputeAttenuation({0, 1, 0}, &between, directional.GetWorldXForm(), false, 0),
        1.0f - 128.0f / 255.0f, 1e-6f);
    EXPECT_EQ(
        directional.ComputeAttenuation({0, 1, 0}, &behind, directional.GetWorldXForm(), false, 0),
        1.0f);
    CSpotLight spot;
    spot.SetParams({1, 1, 1}, sun, 100.0f, 100.0f, 60.0f, 60.0f, 2, kShadows);
    CWalls opaque({{15, 255}});
    EXPECT_EQ(spot.ComputeAttenuation({0, 0, 0}, &opaque, spot.GetWorldXForm(), false, 0), 0.0f);
}

TEST(LightRays, CheckMovedComparesOncePerChange)
{
    CLightManager manager;
    auto* light = new CPointLight({1, 1, 1}, {0, 0, 0}, kRayLightOn, 0.0f, 0.0f, 2);
    manager.AddLight(light);
    // The first check counts: the last transform starts far away.
    EXPECT_TRUE(light->CheckMoved());
    EXPECT_EQ(light->m_MoveCount, 1);
    // Until the transform is set again, later calls answer false at once.
    CXForm moved = RayPlace({5, 0, 0});
    light->m_WorldXForm = moved; // not through the node: no invalidation
    EXPECT_FALSE(light->CheckMoved());
    // Set again: compared, and counted.
    light->SetTransform(RayPlace({5, 0, 0}));
    EXPECT_TRUE(light->CheckMoved());
    EXPECT_EQ(light->m_MoveCount, 2);
    EXPECT_FALSE(light->CheckMoved());
    // A move below the tolerance is not counted, and the light is compared
    // again only after its next change.
    light->SetTransform(RayPlace({5.01f, 0, 0}));
    EXPECT_FALSE(light->CheckMoved());
    EXPECT_EQ(light->m_MoveCount, 2);
    // A parent's move reaches the light.
    CXFormNode parent;
    parent.AddChild(light, nullptr);
    EXPECT_FALSE(light->CheckMoved()); // still where it was counted
    EXPECT_FALSE(light->CheckMoved());
    parent.SetLocalMatrix(RayPlace({0, 3, 0}));
    EXPECT_TRUE(light->CheckMoved());
    EXPECT_FLOAT_EQ(light->m_LastXForm.position.y, 3.0f);
    // A counted move carries the bounds along.
    EXPECT_FLOAT_EQ((light->GetBounds().min.y + light->GetBounds().max.y) / 2, 3.0f);
    parent.RemoveChild(light);
}

TEST(LightRays, DirectionsShadowViewsAndRangeParameters)
{
    CPointLight point({1, 1, 1}, {1, 2, 3}, kRayLightOn, 0.0f, 0.0f, 2);
    CVector3 direction;
    point.GetDirectionTo({1, 2, 13}, direction);
    EXPECT_FLOAT_EQ(direction.z, 1.0f);
    point.GetDirectionTo({1, 2, 3}, direction);
    EXPECT_EQ(direction.x, 0.0f); // no direction at the light itself
    point.m_bDirectionOverride = true;
    point.m_DirectionOverride = {0, 1, 0};
    point.GetDirectionTo({1, 2, 13}, direction);
    EXPECT_FLOAT_EQ(direction.y, 1.0f);
    EXPECT_EQ(point.GetRangeParam(), &point.m_InnerRange);

    CDirectionalLight sun({1, 1, 1}, RayPlace({0, 0, 0}), kRayLightOn | CLight::kFlagExplicitRanges,
                          50.0f, 40.0f, 8.0f, 4.0f);
    sun.GetDirectionTo({9, 9, 9}, direction);
    EXPECT_FLOAT_EQ(direction.x, 1.0f);
    EXPECT_EQ(sun.GetRangeParam(), &sun.m_Length);
    CCameraView view;
    sun.GetShadowView(view);
    EXPECT_EQ(view.m_Far, 50.0f);
    EXPECT_EQ(view.m_Near, 0.0f);

    CSpotLight spot;
    spot.SetParams({1, 1, 1}, RayPlace({0, 0, 0}), 30.0f, 10.0f, 90.0f, 45.0f, 2, kRayLightOn);
    spot.GetShadowView(view);
    EXPECT_EQ(view.m_Far, 30.0f);
    EXPECT_FLOAT_EQ(view.m_Near, 0.1f);
    CAmbientLight ambient({1, 1, 1}, CBox{{-1, -1, -1}, {1, 1, 1}}, kRayLightOn, 0.0f);
    EXPECT_EQ(ambient.GetRangeParam(), nullptr);
    ambient.GetDirectionTo({5, 5, 5}, direction);
    EXPECT_EQ(direction.x, 0.0f);
    // Lights are bounded objects the level never deletes.
    EXPECT_TRUE(ambient.GetFlags() & kBoundedOwnedElsewhere);
    EXPECT_TRUE(ambient.GetFlags() & kBoundedLight);
    EXPECT_TRUE(spot.GetFlags() & kBoundedLight);
}

TEST(LightRays, AttachPointPropertyText)
{
    CAttachNodeShape node;
    node.m_Box = {{-1, -2, -3}, {4, 5, 6}};
    auto read = [&](const char* text)
    {
        CLightAttachPoint point;
        EXPECT_TRUE(point.InitFromNode(text, node));
        CLightDesc desc;
        desc.Init();
        EXPECT_EQ(point.m_Data.size(), size_t(CLightDesc::kStoredSize));
        if (point.m_Data.size() == sizeof(desc))
            std::memcpy(&desc, point.m_Data.data(), sizeof(desc));
        return desc;
    };
    const CLightDesc desc = read("color = 255,128,0\nscale255 = 1\npriority = 2\n");
    EXPECT_EQ(desc.m_Type, CLightDesc::kAmbient);
    EXPECT_EQ(desc.m_Flags, 0x21u);
    EXPECT_FLOAT_EQ(desc.m_Color.x, 1.0f);
    EXPECT_NEAR(desc.m_Color.y, 0.502f, 1e-3f);
    EXPECT_EQ(desc.m_Color.z, 0.0f);
    EXPECT_EQ(desc.m_Priority, 2.0f);
    EXPECT_EQ(desc.m_Range, 0.0f);
    EXPECT_EQ(desc.m_Box.min.y, -2.0f);
    EXPECT_EQ(desc.m_Box.max.z, 6.0f);
    EXPECT_EQ(desc.m_FalloffMode, 2);

    struct Case
    {
        const char* text;
        uint32_t flags;
        float priority, red;
    };
    const Case cases[] = {
        {"color = 0.5,0.5,0.5", 0x1, 1.0f, 0.5f},
        {"color = 0.5\nthis light is LOCAL to the mesh", 0x81, 1.0f, 0.5f},
        {"name = myLocalLamp\npriority = high", 0xA1, 0.0f, 0.0f},
        {"color = 255,255,255\nscale255 = 0", 0x1, 1.0f, 255.0f},
        {"", 0x1, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        const CLightDesc d = read(c.text);
        EXPECT_EQ(d.m_Flags, c.flags) << c.text;
        EXPECT_EQ(d.m_Priority, c.priority) << c.text;
        EXPECT_FLOAT_EQ(d.m_Color.x, c.red) << c.text;
    }
    // A null text is an empty one.
    CLightAttachPoint point;
    EXPECT_TRUE(point.ParseProperties(nullptr, node));
    EXPECT_EQ(point.m_Data.size(), size_t(CLightDesc::kStoredSize));
}
