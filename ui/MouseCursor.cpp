/*
 * Shows one frame of an art-file sprite as the pointer, either as an image the rasterizer moves by
 * itself or as a sprite drawn through a render context. SetFrame notes the wanted frame and lets
 * BuildDeviceImage fill the cursor surface, at most once per value of the context's pass counter.
 * Draw picks the route, makes up for a build that was put off and moves the pointer to the input
 * manager's position; Tick calls it when the pointer has moved since. The sprite holds the last
 * position and visibility for both routes, and -1 in m_CurrentFrame marks an image that still has
 * to be built.
 */
#include "ui/MouseCursor.h"

#include "assets/bitmap/BitmapSurfaceDesc.h"
#include "core/DebugSwitches.h"
#include "core/InputMan.h"
#include "platform/Time.h"
#include "platform/Window.h"
#include "render/D3DRasterizer.h"
#include "render/LockedSurfaceInfo.h"
#include "render/RenderContext.h"
#include "ui/ArtSetAnimation.h"
#include "ui/ArtSetFile.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr int kCursorEntries = 4;

// Doubles from 1 until the value is reached: 20 gives 32, 32 stays 32, and 0 or 1 gives 1. The
// stop at 2^30 keeps the shift from overflowing, which would otherwise make the loop endless for
// very large values.
uint32_t CursorNextPowerOfTwo(uint32_t value)
{
    uint32_t power = 1;
    while (power < value && power < (1u << 30))
        power <<= 1;
    return power;
}

// Null without a context or when its rasterizer is of another type, so callers test the result
// before using the cursor surface.
CD3DRasterizer* CursorRasterizer(CRenderContext* context)
{
    return context ? dynamic_cast<CD3DRasterizer*>(context->GetRasterizer()) : nullptr;
}

} // namespace

CMouseCursor::CMouseCursor(const char* path, bool deviceCursor)
    : m_Path(path ? path : ""), m_bDeviceCursor(deviceCursor ? 1 : 0)
{
    m_pArtSet = new CArtSetFile();
    // When the load fails the sprite stays null, the state the other methods test for before they
    // do anything.
    if (m_pArtSet->Load(m_Path.c_str(), true))
        m_pSprite = m_pArtSet->CreateSprite(kSpriteName);
}

CMouseCursor::~CMouseCursor()
{
    delete m_pArtSet;
}

bool CMouseCursor::IsDeviceCursorActive() const
{
    return m_bDeviceCursor != 0 && !GetDebugSwitches().m_bSafeMouse;
}

uint32_t CMouseCursor::GetImageSize() const
{
    // 0 means there is no sprite to measure; a sprite without frames gives 1.
    if (!m_pSprite || !m_pArtSet)
        return 0;
    const CArtSetData& data = m_pArtSet->GetData();
    const uint8_t* record = m_pSprite->GetSpriteRecord();
    uint32_t width = 0, height = 0;
    for (int32_t f = 0; f < m_pSprite->GetFrameCount(); ++f)
    {
        const CArtSetRect rect = CArtSetData::ReadFrame(data.SpriteFrame(record, f)).bounds;
        // Both edges belong to the frame, hence the + 1: left 0 and right 31 make 32 pixels. The
        // sum is done in 64 bits so extreme edges cannot overflow, and inverted edges are clamped
        // to 0.
        const int64_t w = int64_t(rect.right) - rect.left + 1;
        const int64_t h = int64_t(rect.bottom) - rect.top + 1;
        width = std::max<uint32_t>(width, uint32_t(std::clamp<int64_t>(w, 0, 1 << 16)));
        height = std::max<uint32_t>(height, uint32_t(std::clamp<int64_t>(h, 0, 1 << 16)));
    }
    // The larger side wins because the image is square: a widest frame of 40 and a tallest of 20
    // become 64 and 32, so the side is 64.
    return std::max(CursorNextPowerOfTwo(width), CursorNextPowerOfTwo(height));
}

