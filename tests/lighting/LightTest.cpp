#include "lighting/Light.h"

#include "core/MemoryIOStream.h"
#include "lighting/LightDesc.h"
#include "lighting/LightManager.h"
#include "lighting/ObjectLighting.h"
#include "mesh/AnimTrack.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace
{
constexpr float kPiFloat = std::numbers::pi_v<float>;

CLightDesc Desc(int32_t type, uint32_t flags, CVector3 colour)
{
    CLightDesc desc;
    desc.Init();
    desc.m_Type = type;
    desc.m_Flags = flags;
    desc.m_Color = colour;
    return desc;
}

// Turned a quarter about z (the main axis points along y) and moved.
CXForm Placement()
{
    CXForm xform;
    xform.SetIdentity();
    xform.orientation.row[0] = {0.0f, 1.0f, 0.0f};
    xform.orientation.row[1] = {-1.0f, 0.0f, 0.0f};
    xform.position = {10.0f, 0.0f, 0.0f};
    return xform;
}

std::vector<uint8_t> StreamBytes(CLightDesc desc, const CAnimTrack* track)
{
    CMemoryIOStream out;
    EXPECT_TRUE(desc.Serialize(out, true));
    if (track)
    {
        EXPECT_TRUE(const_cast<CAnimTrack*>(track)->Serialize(out, true));
    }
    return std::vector<uint8_t>(out.GetMemory(), out.GetMemory() + out.GetSize());
}

std::unique_ptr<CLight> FromBytes(const std::vector<uint8_t>& bytes)
{
    CMemoryIOStream in;
    in.SetMemory(bytes.data(), int(bytes.size()), false);
    return std::unique_ptr<CLight>(CreateLightFromStream(in, Placement()));
}
} // namespace

