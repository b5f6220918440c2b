/*
 * Gives this parameter type its own process-wide list slot, passed to the base class by reference
 * so that a list installed after construction is still seen.
 */
#include "assets/ScriptParamDef.h"

namespace
{
constinit CScriptTypeListParamDef::TypeListSlot g_TypeList{nullptr};
}

void CScriptParamDef::SetTypeList(const IScriptTypeList* list)
{
    g_TypeList = list;
}

const IScriptTypeList* CScriptParamDef::GetTypeList()
{
    return g_TypeList;
}

CScriptParamDef::CScriptParamDef(int32_t typeCode, const char* typeName)
    : CScriptTypeListParamDef(typeCode, typeName, g_TypeList)
{
}

bool CScriptParamDef::AllowsNone() const
{
    return true;
}
