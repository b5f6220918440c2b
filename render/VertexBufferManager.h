#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace platform
{
class CGfxBuffer;
class CGfxDevice;
} // namespace platform
class CBufferInterface;
class CRenderableSource;
class CVertexShaderManager;

// Owner of the shared vertex and index buffers that prepared sources are
// drawn from, and of the table of the 24 vertex formats they are packed in.
//
// A prepared source waits (handle -1) until the next frame start, when all
// waiting sources get space in the buffers of their format: a buffer grows
// (made again larger, the old contents copied) until it would hold 65535
// vertices or 21845 faces, the reach of 16-bit indices. A source's geometry
// then holds the two buffer indices and its first vertex and face in them.
// A source of more vertices than 16-bit indices reach is refused.
class CVertexBufferManager
{
public:
    static constexpr uint32_t kMaxVertices = 65535;
    static constexpr uint32_t kMaxFaces = 21845;

    CVertexBufferManager();
    ~CVertexBufferManager();
    CVertexBufferManager(const CVertexBufferManager&) = delete;
    CVertexBufferManager& operator=(const CVertexBufferManager&) = delete;

    // The device buffers are made on; null uses the rasterizer's.
    void SetDevice(platform::CGfxDevice* device) { m_pDevice = device; }

    // Makes the 24 formats the first time; sets every format's flag.
    void CreateFormats();
    // Appends a format to the table (taking it) after its declaration is made.
    void AddFormat(CBufferInterface* format);
    // The format with that id, or null.
    CBufferInterface* GetFormat(int32_t id) const;

    bool AllocateBuffers(int32_t formatId, uint32_t faces, uint32_t vertices, int32_t& vertexBuffer,
                         int32_t& indexBuffer, uint32_t& vertexBase, uint32_t& faceBase,
                         bool defaultPool);
    // Chooses the shaders of one mesh's sources (parents first) and queues
    // them for buffers; nothing when the first already has some.
    void PrepareMeshBatches(const std::vector<CRenderableSource*>& sources,
                            CVertexShaderManager& shaders);
    // True when the source has no buffers yet or no shader.
    static bool NeedsMeshPreparation(const CRenderableSource* source);
    // Replaces a source's mesh geometry by its packed form in the format of
    // the source's shader; nothing for other geometry or without a shader.
    void CreateVBGeometry(CRenderableSource* source);
    void QueuePendingGroup(const std::vector<CRenderableSource*>& sources);
    // Gives every waiting source its space (the frame start does this).
    // Takes no lock while nothing waits.
    void FlushPendingBuffers();

    // Takes a new value whenever a buffer is made, grown, replaced or
    // released, or a format added; no two managers share a value. The
    // buffers GetSourceBuffers gave a source stay the ones it draws from
    // while the value holds and the source keeps its handles and shader.
    uint64_t GetGeneration() const { return m_Generation.load(std::memory_order_acquire); }
    // The buffers a prepared source draws from; nulls while it has none.
    void GetSourceBuffers(CRenderableSource* source, platform::CGfxBuffer*& vertexBuffer,
                          platform::CGfxBuffer*& indexBuffer) const;
    // Writes a section's vertices and faces at their places in the locked
    // ranges (which start at the source's own first vertex and face).
    void FillSection(CRenderableSource* source, int32_t section, uint8_t* vertexDestination,
                     uint8_t* indexDestination, CBufferInterface* format);
    void UpdateSectionBuffers(CRenderableSource* source, const std::vector<int32_t>& sections);
    // Ranges of (first, count) vertices of one section to write again.
    void UpdateSectionVertices(CRenderableSource* source, int32_t section,
                               const std::vector<std::pair<uint16_t, uint16_t>>& ranges);
    // Gives up a source's place; the space is reused after ReleaseAllBuffers.
    void ReleaseSource(CRenderableSource* source);
    // Releases every buffer. With keep every source that had buffers waits
    // for new ones (a device reset); without, all are forgotten.
    void ReleaseAllBuffers(bool keep);

    // A job could not get buffers; cleared by ClearOutOfMemory.
    bool IsOutOfMemory() const { return m_bOutOfMemory; }
    void ClearOutOfMemory() { m_bOutOfMemory = false; }
    size_t GetVertexBufferCount(int32_t formatId) const;
    size_t GetIndexBufferCount(int32_t formatId) const;
    platform::CGfxBuffer* GetVertexBuffer(int32_t formatId, int32_t index) const;

private:
    struct BufferRecord
    {
        platform::CGfxBuffer* Buffer = nullptr;
        uint32_t Used = 0;
        uint8_t DefaultPool = 0;
    };
    struct FormatRecord
    {
        std::unique_ptr<CBufferInterface> Format;
        std::vector<BufferRecord> VertexBuffers;
        std::vector<BufferRecord> IndexBuffers;
    };
    using Group = std::vector<CRenderableSource*>;

    platform::CGfxDevice* Device() const;
    static int32_t FormatOf(const CRenderableSource* source);
    bool Grow(std::vector<BufferRecord>& list, bool index, uint32_t count, uint32_t itemBytes,
              uint32_t limit, uint32_t fvf, uint32_t usage, bool defaultPool, int32_t& record,
              uint32_t& base);
    void CreatePendingBuffers(std::vector<Group>& list, bool defaultPool);
    void WriteSource(CRenderableSource* source, uint8_t* vertices, uint8_t* indices,
                     CBufferInterface* format);

    platform::CGfxDevice* m_pDevice = nullptr;
    mutable std::recursive_mutex m_Lock;
    std::atomic<uint64_t> m_Generation{NextGeneration()};
    static uint64_t NextGeneration();
    std::set<CRenderableSource*> m_Sources;
    std::vector<FormatRecord> m_Formats;
    std::vector<Group> m_Pending;
    std::vector<Group> m_PendingDefault;
    // Set under the lock whenever a group is queued, cleared under it when
    // the pending lists are emptied: a frame start with nothing queued
    // leaves the lock alone. Seen late by another thread, a group waits for
    // the next frame start, as if queued just after this one.
    std::atomic<bool> m_bPending{false};
    bool m_bOutOfMemory = false;
};
