#include "core/math/Box.h"
#include "core/math/XForm.h"
#include "lighting/Light.h"
#include "lighting/LightManager.h"
#include "lighting/ObjectLighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <vector>

namespace
{
constexpr uint32_t kOn = CLight::kFlagEnabled;
constexpr uint32_t kRanges = CLight::kFlagEnabled | CLight::kFlagExplicitRanges;
constexpr uint32_t kSquare = CLight::kFlagSquare;
constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;

CXForm At(const CVector3& position)
{
    CXForm xform;
    xform.SetIdentity();
    xform.position = position;
    return xform;
}

// Main axis along +y, placed at (10, 0, 0).
CXForm TurnedAndMoved()
{
    CXForm xform = At({10.0f, 0.0f, 0.0f});
    xform.orientation.row[0] = {0.0f, 1.0f, 0.0f};
    xform.orientation.row[1] = {-1.0f, 0.0f, 0.0f};
    return xform;
}

// A point at `degrees` off the +x axis in the x-y plane, `distance` away.
CVector3 OffAxis(float degrees, float distance, float z = 0.0f)
{
    return {distance * std::cos(degrees * kDegree), distance * std::sin(degrees * kDegree), z};
}

std::unique_ptr<CLight> Spot(float range, float innerRange, float cone, float innerCone,
                             uint32_t flags)
{
    auto light = std::make_unique<CSpotLight>();
    light->SetParams({1.0f, 1.0f, 1.0f}, At({0.0f, 0.0f, 0.0f}), range, innerRange, cone, innerCone,
                     2, flags);
    return light;
}

std::unique_ptr<CLight> Directional(uint32_t flags, const CXForm& xform = At({0, 0, 0}))
{
    // Length 10 (full to 6), radius 4 (full to 2).
    return std::make_unique<CDirectionalLight>(CVector3{1.0f, 1.0f, 1.0f}, xform, flags, 10.0f,
                                               6.0f, 4.0f, 2.0f);
}

// Lights the test owns, reaching the records through a manager of the
// test's own (no refresh interval, no fading); they leave it undeleted.
struct TestLights
{
    TestLights(std::initializer_list<CLight*> lights,
               std::initializer_list<CObjectLighting*> records)
    {
        for (CObjectLighting* record : records)
        {
            record->m_RefreshInterval = 0.0f;
            record->m_FadeRate = 0.0f;
            record->AddExtraManager(&manager);
        }
        for (CLight* light : lights)
            manager.AddLight(light);
    }
    ~TestLights()
    {
        const std::vector<CLight*> lights = manager.GetLights();
        for (CLight* light : lights)
            manager.RemoveLight(light, false);
    }
    CLightManager manager;
};
} // namespace

