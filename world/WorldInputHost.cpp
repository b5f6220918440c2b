#include "world/WorldInputHost.h"

#include "platform/Window.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "ui/MouseCursor.h"
#include "world/GameWorld.h"

namespace
{
CRasterizerInterface* WorldRasterizer()
{
    CGameWorld* world = GetGameWorld();
    CRenderContext* context = world ? world->GetRenderContext() : nullptr;
    return context ? context->GetRasterizer() : nullptr;
}

// Through the rasterizer's mapping between the window and the picture,
// which differ when the picture is letterboxed.
void MapPoint(float& x, float& y, bool toPicture)
{
    CRasterizerInterface* rasterizer = WorldRasterizer();
    if (!rasterizer)
        return;
    const int32_t point[2] = {static_cast<int32_t>(x), static_cast<int32_t>(y)};
    int32_t result[2] = {point[0], point[1]};
    rasterizer->ScreenToViewport(result, point, toPicture);
    x = static_cast<float>(result[0]);
    y = static_cast<float>(result[1]);
}
} // namespace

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
    width = height = 0;
    if (platform::Window* window = world->GetWindow())
        if (window->IsOpen())
            window->GetClientSize(width, height);
}

void CWorldInputHost::ClientToGameScreen(float& x, float& y)
{
    MapPoint(x, y, true);
}

void CWorldInputHost::GameScreenToClient(float& x, float& y)
{
    MapPoint(x, y, false);
}

bool CWorldInputHost::IsCursorHidden()
{
    CGameWorld* world = GetGameWorld();
    CMouseCursor* cursor = world ? world->GetMouseCursor() : nullptr;
    return cursor && !cursor->IsVisible(0);
}
