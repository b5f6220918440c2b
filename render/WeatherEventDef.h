#pragma once

#include "assets/MultiParamDef.h"

class CEnumParamDef;

// The "WeatherEvent" record of level weather and scripted weather actions.
class CWeatherEventDef : public CMultiParamDef
{
public:
    // Members in record order.
    static constexpr uint32_t kAffectFog = 0;
    static constexpr uint32_t kFogColorFromAmbient = 1;
    static constexpr uint32_t kSkyFogStrength = 2;
    static constexpr uint32_t kFogParams = 3;
    static constexpr uint32_t kPrecipType = 4;
    static constexpr uint32_t kPrecipStrength = 5;
    static constexpr uint32_t kWindOrientation = 6;
    static constexpr uint32_t kWindType = 7;
    static constexpr uint32_t kTemperature = 8;
    static constexpr uint32_t kSkyAnim = 9;
    static constexpr uint32_t kTerrainAnim = 10;
    static constexpr uint32_t kForecastTime = 11;
    static constexpr uint32_t kTransitionTime = 12;
    static constexpr uint32_t kMemberCount = 13;
    // 32-bit fields, the 40-byte fog record, a 48-byte transform, two texts.
    static constexpr uint32_t kValueSize =
        4 * 3 + 40 + 4 * 2 + 48 + 4 * 2 + 2 * kPointerSize + 4 * 2;

    // The member types ("FogParams", "PrecipTypes", "WindTypes" among them)
    // come from the world's parameter manager.
    CWeatherEventDef();

    // The members' own defaults: unlike an event made in code, a value made
    // by the definition does not affect the fog until its text says so.
    void InitValue(void* value) const override;
};

// The wind controller mesh whose animations and precipitation attach point
// name the weather's wind types and precipitation types.
constexpr const char* kWindControllerMesh = "data/objects/wind/wind.mesh";
// At most this many precipitation types are read.
constexpr unsigned kMaxPrecipTypes = 100;

// The number of precipitation types an attach-point text gives ("NumPrecipTypes"):
// truncated, and kMaxPrecipTypes for a count that is that large or negative.
unsigned ReadPrecipTypeCount(const char* text);
// Appends to the enumeration the file-name part of each "Precip%d" value of
// the text, for 0 up to the count. A key that is missing or empty is skipped
// with a log line. Answers the number of values added.
unsigned AddPrecipTypeValues(CEnumParamDef& precipTypes, const char* text);

// Registers "WindTypes", "PrecipTypes", "FogParams" and "WeatherEvent" with
// the world's parameter manager, each once, and returns "WeatherEvent"; null
// without a manager. The enumerations are filled from the wind controller
// present at the first call ("Idle" and "None" alone without one).
CParamDef* RegisterWeatherParamDefs();
