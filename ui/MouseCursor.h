#pragma once

#include <cstdint>
#include <string>

class CArtSetAnimation;
class CArtSetFile;
class CInputMan;
class CRenderContext;
struct CLockedSurfaceInfo;

// The game's pointer: the animated sprite "mousecursor" of a 2D art file,
// or without the device-cursor flag (the animated cursor turned off) the
// system's cursor, which Show shows and hides and beside which nothing is
// drawn. As a device cursor the sprite's current frame is drawn once into
// the rasterizer's cursor surface and the device moves it; while that road
// is closed (the safe-mouse debug switch, or no cursor device) the sprite
// is drawn through the render context at the pointer's position. Without
// its sprite every operation does nothing.
class CMouseCursor
{
public:
    static constexpr const char* kSpriteName = "mousecursor";
    // The least time between two moves of the device cursor from the tick.
    static constexpr uint32_t kTickMoveInterval = 26;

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

    // The side of the square cursor image: the largest frame width and
    // height, each raised to a power of two.
    uint32_t GetImageSize() const;
    // Where the pointer's position comes from (not owned; the world sets it).
    void SetInputManager(CInputMan* input) { m_pInputMan = input; }
    // The render context the tick draws with (null: the world's current one).
    void SetRenderContext(CRenderContext* context) { m_pRenderContext = context; }
    // The device-cursor flag is set and safe mouse is off.
    bool IsDeviceCursorActive() const;

    bool HasSprite() const { return m_pSprite != nullptr; }
    const std::string& GetPath() const { return m_Path; }
    CArtSetAnimation* GetSprite() const { return m_pSprite; }
    CArtSetFile* GetArtSet() const { return m_pArtSet; }
    int32_t GetCurrentFrame() const { return m_CurrentFrame; }
    int32_t GetRequestedFrame() const { return m_RequestedFrame; }
    uint32_t GetLastDeviceMove() const { return m_LastDeviceMove; }

private:
    // The device cursor's image from the current frame.
    void BuildDeviceImage();

    std::string m_Path;
    CArtSetFile* m_pArtSet = nullptr;
    CArtSetAnimation* m_pSprite = nullptr;
    uint32_t m_LastDeviceMove = 0;
    int32_t m_CurrentFrame = -1;
    int32_t m_PassStamp = -1;
    int32_t m_RequestedFrame = -1;
    uint8_t m_bDeviceCursor = 0;
    CInputMan* m_pInputMan = nullptr;
    CRenderContext* m_pRenderContext = nullptr;
};
