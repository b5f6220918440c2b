#pragma once

#include <cstdint>

class CGameObject;
class CLightManager;

// The current level as the objects and services below the world see it. The
// level object (made by the factory as type 5) implements it; the world owns
// the level and answers it through GetCurrentLevel (core/GameObjectHost.h),
// null while no level is loaded.
class IGameLevel
{
public:
    virtual ~IGameLevel() = default;

    // Loads the named level; the world's LoadLevel answers the result.
    virtual bool Init(const char* name, int option) = 0;
    // One of the level's own objects by ID, or null. The world looks here
    // for an ID its own object map does not hold.
    virtual CGameObject* FindObjectById(uint32_t id) = 0;
    // The level's folder (ending in a separator), where its path files lie.
    virtual const char* GetLevelFolder() { return ""; }
    // The manager of the level's lights, which particles and the weather's
    // fog colour gather from; null while the level has none.
    virtual CLightManager* GetLightManager() { return nullptr; }
};
