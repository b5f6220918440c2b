// The device: scenes, clears and presenting the back buffer.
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
#include "platform/gfx/GfxPlacement.h"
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
namespace
{
// Our rows are top first. Clip control's upper-left origin, when the device
// sets it, holds for the window too and puts clip-space -1 at its top row.
const char* kPresentVertex = R"(#version 330 core
uniform bool u_UpperLeft;
out vec2 v_Uv;
void main()
{
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    v_Uv = vec2(corner.x, u_UpperLeft ? corner.y : 1.0 - corner.y);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The colour is rounded back to a whole byte before the look-up, since a scaled picture gives
// values between bytes. Adding a half and dividing by 256 then hits the middle of that entry's
// texel: byte 128 reads at 128.5 / 256, which is entry 128 and not the edge between two. Each
// channel takes its own column of the ramp.
const char* kPresentPixel = R"(#version 330 core
in vec2 v_Uv;
uniform sampler2D u_Image;
uniform sampler2D u_Ramp;
out vec4 o_Color;
void main()
{
    vec3 c = texture(u_Image, v_Uv).rgb;
    vec3 at = (floor(c * 255.0 + 0.5) + 0.5) / 256.0;
    o_Color = vec4(texture(u_Ramp, vec2(at.r, 0.5)).r, texture(u_Ramp, vec2(at.g, 0.5)).g,
                   texture(u_Ramp, vec2(at.b, 0.5)).b, 1.0);
}
)";
} // namespace

// Measured in the drawable's pixels, which on a high-density display can be more than the window's
// own units. The two mapping methods below take the same placement from m_WindowMapping's
// measurements instead of asking SDL here.
GfxRect CGfxDevice::GetPresentPlacement() const
{
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(m_Window), &width, &height);
    return GfxPlacePicture(m_Params.BackBufferWidth, m_Params.BackBufferHeight, width, height);
}

// Changes x and y in place: first from window units to drawable pixels, then from the placed
// picture to back buffer coordinates. BackBufferToWindow undoes the same steps in reverse order,
// so the two must be changed together.
void CGfxDevice::WindowToBackBuffer(float& x, float& y) const
{
    const GfxWindowArea& area = m_WindowMapping.Measure(m_Window);
    const GfxRect placed = GfxPlacePicture(m_Params.BackBufferWidth, m_Params.BackBufferHeight,
                                           area.DrawableWidth, area.DrawableHeight);
    // An empty placement leaves no picture to map into, so the point stays as the caller gave it.
    if (placed.Right <= placed.Left || placed.Bottom <= placed.Top)
        return;
    x /= area.ScaleX;
    y /= area.ScaleY;
    GfxAreaToPicture(placed, m_Params.BackBufferWidth, m_Params.BackBufferHeight, x, y);
}

// The scale comes last here, because the placement is in drawable pixels and only the finished
// point may be turned into window units.
void CGfxDevice::BackBufferToWindow(float& x, float& y) const
{
    const GfxWindowArea& area = m_WindowMapping.Measure(m_Window);
    const GfxRect placed = GfxPlacePicture(m_Params.BackBufferWidth, m_Params.BackBufferHeight,
                                           area.DrawableWidth, area.DrawableHeight);
    if (placed.Right <= placed.Left || placed.Bottom <= placed.Top)
        return;
    GfxPictureToArea(placed, m_Params.BackBufferWidth, m_Params.BackBufferHeight, x, y);
    x *= area.ScaleX;
    y *= area.ScaleY;
}

