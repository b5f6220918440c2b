#include "core/GameObjectFactory.h"

#include "core/Player.h"
#include "core/Team.h"
#include "platform/DebugPrint.h"

CGameObject* CreateGameObjectByType(int type)
{
    switch (type)
    {
    case kObjectTypePlayer:
        return new CPlayer();
    case kObjectTypeTeam:
        return new CTeam();
    default:
        // Bodies, creatures, vehicles and levels come with the physics and
        // level code; until then their create messages are refused.
        DebugPrintf("CreateGameObjectByType: no object class for type %d\n", type);
        return nullptr;
    }
}
