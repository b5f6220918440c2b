#include "lighting/ObjectLighting.h"
#include "core/GameClock.h"
#include "core/math/Box.h"
#include "core/math/XForm.h"
#include "lighting/Light.h"
#include "lighting/LightManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr uint32_t kRecordOn = CLight::kFlagEnabled;
constexpr uint32_t kRecordRanges = CLight::kFlagEnabled | CLight::kFlagExplicitRanges;

// World time the test sets; the clock goes back to none afterwards.
class WorldTime
{
public:
    WorldTime() { SetCurrentGameTimeSource(&m_Seconds); }
    ~WorldTime() { SetCurrentGameTimeSource(nullptr); }
    void Set(double seconds) { m_Seconds = seconds; }

private:
    double m_Seconds = 0.0;
};

CXForm RecordPlace(const CVector3& position)
{
    CXForm xform;
    xform.SetIdentity();
    xform.position = position;
    return xform;
}

CAmbientLight* Ambient(uint32_t flags, float priority,
                       const CBox& box = {{-10, -10, -10}, {10, 10, 10}})
{
    return new CAmbientLight({0.5f, 0.5f, 0.5f}, box, flags, priority);
}

// Moves a light and lets it notice.
void Move(CLight& light, const CVector3& to)
{
    light.SetTransform(RecordPlace(to));
    ASSERT_TRUE(light.CheckMoved());
}
} // namespace

TEST(LightManagerQueries, PriorityOrderAndTheHighestPriorityWins)
{
    CLightManager manager;
    CLight* plain = Ambient(kRecordOn, 0.0f);
    manager.AddLight(plain);
    CLight* one = Ambient(kRecordOn | CLight::kFlagPriority, 1.0f);
    CLight* three = Ambient(kRecordOn | CLight::kFlagPriority, 3.0f);
    CLight* two = Ambient(kRecordOn | CLight::kFlagPriority, 2.0f);
    for (CLight* light : {one, three, two})
        manager.AddLight(light);
    EXPECT_EQ(manager.GetLights(), (std::vector<CLight*>{three, two, one, plain}));

    const CBox everywhere = {{-1, -1, -1}, {1, 1, 1}};
    manager.GatherLightsInBox(everywhere, kRecordOn);
    EXPECT_EQ(GetGatheredLightList(), (std::vector<CLight*>{three, plain}));
    // A given list is appended to and the shared one left alone.
    std::vector<CLight*> given = {plain};
    manager.GatherLightsInBox(everywhere, kRecordOn, &given);
    EXPECT_EQ(given, (std::vector<CLight*>{plain, three, plain}));
    EXPECT_EQ(GetGatheredLightList().size(), 2u);
    // Equal priorities are both taken.
    CLight* otherThree = Ambient(kRecordOn | CLight::kFlagPriority, 3.0f);
    manager.AddLight(otherThree);
    manager.GatherLightsInBox(everywhere, kRecordOn);
    EXPECT_EQ(GetGatheredLightList(), (std::vector<CLight*>{three, otherThree, plain}));
    // The mask wants all its bits.
    manager.GatherLightsInBox(everywhere, kRecordOn | CLight::kFlagCastsShadows);
    EXPECT_TRUE(GetGatheredLightList().empty());

    // Removing a light that is not there still empties the shared list.
    manager.GatherLightsInBox(everywhere, kRecordOn);
    CPointLight stranger;
    manager.RemoveLight(&stranger, false);
    EXPECT_TRUE(GetGatheredLightList().empty());
}

TEST(LightManagerQueries, WithoutAHierarchyThePointQueryListsEveryLight)
{
    CLightManager manager;
    CLight* inside = Ambient(kRecordOn, 0.0f);
    CLight* outside = Ambient(kRecordOn, 0.0f, {{20, 20, 20}, {30, 30, 30}});
    CLight* off = Ambient(0, 0.0f);
    auto* point = new CPointLight({1, 1, 1}, {0, 0, 2}, kRecordRanges, 10.0f, 0.0f, 2);
    for (CLight* light : {inside, outside, off, static_cast<CLight*>(point)})
        manager.AddLight(light);
    outside->m_Attenuation = 0.5f;
    manager.GatherLightsAtPoint({0, 0, 0}, kRecordOn, false, CLight::kRayFilterNoShadows);
    EXPECT_EQ(GetGatheredLightList(), (std::vector<CLight*>{inside, outside, point}));
    EXPECT_EQ(inside->m_Attenuation, 1.0f);
    EXPECT_EQ(outside->m_Attenuation, 0.0f);
    EXPECT_FLOAT_EQ(point->m_Attenuation, 0.8f);

    // The sum over the gathered lights.
    CVector3 colour;
    AccumulateGatheredLightColor(colour, {0, 0, 1}, {0, 0, 0});
    // Ambient 0.5 plus the point light: its factor times -(normal . D) over
    // |D| squared, D = (0, 0, -2).
    EXPECT_FLOAT_EQ(colour.x, 0.5f + 0.8f * 2.0f / 4.0f);
}