void CMouseCursor::SetFrame(int frame)
{
    if (!m_pSprite || m_pSprite->GetFrameCount() <= 0)
        return;
    frame = std::min(frame, m_pSprite->GetFrameCount() - 1);
    m_pSprite->SetFrame(frame);
    if (!IsDeviceCursorActive())
        return;
    // Noted before the checks below, so a request that is put off is not lost: Draw compares it
    // with m_CurrentFrame and builds later.
    m_RequestedFrame = frame;
    CRenderContext* context = m_pRenderContext ? m_pRenderContext : GetCurrentRenderContext();
    const int32_t passes = context ? int32_t(context->m_PassCounter) : -1;
    // One build per pass count. If frame 2 was built at count 7 and frame 3 is asked for at the
    // same count, only the request changes. Without a context the count is -1, which equals the
    // initial stamp, so nothing is built then either.
    if (passes == m_PassStamp || frame == m_CurrentFrame)
        return;
    m_CurrentFrame = frame;
    m_PassStamp = passes;
    BuildDeviceImage();
}

void CMouseCursor::BuildDeviceImage()
{
    CRenderContext* context = m_pRenderContext ? m_pRenderContext : GetCurrentRenderContext();
    CD3DRasterizer* rasterizer = CursorRasterizer(context);
    const uint32_t size = GetImageSize();
    CLockedSurfaceInfo record;
    if (!rasterizer || size == 0 || !rasterizer->LockCursorSurface(size, record) || !record.m_Bits)
        return;
    auto* bits = static_cast<uint8_t*>(record.m_Bits);
    // Cleared row by row because the pitch can be wider than the size * 4 bytes of pixels. What
    // the sprite does not cover stays 0, with no alpha.
    for (uint32_t row = 0; row < size; ++row)
        std::memset(bits + size_t(row) * record.m_Pitch, 0, size_t(size) * 4);
    CBitmapSurfaceDesc surface;
    record.ToBitmapInfo(surface);

    // The frame's top-left at the origin, fully visible, in 5-5-5 art.
    const float x = m_pSprite->m_X, y = m_pSprite->m_Y;
    const bool visible = m_pSprite->m_bVisible;
    const CArtSetRect clip = m_pSprite->m_Clip;
    const int32_t layout = GetArtPixelLayout();
    SetArtPixelLayout(15);
    m_pSprite->m_X = float(-m_pSprite->GetLayerOffsetX());
    m_pSprite->m_Y = float(-m_pSprite->GetLayerOffsetY());
    m_pSprite->m_bVisible = true;
    m_pSprite->m_Clip = {0, 0, 1000000, 1000000};
    m_pSprite->Draw(surface, 0, 0, false, 1);
    m_pSprite->m_X = x;
    m_pSprite->m_Y = y;
    m_pSprite->m_bVisible = visible;
    m_pSprite->m_Clip = clip;
    SetArtPixelLayout(layout);

    // A pixel with its top bit set becomes fully opaque: 0x80FF0000 turns into 0xFFFF0000. The
    // others keep their value.
    for (uint32_t row = 0; row < size; ++row)
    {
        auto* pixels = reinterpret_cast<uint32_t*>(bits + size_t(row) * record.m_Pitch);
        for (uint32_t column = 0; column < size; ++column)
            if (pixels[column] & 0x80000000u)
                pixels[column] |= 0xFF000000u;
    }
    // The hot spot is the negated layer offset, kept inside the image: an offset of -5 gives 5, a
    // positive one gives 0, and with a side of 32 nothing passes 31.
    const int32_t last = int32_t(size) - 1;
    rasterizer->SetCursorHotSpot(std::clamp(-m_pSprite->GetLayerOffsetX(), 0, last),
                                 std::clamp(-m_pSprite->GetLayerOffsetY(), 0, last));
}

void CMouseCursor::Show(bool show, int /*ignored*/)
{
    // A repeated call with the same state stops here, so the system or device cursor is told only
    // of real changes.
    if (!m_pSprite || m_pSprite->m_bVisible == show)
        return;
    m_pSprite->m_bVisible = show;
    if (show)
        m_pArtSet->Reload();
    if (!IsDeviceCursorActive())
        platform::ShowSystemCursor(show);
    else if (CD3DRasterizer* rasterizer =
                 CursorRasterizer(m_pRenderContext ? m_pRenderContext : GetCurrentRenderContext()))
        rasterizer->ShowCursor(show);
}

