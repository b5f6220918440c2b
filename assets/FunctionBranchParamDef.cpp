/*
 * Builds a record of two operands that share one node definition; the second is reached at a fixed
 * distance of CPolyParamDef::kDataSize, without looking up the member's offset.
 */
#include "assets/FunctionBranchParamDef.h"

#include "assets/PolyParamDef.h"

CFunctionBranchParamDef::CFunctionBranchParamDef(CParamDef* functionDef)
    : CMultiParamDef("FunctionBranch")
{
    AddMember(functionDef, "Operand1", nullptr, 0);
    AddMember(functionDef, "Operand2", nullptr, 0);
}

void* CFunctionBranchParamDef::GetOperand(void* value, int operand)
{
    return ParamOffset(value, operand ? CPolyParamDef::kDataSize : 0);
}

const void* CFunctionBranchParamDef::GetOperand(const void* value, int operand)
{
    return ParamOffset(value, operand ? CPolyParamDef::kDataSize : 0);
}
