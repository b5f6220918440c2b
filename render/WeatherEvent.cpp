/*
 * Fills a weather event, either with fixed defaults or from the raw bytes of a record laid out by
 * a parameter definition. Members are copied from the offsets the definition gives, and texts
 * become strings of the event's own, so the event does not point back into the record.
 */
#include "render/WeatherEvent.h"

#include "assets/MultiParamDef.h"
#include "render/WeatherEventDef.h"

#include <cstring>

// The fields have no initializers and the constructor relies on this method, so a new field must
// be set here too.
void CWeatherEvent::SetDefaults()
{
    m_AffectFog = 1;
    m_FogColorFromAmbientLight = 0;
    m_SkyFogStrength = 0.0f;
    m_FogParams.SetDefaults();
    m_PrecipType = 0;
    m_PrecipStrength = 0.0f;
    m_WindOrientation.SetIdentity();
    m_WindType = 0;
    m_Temperature = 25.0f;
    m_SkyAnim.clear();
    m_TerrainAnim.clear();
    m_ForecastTime = 0.0f;
    m_TransitionTime = 10.0f;
}

bool CWeatherEvent::ReadValue(const CMultiParamDef* def, const void* value)
{
    // Tested before anything is written, so a rejected value leaves the event unchanged. With
    // 8-byte pointers the record must be exactly 140 bytes.
    if (!def || !value || def->GetNumMembers(value) != CWeatherEventDef::kMemberCount ||
        def->GetDataSize() != CWeatherEventDef::kValueSize)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(value);
    auto at = [&](uint32_t member) { return bytes + def->GetMemberOffset(member); };
    auto text = [&](uint32_t member)
    {
        // A std::string must not be built from a null pointer, so a null text reads as empty.
        const char* chars = ParamLoad<const char*>(at(member));
        return std::string(chars ? chars : "");
    };
    m_AffectFog = ParamLoad<uint32_t>(at(CWeatherEventDef::kAffectFog));
    m_FogColorFromAmbientLight = ParamLoad<uint32_t>(at(CWeatherEventDef::kFogColorFromAmbient));
    m_SkyFogStrength = ParamLoad<float>(at(CWeatherEventDef::kSkyFogStrength));
    std::memcpy(&m_FogParams, at(CWeatherEventDef::kFogParams), sizeof(CFogParams));
    m_PrecipType = ParamLoad<int32_t>(at(CWeatherEventDef::kPrecipType));
    m_PrecipStrength = ParamLoad<float>(at(CWeatherEventDef::kPrecipStrength));
    std::memcpy(&m_WindOrientation, at(CWeatherEventDef::kWindOrientation), sizeof(CXForm));
    m_WindType = ParamLoad<int32_t>(at(CWeatherEventDef::kWindType));
    m_Temperature = ParamLoad<float>(at(CWeatherEventDef::kTemperature));
    m_SkyAnim = text(CWeatherEventDef::kSkyAnim);
    m_TerrainAnim = text(CWeatherEventDef::kTerrainAnim);
    m_ForecastTime = ParamLoad<float>(at(CWeatherEventDef::kForecastTime));
    m_TransitionTime = ParamLoad<float>(at(CWeatherEventDef::kTransitionTime));
    return true;
}
