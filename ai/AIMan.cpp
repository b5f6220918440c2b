#include "ai/AIMan.h"

void CAIMan::Clear() {}

void CAIMan::Reset() {}

void CAIMan::RegisterSpawnedObject(CGameObject* /*object*/) {}

void* CAIMan::FindBehavior(const char* /*name*/)
{
    return nullptr;
}
