/*
 * Keeps the names and points of the preset curves in one table, built on first use. The
 * constructor takes the enum's names from it and GetPresetCurvePoints takes the points, so a curve
 * type index means the same row in both. Callers receive a copy of the points, and the table
 * itself stays unchanged.
 */
#include "assets/FunctionTypeParamDef.h"

#include "core/Random.h"

#include <array>
#include <cstring>
#include <vector>

namespace
{
struct Preset
{
    const char* name;
    std::vector<float> points;
};

// Eight values of the engine's 15-bit generator from its unseeded state,
// scaled to 0..1: the same noise shape on every run, whatever the game has
// drawn or seeded before; the shared sequence is left alone.
std::vector<float> NoisePoints()
{
    std::vector<float> points;
    uint32_t state = 1;
    for (int i = 0; i < 8; ++i)
        points.push_back(float(EngineRandStep(state)) * (1.0f / float(kEngineRandMax)));
    return points;
}

const std::array<Preset, CFunctionTypeParamDef::kNumTypes>& Presets()
{
    // A row's position is its curve type, so CUSTOM must stay at 0 and NOISE at 1 to match the
    // constants, and moving a row changes the meaning of stored binary values.
    static const std::array<Preset, CFunctionTypeParamDef::kNumTypes> presets = {{
        {"CUSTOM", {}},
        {"NOISE", NoisePoints()},
        {"LINEAR_SPIKE", {0.0f, 1.0f, 0.0f}},
        {"LINEAR_RISE", {0.0f, 1.0f}},
        {"LINEAR_FALL", {1.0f, 0.0f}},
        {"LINEAR_WAVE", {0.5f, 1.0f, 0.5f, 0.0f, 0.5f}},
        {"SMOOTH_SPIKE", {0.0f, 0.3f, 0.7f, 1.0f, 0.7f, 0.3f, 0.0f}},
        {"SMOOTH_RISE", {0.0f, 0.3f, 0.7f, 1.0f}},
        {"SMOOTH_FALL", {1.0f, 0.7f, 0.3f, 0.0f}},
        {"SMOOTH_WAVE", {0.5f, 0.8f, 1.0f, 0.8f, 0.5f, 0.2f, 0.0f, 0.2f, 0.5f}},
        {"FAST_SPIKE", {0.0f, 0.5f, 0.9f, 1.0f, 0.9f, 0.5f, 0.0f}},
        {"FAST_RISE", {0.0f, 0.5f, 0.9f, 1.0f}},
        {"FAST_FALL", {1.0f, 0.9f, 0.5f, 0.0f}},
        {"SLOW_SPIKE", {0.0f, 0.1f, 0.5f, 1.0f, 0.5f, 0.1f, 0.0f}},
        {"SLOW_RISE", {0.0f, 0.1f, 0.5f, 1.0f}},
        {"SLOW_FALL", {1.0f, 0.5f, 0.1f, 0.0f}},
    }};
    return presets;
}
} // namespace

CFunctionTypeParamDef::CFunctionTypeParamDef() : CEnumParamDef("PreDefinedCurveTypes")
{
    for (const Preset& preset : Presets())
        AddValue(preset.name);
}

bool GetPresetCurvePoints(int32_t curveType, uint32_t& count, float*& points)
{
    count = 0;
    points = nullptr;
    // This also turns away -1, the index of an unknown name, before the cast to an unsigned index
    // below.
    if (curveType <= CFunctionTypeParamDef::kCustom ||
        curveType >= CFunctionTypeParamDef::kNumTypes)
        return false;
    const std::vector<float>& preset = Presets()[size_t(curveType)].points;
    // LINEAR_SPIKE, for example, has three points, so 12 bytes are allocated and the count is 3.
    points = static_cast<float*>(ParamAlloc(preset.size() * sizeof(float)));
    std::memcpy(points, preset.data(), preset.size() * sizeof(float));
    count = uint32_t(preset.size());
    return true;
}
