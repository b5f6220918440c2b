#include "assets/PredicateParamDef.h"

CPredicateParamDef::CPredicateParamDef(int32_t typeCode, const char* typeName)
    : CPolyParamDef(typeCode, typeName)
{
}

int32_t CPredicateParamDef::GetNumTypes() const
{
    return 0;
}

CParamDef* CPredicateParamDef::GetTypeDef(int32_t) const
{
    return nullptr;
}

const char* CPredicateParamDef::GetTypeName(int32_t) const
{
    return "NULL";
}

int32_t CPredicateParamDef::FindType(const char*) const
{
    return -1;
}

const char* CPredicateParamDef::GetTypeListName(int32_t index) const
{
    return GetTypeName(index);
}

bool CPredicateParamDef::AllowsNone() const
{
    return false;
}

bool CPredicateParamDef::HasCategories() const
{
    return true;
}

void CPredicateParamDef::InitValue(void* value) const
{
    SetValue(value, 1, nullptr);
}

void CPredicateParamDef::ReadValueTextAt(void* value, CParamTextReader& reader) const
{
    CPolyParamDef::ReadValueTextAt(value, reader);
    if (GetTypeIndex(value) == -1)
        SetValue(value, 0, nullptr);
}
