/*
 * Works out what the blend, multiply, marker and manual entries of a node's stack yield.
 * Evaluation is pulled from the top entry down: an operation with inputs asks the node for its
 * operands by stack index and mixes the answers. Weights and positions belong to the operation, so
 * one change shows on every node that holds it. SetBlendValue and Advance call NotifyNodes after
 * such a change; the mixing itself waits for the next query.
 */
#include "mesh/XFormBlendOperations.h"

#include "core/math/ScalarMath.h"
#include "mesh/XFormNode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
char s_Description[128];

// Operand 1 at w = 0, operand 0 at w = 1.
void BlendOperands(CXForm& out, CXFormNode* node, int index, float w)
{
    // The ends are compared exactly and evaluate one operand only, so the hidden input costs
    // nothing. If that operand does not exist, out keeps what the caller had in it.
    if (w == 0.0f)
    {
        node->EvalOperandMatrix(out, index, 1);
        return;
    }
    if (w == 1.0f)
    {
        node->EvalOperandMatrix(out, index, 0);
        return;
    }
    // Between the ends, identity stands in for a missing operand, since EvalOperandMatrix leaves
    // its target untouched.
    CXForm older;
    CXForm newer;
    older.SetIdentity();
    newer.SetIdentity();
    node->EvalOperandMatrix(older, index, 1);
    node->EvalOperandMatrix(newer, index, 0);
    out.Interpolate(older, newer, w, true);
}

float BlendScalars(CXFormNode* node, int index, float w, CXFormScalarParam* param)
{
    // Both operands are evaluated even at the ends. With older 0.2, newer 1.0 and w 0.25 the
    // result is 0.2 + 0.8 * 0.25 = 0.4.
    const float older = node->EvalOperandScalar(index, 1, param);
    const float newer = node->EvalOperandScalar(index, 0, param);
    return older + (newer - older) * w;
}
} // namespace

void CXFormControlOp::SetBlendValue(float value)
{
    // The value is stored without clamping, and the casts rely on m_Type matching the class. Other
    // kinds ignore the value but still notify their nodes.
    if (m_Type == kManualBlend)
        static_cast<CXFormManualBlendOperation*>(this)->m_Weight = value;
    else if (m_Type == kMultiBlend)
        static_cast<CXFormMultiBlendOperation*>(this)->m_Position = value;
    NotifyNodes();
}

const char* CMarkerOperation::Describe()
{
    std::snprintf(s_Description, sizeof(s_Description), "<<< MARKER >>> id = %d", m_Id);
    return s_Description;
}

void CMarkerOperation::EvalMatrix(CXForm& out, CXFormNode* node, int stackIndex)
{
    node->EvalOperandMatrix(out, stackIndex, 0);
}

float CMarkerOperation::EvalScalar(CXFormNode* node, int stackIndex, CXFormScalarParam* param)
{
    return node->EvalOperandScalar(stackIndex, 0, param);
}

CManualXForm::CManualXForm() : CXFormControlOp(kManualXForm, 0)
{
    m_XForm.SetIdentity();
}

const char* CManualXForm::Describe()
{
    return "Manual XForm";
}

void CManualXForm::EvalMatrix(CXForm& out, CXFormNode* /*node*/, int /*stackIndex*/)
{
    out = m_XForm;
}

const char* CXFormManualBlendOperation::Describe()
{
    std::snprintf(s_Description, sizeof(s_Description), "Manual Blend %f", double(m_Weight));
    return s_Description;
}

void CXFormManualBlendOperation::EvalMatrix(CXForm& out, CXFormNode* node, int stackIndex)
{
    BlendOperands(out, node, stackIndex, m_Weight);
}

float CXFormManualBlendOperation::EvalScalar(CXFormNode* node, int stackIndex,
                                             CXFormScalarParam* param)
{
    return BlendScalars(node, stackIndex, m_Weight, param);
}

CXFormAutoBlendOperation::CXFormAutoBlendOperation(float duration)
    : CXFormControlOp(kAutoBlend, 2), m_Duration(duration),
      m_InvDuration(duration != 0.0f ? 1.0f / duration : 0.0f)
{
}

CXFormAutoBlendOperation::CXFormAutoBlendOperation(float duration, float p0, float p1, float p2,
                                                   float p3)
    : CXFormAutoBlendOperation(duration)
{
    m_Ease[0] = p0;
    m_Ease[1] = p1;
    m_Ease[2] = p2;
    m_Ease[3] = p3;
    m_bEased = true;
    m_Weight = p0;
}

const char* CXFormAutoBlendOperation::Describe()
{
    std::snprintf(s_Description, sizeof(s_Description), "Auto Blend XForm %f", double(m_Weight));
    return s_Description;
}

void CXFormAutoBlendOperation::EvalMatrix(CXForm& out, CXFormNode* node, int stackIndex)
{
    BlendOperands(out, node, stackIndex, m_Weight);
}

float CXFormAutoBlendOperation::EvalScalar(CXFormNode* node, int stackIndex,
                                           CXFormScalarParam* param)
{
    return BlendScalars(node, stackIndex, m_Weight, param);
}

