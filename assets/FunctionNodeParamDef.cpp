#include "assets/FunctionNodeParamDef.h"

CFunctionNodeParamDef::CFunctionNodeParamDef(int32_t typeCode, const char* typeName)
    : CPolyParamDef(typeCode, typeName)
{
}

int32_t CFunctionNodeParamDef::GetNumTypes() const
{
    return 0;
}

CParamDef* CFunctionNodeParamDef::GetTypeDef(int32_t) const
{
    return nullptr;
}

const char* CFunctionNodeParamDef::GetTypeName(int32_t) const
{
    return "NULL";
}

int32_t CFunctionNodeParamDef::FindType(const char*) const
{
    return -1;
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
