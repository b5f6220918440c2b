#pragma once

#include "core/GameObject.h"
#include "core/math/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CPlayer;

// A team of the session: its member players and the objects they control.
// Created through the world's object factory (type 4) and found by ID.
class CTeam : public CGameObject
{
public:
    static constexpr size_t kNameSize = 32;
    // The team create message: fixed fields, then the three ID lists.
    static constexpr size_t kNameOffset = 16;
    static constexpr size_t kIdsOffset = 48;
    static constexpr size_t kResultOffset = 60;
    static constexpr size_t kCountsOffset = 64;
    static constexpr size_t kValueOffset = 76;
    static constexpr size_t kListsOffset = 80;
    // Team results: as constructed, then what messages 11 and 10 set.
    static constexpr int32_t kResultNone = 2;
    static constexpr int32_t kResultLost = 3;
    static constexpr int32_t kResultWon = 4;
    static constexpr uint8_t kMessageWon = 10;
    static constexpr uint8_t kMessageLost = 11;
    // Capacity: compared unsigned, so the default admits any number.
    static constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

    CTeam();
    ~CTeam() override = default;

    CGameObject* GetInterface(int kind) override;
    void Activate(bool flag) override;
    bool ReceiveMessage(int32_t source, const ObjectMessage* message) override;
    // The team's create message in the world's message buffer; null when
    // its lists make it too long for a message.
    ObjectMessage* PackCreateMessage(bool flag) override;
    void Tick(float seconds) override;
    const char* GetName() override;

    // Empties the controlled objects, the third list and the kept records
    // and forgets the three IDs, for reuse.
    void Reset();
    // Each marks the team changed; adding moves an ID already present to the end.
    void AddPlayer(uint32_t id);
    void RemovePlayer(uint32_t id);
    void AddControlledObject(uint32_t id);
    void RemoveControlledObject(uint32_t id);
    CPlayer* GetPlayer(size_t n);
    CGameObject* GetControlledObject(size_t n);
    size_t GetPlayerCount() const { return m_Players.size(); }
    size_t GetControlledObjectCount() const { return m_Controlled.size(); }
    bool HasPlayer(uint32_t id) const;
    const std::vector<uint32_t>& GetPlayerIds() const { return m_Players; }
    const std::vector<uint32_t>& GetControlledIds() const { return m_Controlled; }
    const std::vector<uint32_t>& GetThirdListIds() const { return m_Third; }

    void SetTeamName(const char* name);
    const char* GetTeamName() const { return m_Name; }
    int32_t GetResult() const { return m_Result; }
    void SetResult(int32_t result) { m_Result = result; }
    uint32_t GetCapacity() const { return m_Capacity; }
    void SetCapacity(uint32_t capacity) { m_Capacity = capacity; }
    uint32_t GetTeamObjectId(int n) const { return m_Ids[n]; }
    void SetTeamObjectId(int n, uint32_t id) { m_Ids[n] = id; }

private:
    bool ReadCreateMessage(const ObjectMessage* message);

    std::vector<uint32_t> m_Players;
    std::vector<uint32_t> m_Controlled;
    std::vector<uint32_t> m_Third;
    uint32_t m_Ids[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t m_Value = 0;
    std::vector<int32_t> m_Values[2];
    std::vector<CVector3> m_Points[2];
    std::vector<uint32_t> m_Further;
    // Kept with the team's record; nothing in the game reads them.
    [[maybe_unused]] int32_t m_FurtherCount = 0;
    [[maybe_unused]] float m_Scale = 1.9f;
    char m_Name[kNameSize] = {};
    int32_t m_Result = kResultNone;
    uint32_t m_Capacity = kNoLimit;
};
