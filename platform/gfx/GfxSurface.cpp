/*
 * Keeps one 2D image in CPU memory, in an OpenGL texture, or in both, and moves pixels between the
 * two. The storage mode picked in the constructor decides the path: memory alone, memory with a
 * dirty rectangle that UploadPending later sends to GL, or GL itself with a staging copy when a
 * write cannot go straight there. WritePixels, CopyRectFrom and the unlock of a GL surface meet in
 * WritePixelsLocked, and texel uploads end in UploadRect. The surface mutex guards the pixel
 * memory, the dirty rectangle and the lock state, and UploadRect relies on its caller to hold it
 * on the device's thread.
 */
#include "platform/gfx/GfxSurface.h"

#include "platform/gfx/GfxGl.h"

#include "platform/DebugPrint.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxFormat.h"
#include "platform/gfx/GfxPixels.h"
#include "platform/gfx/GfxTexture.h"

#include <algorithm>
#include <cstring>

namespace platform
{
namespace
{
GfxRect Union(const GfxRect& a, const GfxRect& b)
{
    // The result is the bounding box of both: (0,0)-(4,4) and (8,8)-(12,12) give (0,0)-(12,12),
    // including texels that neither rectangle covers.
    return GfxRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                   std::max(a.Bottom, b.Bottom)};
}
} // namespace

CGfxSurface::CGfxSurface(CGfxDevice* device, CGfxTexture* container, Kind kind, GfxFormat format,
                         uint32_t width, uint32_t height, uint32_t usage, GfxPool pool,
                         uint32_t level, uint32_t face)
    : CGfxResource(device, pool, container), m_Kind(kind), m_Container(container), m_Format(format),
      m_Width(width), m_Height(height), m_Usage(usage), m_Level(level), m_Face(face),
      m_Pitch(GfxRowPitch(format, width))
{
    // The order of the tests matters: a system-memory or scratch surface stays in memory even if
    // its usage says dynamic. A P8 level is shadowed in any other pool because its indices must
    // stay at hand, to be expanded again when UploadPending is forced with another palette.
    if (pool == GfxPool::SystemMem || pool == GfxPool::Scratch || kind == Kind::OffscreenPlain)
        m_Storage = Storage::Cpu;
    else if (kind == Kind::TextureLevel &&
             (pool == GfxPool::Managed || (usage & kGfxUsageDynamic) || format == GfxFormat::P8))
        m_Storage = Storage::Shadowed;
    else
        m_Storage = Storage::Gpu;
    m_BlocksReset = !container && pool == GfxPool::Default;
}

CGfxSurface::~CGfxSurface()
{
    // After DetachFromDevice the device pointer is null and the GL name already released, so a
    // surface that outlives its device does nothing here. Otherwise the GL name is handed to the
    // device, not deleted directly as ReleaseGl does.
    if (m_Device)
    {
        m_Device->ForgetSurface(this);
        if (m_GlTexture)
            m_Device->DeleteGlObject(CGfxDevice::GlObject::Texture, m_GlTexture);
    }
}

void CGfxSurface::DetachFromDevice()
{
    // ReleaseGl still needs m_Device to take the texture's bytes off the memory count, so the
    // pointer is cleared after it.
    ReleaseGl();
    m_Device = nullptr;
}

void CGfxSurface::ReleaseGl()
{
    if (m_GlTexture)
    {
        glDeleteTextures(1, &m_GlTexture);
        m_GlTexture = 0;
        // Takes back the amount that CreateOwnTexture added, so both must compute the size from
        // the same format, width and height.
        if (m_Device)
            m_Device->AddGpuMemory(-int64_t(GfxSurfaceBytes(m_Format, m_Width, m_Height)));
    }
}

bool CGfxSurface::GetDesc(GfxSurfaceDesc& desc) const
{
    desc.Format = m_Format;
    desc.Type = GfxResourceType::Surface;
    desc.Usage = m_Usage;
    desc.Pool = m_Pool;
    desc.Width = m_Width;
    desc.Height = m_Height;
    return true;
}

bool CGfxSurface::IsRenderable() const
{
    if (m_Kind == Kind::RenderTarget || m_Kind == Kind::DepthStencil)
        return true;
    // Of a texture's levels, just level 0 of a render-target texture qualifies. ReadPixels uses
    // this to decide whether a GL-held surface can be read back.
    return m_Kind == Kind::TextureLevel && (m_Usage & kGfxUsageRenderTarget) && m_Level == 0;
}

