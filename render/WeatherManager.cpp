#include "render/WeatherManager.h"

#include "lighting/LightManager.h"
#include "platform/DebugPrint.h"
#include "render/FogState.h"

#include <algorithm>

namespace
{
constexpr float kSkyFogDistance = 10000000.0f;
} // namespace

CWeatherManager::CWeatherManager() = default;

CWindLayer* CWeatherManager::GetWindLayer(uint32_t index)
{
    return index < kWindLayerCount ? &m_WindLayers[index] : nullptr;
}

void CWeatherManager::LoadWindController(const char* name)
{
    // Meshes are read by the mesh code, which this build does not have: no
    // name leads to a controller, and the weather runs without wind.
    (void)name;
    DebugPrintf("CWeatherManager: No Wind Controller Found!\n");
    m_bHasWindController = false;
    for (CWindLayer& layer : m_WindLayers)
    {
        layer.m_pNode = nullptr;
        layer.m_Weight = 0.0f;
    }
}

void CWeatherManager::QueueWeatherEvent(const CWeatherEvent& event, bool dropLater)
{
    auto at = std::find_if(m_Queue.begin(), m_Queue.end(),
                           [&](const CWeatherEvent& queued)
                           { return queued.m_ForecastTime >= event.m_ForecastTime; });
    at = m_Queue.insert(at, event);
    if (dropLater)
        m_Queue.erase(at + 1, m_Queue.end());
}

void CWeatherManager::Tick(float dt)
{
    // Wind: the weighted forward axes of the layers.
    m_Wind = {0.0f, 0.0f, 0.0f};
    for (CWindLayer& layer : m_WindLayers)
    {
        layer.Update();
        m_Wind = m_Wind + layer.m_Transform.orientation.row[0] * layer.m_Weight;
    }
    m_Wind = m_Wind * (1.0f / m_LayerDivisor);
    m_RawWindStrength = m_Wind.Length();
    m_Wind = m_Wind * m_WindScale;
    m_WindStrength = m_RawWindStrength * m_WindScale;

    // At most one event becomes due per tick.
    if (!m_Queue.empty())
    {
        for (CWeatherEvent& queued : m_Queue)
            queued.m_ForecastTime -= m_ForecastRate * dt;
        if (m_Queue.front().m_ForecastTime <= 0.0f)
        {
            m_To = m_Queue.front();
            if (m_To.m_TransitionTime == 0.0f)
            {
                m_TransitionDuration = m_TransitionRemaining = 0.0f;
                m_From = m_Current;
                m_Current = m_To;
            }
            else
            {
                m_TransitionDuration = m_TransitionRemaining = m_To.m_TransitionTime;
                m_From = m_Current;
            }
            // The wind animation and the sky and terrain animations need a
            // wind controller and a level; the game has neither.
            m_Queue.pop_front();
            m_bEventStarted = true;
        }
    }

    if (m_TransitionRemaining > 0.0f)
    {
        m_TransitionRemaining -= dt;
        const float t =
            m_TransitionDuration <= 0.0f
                ? 1.0f
                : std::clamp(1.0f - m_TransitionRemaining / m_TransitionDuration, 0.0f, 1.0f);
        WeatherBlend(m_Current, m_From, m_To, t);
    }

    // Precipitation follows the camera, and the fog goes into the level's
    // fog states; without precipitation systems or a level there is neither.
}

void CWeatherManager::RenderPrecipitation(CRenderContext* /*renderContext*/)
{
    // No precipitation systems without a wind controller.
}

void WeatherBlend(CWeatherEvent& out, const CWeatherEvent& from, const CWeatherEvent& to, float t)
{
    CWeatherEvent blend = out;
    blend.m_ForecastTime = 0.0f;
    blend.m_TransitionTime = 0.0f;

    blend.m_WindOrientation.Interpolate(from.m_WindOrientation, to.m_WindOrientation, t, false);
    blend.m_WindOrientation.position = {0.0f, 0.0f, 0.0f};
    const CVector3 forward = blend.m_WindOrientation.orientation.row[0];
    blend.m_WindOrientation.FaceTowards({forward.x, forward.y, 0.0f}, true);

    blend.m_WindType = to.m_WindType;
    blend.m_PrecipType = to.m_PrecipType;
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

void ApplyWeatherFogParams(const CWeatherEvent& /*event*/)
{
    // The world's current level owns the fog states; the game loads no
    // level, so there is nothing to apply to.
}

void ApplyWeatherFogParams(const CWeatherEvent& event, CFogState& fog, CFogState* skyFog,
                           const CBox* terrainBounds)
{
    CFogParams params = event.m_FogParams;
    if (event.m_FogColorFromAmbientLight && terrainBounds)
    {
        const CVector3 probe = terrainBounds->PointFromFractions({0.5f, 0.5f, 0.9f});
        CVector3 light;
        if (GatherLevelLightColorAtPoint(probe, {0.0f, 0.0f, 1.0f}, light))
            params.m_FogColor = params.m_LayerInsideColor = ColorFromVector3(light);
    }
    fog.SetParams(params);
    params.m_OffsetCoefficient = std::clamp(fog.GetMinFog() + event.m_SkyFogStrength, 0.0f, 1.0f);
    params.m_UseLayeredFog = 0;
    params.m_FogDistance = kSkyFogDistance;
    (skyFog ? *skyFog : fog).SetParams(params);
}