// What each kind stores from a description, and the fields the renderer
// reads.
TEST(LightTest, CreateLightMakesEachKind)
{
    struct Case
    {
        const char* name;
        CLightDesc desc;
        int32_t type;
        float range;      // the range slot
        float innerRange; // point and spot
        float theta, phi;
        int32_t falloff;
    };
    CLightDesc explicitPoint = Desc(CLightDesc::kPoint, 0x41, {1, 1, 1});
    explicitPoint.m_Range = 10.0f;
    explicitPoint.m_InnerRange = 4.0f;
    explicitPoint.m_FalloffMode = 3;
    CLightDesc wideSpot = Desc(CLightDesc::kSpot, 0x1, {1, 1, 1});
    wideSpot.m_Range = 25.0f;
    wideSpot.m_InnerRange = 40.0f;
    wideSpot.m_ConeAngle = 200.0f;
    wideSpot.m_InnerConeAngle = 250.0f;
    CLightDesc spot = Desc(CLightDesc::kSpot, 0x1, {1, 1, 1});
    spot.m_Range = -5.0f;
    spot.m_ConeAngle = 60.0f;
    spot.m_InnerConeAngle = 20.0f;
    spot.m_FalloffMode = 1;
    CLightDesc directional = Desc(CLightDesc::kDirectional, 0x41, {1, 1, 1});
    directional.m_ConeAngle = 50.0f;      // length
    directional.m_InnerConeAngle = 80.0f; // inner length, above the length
    directional.m_Range = 6.0f;           // radius
    directional.m_InnerRange = 2.0f;
    const Case cases[] = {
        // Without explicit ranges the range follows the colour: 2 / 0.1.
        {"point by colour", Desc(CLightDesc::kPoint, 0x1, {0.5f, 2.0f, 1.0f}), 3, 20.0f, 20.0f,
         0.0f, 0.0f, 2},
        {"point explicit", explicitPoint, 3, 10.0f, 4.0f, 0.0f, 0.0f, 3},
        {"spot held to 179 degrees", wideSpot, 4, 25.0f, 25.0f, 179.0f * kPiFloat / 360.0f,
         179.0f * kPiFloat / 360.0f, 2},
        {"spot", spot, 4, 0.0f, 0.0f, 10.0f * kPiFloat / 180.0f, 30.0f * kPiFloat / 180.0f, 1},
        {"directional explicit", directional, 2, 50.0f, -1.0f, 0.0f, 0.0f, 0},
        {"directional default", Desc(CLightDesc::kDirectional, 0x1, {1, 1, 1}), 2, 8000.0f, -1.0f,
         0.0f, 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<CLight> light(CreateLight(c.desc, Placement()));
        ASSERT_NE(light, nullptr) << c.name;
        EXPECT_EQ(light->m_Type, c.type) << c.name;
        EXPECT_EQ(light->m_Flags, c.desc.m_Flags) << c.name;
        EXPECT_FLOAT_EQ(light->m_Range, c.range) << c.name;
        EXPECT_FLOAT_EQ(light->m_Theta, c.theta) << c.name;
        EXPECT_FLOAT_EQ(light->m_Phi, c.phi) << c.name;
        EXPECT_EQ(light->m_AttenuationMode, c.falloff) << c.name;
        EXPECT_EQ(light->m_Attenuation, 1.0f) << c.name;
        EXPECT_EQ(light->GetColor().y, c.desc.m_Color.y) << c.name;
        EXPECT_EQ(light->m_Intensity,
                  std::max({c.desc.m_Color.x, c.desc.m_Color.y, c.desc.m_Color.z}))
            << c.name;
        if (auto* point = dynamic_cast<CPointLight*>(light.get()))
        {
            EXPECT_FLOAT_EQ(point->m_InnerRange, c.innerRange) << c.name;
            const float span = c.range - c.innerRange;
            EXPECT_FLOAT_EQ(point->m_InvRangeSpan, span != 0.0f ? 1.0f / span : 0.0f) << c.name;
        }
        // The world transform is the placement; a point light keeps only
        // its position.
        const CXForm& world = light->GetWorldXForm();
        EXPECT_EQ(world.position.x, 10.0f) << c.name;
        EXPECT_EQ(world.Row(0).y, c.type == 3 ? 0.0f : 1.0f) << c.name;
    }

    std::unique_ptr<CLight> made(CreateLight(directional, Placement()));
    auto* dir = dynamic_cast<CDirectionalLight*>(made.get());
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(dir->m_InnerLength, 50.0f);
    EXPECT_EQ(dir->m_Radius, 6.0f);
    EXPECT_EQ(dir->m_InnerRadius, 2.0f);
    EXPECT_FLOAT_EQ(dir->m_InvRadiusSpan, 0.25f);
    EXPECT_EQ(dir->m_InvLengthSpan, 0.0f);
    // Along y from x = 10 for 50 units, 6 units about the axis.
    EXPECT_FLOAT_EQ(dir->GetBounds().min.y, 0.0f);
    EXPECT_FLOAT_EQ(dir->GetBounds().max.y, 50.0f);
    EXPECT_FLOAT_EQ(dir->GetBounds().min.x, 4.0f);
}

TEST(LightTest, AmbientBoxesArePlacedAndUnknownKindsRefused)
{
    CLightDesc ambient = Desc(CLightDesc::kAmbient, 0x21, {0.2f, 0.4f, 0.1f});
    ambient.m_Box.min = {-1.0f, -2.0f, -3.0f};
    ambient.m_Box.max = {1.0f, 2.0f, 3.0f};
    ambient.m_Priority = 5.0f;
    std::unique_ptr<CLight> light(CreateLight(ambient, Placement()));
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->m_Type, CLight::kTypeAmbient);
    EXPECT_STREQ(light->GetTypeName(), "Light_AMBIENT");
    EXPECT_EQ(light->m_Priority, 5.0f);
    // The box turned a quarter about z and moved to x = 10.
    EXPECT_FLOAT_EQ(light->GetBounds().min.x, 8.0f);
    EXPECT_FLOAT_EQ(light->GetBounds().max.x, 12.0f);
    EXPECT_FLOAT_EQ(light->GetBounds().max.y, 1.0f);
    EXPECT_FLOAT_EQ(light->GetBounds().max.z, 3.0f);
    EXPECT_FLOAT_EQ(light->m_Intensity, 0.4f);

    testing_support::LogCapture log;
    for (int32_t type : {0, 5, -1})
        EXPECT_EQ(CreateLight(Desc(type, 1, {1, 1, 1}), Placement()), nullptr) << type;
    EXPECT_TRUE(log.Contains("CreateLight:"));
}

