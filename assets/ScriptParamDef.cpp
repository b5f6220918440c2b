#include "assets/ScriptParamDef.h"

#include "assets/ScriptTypeList.h"

#include <atomic>

namespace
{
constinit std::atomic<const IScriptTypeList*> g_TypeList{nullptr};
}

void CScriptParamDef::SetTypeList(const IScriptTypeList* list)
{
    g_TypeList = list;
}

const IScriptTypeList* CScriptParamDef::GetTypeList()
{
    return g_TypeList;
}

CScriptParamDef::CScriptParamDef(int32_t typeCode, const char* typeName)
    : CPolyParamDef(typeCode, typeName)
{
}

int32_t CScriptParamDef::GetNumTypes() const
{
    const IScriptTypeList* list = g_TypeList;
    return list ? list->GetNumTypes() : 0;
}

CParamDef* CScriptParamDef::GetTypeDef(int32_t index) const
{
    const IScriptTypeList* list = g_TypeList;
    return list && IsValidType(index) ? list->GetTypeDef(index) : nullptr;
}

const char* CScriptParamDef::GetTypeName(int32_t index) const
{
    const IScriptTypeList* list = g_TypeList;
    return list && IsValidType(index) ? list->GetTypeName(index) : "NULL";
}

int32_t CScriptParamDef::FindType(const char* name) const
{
    const IScriptTypeList* list = g_TypeList;
    return list && name ? list->FindType(name) : -1;
}

const char* CScriptParamDef::GetTypeCategory(int32_t index) const
{
    const IScriptTypeList* list = g_TypeList;
    return list && IsValidType(index) ? list->GetTypeCategory(index) : "";
}

CColor CScriptParamDef::GetTypeColor(CColor& out, int32_t index) const
{
    const IScriptTypeList* list = g_TypeList;
    if (list && IsValidType(index))
        out = list->GetTypeColor(index);
    else
        CPolyParamDef::GetTypeColor(out, index);
    return out;
}

void CScriptParamDef::ChangeType(void* value, int32_t index) const
{
    const IScriptTypeList* list = g_TypeList;
    if (!list || !IsValidType(index))
    {
        SetType(value, index);
        return;
    }
    CParamDef* def = list->GetTypeDef(index);
    void* record = def ? def->CreateValue() : nullptr;
    // The old value is handed over whole (type and data); when the new type
    // keeps it, only the outer value is re-pointed.
    void* previous = ParamAlloc(kDataSize);
    std::memcpy(previous, value, kDataSize);
    if (record && list->InitConstants(index, record, previous))
    {
        ParamFree(previous);
        SetValue(value, index, record);
        return;
    }
    DestroyValue(previous);
    ParamFree(previous);
    SetValue(value, index, record);
}

const char* CScriptParamDef::GetTypeListName(int32_t index) const
{
    return GetTypeName(index);
}

bool CScriptParamDef::AllowsNone() const
{
    return true;
}

bool CScriptParamDef::HasCategories() const
{
    return true;
}