// Each kind's volume test and falloff, as the factor at a world point. The
// factor is also left on the light as its attenuation.
TEST(LightAttenuationTest, VolumeAndFalloffOfEachKind)
{
    const CBox box = {{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}};
    struct Case
    {
        const char* name;
        std::unique_ptr<CLight> light;
        CVector3 point;
        float expected;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, std::unique_ptr<CLight> light, CVector3 point, float f) {
        cases.push_back({name, std::move(light), point, f});
    };

    add("ambient inside its box", std::make_unique<CAmbientLight>(CVector3{1, 1, 1}, box, kOn, 0),
        {0.5f, -0.5f, 0.9f}, 1.0f);
    add("ambient outside its box", std::make_unique<CAmbientLight>(CVector3{1, 1, 1}, box, kOn, 0),
        {1.5f, 0.0f, 0.0f}, 0.0f);

    add("directional within both inner ranges", Directional(kRanges), {3, 1, 1}, 1.0f);
    add("directional halfway out across the axis", Directional(kRanges), {3, 3, 0}, 0.5f);
    add("directional halfway out along the axis", Directional(kRanges), {8, 0, 0}, 0.5f);
    add("directional halfway out both ways", Directional(kRanges), {8, 0, -3}, 0.25f);
    add("directional past its length", Directional(kRanges), {10.5f, 0, 0}, 0.0f);
    add("directional behind its position", Directional(kRanges), {-0.5f, 0, 0}, 0.0f);
    add("directional outside the round section", Directional(kRanges), {3, 3, 3}, 0.0f);
    add("square directional in a corner of its section", Directional(kRanges | kSquare), {3, 3, 3},
        0.5f);
    add("square directional behind its position", Directional(kRanges | kSquare), {-5, 0, 0}, 1.0f);
    add("square directional outside its section", Directional(kRanges | kSquare), {3, 4.5f, 0},
        0.0f);
    add("directional with default ranges reaches far", Directional(kOn), {7000, 0, 0}, 1.0f);
    add("placed directional along its turned axis", Directional(kRanges, TurnedAndMoved()),
        {10, 3, 1}, 1.0f);
    add("placed directional behind its position", Directional(kRanges, TurnedAndMoved()),
        {10, -1, 0}, 0.0f);

    auto point = [](uint32_t flags) {
        return std::make_unique<CPointLight>(CVector3{1, 1, 1}, CVector3{1, 0, 0}, flags, 10, 4, 2);
    };
    add("point within its inner range", point(kRanges), {1, 3, 0}, 1.0f);
    add("point halfway between its ranges", point(kRanges), {1, 0, 7}, 0.5f);
    add("point at its range", point(kRanges), {11, 0, 0}, 0.0f);
    add("point beyond its range", point(kRanges), {1, -10.5f, 0}, 0.0f);
    add("cube point measures its largest axis", point(kRanges | kSquare), {8, 7, 7}, 0.5f);
    add("round point beyond its range at that corner", point(kRanges), {8, 7, 7}, 0.0f);
    // Without its own ranges the light reaches its brightest channel / 0.1,
    // at full strength throughout.
    add("point ranged by its colour, inside",
        std::make_unique<CPointLight>(CVector3{0.5f, 2, 1}, CVector3{0, 0, 0}, kOn, 5, 1, 2),
        {0, 19, 0}, 1.0f);
    add("point ranged by its colour, outside",
        std::make_unique<CPointLight>(CVector3{0.5f, 2, 1}, CVector3{0, 0, 0}, kOn, 5, 1, 2),
        {0, 0, -21}, 0.0f);

    // Cone half-angles 45 (full to 15) degrees, range 10 (full to 4).
    add("spot on its axis", Spot(10, 4, 90, 30, kOn), {2, 0, 0}, 1.0f);
    add("spot halfway out of its cone", Spot(10, 4, 90, 30, kOn), OffAxis(30, 2), 0.5f);
    add("spot just inside its cone's edge", Spot(10, 4, 90, 30, kOn), OffAxis(44, 2), 1.0f / 30.0f);
    add("spot just outside its cone", Spot(10, 4, 90, 30, kOn), OffAxis(46, 2), 0.0f);
    add("spot behind its position", Spot(10, 4, 90, 30, kOn), {-2, 0, 0}, 0.0f);
    add("spot halfway out along its range", Spot(10, 4, 90, 30, kOn), {7, 0, 0}, 0.5f);
    add("spot halfway out both ways", Spot(10, 4, 90, 30, kOn), OffAxis(30, 7), 0.25f);
    add("spot beyond its range", Spot(10, 4, 90, 30, kOn), {10.5f, 0, 0}, 0.0f);
    // The square cone measures the larger of the two side offsets.
    add("square spot halfway out of its cone", Spot(10, 4, 90, 30, kOn | kSquare),
        {2, 2 * std::tan(30 * kDegree), 2 * std::tan(30 * kDegree)}, 0.5f);
    add("round spot at that point", Spot(10, 4, 90, 30, kOn),
        {2, 2 * std::tan(30 * kDegree), 2 * std::tan(30 * kDegree)},
        1.0f - (std::atan(std::sqrt(2.0f) * std::tan(30 * kDegree)) / kDegree - 15.0f) / 30.0f);
    // Cone 179 degrees at most; the inner cone no wider than the cone: full
    // strength right up to the edge.
    add("spot with clamped cones near its edge", Spot(10, 10, 200, 300, kOn), OffAxis(89, 2), 1.0f);

    for (Case& c : cases)
    {
        CLight& light = *c.light;
        const float factor =
            light.ComputeAttenuation(c.point, nullptr, light.GetWorldXForm(), false, 0);
        EXPECT_NEAR(factor, c.expected, 1e-4f) << c.name;
        EXPECT_EQ(light.m_Attenuation, factor) << c.name;
    }
}

