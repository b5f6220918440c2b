#include "world/LevelLayer.h"

#include "ai/Cameras.h"
#include "assets/ParamManager.h"
#include "level/GameLevel.h"
#include "render/RenderContext.h"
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
    // Drawn through the level's active camera, over the whole picture (or
    // the parameter editor's world view, which the level takes itself).
    if (auto* camera = dynamic_cast<CGenericCam*>(level->GetActiveCamera()))
        renderContext->SetCameraAndViewport(camera->GetView(), nullptr);
    level->RenderEnvironment(renderContext, nullptr, CGameLevel::kRenderAll);
}
