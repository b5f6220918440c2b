// Seeds of the weather targets. A level's weather block and a weather record
// are written by the parameter text writer from values of the weather's own
// definitions; the wind controller's texts are those the data generator puts
// on its controller, with a name per line for the sequences.

#include "assets/MultiParamDef.h"
#include "assets/ParamManager.h"
#include "assets/StringParamDef.h"
#include "core/math/XForm.h"
#include "render/FogParams.h"
#include "render/WeatherEventDef.h"
#include "tests/fuzz/seeds/SeedWriter.h"

#include <cstring>
#include <string>

namespace
{

// The value text of a "WeatherEvent" record that `fill` sets up.
template <typename Fill>
std::string WeatherValueText(Fill fill)
{
    // Each call installs its own manager before the weather definitions are registered. The value
    // is created, filled, written and deleted while that manager is current, and the global
    // pointer is cleared before the manager goes out of scope, so it is not left dangling.
    CParamManager manager;
    manager.RegisterBasicTypes();
    SetParamManager(&manager);
    auto* def = static_cast<CMultiParamDef*>(RegisterWeatherParamDefs());
    void* value = def->CreateValue();
    fill(*def, static_cast<uint8_t*>(value));
    std::string text;
    def->WriteValueText(value, text, 0);
    def->DeleteValue(value);
    SetParamManager(nullptr);
    return text;
}

// The reference points into the value's own storage, so it must not be used after the value is
// deleted.
CFogParams& Fog(CMultiParamDef& def, uint8_t* value)
{
    return *reinterpret_cast<CFogParams*>(value +
                                          def.GetMemberOffset(CWeatherEventDef::kFogParams));
}

// Copies the float's four bytes to the member's offset, so the member must be a 4-byte float.
// memcpy avoids writing through a cast pointer into raw storage.
void SetNumber(CMultiParamDef& def, uint8_t* value, uint32_t member, float number)
{
    std::memcpy(value + def.GetMemberOffset(member), &number, 4);
}

// Flags are stored as whole 32-bit words, so all four bytes are written and not just one.
void SetFlag(CMultiParamDef& def, uint8_t* value, uint32_t member, uint32_t flag)
{
    std::memcpy(value + def.GetMemberOffset(member), &flag, 4);
}

// Sets the fog, layer, wind, sky and timing members, so that the written text has many values that
// were chosen here.
void LayeredStorm(CMultiParamDef& def, uint8_t* value)
{
    SetFlag(def, value, CWeatherEventDef::kAffectFog, 1);
    SetNumber(def, value, CWeatherEventDef::kSkyFogStrength, 0.4f);
    CFogParams& fog = Fog(def, value);
    fog.m_FogDistance = 600.0f;
    fog.m_UseLayeredFog = 1;
    fog.m_LayerBottom = -5.0f;
    fog.m_LayerTop = 12.0f;
    fog.m_LayerDistance = 80.0f;
    fog.m_FogColor = {.b = 90, .g = 80, .r = 70, .a = 255};
    fog.m_LayerInsideColor = {.b = 200, .g = 190, .r = 180, .a = 255};
    SetNumber(def, value, CWeatherEventDef::kPrecipStrength, 0.75f);
    CXForm wind;
    wind.SetIdentity();
    // The direction already has length 1, as 0.36 + 0.64 = 1.
    wind.FaceTowards({0.6f, 0.8f, 0.0f}, true);
    // The whole transform is copied as bytes, so the member at this offset must have the layout of
    // CXForm.
    std::memcpy(value + def.GetMemberOffset(CWeatherEventDef::kWindOrientation), &wind,
                sizeof(wind));
    SetNumber(def, value, CWeatherEventDef::kTemperature, -3.0f);
    CStringParamDef::SetText(value + def.GetMemberOffset(CWeatherEventDef::kSkyAnim), "storm");
    SetNumber(def, value, CWeatherEventDef::kForecastTime, 30.0f);
    SetNumber(def, value, CWeatherEventDef::kTransitionTime, 8.0f);
}

// Sets only five members; the rest stay as CreateValue left them.
void ClearDay(CMultiParamDef& def, uint8_t* value)
{
    SetFlag(def, value, CWeatherEventDef::kAffectFog, 1);
    SetFlag(def, value, CWeatherEventDef::kFogColorFromAmbient, 1);
    Fog(def, value).m_FogDistance = 400.0f;
    Fog(def, value).m_LODScalar = 0.5f;
    SetNumber(def, value, CWeatherEventDef::kTemperature, 21.0f);
}

// The members of a record's value text, without its braces: a record's text
// as the record reader takes it.
std::string Body(const std::string& valueText)
{
    // Searching for the first opening and the last closing brace keeps nested records whole: "{ a
    // = { b } }" gives " a = { b } ". Text without braces comes back unchanged, because open + 1
    // wraps to 0 and the length to npos.
    const size_t open = valueText.find('{');
    const size_t close = valueText.rfind('}');
    return valueText.substr(open + 1, close - open - 1);
}

} // namespace

FUZZ_SEEDS(WeatherText)
{
    seeds.push_back({"level-layered-storm.txt",
                     fuzz_seeds::Bytes("Name = sample\r\nLoadScreenUI = loading.art\r\nweather = " +
                                       WeatherValueText(LayeredStorm) + "\r\n")});
    seeds.push_back(
        {"level-clear-day.txt", fuzz_seeds::Bytes("weather = " + WeatherValueText(ClearDay))});
    seeds.push_back(
        {"record-layered-storm.txt", fuzz_seeds::Bytes(Body(WeatherValueText(LayeredStorm)))});
    // The filler does nothing, so this is the text of a value just as CreateValue makes it.
    seeds.push_back({"record-defaults.txt",
                     fuzz_seeds::Bytes(Body(WeatherValueText([](CMultiParamDef&, uint8_t*) {})))});
}

FUZZ_SEEDS(WindController)
{
    seeds.push_back({"one-rain.txt", fuzz_seeds::Bytes("Calm\r\nGusty\r\nNumPrecipTypes = 1\r\n"
                                                       "Precip0 = data/fx/rain.psys")});
    // The count is not a whole number, and Precip1 is absent between Precip0 and Precip2, so a
    // reader cannot count on consecutive entries.
    seeds.push_back({"two-with-a-gap.txt", fuzz_seeds::Bytes("Breeze\nNumPrecipTypes = 3.5\n"
                                                             "Precip0 = data\\fx\\snow.psys\n"
                                                             "Precip2 = hail.psys\n")});
    // Names a Precip0 without any NumPrecipTypes line.
    seeds.push_back({"no-count.txt", fuzz_seeds::Bytes("Idle\r\nPrecip0 = rain.psys\r\n")});
}
