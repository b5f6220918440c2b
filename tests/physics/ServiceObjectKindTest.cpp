#include "core/GameLevelInterface.h"
#include "core/GameObject.h"
#include "core/GameObjectFactory.h"
#include "core/GameObjectHost.h"
#include "core/ObjectMessage.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// An object kind of a service below the world, built on the engine's object
// model alone.
class CKindTestBody : public CGameObject
{
public:
    bool ReceiveMessage(int32_t /*source*/, const ObjectMessage* message) override
    {
        m_Received.push_back(message->m_Type);
        return true;
    }
    const char* GetName() override { return "TestBody"; }

    std::vector<int> m_Received;
};

CGameObject* MakeTestBody()
{
    return new CKindTestBody();
}

CGameObject* MakeNothing()
{
    return nullptr;
}
} // namespace

TEST(ServiceObjectKind, IsMadeSpawnedAndMessagedWithoutAWorld)
{
    ASSERT_EQ(GetGameObjectHost(), nullptr);
    EXPECT_EQ(CreateGameObjectByType(kObjectTypeBody), nullptr);
    {
        const CGameObjectKindRecord record(kObjectTypeBody, MakeTestBody);
        // A second record of the same type does not replace the first.
        const CGameObjectKindRecord late(kObjectTypeBody, MakeNothing);
        EXPECT_EQ(CGameObjectKindRecord::Find(kObjectTypeBody), &record);

        std::unique_ptr<CGameObject> made(CreateGameObjectByType(kObjectTypeBody));
        auto* body = dynamic_cast<CKindTestBody*>(made.get());
        ASSERT_NE(body, nullptr);

        // Without a world nothing is spawned, found, added or loaded.
        CSpawnRecord spawn;
        spawn.m_Kind = kObjectTypeBody;
        spawn.m_MeshName = "crate.mesh";
        EXPECT_EQ(SpawnGameObject(spawn), 0u);
        EXPECT_EQ(AddGameObject(body, static_cast<uint32_t>(-1)), 0u);
        EXPECT_EQ(FindGameObject(body->m_ID), nullptr);
        EXPECT_EQ(GetCurrentLevel(), nullptr);
        EXPECT_EQ(GetCurrentSessionMode(), kSessionModeNone);
        DeleteGameObject(body->m_ID);

        // A message reaches it; the owner walks and a removal that would be
        // announced to remote players find no world and end quietly.
        uint8_t bytes[ObjectMessage::kHeaderSize];
        EXPECT_TRUE(
            body->ReceiveMessage(0, InitObjectMessage(bytes, sizeof(bytes), body->m_ID, 60)));
        EXPECT_EQ(body->m_Received, std::vector<int>{60});
        body->m_OwnerID = 7;
        EXPECT_EQ(body->GetTeamId(), -1);
        EXPECT_EQ(body->GetOwnerPlayerIndex(), -1);
        EXPECT_FALSE(body->IsControlledByPlayer());
        body->SetTeam(9);
        EXPECT_EQ(body->m_OwnerID, 9u);
        body->m_Flags |= CGameObject::kFlagDestroyToAll | CGameObject::kFlagControllable;
        body->Destroy();
        EXPECT_TRUE(body->IsMarkedForRemoval());
    }
    // Its owner gone, the kind is refused again.
    EXPECT_EQ(CGameObjectKindRecord::Find(kObjectTypeBody), nullptr);
    EXPECT_EQ(CreateGameObjectByType(kObjectTypeBody), nullptr);
}
