#pragma once

#include "assets/PolyParamDef.h"

class IScriptTypeList;

// An AI action script: its types are the AI manager's actions, in the
// order of its action list; none is allowed.
// The AI manager installs the type list (SetTypeList); without one the
// list is empty.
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

    const char* GetTypeCategory(int32_t index) const override;
    CColor GetTypeColor(CColor& out, int32_t index) const override;

    // Gives the value another type, as the editor does: a record of the new
    // type is made and filled with the type's defaults; when that type can
    // hold a child, the old value moves into the new record, otherwise the
    // old value is destroyed.
    void ChangeType(void* value, int32_t index) const;

    // Installs the process-wide type list (null removes it). Read by loader
    // threads that parse parameter text.
    static void SetTypeList(const IScriptTypeList* list);
    static const IScriptTypeList* GetTypeList();

    using CParamDef::GetTypeName;
};
