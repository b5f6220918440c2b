#pragma once

// Helpers for the tests of the game's world, logic and screen bases: a sound
// manager without a device that writes down what plays, stand-in layers the
// world makes by class name, and a working folder that holds a test's data.

#include "game/rules/GameTables.h"
#include "sound/SoundManDX8.h"
#include "world/3DUIActionLayer.h"

#include <strings.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fairpick_test
{

// Cues by name (IDs from 1 in the order first asked for); every handle plays
// until the test ends it.
class CCueLog : public CSoundManDX8
{
public:
    CCueLog() : CSoundManDX8(nullptr, std::unique_ptr<platform::AudioDevice>()) {}

    int32_t FindCue(const char* name) override
    {
        if (!name)
            return -1;
        m_Asked.push_back(name);
        if (m_Unknown.count(name))
            return -1;
        for (size_t i = 0; i < m_Names.size(); ++i)
            if (strcasecmp(m_Names[i].c_str(), name) == 0)
                return static_cast<int32_t>(i) + 1;
        m_Names.push_back(name);
        return static_cast<int32_t>(m_Names.size());
    }
    const char* GetCueName(int32_t cue) override
    {
        return cue >= 1 && cue <= static_cast<int32_t>(m_Names.size()) ? m_Names[cue - 1].c_str()
                                                                       : nullptr;
    }
    int32_t PlayCue(int32_t cue, uint32_t, int32_t, int32_t, int32_t) override
    {
        if (cue < 0)
            return -1;
        m_Played.push_back(cue);
        const int32_t handle = ++m_LastHandle;
        m_Alive.insert(handle);
        return handle;
    }
    void StopSound(int32_t handle) override
    {
        m_Stopped.push_back(handle);
        m_Alive.erase(handle);
    }
    bool IsSoundAlive(int32_t handle) override { return m_Alive.count(handle) != 0; }
    void StopCategory(int) override
    {
        ++m_StopAllCount;
        m_Alive.clear();
    }

    // The names of the cues played, in order.
    std::vector<std::string> PlayedNames()
    {
        std::vector<std::string> names;
        for (int32_t cue : m_Played)
            names.push_back(GetCueName(cue) ? GetCueName(cue) : "?");
        return names;
    }
    void End(int32_t handle) { m_Alive.erase(handle); }

    std::vector<std::string> m_Names;
    std::set<std::string> m_Unknown; // names FindCue does not know
    std::vector<std::string> m_Asked;
    std::vector<int32_t> m_Played;
    std::vector<int32_t> m_Stopped;
    std::set<int32_t> m_Alive;
    int32_t m_LastHandle = 100;
    int m_StopAllCount = 0;
};

// A plain UI layer standing in for a popup or screen that is built
// elsewhere; it keeps the class name and arguments it was made with.
class CStandIn : public C3DUIActionLayer
{
public:
    CStandIn(std::string className, const CScreenArgs& args)
        : m_ClassName(std::move(className)), m_Args(args)
    {
    }
    std::string m_ClassName;
    CScreenArgs m_Args;
};

// Registers a stand-in maker for every class name the world makes while it
// lives, and puts the previous makers back afterwards.
class CScopedStandIns
{
public:
    static constexpr const char* kNames[] = {
        "CAreYouSure",     "COffer",      "CQDRScreen",       "CMessage",
        "CInstructions",   "CResults",    "CHighScore",       "CTabbedScores",
        "CTourneyResults", "CMainScreen", "CBriefcaseSelect", "CTransition",
        "CTransitionIn",   "CBackground", "COptions",         "CCredits",
    };

    CScopedStandIns()
    {
        for (const char* name : kNames)
            m_Previous[name] = SetScreenMaker(name, MakerFor(name));
    }
    ~CScopedStandIns()
    {
        for (const auto& [name, maker] : m_Previous)
            SetScreenMaker(name.c_str(), maker);
    }
    CScopedStandIns(const CScopedStandIns&) = delete;
    CScopedStandIns& operator=(const CScopedStandIns&) = delete;

    // Leaves a name without maker while the object lives.
    void Remove(const char* name) { SetScreenMaker(name, nullptr); }

private:
    template <size_t I>
    static CGameActionLayer* Make(const CScreenArgs& args)
    {
        return new CStandIn(kNames[I], args);
    }
    template <size_t... I>
    static ScreenMaker MakerAt(size_t index, std::index_sequence<I...>)
    {
        static const ScreenMaker makers[] = {&Make<I>...};
        return makers[index];
    }
    static ScreenMaker MakerFor(const char* name)
    {
        for (size_t i = 0; i < std::size(kNames); ++i)
            if (std::string(kNames[i]) == name)
                return MakerAt(i, std::make_index_sequence<std::size(kNames)>());
        return nullptr;
    }

    std::map<std::string, ScreenMaker> m_Previous;
};

// The stand-in's class name, or "" for another layer.
inline std::string StandInName(CGameActionLayer* layer)
{
    auto* standIn = dynamic_cast<CStandIn*>(layer);
    return standIn ? standIn->m_ClassName : std::string();
}

// Makes the folder the working folder while the object lives, so that data
// paths resolve inside it.
class CScopedWorkingFolder
{
public:
    explicit CScopedWorkingFolder(const std::filesystem::path& folder)
        : m_Previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~CScopedWorkingFolder() { std::filesystem::current_path(m_Previous); }
    CScopedWorkingFolder(const CScopedWorkingFolder&) = delete;
    CScopedWorkingFolder& operator=(const CScopedWorkingFolder&) = delete;

private:
    std::filesystem::path m_Previous;
};

// Writes a text file under the folder, making its folders.
inline void WriteTextFile(const std::filesystem::path& root, const std::string& relative,
                          const std::string& text)
{
    const std::filesystem::path path = root / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace fairpick_test