uint32_t CGfxSurface::GetGlTexture() const
{
    // A texture level owns no GL name; m_GlTexture stays 0 there and the container's texture is
    // used.
    return m_Container ? m_Container->GetGlTexture() : m_GlTexture;
}

uint32_t CGfxSurface::GetGlTarget() const
{
    // GL numbers the six face targets consecutively from positive X, so face 2 gives positive Y.
    // This is the target for image calls; binding takes GL_TEXTURE_CUBE_MAP instead, as UploadRect
    // does.
    if (m_Container && m_Container->IsCube())
        return GL_TEXTURE_CUBE_MAP_POSITIVE_X + m_Face;
    return GL_TEXTURE_2D;
}

bool CGfxSurface::ValidRect(const GfxRect& rect) const
{
    // Empty and inverted rectangles are refused too, so code past this check can cast the
    // differences of the edges to unsigned.
    if (rect.Left < 0 || rect.Top < 0 || rect.Right > int32_t(m_Width) ||
        rect.Bottom > int32_t(m_Height) || rect.Left >= rect.Right || rect.Top >= rect.Bottom)
        return false;
    if (GfxIsBlockFormat(m_Format))
    {
        // A right or bottom edge may also lie on the surface's own edge, where the last block is
        // partly outside. On a surface 10 texels wide, Right may be 8 or 10 but not 9.
        auto edgeOk = [](int32_t v, uint32_t limit) { return v % 4 == 0 || v == int32_t(limit); };
        return rect.Left % 4 == 0 && rect.Top % 4 == 0 && edgeOk(rect.Right, m_Width) &&
               edgeOk(rect.Bottom, m_Height);
    }
    // Two neighbouring texels share their colour data in these formats, so a rectangle has to
    // start on an even column.
    if (GfxDescribeFormat(m_Format).Yuv)
        return rect.Left % 2 == 0;
    return true;
}

void CGfxSurface::EnsureStorage()
{
    // Memory is allocated on first use and starts zeroed, so reading a memory-backed surface that
    // was never written gives zeros.
    if (m_Pixels.empty())
        m_Pixels.assign(size_t(GfxSurfaceBytes(m_Format, m_Width, m_Height)), 0);
}

uint8_t* CGfxSurface::StorageAt(int32_t x, int32_t y)
{
    // For block formats BytesPerPixel is the size of a whole 4x4 block, and m_Pitch is the length
    // of a row of blocks. Texel (4,8) is therefore one block into the third block row: 2 * m_Pitch
    // + BytesPerPixel. The divisions round down, so the address is that of the block holding the
    // texel.
    const GfxFormatInfo& info = GfxDescribeFormat(m_Format);
    if (info.Block)
        return m_Pixels.data() + size_t(y / 4) * m_Pitch + size_t(x / 4) * info.BytesPerPixel;
    if (info.Yuv)
        return m_Pixels.data() + size_t(y) * m_Pitch + size_t(x) * 2;
    return m_Pixels.data() + size_t(y) * m_Pitch + size_t(x) * info.BytesPerPixel;
}

void CGfxSurface::MarkDirty(const GfxRect& rect)
{
    ++m_CpuWrites;
    // Without the valid flag m_Dirty is left over from an earlier upload, so it is replaced, not
    // merged.
    m_Dirty = m_DirtyValid ? Union(m_Dirty, rect) : rect;
    m_DirtyValid = true;
    // The container has to hear of the change, since the dirty rectangle itself is kept here in
    // the level.
    if (m_Container)
        m_Container->MarkUploadPending();
}

