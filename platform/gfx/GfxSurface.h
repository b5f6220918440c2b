#pragma once

#include "platform/gfx/GfxResource.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform
{

class CGfxTexture;

// A 2D image: a level (or cube-face level) of a texture, a render target, a
// depth-stencil surface or an offscreen plain surface. Pixels are in the
// surface's own format, rows top to bottom.
//
// Where the pixels live follows the pool: system-memory and scratch surfaces
// only in memory; managed and dynamic ones in memory with a GL copy updated
// before the next draw; the others (render targets, depth, default-pool
// textures) in GL, with a staging copy only while an update made off the
// device's thread waits for it.
class CGfxSurface final : public CGfxResource
{
public:
    enum class Kind : uint8_t
    {
        TextureLevel,
        RenderTarget,
        DepthStencil,
        OffscreenPlain,
    };

    bool GetDesc(GfxSurfaceDesc& desc) const;
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    // The whole surface as a rectangle.
    GfxRect GetRect() const { return GfxRect{0, 0, int32_t(m_Width), int32_t(m_Height)}; }
    GfxFormat GetFormat() const { return m_Format; }
    uint32_t GetUsage() const { return m_Usage; }
    Kind GetKind() const { return m_Kind; }
    // The texture whose level this is, or null. Adds no reference.
    CGfxTexture* GetContainer() const { return m_Container; }
    uint32_t GetLevel() const { return m_Level; }
    uint32_t GetFace() const { return m_Face; }

    // Locks a rectangle (null: the whole surface) for the CPU. Block formats
    // need rectangles on 4-texel boundaries. Render targets and depth
    // surfaces lock on the device's thread only (their pixels are read back;
    // kGfxLockDiscard skips that). Default-pool textures that are not
    // dynamic cannot be locked; fill them with the device's UpdateSurface.
    // A refused lock leaves `locked` as it was.
    bool LockRect(GfxLockedRect& locked, const GfxRect* rect, uint32_t flags);
    bool UnlockRect();
    bool IsLocked() const { return m_Locked; }

    // Copies pixels (in the surface's format) into a rectangle. Any thread.
    bool WritePixels(const GfxRect& rect, const uint8_t* source, uint32_t pitch);
    // Copies a rectangle of a memory-backed surface of the same format
    // straight from its memory; false (nothing done) when `source` keeps its
    // pixels in GL or the rectangle is outside it. Any thread.
    bool CopyRectFrom(CGfxSurface& source, const GfxRect& from, const GfxRect& to);
    // Copies a rectangle's pixels out. Surfaces held in GL read on the
    // device's thread only.
    bool ReadPixels(const GfxRect& rect, uint8_t* destination, uint32_t pitch);

    // --- Used by the device layer ---------------------------------------------
    CGfxSurface(CGfxDevice* device, CGfxTexture* container, Kind kind, GfxFormat format,
                uint32_t width, uint32_t height, uint32_t usage, GfxPool pool, uint32_t level,
                uint32_t face);
    ~CGfxSurface() override;

    enum class Storage : uint8_t
    {
        Cpu,      // memory only
        Shadowed, // memory, copied to GL when changed
        Gpu,      // GL, staging while an update waits
    };
    Storage GetStorage() const { return m_Storage; }
    // GL texture holding the pixels (the container's for a texture level).
    uint32_t GetGlTexture() const;
    uint32_t GetGlTarget() const;
    // Device thread: makes sure the GL texture exists (standalone surfaces).
    bool EnsureGl();
    // Device thread: sends waiting changes to GL. `palette` expands P8.
    void UploadPending(const void* palette, bool force);
    bool HasPendingUpload() const { return m_DirtyValid; }
    // Counts the writes of pixels from the CPU side (writes, copies from
    // memory, unlocks of write locks); draws, clears and blits are the
    // device's to follow.
    uint32_t GetCpuWriteCount() const { return m_CpuWrites; }
    // Device thread: a standalone surface gives up its GL texture.
    void ReleaseGl();
    bool IsRenderable() const;

protected:
    void DetachFromDevice() override;

private:
    friend class CGfxTexture;
    bool ValidRect(const GfxRect& rect) const;
    bool CreateOwnTexture();
    void EnsureStorage();
    uint8_t* StorageAt(int32_t x, int32_t y);
    void MarkDirty(const GfxRect& rect);
    bool WritePixelsLocked(const GfxRect& rect, const uint8_t* source, uint32_t pitch);
    bool UploadRect(const GfxRect& rect, const uint8_t* data, uint32_t pitch, const void* palette);

    Kind m_Kind;
    Storage m_Storage;
    CGfxTexture* m_Container;
    GfxFormat m_Format;
    uint32_t m_Width;
    uint32_t m_Height;
    uint32_t m_Usage;
    uint32_t m_Level;
    uint32_t m_Face;
    uint32_t m_GlTexture = 0; // standalone surfaces only

    mutable std::mutex m_Mutex;
    std::vector<uint8_t> m_Pixels; // storage or staging, tightly packed
    uint32_t m_Pitch;
    GfxRect m_Dirty;
    std::atomic<bool> m_DirtyValid{false};
    std::atomic<uint32_t> m_CpuWrites{0};

    bool m_Locked = false;
    uint32_t m_LockFlags = 0;
    GfxRect m_LockRect;
    std::vector<uint8_t> m_LockBuffer; // read-back of a GL surface while locked
};

} // namespace platform
