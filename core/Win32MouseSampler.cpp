/*
 * Combines two sources of mouse input. Window messages arrive in the static HandleMouseMessage,
 * which finds the sampler through a global pointer, records button states and queues button, wheel
 * and move events. Each Tick follows the pointer and then polls raw motion, which PollMotion turns
 * into the four direction controls. The recorded button states link the two: they decide whether
 * motion under a visible cursor counts as a drag.
 */
#include "core/Win32MouseSampler.h"

#include "core/InputEventPacket.h"
#include "core/InputHost.h"
#include "core/InputMan.h"
#include "platform/DebugPrint.h"
#include "platform/Input.h"
#include "platform/Window.h"

#include <algorithm>
#include <cmath>

namespace
{
CWin32MouseSampler* g_pMouseSampler = nullptr;

// A direction control is "on" from this much motion.
constexpr float kDirectionThreshold = 0.2f;

float DirectionComponent(int code, float x, float y)
{
    // Splits a signed motion into non-negative halves: x = -0.3 gives 0.3 for left and 0 for
    // right. Negative y is up, as screen coordinates grow downwards.
    switch (code)
    {
    case CWin32MouseSampler::kCodeLeft:
        return x < 0.0f ? -x : 0.0f;
    case CWin32MouseSampler::kCodeRight:
        return x > 0.0f ? x : 0.0f;
    case CWin32MouseSampler::kCodeUp:
        return y < 0.0f ? -y : 0.0f;
    case CWin32MouseSampler::kCodeDown:
        return y > 0.0f ? y : 0.0f;
    default:
        return 0.0f;
    }
}

// Motion counts per unit of direction: 200 at sensitivity 0, 50 at 1. A
// sensitivity beyond 4/3 would reach zero and turn the axis round; it keeps
// the smallest divisor instead.
float ScaleMotion(int motion, float sensitivity)
{
    const float divisor = std::max(200.0f - std::fabs(sensitivity) * 150.0f, 1.0f);
    const float scaled = static_cast<float>(motion) / divisor;
    // A negative sensitivity inverts the axis: at -1 the divisor is 50, so 25 counts give -0.5.
    return sensitivity < 0.0f ? -scaled : scaled;
}
} // namespace

CWin32MouseSampler::CWin32MouseSampler(CInputMan* inputMan) : CCursorDeviceSampler(inputMan)
{
    g_pMouseSampler = this;
    // The baseline for the first pointer delta; without it, virtual mode would count the distance
    // from the corner as motion.
    ReadRealPosition(m_LastRealX, m_LastRealY);
    m_CursorX = static_cast<float>(m_LastRealX);
    m_CursorY = static_cast<float>(m_LastRealY);
    m_bMouseOpen = platform::OpenMouse();
    if (m_bMouseOpen)
        platform::AcquireMouse(true);
    else
        DebugPrintf("CWin32MouseSampler: Unable to open the mouse, no mouse motion!\n");
}

CWin32MouseSampler::~CWin32MouseSampler()
{
    if (m_bMouseOpen)
        platform::CloseMouse();
    if (g_pMouseSampler == this)
        g_pMouseSampler = nullptr;
}

CWin32MouseSampler* CWin32MouseSampler::GetGlobal()
{
    return g_pMouseSampler;
}

void CWin32MouseSampler::Tick(float)
{
    // A press that arrived since the last tick holds its button down for
    // this whole tick, even when the release came with it.
    for (int i = 0; i < 3; ++i)
    {
        m_PressedThisTick[i] = m_PressedSinceTick[i];
        m_PressedSinceTick[i] = 0;
    }
    CVector2 position;
    // Called for its effect on the cursor and the stored real position; the result itself is not
    // needed.
    GetCursorPosition(position);
    PollMotion();
    m_MotionX = m_MotionY = 0;
}

float CWin32MouseSampler::GetValue(int code)
{
    // Codes 33 to 35 index the button arrays as 0 to 2.
    if (code >= kCodeLeftButton && code <= kCodeRightButton)
    {
        const int button = code - kCodeLeftButton;
        return m_ButtonDown[button] || m_PressedThisTick[button] ? 1.0f : 0.0f;
    }
    // This is a magnitude without an upper limit: 100 counts at sensitivity 1 read 2.0. The wheel
    // and move codes read 0.
    return DirectionComponent(code, m_DirectionX, m_DirectionY);
}

void CWin32MouseSampler::SetActive(bool active)
{
    platform::AcquireMouse(active);
}