bool CGfxSurface::LockRect(GfxLockedRect& locked, const GfxRect* rect, uint32_t flags)
{
    // The device is told before m_Mutex is taken. The mutex is not recursive, so a call from there
    // into a locking method of this surface would deadlock if the two steps were swapped.
    const GfxRect area = rect ? *rect : GetRect();
    if (m_Device && !(flags & kGfxLockReadOnly))
        m_Device->BeforeSurfaceWrite(this);
    std::lock_guard<std::mutex> guard(m_Mutex);
    if (m_Locked)
    {
        DebugPrintf("CGfxSurface: surface is already locked\n");
        return false;
    }
    if (!ValidRect(area))
    {
        DebugPrintf("CGfxSurface: bad lock rectangle (%d,%d)-(%d,%d) on %ux%u %s\n", area.Left,
                    area.Top, area.Right, area.Bottom, m_Width, m_Height, GfxFormatName(m_Format));
        return false;
    }
    if (m_Storage == Storage::Gpu)
    {
        if (m_Kind == Kind::TextureLevel && !(m_Usage & kGfxUsageRenderTarget))
        {
            DebugPrintf("CGfxSurface: a default-pool texture that is not dynamic cannot be "
                        "locked\n");
            return false;
        }
        if (!m_Device || !m_Device->IsDeviceThread())
        {
            DebugPrintf("CGfxSurface: render targets and depth surfaces lock on the device's "
                        "thread only\n");
            return false;
        }
        const uint32_t width = uint32_t(area.Right - area.Left);
        const uint32_t height = uint32_t(area.Bottom - area.Top);
        const uint32_t pitch = GfxRowPitch(m_Format, width);
        // The buffer holds just the locked rectangle, with its own tight pitch. With the discard
        // flag it stays zeroed, and as unlocking writes back the whole rectangle, texels the
        // caller leaves alone become zero.
        m_LockBuffer.assign(size_t(pitch) * GfxRowCount(m_Format, height), 0);
        if (!(flags & kGfxLockDiscard))
        {
            // m_Mutex is held during this call, so ReadGlSurface must not enter a method of this
            // surface that takes it.
            if (!m_Device->ReadGlSurface(this, area, m_LockBuffer.data(), pitch))
            {
                m_LockBuffer.clear();
                return false;
            }
        }
        locked.Bits = m_LockBuffer.data();
        locked.Pitch = int32_t(pitch);
    }
    else
    {
        EnsureStorage();
        // The caller gets a pointer into the surface's own memory, with the pitch of the full
        // surface. The mutex is released on return; from then on m_Locked is what keeps
        // UploadPending from sending half-written pixels.
        locked.Bits = StorageAt(area.Left, area.Top);
        locked.Pitch = int32_t(m_Pitch);
    }
    m_Locked = true;
    // UnlockRect takes no arguments, so the flags and rectangle are remembered for it.
    m_LockFlags = flags;
    m_LockRect = area;
    return true;
}

bool CGfxSurface::UnlockRect()
{
    std::unique_lock<std::mutex> guard(m_Mutex);
    if (!m_Locked)
    {
        DebugPrintf("CGfxSurface: unlock without a lock\n");
        return false;
    }
    m_Locked = false;
    const bool wrote = !(m_LockFlags & kGfxLockReadOnly);
    if (m_Storage == Storage::Gpu)
    {
        std::vector<uint8_t> buffer;
        // The pixels move to a local buffer and the mutex is released because WritePixels takes
        // the same mutex again. The pointer given out by LockRect is dead after this.
        buffer.swap(m_LockBuffer);
        guard.unlock();
        if (!wrote)
            return true;
        // Must be the same calculation as in LockRect, which laid out the buffer with this pitch.
        const uint32_t pitch = GfxRowPitch(m_Format, uint32_t(m_LockRect.Right - m_LockRect.Left));
        return WritePixels(m_LockRect, buffer.data(), pitch);
    }
    // A shadowed surface was written in place, so noting the rectangle is enough and UploadPending
    // sends it later. A memory-only surface has no GL copy to bring up to date.
    if (wrote && m_Storage == Storage::Shadowed)
        MarkDirty(m_LockRect);
    return true;
}

bool CGfxSurface::WritePixels(const GfxRect& rect, const uint8_t* source, uint32_t pitch)
{
    if (m_Device)
        m_Device->BeforeSurfaceWrite(this);
    std::lock_guard<std::mutex> guard(m_Mutex);
    return WritePixelsLocked(rect, source, pitch);
}

bool CGfxSurface::CopyRectFrom(CGfxSurface& source, const GfxRect& from, const GfxRect& to)
{
    // The same mutex must not be given to std::scoped_lock twice, so copying within one surface is
    // refused before the lock.
    if (&source == this)
        return false;
    if (m_Device)
        m_Device->BeforeSurfaceWrite(this);
    // Both at once, so that two copies the other way round cannot deadlock.
    std::scoped_lock guard(source.m_Mutex, m_Mutex);
    if (source.m_Storage == Storage::Gpu || !source.ValidRect(from))
        return false;
    source.EnsureStorage();
    // Just the corner of `from` is used here. The extent comes from `to`, so the two rectangles
    // must have the same size and the surfaces the same format.
    return WritePixelsLocked(to, source.StorageAt(from.Left, from.Top), source.m_Pitch);
}

