/*
 * Runs the weather: queued events count down, the one that falls due becomes the target, and the
 * current weather is blended toward it tick by tick. Each tick poses the wind controller, sums the
 * wind from its layers, moves the queue and the fade on, and then brings precipitation and fog in
 * line with the result. Loading a wind controller supplies the layer nodes and the precipitation
 * effects. The current level is looked up whenever it is needed, and without one the camera, level
 * animation and fog steps fall away.
 */
#include "render/WeatherManager.h"

#include "assets/EnumParamDef.h"
#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "core/GameLevelInterface.h"
#include "core/GameObjectHost.h"
#include "core/PropertyText.h"
#include "lighting/LightManager.h"
#include "mesh/AnimationInfo.h"
#include "mesh/AttachPoint.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "platform/DebugPrint.h"
#include "render/FogState.h"
#include "render/WeatherEventDef.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr float kSkyFogDistance = 10000000.0f;
PrecipitationMaker g_PrecipitationMaker = nullptr;
} // namespace

// The maker is consulted only while a wind controller loads, so it must be installed before that;
// setting it later adds nothing to a controller already loaded.
void SetPrecipitationMaker(PrecipitationMaker maker)
{
    g_PrecipitationMaker = maker;
}

PrecipitationMaker GetPrecipitationMaker()
{
    return g_PrecipitationMaker;
}

IWeatherLevel* GetCurrentWeatherLevel()
{
    // Null also when the current level does not implement the weather interface.
    return dynamic_cast<IWeatherLevel*>(GetCurrentLevel());
}

CWeatherManager::CWeatherManager() = default;

// Defined here because the header only forward-declares CMeshInstance, and unique_ptr needs the
// complete type to delete it. The effects go before the controller, as they do in
// LoadWindController.
CWeatherManager::~CWeatherManager()
{
    m_Precipitation.clear();
    m_pWindController.reset();
}

CWindLayer* CWeatherManager::GetWindLayer(uint32_t index)
{
    return index < kWindLayerCount ? &m_WindLayers[index] : nullptr;
}

void CWeatherManager::LoadWindController(const char* name)
{
    // The forward axis of the current wind, which the new controller is turned to further down.
    const CVector3 direction = m_Current.m_WindOrientation.orientation.row[0];
    CShadedMesh* mesh = nullptr;
    if (name && *name && AssetOrFileExists(name))
    {
        if (CSourceDataSet* dataSet = GetWorldDataSet())
            mesh = dynamic_cast<CShadedMesh*>(dataSet->GetObjectByName(name));
    }
    if (mesh)
        DebugPrintf("CWeatherManager: Loading Wind Controller '%s'\n", name);
    else
        DebugPrintf("CWeatherManager: No Wind Controller Found!\n");

    m_Precipitation.clear();
    m_pWindController.reset();

    if (mesh)
    {
        // The new controller faces the wind as it blows now.
        CXForm facing;
        facing.SetIdentity();
        facing.FaceTowards(direction, true);
        m_pWindController = std::make_unique<CMeshInstance>();
        m_pWindController->Init(mesh, nullptr, nullptr);
        m_pWindController->SetLocalMatrix(facing);
        // Stops a fade in progress: Tick blends only while the remaining time is above 0, so the
        // current weather stays at the mix it had reached. When no mesh was found the fade carries
        // on.
        m_TransitionDuration = m_TransitionRemaining = -1.0f;

        const int32_t point = mesh->FindAttachPointByName("NumPrecipTypes");
        const auto* text =
            point >= 0 ? dynamic_cast<const CStringAttach*>(mesh->GetAttachPoint(point)) : nullptr;
        const unsigned count = text ? ReadPrecipTypeCount(text->m_Text.c_str()) : 0;
        CSourceDataSet* dataSet = GetWorldDataSet();
        for (unsigned j = 0; j < count; ++j)
        {
            char key[32];
            std::snprintf(key, sizeof(key), "Precip%u", j);
            const char* file = GetPropertyString(text->m_Text.c_str(), key, false, false, nullptr);
            // An entry without a file, a data set, a slot or a maker is passed over, and the
            // remaining ones still load.
            if (!file || !*file || !AssetOrFileExists(file) || !dataSet)
                continue;
            const int32_t slot = dataSet->GetObjectIndexByName(file);
            if (slot == -1 || !g_PrecipitationMaker)
                continue;
            if (std::unique_ptr<IPrecipitation> precipitation = g_PrecipitationMaker(slot))
                m_Precipitation.push_back(std::move(precipitation));
        }
    }

    // The old nodes were found in the controller just released, so both layers are reset even when
    // no new one was loaded. Layer 0 takes node "wave0" and layer 1 takes "wave1".
    for (int d = 0; d < kWindLayerCount; ++d)
    {
        CWindLayer& layer = m_WindLayers[d];
        layer.m_pNode = nullptr;
        layer.m_Weight = 0.0f;
        if (m_pWindController)
        {
            char key[16];
            std::snprintf(key, sizeof(key), "wave%d", d);
            layer.m_pNode = m_pWindController->FindNodeByName(key, true);
        }
    }
}