void CWin32MouseSampler::GetCursorPosition(CVector2& position)
{
    // Each call uses up the pointer motion since the previous one, so the old position must be
    // saved before it is overwritten. Further calls between ticks do not count the same motion
    // twice.
    const int lastX = m_LastRealX;
    const int lastY = m_LastRealY;
    ReadRealPosition(m_LastRealX, m_LastRealY);
    if (m_Mode != 0)
    {
        m_CursorX += m_SpeedX * static_cast<float>(m_LastRealX - lastX);
        m_CursorY += m_SpeedY * static_cast<float>(m_LastRealY - lastY);
        int width;
        int height;
        m_pInputMan->GetScreenSize(width, height);
        // An unknown screen does not bound the cursor.
        if (width > 0 && height > 0)
        {
            const float w = static_cast<float>(width);
            const float h = static_cast<float>(height);
            // Bounds are fractions of the screen: 0.25 to 0.75 of a width of 800 keeps x between
            // 200 and 600. The inner max stops the upper limit from falling below the lower, which
            // std::clamp does not allow; bounds of 0.6 and 0.4 pin x at 480.
            m_CursorX =
                std::clamp(m_CursorX, m_BoundsMinX * w, std::max(m_BoundsMinX, m_BoundsMaxX) * w);
            m_CursorY =
                std::clamp(m_CursorY, m_BoundsMinY * h, std::max(m_BoundsMinY, m_BoundsMaxY) * h);
        }
        // Recentring gives the real pointer room to move in every direction, so the virtual cursor
        // is not stopped by the edge of the desktop.
        if (platform::HasInputFocus())
            CenterCursor();
    }
    else
    {
        // Direct mode takes the position as it is; speed and bounds play no part.
        m_CursorX = static_cast<float>(m_LastRealX);
        m_CursorY = static_cast<float>(m_LastRealY);
    }
    position = {m_CursorX, m_CursorY};
}

void CWin32MouseSampler::SetSensitivity(const CVector2& sensitivity)
{
    m_SensitivityX = sensitivity.x;
    m_SensitivityY = sensitivity.y;
}

void CWin32MouseSampler::SetCursorBounds(const CVector2& minimum, const CVector2& maximum)
{
    m_BoundsMinX = minimum.x;
    m_BoundsMinY = minimum.y;
    m_BoundsMaxX = maximum.x;
    m_BoundsMaxY = maximum.y;
}

void CWin32MouseSampler::SetButtonConsumed(int button, bool consumed)
{
    if (button >= 0 && button < 3)
        m_ButtonConsumed[button] = consumed ? 1 : 0;
}

bool CWin32MouseSampler::IsButtonConsumed(int button) const
{
    return button >= 0 && button < 3 && m_ButtonConsumed[button] != 0;
}

bool CWin32MouseSampler::IsButtonDown(int button) const
{
    return button >= 0 && button < 3 && m_ButtonDown[button] != 0;
}

intptr_t CWin32MouseSampler::HandleMouseMessage(platform::Window& /*window*/,
                                                const platform::WindowMessage& message)
{
    using platform::WindowMessageType;
    CWin32MouseSampler* mouse = g_pMouseSampler;
    if (!mouse || !mouse->m_pInputMan)
        return 0;
    CInputMan* input = mouse->m_pInputMan;

    int x;
    int y;
    // In virtual mode the real pointer is held near the middle, so the message's position says
    // nothing about the cursor and the sampler's own is used.
    if (mouse->m_Mode != 0)
    {
        x = static_cast<int>(mouse->m_CursorX);
        y = static_cast<int>(mouse->m_CursorY);
    }
    else
    {
        mouse->ClientToGame(message.x, message.y, x, y);
    }
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    const int slot = CInputMan::kMouseSlot;

    CInputEventPacket packet;
    bool reachesEveryLayer = false;
    auto button = [&](int index, bool down)
    {
        mouse->m_ButtonDown[index] = down ? 1 : 0;
        // Kept apart from the held state so that the release does not erase it; the next Tick
        // moves it to m_PressedThisTick.
        if (down)
            mouse->m_PressedSinceTick[index] = 1;
        input->QueueMappedEvents(packet, slot, kCodeLeftButton + index, 0, !down, fx, fy, 1.0f);
        // Presses leave this false, so unlike releases they do not get the extra flag below.
        reachesEveryLayer = !down;
    };
    switch (message.type)
    {
    case WindowMessageType::LButtonDown:
        button(0, true);
        break;
    case WindowMessageType::LButtonUp:
        button(0, false);
        break;
    case WindowMessageType::MButtonDown:
        button(1, true);
        break;
    case WindowMessageType::MButtonUp:
        button(1, false);
        break;
    case WindowMessageType::RButtonDown:
        button(2, true);
        break;
    case WindowMessageType::RButtonUp:
        button(2, false);
        break;
    case WindowMessageType::MouseMove:
        // A move with the left button held is a drag: it arrives released.
        input->QueueMappedEvents(packet, slot, kCodeMove, 0,
                                 (message.keyState & platform::kKeyStateLeftButton) != 0, fx, fy,
                                 1.0f);
        reachesEveryLayer = true;
        break;
    case WindowMessageType::MouseWheel:
    {
        // Integer division drops a partial step. A delta of minus two steps gives -2, hence two
        // wheel-back events.
        const int notches = message.wheelDelta / platform::kWheelStep;
        const int code = notches >= 0 ? kCodeWheelForward : kCodeWheelBack;
        for (int i = 0; i < std::abs(notches); ++i)
        {
            // The wheel has no held state, so each notch is a complete press and release.
            input->QueueMappedEvents(packet, slot, code, 0, false, fx, fy, 1.0f);
            input->QueueMappedEvents(packet, slot, code, 0, true, fx, fy, 1.0f);
        }
        break;
    }
    // Other messages leave before the packet is queued.
    default:
        return 0;
    }
    // Pointer releases and moves reach every layer.
    if (reachesEveryLayer)
        for (CInputEvent& event : packet.m_Events)
            if (event.IsPointerEvent())
                event.m_Flags |= kInputFlagRelease;
    input->QueuePacket(packet);
    return 0;
}

