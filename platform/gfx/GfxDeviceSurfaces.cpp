// The device: resource creation, render targets and surface copies.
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
// --- Resources ---------------------------------------------------------------------------

CGfxTexture* CGfxDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                       uint32_t usage, GfxFormat format, GfxPool pool)
{
    // Only the two attachment bits are kept, so kind is zero for a plain or merely dynamic
    // texture. GfxCheckFormat is asked about this reduced value, and the dynamic bit matters only
    // to the pool check further down.
    const uint32_t kind = usage & (kGfxUsageRenderTarget | kGfxUsageDepthStencil);
    if (width == 0 || height == 0 || width > m_Caps.MaxTextureWidth ||
        height > m_Caps.MaxTextureHeight)
    {
        DebugPrintf("CGfxDevice: texture size %ux%u is not possible\n", width, height);
        return nullptr;
    }
    if (!GfxCheckFormat(kind, GfxResourceType::Texture, format))
    {
        DebugPrintf("CGfxDevice: texture format %s (usage 0x%X) is not supported\n",
                    GfxFormatName(format), usage);
        return nullptr;
    }
    // A plain texture, with neither attachment bit nor the dynamic bit, may go in whichever pool
    // the caller names.
    if ((kind || (usage & kGfxUsageDynamic)) && pool != GfxPool::Default)
    {
        DebugPrintf("CGfxDevice: render-target, depth and dynamic textures live in the default "
                    "pool\n");
        return nullptr;
    }
    return new CGfxTexture(this, false, width, height, levels, usage, format, pool);
}

// Runs the checks of CreateTexture in the same order, but against the cube edge limit, and passes
// the one edge as both width and height. Depth usage is refused even where GfxCheckFormat would
// accept the format, so by the pool check a non-zero kind can only mean a render target.
CGfxTexture* CGfxDevice::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage,
                                           GfxFormat format, GfxPool pool)
{
    const uint32_t kind = usage & (kGfxUsageRenderTarget | kGfxUsageDepthStencil);
    if (edge == 0 || edge > m_Caps.MaxCubeEdge)
    {
        DebugPrintf("CGfxDevice: cube edge %u is not possible\n", edge);
        return nullptr;
    }
    if (!GfxCheckFormat(kind, GfxResourceType::CubeTexture, format) ||
        (usage & kGfxUsageDepthStencil))
    {
        DebugPrintf("CGfxDevice: cube format %s (usage 0x%X) is not supported\n",
                    GfxFormatName(format), usage);
        return nullptr;
    }
    if ((kind || (usage & kGfxUsageDynamic)) && pool != GfxPool::Default)
        return nullptr;
    return new CGfxTexture(this, true, edge, edge, levels, usage, format, pool);
}

// Vertex and index buffers share one class. A vertex buffer carries its fvf and an unknown index
// format, an index buffer the reverse. SetStreamSource and SetIndices later ask IsIndexBuffer and
// refuse the wrong kind.
CGfxBuffer* CGfxDevice::CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t fvf,
                                           GfxPool pool)
{
    if (bytes == 0)
        return nullptr;
    return new CGfxBuffer(this, false, bytes, usage, pool, fvf, GfxFormat::Unknown);
}

CGfxBuffer* CGfxDevice::CreateIndexBuffer(uint32_t bytes, uint32_t usage, GfxFormat format,
                                          GfxPool pool)
{
    if (bytes == 0 || (format != GfxFormat::Index16 && format != GfxFormat::Index32))
        return nullptr;
    return new CGfxBuffer(this, true, bytes, usage, pool, 0, format);
}

// The array comes without a count, so it must end with an element whose Stream is 0xFF, or the
// walk runs past its end. Every element before that is checked first, so a bad one leaves no
// object behind. The fvf passed on is 0, whereas DeclarationForFvf passes an fvf and no elements.
CGfxVertexDeclaration* CGfxDevice::CreateVertexDeclaration(const GfxVertexElement* elements)
{
    if (!elements)
        return nullptr;
    for (const GfxVertexElement* e = elements; e->Stream != 0xFF; ++e)
    {
        if (e->Stream >= kGfxMaxStreams || CGfxVertexDeclaration::TypeSize(e->Type) == 0)
        {
            DebugPrintf("CGfxDevice: bad vertex element (stream %u, type %u)\n", e->Stream,
                        unsigned(e->Type));
            return nullptr;
        }
    }
    return new CGfxVertexDeclaration(this, elements, 0);
}

