/*
 * Keeps a buffer's bytes in memory and brings a GL buffer up to date with them when a draw needs
 * it. Lock hands out a pointer into the memory copy, Unlock records the range written, and Upload
 * sends that range. m_Current tells PrepareForDraw whether it may skip Upload; the dirty range,
 * orphan and no-overwrite flags tell Upload how to send the bytes.
 */
#include "platform/gfx/GfxBuffer.h"

#include "platform/gfx/GfxGl.h"

#include "platform/DebugPrint.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxDeviceInternal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace platform
{

CGfxBuffer::CGfxBuffer(CGfxDevice* device, bool indexBuffer, uint32_t size, uint32_t usage,
                       GfxPool pool, uint32_t fvf, GfxFormat indexFormat)
    : CGfxResource(device, pool, nullptr), m_IndexBuffer(indexBuffer), m_IndexFormat(indexFormat),
      m_Usage(usage), m_Fvf(fvf), m_Data(size, 0), m_DirtyBegin(0), m_DirtyEnd(size)
{
    m_BlocksReset = pool == GfxPool::Default;
}

CGfxBuffer::~CGfxBuffer()
{
    if (m_Device && m_GlBuffer)
    {
        m_Device->AddGpuMemory(-int64_t(m_Data.size()));
        m_Device->DeleteGlObject(CGfxDevice::GlObject::Buffer, m_GlBuffer);
    }
}

void CGfxBuffer::DetachFromDevice()
{
    // Must come before the pointer is cleared, because ReleaseGl still reports to the device.
    ReleaseGl();
    m_Device = nullptr;
}

void CGfxBuffer::ReleaseGl()
{
    if (!m_GlBuffer)
        return;
    if (m_Device)
    {
        m_Device->ForgetBuffer(m_GlBuffer);
        m_Device->AddGpuMemory(-int64_t(m_Data.size()));
    }
    glDeleteBuffers(1, &m_GlBuffer);
    m_GlBuffer = 0;
    m_Current.store(false, std::memory_order_relaxed);
    // The memory copy survives, so marking all of it dirty lets the next Upload rebuild the GL
    // buffer in full.
    m_DirtyBegin = 0;
    m_DirtyEnd = uint32_t(m_Data.size());
}

bool CGfxBuffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags)
{
    if (!data)
        return false;
    *data = nullptr;
    std::lock_guard<CGfxSleepLock> guard(m_Guard);
    if (m_Locked)
    {
        DebugPrintf("CGfxBuffer: buffer is already locked\n");
        return false;
    }
    const uint32_t total = uint32_t(m_Data.size());
    if (size == 0)
        size = offset <= total ? total - offset : 0;
    // Subtracting from total avoids the overflow that offset + size could have. In a 100-byte
    // buffer, offset 80 allows at most 20 bytes, and offset 100 with size 0 is refused as empty.
    if (offset > total || size > total - offset || (size == 0 && total != 0))
    {
        DebugPrintf("CGfxBuffer: lock of %u bytes at %u is outside the %u-byte buffer\n", size,
                    offset, total);
        return false;
    }
    m_Locked = true;
    m_LockOffset = offset;
    m_LockSize = size;
    m_LockFlags = flags;
    // Discard counts only for dynamic buffers. The memory copy keeps its old bytes; only the GL
    // store is replaced, at the next Upload.
    if ((flags & kGfxLockDiscard) && (m_Usage & kGfxUsageDynamic))
    {
        m_Orphan = true;
        m_Current.store(false, std::memory_order_release);
    }
    *data = m_Data.data() + offset;
    return true;
}

bool CGfxBuffer::Unlock()
{
    return Unlock(UINT32_MAX);
}

