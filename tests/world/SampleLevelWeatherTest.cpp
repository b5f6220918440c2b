// The sample level's weather: its wind controller with the wind types and
// rain it brings, the weather's tick on a loaded level (wind animation, sky
// and terrain animations, precipitation at the camera, fog), the scripted
// weather action, the loading art the level names, and the rain drawn.

#include "ai/AILeafActions.h"
#include "ai/Cameras.h"
#include "assets/EnumParamDef.h"
#include "assets/MultiParamDef.h"
#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "core/GameObjectHost.h"
#include "level/GameLevel.h"
#include "mesh/AnimationInfo.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "render/FogState.h"
#include "render/WeatherEventDef.h"
#include "render/WeatherManager.h"
#include "tests/world/SampleLevelWorld.h"
#include "tests/world/StartedApp.h"
#include "tools/datagen/LoadingArt.h"
#include "tools/datagen/SampleLevel.h"
#include "tools/datagen/WindController.h"
#include "world/GameWorld.h"
#include "world/LoadingScreen2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace testing_support;

namespace
{
class SampleLevelWeather : public SampleLevelWorld
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SampleLevelWorld::SetUp());
        ASSERT_TRUE(m_World.LoadLevel(datagen::kSampleLevelPath, 0, false));
        m_pLevel = Level();
        ASSERT_NE(m_pLevel, nullptr);
        m_pWeather = m_pLevel->GetWeatherManager();
        ASSERT_NE(m_pWeather, nullptr);
    }

    // The value names of an enumeration, in order.
    static std::vector<std::string> Values(const char* enumeration)
    {
        std::vector<std::string> names;
        if (const auto* def = dynamic_cast<const CEnumParamDef*>(FindParamDefByName(enumeration)))
            for (int32_t i = 0; i < def->GetNumValues(); ++i)
                names.emplace_back(def->GetValueName(i));
        return names;
    }

    // An event due now that switches at once.
    static CWeatherEvent Immediate()
    {
        CWeatherEvent event;
        event.m_ForecastTime = 0.0f;
        event.m_TransitionTime = 0.0f;
        return event;
    }

    // The level's observer, made the camera it is seen through.
    CGenericCam* Camera()
    {
        m_pLevel->SetActiveCameraIndex(0);
        return dynamic_cast<CGenericCam*>(m_pLevel->GetActiveCamera());
    }

    CGameLevel* m_pLevel = nullptr;
    CWeatherManager* m_pWeather = nullptr;
};
} // namespace

TEST_F(SampleLevelWeather, TheWindControllerNamesTheWindTypesAndBringsTheRain)
{
    ASSERT_TRUE(m_pWeather->HasWindController());
    EXPECT_EQ(Values("WindTypes"), (std::vector<std::string>{"Calm", "Gusty"}));
    EXPECT_EQ(Values("PrecipTypes"), (std::vector<std::string>{"None", "rain.psys"}));
    ASSERT_EQ(m_pWeather->GetPrecipitationCount(), 1u);
    ASSERT_NE(m_pWeather->GetWindLayer(0)->m_pNode, nullptr);
    ASSERT_NE(m_pWeather->GetWindLayer(1)->m_pNode, nullptr);

    // The level's weather ("Calm", the wind along +x) starts on the first
    // tick: the controller plays it and its waves blow along the wind.
    m_pWeather->Tick(0.1f);
    const CAnimationSequence* playing = m_pWeather->GetWindController()->GetCurrentSequence();
    ASSERT_NE(playing, nullptr);
    EXPECT_STREQ(playing->m_Name, "Calm");
    const CVector3 wind = m_pWeather->GetWind();
    EXPECT_GT(m_pWeather->GetWindStrength(), 1.0f);
    EXPECT_NEAR(wind.x, m_pWeather->GetWindStrength(), 1e-3f);
    EXPECT_NEAR(wind.y, 0.0f, 1e-3f);

    // A gust from the north turns the controller and plays the other type.
    CWeatherEvent gust = Immediate();
    gust.m_WindType = 1;
    gust.m_WindOrientation.SetIdentity();
    gust.m_WindOrientation.FaceTowards({0.0f, -1.0f, 0.0f}, true);
    m_pWeather->QueueWeatherEvent(gust, true);
    m_pWeather->Tick(0.1f);
    m_pWeather->Tick(0.1f);
    EXPECT_STREQ(m_pWeather->GetWindController()->GetCurrentSequence()->m_Name, "Gusty");
    EXPECT_LT(m_pWeather->GetWind().y, -1.0f);
    EXPECT_NEAR(m_pWeather->GetWind().x, 0.0f, 1e-3f);
}

