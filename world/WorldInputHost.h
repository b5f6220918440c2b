#pragma once

#include "core/InputHost.h"

// The input devices' view of the running game, asked of the current world:
// the game screen is the rasterizer's surface (the window's client area
// until the rasterizer reports one), window and game screen pixels are
// mapped by the rasterizer (they differ when the picture is letterboxed),
// and the cursor is hidden when the world's mouse cursor exists and is not
// visible. Without a world the screen size is unknown and nothing is
// converted. The world gives it to its input manager.
class CWorldInputHost : public IInputHost
{
public:
    void GetScreenSize(int& width, int& height) override;
    void ClientToGameScreen(float& x, float& y) override;
    void GameScreenToClient(float& x, float& y) override;
    bool IsCursorHidden() override;
};
