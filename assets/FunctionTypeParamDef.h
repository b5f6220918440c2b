#pragma once

#include "assets/EnumParamDef.h"

// "PreDefinedCurveTypes": CUSTOM (the curve's own control points) or one of
// the fifteen preset shapes a curve can take its points from.
class CFunctionTypeParamDef : public CEnumParamDef
{
public:
    static constexpr int32_t kCustom = 0;
    static constexpr int32_t kNoise = 1;
    static constexpr int32_t kNumTypes = 16;

    CFunctionTypeParamDef();
};

// The preset's control points for curve types 1 to 15: a new array on the
// engine heap (free with ParamFree) and its count. Any other type: count 0,
// no array, false.
bool GetPresetCurvePoints(int32_t curveType, uint32_t& count, float*& points);
