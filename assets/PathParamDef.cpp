/*
 * Keeps a path as a bare pointer in the value and as a name in text and binary form. Two functions
 * installed at run time do the conversion: FindPath turns a name into a pointer, GetPathName a
 * pointer into a name. Where a function is absent, its direction yields none.
 */
#include "assets/PathParamDef.h"

#include <atomic>
#include <strings.h>

namespace
{
// Read by loader threads that parse parameter text.
constinit std::atomic<CPathParamDef::FindFunction> g_FindPath{nullptr};
constinit std::atomic<CPathParamDef::NameFunction> g_PathName{nullptr};
} // namespace

void CPathParamDef::SetLookupFunctions(FindFunction find, NameFunction name)
{
    // The two pointers are stored one after the other, not as a pair, so each user loads just the
    // one it needs and tests it for null.
    g_FindPath = find;
    g_PathName = name;
}

CPathParamDef::CPathParamDef(int32_t typeCode, const char* typeName) : CParamDef(typeCode, typeName)
{
}

C3DPath* CPathParamDef::FindPath(const char* name)
{
    if (!name || !*name || strcasecmp(name, "NULL") == 0)
        return nullptr;
    const FindFunction find = g_FindPath;
    return find ? find(name) : nullptr;
}

const char* CPathParamDef::GetPathName(const void* value)
{
    const C3DPath* path = GetPath(value);
    const NameFunction nameOf = g_PathName;
    // No path, no function and a path without a name give "NULL", which FindPath reads back as
    // none.
    const char* name = path && nameOf ? nameOf(path) : nullptr;
    return name ? name : "NULL";
}

uint32_t CPathParamDef::GetDataSize() const
{
    return kPointerSize;
}

void CPathParamDef::InitValue(void* value) const
{
    ParamStore<C3DPath*>(value, nullptr);
}

void CPathParamDef::DestroyValue(void* value) const
{
    // Paths belong to the AI manager.
    ParamStore<C3DPath*>(value, nullptr);
}

void CPathParamDef::WriteValueText(void* value, std::string& text, int) const
{
    text += GetPathName(value);
}

void CPathParamDef::ReadValueText(void* value, const char* text) const
{
    ParamStore(value, FindPath(text));
}

void CPathParamDef::AppendDisplayText(const void* value, std::string& text) const
{
    text += GetPathName(value);
}

const char* CPathParamDef::GetEditorPanelName() const
{
    return "PathEdit";
}

bool CPathParamDef::SerializeBinary(void* value, CIOStream& stream, bool write) const
{
    if (write)
        return WriteParamBinaryText(GetPathName(value), stream);
    std::string name;
    bool haveLength = false;
    const bool ok = ReadParamBinaryText(stream, name, &haveLength, "CPathParamDef");
    // The value is set on a failed read too: while haveLength is false it becomes null, so the
    // earlier pointer is not kept.
    ParamStore(value, haveLength ? FindPath(name.c_str()) : nullptr);
    return ok;
}
