// Fuzz target: one received session message, handled by a server's session
// (once as from the host, once as from a remote connection) and by a local
// session. The server's session already has a team and a remote player, so
// team switches and player lookups find something to act on.
#include "core/GameObject.h"
#include "core/GameObjectFactory.h"
#include "core/ObjectMessage.h"
#include "world/GameWorld.h"
#include "world/GameWorldMessageReceiver.h"
#include "world/SessionManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

class FuzzWorld : public CGameWorld
{
public:
    FuzzWorld() { m_pReceiver = new CGameWorldMessageReceiver(this); }
};

void AddTeamAndPlayer(CGameWorld& world)
{
    if (CGameObject* team = world.CreateObjectByKind(kObjectTypeTeam))
    {
        team->SetNetworkFlags(true, false, false, false, false, false, false, false);
        world.AddObject(team, static_cast<uint32_t>(-1));
    }
    CSessionManager::JoinRecord record;
    record.m_TeamChoices = {0};
    record.m_Names = {"Remote"};
    const std::vector<uint8_t> join = CSessionManager::BuildJoinRequest(record);
    world.GetSessionManager()->HandleSystemMessage(
        5, reinterpret_cast<const ObjectMessage*>(join.data()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < ObjectMessage::kHeaderSize || size > 0xFFFF)
        return 0;
    static FuzzWorld* world = []
    {
        auto* made = new FuzzWorld();
        SetGameWorld(made);
        // The world's task thread must stop before the program's statics go.
        std::atexit([] { delete GetGameWorld(); });
        return made;
    }();
    struct Run
    {
        int mode;
        int32_t source;
    };
    const Run runs[] = {{CGameWorld::kSessionServer, CGameWorld::kDestinationHost},
                        {CGameWorld::kSessionServer, 5},
                        {CGameWorld::kSessionLocal, 0}};
    for (const Run& run : runs)
    {
        world->StartSession(run.mode);
        if (run.mode == CGameWorld::kSessionServer)
            AddTeamAndPlayer(*world);
        // The receiver hands the session a record no longer than its bytes.
        std::vector<uint8_t> bytes(data, data + size);
        auto* message = reinterpret_cast<ObjectMessage*>(bytes.data());
        message->m_Size = static_cast<uint16_t>(size);
        message->m_ObjectID = kSessionManagerObjectId;
        world->GetSessionManager()->HandleSystemMessage(run.source, message);
        world->Tick(0.032f);
    }
    return 0;
}
