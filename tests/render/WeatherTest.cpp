/*
 * These tests follow weather from text and assets to the values it produces.
 * RegisterWeatherParamDefs makes the parameter definitions, taking wind and precipitation names
 * from a wind controller mesh in the world data set if there is one. Values read through the
 * definitions become CWeatherEvent objects, which CWeatherManager queues and blends tick by tick
 * and ApplyWeatherFogParams turns into fog states. The parameter manager and the world data set
 * are global pointers: they have to be set before the definitions are registered and cleared
 * before the objects behind them go away.
 */
#include "assets/EnumParamDef.h"
#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "lighting/Light.h"
#include "lighting/LightManager.h"
#include "mesh/AnimationInfo.h"
#include "mesh/AttachPoint.h"
#include "mesh/Material.h"
#include "mesh/ShadedMesh.h"
#include "mesh/TextureBitmap.h"
#include "render/FogParamDef.h"
#include "render/FogState.h"
#include "render/WeatherEventDef.h"
#include "render/WeatherManager.h"
#include "tests/support/LogCapture.h"
#include "tests/support/StandInLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A parameter manager with the basic types, current as a world makes it.
class ParamWorld
{
public:
    // The basic types are registered before the manager becomes the current one, so code that
    // looks it up finds them present.
    ParamWorld()
    {
        m_Manager.RegisterBasicTypes();
        SetParamManager(&m_Manager);
    }
    // The destructor body runs before m_Manager is destroyed, so the global pointer is cleared
    // while its target still exists.
    ~ParamWorld() { SetParamManager(nullptr); }
    CParamManager* GetParamManager() { return &m_Manager; }

private:
    CParamManager m_Manager;
};

// GoogleTest builds a new fixture for each test, so every test starts with its own parameter
// manager, and definitions registered in one are absent from the next.
class WeatherDefs : public ::testing::Test
{
protected:
    CParamManager& Manager() { return *m_World.GetParamManager(); }
    // An unknown name gives an empty list, since the loop condition tests def first. The cast is
    // unchecked, so a name that is found must belong to an enum definition.
    std::vector<std::string> EnumValues(const char* name)
    {
        auto* def = static_cast<CEnumParamDef*>(Manager().FindParamDef(name));
        std::vector<std::string> values;
        for (int32_t i = 0; def && i < def->GetNumValues(); ++i)
            values.push_back(def->GetValueName(i));
        return values;
    }
    // Declared before m_World, so the log is already being captured while the basic types are
    // registered.
    testing_support::LogCapture m_Log;
    ParamWorld m_World;
};

// A value of the definition read from text; the caller destroys it.
struct Value
{
    // A null text leaves the value as CreateValue made it, which is how the tests look at a
    // definition's own defaults. The definition has to outlive this object, because the destructor
    // hands the data back to it.
    Value(CParamDef* def, const char* text) : m_pDef(def), m_pData(def->CreateValue())
    {
        if (text)
            def->ReadValueText(m_pData, text);
    }
    ~Value() { m_pDef->DeleteValue(m_pData); }
    CParamDef* m_pDef;
    void* m_pData;
};
} // namespace

TEST_F(WeatherDefs, WithoutAWindControllerTheTypesAreIdleAndNoneAndRegisteringTwiceAddsNothing)
{
    CParamDef* weather = RegisterWeatherParamDefs();
    ASSERT_NE(weather, nullptr);
    EXPECT_STREQ(weather->GetTypeName(), "WeatherEvent");
    EXPECT_EQ(weather->GetDataSize(), CWeatherEventDef::kValueSize);
    EXPECT_EQ(EnumValues("WindTypes"), std::vector<std::string>{"Idle"});
    EXPECT_EQ(EnumValues("PrecipTypes"), std::vector<std::string>{"None"});
    ASSERT_NE(Manager().FindParamDef("FogParams"), nullptr);
    EXPECT_EQ(Manager().FindParamDef("FogParams")->GetDataSize(), sizeof(CFogParams));

    // The count is taken after the first registration. The second call has to return the same
    // definition and leave the count alone, without the log showing a refusal; the shortened word
    // matches "refuse", "refused" and "refusing".
    const size_t count = Manager().GetNumParamDefs();
    EXPECT_EQ(RegisterWeatherParamDefs(), weather);
    EXPECT_EQ(Manager().GetNumParamDefs(), count);
    EXPECT_FALSE(m_Log.Contains("refus"));
}

