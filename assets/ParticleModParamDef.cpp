/*
 * Answers the type queries of a polymorphic parameter from a table of functions that other code
 * installs at run time. The table pointer is one atomic shared by the instances; the queries test
 * it for null and so describe an empty list until it is set. The module flags in the table decide
 * the category and, by the same tests, the colour.
 */
#include "assets/ParticleModParamDef.h"

#include <atomic>
#include <strings.h>

namespace
{
constinit std::atomic<const CParticleModParamDef::TypeList*> g_ParticleModTypes{nullptr};
} // namespace

CParticleModParamDef::CParticleModParamDef(int32_t typeCode, const char* typeName)
    : CPolyParamDef(typeCode, typeName)
{
}

void CParticleModParamDef::SetLookupFunctions(const TypeList* list)
{
    g_ParticleModTypes = list;
}

int32_t CParticleModParamDef::GetNumTypes() const
{
    const TypeList* list = g_ParticleModTypes;
    return list ? list->count() : 0;
}

CParamDef* CParticleModParamDef::GetTypeDef(int32_t index) const
{
    const TypeList* list = g_ParticleModTypes;
    return list && IsValidType(index) ? list->constants(index) : nullptr;
}

const char* CParticleModParamDef::GetTypeName(int32_t index) const
{
    const TypeList* list = g_ParticleModTypes;
    // A bad index, a missing list and a type whose own name is null end as "NULL", a name for
    // which the base class's text reader reports no unknown type.
    const char* name = list && IsValidType(index) ? list->name(index) : nullptr;
    return name ? name : "NULL";
}

int32_t CParticleModParamDef::FindType(const char* name) const
{
    const TypeList* list = g_ParticleModTypes;
    if (!list || !name || !*name)
        return -1;
    const int32_t count = list->count();
    for (int32_t i = 0; i < count; ++i)
    {
        const char* typeName = list->name(i);
        // Two names that differ only from the 32nd character on are the same here, and the lower
        // index wins.
        if (typeName && strncasecmp(typeName, name, 31) == 0)
            return i;
    }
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

namespace
{
uint32_t ModuleFlags(const CParticleModParamDef& def, int32_t index)
{
    const CParticleModParamDef::TypeList* list = g_ParticleModTypes;
    return list && def.IsValidType(index) ? list->flags(index) : 0;
}
} // namespace

const char* CParticleModParamDef::GetTypeCategory(int32_t index) const
{
    const uint32_t flags = ModuleFlags(*this, index);
    // Generator is tested first, so flags 0x0C, with both bits set, give "Generator". Neither bit
    // set, as for an index outside the list, gives "Modifier".
    if (flags & kFlagGenerator)
        return "Generator";
    if (flags & kFlagRenderer)
        return "Renderer";
    return "Modifier";
}

CColor CParticleModParamDef::GetTypeColor(CColor& out, int32_t index) const
{
    const uint32_t flags = ModuleFlags(*this, index);
    if (flags & kFlagGenerator)
        out = {0, 0, 128, 255};
    else if (flags & kFlagRenderer)
        out = {0, 128, 0, 255};
    else
        out = {128, 0, 0, 255};
    return out;
}
