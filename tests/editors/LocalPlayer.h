#pragma once

// One player joined on this machine the way a joining player is: a team
// named "Red", then the session's own join request for "Ann" on it.
#include "core/GameObjectFactory.h"
#include "world/GameWorld.h"
#include "world/Player.h"
#include "world/SessionManager.h"
#include "world/Team.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace testing_support
{
// Sets `player` to the joined player; a refused join fails the test.
inline void JoinLocalPlayer(CGameWorld& world, CPlayer*& player)
{
    player = nullptr;
    CSessionManager* session = world.GetSessionManager();
    ASSERT_NE(session, nullptr);
    auto* team = static_cast<CTeam*>(world.CreateObjectByKind(kObjectTypeTeam));
    team->SetTeamName("Red");
    team->SetNetworkFlags(true, false, false, false, false, false, false, false);
    world.AddObject(team, static_cast<uint32_t>(-1));
    CSessionManager::JoinRecord record;
    record.m_TeamChoices = {0};
    record.m_Names = {"Ann"};
    const std::vector<uint8_t> join = CSessionManager::BuildJoinRequest(record);
    ASSERT_TRUE(
        session->HandleSystemMessage(0, reinterpret_cast<const ObjectMessage*>(join.data())));
    player = session->GetPlayer(0);
    ASSERT_NE(player, nullptr);
}
} // namespace testing_support
