/*
 * Holds a pointer's path, frame and visibility, with m_bHasSprite deciding whether requests to
 * change or show it count.
 */
#include "core/MouseCursor.h"

// A null path is stored as an empty string, since std::string cannot be built from null.
CMouseCursor::CMouseCursor(const char* path, bool deviceCursor)
    : m_Path(path ? path : ""), m_bDeviceCursor(deviceCursor ? 1 : 0)
{
}

CMouseCursor::~CMouseCursor() = default;

void CMouseCursor::SetFrame(int frame)
{
    if (!m_bHasSprite)
        return;
    m_RequestedFrame = frame;
}

void CMouseCursor::Show(bool show, int /*ignored*/)
{
    if (!m_bHasSprite)
        return;
    m_bVisible = show;
}

bool CMouseCursor::IsVisible(int /*ignored*/)
{
    return m_bHasSprite && m_bVisible;
}

void CMouseCursor::Refresh()
{
    m_CurrentFrame = -1;
    SetFrame(0);
}

bool CMouseCursor::Draw(CRenderContext* /*renderContext*/, bool /*flag*/,
                        CLockedSurfaceInfo** /*backBufferLock*/)
{
    return false;
}

void CMouseCursor::Tick() {}
