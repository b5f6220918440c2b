#include "assets/PredicateParamDef.h"

#include "assets/ScriptTypeList.h"

#include <atomic>

namespace
{
constinit std::atomic<const IScriptTypeList*> g_TypeList{nullptr};
}

void CPredicateParamDef::SetTypeList(const IScriptTypeList* list)
{
    g_TypeList = list;
}

const IScriptTypeList* CPredicateParamDef::GetTypeList()
{
    return g_TypeList;
}

CPredicateParamDef::CPredicateParamDef(int32_t typeCode, const char* typeName)
    : CPolyParamDef(typeCode, typeName)
{
}

int32_t CPredicateParamDef::GetNumTypes() const
{
    const IScriptTypeList* list = g_TypeList;
    return list ? list->GetNumTypes() : 0;
}

CParamDef* CPredicateParamDef::GetTypeDef(int32_t index) const
{
    const IScriptTypeList* list = g_TypeList;
    return list && IsValidType(index) ? list->GetTypeDef(index) : nullptr;
}

const char* CPredicateParamDef::GetTypeName(int32_t index) const
{
    const IScriptTypeList* list = g_TypeList;
    return list && IsValidType(index) ? list->GetTypeName(index) : "NULL";
}

int32_t CPredicateParamDef::FindType(const char* name) const
{
    const IScriptTypeList* list = g_TypeList;
    return list && name ? list->FindType(name) : -1;
}

const char* CPredicateParamDef::GetTypeCategory(int32_t index) const
{
    const IScriptTypeList* list = g_TypeList;
    return list && IsValidType(index) ? list->GetTypeCategory(index) : "";
}

CColor CPredicateParamDef::GetTypeColor(CColor& out, int32_t index) const
{
    const IScriptTypeList* list = g_TypeList;
    if (list && IsValidType(index))
        out = list->GetTypeColor(index);
    else
        CPolyParamDef::GetTypeColor(out, index);
    return out;
}

void CPredicateParamDef::ChangeType(void* value, int32_t index) const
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

const char* CPredicateParamDef::GetTypeListName(int32_t index) const
{
    return GetTypeName(index);
}

bool CPredicateParamDef::AllowsNone() const
{
    return false;
}

bool CPredicateParamDef::HasCategories() const
{
    return true;
}

void CPredicateParamDef::InitValue(void* value) const
{
    SetValue(value, 1, nullptr);
}

void CPredicateParamDef::ReadValueTextAt(void* value, CParamTextReader& reader) const
{
    CPolyParamDef::ReadValueTextAt(value, reader);
    if (GetTypeIndex(value) == -1)
        SetValue(value, 0, nullptr);
}
