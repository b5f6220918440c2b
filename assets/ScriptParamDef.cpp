#include "assets/ScriptParamDef.h"

CScriptParamDef::CScriptParamDef(int32_t typeCode, const char* typeName)
    : CPolyParamDef(typeCode, typeName)
{
}

int32_t CScriptParamDef::GetNumTypes() const
{
    return 0;
}

CParamDef* CScriptParamDef::GetTypeDef(int32_t) const
{
    return nullptr;
}

const char* CScriptParamDef::GetTypeName(int32_t) const
{
    return "NULL";
}

int32_t CScriptParamDef::FindType(const char*) const
{
    return -1;
}

const char* CScriptParamDef::GetTypeListName(int32_t index) const
{
    return GetTypeName(index);
}

bool CScriptParamDef::AllowsNone() const
{
    return true;
}

bool CScriptParamDef::HasCategories() const
{
    return true;
}