// A keyframe track after the description is read, bound to the light and
// marks it as animated and moving.
TEST(LightTest, CreateLightFromStreamReadsTheTrackThatFollows)
{
    CAnimTrack track;
    track.m_PositionKeys = {{0.0f, 1.0f, {0, 0, 0}}, {1.0f, 1.0f, {1, 0, 0}}};
    track.m_VectorKeys = {{0.0f, 1.0f, {1, 0, 0}}};
    track.UpdateHasKeys();
    CLightDesc spot = Desc(CLightDesc::kSpot, 0x800 | 0x4 | 0x1, {1, 1, 1});
    spot.m_Range = 10.0f;
    spot.m_ConeAngle = 40.0f;

    std::unique_ptr<CLight> light = FromBytes(StreamBytes(spot, &track));
    ASSERT_NE(light, nullptr);
    ASSERT_NE(light->GetAnimTrack(), nullptr);
    EXPECT_EQ(light->GetAnimTrack()->m_PositionKeys.size(), 2u);
    EXPECT_EQ(light->m_Flags, 0x800u | 0x4 | 0x1 | 0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x40000);

    // A large directional light is not counted as moving; shadow rays off.
    CLightDesc directional = Desc(CLightDesc::kDirectional, 0x800 | 0x4 | 0x400, {1, 1, 1});
    light = FromBytes(StreamBytes(directional, &track));
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->m_Flags, 0x800u | 0x4 | 0x400 | 0x1000 | 0x2000);

    // Without the track flag the bytes after the description stay unread.
    light = FromBytes(StreamBytes(Desc(CLightDesc::kPoint, 0x1, {1, 1, 1}), &track));
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->GetAnimTrack(), nullptr);
}

TEST(LightTest, CreateLightFromStreamWithBrokenInput)
{
    const std::vector<uint8_t> whole =
        StreamBytes(Desc(CLightDesc::kPoint, 0x801, {1, 1, 1}), nullptr);
    testing_support::LogCapture log;
    // The track the description announces is missing: the light comes
    // without one.
    std::unique_ptr<CLight> light = FromBytes(whole);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->GetAnimTrack(), nullptr);
    EXPECT_TRUE(log.Contains("CreateLightFromStream:"));
    // Cut inside the type: no light. Cut after the colour: a light from the
    // fields read, with the defaults for the rest and no track.
    EXPECT_EQ(FromBytes(std::vector<uint8_t>(whole.begin(), whole.begin() + 3)), nullptr);
    light = FromBytes(std::vector<uint8_t>(whole.begin(), whole.begin() + 20));
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->m_Type, CLight::kTypePoint);
    EXPECT_EQ(light->GetAnimTrack(), nullptr);
    EXPECT_EQ(light->m_AttenuationMode, 2);
}

// Lights with a priority come before those of lower priority, after those
// of equal or higher; others go last.
TEST(LightTest, ManagerOrdersLightsByPriority)
{
    CLightManager manager;
    auto add = [&](uint32_t flags, float priority)
    {
        auto* light = new CPointLight;
        light->m_Flags = flags;
        light->m_Priority = priority;
        manager.AddLight(light);
        return light;
    };
    CLight* a = add(0x20, 1.0f);
    CLight* b = add(0x1, 0.0f);
    CLight* c = add(0x20, 3.0f);
    CLight* d = add(0x20, 1.0f);
    EXPECT_EQ(manager.GetLights(), (std::vector<CLight*>{c, a, d, b}));
    EXPECT_EQ(a->m_pOwner, &manager);

    // A light deleted elsewhere leaves the manager; one moved to another
    // manager leaves the first.
    delete a;
    EXPECT_EQ(manager.GetLights(), (std::vector<CLight*>{c, d, b}));
    CLightManager other;
    other.AddLight(d);
    EXPECT_EQ(manager.GetLights(), (std::vector<CLight*>{c, b}));
    EXPECT_EQ(d->m_pOwner, &other);
}

// An attached light lives in the environment's manager and is owned by the
// lighting record too: whichever goes first deletes it, once. Local lights
// go with their record.
TEST(LightTest, OwnedLightsGoWithWhicheverOwnerGoesFirst)
{
    for (bool managerFirst : {false, true})
    {
        auto manager = std::make_unique<CLightManager>();
        auto record = std::make_unique<CObjectLighting>();
        auto* attached = new CPointLight;
        manager->AddLight(attached);
        record->AddOwnedLight(attached);
        auto* local = new CPointLight;
        record->AddLocalLight(local);
        EXPECT_EQ(record->GetLocalLightManager()->GetLights(), (std::vector<CLight*>{local}));
        ASSERT_NE(record->GetLocalLightManager(), nullptr);
        EXPECT_EQ(local->m_pOwner, record->GetLocalLightManager());
        EXPECT_EQ(record->GetOwnedLights(), (std::vector<CLight*>{attached}));
        if (managerFirst)
        {
            manager.reset();
            EXPECT_TRUE(record->GetOwnedLights().empty());
            record.reset();
        }
        else
        {
            record.reset();
            EXPECT_TRUE(manager->GetLights().empty());
            manager.reset();
        }
    }
    // A local light deleted by hand leaves the record's lights.
    CObjectLighting record;
    auto* local = new CPointLight;
    record.AddLocalLight(local);
    delete local;
    EXPECT_TRUE(record.GetLocalLightManager()->GetLights().empty());
}
