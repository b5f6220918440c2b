#pragma once

#include <cstdint>
#include <string>

class CRenderContext;
struct CLockedSurfaceInfo;

// The game's pointer, drawn from the sprite "mousecursor" of a 2D UI art
// file. Without its sprite every operation does nothing; this build has no
// art-set loader, so the sprite is always missing.
class CMouseCursor
{
public:
    CMouseCursor(const char* path, bool deviceCursor);
    virtual ~CMouseCursor();
    CMouseCursor(const CMouseCursor&) = delete;
    CMouseCursor& operator=(const CMouseCursor&) = delete;

    virtual void SetFrame(int frame);
    virtual void Show(bool show, int ignored);
    virtual bool IsVisible(int ignored);
    virtual void Refresh();
    virtual bool Draw(CRenderContext* renderContext, bool flag,
                      CLockedSurfaceInfo** backBufferLock);
    virtual void Tick();

    bool HasSprite() const { return m_bHasSprite; }
    const std::string& GetPath() const { return m_Path; }

private:
    std::string m_Path;
    bool m_bHasSprite = false;
    bool m_bVisible = false;
    uint32_t m_LastDeviceMove = 0;
    int32_t m_CurrentFrame = -1;
    int32_t m_PassStamp = -1;
    int32_t m_RequestedFrame = -1;
    uint8_t m_bDeviceCursor = 0;
};
