#pragma once

#include "mesh/XFormControlOp.h"

#include "core/math/XForm.h"

// The operations that mix, compose, pass through or supply transforms on
// nodes' stacks. Operand 0 is the newer input (nearest below), operand 1
// the older one.

// A pass-through of its one operand that later pushes can go below.
class CMarkerOperation : public CXFormControlOp
{
public:
    explicit CMarkerOperation(int id) : CXFormControlOp(kMarker, 1), m_Id(id) {}
    const char* Describe() override;
    void EvalMatrix(CXForm& out, CXFormNode* node, int stackIndex) override;
    float EvalScalar(CXFormNode* node, int stackIndex, CXFormScalarParam* param) override;

    int32_t m_Id;
};

// A transform set by code.
class CManualXForm : public CXFormControlOp
{
public:
    CManualXForm();
    const char* Describe() override;
    void EvalMatrix(CXForm& out, CXFormNode* node, int stackIndex) override;
    float EvalScalar(CXFormNode*, int, CXFormScalarParam*) override { return 1.0f; }

    CXForm m_XForm;
};

// Operand 1 at weight 0, operand 0 at weight 1, interpolated between.
class CXFormManualBlendOperation : public CXFormControlOp
{
public:
    explicit CXFormManualBlendOperation(float weight = 0.0f)
        : CXFormControlOp(kManualBlend, 2), m_Weight(weight)
    {
    }
    const char* Describe() override;
    void EvalMatrix(CXForm& out, CXFormNode* node, int stackIndex) override;
    float EvalScalar(CXFormNode* node, int stackIndex, CXFormScalarParam* param) override;

    float m_Weight;
};

// A blend whose weight runs from 0 (or an ease curve's start) to its end
// over a duration, after which it collapses itself out of every stack.
class CXFormAutoBlendOperation : public CXFormControlOp
{
public:
    explicit CXFormAutoBlendOperation(float duration);
    CXFormAutoBlendOperation(float duration, float p0, float p1, float p2, float p3);
    const char* Describe() override;
    void EvalMatrix(CXForm& out, CXFormNode* node, int stackIndex) override;
    float EvalScalar(CXFormNode* node, int stackIndex, CXFormScalarParam* param) override;
    void Advance(float seconds) override;

    float m_Duration;
    float m_InvDuration; // 0 for a zero duration
    float m_Ease[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool m_bEased = false;
    float m_Elapsed = 0.0f;
    float m_Weight = 0.0f;
};

// Operand 0's transform, then operand 1's.
class CXFormMultiplyOperation : public CXFormControlOp
{
public:
    CXFormMultiplyOperation() : CXFormControlOp(kMultiply, 2) {}
    const char* Describe() override;
    void EvalMatrix(CXForm& out, CXFormNode* node, int stackIndex) override;
    float EvalScalar(CXFormNode* node, int stackIndex, CXFormScalarParam* param) override;
};

// n levels in push order (level 0 is the lowest operand) and a position
// from 0 to n - 1 between them. Positions outside the levels leave the
// transform as it was.
class CXFormMultiBlendOperation : public CXFormControlOp
{
public:
    explicit CXFormMultiBlendOperation(int levels) : CXFormControlOp(kMultiBlend, levels) {}
    const char* Describe() override;
    void EvalMatrix(CXForm& out, CXFormNode* node, int stackIndex) override;
    float EvalScalar(CXFormNode* node, int stackIndex, CXFormScalarParam* param) override;

    float m_Position = 0.0f;

private:
    // The operand number of a level, or -1 for a level that does not exist.
    int OperandOfLevel(double level) const;
};