// The program is translated before an object is made, so a refused one costs only the locals. On
// null tokens the translator is not called and the message ends with an empty reason.
CGfxVertexShader* CGfxDevice::CreateVertexShader(const uint32_t* tokens, size_t tokenCount)
{
    std::string glsl;
    std::string error;
    GfxShaderInput inputs[kGfxShaderInputs];
    // These start out covering the whole constant range, and the translator gets their addresses
    // so that it can replace them. The shader keeps the result, which SetVertexShader compares
    // with the block last sent to decide whether the constants must go again.
    uint32_t first = 0, constants = kGfxMaxShaderConstants;
    if (!tokens || !CGfxShaderTranslator::Translate(tokens, tokenCount, m_Glsl, glsl, inputs,
                                                    &error, &first, &constants))
    {
        DebugPrintf("CGfxDevice: vertex program refused: %s\n", error.c_str());
        return nullptr;
    }
    // The tokens are copied into a vector of the shader's own, so the caller may free its array as
    // soon as this returns.
    return new CGfxVertexShader(this, std::vector<uint32_t>(tokens, tokens + tokenCount),
                                std::move(glsl), inputs, first, constants);
}

CGfxSurface* CGfxDevice::CreateRenderTarget(uint32_t width, uint32_t height, GfxFormat format)
{
    if (width == 0 || height == 0 || width > m_Caps.MaxTextureWidth ||
        height > m_Caps.MaxTextureHeight ||
        !GfxCheckFormat(kGfxUsageRenderTarget, GfxResourceType::Surface, format))
        return nullptr;
    return new CGfxSurface(this, nullptr, CGfxSurface::Kind::RenderTarget, format, width, height,
                           kGfxUsageRenderTarget, GfxPool::Default, 0, 0);
}

CGfxSurface* CGfxDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height,
                                                   GfxFormat format)
{
    if (width == 0 || height == 0 || width > m_Caps.MaxTextureWidth ||
        height > m_Caps.MaxTextureHeight || !GfxIsDepthFormat(format))
        return nullptr;
    return new CGfxSurface(this, nullptr, CGfxSurface::Kind::DepthStencil, format, width, height,
                           kGfxUsageDepthStencil, GfxPool::Default, 0, 0);
}

CGfxSurface* CGfxDevice::CreateOffscreenPlainSurface(uint32_t width, uint32_t height,
                                                     GfxFormat format, GfxPool pool)
{
    // The format need only be known and not a depth one. It is not put to GfxCheckFormat, and the
    // size is not held to the device limits as it is for the render and depth targets above.
    if (width == 0 || height == 0 || !GfxDescribeFormat(format).Known || GfxIsDepthFormat(format) ||
        pool == GfxPool::Managed)
        return nullptr;
    return new CGfxSurface(this, nullptr, CGfxSurface::Kind::OffscreenPlain, format, width, height,
                           0, pool, 0, 0);
}

// --- Surfaces and targets -----------------------------------------------------------------

CGfxSurface* CGfxDevice::GetBackBuffer()
{
    // The caller gets a reference of its own and must release it, as with GetRenderTarget and
    // GetDepthStencilSurface. Null comes back, with nothing to release, when there is no such
    // surface.
    if (m_BackBuffer)
        m_BackBuffer->AddRef();
    return m_BackBuffer;
}

CGfxSurface* CGfxDevice::GetRenderTarget(uint32_t index)
{
    if (index != 0 || !m_RenderTarget)
        return nullptr;
    m_RenderTarget->AddRef();
    return m_RenderTarget;
}

CGfxSurface* CGfxDevice::GetDepthStencilSurface()
{
    if (m_DepthStencil)
        m_DepthStencil->AddRef();
    return m_DepthStencil;
}

