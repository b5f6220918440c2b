#pragma once

#include "assets/ScriptTypeListParamDef.h"

// An AI predicate: its types are the AI manager's predicates, in the order
// of its predicate list. A predicate value always names a predicate: a new
// value is type 1 ("Always"), and text naming none reads as type 0 ("Never").
// The AI manager installs the type list (SetTypeList); without one the
// list is empty.
class CPredicateParamDef : public CScriptTypeListParamDef
{
public:
    CPredicateParamDef(int32_t typeCode, const char* typeName);

    bool AllowsNone() const override;
    void InitValue(void* value) const override;
    void ReadValueTextAt(void* value, CParamTextReader& reader) const override;

    // Installs the process-wide type list (null removes it).
    static void SetTypeList(const IScriptTypeList* list);
    static const IScriptTypeList* GetTypeList();
};
