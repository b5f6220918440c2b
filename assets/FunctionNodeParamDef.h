#pragma once

#include "assets/PolyParamDef.h"

// A node of a function tree: its types are the function-node kinds; a
// value always names one and the kinds have no categories.
// The type list is filled in by the subsystem that owns those types; until
// it exists the list is empty.
class CFunctionNodeParamDef : public CPolyParamDef
{
public:
    CFunctionNodeParamDef(int32_t typeCode, const char* typeName);

    int32_t GetNumTypes() const override;
    CParamDef* GetTypeDef(int32_t index) const override;
    const char* GetTypeName(int32_t index) const override;
    int32_t FindType(const char* name) const override;
    const char* GetTypeListName(int32_t index) const override;
    bool AllowsNone() const override;
    bool HasCategories() const override;

    using CParamDef::GetTypeName;
};
