#pragma once

#include "assets/PolyParamDef.h"

// An AI action script: its types are the AI manager's actions, in the
// order of its action list; none is allowed.
// The type list is filled in by the subsystem that owns those types; until
// it exists the list is empty.
class CScriptParamDef : public CPolyParamDef
{
public:
    CScriptParamDef(int32_t typeCode, const char* typeName);

    int32_t GetNumTypes() const override;
    CParamDef* GetTypeDef(int32_t index) const override;
    const char* GetTypeName(int32_t index) const override;
    int32_t FindType(const char* name) const override;
    const char* GetTypeListName(int32_t index) const override;
    bool AllowsNone() const override;
    bool HasCategories() const override;

    using CParamDef::GetTypeName;
};
