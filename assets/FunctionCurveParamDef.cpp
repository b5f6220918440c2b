/*
 * Describes a curve record and evaluates it. The record keeps the reciprocal of its period beside
 * the period, so evaluation multiplies instead of dividing; writing text, reading text and reading
 * binary each refresh that copy. An edit can swap in preset points. Evaluation turns x into a
 * position t within the period, interpolates between the control points there and scales the
 * result by the amplitude.
 */
#include "assets/FunctionCurveParamDef.h"

#include "assets/FunctionTypeParamDef.h"
#include "assets/VectorParamDef.h"
#include "platform/DebugPrint.h"

#include <cmath>

namespace
{
// Member offsets: enum, four numbers, a boolean, then the point vector.
constexpr size_t kOffsetCurveType = 0;
// The offsets must follow the order and sizes of the members added in the constructor, since
// evaluation reads the raw bytes without asking the definition.
constexpr size_t kOffsetPhaseOffset = 4;
constexpr size_t kOffsetPeriod = 8;
constexpr size_t kOffsetOneOverPeriod = 12;
constexpr size_t kOffsetAmplitude = 16;
constexpr size_t kOffsetIsPeriodic = 20;
constexpr size_t kOffsetControlPoints = 24;

float Field(const void* curve, size_t offset)
{
    return ParamLoad<float>(ParamOffset(curve, offset));
}
} // namespace

CFunctionCurveParamDef::CFunctionCurveParamDef(CParamDef* curveTypes, CParamDef* number,
                                               CParamDef* boolean, CParamDef* numbers)
    : CMultiParamDef("CurveFunction")
{
    AddMember(curveTypes, "CurveType", "Choose From A List of Preset Curve Types.", 0);
    AddMember(number, "PhaseOffset", "Amount of time to shift the start of the period by.", 0);
    AddMember(number, "Period", "Amount of time it takes the function to repeat.", 0);
    AddMember(number, "OneOverPeriod", nullptr, 1);
    AddMember(number, "Amplitude", "Scale the output of the function.", 0);
    AddMember(boolean, "IsPeriodic", "Set to TRUE to repeat the function past its period time.", 0);
    AddMember(numbers, "ControlPoints",
              "Array of control points. These are stretched across the period of the function, "
              "and scaled by the amplitude to produce the final result.",
              0);
}

void CFunctionCurveParamDef::InitValue(void* value) const
{
    CMultiParamDef::InitValue(value);
    ParamStore<int32_t>(ParamOffset(value, kOffsetCurveType), CFunctionTypeParamDef::kCustom);
    ParamStore(ParamOffset(value, kOffsetPhaseOffset), 0.0f);
    // Period and its inverse are set as a pair, so a new curve can be evaluated before anything
    // calls UpdateOneOverPeriod.
    ParamStore(ParamOffset(value, kOffsetPeriod), 1.0f);
    ParamStore(ParamOffset(value, kOffsetOneOverPeriod), 1.0f);
    ParamStore(ParamOffset(value, kOffsetAmplitude), 1.0f);
    ParamStore<int32_t>(ParamOffset(value, kOffsetIsPeriodic), 1);
}

void CFunctionCurveParamDef::UpdateOneOverPeriod(void* value, bool report) const
{
    const float period = Field(value, kOffsetPeriod);
    // A period of 4 gives 0.25. With a period of 0 the inverse stays 0, which makes t 0 for every
    // finite x, so the curve rests on its first point.
    float inverse = 0.0f;
    if (period != 0.0f)
        inverse = 1.0f / period;
    else if (report)
        DebugPrintf("HACK to avoid divide by zero\n");
    ParamStore(ParamOffset(value, kOffsetOneOverPeriod), inverse);
}

void CFunctionCurveParamDef::WriteValueText(void* value, std::string& text, int level) const
{
    UpdateOneOverPeriod(value, true);
    CMultiParamDef::WriteValueText(value, text, level);
}

