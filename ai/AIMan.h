#pragma once

class C3DPath;
class CGameObject;

// The AI manager: behaviours, scripts and paths of a loaded level. The
// game loads no level, so it holds nothing in play.
class CAIMan
{
public:
    CAIMan() = default;
    ~CAIMan() = default;
    CAIMan(const CAIMan&) = delete;
    CAIMan& operator=(const CAIMan&) = delete;

    // First and second steps of unloading a level.
    void Clear();
    void Reset();
    void RegisterSpawnedObject(CGameObject* object);
    // The behaviour of that name, or null.
    void* FindBehavior(const char* name);
    // The path of that name, loaded on first use; null for "NULL" and for a
    // path that cannot be found.
    C3DPath* FindOrLoadPath(const char* name);
};

// The running world's AI manager, or null. The world sets it when it makes the
// AI manager and clears it when it goes, so code below the world reaches it
// without knowing the world.
CAIMan* GetCurrentAIManager();
void SetCurrentAIManager(CAIMan* current);
