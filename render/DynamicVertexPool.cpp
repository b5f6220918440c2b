/*
 * Collects geometry written by the CPU into dynamic buffers and draws it in as few calls as it
 * can. In the vertex pool, Reserve hands out memory in buffers that stay locked and records a
 * batch; Flush unlocks them, draws the batches in order and locks again, either behind what was
 * drawn or from the start with a discard. GetFilledEnd gives the next free element to both, so
 * batches lie end to end. The index pool has no batches: its caller locks, writes, unlocks and
 * draws for itself, and it wraps to the start with a discard when the room runs out.
 */
#include "render/DynamicVertexPool.h"

#include "platform/gfx/GfxBuffer.h"
#include "platform/gfx/GfxDevice.h"
#include "render/BufferInterface.h"
#include "render/D3DRasterizer.h"

#include <algorithm>

namespace
{
constexpr uint32_t kDynamicUsage = platform::kGfxUsageDynamic | platform::kGfxUsageWriteOnly;
} // namespace

// ---------------------------------------------------------------------------
// CDynamicVertexPool

CDynamicVertexPool::CDynamicVertexPool(CD3DRasterizer* rasterizer, CBufferInterface* format,
                                       CShaderInterface* shader, uint32_t vertexCapacity,
                                       uint32_t indexCapacity,
                                       platform::GfxPrimitiveType primitiveType)
    : m_pRasterizer(rasterizer), m_pShader(shader), m_pFormat(format),
      m_Stride(format ? format->GetStride() : 0), m_PrimitiveType(primitiveType),
      m_bList(uint32_t(primitiveType) >= 1 && uint32_t(primitiveType) <= 4 ? 1 : 0)
{
    platform::CGfxDevice* device = rasterizer ? rasterizer->GetGfxDevice() : nullptr;
    if (!device || !format || !m_Stride || !vertexCapacity)
        return;
    // The capacity is set only after this succeeds, so an early return leaves it 0.
    m_pVertexBuffer = device->CreateVertexBuffer(m_Stride * vertexCapacity, kDynamicUsage,
                                                 format->GetFVF(), platform::GfxPool::Default);
    if (!m_pVertexBuffer)
        return;
    m_VertexCapacity = vertexCapacity;
    if (indexCapacity)
    {
        m_pIndexBuffer =
            device->CreateIndexBuffer(2 * indexCapacity, kDynamicUsage,
                                      platform::GfxFormat::Index16, platform::GfxPool::Default);
        // Without an index buffer the index capacity stays 0, so Reserve refuses requests that
        // want indices but still serves those that want vertices alone.
        if (m_pIndexBuffer)
            m_IndexCapacity = indexCapacity;
    }
    // The buffers are locked from here on, since Reserve only does arithmetic on the locked
    // pointers and never locks for itself.
    LockBuffers(true);
}

CDynamicVertexPool::~CDynamicVertexPool()
{
    // Told before the release, while both pointers are still good; either may be null when
    // creation failed.
    if (m_pRasterizer)
        m_pRasterizer->ForgetBuffers(m_pVertexBuffer, m_pIndexBuffer);
    for (platform::CGfxBuffer* buffer : {m_pVertexBuffer, m_pIndexBuffer})
    {
        if (!buffer)
            continue;
        // Between flushes the buffers are normally locked, so this is the usual case at
        // destruction.
        if (buffer->IsLocked())
            buffer->Unlock();
        buffer->Release();
    }
}

bool CDynamicVertexPool::LockBuffers(bool discard)
{
    bool ok = true;
    void* data = nullptr;
    if (m_pVertexBuffer)
    {
        m_LockedFromVertex = discard ? 0 : m_UsedVertices;
        const uint32_t offset = m_LockedFromVertex * m_Stride;
        // The stored pointer is moved back by the offset so that it stands for the buffer's start
        // and Reserve can add whole-buffer positions. With 100 used vertices of 20 bytes the lock
        // begins at byte 2000, the pointer is data - 2000, and vertex 100 lands on data again.
        // No-overwrite promises that elements already drawn are left alone.
        if (m_pVertexBuffer->Lock(offset, m_VertexCapacity * m_Stride - offset, &data,
                                  discard ? platform::kGfxLockDiscard
                                          : platform::kGfxLockNoOverwrite))
            m_pLockedVertices = static_cast<uint8_t*>(data) - offset;
        else
            m_pLockedVertices = nullptr, ok = false;
    }
    if (m_pIndexBuffer)
    {
        m_LockedFromIndex = discard ? 0 : m_UsedIndices;
        const uint32_t offset = m_LockedFromIndex * 2;
        if (m_pIndexBuffer->Lock(offset, m_IndexCapacity * 2 - offset, &data,
                                 discard ? platform::kGfxLockDiscard
                                         : platform::kGfxLockNoOverwrite))
            m_pLockedIndices = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(data) - offset);
        else
            m_pLockedIndices = nullptr, ok = false;
    }
    return ok;
}

