#pragma once

#include <cstdint>

class CGameObject;
class IGameLevel;
struct CSpawnRecord;
struct ObjectMessage;

// Session modes of the world that holds the objects.
constexpr int kSessionModeNone = 0;
constexpr int kSessionModeLocal = 1;
constexpr int kSessionModeServer = 2;
constexpr int kSessionModeClient = 4;

// What a game object asks of the world it lives in. The world publishes its
// host when it becomes current and clears it when it goes
// (CGameWorld::PublishServices), as it does the services' accessors, so that
// objects and the services below the world never include the world. Code
// uses the accessors below, which answer "nothing" without a world.
class IGameObjectHost
{
public:
    virtual ~IGameObjectHost() = default;

    virtual int GetSessionMode() = 0;
    // Sends to the remote participants at once: the bundle being collected
    // goes with it. The caller may reuse the message's memory afterwards.
    virtual void SendToRemote(const ObjectMessage* message) = 0;

    // The local players: the local index of a player object (-1 when it is
    // none), the local player controlling an object (-1 when none does),
    // and taking an object from every player that controls it.
    virtual int32_t GetLocalPlayerIndex(CGameObject* player) = 0;
    virtual int32_t GetLocalPlayerIndexControlling(uint32_t objectId) = 0;
    virtual void RemovePlayerControl(uint32_t objectId) = 0;
    // Whether the ID is one of the session's teams.
    virtual bool IsTeamId(uint32_t id) = 0;

    virtual CGameObject* FindObject(uint32_t id) = 0;
    virtual uint32_t AddObject(CGameObject* object, uint32_t requestedId) = 0;
    virtual void DeleteObject(uint32_t id) = 0;
    virtual uint32_t SpawnObject(const CSpawnRecord& record) = 0;
    virtual IGameLevel* GetCurrentLevel() = 0;
    // The local player of a local index (its object), and an avatar of a
    // player object by index (-1: its current avatar); null when there is
    // none. A host without players keeps these.
    virtual CGameObject* GetLocalPlayer(int32_t /*index*/) { return nullptr; }
    virtual CGameObject* GetPlayerAvatar(CGameObject* /*player*/, int32_t /*index*/)
    {
        return nullptr;
    }
    // What a local player (by local index) steers with: how strongly its
    // devices hold a control (0 to 1), and its look response curves, three
    // curves of four control values, one per look pair. 0 and null without
    // such a player or input.
    virtual float GetPlayerControlValue(int32_t /*index*/, int /*control*/) { return 0.0f; }
    virtual const float* GetPlayerControlCurves(int32_t /*index*/) { return nullptr; }
};

// The current world's host; null while there is no world.
void SetGameObjectHost(IGameObjectHost* host);
IGameObjectHost* GetGameObjectHost();

// kSessionModeNone without a world.
int GetCurrentSessionMode();
// Nothing without a world.
void SendObjectMessageToRemote(const ObjectMessage* message);
// -1 without a world.
int32_t GetLocalPlayerIndexOf(CGameObject* player);
int32_t GetLocalPlayerIndexControlling(uint32_t objectId);
void RemovePlayerControlOf(uint32_t objectId);
// False without a world.
bool IsSessionTeamId(uint32_t id);
// Null without a world.
CGameObject* FindGameObject(uint32_t id);
// The world takes the object and answers its ID; without a world the
// caller keeps it and 0 is the answer.
uint32_t AddGameObject(CGameObject* object, uint32_t requestedId);
// Nothing without a world.
void DeleteGameObject(uint32_t id);
// The new object's ID; 0 without a world or when nothing was made.
uint32_t SpawnGameObject(const CSpawnRecord& record);
// The world's current level; null without a world or a level.
IGameLevel* GetCurrentLevel();
// Null without a world (or without such a player or avatar).
CGameObject* GetLocalPlayerObject(int32_t index);
CGameObject* GetPlayerAvatar(CGameObject* player, int32_t index);
// 0 and null without a world.
float GetPlayerControlValue(int32_t index, int control);
const float* GetPlayerControlCurves(int32_t index);
