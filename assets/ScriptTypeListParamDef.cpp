/*
 * Answers the type queries of a polymorphic value from the list that the slot holds at the moment
 * of the call. The queries that need the list copy the slot into a local pointer, so the null test
 * and the call after it use the same list, and they fall back to a fixed answer without a list or
 * a valid index. ChangeType builds the new record before it gives up the old value.
 */
#include "assets/ScriptTypeListParamDef.h"

#include "assets/ScriptTypeList.h"

#include <cstring>

CScriptTypeListParamDef::CScriptTypeListParamDef(int32_t typeCode, const char* typeName,
                                                 const TypeListSlot& list)
    : CPolyParamDef(typeCode, typeName), m_List(list)
{
}

int32_t CScriptTypeListParamDef::GetNumTypes() const
{
    const IScriptTypeList* list = m_List;
    return list ? list->GetNumTypes() : 0;
}

CParamDef* CScriptTypeListParamDef::GetTypeDef(int32_t index) const
{
    const IScriptTypeList* list = m_List;
    return list && IsValidType(index) ? list->GetTypeDef(index) : nullptr;
}

const char* CScriptTypeListParamDef::GetTypeName(int32_t index) const
{
    const IScriptTypeList* list = m_List;
    return list && IsValidType(index) ? list->GetTypeName(index) : "NULL";
}

int32_t CScriptTypeListParamDef::FindType(const char* name) const
{
    const IScriptTypeList* list = m_List;
    return list && name ? list->FindType(name) : -1;
}

const char* CScriptTypeListParamDef::GetTypeListName(int32_t index) const
{
    return GetTypeName(index);
}

bool CScriptTypeListParamDef::HasCategories() const
{
    return true;
}

const char* CScriptTypeListParamDef::GetTypeCategory(int32_t index) const
{
    const IScriptTypeList* list = m_List;
    return list && IsValidType(index) ? list->GetTypeCategory(index) : "";
}

CColor CScriptTypeListParamDef::GetTypeColor(CColor& out, int32_t index) const
{
    const IScriptTypeList* list = m_List;
    if (list && IsValidType(index))
        out = list->GetTypeColor(index);
    else
        CPolyParamDef::GetTypeColor(out, index);
    return out;
}

void CScriptTypeListParamDef::ChangeType(void* value, int32_t index) const
{
    const IScriptTypeList* list = m_List;
    if (!list || !IsValidType(index))
    {
        SetType(value, index);
        return;
    }
    CParamDef* def = list->GetTypeDef(index);
    // A type without a definition gets no record; the value then holds the index with null data.
    void* record = def ? def->CreateValue() : nullptr;
    // The old value is handed over whole (type and data); when the new type
    // keeps it, only the outer value is re-pointed.
    void* previous = ParamAlloc(kDataSize);
    std::memcpy(previous, value, kDataSize);
    if (record && list->InitConstants(index, record, previous))
    {
        // The new record now owns the old data, so only the block around it is freed; DestroyValue
        // here would destroy data still in use.
        ParamFree(previous);
        SetValue(value, index, record);
        return;
    }
    // Nothing took the old value, so its data is destroyed through the copy before the value is
    // overwritten.
    DestroyValue(previous);
    ParamFree(previous);
    SetValue(value, index, record);
}
