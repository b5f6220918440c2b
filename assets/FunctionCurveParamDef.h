#pragma once

#include "assets/MultiParamDef.h"

// "CurveFunction": a curve through control points stretched over a period,
// scaled by an amplitude, optionally repeating. The control points come
// from the record itself or, once chosen in the editor, from a preset shape.
//
// OneOverPeriod is derived from Period and never edited: it is worked out
// before the record is written and again after it is read, so a text that
// leaves the key out still repeats with its period.
class CFunctionCurveParamDef : public CMultiParamDef
{
public:
    enum Member : uint32_t
    {
        kCurveType,
        kPhaseOffset,
        kPeriod,
        kOneOverPeriod,
        kAmplitude,
        kIsPeriodic,
        kControlPoints,
    };

    CFunctionCurveParamDef(CParamDef* curveTypes, CParamDef* number, CParamDef* boolean,
                           CParamDef* numbers);

    // CUSTOM, phase 0, period 1, amplitude 1, periodic, no control points.
    void InitValue(void* value) const override;
    void WriteValueText(void* value, std::string& text, int level) const override;
    void ReadValueTextAt(void* value, CParamTextReader& reader) const override;
    bool SerializeBinary(void* value, CIOStream& stream, bool write) const override;
    // A preset curve type replaces the control points by the preset's and
    // returns to CUSTOM (true: the editor rebuilds its tree); CUSTOM does
    // nothing (false).
    bool RefreshAfterEdit(void* value) override;
    const char* GetEditorPanelName() const override;

    // Sets OneOverPeriod to 1 / Period (0 for a period of 0, reported when
    // `report` is set).
    void UpdateOneOverPeriod(void* value, bool report) const;
};

// Piecewise-linear sample of `count` points spread evenly over t in 0..1:
// the first point at or below 0, the last at or above 1.
float SampleControlPoints(const float* points, uint32_t count, float t);

// A curve value's value at x. A curve that does not repeat is 0 before its
// phase offset and after one period.
float EvaluateCurve(const void* curve, float x);