// There is one target, index 0, and it can be replaced but not unbound, since null is refused.
// Setting the surface already bound skips the exchange but still resets the viewport and scissor,
// so a caller that wants its own must set them after this call.
bool CGfxDevice::SetRenderTarget(uint32_t index, CGfxSurface* surface)
{
    if (!CheckThread("SetRenderTarget"))
        return false;
    if (index != 0 || !surface || GfxIsDepthFormat(surface->GetFormat()) ||
        !surface->IsRenderable())
    {
        DebugPrintf("CGfxDevice: not a render target\n");
        return false;
    }
    if (surface != m_RenderTarget)
    {
        // Comes before m_RenderTarget changes, so that draws held back for the old target are
        // dealt with while it is still the current one.
        DamageBarrier();
        // The new surface is referenced before the old one is released, so it survives even if the
        // old one was all that kept it alive.
        surface->AddRef();
        if (m_RenderTarget)
            m_RenderTarget->Release();
        m_RenderTarget = surface;
        m_Dirty |= kGfxDirtyFramebuffer;
    }
    // A new target is drawn whole.
    SetViewport(GfxViewport{0, 0, surface->GetWidth(), surface->GetHeight(), 0.0f, 1.0f});
    // A 256x128 target gets a viewport and a scissor from 0,0 to 256,128. Both setters compare
    // with the stored state first, so nothing is marked when the size is as before.
    SetScissorRect(surface->GetRect());
    return true;
}

// Unlike the render target, the depth surface may be null, which leaves the device without one.
// Viewport and scissor stay as they are.
bool CGfxDevice::SetDepthStencilSurface(CGfxSurface* surface)
{
    if (!CheckThread("SetDepthStencilSurface"))
        return false;
    if (surface && !GfxIsDepthFormat(surface->GetFormat()))
    {
        DebugPrintf("CGfxDevice: not a depth surface\n");
        return false;
    }
    if (surface == m_DepthStencil)
        return true;
    DamageBarrier();
    if (surface)
        surface->AddRef();
    if (m_DepthStencil)
        m_DepthStencil->Release();
    m_DepthStencil = surface;
    m_Dirty |= kGfxDirtyFramebuffer;
    // The stored values have not changed, but they are to be applied afresh to a surface that may
    // have another depth format or be absent.
    m_Dirty |= kGfxDirtyDepth | kGfxDirtyStencil | kGfxDirtyBias;
    return true;
}

// Copies without scaling or conversion: the formats must match, and the destination rectangle
// takes its size from the source one. UpdateTexture, GetRenderTargetData and the memory road of
// StretchRect all end up here.
bool CGfxDevice::UpdateSurface(CGfxSurface* source, const GfxRect* sourceRect,
                               CGfxSurface* destination, const int32_t* destinationPoint)
{
    if (!source || !destination || source->GetFormat() != destination->GetFormat())
    {
        DebugPrintf("CGfxDevice: UpdateSurface needs two surfaces of one format\n");
        return false;
    }
    const GfxRect from = sourceRect ? *sourceRect : source->GetRect();
    // With no point given, the pixels land at the position they had in the source, not at the
    // corner. A source rectangle of 16,8 to 48,24 goes to 16,8 to 48,24, or to 0,0 to 32,16 when
    // the point is 0,0.
    const int32_t x = destinationPoint ? destinationPoint[0] : from.Left;
    const int32_t y = destinationPoint ? destinationPoint[1] : from.Top;
    const GfxRect to{x, y, x + (from.Right - from.Left), y + (from.Bottom - from.Top)};
    // Memory-backed sources (the usual system-memory staging surface) go
    // straight from their memory; surfaces kept in GL are read out first.
    if (source->GetStorage() != CGfxSurface::Storage::Gpu)
        return destination->CopyRectFrom(*source, from, to);
    // An inverted rectangle counts as empty. Left 10 and Right 4 give -6, which becomes 0 rather
    // than wrapping to some four billion when made unsigned.
    const uint32_t width = uint32_t(std::max(0, from.Right - from.Left));
    const uint32_t height = uint32_t(std::max(0, from.Bottom - from.Top));
    const uint32_t pitch = GfxRowPitch(source->GetFormat(), width);
    std::vector<uint8_t> pixels(size_t(pitch) * GfxRowCount(source->GetFormat(), height));
    // Both calls use the same tightly sized buffer and pitch, and nothing is written if the read
    // failed.
    return source->ReadPixels(from, pixels.data(), pitch) &&
           destination->WritePixels(to, pixels.data(), pitch);
}

