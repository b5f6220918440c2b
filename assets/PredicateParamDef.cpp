/*
 * Gives this parameter type its own process-wide list slot and keeps its values from being none,
 * both when a value is created and after it is read from text.
 */
#include "assets/PredicateParamDef.h"

namespace
{
constinit CScriptTypeListParamDef::TypeListSlot g_TypeList{nullptr};
}

void CPredicateParamDef::SetTypeList(const IScriptTypeList* list)
{
    g_TypeList = list;
}

const IScriptTypeList* CPredicateParamDef::GetTypeList()
{
    return g_TypeList;
}

CPredicateParamDef::CPredicateParamDef(int32_t typeCode, const char* typeName)
    : CScriptTypeListParamDef(typeCode, typeName, g_TypeList)
{
}

bool CPredicateParamDef::AllowsNone() const
{
    return false;
}

void CPredicateParamDef::InitValue(void* value) const
{
    SetValue(value, 1, nullptr);
}

void CPredicateParamDef::ReadValueTextAt(void* value, CParamTextReader& reader) const
{
    CPolyParamDef::ReadValueTextAt(value, reader);
    // An index of -1 left by the base reader would break the rule stated by AllowsNone.
    if (GetTypeIndex(value) == -1)
        SetValue(value, 0, nullptr);
}