void CFunctionCurveParamDef::ReadValueTextAt(void* value, CParamTextReader& reader) const
{
    CMultiParamDef::ReadValueTextAt(value, reader);
    UpdateOneOverPeriod(value, false);
}

bool CFunctionCurveParamDef::SerializeBinary(void* value, CIOStream& stream, bool write) const
{
    const bool ok = CMultiParamDef::SerializeBinary(value, stream, write);
    // After a read the inverse is worked out from the period now in the record, even if the read
    // failed; a write sends the record without refreshing it.
    if (!write)
        UpdateOneOverPeriod(value, false);
    return ok;
}

bool CFunctionCurveParamDef::RefreshAfterEdit(void* value)
{
    const int32_t type = ParamLoad<int32_t>(ParamOffset(value, kOffsetCurveType));
    if (type == CFunctionTypeParamDef::kCustom)
        return false;
    auto* numbers = static_cast<CVectorParamDef*>(GetMember(kControlPoints).m_pDef);
    void* points = ParamOffset(value, kOffsetControlPoints);
    // The old points go before the preset is looked up, so a type that is no preset, such as -1
    // from an unknown name, leaves an empty curve of type CUSTOM.
    numbers->Clear(points);
    uint32_t count = 0;
    float* preset = nullptr;
    if (GetPresetCurvePoints(type, count, preset))
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            numbers->InsertElement(points, i);
            ParamStore(numbers->GetElement(points, i), preset[i]);
        }
        ParamFree(preset);
    }
    // Back at CUSTOM, the next edit returns early above and leaves hand-changed points alone.
    ParamStore<int32_t>(ParamOffset(value, kOffsetCurveType), CFunctionTypeParamDef::kCustom);
    return true;
}

const char* CFunctionCurveParamDef::GetEditorPanelName() const
{
    return "4DVectorEdit";
}

float SampleControlPoints(const float* points, uint32_t count, float t)
{
    if (!points || count == 0)
        return 0.0f;
    if (t >= 1.0f)
        return points[count - 1];
    // This also keeps negative and not-a-number values away from the unsigned conversion below,
    // which is undefined for them.
    if (!(t > 0.0f)) // at or below 0, or not a number
        return points[0];
    // With the five points 0.5, 1, 0.5, 0, 0.5 and t = 0.3, s is 1.2 and i is 1, so the result is
    // 1 + (0.5 - 1) * 0.2 = 0.9.
    const float s = t * float(count - 1);
    const auto i = uint32_t(s);
    // A single point gives s = 0 and has no neighbour to blend with, so it is returned here.
    if (i + 1 >= count)
        return points[count - 1];
    return points[i] + (points[i + 1] - points[i]) * (s - float(i));
}

float EvaluateCurve(const void* curve, float x)
{
    if (!curve)
        return 0.0f;
    float t = (x - Field(curve, kOffsetPhaseOffset)) * Field(curve, kOffsetOneOverPeriod);
    // With phase 1, period 4 and x = 10, t is 2.25 and wraps to 0.25. Taking the floor also wraps
    // backwards: x = 0 gives -0.25, which becomes 0.75.
    if (ParamLoad<int32_t>(ParamOffset(curve, kOffsetIsPeriodic)) != 0)
        t = t - std::floor(t);
    if (!(t >= 0.0f && t <= 1.0f)) // outside one period, or not a number
        return 0.0f;
    const float amplitude = Field(curve, kOffsetAmplitude);
    const void* vector = ParamOffset(curve, kOffsetControlPoints);
    const uint32_t count = CVectorParamDef::GetCount(vector);
    const auto* points = static_cast<const float*>(CVectorParamDef::GetArray(vector));
    // A curve without points is a constant equal to its amplitude, but only inside its period,
    // because the range test has already run.
    if (count == 0 || !points)
        return amplitude;
    if (count == 1)
        return amplitude * ParamLoad<float>(points);
    return amplitude * SampleControlPoints(points, count, t);
}