TEST_F(WeatherDefs, PrecipitationTypesComeFromTheControllerTextAndMissingKeysAreSkipped)
{
    // The number is cut toward zero and then limited: 2.9 gives 2 and -0.5 gives 0. Whole negative
    // counts such as -3 go to the limit of 100 rather than to 0, as 250 does. A text without the
    // key gives 0.
    const std::pair<const char*, unsigned> counts[] = {
        {"NumPrecipTypes = 2.9", 2},
        {"NumPrecipTypes = 100", 100},
        {"NumPrecipTypes = 250", 100},
        {"NumPrecipTypes = -0.5", 0},
        {"NumPrecipTypes = -3", 100},
        {"Other = 4", 0},
        // Counts that are not numbers or past a float stay within the limit.
        {"NumPrecipTypes = nan", 100},
        {"NumPrecipTypes = 1e300", 100},
        {"NumPrecipTypes = -1e300", 100}};
    for (const auto& [text, count] : counts)
        EXPECT_EQ(ReadPrecipTypeCount(text), count) << text;

    CEnumParamDef types("PrecipTypes");
    types.AddValue("None");
    // The count 2.9 becomes 2, so Precip0 and Precip1 are read and the Precip2 line is ignored.
    // The part after the last slash of either kind becomes the name. The returned 2 leaves out
    // "None", which was there before.
    EXPECT_EQ(AddPrecipTypeValues(types, "NumPrecipTypes = 2.9\n"
                                         "Precip0 = data/fx/rain.psys\n"
                                         "Precip1 = data\\fx\\snow.psys\n"
                                         "Precip2 = hail.psys\n"),
              2u);
    ASSERT_EQ(types.GetNumValues(), 3);
    EXPECT_STREQ(types.GetValueName(1), "rain.psys");
    EXPECT_STREQ(types.GetValueName(2), "snow.psys");

    // A key below the count that the text lacks is skipped, not read as null.
    CEnumParamDef gaps("PrecipTypes");
    // Skipping Precip1 moves the later name up: this definition has no "None", so a.psys is value
    // 0 and c.psys, from key 2, is value 1. A value's index is therefore not its key number.
    EXPECT_EQ(AddPrecipTypeValues(gaps, "NumPrecipTypes = 3\nPrecip0 = a.psys\nPrecip2 = c.psys\n"),
              2u);
    ASSERT_EQ(gaps.GetNumValues(), 2);
    EXPECT_STREQ(gaps.GetValueName(1), "c.psys");
    EXPECT_TRUE(m_Log.Contains("names no precipitation type under \"Precip1\"; skipped"));
}

