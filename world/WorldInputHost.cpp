/*
 * Answers questions about screen size, point conversion and cursor by looking up the current world
 * on each call, so nothing is cached between calls. Both conversions share one helper, which
 * applies the same two mappings in opposite order for each direction. Without a rasterizer, points
 * come back unchanged.
 */
#include "world/WorldInputHost.h"

#include "platform/Window.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "ui/MouseCursor.h"
#include "world/GameWorld.h"

#include <cmath>

namespace
{
CRasterizerInterface* WorldRasterizer()
{
    CGameWorld* world = GetGameWorld();
    CRenderContext* context = world ? world->GetRenderContext() : nullptr;
    return context ? context->GetRasterizer() : nullptr;
}

// Through the rasterizer's mappings between the window and the display
// (the window may show the display scaled, with bars) and between the
// display and the picture (letterboxed inside the display).
void MapPoint(float& x, float& y, bool toPicture)
{
    CRasterizerInterface* rasterizer = WorldRasterizer();
    if (!rasterizer)
        return;
    // The window mapping runs first on the way in and last on the way back, because
    // ScreenToViewport works in display pixels.
    if (toPicture)
        rasterizer->WindowToDisplay(x, y, true);
    // Floor, not a bare cast, which rounds towards zero: -0.5 becomes -1 and stays outside the
    // edge instead of landing on pixel 0.
    const int32_t point[2] = {static_cast<int32_t>(std::floor(x)),
                              static_cast<int32_t>(std::floor(y))};
    int32_t result[2] = {point[0], point[1]};
    rasterizer->ScreenToViewport(result, point, toPicture);
    x = static_cast<float>(result[0]);
    y = static_cast<float>(result[1]);
    if (!toPicture)
        rasterizer->WindowToDisplay(x, y, false);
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
    // One bad dimension discards both: 1280 by 0 falls through to the window's client area, or to
    // 0 by 0 without an open window.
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
