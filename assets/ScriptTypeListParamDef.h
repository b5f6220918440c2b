#pragma once

#include "assets/PolyParamDef.h"

#include <atomic>

class IScriptTypeList;

// A parameter type whose types come from a list the AI manager installs at
// start-up ("Script" and "Predicate"). Each derived type keeps its own
// process-wide slot, read by loader threads that parse parameter text;
// without a list installed the type has no entries.
class CScriptTypeListParamDef : public CPolyParamDef
{
public:
    using TypeListSlot = std::atomic<const IScriptTypeList*>;

    CScriptTypeListParamDef(int32_t typeCode, const char* typeName, const TypeListSlot& list);

    int32_t GetNumTypes() const override;
    CParamDef* GetTypeDef(int32_t index) const override;
    const char* GetTypeName(int32_t index) const override;
    int32_t FindType(const char* name) const override;
    const char* GetTypeListName(int32_t index) const override;
    bool HasCategories() const override;
    const char* GetTypeCategory(int32_t index) const override;
    CColor GetTypeColor(CColor& out, int32_t index) const override;

    // Gives the value another type, as the editor does: a record of the new
    // type is made and filled with the type's defaults; when that type can
    // hold a child, the old value moves into the new record, otherwise the
    // old value is destroyed.
    void ChangeType(void* value, int32_t index) const;

    using CParamDef::GetTypeName;

private:
    const TypeListSlot& m_List;
};