// A wind controller whose texts are broken still gives bounded types: a name
// that fills its whole field is cut at the field, a count past the limit is
// the limit and keys the text lacks are skipped.
TEST_F(WeatherDefs, ABrokenWindControllerGivesBoundedTypes)
{
    CSourceDataSet assets;
    auto* mesh = new CShadedMesh();
    mesh->SetName(kWindControllerMesh);
    auto* text = static_cast<CStringAttach*>(CreateAttachPoint(AttachTypes::kString));
    text->m_Matrix.SetIdentity();
    // The count is cut to 100, so keys 0 to 99 are looked up. Precip0 and Precip3 are present but
    // empty and Precip7 alone gives a name; the log message for Precip99 below shows that the
    // search went up to the limit.
    text->m_Text = "NumPrecipTypes = 1e30\nPrecip0 =\nPrecip3 = \"\"\nPrecip7 = data/fx/hail.psys";
    mesh->AddAttachPoint(text, false, -1);
    auto* table = static_cast<CAnimationInfo*>(CreateAttachPoint(AttachTypes::kAnimationInfo));
    table->m_Matrix.SetIdentity();
    CAnimationSequence header;
    header.SetDefaults();
    header.m_Kind = CAnimationSequence::kKindHeader;
    std::memset(header.m_Name, 'w', sizeof(header.m_Name)); // no end inside the field
    // The record is stored by value, so header can be changed and pushed again without touching
    // the first entry.
    table->m_Records.push_back(header);
    header.m_Kind = CAnimationSequence::kKindTransformKeys; // not a sequence's name
    std::memcpy(header.m_Name, "keys", 5);
    table->m_Records.push_back(header);
    mesh->AddAttachPoint(table, false, -1);
    assets.AddObject(mesh, false);
    ASSERT_TRUE(assets.RegisterReferenceName(mesh, kWindControllerMesh));
    // Registration reads the controller through the world data set, so the set must be complete
    // and current before the next call.
    SetWorldDataSet(&assets);

    ASSERT_NE(RegisterWeatherParamDefs(), nullptr);
    EXPECT_EQ(EnumValues("WindTypes"),
              std::vector<std::string>{std::string(CAnimationSequence::kNameSize, 'w')});
    EXPECT_EQ(EnumValues("PrecipTypes"), (std::vector<std::string>{"None", "hail.psys"}));
    EXPECT_TRUE(m_Log.Contains("names no precipitation type under \"Precip99\"; skipped"));
    {
        // The inner scope destroys the weather manager while the data set holding its controller
        // is still alive and current.
        CWeatherManager weather;
        weather.LoadWindController(kWindControllerMesh);
        EXPECT_TRUE(weather.HasWindController());
        CWeatherEvent event;
        // There is one wind type, so index 5 is out of range. The tick has to cope with it and
        // still give a finite wind.
        event.m_WindType = 5; // past the types
        weather.QueueWeatherEvent(event, true);
        weather.Tick(0.5f);
        EXPECT_TRUE(std::isfinite(weather.GetWind().x));
    }
    // The data set is a local, so the global pointer must not outlive this function.
    SetWorldDataSet(nullptr);
}

TEST_F(WeatherDefs, FogTextWithoutALayerGivesTheLayerTheFogDistance)
{
    RegisterWeatherParamDefs();
    CParamDef* fog = Manager().FindParamDef("FogParams");
    CFogParams expected;
    expected.SetDefaults();
    {
        Value value(fog, nullptr);
        EXPECT_EQ(*static_cast<CFogParams*>(value.m_pData), expected);
    }
    {
        // With no layer asked for, the layer distance follows the fog distance of 500. The next
        // block turns the layer on without giving a distance, and then 100000 is kept instead.
        Value value(fog, "FogDistance = 500\n");
        const auto* params = static_cast<CFogParams*>(value.m_pData);
        EXPECT_FLOAT_EQ(params->m_FogDistance, 500.0f);
        EXPECT_FLOAT_EQ(params->m_LayerDistance, 500.0f);
    }
    {
        Value value(fog, "FogDistance = 500\nUseLayeredFog = true\n");
        EXPECT_FLOAT_EQ(static_cast<CFogParams*>(value.m_pData)->m_LayerDistance, 100000.0f);
    }
}