TEST_F(SampleLevelWeather, PrecipitationFollowsTheActiveCameraWithTheStrengthOfItsType)
{
    ASSERT_EQ(m_pWeather->GetPrecipitationCount(), 1u);
    IPrecipitation* rain = m_pWeather->GetPrecipitation(0);
    CGenericCam* camera = Camera();
    ASSERT_NE(camera, nullptr);
    camera->GetView().m_XForm.SetIdentity();
    camera->GetView().m_XForm.position = {10.0f, 20.0f, 3.0f};
    camera->GetView().m_XForm.FaceTowards({10.0f, 30.0f, 3.0f}, true);
    camera->GetView().m_Near = 0.5f;

    struct Case
    {
        int32_t type;
        float strength;
        float expected;
    } cases[] = {{1, 0.75f, 0.75f}, {0, 1.0f, 0.0f}, {2, 1.0f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        CWeatherEvent event = Immediate();
        event.m_PrecipType = c.type;
        event.m_PrecipStrength = c.strength;
        m_pWeather->QueueWeatherEvent(event, true);
        m_pWeather->Tick(0.05f);
        EXPECT_FLOAT_EQ(rain->GetStrength(), c.expected);
        // Half a metre ahead of the eye, facing where it looks.
        const CXForm& frame = rain->GetEmitterXform();
        EXPECT_NEAR(frame.position.x, 10.0f, 1e-4f);
        EXPECT_NEAR(frame.position.y, 20.5f, 1e-4f);
        EXPECT_NEAR(frame.position.z, 3.0f, 1e-4f);
        EXPECT_NEAR(frame.orientation.row[0].y, 1.0f, 1e-4f);
    }
}

TEST_F(SampleLevelWeather, TheFogFollowsAffectFogAndTheEventAnimatesSkyAndTerrain)
{
    CWeatherEvent foggy = Immediate();
    foggy.m_FogParams.m_FogDistance = 123.0f;
    m_pWeather->QueueWeatherEvent(foggy, true);
    m_pWeather->Tick(0.05f);
    EXPECT_FLOAT_EQ(m_pLevel->m_FogState->GetParams().m_FogDistance, 123.0f);

    // An event that leaves the fog alone: the fallback's fog stands, in the
    // tick and in the level's drawing alike.
    CWeatherEvent clear = Immediate();
    clear.m_AffectFog = 0;
    clear.m_FogParams.m_FogDistance = 77.0f;
    m_pWeather->QueueWeatherEvent(clear, true);
    m_pWeather->Tick(0.05f);
    const float fallback = m_pWeather->GetFallbackWeather().m_FogParams.m_FogDistance;
    EXPECT_FLOAT_EQ(m_pLevel->m_FogState->GetParams().m_FogDistance, fallback);
    EXPECT_FLOAT_EQ(m_pWeather->GetFogWeather().m_FogParams.m_FogDistance, fallback);

    // The sky plays the event's sequence: here it is a wind controller,
    // whose sequences are known.
    CSourceDataSet* dataSet = GetWorldDataSet();
    ASSERT_NE(dataSet, nullptr);
    auto* mesh = dynamic_cast<CShadedMesh*>(dataSet->GetObjectByName(kWindControllerMesh));
    ASSERT_NE(mesh, nullptr);
    auto* sky = new CMeshInstance();
    sky->Init(mesh, nullptr, nullptr);
    m_pLevel->SetSkyInstance(sky);
    ASSERT_FALSE(m_pLevel->GetTerrainMeshes().empty());
    CWeatherEvent animated = Immediate();
    animated.m_SkyAnim = "Gusty";
    animated.m_TerrainAnim = "NoSuchSequence";
    m_pWeather->QueueWeatherEvent(animated, true);
    m_pWeather->Tick(0.05f);
    ASSERT_NE(sky->GetCurrentSequence(), nullptr);
    EXPECT_STREQ(sky->GetCurrentSequence()->m_Name, "Gusty");
}

TEST_F(SampleLevelWeather, TheChangeWeatherActionQueuesOnTheLevelsWeather)
{
    CWeatherAction action;
    auto* def = dynamic_cast<CMultiParamDef*>(action.CreateConstantsDef());
    ASSERT_NE(def, nullptr);
    void* value = def->CreateValue();
    def->ReadValueText(value, "PrecipType = rain.psys\r\nPrecipStrength = 0.5\r\n"
                              "ForecastTime = 3\r\nTransitionTime = 2\r\n");
    CWeatherEvent later = Immediate();
    later.m_ForecastTime = 50.0f;
    m_pWeather->QueueWeatherEvent(later, false);
    const size_t before = m_pWeather->GetQueuedEventCount();
    action.SetConstants(value);
    action.Start(nullptr);
    // Queued, and every event due after it dropped.
    ASSERT_GE(m_pWeather->GetQueuedEventCount(), 1u);
    EXPECT_LE(m_pWeather->GetQueuedEventCount(), before);
    const CWeatherEvent& queued = m_pWeather->GetQueuedEvent(m_pWeather->GetQueuedEventCount() - 1);
    EXPECT_EQ(queued.m_PrecipType, 1);
    EXPECT_FLOAT_EQ(queued.m_PrecipStrength, 0.5f);
    EXPECT_FLOAT_EQ(queued.m_ForecastTime, 3.0f);
    def->DeleteValue(value);
}

TEST_F(SampleLevelWeather, TheLoadingScreenShowsTheArtTheLevelNames)
{
    CLoadingScreen2D screen;
    screen.LoadUI(nullptr);
    EXPECT_EQ(screen.GetArtFileCount(), 1);
    EXPECT_NE(screen.GetBackgroundSprite(), nullptr);
    EXPECT_NE(screen.GetProgressBarSprite(), nullptr);
    screen.ReleaseUI();

    // Without a level there is nothing to name any.
    m_World.UnloadLevel(false);
    CLoadingScreen2D bare;
    bare.LoadUI(nullptr);
    EXPECT_EQ(bare.GetArtFileCount(), 0);
    bare.ReleaseUI();
}

namespace
{
// The sample level drawn by the started application while it rains.
class SampleLevelRain : public StartedAppFixture
{
protected:
    void WriteData() override
    {
        datagen::CDataSet set;
        ASSERT_TRUE(datagen::WriteSampleLevel(set)) << set.GetError();
    }

    // Three metres above the ground's west edge, looking east along it and a
    // little down.
    CCameraView EyeCamera() const
    {
        CCameraView camera = CameraLookingDown({5.0f, 50.0f, 3.0f}, float(m_Width) / m_Height);
        const float c = std::cos(0.15f);
        const float s = std::sin(0.15f);
        camera.m_XForm.orientation.row[0] = {c, 0.0f, -s};
        camera.m_XForm.orientation.row[1] = {0.0f, 1.0f, 0.0f};
        camera.m_XForm.orientation.row[2] = {s, 0.0f, c};
        camera.m_Near = 0.3f;
        return camera;
    }

    void Frames(int count, CGameLevel& level)
    {
        const CCameraView camera = EyeCamera();
        for (int i = 0; i < count; ++i)
            Frame(33,
                  [&]
                  {
                      if (auto* active = dynamic_cast<CObserverCam*>(level.GetActiveCamera()))
                      {
                          active->Init(camera.m_XForm, 0, 0.975f);
                          active->GetView() = camera;
                      }
                      m_pWorld->GetRenderContext()->SetCameraAndViewport(camera, nullptr);
                  });
    }

    std::vector<uint32_t> Picture()
    {
        std::vector<uint32_t> pixels;
        for (int y = 0; y < m_Height; ++y)
            for (int x = 0; x < m_Width; ++x)
                pixels.push_back(Pixel(x, y));
        return pixels;
    }

    // Where a developer asks for it, the picture to look at.
    void Keep(const std::vector<uint32_t>& pixels, const char* name) const
    {
        const char* folder = std::getenv("TESSARO_KEEP_PICTURES");
        if (!folder)
            return;
        std::ofstream out(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
        out << "P6\n" << m_Width << " " << m_Height << "\n255\n";
        for (uint32_t pixel : pixels)
        {
            const char rgb[3] = {char((pixel >> 16) & 0xFF), char((pixel >> 8) & 0xFF),
                                 char(pixel & 0xFF)};
            out.write(rgb, 3);
        }
    }
};
} // namespace

TEST_F(SampleLevelRain, RainFallsInFrontOfTheCamera)
{
    ASSERT_TRUE(m_pWorld->LoadLevel(datagen::kSampleLevelPath, 0, false));
    auto* level = dynamic_cast<CGameLevel*>(m_pWorld->GetCurrentLevelObject());
    ASSERT_NE(level, nullptr);
    CWeatherManager* weather = level->GetWeatherManager();
    ASSERT_NE(weather, nullptr);
    ASSERT_EQ(weather->GetPrecipitationCount(), 1u);
    // The pale streaks are told by the light they add: behind them the
    // level's grey background, not its pale sky.
    level->SetSkyInstance(nullptr);
    // The player looks through the level's observer. Under a second in all:
    // then the level's script plays its cut scene through a camera of its own.
    level->SetActiveCameraIndex(0);
    ASSERT_NE(dynamic_cast<CObserverCam*>(level->GetActiveCamera()), nullptr);
    Frames(3, *level);
    const std::vector<uint32_t> dry = Picture();
    Keep(dry, "dry");

    CWeatherEvent rain;
    rain.m_ForecastTime = 0.0f;
    rain.m_TransitionTime = 0.0f;
    rain.m_PrecipType = 1;
    rain.m_PrecipStrength = 1.0f;
    rain.m_FogParams.m_FogDistance = 400.0f;
    weather->QueueWeatherEvent(rain, true);
    Frames(20, *level);
    ASSERT_NE(dynamic_cast<CObserverCam*>(level->GetActiveCamera()), nullptr);
    const std::vector<uint32_t> wet = Picture();
    Keep(wet, "rain");

    // Light streaks over the ground and the background: many pixels brighter.
    auto brightness = [](uint32_t p)
    { return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF); };
    size_t brighter = 0;
    for (size_t i = 0; i < wet.size(); ++i)
        if (brightness(wet[i]) > brightness(dry[i]) + 60)
            ++brighter;
    EXPECT_GT(brighter, wet.size() / 200) << "of " << wet.size();
}