// Surface mutex held.
bool CGfxSurface::WritePixelsLocked(const GfxRect& rect, const uint8_t* source, uint32_t pitch)
{
    if (!ValidRect(rect))
    {
        DebugPrintf("CGfxSurface: bad write rectangle (%d,%d)-(%d,%d)\n", rect.Left, rect.Top,
                    rect.Right, rect.Bottom);
        return false;
    }
    ++m_CpuWrites;
    const uint32_t width = uint32_t(rect.Right - rect.Left);
    const uint32_t rowBytes = GfxRowPitch(m_Format, width);
    const uint32_t rows = GfxRowCount(m_Format, uint32_t(rect.Bottom - rect.Top));
    // A direct upload is allowed only while no staged change waits. Otherwise the older staged
    // pixels would be uploaded later, over the newer ones, so the write joins the staging copy
    // instead.
    if (m_Storage == Storage::Gpu && m_Device && m_Device->IsDeviceThread() && !m_DirtyValid)
    {
        // Straight to GL: no staging copy is kept.
        return UploadRect(rect, source, pitch, nullptr);
    }
    EnsureStorage();
    const GfxFormatInfo& info = GfxDescribeFormat(m_Format);
    // For block formats `rows` counts rows of blocks, each 4 texel lines apart: a rectangle 16
    // lines high is copied as 4 rows at offsets 0, 4, 8 and 12.
    const int32_t rowStep = info.Block ? 4 : 1;
    for (uint32_t row = 0; row < rows; ++row)
        std::memcpy(StorageAt(rect.Left, rect.Top + int32_t(row) * rowStep),
                    source + size_t(row) * pitch, rowBytes);
    // A GL-held surface written off the device's thread also gets here, and its pixels wait in
    // m_Pixels for UploadPending.
    if (m_Storage != Storage::Cpu)
        MarkDirty(rect);
    return true;
}

bool CGfxSurface::ReadPixels(const GfxRect& rect, uint8_t* destination, uint32_t pitch)
{
    std::unique_lock<std::mutex> guard(m_Mutex);
    if (!ValidRect(rect))
        return false;
    const uint32_t rowBytes = GfxRowPitch(m_Format, uint32_t(rect.Right - rect.Left));
    const uint32_t rows = GfxRowCount(m_Format, uint32_t(rect.Bottom - rect.Top));
    if (m_Storage != Storage::Gpu)
    {
        EnsureStorage();
        const int32_t rowStep = GfxIsBlockFormat(m_Format) ? 4 : 1;
        for (uint32_t row = 0; row < rows; ++row)
            std::memcpy(destination + size_t(row) * pitch,
                        StorageAt(rect.Left, rect.Top + int32_t(row) * rowStep), rowBytes);
        return true;
    }
    // The rest goes through the device and touches no pixel memory, so the mutex is not kept
    // across the GL read.
    guard.unlock();
    if (!IsRenderable())
    {
        DebugPrintf("CGfxSurface: a default-pool texture cannot be read\n");
        return false;
    }
    if (!m_Device || !m_Device->IsDeviceThread())
    {
        DebugPrintf("CGfxSurface: render targets are read on the device's thread only\n");
        return false;
    }
    return m_Device->ReadGlSurface(this, rect, destination, pitch);
}

bool CGfxSurface::EnsureGl()
{
    if (m_Container)
        return m_Container->EnsureGl();
    return m_GlTexture || CreateOwnTexture();
}

bool CGfxSurface::CreateOwnTexture()
{
    // Memory-only surfaces never get a GL texture, so EnsureGl returns false for them.
    if (!m_Device || m_Storage == Storage::Cpu)
        return false;
    GfxGlFormat gl;
    if (!GfxGetGlFormat(m_Format, m_Device->GetCaps().CompressedTexturesNative, gl))
        return false;
    glGenTextures(1, &m_GlTexture);
    m_Device->BindUploadTexture(GL_TEXTURE_2D, m_GlTexture);
    // GL's default maximum level is far above 0, and a texture with one level would then count as
    // incomplete under a mipmapping filter. Limiting the range to level 0 avoids that.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Null data allocates the image without filling it, so its contents are undefined until
    // something is uploaded or drawn.
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(gl.InternalFormat), GLsizei(m_Width), GLsizei(m_Height), 0,
                 gl.Format, gl.Type, nullptr);
    m_Device->AddGpuMemory(int64_t(GfxSurfaceBytes(m_Format, m_Width, m_Height)));
    return true;
}

