#pragma once

#include <cstdint>

namespace platform
{

class CGfxGlState;

// How per-draw uniform data reaches GL.
enum class GfxUniformStreaming : uint8_t
{
    Automatic,    // Renamed on software rasterizers, else Ranges
    Ranges,       // one ring buffer, each upload bound by range
    Renamed,      // a store per block, written again from its start on each upload
    MappedRanges, // as Ranges, each upload mapping its range for the copy
};

// Uniform data that changes from draw to draw (world-view and normal matrix,
// material, pixel colours, vs.1.1 constant registers) is streamed through one
// buffer: each upload takes the next aligned range, written without waiting,
// and is bound to its block by range, so no draw still in flight ever reads a
// range being rewritten. When the ring is full, writing starts again at the
// front of another store and every range bound before then must be pushed
// again (GetWraps tells).
// - Where the driver can keep a buffer mapped while it draws from it (buffer
//   storage), the ring's stores stay mapped and an upload is a copy and a
//   bind. A few stores take turns; a store is written again only after the
//   draws that read it have finished (a fence set when writing left it), so
//   its memory is reused rather than replaced.
// - Elsewhere each upload maps its range (MappedRanges), and a full store is
//   orphaned (the driver keeps the old one for the draws that read it).
// Software rasterizers take the Renamed form instead (see
// GfxUniformStreaming). Device thread only.
class CGfxUniformRing
{
public:
    CGfxUniformRing() = default;
    ~CGfxUniformRing();
    CGfxUniformRing(const CGfxUniformRing&) = delete;
    CGfxUniformRing& operator=(const CGfxUniformRing&) = delete;

    // `bytes` of store; ranges start on GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT.
    bool Create(CGfxGlState* gl, uint32_t bytes, GfxUniformStreaming mode);
    void Destroy();
    // Copies `bytes` of data into the next range and binds that range to
    // uniform block binding `binding`. Returns the bytes the range took
    // (with its alignment), 0 when it cannot be done.
    // Inline: a draw's blocks come here.
    uint32_t Push(uint32_t binding, const void* data, uint32_t bytes)
    {
        if (bytes == 0 || binding >= kMaxBindings)
            return 0;
        return m_Mode == GfxUniformStreaming::Renamed ? PushRenamed(binding, data, bytes)
                                                      : PushRange(binding, data, bytes);
    }

    // How often the ring started again at the front.
    uint64_t GetWraps() const { return m_Wraps; }
    uint32_t GetAlignment() const { return m_Alignment; }
    GfxUniformStreaming GetMode() const { return m_Mode; }
    // Whether the ring's stores stay mapped (Ranges on a driver with buffer
    // storage).
    bool IsPersistent() const { return m_pMapped != nullptr; }

private:
    static constexpr uint32_t kStores = 3;
    struct Store
    {
        uint32_t Buffer = 0;
        uint8_t* Mapped = nullptr; // while it stays mapped
        void* Fence = nullptr;     // set when writing left it (a GLsync)
    };

    // Makes the store the ring writes to, created on first use; false when
    // GL could not make it.
    bool UseStore(uint32_t index);
    bool CreateStore(Store& store);
    void DeleteStore(Store& store);
    // Starts again at the front of the next store.
    bool Wrap();
    uint32_t PushRange(uint32_t binding, const void* data, uint32_t bytes);
    uint32_t PushRenamed(uint32_t binding, const void* data, uint32_t bytes);

    CGfxGlState* m_Gl = nullptr;
    GfxUniformStreaming m_Mode = GfxUniformStreaming::Ranges;
    Store m_Stores[kStores];
    uint32_t m_Current = 0;
    // The current store's buffer and mapping.
    uint32_t m_Buffer = 0;
    uint8_t* m_pMapped = nullptr;
    uint32_t m_Size = 0;
    uint32_t m_Used = 0;
    uint32_t m_Alignment = 256;
    uint64_t m_Wraps = 0;
    static constexpr uint32_t kMaxBindings = 8;
    // Renamed: blocks this small are written into a store of
    // kQueuedStoreBytes (see PushRenamed).
    static constexpr uint32_t kQueuedWriteBytes = 320;
    static constexpr uint32_t kQueuedStoreBytes = 512;
    struct Slot
    {
        uint32_t Buffer = 0;
        uint32_t Size = 0;
    };
    Slot m_Slots[kMaxBindings];
    uint32_t m_BoundSlots[kMaxBindings] = {};
};

} // namespace platform
