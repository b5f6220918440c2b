#pragma once

#include <cstdint>

class CGameObject;

// Object types the factory knows, by their number in create messages.
constexpr int kObjectTypeBody = 0;
constexpr int kObjectTypeCreature = 1;
constexpr int kObjectTypeVehicle = 2;
constexpr int kObjectTypePlayer = 3;
constexpr int kObjectTypeTeam = 4;
constexpr int kObjectTypeLevel = 5;

// One entry of the factory's kind table. The code that owns a kind (the
// world its players and teams, the physics its bodies, creatures and
// vehicles, the level code its level) makes one record per kind as a static
// object: it registers during static initialisation and unregisters when it
// goes, so the factory names no class above it. The first record of a type
// stays in force; a second one of the same type is ignored.
//
// A fallback record (the engine's own level) is the answer only while no
// other record of its type stands: a game's record replaces it whatever the
// order in which the two registered, and it is in force again once the
// game's record goes.
class CGameObjectKindRecord
{
public:
    using CreateFunction = CGameObject* (*)();
    enum class EStanding
    {
        kOwner,
        kFallback,
    };

    CGameObjectKindRecord(int type, CreateFunction create, EStanding standing = EStanding::kOwner);
    ~CGameObjectKindRecord();
    CGameObjectKindRecord(const CGameObjectKindRecord&) = delete;
    CGameObjectKindRecord& operator=(const CGameObjectKindRecord&) = delete;

    // The record in force for the type, or null.
    static const CGameObjectKindRecord* Find(int type);

    int GetType() const { return m_Type; }
    bool IsFallback() const { return m_Standing == EStanding::kFallback; }
    CGameObject* Create() const { return m_Create(); }

private:
    // The first linked record of the type and standing, or null.
    static const CGameObjectKindRecord* FindLinked(int type, EStanding standing);

    int m_Type;
    CreateFunction m_Create;
    EStanding m_Standing;
    CGameObjectKindRecord* m_pNext = nullptr;
};

// A new object of that type, or null for a type no record makes.
CGameObject* CreateGameObjectByType(int type);

// What the spawn accessor makes: a body (0), creature (1) or vehicle (2)
// from a mesh asset, placed, with its constants and an AI behaviour.
struct CSpawnRecord
{
    int32_t m_Kind = 0;
    const char* m_MeshName = nullptr;
    const void* m_pConstants = nullptr;
    float m_Placement[12] = {}; // orientation rows, then position
    const char* m_BehaviorName = nullptr;
    // The name scripts find the object by (made unique by the AI manager).
    const char* m_Alias = nullptr;
    // The behaviour: a script value ("Script" parameter type), or null.
    const void* m_pBehavior = nullptr;
};