// What each kind adds to a surface, from its stored attenuation.
TEST(LightAttenuationTest, ContributionOfEachKind)
{
    const CVector3 colour = {1.0f, 0.5f, 0.25f};
    const CBox box = {{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}};
    const CVector3 facingX = {-1.0f, 0.0f, 0.0f}; // faces a light on the -x side
    struct Case
    {
        const char* name;
        std::unique_ptr<CLight> light;
        float attenuation;
        CVector3 normal;
        CVector3 point;
        float scale; // expected: colour x scale
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, std::unique_ptr<CLight> light, float f, CVector3 normal,
                   CVector3 point, float scale) {
        cases.push_back({name, std::move(light), f, normal, point, scale});
    };
    auto ambient = [&](uint32_t flags)
    { return std::make_unique<CAmbientLight>(colour, box, flags, 0.0f); };
    // Shining along +x from the origin.
    auto directional = [&](uint32_t flags)
    {
        return std::make_unique<CDirectionalLight>(
            colour, At({0, 0, 0}), flags | CLight::kFlagExplicitRanges, 10.0f, 10.0f, 4.0f, 4.0f);
    };
    auto point = [&](int32_t mode, uint32_t flags = kOn)
    {
        return std::make_unique<CPointLight>(
            colour, CVector3{0, 0, 0}, flags | CLight::kFlagExplicitRanges, 100.0f, 100.0f, mode);
    };

    add("ambient", ambient(kOn), 0.5f, facingX, {0, 0, 0}, 0.5f);
    add("ambient switched off", ambient(0), 1.0f, facingX, {0, 0, 0}, 0.0f);

    add("directional face-on", directional(kOn), 0.5f, facingX, {5, 0, 0}, 0.5f);
    add("directional at a slant", directional(kOn), 0.5f, {-0.6f, 0.8f, 0}, {5, 0, 0}, 0.3f);
    add("directional on a back face", directional(kOn), 1.0f, {1, 0, 0}, {5, 0, 0}, 0.0f);
    add("directional edge-on", directional(kOn), 1.0f, {0, 0, -1}, {5, 0, 0}, 0.0f);
    add("directional ignoring the normal", directional(kOn | CLight::kFlagAmbientOnly), 0.5f,
        {1, 0, 0}, {5, 0, 0}, 0.5f);
    add("directional out of reach", directional(kOn), 0.0f, facingX, {5, 0, 0}, 0.0f);
    add("directional switched off", directional(0), 1.0f, facingX, {5, 0, 0}, 0.0f);
    add("point switched off", point(1, 0), 1.0f, facingX, {5, 0, 0}, 0.0f);

    // Five units along x facing the light: the cosine alone, over the
    // distance, over its square.
    add("point falloff 0", point(0), 0.5f, facingX, {5, 0, 0}, 0.5f);
    add("point falloff 1", point(1), 0.5f, facingX, {5, 0, 0}, 0.5f);
    add("point falloff 2", point(2), 0.5f, facingX, {5, 0, 0}, 0.5f / 5.0f);
    add("point falloff 3", point(3), 0.5f, facingX, {5, 0, 0}, 0.5f / 25.0f);
    add("point of another falloff mode", point(7), 0.5f, {-0.6f, 0.8f, 0}, {5, 0, 0}, 0.5f);
    // Off an axis the approximate length (4 + 3/4) divides, the true squared
    // length in mode 2.
    add("point falloff 0 off the axes", point(0), 1.0f, {-0.6f, -0.8f, 0}, {3, 4, 0}, 5.0f / 4.75f);
    add("point falloff 2 off the axes", point(2), 1.0f, {-0.6f, -0.8f, 0}, {3, 4, 0}, 5.0f / 25.0f);
    add("point falloff 3 off the axes", point(3), 1.0f, {-0.6f, -0.8f, 0}, {3, 4, 0},
        5.0f / (4.75f * 4.75f * 4.75f));
    add("point on a back face", point(1), 1.0f, {1, 0, 0}, {5, 0, 0}, 0.0f);
    add("point ignoring the normal", point(2, kOn | CLight::kFlagAmbientOnly), 0.5f, {1, 0, 0},
        {5, 0, 0}, 0.5f);
    add("point out of reach", point(1), 0.0f, facingX, {5, 0, 0}, 0.0f);
    // No side of a surface at the light itself faces it: nothing, where the
    // division by the distance would give no number at all.
    add("point at the light's own position", point(2), 1.0f, facingX, {0, 0, 0}, 0.0f);

    auto spot = std::make_unique<CSpotLight>();
    spot->SetParams(colour, At({0, 0, 0}), 100.0f, 100.0f, 90.0f, 90.0f, 3, kOn);
    add("spot like a point light", std::move(spot), 0.5f, facingX, {5, 0, 0}, 0.5f / 25.0f);

    for (Case& c : cases)
    {
        CLight& light = *c.light;
        light.m_Attenuation = c.attenuation;
        CVector3 out = {9.0f, 9.0f, 9.0f};
        light.GetContribution(out, c.normal, c.point, light.GetWorldXForm());
        EXPECT_NEAR(out.x, colour.x * c.scale, 1e-5f) << c.name;
        EXPECT_NEAR(out.y, colour.y * c.scale, 1e-5f) << c.name;
        EXPECT_NEAR(out.z, colour.z * c.scale, 1e-5f) << c.name;
    }
}

