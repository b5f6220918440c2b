// The game's own classes behind the application. The record registers during
// static initialisation; the program links the game library whole so that
// the linker keeps it although nothing refers to it by name.
#include "editors/BitmapEditor.h"
#include "editors/EditNavigator.h"
#include "editors/ParamEditor.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/GameSettings.h"
#include "game/screens/Splash.h"
#include "world/AppFactoryRecord.h"
#include "world/GameApp.h"

namespace
{
CSettings* CreateGameSettings()
{
    return new CGameSettings();
}

CGameWorld* CreateGameWorld(platform::Window* window, void* instance, CSettings* settings)
{
    // The parameter editor is made on demand through the parameter manager.
    InstallParamEditor();
    InstallBitmapEditor();
    InstallEditNavigator();
    CFairpickWorld* world = new CFairpickWorld();
    SetAppWorld(world);
    world->Init(window, instance, settings);
    return world;
}

CGameActionLayer* CreateFirstScreen()
{
    return new CSplash(nullptr);
}

const CAppFactoryRecord g_GameFactories(CreateGameSettings, CreateGameWorld, CreateFirstScreen);
} // namespace
