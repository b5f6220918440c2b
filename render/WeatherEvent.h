#pragma once

#include "core/math/XForm.h"
#include "render/FogParams.h"

#include <cstdint>
#include <string>

class CMultiParamDef;

// One weather event: its fog, precipitation, wind and temperature, the sky
// and terrain animations it starts, when it is due and how long it takes to
// fade in. The values of a "WeatherEvent" record, held as a plain value.
struct CWeatherEvent
{
    uint32_t m_AffectFog;
    uint32_t m_FogColorFromAmbientLight;
    float m_SkyFogStrength;
    CFogParams m_FogParams;
    int32_t m_PrecipType; // index into "PrecipTypes": 0 none
    float m_PrecipStrength;
    CXForm m_WindOrientation; // forward axis in the XY plane: the wind direction
    int32_t m_WindType;       // index into "WindTypes"
    float m_Temperature;      // degrees Celsius
    std::string m_SkyAnim;
    std::string m_TerrainAnim;
    float m_ForecastTime;   // seconds until due
    float m_TransitionTime; // seconds to fade in

    CWeatherEvent() { SetDefaults(); }

    // An event made in code affects the fog: AffectFog on, 25 degrees, a
    // ten-second transition, fog defaults, identity wind, everything else 0.
    void SetDefaults();
    void CopyFrom(const CWeatherEvent& other) { *this = other; }
    // Takes the thirteen members from a value of the "WeatherEvent"
    // definition; false when the definition is not that record.
    bool ReadValue(const CMultiParamDef* def, const void* value);
};