void CXFormAutoBlendOperation::Advance(float seconds)
{
    m_Elapsed += seconds;
    float w = m_Elapsed * m_InvDuration;
    // The curve gets a parameter within 0..1, and its result is clamped again because control
    // values outside that range can carry it past the ends. Without easing, 0.5 s into a 2 s blend
    // gives 0.25.
    if (m_bEased)
        w = EvaluateCubicBezier(std::clamp(w, 0.0f, 1.0f), m_Ease[0], m_Ease[1], m_Ease[2],
                                m_Ease[3]);
    m_Weight = std::clamp(w, 0.0f, 1.0f);
    NotifyNodes();
    // Time decides the end, not the weight: an eased weight may touch 1 early or finish at 0.
    if (m_Elapsed < m_Duration)
        return;
    // Finished: each stack keeps the operand the weight ended on. A blend
    // that eased back to 0 keeps its old input.
    const int kept = m_Weight == 0.0f ? 1 : 0;
    // Runs backwards because collapsing takes entry p off m_Nodes; the bounds test covers a list
    // that shrank by more than one.
    for (int p = int(m_Nodes.size()) - 1; p >= 0; --p)
    {
        if (p >= int(m_Nodes.size()))
            continue;
        CXFormNode* node = m_Nodes[size_t(p)];
        const int index = node->FindOperationIndex(this);
        if (index >= 0)
            node->CollapseOperation(index, kept, p);
        else
        {
            m_Nodes.erase(m_Nodes.begin() + p);
            NoteNodeStateChange();
        }
    }
}

const char* CXFormMultiplyOperation::Describe()
{
    return "Multiply XForm";
}

void CXFormMultiplyOperation::EvalMatrix(CXForm& out, CXFormNode* node, int stackIndex)
{
    CXForm second;
    CXForm first;
    second.SetIdentity();
    first.SetIdentity();
    node->EvalOperandMatrix(second, stackIndex, 1);
    node->EvalOperandMatrix(first, stackIndex, 0);
    ComposeXForms(second, first, out);
}

float CXFormMultiplyOperation::EvalScalar(CXFormNode* node, int stackIndex,
                                          CXFormScalarParam* param)
{
    return node->EvalOperandScalar(stackIndex, 1, param) *
           node->EvalOperandScalar(stackIndex, 0, param);
}

const char* CXFormMultiBlendOperation::Describe()
{
    std::snprintf(s_Description, sizeof(s_Description), "MultiBlend %f", double(m_Position));
    return s_Description;
}

int CXFormMultiBlendOperation::OperandOfLevel(double level) const
{
    // The negation makes NaN fail too, and the range is tested before the cast, where a huge level
    // would overflow int. With three operands, level 0 is operand 2 and level 2 is operand 0.
    if (!(level >= 0.0) || level > double(m_OperandCount - 1))
        return -1;
    return m_OperandCount - int(level) - 1;
}

void CXFormMultiBlendOperation::EvalMatrix(CXForm& out, CXFormNode* node, int stackIndex)
{
    const double b = std::floor(double(m_Position));
    const float f = float(double(m_Position) - b);
    // The fraction can round up to 1.0: a position of -1e-10 has floor -1 and float fraction 1.0,
    // so it reads level 0, not the missing level -1.
    if (f == 0.0f || f == 1.0f)
    {
        const int operand = OperandOfLevel(f == 0.0f ? b : b + 1.0);
        if (operand >= 0)
            node->EvalOperandMatrix(out, stackIndex, operand);
        return;
    }
    const int lower = OperandOfLevel(b);
    const int upper = OperandOfLevel(b + 1.0);
    // Of three levels, position 1.25 goes a quarter of the way from operand 1 to operand 0;
    // position 2.5 has no upper level.
    if (lower < 0 || upper < 0)
        return;
    CXForm a;
    CXForm c;
    a.SetIdentity();
    c.SetIdentity();
    node->EvalOperandMatrix(a, stackIndex, lower);
    node->EvalOperandMatrix(c, stackIndex, upper);
    out.Interpolate(a, c, f, true);
}

float CXFormMultiBlendOperation::EvalScalar(CXFormNode* node, int stackIndex,
                                            CXFormScalarParam* param)
{
    const double b = std::floor(double(m_Position));
    const float f = float(double(m_Position) - b);
    // A level that does not exist reads as 1.0.
    const auto level = [&](double l)
    {
        const int operand = OperandOfLevel(l);
        return operand >= 0 ? node->EvalOperandScalar(stackIndex, operand, param) : 1.0f;
    };
    if (f == 0.0f)
        return level(b);
    if (f == 1.0f)
        return level(b + 1.0);
    // Unlike the matrix, a position past the ends still blends, against the 1.0 of the missing
    // level: 2.5 over three levels with a top value of 0.4 gives 0.4 + 0.6 * 0.5 = 0.7.
    const float lower = level(b);
    return lower + (level(b + 1.0) - lower) * f;
}
