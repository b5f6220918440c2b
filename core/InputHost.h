#pragma once

// What the input devices need to know of the program around them: the game
// screen (which may be letterboxed inside the window) and whether the mouse
// cursor is hidden. The world answers; tests give their own.
class IInputHost
{
public:
    virtual ~IInputHost() = default;
    // Game screen size in pixels; 0 while unknown.
    virtual void GetScreenSize(int& width, int& height) = 0;
    // Window client pixels to game screen pixels, and back.
    virtual void ClientToGameScreen(float& x, float& y) = 0;
    virtual void GameScreenToClient(float& x, float& y) = 0;
    // True when a mouse cursor object exists and is hidden (free look).
    virtual bool IsCursorHidden() = 0;
};
