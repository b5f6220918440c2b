#pragma once

#include "assets/MultiParamDef.h"

// "FunctionBranch": the two operands of a function node that adds,
// subtracts, multiplies or divides two sub-functions.
class CFunctionBranchParamDef : public CMultiParamDef
{
public:
    explicit CFunctionBranchParamDef(CParamDef* functionDef);

    // Operand 0 or 1 of a branch value (a function node value).
    static void* GetOperand(void* value, int operand);
    static const void* GetOperand(const void* value, int operand);
};
