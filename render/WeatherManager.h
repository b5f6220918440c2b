#pragma once

#include "core/math/Box.h"
#include "core/math/Vector3.h"
#include "render/WeatherEvent.h"
#include "render/WindLayer.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class CFogState;
class CMeshInstance;
class CRenderContext;

// One precipitation effect of the wind controller as the weather drives it:
// a particle system that the particle code starts from the data set's
// definition and that follows the camera frame it is given.
class IPrecipitation
{
public:
    virtual ~IPrecipitation() = default;
    // The emit rate scale: 0 makes no new particles.
    virtual void SetStrength(float strength) = 0;
    virtual float GetStrength() const = 0;
    virtual void SetEmitterXform(const CXForm& xform) = 0;
    virtual const CXForm& GetEmitterXform() const = 0;
    virtual void Update(float dt) = 0;
    virtual void Render(CRenderContext& context) = 0;
};
// Makes the precipitation of a data-set slot of a "ParticleSystem"; the
// particle code installs it while its manager lives. Without one the wind
// controller brings no precipitation.
using PrecipitationMaker = std::unique_ptr<IPrecipitation> (*)(int32_t slot);
void SetPrecipitationMaker(PrecipitationMaker maker);
PrecipitationMaker GetPrecipitationMaker();

// What the weather asks of the world's current level, which implements it:
// the frame of its active camera, the sky and terrain instances the weather
// animates and the fog states it sets.
class IWeatherLevel
{
public:
    virtual ~IWeatherLevel() = default;
    // The active camera's view transform and near distance; false without
    // an active camera.
    virtual bool GetWeatherCamera(CXForm& view, float& nearDistance) = 0;
    virtual CMeshInstance* GetWeatherSkyInstance() = 0;
    virtual void GetWeatherTerrainInstances(std::vector<CMeshInstance*>& out) = 0;
    // Puts the event's fog into the level's fog and sky fog states.
    virtual void ApplyWeatherFog(const CWeatherEvent& event) = 0;
};
// The world's current level as the weather sees it; null without one.
IWeatherLevel* GetCurrentWeatherLevel();

// Wind, precipitation and timed weather events of one environment. Events
// wait in a queue ordered by when they are due; the one that becomes due
// fades the current weather toward itself over its transition time. Without
// a wind controller the wind stays zero and no wind animation plays; events
// still blend fog and temperature.
class CWeatherManager
{
public:
    static constexpr int kWindLayerCount = 2;
    static constexpr float kLayerDivisor = 1.5f;
    static constexpr float kWindScale = 12.0f;

    CWeatherManager();
    ~CWeatherManager();
    CWeatherManager(const CWeatherManager&) = delete;
    CWeatherManager& operator=(const CWeatherManager&) = delete;

    // Replaces the wind controller and its precipitation with those of the
    // named mesh, turned to keep the current wind direction.
    void LoadWindController(const char* name);
    // Inserts a copy before the events due at the same time or later; with
    // dropLater those later events are erased.
    void QueueWeatherEvent(const CWeatherEvent& event, bool dropLater);
    void Tick(float dt);
    void RenderPrecipitation(CRenderContext* renderContext);
    // Layer 0 or 1; null for any other index.
    CWindLayer* GetWindLayer(uint32_t index);

    const CVector3& GetWind() const { return m_Wind; }
    float GetWindStrength() const { return m_WindStrength; }
    float GetRawWindStrength() const { return m_RawWindStrength; }
    const CWeatherEvent& GetCurrentWeather() const { return m_Current; }
    const CWeatherEvent& GetFallbackWeather() const { return m_Fallback; }
    size_t GetQueuedEventCount() const { return m_Queue.size(); }
    const CWeatherEvent& GetQueuedEvent(size_t index) const { return m_Queue[index]; }
    float GetTransitionDuration() const { return m_TransitionDuration; }
    float GetTransitionRemaining() const { return m_TransitionRemaining; }
    bool HasWindController() const { return m_pWindController != nullptr; }
    CMeshInstance* GetWindController() const { return m_pWindController.get(); }
    size_t GetPrecipitationCount() const { return m_Precipitation.size(); }
    IPrecipitation* GetPrecipitation(size_t index) const { return m_Precipitation[index].get(); }
    // The weather whose fog the level shows: the current one when it
    // affects the fog, else the fallback.
    const CWeatherEvent& GetFogWeather() const
    {
        return m_Current.m_AffectFog ? m_Current : m_Fallback;
    }
    bool IsEventStarted() const { return m_bEventStarted; }
    void SetForecastRate(float rate) { m_ForecastRate = rate; }

private:
    // Plays the event's wind type on the controller and its sky and terrain
    // animations on the current level.
    void StartEventAnimations(const CWeatherEvent& event, float duration);
    // Strength by the current precipitation type, following the camera.
    void PlacePrecipitation();

    std::unique_ptr<CMeshInstance> m_pWindController;
    CWindLayer m_WindLayers[kWindLayerCount];
    float m_LayerDivisor = kLayerDivisor;
    float m_WindScale = kWindScale;
    CVector3 m_Wind = {0.0f, 0.0f, 0.0f};
    float m_WindStrength = 0.0f;
    float m_RawWindStrength = 0.0f;
    float m_TransitionDuration = -1.0f;
    float m_TransitionRemaining = -1.0f;
    CWeatherEvent m_Fallback; // affects the fog; never changed
    std::deque<CWeatherEvent> m_Queue;
    CWeatherEvent m_Current;
    CWeatherEvent m_From;
    CWeatherEvent m_To;
    float m_ForecastRate = 1.0f;
    bool m_bEventStarted = false;
    // After the queue: the systems go before the controller their emitters
    // may hang from.
    std::vector<std::unique_ptr<IPrecipitation>> m_Precipitation;
};

// The current weather between from and to at t: wind turned in the
// horizontal plane, a new precipitation type fading in from 0, fog blended
// as fog parameters blend, the flags and types of to, no animations.
void WeatherBlend(CWeatherEvent& out, const CWeatherEvent& from, const CWeatherEvent& to, float t);
// Puts the event's fog into the world's current level; nothing without one.
void ApplyWeatherFogParams(const CWeatherEvent& event);
// The same on a level's fog state and its sky fog state (the fog state
// serves the sky when skyFog is null): the sky gets no fog layer, a far
// distance and the level's least fog plus the event's sky fog strength.
// When the event takes its fog colour from the ambient light, the level has
// terrain (terrainBounds, its world bounds; null without terrain) and the
// current level answers a light manager, the fog and fog-layer colours are
// those of the level's lights high above the middle of the bounds, seen from
// above; otherwise the event's own colours stand.
void ApplyWeatherFogParams(const CWeatherEvent& event, CFogState& fog, CFogState* skyFog,
                           const CBox* terrainBounds = nullptr);