// A gather takes every light of the record (its local ones included), each
// with its attenuation at the reference point; the lights' contributions
// then sum over the local transforms onto the ambient colour.
TEST(LightAttenuationTest, GatheredLightsSumOntoTheAmbientColour)
{
    CObjectLighting record;
    record.m_Position = {0.0f, 0.0f, 0.0f};
    record.m_AmbientColor = {0.25f, 0.0f, 0.0f};
    auto near = std::make_unique<CPointLight>(CVector3{0, 1, 0}, CVector3{0, 0, -2}, kRanges, 10.0f,
                                              10.0f, 1);
    auto far = std::make_unique<CPointLight>(CVector3{0, 0, 1}, CVector3{0, 0, -50}, kRanges, 10.0f,
                                             10.0f, 1);
    TestLights source({near.get(), far.get()}, {&record});
    auto* local = new CPointLight(CVector3{1, 0, 0}, CVector3{0, 0, -3}, kRanges, 10.0f, 10.0f, 1);
    record.AddLocalLight(local);

    EXPECT_FALSE(record.GatherLights(0x8000)); // no selection bit in the mask
    EXPECT_TRUE(record.GetGatheredLights().empty());
    // The local lights come first, then those of the other managers; without
    // a spatial hierarchy a light out of reach is linked with factor 0.
    ASSERT_TRUE(record.GatherLights(0x7FFD));
    EXPECT_EQ(record.GetGatheredLights(), (std::vector<CLight*>{local, near.get(), far.get()}));
    EXPECT_EQ(near->m_Attenuation, 1.0f);
    EXPECT_EQ(far->m_Attenuation, 0.0f);
    EXPECT_EQ(GetObjectLightList(), record.GetGatheredLights());

    // A given list is appended to; the record's own stays as it was.
    std::vector<CLight*> given = {nullptr};
    record.GatherLights(1, &given);
    EXPECT_EQ(given.size(), 4u);
    EXPECT_EQ(record.GetGatheredLights().size(), 3u);

    // Without an instance the local transforms are the world ones.
    for (CLight* light : record.GetGatheredLights())
        light->m_ObjectXForm = light->GetWorldXForm();
    CVector3 colour;
    record.ComputeLightColour(colour, {0, 0, 0}, {0, 0, -1});
    EXPECT_FLOAT_EQ(colour.x, 1.25f);
    EXPECT_FLOAT_EQ(colour.y, 1.0f);
    EXPECT_FLOAT_EQ(colour.z, 0.0f);

    // A light that goes leaves the gathered list with it.
    record.GetLocalLightManager()->RemoveLight(local, true);
    EXPECT_EQ(record.GetGatheredLights(), (std::vector<CLight*>{near.get(), far.get()}));
    EXPECT_EQ(GetObjectLightList(), record.GetGatheredLights());
}

