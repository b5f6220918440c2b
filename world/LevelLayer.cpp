#include "world/LevelLayer.h"

#include "assets/ParamManager.h"
#include "level/GameLevel.h"
#include "world/GameWorld.h"

namespace
{
CGameLevel* CurrentLevel()
{
    CGameWorld* world = GetGameWorld();
    return world ? dynamic_cast<CGameLevel*>(world->GetCurrentLevelObject()) : nullptr;
}
} // namespace

void CLevelLayer::Tick(float seconds)
{
    CGameLevel* level = CurrentLevel();
    if (!level)
        return;
    if (level->HasLoadingScreen())
        level->HideLoadingScreen();
    // While the parameter editor is open, its tick drives the level's.
    if (CParamManager* params = GetParamManager(); params && params->IsParamEditorOpen())
        return;
    level->Tick(seconds);
}

void CLevelLayer::Render(CRenderContext* renderContext, CLockedSurfaceInfo** /*backBufferLock*/)
{
    CGameLevel* level = CurrentLevel();
    if (!level || !renderContext)
        return;
    if (level->HasLoadingScreen())
        level->HideLoadingScreen();
    // Drawn through the render context's camera; the active camera's view
    // takes its place once cameras carry one.
    level->RenderEnvironment(renderContext, nullptr, CGameLevel::kRenderAll);
}