void CWeatherManager::QueueWeatherEvent(const CWeatherEvent& event, bool dropLater)
{
    // Finds the first event due no earlier than the new one, which keeps the queue sorted by time.
    // With events at 5, 10 and 20 seconds, a new one at 10 goes in second; dropLater then erases
    // the old 10 and the 20.
    auto at = std::find_if(m_Queue.begin(), m_Queue.end(),
                           [&](const CWeatherEvent& queued)
                           { return queued.m_ForecastTime >= event.m_ForecastTime; });
    at = m_Queue.insert(at, event);
    if (dropLater)
        m_Queue.erase(at + 1, m_Queue.end());
}

void CWeatherManager::Tick(float dt)
{
    if (m_pWindController)
    {
        // Uses the weather as the previous tick left it, so a direction blended further down
        // reaches the controller one tick later.
        m_pWindController->SetLocalMatrix(m_Current.m_WindOrientation);
        m_pWindController->TickControlOps(dt, false);
    }

    // Wind: the weighted forward axes of the layers.
    m_Wind = {0.0f, 0.0f, 0.0f};
    for (CWindLayer& layer : m_WindLayers)
    {
        layer.Update();
        m_Wind = m_Wind + layer.m_Transform.orientation.row[0] * layer.m_Weight;
    }
    // With both axes equal and of unit length and weights of 1 and 0.5, the sum is 1.5 long; the
    // divisor brings it to a raw strength of 1 and the scale to a wind of 12.
    m_Wind = m_Wind * (1.0f / m_LayerDivisor);
    m_RawWindStrength = m_Wind.Length();
    m_Wind = m_Wind * m_WindScale;
    m_WindStrength = m_RawWindStrength * m_WindScale;

    // At most one event becomes due per tick.
    if (!m_Queue.empty())
    {
        // All events lose the same amount, so their order holds and only the front needs testing.
        // At a rate of 2, a tick of 0.5 seconds takes off 1 second.
        for (CWeatherEvent& queued : m_Queue)
            queued.m_ForecastTime -= m_ForecastRate * dt;
        if (m_Queue.front().m_ForecastTime <= 0.0f)
        {
            m_To = m_Queue.front();
            // An instant event becomes current at once; its remaining time of 0 keeps the blend
            // below from running, which would also divide by the duration.
            if (m_To.m_TransitionTime == 0.0f)
            {
                m_TransitionDuration = m_TransitionRemaining = 0.0f;
                m_From = m_Current;
                m_Current = m_To;
            }
            else
            {
                m_TransitionDuration = m_TransitionRemaining = m_To.m_TransitionTime;
                // The fade starts from the weather as it is now, even halfway through an earlier
                // fade, so the blended values do not jump.
                m_From = m_Current;
            }
            StartEventAnimations(m_To, m_TransitionDuration);
            m_Queue.pop_front();
            m_bEventStarted = true;
        }
    }

    if (m_TransitionRemaining > 0.0f)
    {
        // The tick that starts an event already counts: a 10-second fade with a tick of 0.5 leaves
        // 9.5 and gives t = 0.05. The last tick may overshoot below 0, and the clamp then lands
        // exactly on the target with t = 1.
        m_TransitionRemaining -= dt;
        const float t =
            m_TransitionDuration <= 0.0f
                ? 1.0f
                : std::clamp(1.0f - m_TransitionRemaining / m_TransitionDuration, 0.0f, 1.0f);
        WeatherBlend(m_Current, m_From, m_To, t);
    }

    // Placed after the blend so that precipitation and fog follow this tick's weather. The
    // emitters are set before Update moves the particles.
    PlacePrecipitation();
    if (IWeatherLevel* level = GetCurrentWeatherLevel())
        level->ApplyWeatherFog(GetFogWeather());
    for (const std::unique_ptr<IPrecipitation>& precipitation : m_Precipitation)
        precipitation->Update(dt);
}

void CWeatherManager::StartEventAnimations(const CWeatherEvent& event, float duration)
{
    if (m_pWindController && m_pWindController->m_pAnimInfo)
    {
        // The event holds an index into the enumeration, so it is turned into a name first and the
        // controller's sequence is found by that name. An unknown name leaves the present
        // animation alone.
        const auto* windTypes = dynamic_cast<const CEnumParamDef*>(FindParamDefByName("WindTypes"));
        const char* name = windTypes ? windTypes->GetValueName(event.m_WindType) : nullptr;
        if (const CAnimationSequence* sequence =
                name ? m_pWindController->m_pAnimInfo->FindSequence(name, false) : nullptr)
            m_pWindController->PlayAnimation(sequence, 0.0f, duration, true, 1.0f, 0);
    }
    IWeatherLevel* level = GetCurrentWeatherLevel();
    if (!level)
        return;
    if (!event.m_SkyAnim.empty())
        if (CMeshInstance* sky = level->GetWeatherSkyInstance())
            sky->PlayAnimationByName(event.m_SkyAnim.c_str(), false, 1.0f, 0.0f,
                                     event.m_TransitionTime);
    if (!event.m_TerrainAnim.empty())
    {
        std::vector<CMeshInstance*> terrain;
        level->GetWeatherTerrainInstances(terrain);
        for (CMeshInstance* instance : terrain)
            if (instance)
                instance->PlayAnimationByName(event.m_TerrainAnim.c_str(), false, 1.0f, 0.0f,
                                              event.m_TransitionTime);
    }
}

