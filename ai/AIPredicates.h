#pragma once

#include "ai/AIScript.h"
#include "assets/MultiParamDef.h"

// Every predicate type scripts may test.

namespace ai_layout
{
// "RangeConst"
constexpr uint32_t kRangeValue = 0;
constexpr uint32_t kRangeMin = CPolyParamDef::kDataSize;
constexpr uint32_t kRangeMax = kRangeMin + 4;
constexpr uint32_t kRangeWrap = kRangeMin + 8;
constexpr uint32_t kRangeOneOverDelta = kRangeMin + 12;
} // namespace ai_layout

// "RangeConst": OneOverDelta (hidden) is worked out whenever the record is
// written as text: 1 / (MaxRange - MinRange), 0 when they are equal.
class CRangeParam : public CMultiParamDef
{
public:
    CRangeParam();
    void InitValue(void* value) const override;
    void WriteValueText(void* value, std::string& text, int level) const override;
};

#define AI_PREDICATE(Class, Name)                                                                  \
    class Class : public CAIPredicate                                                              \
    {                                                                                              \
    public:                                                                                        \
        const char* GetTypeName() const override { return Name; }                                  \
        float Evaluate(CAIGameObject* host, void* record) override;                                \
        CParamDef* CreateConstantsDef() override;                                                  \
        bool InitConstants(void* record, void* previous) override;                                 \
    };

AI_PREDICATE(CNeverPredicate, "Never")
AI_PREDICATE(CAlwaysPredicate, "Always")
AI_PREDICATE(CNotPredicate, "Not")
AI_PREDICATE(CAnyPredicate, "Any")
AI_PREDICATE(CAllPredicate, "All")
AI_PREDICATE(CContextPredicate, "Context")
AI_PREDICATE(CRangePredicate, "Range")
AI_PREDICATE(CFunctionPredicate, "Function")
AI_PREDICATE(CConstantPredicate, "Constant")
AI_PREDICATE(CBoundsPredicate, "BoundsTrigger")
AI_PREDICATE(CPointDistancePredicate, "PointDistance")
AI_PREDICATE(CPlaneDistancePredicate, "PlaneDistance")
AI_PREDICATE(CPlayerContactPredicate, "PlayerContact")
AI_PREDICATE(CObjectDistancePredicate, "ObjectDistance")
AI_PREDICATE(CLocalStatePredicate, "ObjectState")
AI_PREDICATE(CTimerPredicate, "Timer")
AI_PREDICATE(CHealthPredicate, "Health")

#undef AI_PREDICATE

// The truncation toward zero of the counting predicates, kept modulo 2^32:
// values outside the 64-bit range (and NaN) give 0 rather than undefined
// behaviour.
uint32_t TruncateToUInt32(float value);
