#include "ai/AIMan.h"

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