void CWeatherManager::PlacePrecipitation()
{
    if (m_Precipitation.empty())
        return;
    CXForm frame;
    frame.SetIdentity();
    if (IWeatherLevel* level = GetCurrentWeatherLevel())
    {
        // Just in front of the eye: what falls there is what the camera sees.
        float nearDistance = 0.0f;
        if (level->GetWeatherCamera(frame, nearDistance))
            frame.position = frame.position + frame.orientation.row[0] * nearDistance;
        else
            frame.SetIdentity();
    }
    for (size_t p = 0; p < m_Precipitation.size(); ++p)
    {
        IPrecipitation& precipitation = *m_Precipitation[p];
        // Type 0 gives -1 and matches no effect; type 2 selects the effect at index 1. The others
        // get strength 0 but are still placed, updated and rendered, since that only stops new
        // particles.
        const bool active = int32_t(p) == m_Current.m_PrecipType - 1;
        precipitation.SetStrength(active ? m_Current.m_PrecipStrength : 0.0f);
        precipitation.SetEmitterXform(frame);
    }
}

void CWeatherManager::RenderPrecipitation(CRenderContext* renderContext)
{
    if (!renderContext)
        return;
    for (const std::unique_ptr<IPrecipitation>& precipitation : m_Precipitation)
        precipitation->Render(*renderContext);
}

void WeatherBlend(CWeatherEvent& out, const CWeatherEvent& from, const CWeatherEvent& to, float t)
{
    // Worked out in a local copy, so out may be the same object as from or to.
    CWeatherEvent blend = out;
    blend.m_ForecastTime = 0.0f;
    blend.m_TransitionTime = 0.0f;

    blend.m_WindOrientation.Interpolate(from.m_WindOrientation, to.m_WindOrientation, t, false);
    blend.m_WindOrientation.position = {0.0f, 0.0f, 0.0f};
    // Interpolation may tilt the axis, so its height is dropped and the frame is rebuilt level.
    const CVector3 forward = blend.m_WindOrientation.orientation.row[0];
    blend.m_WindOrientation.FaceTowards({forward.x, forward.y, 0.0f}, true);

    // Types and flags switch with the first blended tick instead of partway through the fade.
    blend.m_WindType = to.m_WindType;
    blend.m_PrecipType = to.m_PrecipType;
    // From strength 0.4 to 0.8 at t = 0.5, an unchanged type gives 0.6. A changed type gives 0.4,
    // as the new one rises from 0 while the old one stops at once.
    blend.m_PrecipStrength =
        from.m_PrecipType == to.m_PrecipType
            ? from.m_PrecipStrength + (to.m_PrecipStrength - from.m_PrecipStrength) * t
            : to.m_PrecipStrength * t;

    blend.m_Temperature = from.m_Temperature + (to.m_Temperature - from.m_Temperature) * t;
    blend.m_SkyFogStrength =
        from.m_SkyFogStrength + (to.m_SkyFogStrength - from.m_SkyFogStrength) * t;
    blend.m_AffectFog = to.m_AffectFog;
    blend.m_FogColorFromAmbientLight = to.m_FogColorFromAmbientLight;
    CFogParams::Blend(blend.m_FogParams, from.m_FogParams, to.m_FogParams, t);
    blend.m_SkyAnim.clear();
    blend.m_TerrainAnim.clear();
    out = blend;
}

void ApplyWeatherFogParams(const CWeatherEvent& event)
{
    if (IWeatherLevel* level = GetCurrentWeatherLevel())
        level->ApplyWeatherFog(event);
}

void ApplyWeatherFogParams(const CWeatherEvent& event, CFogState& fog, CFogState* skyFog,
                           const CBox* terrainBounds)
{
    // A copy, so the light colour and the sky settings below do not alter the event.
    CFogParams params = event.m_FogParams;
    if (event.m_FogColorFromAmbientLight && terrainBounds)
    {
        const CVector3 probe = terrainBounds->PointFromFractions({0.5f, 0.5f, 0.9f});
        CVector3 light;
        if (GatherLevelLightColorAtPoint(probe, {0.0f, 0.0f, 1.0f}, light))
            params.m_FogColor = params.m_LayerInsideColor = ColorFromVector3(light);
    }
    fog.SetParams(params);
    // The least fog is read after the level's parameters are set, so it reflects this event. A
    // least fog of 0.7 with a sky strength of 0.5 is capped at 1.
    params.m_OffsetCoefficient = std::clamp(fog.GetMinFog() + event.m_SkyFogStrength, 0.0f, 1.0f);
    params.m_UseLayeredFog = 0;
    params.m_FogDistance = kSkyFogDistance;
    (skyFog ? *skyFog : fog).SetParams(params);
}
