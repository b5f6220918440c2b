#pragma once

#include "assets/PolyParamDef.h"

// An AI predicate: its types are the AI manager's predicates, in the order
// of its predicate list. A predicate value always names a predicate: a new
// value is type 1 ("Always"), and text naming none reads as type 0 ("Never").
// The type list is filled in by the subsystem that owns those types; until
// it exists the list is empty.
class CPredicateParamDef : public CPolyParamDef
{
public:
    CPredicateParamDef(int32_t typeCode, const char* typeName);

    int32_t GetNumTypes() const override;
    CParamDef* GetTypeDef(int32_t index) const override;
    const char* GetTypeName(int32_t index) const override;
    int32_t FindType(const char* name) const override;
    const char* GetTypeListName(int32_t index) const override;
    bool AllowsNone() const override;
    bool HasCategories() const override;
    void InitValue(void* value) const override;
    void ReadValueTextAt(void* value, CParamTextReader& reader) const override;

    using CParamDef::GetTypeName;
};