// A short cut for a frame that is still one flat colour: the window is cleared to it and no
// picture is copied. True means the window's buffer is filled and the caller still has to swap;
// false means nothing was touched and the caller must take the longer way.
bool CGfxDevice::PresentClearedBackBuffer(int windowWidth, int windowHeight)
{
    // With bars around the picture the bars are black whatever the colour.
    const GfxRect placed = GfxPlacePicture(m_Params.BackBufferWidth, m_Params.BackBufferHeight,
                                           windowWidth, windowHeight);
    if (placed.Left != 0 || placed.Top != 0 || placed.Right != windowWidth ||
        placed.Bottom != windowHeight)
        return false;
    // The remembered colour holds only while nobody has written the pixels since. A lock, an
    // upload still waiting or a write count other than the one Clear noted each rule it out. The
    // size test is needed as well, because an empty placement in an empty window passes the check
    // for bars.
    if (!m_BackBufferCleared || !m_BackBuffer || m_BackBuffer->IsLocked() ||
        m_BackBuffer->HasPendingUpload() ||
        m_BackBuffer->GetCpuWriteCount() != m_BackBufferClearWrites || windowWidth <= 0 ||
        windowHeight <= 0)
        return false;
    // What the copy or the gamma program would put in every pixel: the
    // copy carries the stored alpha, the program writes it opaque.
    const uint32_t color = m_BackBufferClearColor;
    float rgba[4];
    GfxColorToFloats(color, rgba);
    if (!m_GammaIdentity)
    {
        // Each channel's byte picks an entry in its own ramp, and the 16-bit entry is scaled to
        // 0..1. For 0xFF804020 red is 128, and an entry of 32896 there gives 32896 / 65535, about
        // 0.502.
        const uint16_t* ramps[3] = {m_Gamma.Red, m_Gamma.Green, m_Gamma.Blue};
        const uint32_t channels[3] = {(color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF};
        for (int c = 0; c < 3; ++c)
            rgba[c] = float(ramps[c][channels[c]]) / 65535.0f;
        rgba[3] = 1.0f;
    }
    // glClear obeys the scissor and the colour mask, so what the last draw left of either would
    // keep parts of the window from being filled.
    m_Gl->BindDrawFramebuffer(0);
    m_Gl->Enable(GL_SCISSOR_TEST, false);
    m_Gl->ColorMask(0xF);
    glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    return true;
}

// --- Frames -----------------------------------------------------------------------------

bool CGfxDevice::BeginScene()
{
    if (!CheckThread("BeginScene"))
        return false;
    // Scenes do not nest: a second begin is refused and the scene already open stays open.
    if (m_InScene)
    {
        DebugPrintf("CGfxDevice: BeginScene inside a scene\n");
        return false;
    }
    Tidy();
    m_InScene = true;
    return true;
}

// Only closes the scene; nothing reaches the window until Present.
bool CGfxDevice::EndScene()
{
    if (!CheckThread("EndScene"))
        return false;
    if (!m_InScene)
    {
        DebugPrintf("CGfxDevice: EndScene without BeginScene\n");
        return false;
    }
    m_InScene = false;
    return true;
}

// Ends the frame in a fixed order: held work is finished first, holding is set up for the next
// frame, then the picture goes to the window and the counters roll over. The early returns leave
// the counters and the holding state as they were.
bool CGfxDevice::Present()
{
    if (!CheckThread("Present"))
        return false;
    Tidy();
    if (m_Status != GfxDeviceStatus::Ok)
        return false;
    m_LastRedrawn =
        GfxRect{0, 0, int32_t(m_Params.BackBufferWidth), int32_t(m_Params.BackBufferHeight)};
    if (IsHolding())
        FinishHeldFrame();
    else
        m_PreviousValid = false;
    StartHoldingNextFrame();
    // While draws are discarded the window is neither drawn nor swapped, and the call still
    // reports success.
    const bool shown = m_DrawsDiscarded || PresentToWindow();
    // Copied after presenting, so that anything counted on the way to the window belongs to the
    // frame just ended. This happens even when PresentToWindow failed.
    m_LastCounters = m_Counters;
    m_Counters = GfxFrameCounters{};
    return shown;
}

// Takes one of three ways: a plain clear, a blit when the gamma ramp changes nothing, or a draw
// through the ramp. A way that succeeds swaps the window and marks GL state dirty, because
// bindings and states were set here behind the device state's back.
bool CGfxDevice::PresentToWindow()
{
    SDL_Window* window = static_cast<SDL_Window*>(m_Window);
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GL_GetDrawableSize(window, &windowWidth, &windowHeight);
    if (PresentClearedBackBuffer(windowWidth, windowHeight))
    {
        SDL_GL_SwapWindow(window);
        m_Dirty |= kGfxDirtyFramebuffer | kGfxDirtyGlStates;
        return true;
    }
    // No framebuffer means no picture to copy: the call fails without a swap.
    const GLuint source = GetFramebuffer(m_BackBuffer, nullptr);
    if (!source)
        return false;
    m_Gl->BindReadFramebuffer(source);
    m_Gl->BindDrawFramebuffer(0);
    m_Gl->Enable(GL_SCISSOR_TEST, false);
    const GLint width = GLint(m_Params.BackBufferWidth);
    const GLint height = GLint(m_Params.BackBufferHeight);
    const GfxRect placed = GfxPlacePicture(m_Params.BackBufferWidth, m_Params.BackBufferHeight,
                                           windowWidth, windowHeight);
    const GLint placedWidth = placed.Right - placed.Left;
    const GLint placedHeight = placed.Bottom - placed.Top;
    // The bars are painted on each present, since a swap leaves the new back buffer's contents
    // undefined. The clear covers the whole window and so must come before the picture.
    if (placedWidth != windowWidth || placedHeight != windowHeight)
    {
        m_Gl->ColorMask(0xF);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The window's rows are bottom first.
    const GLint placedLow = windowHeight - placed.Bottom;
    // placedLow counts from the window's bottom: with 1080 rows and a picture ending at row 1000
    // it is 80.
    if (m_GammaIdentity)
    {
        // Our rows are top first: the copy turns them over.
        const GLenum filter =
            width == placedWidth && height == placedHeight ? GL_NEAREST : GL_LINEAR;
        // The destination's two y values are given high first, so source row 0 lands on the
        // picture's top row. A copy at the same size uses nearest to keep pixels exact; other
        // sizes are smoothed.
        glBlitFramebuffer(0, 0, width, height, placed.Left, placedLow + placedHeight, placed.Right,
                          placedLow, GL_COLOR_BUFFER_BIT, filter);
    }
    else
    {
        // Built at the first present that needs the ramp and kept afterwards. The uniforms stay
        // with the program, so they are set once, after UseProgram, as glUniform1i acts on the
        // program in use.
        if (!m_PresentProgram)
        {
            const GLuint vertex = CGfxProgramCache::Compile(GL_VERTEX_SHADER, kPresentVertex);
            const GLuint pixel = CGfxProgramCache::Compile(GL_FRAGMENT_SHADER, kPresentPixel);
            m_PresentProgram = glCreateProgram();
            glAttachShader(m_PresentProgram, vertex);
            glAttachShader(m_PresentProgram, pixel);
            glLinkProgram(m_PresentProgram);
            glDeleteShader(vertex);
            glDeleteShader(pixel);
            m_Gl->UseProgram(m_PresentProgram);
            glUniform1i(glGetUniformLocation(m_PresentProgram, "u_Image"), GLint(kGfxUploadUnit));
            glUniform1i(glGetUniformLocation(m_PresentProgram, "u_Ramp"), GLint(kGfxPresentUnit));
            glUniform1i(glGetUniformLocation(m_PresentProgram, "u_UpperLeft"),
                        m_Glsl.ManualClipSpace ? 0 : 1);
        }
        // Made only while the handle is 0, so a changed ramp takes effect once the old texture has
        // been dropped and its handle zeroed.
        if (!m_GammaTexture)
        {
            std::vector<uint16_t> ramp(256 * 4);
            for (uint32_t i = 0; i < 256; ++i)
            {
                ramp[i * 4 + 0] = m_Gamma.Red[i];
                ramp[i * 4 + 1] = m_Gamma.Green[i];
                ramp[i * 4 + 2] = m_Gamma.Blue[i];
                ramp[i * 4 + 3] = 65535;
            }
            glGenTextures(1, &m_GammaTexture);
            m_Gl->BindTexture(kGfxPresentUnit, GL_TEXTURE_2D, m_GammaTexture);
            // The calls below act on the active unit's texture, which a
            // binding already in place would not have made this one.
            m_Gl->ActivateUnit(kGfxPresentUnit);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16, 256, 1, 0, GL_RGBA, GL_UNSIGNED_SHORT,
                         ramp.data());
        }
        // Whatever the last draw left on could blend, reject or cull the triangle, so each such
        // state is set here.
        m_Gl->Enable(GL_BLEND, false);
        m_Gl->Enable(GL_DEPTH_TEST, false);
        m_Gl->Enable(GL_CULL_FACE, false);
        m_Gl->Enable(GL_STENCIL_TEST, false);
        m_Gl->ColorMask(0xF);
        m_Gl->PolygonMode(GL_FILL);
        // The viewport confines the oversized triangle to the placed picture, which leaves the
        // bars black.
        m_Gl->Viewport(placed.Left, placedLow, placedWidth, placedHeight);
        m_Gl->UseProgram(m_PresentProgram);
        m_Gl->BindTexture(kGfxUploadUnit, GL_TEXTURE_2D, m_BackBuffer->GetGlTexture());
        m_Gl->BindSampler(kGfxUploadUnit, 0);
        m_Gl->BindTexture(kGfxPresentUnit, GL_TEXTURE_2D, m_GammaTexture);
        // Without samplers the ramp filters as it was made: nearest.
        m_Gl->BindSampler(kGfxPresentUnit, 0);
        // The shader makes its corners from gl_VertexID: 0, 1 and 2 give (-1,-1), (3,-1) and
        // (-1,3), one triangle that covers the whole viewport.
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    SDL_GL_SwapWindow(window);
    m_Dirty |= kGfxDirtyFramebuffer;
    m_Dirty |= kGfxDirtyGlStates;
    return true;
}

// Clears the chosen planes inside the viewport, the scissor if enabled, and the caller's
// rectangles if there are any. A device that is not Ok skips the clear and returns true.
bool CGfxDevice::Clear(uint32_t rectCount, const GfxRect* rects, uint32_t flags, uint32_t color,
                       float z, uint32_t stencil)
{
    if (!CheckThread("Clear"))
        return false;
    Tidy();
    if (m_Status != GfxDeviceStatus::Ok)
        return true;
    // When RecordClear declines, the clear is carried out at once below.
    if (IsHolding() && RecordClear(rectCount, rects, flags, color, z, stencil))
        return true;
    if (!BindFramebufferForDrawing())
        return false;
    // Collects the planes that were both asked for and present. The write masks limit glClear too,
    // so each plane's mask is opened whatever the render states say.
    GLbitfield bits = 0;
    if ((flags & kGfxClearTarget) && m_RenderTarget)
    {
        bits |= GL_COLOR_BUFFER_BIT;
        m_Gl->ColorMask(0xF);
        float rgba[4];
        GfxColorToFloats(color, rgba);
        glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    if ((flags & kGfxClearZBuffer) && m_DepthStencil)
    {
        bits |= GL_DEPTH_BUFFER_BIT;
        m_Gl->DepthMask(true);
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
    }
    if ((flags & kGfxClearStencil) && m_DepthStencil &&
        GfxDescribeFormat(m_DepthStencil->GetFormat()).Stencil)
    {
        bits |= GL_STENCIL_BUFFER_BIT;
        m_Gl->StencilMask(0xFF);
        glClearStencil(GLint(stencil & 0xFF));
    }
    if (!bits)
        return true;
    NoteTargetWrite((bits & GL_COLOR_BUFFER_BIT) ? m_RenderTarget : nullptr);
    // Viewport 0,0 to 640,480 with scissor 100,50 to 700,400 leaves 100,50 to 640,400.
    GfxRect area{int32_t(m_State.Viewport.X), int32_t(m_State.Viewport.Y),
                 int32_t(m_State.Viewport.X + m_State.Viewport.Width),
                 int32_t(m_State.Viewport.Y + m_State.Viewport.Height)};
    if (m_State.RenderStates[size_t(GfxRenderState::ScissorTestEnable)])
    {
        area.Left = std::max(area.Left, m_State.Scissor.Left);
        area.Top = std::max(area.Top, m_State.Scissor.Top);
        area.Right = std::min(area.Right, m_State.Scissor.Right);
        area.Bottom = std::min(area.Bottom, m_State.Scissor.Bottom);
    }
    // glClear ignores the viewport; the scissor box is what confines it to the area.
    m_Gl->Enable(GL_SCISSOR_TEST, true);
    auto clearArea = [&](const GfxRect& r)
    {
        // Rectangles that miss the area come out with their edges crossed, and glScissor rejects a
        // negative size.
        if (r.Right <= r.Left || r.Bottom <= r.Top)
            return;
        if (m_DrawsDiscarded)
            return;
        m_Gl->Scissor(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
        glClear(bits);
    };
    if (rects && rectCount)
    {
        for (uint32_t i = 0; i < rectCount; ++i)
        {
            clearArea(GfxRect{std::max(area.Left, rects[i].Left), std::max(area.Top, rects[i].Top),
                              std::min(area.Right, rects[i].Right),
                              std::min(area.Bottom, rects[i].Bottom)});
        }
    }
    else
    {
        clearArea(area);
        // The whole back buffer in one colour (8 bits a channel, so that the
        // window shows the very colour a copy would carry).
        const GfxFormat format = m_RenderTarget->GetFormat();
        if ((bits & GL_COLOR_BUFFER_BIT) && m_RenderTarget == m_BackBuffer &&
            (format == GfxFormat::X8R8G8B8 || format == GfxFormat::A8R8G8B8) && area.Left <= 0 &&
            area.Top <= 0 && area.Right >= int32_t(m_BackBuffer->GetWidth()) &&
            area.Bottom >= int32_t(m_BackBuffer->GetHeight()))
        {
            // PresentClearedBackBuffer reads these three. The write count lets it notice CPU
            // writes made after this clear. A clear given rectangles does not get here, even if
            // they cover everything.
            m_BackBufferCleared = true;
            m_BackBufferClearColor = color;
            m_BackBufferClearWrites = m_BackBuffer->GetCpuWriteCount();
        }
    }
    // The masks and the scissor box now hold this clear's values, so the next draw must send the
    // render states' own again.
    m_Dirty |= kGfxDirtyScissor | kGfxDirtyColorMask | kGfxDirtyDepth | kGfxDirtyStencil;
    if (m_RenderTarget->GetContainer())
        m_RenderTarget->GetContainer()->OnLevelWritten(m_RenderTarget->GetLevel());
    return true;
}

} // namespace platform