void CGfxSurface::UploadPending(const void* palette, bool force)
{
    std::lock_guard<std::mutex> guard(m_Mutex);
    // The dirty rectangle of a locked surface is kept, so the change goes out with a call made
    // after the unlock.
    if (m_Locked || m_Storage == Storage::Cpu)
        return;
    // A forced upload sends the whole image again even if no texel changed, as P8 needs after a
    // palette change. With no pixel memory there is nothing to send.
    if (force && !m_Pixels.empty())
        MarkDirty(GetRect());
    if (!m_DirtyValid)
        return;
    GfxRect rect = m_Dirty;
    m_DirtyValid = false;
    if (GfxIsBlockFormat(m_Format))
    {
        // Whole rows of blocks keep compressed uploads contiguous.
        rect.Left = 0;
        rect.Right = int32_t(m_Width);
        rect.Top &= ~3;
        // Clamping keeps the rectangle inside a surface whose height is no multiple of 4: with
        // height 10, Bottom 10 rounds up to 12 and comes back to 10.
        rect.Bottom = std::min(int32_t(m_Height), (rect.Bottom + 3) & ~3);
    }
    else if (GfxDescribeFormat(m_Format).Yuv)
    {
        // Widens to whole texel pairs: Right 3 becomes 4, while Right 5 on a surface 5 wide
        // becomes 6 and is clamped back to 5.
        rect.Left &= ~1;
        rect.Right = std::min(int32_t(m_Width), (rect.Right + 1) & ~1);
    }
    UploadRect(rect, StorageAt(rect.Left, rect.Top), m_Pitch, palette);
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    if (m_Storage == Storage::Gpu)
        std::vector<uint8_t>().swap(m_Pixels); // staging is done with
}

// Device thread, surface mutex held.
bool CGfxSurface::UploadRect(const GfxRect& rect, const uint8_t* data, uint32_t pitch,
                             const void* palette)
{
    if (!m_Device)
        return false;
    if (!EnsureGl())
        return false;
    GfxGlFormat gl;
    if (!GfxGetGlFormat(m_Format, m_Device->GetCaps().CompressedTexturesNative, gl))
        return false;
    const uint32_t width = uint32_t(rect.Right - rect.Left);
    const uint32_t height = uint32_t(rect.Bottom - rect.Top);
    const uint32_t target = GetGlTarget();
    m_Device->BindUploadTexture(
        m_Container && m_Container->IsCube() ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, GetGlTexture());
    const GLint level = GLint(m_Level);
    uint64_t bytes = 0;
    if (gl.Compressed)
    {
        const uint32_t rows = GfxRowCount(m_Format, height);
        std::vector<uint8_t> packed;
        const uint8_t* source = data;
        const uint32_t rowBytes = GfxRowPitch(m_Format, width);
        // The compressed upload is given no row length, so its block rows must follow each other
        // without gaps. A rectangle narrower than the surface is packed into a temporary first;
        // one of full width goes out as it lies.
        if (pitch != rowBytes)
        {
            packed.resize(size_t(rowBytes) * rows);
            for (uint32_t r = 0; r < rows; ++r)
                std::memcpy(packed.data() + size_t(r) * rowBytes, data + size_t(r) * pitch,
                            rowBytes);
            source = packed.data();
        }
        bytes = uint64_t(rowBytes) * rows;
        glCompressedTexSubImage2D(target, level, rect.Left, rect.Top, GLsizei(width),
                                  GLsizei(height), gl.InternalFormat, GLsizei(bytes), source);
    }
    else if (gl.Expand)
    {
        // GL gets 32-bit words here because the format is expanded on the way. The palette is
        // needed just for palettized pixels.
        std::vector<uint32_t> argb(size_t(width) * height);
        if (!GfxDecodePixels(m_Format, data, pitch, width, height,
                             static_cast<const GfxPaletteEntry*>(palette), argb.data(), width))
            return false;
        bytes = argb.size() * 4;
        glTexSubImage2D(target, level, rect.Left, rect.Top, GLsizei(width), GLsizei(height),
                        gl.Format, gl.Type, argb.data());
    }
    else
    {
        const uint32_t bpp = GfxDescribeFormat(m_Format).BytesPerPixel;
        // GL counts the row length in pixels, not bytes: a pitch of 256 at 4 bytes per pixel gives
        // 64. It is set back to 0 below because the setting is global and would skew later uploads
        // of tight rows.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(pitch / bpp));
        bytes = uint64_t(width) * height * bpp;
        glTexSubImage2D(target, level, rect.Left, rect.Top, GLsizei(width), GLsizei(height),
                        gl.Format, gl.Type, data);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    // Counts the bytes handed to GL, not those stored: an expanded 64x64 image of one byte per
    // pixel counts as 16384, not 4096.
    m_Device->CountTextureUpload(bytes);
    if (m_Container)
        m_Container->OnLevelWritten(m_Level);
    return true;
}

} // namespace platform