void CDynamicVertexPool::GetFilledEnd(uint32_t& vertices, uint32_t& indices) const
{
    vertices = m_UsedVertices;
    indices = m_UsedIndices;
    // The used counts move only in Flush, so while batches are queued the end of the last one is
    // the true end.
    if (!m_Batches.empty())
    {
        vertices = m_Batches.back().m_FirstVertex + m_Batches.back().m_VertexCount;
        indices = m_Batches.back().m_FirstIndex + m_Batches.back().m_IndexCount;
    }
}

uint32_t CDynamicVertexPool::CountFitting(uint32_t vertices, uint32_t indices, uint32_t most) const
{
    uint32_t nextVertex = 0;
    uint32_t nextIndex = 0;
    GetFilledEnd(nextVertex, nextIndex);
    // The room left for each kind of element, counted as Reserve checks it.
    const auto fitting = [most](uint32_t next, uint32_t capacity, uint32_t each) {
        // An element kind that is not needed sets no limit, which also avoids dividing by zero,
        // and the capacity test keeps the unsigned subtraction from wrapping.
        return each == 0 ? most : next > capacity ? 0u : std::min(most, (capacity - next) / each);
    };
    // The scarcer kind decides. With 100 vertices left at 4 each and 120 indices left at 6 each,
    // the results are 25 and 20, so 20 fit.
    return std::min(fitting(nextVertex, m_VertexCapacity, vertices),
                    fitting(nextIndex, m_IndexCapacity, indices));
}

bool CDynamicVertexPool::Reserve(uint32_t vertices, uint32_t indices, uint32_t primitives,
                                 uint8_t*& vertexOut, uint16_t*& indexOut, uint32_t& baseVertexOut,
                                 CMaterial* material0, CMaterial* material1)
{
    // A request larger than the whole buffer would not fit after a flush either, so it is refused
    // before the queued batches are touched.
    if (vertices > m_VertexCapacity || indices > m_IndexCapacity)
        return false;
    uint32_t nextVertex = 0;
    uint32_t nextIndex = 0;
    GetFilledEnd(nextVertex, nextIndex);
    // With a capacity of 1000 and 998 vertices filled, a request for 4 reaches 1002, so the queue
    // is drawn and writing starts again at 0. Pointers from earlier reservations end with that
    // flush, so their vertices must be written before the next Reserve.
    if (nextVertex + vertices > m_VertexCapacity || nextIndex + indices > m_IndexCapacity)
    {
        Flush(true);
        nextVertex = nextIndex = 0;
    }
    // A lock that failed in LockBuffers shows up here as a null pointer.
    if (!m_pLockedVertices || (m_pIndexBuffer && !m_pLockedIndices))
        return false;
    vertexOut = m_pLockedVertices + size_t(nextVertex) * m_Stride;
    indexOut = nullptr;
    baseVertexOut = 0;
    if (m_pIndexBuffer)
    {
        // The indexed draw passes a base vertex of 0, so indices must count from the buffer's
        // start: the caller adds baseVertexOut to its own numbering.
        indexOut = m_pLockedIndices + nextIndex;
        baseVertexOut = nextVertex;
    }
    // The new elements directly follow the last batch, so raising its counts is enough: 4
    // vertices, 6 indices and 2 primitives become 8, 12 and 4. Only the last batch is tried, which
    // keeps the drawing order.
    if (m_bList && !m_Batches.empty() && m_Batches.back().m_pMaterial0 == material0 &&
        m_Batches.back().m_pMaterial1 == material1)
    {
        Batch& last = m_Batches.back();
        last.m_VertexCount += vertices;
        last.m_IndexCount += indices;
        last.m_PrimitiveCount += primitives;
    }
    else
    {
        m_Batches.push_back(
            {material0, material1, nextVertex, vertices, nextIndex, indices, primitives});
    }
    return true;
}