TEST_F(WeatherDefs, EventsMadeInCodeAffectTheFogAndEventsMadeByTheDefinitionDoNot)
{
    auto* weather = static_cast<CMultiParamDef*>(RegisterWeatherParamDefs());
    CWeatherEvent coded;
    EXPECT_EQ(coded.m_AffectFog, 1u);
    EXPECT_FLOAT_EQ(coded.m_Temperature, 25.0f);
    EXPECT_FLOAT_EQ(coded.m_TransitionTime, 10.0f);
    EXPECT_TRUE(coded.m_WindOrientation.IsIdentity(0.0f));

    CWeatherEvent read;
    {
        Value value(weather, nullptr);
        // Reading overwrites what the constructor set: the fog flag goes from 1 to 0 and the
        // temperature from 25 to 0, because the definition has defaults of its own.
        ASSERT_TRUE(read.ReadValue(weather, value.m_pData));
        EXPECT_EQ(read.m_AffectFog, 0u);
        EXPECT_FLOAT_EQ(read.m_Temperature, 0.0f);
        EXPECT_FLOAT_EQ(read.m_FogParams.m_FogDistance, 1000000.0f);
    }
    Value value(weather, "AffectFog = true\nTemperature = -4\nPrecipType = None\n"
                         "SkyAnim = \"storm\"\nTransitionTime = 3\n"
                         "FogParams = {\n\tFogDistance = 250\n}\n");
    ASSERT_TRUE(read.ReadValue(weather, value.m_pData));
    EXPECT_EQ(read.m_AffectFog, 1u);
    EXPECT_FLOAT_EQ(read.m_Temperature, -4.0f);
    EXPECT_EQ(read.m_SkyAnim, "storm");
    EXPECT_FLOAT_EQ(read.m_TransitionTime, 3.0f);
    EXPECT_FLOAT_EQ(read.m_FogParams.m_LayerDistance, 250.0f);
    // The data is a weather value but the definition passed is the one for fog, and ReadValue has
    // to refuse the mismatch by returning false.
    EXPECT_FALSE(read.ReadValue(static_cast<CMultiParamDef*>(Manager().FindParamDef("FogParams")),
                                value.m_pData));
}

// Broken weather texts read as what they can give, the rest defaults, and
// whatever the distances the fog they make is usable: finite ranges, a ramp
// that thickens away from the camera, visibilities within 0..1.
TEST_F(WeatherDefs, BrokenWeatherTextsGiveUsableFog)
{
    auto* weather = static_cast<CMultiParamDef*>(RegisterWeatherParamDefs());
    // The numbers sit at the edges of a float: 1e-45 is below the smallest normal value, 3e38 is
    // just under the largest and 1e39 is past it. The rest mix nan, inf, a negative distance,
    // unclosed braces, unknown names and text with no structure.
    const std::string texts[] = {
        std::string("FogParams = {\n\tFogDistance = 0.001\n\tUseLayeredFog = true\n") +
            "\tLayerTop = 5\n\tLayerDistance = 3e38\n}\n",
        "FogParams = {\n\tUseLayeredFog = true\n\tLayerTop = 5\n\tFogDistance = 1e-45\n}\n",
        "FogParams = {\n\tUseLayeredFog = true\n\tFogDistance = 1e39\n\tLayerDistance = -1\n",
        "FogParams = {\n\tUseLayeredFog = true\n\tFogDistance = nan\n\tLODScalar = inf\n}\n",
        "FogParams = \"{\"\nWindType = Hurricane\nPrecipType = 77\nTemperature = x\n",
        "AffectFog = {\n",
        "}}}} = = {",
    };
    for (const std::string& text : texts)
    {
        SCOPED_TRACE(text);
        Value value(weather, text.c_str());
        CWeatherEvent event;
        ASSERT_TRUE(event.ReadValue(weather, value.m_pData));
        EXPECT_LE(event.m_WindType, 0); // an unknown name is no type
        CFogState fog;
        ApplyWeatherFogParams(event, fog, nullptr);
        // Checking a range together with its inverse excludes both extremes: a zero range would
        // have an infinite inverse, and an infinite range an inverse of zero.
        for (float range :
             {fog.GetFogRange(), fog.GetInvFogRange(), fog.GetLayerRange(), fog.GetInvLayerRange()})
            EXPECT_TRUE(std::isfinite(range) && range > 0.0f) << range;
        fog.PrepareRamp(nullptr);
        // The ramp may be absent, so its pixels are checked only when there is a material. Each
        // texel is compared with its left neighbour, which is why x starts at 1.
        if (CMaterial* ramp = fog.GetRampMaterial())
        {
            CTextureBitmap* bitmap = ramp->GetTextureBitmap();
            for (uint32_t y = 0; y < bitmap->GetHeight(); ++y)
                for (uint32_t x = 1; x < bitmap->GetWidth(); ++x)
                    ASSERT_LE(bitmap->GetTexel(x - 1, y, 0).a, bitmap->GetTexel(x, y, 0).a);
        }
        for (float depth : {0.0f, 2.0f, 1e9f})
        {
            const float visibility = fog.ComputeFogFactor(1.0f, depth);
            EXPECT_TRUE(visibility >= 0.0f && visibility <= 1.0f) << visibility;
        }
    }
}

