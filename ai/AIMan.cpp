#include "ai/AIMan.h"

#include "ai/3DPath.h"
#include "assets/PathParamDef.h"

namespace
{
C3DPath* FindWorldPath(const char* name)
{
    CAIMan* aiMan = GetCurrentAIManager();
    return aiMan ? aiMan->FindOrLoadPath(name) : nullptr;
}

const char* PathName(const C3DPath* path)
{
    return path->GetName();
}

// Path parameters name their paths through the world's AI manager.
const bool g_PathLookupsInstalled =
    (CPathParamDef::SetLookupFunctions(FindWorldPath, PathName), true);
} // namespace

void CAIMan::Clear() {}

void CAIMan::Reset() {}

void CAIMan::RegisterSpawnedObject(CGameObject* /*object*/) {}

void* CAIMan::FindBehavior(const char* /*name*/)
{
    return nullptr;
}

C3DPath* CAIMan::FindOrLoadPath(const char* /*name*/)
{
    // No level is loaded in the game, so no path file is ever read.
    return nullptr;
}

namespace
{
CAIMan* g_pCurrentAIMan = nullptr;
}

CAIMan* GetCurrentAIManager()
{
    return g_pCurrentAIMan;
}

void SetCurrentAIManager(CAIMan* current)
{
    g_pCurrentAIMan = current;
}
