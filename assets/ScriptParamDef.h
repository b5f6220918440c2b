#pragma once

#include "assets/ScriptTypeListParamDef.h"

// An AI action script: its types are the AI manager's actions, in the
// order of its action list; none is allowed.
// The AI manager installs the type list (SetTypeList); without one the
// list is empty.
class CScriptParamDef : public CScriptTypeListParamDef
{
public:
    CScriptParamDef(int32_t typeCode, const char* typeName);

    bool AllowsNone() const override;

    // Installs the process-wide type list (null removes it).
    static void SetTypeList(const IScriptTypeList* list);
    static const IScriptTypeList* GetTypeList();
};
