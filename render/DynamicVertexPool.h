#pragma once

#include "platform/gfx/GfxTypes.h"

#include <cstdint>
#include <vector>

namespace platform
{
class CGfxBuffer;
class CGfxDevice;
} // namespace platform
class CBufferInterface;
class CD3DRasterizer;
class CMaterial;
class CShaderInterface;

// Lines or quads collected during a frame into a dynamic vertex buffer (and
// index buffer) that stays locked between flushes; consecutive reservations
// with the same materials extend one batch, and a flush draws one call per
// batch. When a reservation no longer fits, the pool is drawn and started
// again with a discarding lock.
class CDynamicVertexPool
{
public:
    struct Batch
    {
        CMaterial* m_pMaterial0;
        CMaterial* m_pMaterial1;
        uint32_t m_FirstVertex;
        uint32_t m_VertexCount;
        uint32_t m_FirstIndex;
        uint32_t m_IndexCount;
        uint32_t m_PrimitiveCount;
    };

    // A pool whose buffers could not be made has capacity 0: every
    // reservation fails.
    CDynamicVertexPool(CD3DRasterizer* rasterizer, CBufferInterface* format,
                       CShaderInterface* shader, uint32_t vertexCapacity, uint32_t indexCapacity,
                       platform::GfxPrimitiveType primitiveType);
    ~CDynamicVertexPool();
    CDynamicVertexPool(const CDynamicVertexPool&) = delete;
    CDynamicVertexPool& operator=(const CDynamicVertexPool&) = delete;

    // Room for v vertices and i indices making p primitives: where to write
    // them, and the vertex number the indices count from.
    bool Reserve(uint32_t vertices, uint32_t indices, uint32_t primitives, uint8_t*& vertexOut,
                 uint16_t*& indexOut, uint32_t& baseVertexOut, CMaterial* material0,
                 CMaterial* material1);
    // How many reservations of v vertices and i indices each, at most the
    // given number, fit one after another before the pool must be drawn.
    uint32_t CountFitting(uint32_t vertices, uint32_t indices, uint32_t most) const;
    // Draws the batches in order; with discard the buffers start empty again.
    bool Flush(bool discard);

    uint32_t GetVertexCapacity() const { return m_VertexCapacity; }
    uint32_t GetIndexCapacity() const { return m_IndexCapacity; }
    const std::vector<Batch>& GetBatches() const { return m_Batches; }
    uint32_t GetUsedVertices() const { return m_UsedVertices; }

private:
    bool LockBuffers(bool discard);
    // Where the next batch would start: past the last queued batch, else at
    // the first unused element.
    void GetFilledEnd(uint32_t& vertices, uint32_t& indices) const;

    CD3DRasterizer* m_pRasterizer;
    CShaderInterface* m_pShader;
    CBufferInterface* m_pFormat;
    uint32_t m_Stride;
    platform::CGfxBuffer* m_pVertexBuffer = nullptr;
    uint32_t m_VertexCapacity = 0;
    uint8_t* m_pLockedVertices = nullptr; // the buffer's start while locked
    uint32_t m_UsedVertices = 0;
    uint32_t m_LockedFromVertex = 0; // the first vertex the lock covers
    std::vector<Batch> m_Batches;
    platform::CGfxBuffer* m_pIndexBuffer = nullptr;
    uint32_t m_IndexCapacity = 0;
    uint32_t m_UsedIndices = 0;
    uint32_t m_LockedFromIndex = 0;
    uint16_t* m_pLockedIndices = nullptr;
    platform::GfxPrimitiveType m_PrimitiveType;
    uint8_t m_bList; // batches of list primitives may be extended
};

// Indices written per draw (the sorted transparent faces): a dynamic index
// buffer filled from its start after each discard and appended to with
// no-overwrite locks until the next.
class CDynamicIndexPool
{
public:
    CDynamicIndexPool() = default;
    ~CDynamicIndexPool() { Reset(2, false); }
    CDynamicIndexPool(const CDynamicIndexPool&) = delete;
    CDynamicIndexPool& operator=(const CDynamicIndexPool&) = delete;

    // Releases the buffer; element size 2 or 4 bytes.
    void Reset(uint32_t elementSize, bool software);
    // Room for count indices (the buffer grows to fit); startOut is the
    // first index's number in the buffer. Null when no buffer can be made.
    void* Lock(CD3DRasterizer* rasterizer, uint32_t count, uint32_t& startOut);
    void Unlock();
    void MarkDiscard() { m_bDiscardNext = 1; }
    platform::CGfxBuffer* GetBuffer() const { return m_pBuffer; }
    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetUsed() const { return m_Used; }

private:
    platform::CGfxBuffer* m_pBuffer = nullptr;
    uint32_t m_ElementSize = 2;
    uint32_t m_Capacity = 0;
    uint32_t m_Used = 0;
    uint8_t m_bDiscardNext = 0;
    uint8_t m_bSoftware = 0;
};