bool CGfxBuffer::Unlock(uint32_t written)
{
    std::lock_guard<CGfxSleepLock> guard(m_Guard);
    if (!m_Locked)
    {
        DebugPrintf("CGfxBuffer: unlock without a lock\n");
        return false;
    }
    m_Locked = false;
    // The clamp lets the plain Unlock pass UINT32_MAX for "everything locked". Locking 1000 bytes
    // at 200 and writing 48 marks 200 to 248.
    const uint32_t size = std::min(written, m_LockSize);
    if (!(m_LockFlags & kGfxLockReadOnly) && size > 0)
    {
        const bool noOverwrite =
            (m_LockFlags & kGfxLockNoOverwrite) && (m_Usage & kGfxUsageDynamic) != 0;
        // One ordinary write spoils the promise for the whole pending range: after it the range is
        // not empty and the flag is false, so later no-overwrite locks cannot set it again until
        // an upload empties the range.
        m_NoOverwrite = (m_DirtyBegin == m_DirtyEnd || m_NoOverwrite) && noOverwrite;
        GfxGrowRange(m_DirtyBegin, m_DirtyEnd, m_LockOffset, m_LockOffset + size);
        m_Current.store(false, std::memory_order_release);
    }
    return true;
}

uint32_t CGfxBuffer::Upload()
{
    if (!m_Device)
        return 0;
    std::lock_guard<CGfxSleepLock> guard(m_Guard);
    const GLenum target = m_IndexBuffer ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
    const GLenum hint = (m_Usage & kGfxUsageDynamic) ? GL_STREAM_DRAW : GL_STATIC_DRAW;
    // The first upload sends the whole memory copy, which covers any pending range or discard, so
    // those are cleared.
    if (!m_GlBuffer)
    {
        glGenBuffers(1, &m_GlBuffer);
        m_Device->BindGlBuffer(target, m_GlBuffer);
        glBufferData(target, GLsizeiptr(m_Data.size()), m_Data.data(), hint);
        m_Device->AddGpuMemory(int64_t(m_Data.size()));
        m_Device->CountBufferUpload(m_Data.size());
        m_DirtyBegin = m_DirtyEnd = 0;
        m_Orphan = false;
        m_NoOverwrite = false;
        m_Current.store(m_GlBuffer != 0, std::memory_order_relaxed);
        return m_GlBuffer;
    }
    if (m_DirtyBegin == m_DirtyEnd && !m_Orphan)
    {
        m_Current.store(true, std::memory_order_relaxed);
        return m_GlBuffer;
    }
    m_Device->BindGlBuffer(target, m_GlBuffer);
    if (m_Orphan)
    {
        // Null data gives the buffer name a new store, while draws already issued keep the old
        // one.
        glBufferData(target, GLsizeiptr(m_Data.size()), nullptr, hint);
        m_Orphan = false;
        // A fresh buffer holds nothing: the whole locked range must go.
        if (m_DirtyBegin == m_DirtyEnd)
        {
            m_DirtyBegin = 0;
            m_DirtyEnd = uint32_t(m_Data.size());
        }
    }
    if (m_DirtyEnd > m_DirtyBegin)
    {
        const GLsizeiptr bytes = GLsizeiptr(m_DirtyEnd - m_DirtyBegin);
        // Bytes no draw still reads are written without waiting on the
        // draws, as the no-overwrite lock promised. (A plain sub-data write
        // into a buffer in use makes Mesa's threaded drivers stage it, and
        // the no-op driver of Mesa 22 fails there for writes over 320 bytes.)
        void* range = m_NoOverwrite
                          ? glMapBufferRange(target, GLintptr(m_DirtyBegin), bytes,
                                             GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT |
                                                 GL_MAP_INVALIDATE_RANGE_BIT)
                          : nullptr;
        // A failed mapping gives null and falls back to the sub-data write, so the bytes go out
        // either way.
        if (range)
        {
            std::memcpy(range, m_Data.data() + m_DirtyBegin, size_t(bytes));
            glUnmapBuffer(target);
        }
        else
        {
            glBufferSubData(target, GLintptr(m_DirtyBegin), bytes, m_Data.data() + m_DirtyBegin);
        }
        m_Device->CountBufferUpload(m_DirtyEnd - m_DirtyBegin);
    }
    // Reset only after the copy, which reads the range; an empty range also lets the next Unlock
    // start a new no-overwrite promise.
    m_DirtyBegin = m_DirtyEnd = 0;
    m_NoOverwrite = false;
    m_Current.store(true, std::memory_order_relaxed);
    return m_GlBuffer;
}

} // namespace platform