TEST(LightManagerQueries, DefaultLights)
{
    CLightManager manager;
    manager.AddLight(Ambient(kRecordOn, 0.0f));
    manager.AddDefaultLights();
    ASSERT_EQ(manager.GetLights().size(), 2u);
    CLight* ambient = manager.GetLights()[0];
    EXPECT_EQ(ambient->m_Type, CLight::kTypeAmbient);
    EXPECT_FLOAT_EQ(ambient->m_Color.x, 0.1f);
    EXPECT_EQ(ambient->m_Flags, kRecordOn);
    EXPECT_EQ(ambient->GetBounds().min.x, -10000.0f);
    EXPECT_EQ(ambient->GetBounds().max.z, 10000.0f);
    auto* sun = dynamic_cast<CDirectionalLight*>(manager.GetLights()[1]);
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(sun->m_Flags, 0x45u);
    EXPECT_FLOAT_EQ(sun->m_Color.y, 0.98f);
    EXPECT_FLOAT_EQ(sun->m_Color.z, 0.73f);
    EXPECT_EQ(sun->m_Length, 200.0f);
    EXPECT_EQ(sun->m_InnerLength, 200.0f);
    EXPECT_EQ(sun->m_Radius, 100.0f);
    EXPECT_EQ(sun->m_InnerRadius, 100.0f);
    const CXForm& world = sun->GetWorldXForm();
    EXPECT_NEAR(world.Row(0).y, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(world.Row(0).z, -std::sqrt(0.5f), 1e-5f);
    EXPECT_FLOAT_EQ(world.position.y, -100.0f);
    EXPECT_FLOAT_EQ(world.position.z, 100.0f);
    // It reaches the origin, about 141 units down its axis.
    EXPECT_EQ(sun->ComputeAttenuation({0, 0, 0}, nullptr, world, false, 0), 1.0f);
}

TEST(ObjectLightingRecords, FactorsFadeInWorldTime)
{
    WorldTime time;
    CLightManager manager;
    CObjectLighting record;
    record.AddExtraManager(&manager);
    auto* dim = new CPointLight({0.5f, 0.5f, 0.5f}, {0, 0, 1}, kRecordRanges, 10.0f, 10.0f, 2);
    auto* light = new CPointLight({1, 1, 1}, {100, 0, 0}, kRecordRanges, 10.0f, 10.0f, 2);
    manager.AddLight(dim);
    manager.AddLight(light);

    // A new link takes its first factor at once.
    ASSERT_TRUE(record.GatherLights(1));
    EXPECT_EQ(light->m_Attenuation, 0.0f);
    EXPECT_EQ(dim->m_Attenuation, 1.0f);
    auto* second = new CPointLight({1, 1, 1}, {0, 0, 1}, kRecordRanges, 10.0f, 10.0f, 2);
    manager.AddLight(second);
    time.Set(0.5);
    record.GatherLights(1);
    EXPECT_EQ(record.GetGatheredLights().size(), 3u);
    EXPECT_EQ(second->m_Attenuation, 1.0f) << "never faded in";

    // The light moves into reach: its factor fades from 0 to 1 at 2 per
    // second once the refresh interval allows the new value.
    Move(*light, {0, 0, 2});
    time.Set(1.0);
    record.GatherLights(1);
    EXPECT_EQ(light->m_Attenuation, 0.0f);
    time.Set(1.25);
    record.GatherLights(1);
    EXPECT_FLOAT_EQ(light->m_Attenuation, 0.5f);
    time.Set(1.5);
    record.GatherLights(1);
    EXPECT_FLOAT_EQ(light->m_Attenuation, 1.0f);
    time.Set(3.0);
    EXPECT_FALSE(record.GatherLights(1)) << "nothing left to do";
    EXPECT_FLOAT_EQ(light->m_Attenuation, 1.0f);
    // A fading link moves up past dimmer ones.
    EXPECT_EQ(record.GetGatheredLights(), (std::vector<CLight*>{light, dim, second}));

    // Asked without smoothing, one light's factor is exact at once.
    Move(*light, {100, 0, 0});
    time.Set(3.1);
    ASSERT_TRUE(record.GetLightFactor(light, false));
    EXPECT_EQ(light->m_Attenuation, 0.0f);
    CPointLight stranger;
    EXPECT_FALSE(record.GetLightFactor(&stranger, false));
}

TEST(ObjectLightingRecords, AMovedLightRecomputesItsOwnLinkAfterTheInterval)
{
    WorldTime time;
    CLightManager manager;
    CObjectLighting record;
    record.m_FadeRate = 0.0f;
    record.AddExtraManager(&manager);
    auto* moving = new CPointLight({1, 1, 1}, {0, 0, 4}, kRecordRanges, 10.0f, 0.0f, 2);
    auto* still = new CPointLight({1, 1, 1}, {0, 0, 5}, kRecordRanges, 10.0f, 0.0f, 2);
    manager.AddLight(moving);
    manager.AddLight(still);
    std::vector<CLightLink*> links;
    ASSERT_TRUE(record.UpdateLights(1, &links));
    ASSERT_EQ(links.size(), 2u);
    EXPECT_FLOAT_EQ(links[0]->m_Current, 0.6f);
    EXPECT_FLOAT_EQ(links[1]->m_Current, 0.5f);

    // A light that moves is computed again once the interval since its
    // link's last computation has passed; the other link is kept.
    Move(*moving, {0, 0, 2});
    time.Set(0.2);
    links.clear();
    EXPECT_FALSE(record.UpdateLights(1, &links)) << "within the interval";
    EXPECT_FLOAT_EQ(links[0]->m_Current, 0.6f);
    time.Set(0.6);
    links.clear();
    EXPECT_TRUE(record.UpdateLights(1, &links));
    EXPECT_FLOAT_EQ(links[0]->m_Current, 0.8f);
    EXPECT_FLOAT_EQ(links[0]->m_ComputedAt, 0.6f);
    EXPECT_FLOAT_EQ(links[1]->m_ComputedAt, 0.0f) << "the still light's link is kept";
    // An object that does not move keeps its factors.
    time.Set(1.5);
    links.clear();
    EXPECT_FALSE(record.UpdateLights(1, &links));

    // A move of the object recomputes every link.
    EXPECT_FALSE(record.SetPosition({0, 0, 0.01f})) << "below the threshold";
    EXPECT_TRUE(record.SetPosition({0, 0, 1}));
    time.Set(2.5);
    links.clear();
    EXPECT_TRUE(record.UpdateLights(1, &links));
    EXPECT_FLOAT_EQ(links[0]->m_Current, 0.9f);
    EXPECT_FLOAT_EQ(links[1]->m_Current, 0.6f);
}

TEST(ObjectLightingRecords, NoDanglingLinks)
{
    CLightManager manager;
    auto* a = new CPointLight({1, 1, 1}, {0, 0, 1}, kRecordRanges, 10.0f, 10.0f, 2);
    auto* b = new CPointLight({1, 1, 1}, {0, 0, 2}, kRecordRanges, 10.0f, 10.0f, 2);
    manager.AddLight(a);
    manager.AddLight(b);
    auto first = std::make_unique<CObjectLighting>();
    CObjectLighting second;
    second.m_RefreshInterval = 0.0f;
    for (CObjectLighting* record : {first.get(), &second})
    {
        record->AddExtraManager(&manager);
        record->GatherLights(1);
    }
    EXPECT_EQ(a->GetLitObjectLinks().size(), 2u);
    // A record that goes takes its links out of the lights.
    first.reset();
    EXPECT_EQ(a->GetLitObjectLinks().size(), 1u);
    EXPECT_EQ(a->GetLitObjectLinks().front()->m_pRecord, &second);
    EXPECT_EQ(manager.GetRegisteredLighting(), (std::vector<CObjectLighting*>{&second}));
    // A light that goes takes its links out of the records.
    manager.RemoveLight(a, true);
    ASSERT_EQ(second.GetLinks().size(), 1u);
    EXPECT_EQ(second.GetLinks().front().m_pLight, b);
    EXPECT_EQ(second.GetGatheredLights(), (std::vector<CLight*>{b}));
    // A light switched off leaves at the next refresh; one added arrives.
    b->m_Flags = 0;
    auto* c = new CPointLight({1, 1, 1}, {0, 0, 3}, kRecordRanges, 10.0f, 10.0f, 2);
    manager.AddLight(c);
    second.GatherLights(1);
    EXPECT_EQ(second.GetGatheredLights(), (std::vector<CLight*>{c}));
    EXPECT_TRUE(b->GetLitObjectLinks().empty());
}