void CWin32MouseSampler::CenterCursor()
{
    if (!platform::HasInputFocus())
        return;
    int width;
    int height;
    m_pInputMan->GetScreenSize(width, height);
    if (width <= 0 || height <= 0)
        return; // no screen yet: no middle to hold the pointer at
    // The target is in game screen pixels: 800 by 600 gives (400, 300), which the callee converts
    // to client coordinates.
    SetCursorPosClient(width / 2, height / 2);
}

void CWin32MouseSampler::SetCursorPosClient(int x, int y)
{
    if (!platform::HasInputFocus())
        return;
    float clientX = static_cast<float>(x);
    float clientY = static_cast<float>(y);
    // Without a host, game and client pixels are taken as the same.
    if (IInputHost* host = m_pInputMan->GetHost())
        host->GameScreenToClient(clientX, clientY);
    platform::WarpPointer(static_cast<int>(clientX), static_cast<int>(clientY));
    // Read back after the warp, so that the next delta in GetCursorPosition does not include the
    // jump itself.
    ReadRealPosition(m_LastRealX, m_LastRealY);
}

void CWin32MouseSampler::ReadRealPosition(int& x, int& y)
{
    int clientX;
    int clientY;
    platform::GetPointerPosition(clientX, clientY);
    ClientToGame(clientX, clientY, x, y);
}

void CWin32MouseSampler::ClientToGame(int clientX, int clientY, int& x, int& y)
{
    float fx = static_cast<float>(clientX);
    float fy = static_cast<float>(clientY);
    if (IInputHost* host = m_pInputMan ? m_pInputMan->GetHost() : nullptr)
        host->ClientToGameScreen(fx, fy);
    // The conversion cuts off fractions, so positions stay whole game pixels.
    x = static_cast<int>(fx);
    y = static_cast<int>(fy);
}

void CWin32MouseSampler::PollMotion()
{
    int dx;
    int dy;
    if (!platform::ReadMouseMotion(dx, dy))
    {
        // A failed read counts as no motion, and the mouse is acquired again so that a later poll
        // can succeed.
        dx = dy = 0;
        platform::AcquireMouse(true);
    }
    m_MotionX = dx;
    m_MotionY = dy;
    float rx = ScaleMotion(m_MotionX, m_SensitivityX);
    float ry = ScaleMotion(m_MotionY, m_SensitivityY);

    IInputHost* host = m_pInputMan->GetHost();
    // Without a host the cursor is treated as visible.
    if (!host || !host->IsCursorHidden())
    {
        // With a visible cursor only a drag moves the view, the other way
        // round; a hidden cursor is free look.
        bool dragging = false;
        for (int i = 0; i < 3; ++i)
            if (m_ButtonDown[i] && !m_ButtonConsumed[i])
                dragging = true;
        // A drag that scaled to 0.5 becomes -0.5 and so drives the opposite direction. When no
        // unconsumed button is held, the zero makes the loop below release a direction that was
        // on.
        rx = dragging ? -rx : 0.0f;
        ry = dragging ? -ry : 0.0f;
    }

    CInputEventPacket packet;
    for (int code = kCodeLeft; code <= kCodeDown; ++code)
    {
        // The members still hold the previous tick's direction here, so comparing it with the new
        // one finds the crossings of the threshold. Going from 0.1 to 0.3 queues a press, 0.3 to
        // 0.5 queues nothing, and a return to 0 queues the release.
        const bool wasOn =
            DirectionComponent(code, m_DirectionX, m_DirectionY) >= kDirectionThreshold;
        const bool isOn = DirectionComponent(code, rx, ry) >= kDirectionThreshold;
        if (wasOn == isOn)
            continue;
        if (wasOn)
            m_pInputMan->QueueMappedEvents(packet, CInputMan::kMouseSlot, code, 0, true, 0.0f, 0.0f,
                                           1.0f);
        if (isOn)
            m_pInputMan->QueueMappedEvents(packet, CInputMan::kMouseSlot, code, 0, false, 0.0f,
                                           0.0f, 1.0f);
    }
    m_pInputMan->QueuePacket(packet);
    // Stored after the comparison, as the next tick's old state and as what GetValue reports until
    // then.
    m_DirectionX = rx;
    m_DirectionY = ry;
}
