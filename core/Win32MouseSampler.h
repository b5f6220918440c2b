#pragma once

#include "core/CursorDeviceSampler.h"

#include <cstdint>

namespace platform
{
class Window;
struct WindowMessage;
} // namespace platform

// The mouse (device slot 3, cursor entry 0): the window's mouse messages give
// buttons, wheel and pointer moves; the raw relative motion polled each tick
// gives the four direction codes. In virtual-cursor mode it keeps a cursor of
// its own, moved by the scaled pointer motion within the cursor bounds, while
// the real pointer is held at the middle of the screen; in direct mode the
// cursor follows the real pointer.
class CWin32MouseSampler : public CCursorDeviceSampler
{
public:
    static constexpr int kCodeLeftButton = 33;
    static constexpr int kCodeMiddleButton = 34;
    static constexpr int kCodeRightButton = 35;
    static constexpr int kCodeWheelForward = 36;
    static constexpr int kCodeWheelBack = 37;
    static constexpr int kCodeMove = 38;
    static constexpr int kCodeLeft = 39;
    static constexpr int kCodeRight = 40;
    static constexpr int kCodeUp = 41;
    static constexpr int kCodeDown = 42;

    explicit CWin32MouseSampler(CInputMan* inputMan);
    ~CWin32MouseSampler() override;

    static CWin32MouseSampler* GetGlobal();

    // Follows the pointer, then polls the relative motion.
    void Tick(float seconds) override;
    // Buttons read 1 while held, and for the whole tick after a press that
    // was released before the tick came.
    float GetValue(int code) override;
    void SetActive(bool active) override;

    void GetCursorPosition(CVector2& position) override;
    void SetSensitivity(const CVector2& sensitivity) override;
    void SetCursorBounds(const CVector2& minimum, const CVector2& maximum) override;

    // Whether the world's layers consumed this tick's press of button 0, 1
    // or 2 (left, middle, right); a held button whose press nobody took
    // drags the view.
    void SetButtonConsumed(int button, bool consumed);
    bool IsButtonConsumed(int button) const;
    // A mouse message of the game window (move, button down or up, wheel),
    // from the window procedure; nothing happens before the input manager
    // and the mouse sampler exist. Returns 0.
    static intptr_t HandleMouseMessage(platform::Window& window,
                                       const platform::WindowMessage& message);
    void CenterCursor();
    // Moves the real pointer to a point in game screen pixels, while the
    // game window has the focus.
    void SetCursorPosClient(int x, int y);

    void SetMode(uint8_t mode) { m_Mode = mode; }
    uint8_t GetMode() const { return m_Mode; }
    bool IsButtonDown(int button) const;

private:
    void ReadRealPosition(int& x, int& y);
    void PollMotion();
    void ClientToGame(int clientX, int clientY, int& x, int& y);

    float m_SensitivityY = 1.0f;
    float m_SensitivityX = 1.0f;
    uint8_t m_Mode = 0;
    int m_LastRealX = 0;
    int m_LastRealY = 0;
    int m_MotionX = 0;
    int m_MotionY = 0;
    float m_DirectionX = 0.0f;
    float m_DirectionY = 0.0f;
    uint8_t m_ButtonDown[3] = {};
    // Presses since the last tick, and those that the current tick counts
    // as held: a click whose press and release fall between two ticks is
    // still seen by whoever polls the button during the tick.
    uint8_t m_PressedSinceTick[3] = {};
    uint8_t m_PressedThisTick[3] = {};
    uint8_t m_ButtonConsumed[3] = {};
    float m_CursorX = 0.0f;
    float m_CursorY = 0.0f;
    float m_SpeedX = 1.0f;
    float m_SpeedY = 1.0f;
    float m_BoundsMinX = 0.0f;
    float m_BoundsMinY = 0.0f;
    float m_BoundsMaxX = 1.0f;
    float m_BoundsMaxY = 1.0f;
    bool m_bMouseOpen = false;
};
