#pragma once

#include "core/math/Vector3.h"

// Wind, precipitation and timed weather events of one environment. Without a
// wind controller or queued events it keeps its defaults: no wind.
class CWeatherManager
{
public:
    CWeatherManager() = default;
    ~CWeatherManager() = default;
    CWeatherManager(const CWeatherManager&) = delete;
    CWeatherManager& operator=(const CWeatherManager&) = delete;

    const CVector3& GetWind() const { return m_Wind; }
    float GetWindStrength() const { return m_WindStrength; }

private:
    CVector3 m_Wind = {0.0f, 0.0f, 0.0f};
    float m_WindStrength = 0.0f;
};
