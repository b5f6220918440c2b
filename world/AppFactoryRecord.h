#pragma once

class CGameActionLayer;
class CGameWorld;
class CSettings;

namespace platform
{
class Window;
}

// The program's own classes behind the application: its settings, its world
// and its first screen. The game registers one record as a static object
// (it registers during static initialisation and unregisters at exit), so
// the engine names no class of the game. Without a record the application
// runs on the engine's own settings and world and starts with no screen.
class CAppFactoryRecord
{
public:
    using CreateSettingsFunction = CSettings* (*)();
    // Creates the world, makes it the application's world (SetAppWorld) and
    // sets it up on the window.
    using CreateWorldFunction = CGameWorld* (*)(platform::Window* window, void* instance,
                                                CSettings* settings);
    using CreateLayerFunction = CGameActionLayer* (*)();

    CAppFactoryRecord(CreateSettingsFunction createSettings, CreateWorldFunction createWorld,
                      CreateLayerFunction createStartLayer);
    ~CAppFactoryRecord();
    CAppFactoryRecord(const CAppFactoryRecord&) = delete;
    CAppFactoryRecord& operator=(const CAppFactoryRecord&) = delete;

    // The registered record, or null. The first record stays in force.
    static const CAppFactoryRecord* GetActive();

    CSettings* CreateSettings() const { return m_CreateSettings(); }
    CGameWorld* CreateWorld(platform::Window* window, void* instance, CSettings* settings) const
    {
        return m_CreateWorld(window, instance, settings);
    }
    CGameActionLayer* CreateStartLayer() const { return m_CreateStartLayer(); }

private:
    CreateSettingsFunction m_CreateSettings;
    CreateWorldFunction m_CreateWorld;
    CreateLayerFunction m_CreateStartLayer;
};
