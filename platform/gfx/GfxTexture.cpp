/*
 * Keeps a texture as a set of per-level memory surfaces plus one GL texture that is created only
 * when first needed. The constructor fixes the level counts and builds the surfaces; locks and
 * level lookups go through Surface to reach them. At draw time Prepare calls EnsureGl, has changed
 * surfaces upload themselves, then rebuilds automatic mipmaps. Flags for pending uploads, a full
 * upload and stale mipmaps, together with the palette stamp, decide how much of that work is done.
 * ReleaseGl drops only the GL side, so a later Prepare can build it again.
 */
#include "platform/gfx/GfxTexture.h"

#include "platform/gfx/GfxGl.h"

#include "platform/DebugPrint.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxFormat.h"
#include "platform/gfx/GfxSurface.h"

#include <algorithm>

namespace platform
{
namespace
{
// Counts levels down to 1x1, holding the shorter edge at 1 while the longer one keeps halving:
// 256x64 gives 9 levels, the last three being 4x1, 2x1 and 1x1.
uint32_t FullChain(uint32_t width, uint32_t height)
{
    uint32_t levels = 1;
    while (width > 1 || height > 1)
    {
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        ++levels;
    }
    return levels;
}
} // namespace

CGfxTexture::CGfxTexture(CGfxDevice* device, bool cube, uint32_t width, uint32_t height,
                         uint32_t levels, uint32_t usage, GfxFormat format, GfxPool pool)
    : CGfxResource(device, pool, nullptr), m_Cube(cube), m_Format(format), m_Usage(usage),
      m_Width(width), m_Height(cube ? width : height)
{
    const uint32_t chain = FullChain(m_Width, m_Height);
    // Zero asks for the full chain, and a larger request than the chain is cut to it, so no level
    // repeats the 1x1 size.
    m_LevelCount = levels == 0 ? chain : std::min(levels, chain);
    if (usage & kGfxUsageAutoGenMipmap)
    {
        // With automatic mipmaps only level 0 gets a surface callers can reach; GL still holds the
        // whole chain, whose lower levels come from glGenerateMipmap.
        m_LevelCount = 1;
        m_GlLevels = chain;
    }
    else
    {
        m_GlLevels = m_LevelCount;
    }
    const uint32_t faces = cube ? 6 : 1;
    // The push order is what Surface indexes by: with 3 levels, face 2 level 1 is entry 2 * 3 + 1
    // = 7.
    for (uint32_t face = 0; face < faces; ++face)
    {
        uint32_t w = m_Width;
        uint32_t h = m_Height;
        for (uint32_t level = 0; level < m_LevelCount; ++level)
        {
            m_Surfaces.push_back(
                std::make_unique<CGfxSurface>(device, this, CGfxSurface::Kind::TextureLevel, format,
                                              w, h, usage, pool, level, face));
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
    }
    m_BlocksReset = pool == GfxPool::Default;
}

CGfxTexture::~CGfxTexture()
{
    m_Surfaces.clear();
    // After DetachFromDevice both members are cleared, so the memory figure is not reduced twice.
    if (m_Device && m_GlTexture)
    {
        m_Device->AddGpuMemory(-GlMemoryBytes());
        m_Device->DeleteGlObject(CGfxDevice::GlObject::Texture, m_GlTexture);
    }
}

int64_t CGfxTexture::GlMemoryBytes() const
{
    // A full mip chain adds up to about 4/3 of its top level (1 + 1/4 + 1/16 ...), so a top level
    // of 262144 bytes counts as 349525. The same estimate is used for shorter chains. It depends
    // only on values set in the constructor, so what is subtracted later equals what EnsureGl
    // added.
    return int64_t(GfxSurfaceBytes(m_Format, m_Width, m_Height) * (m_Cube ? 6 : 1) * 4 / 3);
}

void CGfxTexture::DetachFromDevice()
{
    // Must run before m_Device is cleared, because ReleaseGl needs the device to forget the
    // surfaces and correct the memory figure.
    ReleaseGl();
    for (auto& surface : m_Surfaces)
        surface->DetachFromDevice();
    m_Device = nullptr;
}

void CGfxTexture::ReleaseGl()
{
    if (!m_GlTexture)
        return;
    if (m_Device)
    {
        for (auto& surface : m_Surfaces)
            m_Device->ForgetSurface(surface.get());
        m_Device->AddGpuMemory(-GlMemoryBytes());
    }
    glDeleteTextures(1, &m_GlTexture);
    m_GlTexture = 0;
}

bool CGfxTexture::GetLevelDesc(uint32_t level, GfxSurfaceDesc& desc) const
{
    if (level >= m_LevelCount)
        return false;
    m_Surfaces[level]->GetDesc(desc);
    return true;
}

// Returns a borrowed pointer, without a reference, or null when the face or level is out of range.
// A 2D texture has only face 0.
CGfxSurface* CGfxTexture::Surface(uint32_t face, uint32_t level) const
{
    if (level >= m_LevelCount || face >= (m_Cube ? 6u : 1u))
        return nullptr;
    return m_Surfaces[face * m_LevelCount + level].get();
}

// The reference is taken on the texture, not the surface: the texture owns its surfaces, so
// keeping it alive keeps the returned pointer valid. Cube textures answer null here.
CGfxSurface* CGfxTexture::GetSurfaceLevel(uint32_t level)
{
    CGfxSurface* surface = m_Cube ? nullptr : Surface(0, level);
    if (surface)
        AddRef();
    return surface;
}

CGfxSurface* CGfxTexture::GetCubeMapSurface(GfxCubeFace face, uint32_t level)
{
    CGfxSurface* surface = m_Cube ? Surface(uint32_t(face), level) : nullptr;
    if (surface)
        AddRef();
    return surface;
}

bool CGfxTexture::LockRect(uint32_t level, GfxLockedRect& locked, const GfxRect* rect,
                           uint32_t flags)
{
    CGfxSurface* surface = m_Cube ? nullptr : Surface(0, level);
    return surface && surface->LockRect(locked, rect, flags);
}

bool CGfxTexture::UnlockRect(uint32_t level)
{
    CGfxSurface* surface = m_Cube ? nullptr : Surface(0, level);
    return surface && surface->UnlockRect();
}

bool CGfxTexture::LockCubeRect(GfxCubeFace face, uint32_t level, GfxLockedRect& locked,
                               const GfxRect* rect, uint32_t flags)
{
    CGfxSurface* surface = m_Cube ? Surface(uint32_t(face), level) : nullptr;
    return surface && surface->LockRect(locked, rect, flags);
}

bool CGfxTexture::UnlockCubeRect(GfxCubeFace face, uint32_t level)
{
    CGfxSurface* surface = m_Cube ? Surface(uint32_t(face), level) : nullptr;
    return surface && surface->UnlockRect();
}

bool CGfxTexture::EnsureGl()
{
    if (m_GlTexture)
        return true;
    // System-memory and scratch textures never get a GL texture, so Prepare returns 0 for them.
    if (!m_Device || m_Pool == GfxPool::SystemMem || m_Pool == GfxPool::Scratch)
        return false;
    GfxGlFormat gl;
    if (!GfxGetGlFormat(m_Format, m_Device->GetCaps().CompressedTexturesNative, gl))
        return false;
    const GLenum bindTarget = m_Cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    glGenTextures(1, &m_GlTexture);
    m_Device->BindUploadTexture(bindTarget, m_GlTexture);
    glTexParameteri(bindTarget, GL_TEXTURE_BASE_LEVEL, 0);
    // GL's default maximum level is far above a short chain, and mipmapped sampling would then
    // treat the texture as incomplete.
    glTexParameteri(bindTarget, GL_TEXTURE_MAX_LEVEL, GLint(m_GlLevels - 1));
    glTexParameteriv(bindTarget, GL_TEXTURE_SWIZZLE_RGBA, gl.Swizzle);
    std::vector<uint8_t> zeros;
    const uint32_t faces = m_Cube ? 6 : 1;
    for (uint32_t face = 0; face < faces; ++face)
    {
        const GLenum target = m_Cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
        uint32_t w = m_Width;
        uint32_t h = m_Height;
        for (uint32_t level = 0; level < m_GlLevels; ++level)
        {
            if (gl.Compressed)
            {
                const size_t bytes = size_t(GfxSurfaceBytes(m_Format, w, h));
                // Level 0 is the largest, so the buffer grows once and serves the smaller levels
                // and other faces too.
                if (zeros.size() < bytes)
                    zeros.resize(bytes, 0);
                glCompressedTexImage2D(target, GLint(level), gl.InternalFormat, GLsizei(w),
                                       GLsizei(h), 0, GLsizei(bytes), zeros.data());
            }
            else
            {
                glTexImage2D(target, GLint(level), GLint(gl.InternalFormat), GLsizei(w), GLsizei(h),
                             0, gl.Format, gl.Type, nullptr);
            }
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
    }
    m_Device->AddGpuMemory(GlMemoryBytes());
    // Memory copies go to the new texture before it is next drawn.
    m_UploadAll = true;
    return true;
}

uint32_t CGfxTexture::Prepare(const void* palette, uint64_t paletteStamp)
{
    if (!EnsureGl())
        return 0;
    // P8 texels are expanded through the palette, so a new stamp makes every level out of date
    // even if its indices did not change.
    const bool all = m_UploadAll || (m_Format == GfxFormat::P8 && paletteStamp != m_PaletteStamp);
    m_UploadAll = false;
    // Cleared before the levels are looked at: a change marked meanwhile on
    // another thread sets it again and is taken at the next draw. Read
    // first, as most draws find nothing pending and a locked exchange on
    // every draw costs more than the rest of this function.
    const bool pending = m_UploadPending.load(std::memory_order_acquire) &&
                         m_UploadPending.exchange(false, std::memory_order_acq_rel);
    if (pending || all)
    {
        bool waiting = false;
        for (auto& surface : m_Surfaces)
        {
            if (all || surface->HasPendingUpload())
                surface->UploadPending(palette, all);
            // A level locked right now keeps its changes for a later draw.
            waiting = waiting || surface->HasPendingUpload();
        }
        // The exchange above consumed the flag, so it is set again; otherwise PrepareForDraw would
        // take its short path and the held-back changes would never be looked at.
        if (waiting)
            MarkUploadPending();
    }
    if (m_Format == GfxFormat::P8)
        m_PaletteStamp = paletteStamp;
    // Comes after the upload loop so the lower levels are built from the new level 0 contents.
    if (m_MipsStale)
    {
        m_MipsStale = false;
        const GLenum bindTarget = m_Cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        m_Device->BindUploadTexture(bindTarget, m_GlTexture);
        glGenerateMipmap(bindTarget);
    }
    return m_GlTexture;
}

void CGfxTexture::OnLevelWritten(uint32_t level)
{
    // Other levels are not a source for the rebuild, and a chain of one level has nothing below it
    // to rebuild.
    if (level == 0 && (m_Usage & kGfxUsageAutoGenMipmap) && m_GlLevels > 1)
        m_MipsStale = true;
}

} // namespace platform
