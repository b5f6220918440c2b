#pragma once

#include <cstdint>

struct ObjectMessage;

// Base of everything the world keeps by ID and of every layer of the layer
// stack. Removal is deferred: Destroy marks the object and its container
// (world, level or layer stack) deletes it at its next tick.
class CGameObject
{
public:
    // Flag word bits.
    static constexpr uint32_t kFlagNetworked = 0x1;
    static constexpr uint32_t kFlagCreateToAll = 0x2;
    static constexpr uint32_t kFlagCreateToOwner = 0x4;
    static constexpr uint32_t kFlagSendUpdates = 0x8;
    static constexpr uint32_t kFlagNotifyServer = 0x10;
    static constexpr uint32_t kFlagDestroyToAll = 0x20;
    static constexpr uint32_t kFlagControllable = 0x40;
    static constexpr uint32_t kFlagChanged = 0x80;
    static constexpr uint32_t kFlagUnreliable = 0x100;
    static constexpr uint32_t kFlagNetworkOption = 0x200;
    static constexpr uint32_t kFlagInWorldMap = 0x400;
    static constexpr uint32_t kFlagClientCreatable = 0x800;
    static constexpr uint32_t kFlagDestroy = 0x10000;
    static constexpr uint32_t kFlagKeepOnRemoval = 0x20000;
    static constexpr uint32_t kFlagNamedInLevel = 0x40000;
    static constexpr uint32_t kFlagAdded = 0x80000;

    // Interface kinds answered by GetInterface.
    static constexpr int kInterfaceGameObject = 1;
    static constexpr int kInterfacePlayer = 10;
    static constexpr int kInterfaceTeam = 11;

    // Owner chains longer than this are taken to be cycles.
    static constexpr int kMaxOwnerChain = 1024;

    CGameObject() = default;
    virtual ~CGameObject();
    CGameObject(const CGameObject&) = delete;
    CGameObject& operator=(const CGameObject&) = delete;

    virtual CGameObject* GetInterface(int kind);
    virtual void Activate(bool flag);
    virtual bool ReceiveMessage(int32_t source, const ObjectMessage* message);
    virtual ObjectMessage* PackCreateMessage(bool flag);
    virtual float GetPriority(int argument);
    virtual void Tick(float seconds);
    virtual const char* GetName();
    // Marks the object for removal; its container deletes it at its next tick.
    virtual void Destroy();
    virtual void OnOwnerChanged(int argument);

    void SetNetworkFlags(bool networked, bool createToAll, bool sendUpdates, bool createToOwner,
                         bool destroyToAll, bool option200, bool unreliable, bool clientCreatable);

    // Owner-chain walks: start at this object, then follow owner IDs through
    // the world. A chain that does not end within kMaxOwnerChain steps (an
    // owner cycle) gives the failure value.
    CGameObject* GetTeam();
    int32_t GetTeamId();
    int32_t GetOwnerPlayerIndex();
    void SetTeam(uint32_t newOwnerId);

    bool IsControlledByPlayer();
    int32_t GetControllingPlayerIndex();
    void RemovePlayerControl();

    // Stores a copy of `name` (null clears it).
    void SetName(const char* name);
    const char* GetStoredName() const { return m_pName; }

    bool IsMarkedForRemoval() const { return (m_Flags & kFlagDestroy) != 0; }

    uint32_t m_ID = 0;
    uint8_t m_Reserved1 = 0;
    uint32_t m_OwnerID = 0;
    uint32_t m_Reserved2 = 0;
    uint32_t m_Flags = 0;
    uint8_t m_Reserved3 = 0;

protected:
    // The first object of the owner chain that answers `kind`, or null.
    CGameObject* FindInOwnerChain(int kind);

    char* m_pName = nullptr;
};
