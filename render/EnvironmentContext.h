#pragma once

class CFogState;
class CLightManager;
class CReflectionManager;
class CShadowManager;
class CSpacialHeirarchy;
class CWeatherManager;

// The environment of one drawing layer: its fog, lights, weather, shadows,
// reflections and, for a level, the spatial index of its objects. The game
// level and every 3D UI manager derive from it, so each screen, popup and
// board carries its own. While a layer draws, the render context makes its
// environment current and hands it to the rasterizer; shaders, fog and line
// drawing read the members directly.
class CEnvironmentContext
{
public:
    CEnvironmentContext() = default;
    // Releases the members. Destroying the render context's current
    // environment leaves the render context with none (and says so).
    virtual ~CEnvironmentContext();
    CEnvironmentContext(const CEnvironmentContext&) = delete;
    CEnvironmentContext& operator=(const CEnvironmentContext&) = delete;

    // Releases what the context holds, then builds fog (defaults), lights,
    // weather and, when asked, reflections. The spatial index and the shadow
    // manager belong to their owners and are not made here.
    virtual void CreateEnvironment(bool withReflections);
    // Deletes the lights, fog (with its ramp), weather, reflections and
    // shadows. The spatial index is its owner's.
    void ReleaseMembers();

    CLightManager* m_LightManager = nullptr;           // owned
    CFogState* m_FogState = nullptr;                   // owned
    CSpacialHeirarchy* m_SpatialHierarchy = nullptr;   // not owned
    CShadowManager* m_ShadowManager = nullptr;         // owned
    CReflectionManager* m_ReflectionManager = nullptr; // owned
    CWeatherManager* m_WeatherManager = nullptr;       // owned
};