namespace
{
// The remaining fields keep the constructor's values, so these events affect the fog and have no
// sky animation unless a test sets one.
CWeatherEvent Event(float forecast, float transition, float temperature)
{
    CWeatherEvent event;
    event.m_ForecastTime = forecast;
    event.m_TransitionTime = transition;
    event.m_Temperature = temperature;
    return event;
}
} // namespace

TEST(WeatherManager, WithoutAWindControllerThereIsNoWind)
{
    testing_support::LogCapture log;
    CWeatherManager weather;
    weather.LoadWindController("data/objects/wind/wind.mesh");
    EXPECT_TRUE(log.Contains("CWeatherManager: No Wind Controller Found!\n"));
    EXPECT_FALSE(weather.HasWindController());
    // Both times are zero, so a single tick makes the event current: the temperature arrives even
    // though there is no controller to make wind.
    weather.QueueWeatherEvent(Event(0.0f, 0.0f, 30.0f), false);
    weather.Tick(0.5f);
    EXPECT_EQ(weather.GetWindStrength(), 0.0f);
    EXPECT_EQ(weather.GetWind().Length(), 0.0f);
    EXPECT_FLOAT_EQ(weather.GetCurrentWeather().m_Temperature, 30.0f);
    // Layers 0 and 1 are valid indices even without a controller; layer 1 just has no node. Index
    // 2 is past the end and gives null.
    ASSERT_NE(weather.GetWindLayer(1), nullptr);
    EXPECT_EQ(weather.GetWindLayer(1)->m_pNode, nullptr);
    EXPECT_EQ(weather.GetWindLayer(2), nullptr);
}

TEST(WeatherManager, QueueOrderAndDroppingLaterEvents)
{
    CWeatherManager weather;
    // Events are kept by forecast time, and a tie goes in front of the one already queued.
    // Forecasts 5, 2, 5 and 9 with temperatures 1 to 4 therefore end up in the order 2, 3, 1, 4.
    weather.QueueWeatherEvent(Event(5.0f, 0.0f, 1.0f), false);
    weather.QueueWeatherEvent(Event(2.0f, 0.0f, 2.0f), false);
    weather.QueueWeatherEvent(Event(5.0f, 0.0f, 3.0f), false); // in front of the earlier 5
    weather.QueueWeatherEvent(Event(9.0f, 0.0f, 4.0f), false);
    std::vector<float> order;
    for (size_t i = 0; i < weather.GetQueuedEventCount(); ++i)
        order.push_back(weather.GetQueuedEvent(i).m_Temperature);
    EXPECT_EQ(order, (std::vector<float>{2.0f, 3.0f, 1.0f, 4.0f}));

    // Passing true drops the events due later than the new one: forecasts 5, 5 and 9 go, while the
    // one at 2 stays ahead of the new one at 3.
    weather.QueueWeatherEvent(Event(3.0f, 0.0f, 5.0f), true);
    ASSERT_EQ(weather.GetQueuedEventCount(), 2u);
    EXPECT_FLOAT_EQ(weather.GetQueuedEvent(1).m_Temperature, 5.0f);

    // One event starts per tick, even when both are due.
    weather.Tick(4.0f);
    EXPECT_FLOAT_EQ(weather.GetCurrentWeather().m_Temperature, 2.0f);
    EXPECT_TRUE(weather.IsEventStarted());
    // After the 4 second tick the event at 3 is already overdue, so a tick of no length is enough
    // to start it.
    weather.Tick(0.0f);
    EXPECT_FLOAT_EQ(weather.GetCurrentWeather().m_Temperature, 5.0f);
}