// The lights the hardware lights are made of: each gather leaves a light
// with its attenuation at its own record's reference point, whatever another
// record left on the shared light before, and neither gather takes a
// switched-off light.
TEST(LightAttenuationTest, EachGatherTakesTheSwitchedOnLightsAtItsOwnPoint)
{
    CObjectLighting near, far;
    near.m_Position = {0.0f, 0.0f, 0.0f};
    far.m_Position = {0.0f, 0.0f, 100.0f};
    CPointLight light({1, 1, 1}, {0, 0, -2}, kRanges, 10.0f, 10.0f, 0);
    CPointLight off({1, 1, 1}, {0, 0, -2}, CLight::kFlagExplicitRanges, 10.0f, 10.0f, 0);
    CPointLight second({1, 1, 1}, {0, 0, -2}, kRanges, 10.0f, 10.0f, 0);
    TestLights source({&off, &light, &second}, {&near, &far});

    std::vector<CLight*> lights = {&off};
    ASSERT_TRUE(far.GatherLights(8, 8, lights));
    EXPECT_EQ(lights, (std::vector<CLight*>{&light, &second})) << "cleared, then switched-on ones";
    EXPECT_EQ(light.m_Attenuation, 0.0f) << "out of range of the far record";
    ASSERT_TRUE(near.GatherLights(8, 8, lights));
    EXPECT_EQ(light.m_Attenuation, 1.0f) << "within range of the near one";
    ASSERT_TRUE(near.GatherLights(8, 1, lights));
    EXPECT_EQ(lights, (std::vector<CLight*>{&light})) << "at most the limit";
    EXPECT_FALSE(near.GatherLights(0x8000, 8, lights)) << "no selection bit in the mask";
    EXPECT_TRUE(lights.empty());

    far.GatherLights(0x7FFD);
    EXPECT_EQ(far.GetGatheredLights(), (std::vector<CLight*>{&light, &second}));
    EXPECT_EQ(light.m_Attenuation, 0.0f);
}

// The ambient colour is a floor under the ambient lights' sum (ambient
// lights and lights that ignore the surface), channel by channel; the other
// lights add on top.
TEST(LightAttenuationTest, TheAmbientColourIsAFloorUnderTheAmbientLights)
{
    CObjectLighting record;
    record.m_AmbientColor = {0.5f, 0.25f, 0.0f};
    const CBox box = {{-10, -10, -10}, {10, 10, 10}};
    CAmbientLight ambient({0.25f, 0.5f, 0.0f}, box, kOn, 0.0f);
    CPointLight flat({0.0f, 0.0f, 0.125f}, {0, 0, -2}, kRanges | CLight::kFlagAmbientOnly, 10.0f,
                     10.0f, 0);
    CPointLight facing({0.0f, 0.0f, 0.5f}, {0, 0, -2}, kRanges, 10.0f, 10.0f, 0);
    TestLights source({&ambient, &flat, &facing}, {&record});
    ASSERT_TRUE(record.GatherLights(0x7FFD));
    for (CLight* light : record.GetGatheredLights())
        light->m_ObjectXForm = light->GetWorldXForm();
    CVector3 colour;
    record.ComputeLightColour(colour, {0, 0, 0}, {0, 0, -1});
    EXPECT_FLOAT_EQ(colour.x, 0.5f);
    EXPECT_FLOAT_EQ(colour.y, 0.5f);
    EXPECT_FLOAT_EQ(colour.z, 0.625f);
}
