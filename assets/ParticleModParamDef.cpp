#include "assets/ParticleModParamDef.h"

CParticleModParamDef::CParticleModParamDef(int32_t typeCode, const char* typeName)
    : CPolyParamDef(typeCode, typeName)
{
}

int32_t CParticleModParamDef::GetNumTypes() const
{
    return 0;
}

CParamDef* CParticleModParamDef::GetTypeDef(int32_t) const
{
    return nullptr;
}

const char* CParticleModParamDef::GetTypeName(int32_t) const
{
    return "NULL";
}

int32_t CParticleModParamDef::FindType(const char*) const
{
    return -1;
}

const char* CParticleModParamDef::GetTypeListName(int32_t index) const
{
    return GetTypeName(index);
}

bool CParticleModParamDef::AllowsNone() const
{
    return true;
}

bool CParticleModParamDef::HasCategories() const
{
    return true;
}
