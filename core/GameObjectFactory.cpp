#include "core/GameObjectFactory.h"

#include "platform/DebugPrint.h"

CGameObject* CreateGameObjectByType(int type)
{
    // The body, creature, vehicle, player, team and level classes are not
    // part of this build, so no type makes an object.
    DebugPrintf("CreateGameObjectByType: no object class for type %d\n", type);
    return nullptr;
}
