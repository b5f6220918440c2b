// A level's weather as text: the input read as a level's text with its
// "weather" block, and again as the text of a "WeatherEvent" record. Each
// event goes to the fog (its ramp built for layered fog) and to a weather
// manager that fades toward it. Whatever the text, every fog figure is a
// number, visibilities stay within 0..1 and each row of the fog ramp thickens
// away from the camera.

#include "assets/MultiParamDef.h"
#include "assets/ParamManager.h"
#include "core/PropertyText.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "render/FogState.h"
#include "render/WeatherEventDef.h"
#include "render/WeatherManager.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>
#include <string>

namespace
{

// The world's parameter manager with the weather's types, as a level finds it.
struct WeatherTypes
{
    WeatherTypes()
    {
        manager.RegisterBasicTypes();
        SetParamManager(&manager);
        def = dynamic_cast<CMultiParamDef*>(RegisterWeatherParamDefs());
        if (!def)
            fuzz_support::Fail("the weather types did not register");
    }
    CParamManager manager;
    CMultiParamDef* def = nullptr;
};

void ExpectVisibility(float value, const char* what)
{
    if (!(value >= 0.0f && value <= 1.0f))
        fuzz_support::Fail(what);
}

void CheckFog(CFogState& fog)
{
    fog.PrepareRamp(nullptr);
    const float depths[] = {0.0f, 0.5f, 10.0f, 1000.0f, 1e7f, -5.0f};
    const float layers[] = {0.0f, 0.25f, 1.0f};
    for (float depth : depths)
        for (float layer : layers)
        {
            ExpectVisibility(fog.ComputeFogFactor(layer, depth), "a fog factor outside 0..1");
            ExpectVisibility(fog.ComputeRawFogFactor(layer, depth),
                             "a raw fog factor outside 0..1");
        }
    ExpectVisibility(fog.GetFogFactor({3.0f, -2.0f, 7.5f}), "a point's fog outside 0..1");
    CMaterial* ramp = fog.GetRampMaterial();
    CTextureBitmap* bitmap = ramp ? ramp->GetTextureBitmap() : nullptr;
    if (!bitmap || !fog.GetParams().m_UseLayeredFog)
        return;
    const uint8_t* texels = bitmap->GetLevelData(0);
    const uint32_t width = bitmap->GetWidth();
    for (uint32_t y = 0; y < bitmap->GetHeight(); ++y)
        for (uint32_t x = 1; x < width; ++x)
            if (texels[(size_t(y) * width + x) * 4 + 3] <
                texels[(size_t(y) * width + x - 1) * 4 + 3])
                fuzz_support::Fail("a fog ramp row thins away from the camera");
}

void Drive(WeatherTypes& types, const char* text)
{
    void* value = types.def->CreateValue();
    types.def->ReadValueText(value, text);
    CWeatherEvent event;
    if (!event.ReadValue(types.def, value))
        fuzz_support::Fail("a weather record did not give an event");
    types.def->DeleteValue(value);

    CFogState fog;
    CFogState sky;
    ApplyWeatherFogParams(event, fog, &sky);
    CheckFog(fog);
    CheckFog(sky);

    // A fade from the fallback weather to the event and back.
    CWeatherManager weather;
    weather.QueueWeatherEvent(event, true);
    for (float dt : {0.0f, 0.25f, 3.0f, 60.0f})
    {
        weather.Tick(dt);
        const CVector3& wind = weather.GetWind();
        if (!std::isfinite(wind.x) || !std::isfinite(wind.y) || !std::isfinite(wind.z))
            fuzz_support::Fail("the wind is not a number without a controller");
    }
    for (float t : {0.0f, 0.5f, 1.0f})
    {
        CWeatherEvent blended;
        WeatherBlend(blended, weather.GetFallbackWeather(), event, t);
        CFogState faded;
        ApplyWeatherFogParams(blended, faded, nullptr);
        CheckFog(faded);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 16384)
        return 0;
    static WeatherTypes types;
    const std::string text = fuzz_support::Text(data, size);
    std::string block;
    if (ReadPropertyBlock(text.c_str(), "weather", block, 0))
        Drive(types, block.c_str());
    Drive(types, text.c_str());
    return 0;
}
