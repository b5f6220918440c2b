#include "world/GameObjectFactory.h"

#include "platform/DebugPrint.h"
#include "world/Player.h"
#include "world/Team.h"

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
