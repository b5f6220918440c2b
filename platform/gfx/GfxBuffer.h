#pragma once

#include "platform/gfx/GfxResource.h"
#include "platform/gfx/GfxSleepLock.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace platform
{

// Vertex or index data (one class for both kinds). The bytes are kept in memory (locks of any kind
// read and write them, from any thread) and the changed range goes to the GL buffer before the next
// draw that uses it. A discarding lock lets GL start a fresh buffer so that draws still in flight
// keep theirs.
class alignas(64) CGfxBuffer : public CGfxResource
{
public:
    // size 0 locks from offset to the end.
    bool Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
    bool Unlock();
    // Unlock when only the first `written` bytes of the locked range were
    // written: only those go to GL (a pool that locks the rest of its
    // buffer and fills a little of it uploads that little).
    bool Unlock(uint32_t written);
    bool IsLocked() const { return m_Locked; }
    uint32_t GetSize() const { return uint32_t(m_Data.size()); }
    uint32_t GetUsage() const { return m_Usage; }
    bool IsIndexBuffer() const { return m_IndexBuffer; }
    // Index buffers: Index16 or Index32.
    GfxFormat GetIndexFormat() const { return m_IndexFormat; }
    // Vertex buffers: the flexible vertex format given at creation (may be 0).
    uint32_t GetFvf() const { return m_Fvf; }

    // --- Used by the device layer ---------------------------------------------
    CGfxBuffer(CGfxDevice* device, bool indexBuffer, uint32_t size, uint32_t usage, GfxPool pool,
               uint32_t fvf, GfxFormat indexFormat);
    ~CGfxBuffer() override;
    // Device thread: GL buffer with every change uploaded; 0 on failure.
    // Inline for the draw of an unchanged buffer, which every stream of
    // every draw asks.
    uint32_t PrepareForDraw()
    {
        if (m_Device && m_Current.load(std::memory_order_acquire))
            return m_GlBuffer;
        return Upload();
    }
    const uint8_t* GetData() const { return m_Data.data(); }
    void ReleaseGl();

protected:
    void DetachFromDevice() override;

private:
    // PrepareForDraw of a buffer whose GL store lacks a change.
    uint32_t Upload();

    // First, beside the base's members, what binding the buffer and a draw
    // of it unchanged read: one cache line in all (the class is aligned to
    // one).
    bool m_IndexBuffer;
    // Set by the device thread once the GL buffer holds every change; a lock
    // that changes the bytes clears it. A draw of an unchanged buffer takes
    // no lock.
    std::atomic<bool> m_Current{false};
    uint32_t m_GlBuffer = 0;
    GfxFormat m_IndexFormat;
    uint32_t m_Usage;
    uint32_t m_Fvf;
    std::vector<uint8_t> m_Data;
    // Guards the bytes' bookkeeping below and the uploads: Lock, Unlock and
    // Upload take it, from whichever thread calls them.
    CGfxSleepLock m_Guard;
    bool m_Locked = false;
    uint32_t m_LockOffset = 0;
    uint32_t m_LockSize = 0;
    uint32_t m_LockFlags = 0;
    uint32_t m_DirtyBegin = 0;
    uint32_t m_DirtyEnd = 0; // empty when equal to begin
    bool m_Orphan = false;
    // Every write since the last upload promised not to touch bytes a draw
    // still reads (no-overwrite locks of a dynamic buffer).
    bool m_NoOverwrite = false;
};

} // namespace platform
