#pragma once

#include "platform/gfx/GfxResource.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform
{

class CGfxSurface;

// A 2D or cube texture with its mip levels. Level 0 is the largest; each level
// is a CGfxSurface. Textures of the default pool that are render targets are
// drawn into through their level 0 (or a cube face's level 0); with automatic
// mipmaps the lower levels are rebuilt before the texture is next sampled.
// On a cache line of its own: what binding it and drawing with it read (the
// reference count, the pool, the kind, PrepareForDraw's flags and name) then
// lies in that one line.
class alignas(64) CGfxTexture final : public CGfxResource
{
public:
    bool IsCube() const { return m_Cube; }
    GfxFormat GetFormat() const { return m_Format; }
    uint32_t GetUsage() const { return m_Usage; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    uint32_t GetLevelCount() const { return m_LevelCount; }
    bool GetLevelDesc(uint32_t level, GfxSurfaceDesc& desc) const;

    // A level's surface, with a reference for the caller (null when the level
    // or face does not exist).
    CGfxSurface* GetSurfaceLevel(uint32_t level);
    CGfxSurface* GetCubeMapSurface(GfxCubeFace face, uint32_t level);

    bool LockRect(uint32_t level, GfxLockedRect& locked, const GfxRect* rect, uint32_t flags);
    bool UnlockRect(uint32_t level);
    bool LockCubeRect(GfxCubeFace face, uint32_t level, GfxLockedRect& locked, const GfxRect* rect,
                      uint32_t flags);
    bool UnlockCubeRect(GfxCubeFace face, uint32_t level);

    // --- Used by the device layer ---------------------------------------------
    CGfxTexture(CGfxDevice* device, bool cube, uint32_t width, uint32_t height, uint32_t levels,
                uint32_t usage, GfxFormat format, GfxPool pool);
    ~CGfxTexture() override;

    CGfxSurface* Surface(uint32_t face, uint32_t level) const;
    uint32_t GetGlTexture() const { return m_GlTexture; }
    // Device thread: creates the GL texture and its levels (no upload).
    bool EnsureGl();
    // Device thread: GL texture ready to sample, changes uploaded, P8 levels
    // expanded with `palette` (re-expanded when `paletteStamp` differs from
    // the one they were expanded with), automatic mipmaps rebuilt.
    // Inline for a texture with nothing to do, as most draws find it.
    uint32_t PrepareForDraw(const void* palette, uint64_t paletteStamp)
    {
        if (m_GlTexture && !m_UploadAll && !m_MipsStale &&
            (m_Format != GfxFormat::P8 || paletteStamp == m_PaletteStamp) &&
            !m_UploadPending.load(std::memory_order_acquire))
            return m_GlTexture;
        return Prepare(palette, paletteStamp);
    }
    void OnLevelWritten(uint32_t level);
    // Any thread: a level has changes waiting for GL (see PrepareForDraw).
    void MarkUploadPending() { m_UploadPending.store(true, std::memory_order_release); }
    // Device thread: gives up the GL texture; memory copies stay.
    void ReleaseGl();

protected:
    void DetachFromDevice() override;

private:
    // PrepareForDraw of a texture with something to create, upload, expand
    // or rebuild.
    uint32_t Prepare(const void* palette, uint64_t paletteStamp);
    // What the GL texture is counted as in the device's memory figure: every
    // face with its mip chain (a third more than the top levels).
    int64_t GlMemoryBytes() const;

    // First, beside the base's members, what SetTexture and PrepareForDraw
    // read of a texture that has nothing to do: one cache line in all.
    bool m_Cube;
    bool m_MipsStale = false;
    bool m_UploadAll = false;
    // Set when a level gets changes for GL, so that a draw looks at the
    // levels only when one of them has some.
    std::atomic<bool> m_UploadPending{false};
    GfxFormat m_Format;
    uint32_t m_GlTexture = 0;
    uint64_t m_PaletteStamp = 0;
    uint32_t m_Usage;
    uint32_t m_Width;
    uint32_t m_Height;
    uint32_t m_LevelCount;
    uint32_t m_GlLevels; // levels GL holds (all of them with automatic mipmaps)
    std::vector<std::unique_ptr<CGfxSurface>> m_Surfaces; // face-major
};

} // namespace platform
