#include "platform/gfx/GfxUniformRing.h"

#include "platform/gfx/GfxGl.h"

#include "platform/gfx/GfxGlState.h"

#include "platform/DebugPrint.h"

#include <algorithm>
#include <cstring>

namespace platform
{

CGfxUniformRing::~CGfxUniformRing()
{
    Destroy();
}

bool CGfxUniformRing::Create(CGfxGlState* gl, uint32_t bytes, GfxUniformStreaming mode)
{
    Destroy();
    m_Gl = gl;
    m_Mode = mode;
    if (m_Mode == GfxUniformStreaming::Automatic)
    {
        // On Mesa's software rasterizer a ring bound by range measured five
        // times slower than a store per block (about 20 ms against 3.5 ms
        // for 2,000 draws that each change the world matrix and material;
        // the time goes to copies inside the draw), so software
        // rasterizers get a store per block.
        m_Mode =
            GfxIsSoftwareRasterizer() ? GfxUniformStreaming::Renamed : GfxUniformStreaming::Ranges;
    }
    if (m_Mode == GfxUniformStreaming::Renamed)
        return true;
    GLint alignment = 0;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
    m_Alignment = uint32_t(std::max(alignment, 16));
    // Room for every streamed block of one draw, whatever the alignment.
    m_Size = std::max(bytes, 8192u + m_Alignment * 4);
    if (m_Mode == GfxUniformStreaming::Ranges && epoxy_gl_version() < 44 &&
        !epoxy_has_gl_extension("GL_ARB_buffer_storage"))
        m_Mode = GfxUniformStreaming::MappedRanges;
    m_Used = 0;
    return UseStore(0);
}

bool CGfxUniformRing::CreateStore(Store& store)
{
    glGenBuffers(1, &store.Buffer);
    if (!store.Buffer)
        return false;
    m_Gl->BindBuffer(GL_UNIFORM_BUFFER, store.Buffer);
    if (m_Mode == GfxUniformStreaming::Ranges)
    {
        // Coherent: a copy into the mapping is seen by every draw issued
        // after it, with no flush or barrier.
        constexpr GLbitfield kFlags =
            GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
        glBufferStorage(GL_UNIFORM_BUFFER, GLsizeiptr(m_Size), nullptr, kFlags);
        store.Mapped = static_cast<uint8_t*>(
            glMapBufferRange(GL_UNIFORM_BUFFER, 0, GLsizeiptr(m_Size), kFlags));
        if (store.Mapped)
            return true;
        // Storage that cannot stay mapped: map per upload from now on (on a
        // new buffer, as the storage of this one cannot change).
        DebugPrintf("CGfxUniformRing: The driver cannot keep the uniform ring mapped; mapping "
                    "each upload instead\n");
        m_Mode = GfxUniformStreaming::MappedRanges;
        DeleteStore(store);
        glGenBuffers(1, &store.Buffer);
        if (!store.Buffer)
            return false;
        m_Gl->BindBuffer(GL_UNIFORM_BUFFER, store.Buffer);
    }
    glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(m_Size), nullptr, GL_STREAM_DRAW);
    return true;
}

void CGfxUniformRing::DeleteStore(Store& store)
{
    if (store.Fence)
        glDeleteSync(static_cast<GLsync>(store.Fence));
    // Deleting a buffer also ends its mapping; the driver keeps its memory
    // while draws still read it.
    if (store.Buffer)
    {
        m_Gl->ForgetBuffer(store.Buffer);
        glDeleteBuffers(1, &store.Buffer);
    }
    store = Store{};
}

bool CGfxUniformRing::UseStore(uint32_t index)
{
    Store& store = m_Stores[index];
    if (store.Fence)
    {
        // The draws that read this store were issued a whole ring of stores
        // ago; they are normally long finished. Should they not finish (a
        // hung or lost device), a new store takes this one's place.
        const GLsync fence = static_cast<GLsync>(store.Fence);
        GLenum waited = GL_TIMEOUT_EXPIRED;
        for (int tries = 0; tries < 4 && waited == GL_TIMEOUT_EXPIRED; ++tries)
            waited = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 500000000);
        glDeleteSync(fence);
        store.Fence = nullptr;
        if (waited != GL_ALREADY_SIGNALED && waited != GL_CONDITION_SATISFIED)
            DeleteStore(store);
    }
    if (!store.Buffer && !CreateStore(store))
    {
        DeleteStore(store);
        m_Buffer = 0;
        m_pMapped = nullptr;
        return false;
    }
    m_Current = index;
    m_Buffer = store.Buffer;
    m_pMapped = store.Mapped;
    return true;
}

