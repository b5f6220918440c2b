#pragma once

#include "core/GameClient.h"
#include "core/GameLevelInterface.h"
#include "core/GameObjectFactory.h"
#include "core/GameServer.h"
#include "core/ObjectMessage.h"
#include "tests/support/LogCapture.h"
#include "tests/world/FixedWidthFont.h"
#include "world/GameWorld.h"
#include "world/GameWorldMessageReceiver.h"
#include "world/Player.h"
#include "world/SessionManager.h"
#include "world/Team.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace session_test
{
using Bytes = std::vector<uint8_t>;

inline const ObjectMessage* AsMessage(const Bytes& bytes)
{
    return reinterpret_cast<const ObjectMessage*>(bytes.data());
}

struct Sent
{
    int32_t destination;
    Bytes bytes;
    uint8_t Type() const { return bytes.size() > 6 ? bytes[6] : 0; }
    uint32_t Word(size_t offset) const
    {
        uint32_t value = 0;
        std::memcpy(&value, bytes.data() + offset, 4);
        return value;
    }
};

// Records what goes to connections and what the session tells the transport.
class RecordingServer : public CGameServer
{
public:
    void SendTo(int32_t connection, const ObjectMessage* message, uint8_t, uint8_t) override
    {
        m_Sent.push_back(
            {connection, Bytes(message->GetBytes(), message->GetBytes() + message->m_Size)});
    }
    void OnConnectionEvent(int32_t connection, int flag) override
    {
        m_Events.push_back({connection, flag});
    }
    std::vector<Sent> m_Sent;
    std::vector<std::pair<int32_t, int>> m_Events;
};

// Records what a client hands its transport for the server.
class RecordingClient : public CGameClient
{
public:
    void Send(const ObjectMessage* message, uint8_t, uint8_t) override
    {
        m_Sent.push_back({CGameWorld::kDestinationHost,
                          Bytes(message->GetBytes(), message->GetBytes() + message->m_Size)});
    }
    std::vector<Sent> m_Sent;
};

// The records of a send, a bundle opened into the messages it carries.
inline std::vector<Sent> Unbundled(const std::vector<Sent>& sent)
{
    std::vector<Sent> out;
    for (const Sent& record : sent)
    {
        if (record.Type() != kObjectMessageBundle || record.Word(2) != 0)
        {
            out.push_back(record);
            continue;
        }
        size_t at = ObjectMessage::kBundleHeaderSize;
        for (uint8_t i = 0; i < record.bytes[ObjectMessage::kBundleCountOffset]; ++i)
        {
            uint16_t size = 0;
            std::memcpy(&size, record.bytes.data() + at, 2);
            out.push_back(
                {record.destination, Bytes(record.bytes.begin() + std::ptrdiff_t(at),
                                           record.bytes.begin() + std::ptrdiff_t(at + size))});
            at += size;
        }
    }
    return out;
}

// Records every record this machine receives, then delivers it.
class RecordingReceiver : public CGameWorldMessageReceiver
{
public:
    using CGameWorldMessageReceiver::CGameWorldMessageReceiver;
    void ReceiveObjectMessage(int32_t source, const ObjectMessage* message) override
    {
        m_Received.push_back(
            {source, Bytes(message->GetBytes(), message->GetBytes() + message->m_Size)});
        CGameWorldMessageReceiver::ReceiveObjectMessage(source, message);
    }
    std::vector<Sent> m_Received; // destination holds the source here
};

// A world with a receiver, a session of the given mode and, for a server,
// a transport that records what it is handed. Avatars are plain objects.
class SessionWorld : public CGameWorld
{
public:
    explicit SessionWorld(int mode)
    {
        SetGameWorld(this);
        m_pReceiver = m_pRecorder = new RecordingReceiver(this);
        StartSession(mode);
        if (m_pServer)
        {
            delete m_pServer;
            m_pServer = m_pRecordingServer = new RecordingServer();
        }
        if (m_pClient)
        {
            delete m_pClient;
            m_pClient = m_pRecordingClient = new RecordingClient();
        }
    }
    ~SessionWorld() override { m_pLevel = nullptr; }
    // The world's current level, without loading one (null: none).
    void SetLevel(IGameLevel* level) { m_pLevel = level; }
    CGameObject* CreateAvatar(CGameObject*, const void*) override
    {
        if (!m_bMakeAvatars)
            return nullptr;
        auto* avatar = new CGameObject();
        avatar->m_Flags = CGameObject::kFlagNetworked | CGameObject::kFlagInWorldMap;
        return avatar;
    }
    int32_t GetGameInfoSize() override { return static_cast<int32_t>(m_GameInfo.size()); }
    const uint8_t* GetGameInfo() override { return m_GameInfo.data(); }
    bool SetGameInfo(const uint8_t* bytes, int32_t size) override
    {
        m_GameInfo.assign(bytes, bytes + size);
        ++m_GameInfoSets;
        return true;
    }

    // The message list makes its lines with the debug font.
    CFont* GetDebugFont() override { return &m_DebugFont; }

    CSessionManager& Session() { return *GetSessionManager(); }
    // A team added to the world (and so to the session).
    CTeam* AddTeam(const char* name, uint32_t capacity = CTeam::kNoLimit)
    {
        auto* team = static_cast<CTeam*>(CreateObjectByKind(kObjectTypeTeam));
        team->SetTeamName(name);
        team->SetCapacity(capacity);
        team->SetNetworkFlags(true, false, false, false, false, false, false, false);
        AddObject(team, static_cast<uint32_t>(-1));
        return team;
    }
    // Delivers a session message as if it came from `source`.
    bool Deliver(int32_t source, const Bytes& message)
    {
        return Session().HandleSystemMessage(source, AsMessage(message));
    }
    // Messages this machine received of a type, addressed to the session.
    std::vector<Sent> ReceivedOfType(uint8_t type) const
    {
        std::vector<Sent> found;
        for (const Sent& record : m_pRecorder->m_Received)
            if (record.Type() == type && record.Word(2) == kSessionManagerObjectId)
                found.push_back(record);
        return found;
    }

    world_test_fonts::CFixedWidthFont m_DebugFont;
    RecordingReceiver* m_pRecorder = nullptr;
    RecordingServer* m_pRecordingServer = nullptr;
    RecordingClient* m_pRecordingClient = nullptr;
    bool m_bMakeAvatars = true;
    Bytes m_GameInfo;
    int m_GameInfoSets = 0;
};

// A join request for players named `names`, each asking for `choice`.
inline Bytes JoinRequest(std::vector<std::string> names, uint8_t choice = CSessionManager::kAnyTeam,
                         const char* password = "")
{
    CSessionManager::JoinRecord record;
    record.m_Number = 7;
    record.m_TeamChoices.assign(names.size(), choice);
    record.m_Names = std::move(names);
    record.m_Password = password;
    return CSessionManager::BuildJoinRequest(record);
}

// A session message of `size` bytes (payload zero) with words written in.
inline Bytes SessionMessage(uint8_t type, uint16_t size, std::vector<uint32_t> words = {})
{
    Bytes bytes(size, 0);
    InitObjectMessage(bytes.data(), size, kSessionManagerObjectId, type);
    // Words are cut off where the message ends (the last may be a byte).
    for (size_t i = 0; i < words.size() && 7 + 4 * i < size; ++i)
        std::memcpy(bytes.data() + 7 + 4 * i, &words[i], std::min<size_t>(4, size - 7 - 4 * i));
    return bytes;
}

} // namespace session_test