// Goes by the destination's levels. With a source of 256, 128 and 64 and a destination of 128 and
// 64, destination level 0 takes source level 1 and level 1 takes level 2. A failed copy stops the
// work, and the levels done before it stay changed.
bool CGfxDevice::UpdateTexture(CGfxTexture* source, CGfxTexture* destination)
{
    if (!source || !destination || source->GetFormat() != destination->GetFormat() ||
        source->IsCube() != destination->IsCube())
        return false;
    const uint32_t faces = source->IsCube() ? 6 : 1;
    for (uint32_t face = 0; face < faces; ++face)
    {
        for (uint32_t level = 0; level < destination->GetLevelCount(); ++level)
        {
            CGfxSurface* to = destination->Surface(face, level);
            // Levels pair up by size: the source may have more, larger levels.
            CGfxSurface* from = nullptr;
            for (uint32_t s = 0; s < source->GetLevelCount() && !from; ++s)
            {
                CGfxSurface* candidate = source->Surface(face, s);
                if (candidate->GetWidth() == to->GetWidth() &&
                    candidate->GetHeight() == to->GetHeight())
                    from = candidate;
            }
            // A destination level with no source level of its size is left as it was and does not
            // count as a failure.
            if (from && !UpdateSurface(from, nullptr, to, nullptr))
                return false;
        }
    }
    return true;
}

bool CGfxDevice::GetRenderTargetData(CGfxSurface* renderTarget, CGfxSurface* destination)
{
    if (!CheckThread("GetRenderTargetData"))
        return false;
    if (!renderTarget || !destination || !renderTarget->IsRenderable() ||
        renderTarget->GetWidth() != destination->GetWidth() ||
        renderTarget->GetHeight() != destination->GetHeight() ||
        renderTarget->GetFormat() != destination->GetFormat())
    {
        DebugPrintf("CGfxDevice: GetRenderTargetData needs a render target and a surface of its "
                    "size and format\n");
        return false;
    }
    return UpdateSurface(renderTarget, nullptr, destination, nullptr);
}

// Has two roads: a source that is not renderable is copied through UpdateSurface and cannot be
// scaled or converted, while a renderable one is blitted by GL, which can do both.
bool CGfxDevice::StretchRect(CGfxSurface* source, const GfxRect* sourceRect,
                             CGfxSurface* destination, const GfxRect* destinationRect,
                             GfxTextureFilter filter)
{
    if (!CheckThread("StretchRect"))
        return false;
    if (!source || !destination || !destination->IsRenderable() ||
        GfxIsDepthFormat(source->GetFormat()) || GfxIsDepthFormat(destination->GetFormat()))
        return false;
    const GfxRect from = sourceRect ? *sourceRect : source->GetRect();
    const GfxRect to = destinationRect ? *destinationRect : destination->GetRect();
    if (!source->IsRenderable())
    {
        // A memory surface of the same size and format is copied as it is.
        if (source->GetFormat() != destination->GetFormat() ||
            from.Right - from.Left != to.Right - to.Left ||
            from.Bottom - from.Top != to.Bottom - to.Top)
            return false;
        // The sizes were just found equal, so the corner is enough for UpdateSurface to arrive at
        // the same destination rectangle.
        const int32_t point[2] = {to.Left, to.Top};
        return UpdateSurface(source, &from, destination, point);
    }
    NoteTargetWrite(destination);
    const GLuint read = GetFramebuffer(source, nullptr);
    const GLuint draw = GetFramebuffer(destination, nullptr);
    if (!read || !draw)
        return false;
    m_Gl->BindReadFramebuffer(read);
    m_Gl->BindDrawFramebuffer(draw);
    // GL clips a blit to the scissor box of the draw framebuffer, so a scissor left on by earlier
    // drawing would cut the copy short.
    m_Gl->Enable(GL_SCISSOR_TEST, false);
    // Every filter but Point becomes linear. GL allows linear blits for colour only, which holds
    // here because depth formats were refused above.
    glBlitFramebuffer(from.Left, from.Top, from.Right, from.Bottom, to.Left, to.Top, to.Right,
                      to.Bottom, GL_COLOR_BUFFER_BIT,
                      filter == GfxTextureFilter::Point ? GL_NEAREST : GL_LINEAR);
    // The draw framebuffer and the scissor switch no longer match the state record, so both are
    // marked to be set again.
    m_Dirty |= kGfxDirtyFramebuffer;
    m_Dirty |= kGfxDirtyScissor;
    if (destination->GetContainer())
        destination->GetContainer()->OnLevelWritten(destination->GetLevel());
    return true;
}