TEST(WeatherManager, TransitionsBlendTowardTheDueEvent)
{
    CWeatherManager weather;
    CWeatherEvent to = Event(0.0f, 10.0f, 35.0f);
    to.m_SkyFogStrength = 1.0f;
    to.m_FogParams.m_FogDistance = 100.0f;
    to.m_FogParams.m_FogColor = {0, 0, 0, 255};
    to.m_PrecipType = 1;
    to.m_PrecipStrength = 0.8f;
    to.m_SkyAnim = "storm";
    weather.QueueWeatherEvent(to, false);
    // A copy taken before the first tick, because the current weather is changed as the transition
    // runs; the expected fog below is blended from this starting point.
    const CWeatherEvent from = weather.GetCurrentWeather();
    // Five seconds of a ten second transition leave 5 remaining and a blend factor of 0.5.
    for (int i = 0; i < 5; ++i)
        weather.Tick(1.0f);

    const CWeatherEvent& now = weather.GetCurrentWeather();
    EXPECT_FLOAT_EQ(weather.GetTransitionRemaining(), 5.0f);
    EXPECT_FLOAT_EQ(now.m_Temperature, 30.0f); // 25 to 35 at t = 0.5
    EXPECT_FLOAT_EQ(now.m_SkyFogStrength, 0.5f);
    CFogParams fog;
    CFogParams::Blend(fog, from.m_FogParams, to.m_FogParams, 0.5f);
    EXPECT_EQ(now.m_FogParams, fog);
    EXPECT_FLOAT_EQ(now.m_PrecipStrength, 0.4f); // a new type fades in from 0
    EXPECT_EQ(now.m_PrecipType, 1);
    // The animation name cannot be blended, and halfway through the current weather still has its
    // old, empty one.
    EXPECT_TRUE(now.m_SkyAnim.empty());
    EXPECT_EQ(now.m_TransitionTime, 0.0f);

    // The same type blends between the two strengths.
    CWeatherEvent out;
    CWeatherEvent a = to;
    a.m_PrecipStrength = 0.2f;
    // With the type the same on both sides there is no fade from zero: halfway between 0.2 and 0.8
    // is 0.5.
    WeatherBlend(out, a, to, 0.5f);
    EXPECT_FLOAT_EQ(out.m_PrecipStrength, 0.5f);

    // This makes 11 seconds in total, one past the end. The blend has to stop at the target of 35;
    // carried on it would reach 36.
    for (int i = 0; i < 6; ++i)
        weather.Tick(1.0f);
    EXPECT_FLOAT_EQ(weather.GetCurrentWeather().m_Temperature, 35.0f);
    EXPECT_FLOAT_EQ(weather.GetCurrentWeather().m_FogParams.m_FogDistance, 100.0f);
    EXPECT_EQ(weather.GetCurrentWeather().m_FogParams.m_FogColor, to.m_FogParams.m_FogColor);
}

TEST(WeatherManager, WindDirectionStaysHorizontal)
{
    CWeatherEvent from, to, out;
    // The factor keeps the rows at unit length, making a 45 degree turn about the y axis that
    // tilts the forward row up along z.
    const float s = std::sqrt(0.5f);
    to.m_WindOrientation.orientation.row[0] = {s, 0.0f, s};
    to.m_WindOrientation.orientation.row[1] = {0.0f, 1.0f, 0.0f};
    to.m_WindOrientation.orientation.row[2] = {-s, 0.0f, s};
    to.m_WindOrientation.position = {4.0f, 5.0f, 6.0f};
    // At t = 1 the result comes from the target. Its forward row (s, 0, s) loses the z part and is
    // scaled back to unit length, giving (1, 0, 0), and the position (4, 5, 6) is dropped.
    WeatherBlend(out, from, to, 1.0f);
    const CVector3& forward = out.m_WindOrientation.orientation.row[0];
    EXPECT_NEAR(forward.x, 1.0f, 1e-5f);
    EXPECT_NEAR(forward.z, 0.0f, 1e-5f);
    EXPECT_EQ(out.m_WindOrientation.position.Length(), 0.0f);
}

