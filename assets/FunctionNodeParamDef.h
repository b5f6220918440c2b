#pragma once

#include "assets/PolyParamDef.h"

class CParamManager;

// A node of a function tree: a small expression that maps a number x to a
// number. The node's kind is one of six (a constant, a curve, or the sum,
// difference, product or quotient of two sub-functions); a value always
// names one, so a new node is the constant 0. Kinds have no categories.
class CFunctionNodeParamDef : public CPolyParamDef
{
public:
    static constexpr int32_t kConstant = 0;
    static constexpr int32_t kCurve = 1;
    static constexpr int32_t kAdd = 2;
    static constexpr int32_t kSubtract = 3;
    static constexpr int32_t kMultiply = 4;
    static constexpr int32_t kDivide = 5;
    static constexpr int32_t kNumKinds = 6;

    CFunctionNodeParamDef(int32_t typeCode, const char* typeName);

    int32_t GetNumTypes() const override;
    CParamDef* GetTypeDef(int32_t index) const override;
    const char* GetTypeName(int32_t index) const override;
    int32_t FindType(const char* name) const override;
    const char* GetTypeListName(int32_t index) const override;
    bool AllowsNone() const override;
    bool HasCategories() const override;
    // Forwards to the definition of the node's kind (a curve expands its
    // preset); false for a constant or no kind.
    bool RefreshAfterEdit(void* value) override;

    // The definition of a kind's data: "Number" for the constant,
    // "CurveFunction" for the curve, "FunctionBranch" for the four operators;
    // null for any other kind or before the curve definitions are registered.
    CParamDef* GetFunctionNodeDef(int32_t kind) const;
    void SetKindDefinitions(CParamDef* number, CParamDef* curve, CParamDef* branch);

    using CParamDef::GetTypeName;

private:
    CParamDef* m_pNumberDef = nullptr;
    CParamDef* m_pCurveDef = nullptr;
    CParamDef* m_pBranchDef = nullptr;
};

// Index of the kind with that name (letter case ignored), or -1.
int32_t FindFunctionNodeKind(const char* name);
// The kind's name; "NULL" for any other index.
const char* GetFunctionNodeKindName(int32_t kind);

// The function's value at x, every step rounded to a 32-bit float. A null
// node, or a node of no kind, gives 0. A zero divisor is reported and the
// dividend answered.
float EvaluateFunctionNode(const void* node, float x);

// Registers "PreDefinedCurveTypes", "CurveFunction" and "FunctionBranch" (in
// that order) and hands them to the manager's "Function" definition. The
// basic types must be registered first.
bool RegisterFunctionCurveDefs(CParamManager& manager);
