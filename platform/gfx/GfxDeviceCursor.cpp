// The device: the hardware cursor.
#include "platform/gfx/GfxDevice.h"

#include "platform/gfx/GfxGl.h"

#include <SDL.h>

#include "platform/DebugPrint.h"
#include "platform/gfx/GfxBuffer.h"
#include "platform/gfx/GfxDeviceInternal.h"
#include "platform/gfx/GfxDisplayModeSource.h"
#include "platform/gfx/GfxFormat.h"
#include "platform/gfx/GfxGlState.h"
#include "platform/gfx/GfxPixels.h"
#include "platform/gfx/GfxProgramCache.h"
#include "platform/gfx/GfxShaderTranslator.h"
#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxTexture.h"
#include "platform/gfx/GfxVertexDeclaration.h"
#include "platform/gfx/GfxVertexShader.h"

#include <cstddef>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace platform
{
// --- Hardware cursor ------------------------------------------------------------------------

bool CGfxDevice::SetCursorProperties(uint32_t hotSpotX, uint32_t hotSpotY, CGfxSurface* image)
{
    if (!CheckThread("SetCursorProperties"))
        return false;
    SDL_Cursor* cursor = nullptr;
    if (image)
    {
        if (image->GetFormat() != GfxFormat::A8R8G8B8 || hotSpotX >= image->GetWidth() ||
            hotSpotY >= image->GetHeight())
        {
            DebugPrintf("CGfxDevice: a cursor is an A8R8G8B8 image with its hot spot inside\n");
            return false;
        }
        const uint32_t width = image->GetWidth();
        const uint32_t height = image->GetHeight();
        std::vector<uint8_t> pixels(size_t(width) * height * 4);
        if (!image->ReadPixels(image->GetRect(), pixels.data(), width * 4))
            return false;
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            pixels.data(), int(width), int(height), 32, int(width * 4), SDL_PIXELFORMAT_ARGB8888);
        if (surface)
        {
            cursor = SDL_CreateColorCursor(surface, int(hotSpotX), int(hotSpotY));
            SDL_FreeSurface(surface);
        }
        if (!cursor)
        {
            DebugPrintf("CGfxDevice: cursor refused: %s\n", SDL_GetError());
            return false;
        }
        SDL_SetCursor(cursor);
    }
    else
    {
        SDL_SetCursor(SDL_GetDefaultCursor());
    }
    ++m_Counters.CursorChanges;
    if (m_Cursor)
        SDL_FreeCursor(static_cast<SDL_Cursor*>(m_Cursor));
    m_Cursor = cursor;
    return true;
}

void CGfxDevice::SetCursorPosition(int32_t, int32_t, uint32_t)
{
    // The system draws the pointer where the mouse is; nothing to move.
}

bool CGfxDevice::ShowCursor(bool show)
{
    const int previous = SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    return previous == SDL_ENABLE;
}

} // namespace platform