TEST(WeatherManager, SkyFogHasNoLayerAFarDistanceAndTheLevelsLeastFog)
{
    CWeatherEvent event;
    event.m_FogParams.m_UseLayeredFog = 1;
    event.m_FogParams.m_LayerTop = 10.0f;
    event.m_FogParams.m_OffsetCoefficient = 0.3f;
    event.m_SkyFogStrength = 0.9f;
    CFogState fog, sky;
    ApplyWeatherFogParams(event, fog, &sky);
    EXPECT_EQ(fog.GetParams(), event.m_FogParams);
    EXPECT_EQ(sky.GetParams().m_UseLayeredFog, 0u);
    EXPECT_FLOAT_EQ(sky.GetParams().m_FogDistance, 10000000.0f);
    // The sky strength is added to the level's least fog and capped at 1, so with 0.9 any least
    // fog above 0.1 reaches the cap. GetMinFog is read after the parameters were applied to the
    // level's state.
    EXPECT_FLOAT_EQ(sky.GetParams().m_OffsetCoefficient, std::fmin(fog.GetMinFog() + 0.9f, 1.0f));

    // Without a sky fog state the level's own state takes the sky's fog.
    ApplyWeatherFogParams(event, fog, nullptr);
    EXPECT_FLOAT_EQ(fog.GetParams().m_FogDistance, 10000000.0f);
}

TEST(WeatherManager, FogColourFromTheLevelsLightsAboveItsTerrain)
{
    CWeatherEvent event;
    event.m_FogParams.SetDefaults();
    event.m_FogParams.m_FogColor = {10, 20, 30, 255};
    event.m_FogParams.m_LayerInsideColor = {40, 50, 60, 255};
    event.m_FogColorFromAmbientLight = 1;
    const CBox terrain = {{0, 0, 0}, {100, 100, 10}};
    CLightManager lights;
    // Only the probe high over the middle of the terrain (50, 50, 9) is lit.
    lights.AddLight(new CAmbientLight({0.5f, 0.25f, 1.0f}, {{49, 49, 8.5f}, {51, 51, 9.5f}},
                                      CLight::kFlagEnabled, 0.0f));
    // The expected colour goes through the library's own conversion, so the test does not depend
    // on how 0.25 is rounded to a byte.
    const CColor lit = ColorFromVector3({0.5f, 0.25f, 1.0f});
    const CColor own = event.m_FogParams.m_FogColor;
    const CColor ownLayer = event.m_FogParams.m_LayerInsideColor;

    struct Case
    {
        const char* name;
        bool world;
        bool lightManager;
        bool fromLight;
        bool terrain;
        CColor fog;
        CColor layer;
    };
    // The first case has everything the light colour needs, and the others take away one condition
    // at a time. Losing any of them must leave both of the event's own colours in place.
    const Case cases[] = {
        {"lit from the level", true, true, true, true, lit, lit},
        {"no world", false, true, true, true, own, ownLayer},
        {"no light manager", true, false, true, true, own, ownLayer},
        {"event keeps its colour", true, true, false, true, own, ownLayer},
        {"no terrain", true, true, true, false, own, ownLayer},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The level lasts for one round of the loop, so the "no world" case does not find the one
        // from the round before.
        std::unique_ptr<test_support::StandInLevelHost> world;
        if (c.world)
            world = std::make_unique<test_support::StandInLevelHost>(c.lightManager ? &lights
                                                                                    : nullptr);
        // The event is shared by all the cases and just this flag changes, so applying it must
        // leave its stored colours alone.
        event.m_FogColorFromAmbientLight = c.fromLight;
        CFogState fog, sky;
        ApplyWeatherFogParams(event, fog, &sky, c.terrain ? &terrain : nullptr);
        EXPECT_EQ(fog.GetParams().m_FogColor.GetWord(), c.fog.GetWord());
        EXPECT_EQ(fog.GetParams().m_LayerInsideColor.GetWord(), c.layer.GetWord());
        EXPECT_EQ(sky.GetParams().m_FogColor.GetWord(), c.fog.GetWord());
    }
}