bool CDynamicVertexPool::Flush(bool discard)
{
    if (!m_pVertexBuffer)
        return false;
    // With nothing queued there is still work for a discard when earlier flushes left used
    // elements behind; otherwise the lock can stay as it is.
    if (m_Batches.empty() && (!discard || (m_UsedVertices == 0 && m_UsedIndices == 0)))
        return false;
    // The buffers were locked from the first unused element to their end;
    // only what the batches filled goes to GL.
    uint32_t vertexEnd = 0;
    uint32_t indexEnd = 0;
    GetFilledEnd(vertexEnd, indexEnd);
    bool ok = true;
    // Unlock takes the number of bytes written from the lock's start. Locked from vertex 100 and
    // filled to 160 at 20 bytes each, that is 1200; the min keeps the difference from going below
    // zero.
    if (m_pVertexBuffer->IsLocked() &&
        !m_pVertexBuffer->Unlock((vertexEnd - std::min(vertexEnd, m_LockedFromVertex)) * m_Stride))
        ok = false;
    if (m_pIndexBuffer && m_pIndexBuffer->IsLocked() &&
        !m_pIndexBuffer->Unlock((indexEnd - std::min(indexEnd, m_LockedFromIndex)) * 2))
        ok = false;
    if (!ok)
        return false;
    m_pLockedVertices = nullptr;
    m_pLockedIndices = nullptr;

    platform::CGfxDevice* device = m_pRasterizer ? m_pRasterizer->GetGfxDevice() : nullptr;
    // Paired with RestoreWorldTransform after the loop, under the same condition.
    if (device && !m_Batches.empty())
        m_pRasterizer->PreparePoolStates(m_PrimitiveType == platform::GfxPrimitiveType::LineList);
    for (const Batch& batch : m_Batches)
    {
        if (!device)
            break;
        m_pRasterizer->SetShaders(m_pShader, m_pVertexBuffer, m_pIndexBuffer);
        m_pRasterizer->SetTextures(batch.m_pMaterial0, batch.m_pMaterial1, nullptr);
        if (m_pRasterizer->IsDrawingEnabled())
        {
            if (m_pIndexBuffer)
                device->DrawIndexedPrimitive(m_PrimitiveType, 0, batch.m_FirstVertex,
                                             batch.m_VertexCount, batch.m_FirstIndex,
                                             batch.m_PrimitiveCount);
            else
                device->DrawPrimitive(m_PrimitiveType, batch.m_FirstVertex, batch.m_PrimitiveCount);
        }
        // Counted even while drawing is disabled.
        m_pRasterizer->AddFrameStat(1, batch.m_PrimitiveCount / 2);
    }
    if (device && !m_Batches.empty())
        m_pRasterizer->RestoreWorldTransform();
    m_UsedVertices = discard ? 0 : vertexEnd;
    m_UsedIndices = discard ? 0 : indexEnd;
    m_Batches.clear();
    // A buffer filled exactly to its end leaves no bytes for a no-overwrite lock, so it is
    // restarted as if a discard had been asked for.
    const bool full =
        m_UsedVertices >= m_VertexCapacity || (m_pIndexBuffer && m_UsedIndices >= m_IndexCapacity);
    if (discard || full)
    {
        m_UsedVertices = m_UsedIndices = 0;
        return LockBuffers(true);
    }
    return LockBuffers(false);
}

// ---------------------------------------------------------------------------
// CDynamicIndexPool

void CDynamicIndexPool::Reset(uint32_t elementSize, bool software)
{
    if (m_pBuffer)
    {
        if (m_pBuffer->IsLocked())
            m_pBuffer->Unlock();
        m_pBuffer->Release();
        m_pBuffer = nullptr;
    }
    // Sizes other than 4 become 2, so the format chosen in Lock always matches the element size.
    m_ElementSize = elementSize == 4 ? 4 : 2;
    m_Capacity = m_Used = 0;
    m_bDiscardNext = 0;
    m_bSoftware = software ? 1 : 0;
}

void* CDynamicIndexPool::Lock(CD3DRasterizer* rasterizer, uint32_t count, uint32_t& startOut)
{
    platform::CGfxDevice* device = rasterizer ? rasterizer->GetGfxDevice() : nullptr;
    if (!device || count == 0)
        return nullptr;
    // The buffer is made on the first lock and replaced when a single request exceeds it, at
    // exactly the requested count; its old contents are not copied.
    if (!m_pBuffer || m_Capacity < count)
    {
        // The rasterizer must not keep a buffer that is about to go.
        const bool wasBound = m_pBuffer && rasterizer->GetCurrentIndexBuffer() == m_pBuffer;
        if (wasBound)
            rasterizer->BindIndexBuffer(nullptr);
        if (m_pBuffer)
            m_pBuffer->Release();
        m_pBuffer = device->CreateIndexBuffer(
            count * m_ElementSize,
            platform::kGfxUsageDynamic | platform::kGfxUsageWriteOnly |
                (m_bSoftware ? platform::kGfxUsageSoftwareProcessing : 0),
            m_ElementSize == 2 ? platform::GfxFormat::Index16 : platform::GfxFormat::Index32,
            platform::GfxPool::Default);
        m_Capacity = m_pBuffer ? count : 0;
        m_Used = 0;
        if (!m_pBuffer)
            return nullptr;
        if (wasBound)
            rasterizer->BindIndexBuffer(m_pBuffer);
        // A fresh buffer is first locked from its start with a discard.
        m_bDiscardNext = 1;
    }
    void* data = nullptr;
    // With a capacity of 600 and 300 used, a request for 200 is appended at 300 and makes 500
    // used. The next 200 would reach 700, so it takes the discard path below and starts at 0.
    if (!m_bDiscardNext && m_Used + count <= m_Capacity)
    {
        startOut = m_Used;
        if (!m_pBuffer->Lock(m_Used * m_ElementSize, count * m_ElementSize, &data,
                             platform::kGfxLockNoOverwrite))
            return nullptr;
        m_Used += count;
        return data;
    }
    // The discard asked for by MarkDiscard or by a new buffer is used up here, so later locks
    // append again.
    m_bDiscardNext = 0;
    startOut = 0;
    m_Used = count;
    if (!m_pBuffer->Lock(0, count * m_ElementSize, &data, platform::kGfxLockDiscard))
        return nullptr;
    return data;
}

void CDynamicIndexPool::Unlock()
{
    if (m_pBuffer && m_pBuffer->IsLocked())
        m_pBuffer->Unlock();
}