bool CMouseCursor::IsVisible(int /*ignored*/)
{
    return m_pSprite && m_pSprite->m_bVisible;
}

void CMouseCursor::Refresh()
{
    if (!m_pSprite)
        return;
    m_pArtSet->Reload();
    // Without this reset SetFrame would take frame 0 as already built and keep the old image. If
    // an image was already built at this pass count, the value stays -1 and a later Draw tries
    // again.
    m_CurrentFrame = -1;
    SetFrame(0);
}

bool CMouseCursor::Draw(CRenderContext* renderContext, bool /*flag*/,
                        CLockedSurfaceInfo** backBufferLock)
{
    // Without the animated cursor the system's shows the pointer where it
    // is, and nothing is drawn beside it.
    if (!m_pSprite || !m_bDeviceCursor)
        return false;
    if (m_CurrentFrame == -1)
        SetFrame(0);
    if (IsDeviceCursorActive() && m_pInputMan)
    {
        // The first entry with a device ends the loop by returning; when no entry has one, control
        // falls through to the software drawing.
        for (int entry = 0; entry < kCursorEntries; ++entry)
        {
            if (!m_pInputMan->GetCursorDevice(entry))
                continue;
            int x = 0, y = 0;
            m_pInputMan->GetCursorPosition(entry, x, y);
            m_pSprite->m_X = float(x);
            m_pSprite->m_Y = float(y);
            CD3DRasterizer* rasterizer = CursorRasterizer(renderContext);
            // Rebuilds when the rasterizer has no cursor surface or when SetFrame put a request
            // off. Both marks are reset first, since either the same frame or the same pass count
            // would make SetFrame return early.
            if ((rasterizer && rasterizer->HasNoCursorSurface()) ||
                m_RequestedFrame != m_CurrentFrame)
            {
                m_CurrentFrame = -1;
                m_PassStamp = -1;
                SetFrame(m_RequestedFrame < 0 ? 0 : m_RequestedFrame);
            }
            int32_t point[2] = {x, y};
            if (rasterizer)
            {
                const int32_t screen[2] = {x, y};
                rasterizer->ScreenToViewport(point, screen, false);
                rasterizer->SetCursorPosition(point[0], point[1], true);
            }
            // Tick measures its least interval from this moment. The software route does not set
            // it, so its draws are not spaced out by that interval.
            m_LastDeviceMove = platform::Milliseconds();
            return true;
        }
    }
    // Software: the sprite through the render context, never over a locked
    // back buffer.
    if (backBufferLock && *backBufferLock && (*backBufferLock)->m_Bits)
        return false;
    if (!renderContext || !m_pSprite->GetCurrentFrame() || !m_pArtSet->IsLoaded())
        return false;
    if (m_pInputMan)
    {
        int x = 0, y = 0;
        m_pInputMan->GetCursorPosition(0, x, y);
        m_pSprite->m_X = float(x);
        m_pSprite->m_Y = float(y);
    }
    // EndPass is called only for a pass that began.
    if (!renderContext->BeginPass(nullptr, nullptr, true))
        return false;
    m_pSprite->DrawTextured(renderContext, 0, 0, 255);
    renderContext->EndPass();
    return true;
}

// Keeps the pointer moving between regular draws. It does nothing within 26 milliseconds of the
// last device move, or when the sprite already stands at the pointer's whole-pixel position. The
// null lock passed on means the software route is not held back by a back buffer.
void CMouseCursor::Tick()
{
    if (!m_pSprite || !m_pInputMan)
        return;
    int x = 0, y = 0;
    m_pInputMan->GetCursorPosition(0, x, y);
    if (platform::Milliseconds() - m_LastDeviceMove < kTickMoveInterval)
        return;
    if (int(m_pSprite->m_X) == x && int(m_pSprite->m_Y) == y)
        return;
    Draw(m_pRenderContext ? m_pRenderContext : GetCurrentRenderContext(), false, nullptr);
}
