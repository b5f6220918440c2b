#pragma once

#include "core/math/Color.h"

#include <cstdint>

class CParamDef;

// The type list behind the "Script" and "Predicate" parameter types. The AI
// manager owns the types and installs its lists with
// CScriptParamDef::SetTypeList and CPredicateParamDef::SetTypeList; without
// a list the types have no entries.
class IScriptTypeList
{
public:
    virtual ~IScriptTypeList() = default;

    virtual int32_t GetNumTypes() const = 0;
    // The type's constants definition, or null for a type without constants.
    virtual CParamDef* GetTypeDef(int32_t index) const = 0;
    virtual const char* GetTypeName(int32_t index) const = 0;
    // The first type whose name matches without regard to case, or -1.
    virtual int32_t FindType(const char* name) const = 0;
    virtual const char* GetTypeCategory(int32_t index) const = 0;
    virtual CColor GetTypeColor(int32_t index) const = 0;
    // Fills a new record of the type with its defaults. When the type can
    // hold a child and previous (a value of the same parameter type) is
    // given, previous moves into the record and the answer is true.
    virtual bool InitConstants(int32_t index, void* record, void* previous) const = 0;
};
