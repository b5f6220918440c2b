/*
 * Implements function tree nodes, whose kind index selects what their data is: a number, a curve
 * or a pair of nested nodes. The lookups by kind answer the base class's questions about names and
 * definitions, while EvaluateFunctionNode walks the stored values recursively without using the
 * definitions. RegisterFunctionCurveDefs creates the definitions and connects them to the kinds;
 * until it succeeds, a kind's definition is null.
 */
#include "assets/FunctionNodeParamDef.h"

#include "assets/FunctionBranchParamDef.h"
#include "assets/FunctionCurveParamDef.h"
#include "assets/FunctionTypeParamDef.h"
#include "assets/ParamManager.h"
#include "platform/DebugPrint.h"

#include <strings.h>

namespace
{
// The position in this table is the kind number, so the order must match kConstant to kDivide.
const char* const kKindNames[CFunctionNodeParamDef::kNumKinds] = {
    "ConstantFunction",   "CurveFunction",      "Add2Functions",
    "Subtract2Functions", "Multiply2Functions", "Divide2Functions"};
} // namespace

CFunctionNodeParamDef::CFunctionNodeParamDef(int32_t typeCode, const char* typeName)
    : CPolyParamDef(typeCode, typeName)
{
}

int32_t CFunctionNodeParamDef::GetNumTypes() const
{
    return kNumKinds;
}

CParamDef* CFunctionNodeParamDef::GetTypeDef(int32_t index) const
{
    return GetFunctionNodeDef(index);
}

const char* CFunctionNodeParamDef::GetTypeName(int32_t index) const
{
    return GetFunctionNodeKindName(index);
}

int32_t CFunctionNodeParamDef::FindType(const char* name) const
{
    return FindFunctionNodeKind(name);
}

const char* CFunctionNodeParamDef::GetTypeListName(int32_t index) const
{
    return GetTypeName(index);
}

bool CFunctionNodeParamDef::AllowsNone() const
{
    return false;
}

bool CFunctionNodeParamDef::HasCategories() const
{
    return false;
}

bool CFunctionNodeParamDef::RefreshAfterEdit(void* value)
{
    const int32_t kind = GetTypeIndex(value);
    if (kind == kConstant || kind == -1)
        return false;
    CParamDef* def = GetValueTypeDef(value);
    void* data = GetData(value);
    // The definition is null until SetKindDefinitions has run, so it is tested as well as the
    // data.
    return def && data ? def->RefreshAfterEdit(data) : false;
}

CParamDef* CFunctionNodeParamDef::GetFunctionNodeDef(int32_t kind) const
{
    switch (kind)
    {
    case kConstant:
        return m_pNumberDef;
    case kCurve:
        return m_pCurveDef;
    // The four operators share one definition because their data has the same layout; only the
    // node's kind tells them apart.
    case kAdd:
    case kSubtract:
    case kMultiply:
    case kDivide:
        return m_pBranchDef;
    default:
        return nullptr;
    }
}

void CFunctionNodeParamDef::SetKindDefinitions(CParamDef* number, CParamDef* curve,
                                               CParamDef* branch)
{
    m_pNumberDef = number;
    m_pCurveDef = curve;
    m_pBranchDef = branch;
}

int32_t FindFunctionNodeKind(const char* name)
{
    if (!name)
        return -1;
    for (int32_t i = 0; i < CFunctionNodeParamDef::kNumKinds; ++i)
        if (strcasecmp(kKindNames[i], name) == 0)
            return i;
    return -1;
}

const char* GetFunctionNodeKindName(int32_t kind)
{
    // The name "NULL" belongs to no kind, so looking it up again gives -1.
    return kind >= 0 && kind < CFunctionNodeParamDef::kNumKinds ? kKindNames[kind] : "NULL";
}

float EvaluateFunctionNode(const void* node, float x)
{
    if (!node)
        return 0.0f;
    const int32_t kind = CPolyParamDef::GetTypeIndex(node);
    const void* data = CPolyParamDef::GetData(node);
    // The range test must come before the switch below, whose default case divides: an unknown
    // kind would otherwise be treated as a quotient.
    if (kind < 0 || kind >= CFunctionNodeParamDef::kNumKinds || !data)
        return 0.0f;
    if (kind == CFunctionNodeParamDef::kConstant)
        return ParamLoad<float>(data);
    if (kind == CFunctionNodeParamDef::kCurve)
        return EvaluateCurve(data, x);

    // Only the operators are left here, and their data is two complete nodes side by side, so each
    // operand can be evaluated by the same function.
    const void* first = CFunctionBranchParamDef::GetOperand(data, 0);
    const void* second = CFunctionBranchParamDef::GetOperand(data, 1);
    switch (kind)
    {
    case CFunctionNodeParamDef::kAdd:
        return EvaluateFunctionNode(first, x) + EvaluateFunctionNode(second, x);
    case CFunctionNodeParamDef::kSubtract:
        return EvaluateFunctionNode(first, x) - EvaluateFunctionNode(second, x);
    case CFunctionNodeParamDef::kMultiply:
        return EvaluateFunctionNode(first, x) * EvaluateFunctionNode(second, x);
    default:
    {
        const float divisor = EvaluateFunctionNode(second, x);
        const float dividend = EvaluateFunctionNode(first, x);
        // Both operands are evaluated before this test because the dividend is needed either way:
        // 6 over 0 gives 6. Only an exact zero is caught; a tiny divisor still divides.
        if (divisor != 0.0f)
            return dividend / divisor;
        DebugPrintf("Divide by zero avoided by hack.\n");
        return dividend;
    }
    }
}

bool RegisterFunctionCurveDefs(CParamManager& manager)
{
    // The cast gives null both when "Function" is absent and when it is of another class, and
    // either case is refused before anything is created.
    auto* function = dynamic_cast<CFunctionNodeParamDef*>(manager.FindParamDef("Function"));
    CParamDef* number = manager.FindParamDef("Number");
    CParamDef* boolean = manager.FindParamDef("Boolean");
    CParamDef* numbers = manager.FindParamDef("NumberVector");
    if (!function || !number || !boolean || !numbers)
    {
        DebugPrintf("RegisterFunctionCurveDefs: the basic types are not registered\n");
        return false;
    }
    auto* types = new CFunctionTypeParamDef();
    // A refused definition is deleted here. An accepted one is left with the manager, even when a
    // later step fails.
    if (!manager.RegisterParamDef(types))
    {
        delete types;
        return false;
    }
    auto* curve = new CFunctionCurveParamDef(types, number, boolean, numbers);
    if (!manager.RegisterParamDef(curve))
    {
        delete curve;
        return false;
    }
    // Both operands use the "Function" definition itself, which closes the loop that lets trees
    // nest: a node can hold a branch, whose operands are nodes.
    auto* branch = new CFunctionBranchParamDef(function);
    if (!manager.RegisterParamDef(branch))
    {
        delete branch;
        return false;
    }
    // The kinds are connected only after all three registrations succeed, so a failure leaves the
    // "Function" definition as it was.
    function->SetKindDefinitions(number, curve, branch);
    return true;
}