bool CGfxDevice::ColorFill(CGfxSurface* surface, const GfxRect* rect, uint32_t color)
{
    if (!surface || GfxIsDepthFormat(surface->GetFormat()))
        return false;
    const GfxRect area = rect ? *rect : surface->GetRect();
    // Refusing empty and inverted areas here keeps the differences below positive, so they can be
    // made unsigned.
    if (area.Right <= area.Left || area.Bottom <= area.Top)
        return false;
    if (surface->IsRenderable())
    {
        if (!CheckThread("ColorFill"))
            return false;
        NoteTargetWrite(surface);
        const GLuint framebuffer = GetFramebuffer(surface, nullptr);
        if (!framebuffer)
            return false;
        m_Gl->BindDrawFramebuffer(framebuffer);
        // A clear ignores the viewport but obeys the scissor and the colour mask. The scissor
        // therefore confines it to the area, and the mask is opened so that every channel is
        // written whatever the caller's ColorWriteEnable says.
        m_Gl->Enable(GL_SCISSOR_TEST, true);
        m_Gl->Scissor(area.Left, area.Top, area.Right - area.Left, area.Bottom - area.Top);
        m_Gl->ColorMask(0xF);
        float rgba[4];
        GfxColorToFloats(color, rgba);
        glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        m_Dirty |= kGfxDirtyFramebuffer;
        m_Dirty |= kGfxDirtyScissor | kGfxDirtyColorMask;
        return true;
    }
    const uint32_t width = uint32_t(area.Right - area.Left);
    const uint32_t height = uint32_t(area.Bottom - area.Top);
    // Without a framebuffer the fill is made in memory: one ARGB word per pixel, encoded into the
    // surface's format and then written as an ordinary block of pixels.
    std::vector<uint32_t> argb(size_t(width) * height, color);
    const uint32_t pitch = GfxRowPitch(surface->GetFormat(), width);
    std::vector<uint8_t> pixels(size_t(pitch) * GfxRowCount(surface->GetFormat(), height));
    return GfxEncodePixels(surface->GetFormat(), argb.data(), width, width, height, nullptr,
                           pixels.data(), pitch) &&
           surface->WritePixels(area, pixels.data(), pitch);
}

bool CGfxDevice::ReadGlSurface(CGfxSurface* surface, const GfxRect& rect, uint8_t* destination,
                               uint32_t pitch)
{
    if (!IsDeviceThread())
        return false;
    // What is held is drawn before it is read; a read changes nothing.
    if ((surface == m_BackBuffer || surface == m_DepthStencil) && IsHolding() && !m_Held.empty())
        StopHolding();
    Tidy();
    const bool depth = GfxIsDepthFormat(surface->GetFormat());
    // A depth surface is attached with no colour beside it, and a colour surface with no depth.
    const GLuint framebuffer =
        depth ? GetFramebuffer(nullptr, surface) : GetFramebuffer(surface, nullptr);
    if (!framebuffer)
        return false;
    m_Gl->BindReadFramebuffer(framebuffer);
    GfxGlFormat gl;
    if (!GfxGetGlFormat(surface->GetFormat(), false, gl))
        return false;
    const GLsizei width = rect.Right - rect.Left;
    const GLsizei height = rect.Bottom - rect.Top;
    if (gl.Expand)
    {
        std::vector<uint32_t> argb(size_t(width) * size_t(height));
        // This pairing of format and type yields words laid out as 0xAARRGGBB, so opaque red reads
        // as 0xFFFF0000. That is the ARGB layout GfxEncodePixels is also given in ColorFill.
        glReadPixels(rect.Left, rect.Top, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     argb.data());
        return GfxEncodePixels(surface->GetFormat(), argb.data(), uint32_t(width), uint32_t(width),
                               uint32_t(height), nullptr, destination, pitch);
    }
    const uint32_t bytesPerPixel = GfxDescribeFormat(surface->GetFormat()).BytesPerPixel;
    // GL counts the row length in pixels, not bytes: a pitch of 1024 at 4 bytes per pixel gives
    // 256. The pitch should be a whole number of pixels, as the division drops any remainder.
    glPixelStorei(GL_PACK_ROW_LENGTH, GLint(pitch / bytesPerPixel));
    glReadPixels(rect.Left, rect.Top, width, height, gl.Format, gl.Type, destination);
    // The setting is global to the context. The expanding branch above reads into tightly packed
    // rows and depends on finding it at 0.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    return true;
}

} // namespace platform
