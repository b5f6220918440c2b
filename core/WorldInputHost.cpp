/*
 * Answers screen-size and cursor questions from the current game world; without a world the size
 * is 0 by 0 and the cursor counts as not hidden.
 */
#include "core/WorldInputHost.h"

#include "core/GameWorld.h"
#include "core/MouseCursor.h"
#include "platform/Window.h"

void CWorldInputHost::GetScreenSize(int& width, int& height)
{
    width = height = 0;
    CGameWorld* world = GetGameWorld();
    if (!world)
        return;
    width = world->GetScreenWidth();
    height = world->GetScreenHeight();
    if (width > 0 && height > 0)
        return;
    // One bad dimension discards both, so 800 by 0 becomes the open window's client size, or 0 by
    // 0.
    width = height = 0;
    if (platform::Window* window = world->GetWindow())
        if (window->IsOpen())
            window->GetClientSize(width, height);
}

void CWorldInputHost::ClientToGameScreen(float&, float&) {}

void CWorldInputHost::GameScreenToClient(float&, float&) {}

bool CWorldInputHost::IsCursorHidden()
{
    CGameWorld* world = GetGameWorld();
    CMouseCursor* cursor = world ? world->GetMouseCursor() : nullptr;
    return cursor && !cursor->IsVisible(0);
}
