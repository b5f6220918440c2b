#include "assets/PathParamDef.h"

#include "ai/3DPath.h"
#include "ai/AIMan.h"
#include "core/GameWorld.h"

#include <strings.h>

CPathParamDef::CPathParamDef(int32_t typeCode, const char* typeName) : CParamDef(typeCode, typeName)
{
}

C3DPath* CPathParamDef::FindPath(const char* name)
{
    if (!name || !*name || strcasecmp(name, "NULL") == 0)
        return nullptr;
    CGameWorld* world = GetGameWorld();
    CAIMan* aiMan = world ? world->GetAIManager() : nullptr;
    return aiMan ? aiMan->FindOrLoadPath(name) : nullptr;
}

const char* CPathParamDef::GetPathName(const void* value)
{
    const C3DPath* path = GetPath(value);
    return path ? path->GetName() : "NULL";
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
    ParamStore(value, haveLength ? FindPath(name.c_str()) : nullptr);
    return ok;
}