bool CGfxUniformRing::Wrap()
{
    m_Used = 0;
    ++m_Wraps;
    if (!m_pMapped)
    {
        m_Gl->BindBuffer(GL_UNIFORM_BUFFER, m_Buffer);
        glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(m_Size), nullptr, GL_STREAM_DRAW);
        return true;
    }
    // Every draw that reads the store being left has been issued: the
    // blocks of the next draw go again into the next store.
    m_Stores[m_Current].Fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    return UseStore((m_Current + 1) % kStores);
}

void CGfxUniformRing::Destroy()
{
    if (!m_Gl)
        return;
    for (Store& store : m_Stores)
        DeleteStore(store);
    m_Current = 0;
    m_Buffer = 0;
    m_pMapped = nullptr;
    for (Slot& slot : m_Slots)
    {
        if (slot.Buffer)
        {
            m_Gl->ForgetBuffer(slot.Buffer);
            glDeleteBuffers(1, &slot.Buffer);
        }
        slot = Slot{};
    }
    for (uint32_t& bound : m_BoundSlots)
        bound = 0;
}

uint32_t CGfxUniformRing::PushRange(uint32_t binding, const void* data, uint32_t bytes)
{
    if (!m_Buffer || bytes > m_Size)
        return 0;
    if (m_Used + bytes > m_Size && !Wrap())
        return 0;
    const uint32_t taken = (bytes + m_Alignment - 1) / m_Alignment * m_Alignment;
    // The generic binding follows the ranged bind below; the cache learns it
    // here (without a GL call once it knows).
    m_Gl->BindBuffer(GL_UNIFORM_BUFFER, m_Buffer);
    if (m_pMapped)
    {
        std::memcpy(m_pMapped + m_Used, data, bytes);
    }
    else
    {
        // Nothing reads this range yet, so the driver need not wait for
        // earlier draws (which a plain sub-data write into a buffer in use can
        // make it do).
        void* range = glMapBufferRange(GL_UNIFORM_BUFFER, GLintptr(m_Used), GLsizeiptr(bytes),
                                       GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT |
                                           GL_MAP_INVALIDATE_RANGE_BIT);
        if (range)
        {
            std::memcpy(range, data, bytes);
            glUnmapBuffer(GL_UNIFORM_BUFFER);
        }
        else
        {
            glBufferSubData(GL_UNIFORM_BUFFER, GLintptr(m_Used), GLsizeiptr(bytes), data);
        }
    }
    glBindBufferRange(GL_UNIFORM_BUFFER, binding, m_Buffer, GLintptr(m_Used), GLsizeiptr(bytes));
    m_Used = std::min(m_Size, m_Used + taken);
    return taken;
}

// On the draw road: marked hot, as CONTRIBUTING.md's benchmark notes say.
[[gnu::hot]] uint32_t CGfxUniformRing::PushRenamed(uint32_t binding, const void* data,
                                                   uint32_t bytes)
{
    // Each block has a store of its own, written from its start. A block of
    // up to kQueuedWriteBytes lives in a store kept larger than it, so that
    // no write covers the whole store: Mesa's threaded drivers (the no-op
    // driver among them) queue such a small write with the draws, where a
    // write over a whole store still in use makes them allocate fresh
    // storage, about 2,500 instructions a draw. A larger block replaces its
    // store whole, which the driver answers with fresh memory when a draw
    // still reads the old one. llvmpipe takes both writes alike.
    Slot& slot = m_Slots[binding];
    if (!slot.Buffer)
        glGenBuffers(1, &slot.Buffer);
    m_Gl->BindBuffer(GL_UNIFORM_BUFFER, slot.Buffer);
    const uint32_t storeBytes = bytes <= kQueuedWriteBytes ? kQueuedStoreBytes : bytes;
    if (slot.Size != storeBytes)
    {
        if (storeBytes == bytes)
        {
            glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(bytes), data, GL_STREAM_DRAW);
        }
        else
        {
            // The whole store holds defined bytes from the start, so that
            // the later writes over its front never cover all it holds.
            uint8_t store[kQueuedStoreBytes] = {};
            std::memcpy(store, data, bytes);
            glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(storeBytes), store, GL_STREAM_DRAW);
        }
        slot.Size = storeBytes;
    }
    else
    {
        glBufferSubData(GL_UNIFORM_BUFFER, 0, GLsizeiptr(bytes), data);
    }
    if (m_BoundSlots[binding] != slot.Buffer)
    {
        glBindBufferBase(GL_UNIFORM_BUFFER, binding, slot.Buffer);
        m_BoundSlots[binding] = slot.Buffer;
    }
    return bytes;
}

} // namespace platform
