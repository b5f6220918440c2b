#pragma once

// What the shell screens' tests share: the screen on top of the game's
// stack by class, the cues playing now by name, and stand-ins for screens
// of the table that a test watches instead of running.

#include "game/rules/GameTables.h"
#include "sound/SoundMan.h"
#include "tests/game/GameDriver.h"
#include "world/3DUIActionLayer.h"
#include "world/GameActionLayer.h"
#include "world/GameApp.h"
#include "world/GameWorld.h"

#include <string>
#include <vector>

namespace shell_tests
{
// The topmost layer of that class on the world's stack that is not leaving
// it; null without one.
template <typename T>
T* FindLayer()
{
    CGameWorld* world = GetAppWorld();
    if (!world)
        return nullptr;
    for (size_t i = world->GetLayerCount(); i-- > 0;)
        if (T* layer = dynamic_cast<T*>(world->GetLayer(i)))
            if (!layer->IsMarkedForRemoval())
                return layer;
    return nullptr;
}

// The names of the cues that play now.
inline std::vector<std::string> PlayingCues()
{
    std::vector<std::string> names;
    CSoundMan* sound = GetSoundMan();
    if (!sound)
        return names;
    std::vector<int32_t> handles;
    sound->ListCategorySounds(-1, &handles);
    for (int32_t handle : handles)
        if (sound->IsSoundAlive(handle))
            if (const char* name = sound->GetCueName(sound->GetSoundCue(handle)))
                names.emplace_back(name);
    return names;
}

inline bool IsCuePlaying(const std::string& name)
{
    for (const std::string& playing : PlayingCues())
        if (playing == name)
            return true;
    return false;
}

// The cue name of a sound handle; empty when it plays nothing.
inline std::string CueOfHandle(int32_t handle)
{
    CSoundMan* sound = GetSoundMan();
    if (!sound || handle < 0)
        return "";
    const char* name = sound->GetCueName(sound->GetSoundCue(handle));
    return name ? name : "";
}

// A screen of the table that does nothing but remember what it was made
// with; the world destroys and deletes it like any layer.
class CStandInScreen : public C3DUIActionLayer
{
public:
    CStandInScreen(std::string className, const CScreenArgs& args)
        : m_ClassName(std::move(className)), m_Args(args)
    {
        SetModal(true);
    }
    const char* GetName() override { return m_ClassName.c_str(); }
    std::string m_ClassName;
    CScreenArgs m_Args;
};

// Replaces a row of the screen table for the life of the object and puts
// the previous maker back after.
class ScopedScreenMaker
{
public:
    ScopedScreenMaker(const char* className, ScreenMaker maker)
        : m_ClassName(className), m_Previous(SetScreenMaker(className, maker))
    {
    }
    ~ScopedScreenMaker() { SetScreenMaker(m_ClassName.c_str(), m_Previous); }
    ScopedScreenMaker(const ScopedScreenMaker&) = delete;
    ScopedScreenMaker& operator=(const ScopedScreenMaker&) = delete;

private:
    std::string m_ClassName;
    ScreenMaker m_Previous;
};
} // namespace shell_tests
