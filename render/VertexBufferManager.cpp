/*
 * Places the geometry of many sources in shared vertex and index buffers, kept in lists per vertex
 * format. PrepareMeshBatches picks shaders, swaps in packed geometry and queues the group;
 * FlushPendingBuffers later bundles the queued groups into jobs, allocates room and writes the
 * data. A geometry's handle tells its stage: -2 is not prepared, -1 is prepared without a buffer,
 * and 0 or more is a position in its format's list. Its bases say where its vertices and faces
 * begin in that buffer. The lock is recursive because the locking methods call one another.
 */
#include "render/VertexBufferManager.h"

#include "mesh/GeometryBuffer.h"
#include "mesh/MeshGeometry.h"
#include "platform/DebugPrint.h"
#include "platform/gfx/GfxBuffer.h"
#include "platform/gfx/GfxDevice.h"
#include "render/BufferInterface.h"
#include "render/D3DRasterizer.h"
#include "render/FvfBuffers.h"
#include "render/PackedVertexFormats.h"
#include "render/RenderableSource.h"
#include "render/ShaderInterface.h"
#include "render/VBGeometry.h"
#include "render/VBTranslator.h"
#include "render/VertexShaderManager.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <map>

namespace
{
constexpr uint32_t kFaceBytes = 6; // three 16-bit indices
// Tested in the render flags of a group's first source, which decides the pool for the whole
// group.
constexpr uint32_t kDefaultPoolFlag = 0x40;

// Sources of one format that get one allocation together. Faces and Vertices are running totals,
// and at the same time the base for the next source added. Until the allocation is made, the
// sources' own bases count from the start of the job.
struct Job
{
    int32_t Format = -1;
    uint32_t Faces = 0;
    uint32_t Vertices = 0;
    std::vector<CRenderableSource*> Sources;
};

// Both handles and both bases change together, so that no base outlives the buffer it belonged to.
// Pass -2 to have the geometry prepared again, or -1 when it is ready to be queued.
void ResetHandles(CGeometryBuffer* geometry, int32_t handle)
{
    if (!geometry)
        return;
    geometry->m_VertexBufferHandle = geometry->m_IndexBufferHandle = handle;
    geometry->m_VertexBase = geometry->m_FaceBase = 0;
}
} // namespace

CVertexBufferManager::CVertexBufferManager() = default;

uint64_t CVertexBufferManager::NextGeneration()
{
    // One counter for all managers, so two managers never hand out the same number. The first
    // value is 1. Relaxed order is enough for uniqueness; the release store into m_Generation does
    // the publishing.
    static std::atomic<uint64_t> s_Next{0};
    return s_Next.fetch_add(1, std::memory_order_relaxed) + 1;
}

CVertexBufferManager::~CVertexBufferManager()
{
    ReleaseAllBuffers(false);
    // Queued sources need not be in m_Sources yet, so the call above can miss them. They are
    // dereferenced here, so a source has to leave through ReleaseSource before it is destroyed.
    for (auto* list : {&m_Pending, &m_PendingDefault})
        for (const Group& group : *list)
            for (CRenderableSource* source : group)
                ResetHandles(source->m_pGeometry, -2);
}

platform::CGfxDevice* CVertexBufferManager::Device() const
{
    // A device set on the manager goes before the global one.
    return m_pDevice ? m_pDevice : GetD3DDevice();
}

void CVertexBufferManager::CreateFormats()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_Formats.empty())
    {
        // Flagged before their declarations are made: the 32-byte packed
        // format declares its words by the flag.
        for (int32_t id = 0; id < 24; ++id)
        {
            // Ids 0 to 9 are FVF formats and 10 to 23 packed ones. They are added in id order to
            // an empty list because GetFormat uses the id as the position.
            std::unique_ptr<CBufferInterface> format =
                id < 10 ? CreateFvfBuffer(id) : CreatePackedBuffer(id);
            format->SetFlag(1);
            AddFormat(format.release());
        }
    }
    // Reaches formats that were already in the list when this was called, for which the block
    // above is skipped.
    for (FormatRecord& record : m_Formats)
        record.Format->SetFlag(1);
}

// Takes ownership of the format; its id is its position in m_Formats. Records may move when the
// list grows, but the format object itself stays where it is, which matters because CVBGeometry
// keeps a plain pointer to it.
void CVertexBufferManager::AddFormat(CBufferInterface* format)
{
    if (!format)
        return;
    format->CreateDeclaration();
    FormatRecord record;
    record.Format.reset(format);
    m_Formats.push_back(std::move(record));
    m_Generation.store(NextGeneration(), std::memory_order_release);
}

CBufferInterface* CVertexBufferManager::GetFormat(int32_t id) const
{
    // Takes no lock: callers in this file hold m_Lock. The -1 that FormatOf gives for a source
    // without a shader ends here as null.
    if (id < 0 || static_cast<size_t>(id) >= m_Formats.size())
        return nullptr;
    return m_Formats[static_cast<size_t>(id)].Format.get();
}

int32_t CVertexBufferManager::FormatOf(const CRenderableSource* source)
{
    CShaderInterface* shader = source ? source->GetShader() : nullptr;
    return shader ? shader->GetDeclarationIndex() : -1;
}

// Finds room for `count` items and gives back the buffer's position and the first item's place in
// it. Buffers are made exactly as large as their contents, so adding to one means making a larger
// buffer, copying the old items and swapping the pointer. The position in the list does not
// change, so handles already given out remain right.
bool CVertexBufferManager::Grow(std::vector<BufferRecord>& list, bool index, uint32_t count,
                                uint32_t itemBytes, uint32_t limit, uint32_t fvf, uint32_t usage,
                                bool defaultPool, int32_t& record, uint32_t& base)
{
    platform::CGfxDevice* device = Device();
    if (!device)
        return false;
    const auto pool = defaultPool ? platform::GfxPool::Default : platform::GfxPool::Managed;
    auto create = [&](uint32_t items)
    {
        return index ? device->CreateIndexBuffer(items * itemBytes, usage,
                                                 platform::GfxFormat::Index16, pool)
                     : device->CreateVertexBuffer(items * itemBytes, usage, fvf, pool);
    };
    for (size_t i = 0; i < list.size(); ++i)
    {
        BufferRecord& r = list[i];
        // A buffer is passed over when the new total would reach the limit, not just exceed it:
        // with a limit of 100 and 60 used, 39 more items fit and 40 do not.
        if (r.DefaultPool != (defaultPool ? 1 : 0) || r.Used + count >= limit)
            continue;
        // If the larger buffer cannot be made, the later records are tried, and after them a new
        // buffer for the new items alone, which needs less memory.
        platform::CGfxBuffer* grown = create(r.Used + count);
        if (!grown)
            continue;
        void* from = nullptr;
        void* to = nullptr;
        // A buffer with nothing in it needs no copy, and then neither side is locked.
        const bool copied =
            !r.Used || (r.Buffer->Lock(0, 0, &from, 0) && grown->Lock(0, 0, &to, 0));
        if (copied && r.Used)
            std::memcpy(to, from, size_t(r.Used) * itemBytes);
        // Either lock may have been skipped or refused, for example when the old buffer locked and
        // the new one did not, so each side is asked before it is unlocked.
        if (r.Buffer->IsLocked())
            r.Buffer->Unlock();
        if (grown->IsLocked())
            grown->Unlock();
        if (!copied)
        {
            // The sources already in the buffer keep it; the new one is
            // refused rather than given a buffer without their data.
            grown->Release();
            DebugPrintf("CVertexBufferManager: couldn't copy a %s buffer to grow it\n",
                        index ? "index" : "vertex");
            return false;
        }
        // The new items follow the old ones: with 300 used and 50 to add, base is 300 and Used
        // becomes 350.
        base = r.Used;
        r.Used += count;
        // The old buffer goes only after its contents are copied. Pointers fetched earlier through
        // GetSourceBuffers or GetVertexBuffer no longer name the current buffer, and the new
        // generation number marks that change.
        r.Buffer->Release();
        r.Buffer = grown;
        m_Generation.store(NextGeneration(), std::memory_order_release);
        record = int32_t(i);
        return true;
    }
    // No existing buffer could take the items. The limit is not applied to a new buffer, so
    // callers bound the count themselves.
    platform::CGfxBuffer* made = create(count);
    if (!made)
    {
        DebugPrintf(index ? "Not Enough Video Memory for Index Buffer!\n"
                          : "Not Enough Video Memory for Vertex Buffer!\n");
        return false;
    }
    list.push_back({made, count, uint8_t(defaultPool ? 1 : 0)});
    m_Generation.store(NextGeneration(), std::memory_order_release);
    record = int32_t(list.size() - 1);
    base = 0;
    return true;
}

bool CVertexBufferManager::AllocateBuffers(int32_t formatId, uint32_t faces, uint32_t vertices,
                                           int32_t& vertexBuffer, int32_t& indexBuffer,
                                           uint32_t& vertexBase, uint32_t& faceBase,
                                           bool defaultPool)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    vertexBase = faceBase = 0;
    CBufferInterface* format = GetFormat(formatId);
    if (!format)
        return false;
    FormatRecord& record = m_Formats[size_t(formatId)];
    const uint32_t usage = platform::kGfxUsageWriteOnly |
                           (format->IsSoftware() ? platform::kGfxUsageSoftwareProcessing : 0u);
    // The item of an index buffer is a whole face of 6 bytes, so faceBase counts faces: a base of
    // 10 means byte 60, or index 30. The index buffer is tried only after the vertex buffer
    // succeeds, and the output handles are meaningful only when both do.
    return Grow(record.VertexBuffers, false, vertices, format->GetStride(), kMaxVertices,
                format->GetFVF(), usage, defaultPool, vertexBuffer, vertexBase) &&
           Grow(record.IndexBuffers, true, faces, kFaceBytes, kMaxFaces, 0, usage, defaultPool,
                indexBuffer, faceBase);
}

// On the draw road: marked hot, as CONTRIBUTING.md's benchmark notes say.
[[gnu::hot]] bool CVertexBufferManager::NeedsMeshPreparation(const CRenderableSource* source)
{
    // A handle of -1 counts as prepared, so sources that wait for buffers, or are drawn without
    // them, are not prepared again.
    if (!source->m_pGeometry || source->m_pGeometry->m_VertexBufferHandle == -2)
        return true;
    return source->m_ShaderList.empty();
}

void CVertexBufferManager::PrepareMeshBatches(const std::vector<CRenderableSource*>& sources,
                                              CVertexShaderManager& shaders)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // The first source speaks for the group: if its geometry is missing or already prepared,
    // nothing is done for the others either. The pointers in the list must not be null.
    if (sources.empty() || !sources[0]->m_pGeometry ||
        sources[0]->m_pGeometry->m_VertexBufferHandle != -2)
        return;
    uint32_t faces = 0;
    for (CRenderableSource* source : sources)
        faces += source->m_pGeometry ? uint32_t(source->m_pGeometry->GetFaceCount()) : 0;
    // A group without faces gets no shader, and so no packed geometry and no place in the queue.
    CShaderInterface* shader = faces > 0 ? shaders.SelectShaderForMesh(sources) : nullptr;
    std::vector<CShaderListEntry> list;
    shaders.BuildShaderLodChain(sources, shader, list);
    if (shader)
    {
        if (CShaderInterface* variant = shaders.GetShaderVariant(shader, 1))
            list.push_back({variant, FLT_MAX, 1});
    }
    for (CRenderableSource* source : sources)
    {
        source->m_ShaderList = list;
        // Without a shader the source gets no buffers: it keeps its own
        // geometry, which the software road draws.
        if (shader)
            CreateVBGeometry(source);
        // Has to follow CreateVBGeometry, which can replace m_pGeometry: set earlier, the mark
        // would be on the geometry that was replaced. Sources without a shader are marked too,
        // which keeps them from being prepared each time.
        if (source->m_pGeometry)
            source->m_pGeometry->m_VertexBufferHandle = -1;
    }
    // Queued last, because CreatePendingBuffers takes only geometries whose handle is -1 by then.
    if (shader)
        QueuePendingGroup(sources);
}

void CVertexBufferManager::CreateVBGeometry(CRenderableSource* source)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // Only mesh geometry is packed. Geometry of another type, an already packed one included,
    // fails the cast and stays in place.
    auto* mesh = source ? dynamic_cast<CMeshGeometry*>(source->m_pGeometry) : nullptr;
    CBufferInterface* format = GetFormat(FormatOf(source));
    if (!mesh || !format)
        return;
    // The constructor reads the mesh to the end before SetGeometryBuffer is called, so the mesh is
    // still in place while it is being packed.
    source->SetGeometryBuffer(new CVBGeometry(source, *mesh, format), true);
}

// Stores a copy of the list, so the caller may change its own afterwards; the sources themselves
// are held by plain pointer.
void CVertexBufferManager::QueuePendingGroup(const std::vector<CRenderableSource*>& sources)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (sources.empty())
        return;
    (sources[0]->m_RenderFlags & kDefaultPoolFlag ? m_PendingDefault : m_Pending)
        .push_back(sources);
    // Set after the group is in its list, so a flush that sees the flag finds the group once it
    // has the lock.
    m_bPending.store(true, std::memory_order_release);
}

void CVertexBufferManager::FlushPendingBuffers()
{
    // Checked without the lock, so a call with nothing waiting costs one atomic read. The lists
    // themselves are looked at only under the lock.
    if (!m_bPending.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // While there are no formats the groups stay queued and the flag stays set, so a later call
    // takes them up.
    if (m_Formats.empty() || (m_Pending.empty() && m_PendingDefault.empty()))
        return;
    CreatePendingBuffers(m_PendingDefault, true);
    m_PendingDefault.clear();
    CreatePendingBuffers(m_Pending, false);
    m_Pending.clear();
    m_bPending.store(false, std::memory_order_release);
}

// Works in three steps: cut each group into jobs that 16-bit indices can reach, merge jobs of the
// same format across groups, then allocate and write each job. Merging first means fewer
// allocations, and so fewer copies in Grow. Runs with m_Lock held by FlushPendingBuffers.
void CVertexBufferManager::CreatePendingBuffers(std::vector<Group>& list, bool defaultPool)
{
    std::vector<Job> jobs;
    for (const Group& group : list)
    {
        if (group.empty())
            continue;
        // The first source's format stands for the whole group.
        const int32_t format = FormatOf(group[0]);
        std::vector<Job> groupJobs(1);
        groupJobs[0].Format = format;
        for (CRenderableSource* source : group)
        {
            CGeometryBuffer* g = source->m_pGeometry;
            // Skips sources that have been given buffers or were reset to -2 since the group was
            // queued.
            if (!g || g->m_VertexBufferHandle != -1)
                continue;
            const uint32_t vertices = uint32_t(g->GetVertexCount());
            const uint32_t faces = uint32_t(g->GetFaceCount());
            if (vertices > kMaxVertices)
            {
                // Its indices would wrap: it cannot be drawn from 16-bit indices.
                DebugPrintf("CVertexBufferManager: a source of %u vertices is more than 16-bit "
                            "indices reach; it gets no buffers\n",
                            vertices);
                ResetHandles(g, -2);
                continue;
            }
            // Recorded before the allocation, so ReleaseAllBuffers also reaches sources whose
            // allocation fails.
            m_Sources.insert(source);
            // Starts a new job when this source would take the vertex total past the limit;
            // reaching it exactly is allowed. With a limit of 100, sources of 60 and 50 vertices
            // go to two jobs. Faces do not split a group here.
            if (groupJobs.back().Vertices + vertices > kMaxVertices)
            {
                groupJobs.emplace_back();
                groupJobs.back().Format = format;
            }
            Job& job = groupJobs.back();
            // The bases are the totals before this source is added: sources of 100 and 40 vertices
            // get vertex bases 0 and 100, and the job ends at 140.
            g->m_FaceBase = job.Faces;
            g->m_VertexBase = job.Vertices;
            job.Faces += faces;
            job.Vertices += vertices;
            job.Sources.push_back(source);
        }
        for (Job& job : groupJobs)
        {
            // The first job stays empty when every source of the group was skipped.
            if (job.Sources.empty())
                continue;
            // Merge into an earlier job of the format when both totals stay
            // within reach of 16-bit indices.
            auto into = std::find_if(jobs.begin(), jobs.end(),
                                     [&](const Job& other)
                                     {
                                         return other.Format == job.Format &&
                                                other.Faces + job.Faces < kMaxFaces &&
                                                other.Vertices + job.Vertices <= kMaxVertices;
                                     });
            if (into == jobs.end())
            {
                jobs.push_back(std::move(job));
                continue;
            }
            // Moves the job behind what the earlier one holds: if that has 140 vertices, a source
            // based at 100 is now based at 240. The totals of the earlier job may grow only after
            // this loop, since each source needs the old ones.
            for (CRenderableSource* source : job.Sources)
            {
                source->m_pGeometry->m_FaceBase += into->Faces;
                source->m_pGeometry->m_VertexBase += into->Vertices;
                into->Sources.push_back(source);
            }
            into->Faces += job.Faces;
            into->Vertices += job.Vertices;
        }
    }

    for (Job& job : jobs)
    {
        int32_t vb = -1;
        int32_t ib = -1;
        uint32_t vertexBase = 0;
        uint32_t faceBase = 0;
        CBufferInterface* format = GetFormat(job.Format);
        if (!format || !AllocateBuffers(job.Format, job.Faces, job.Vertices, vb, ib, vertexBase,
                                        faceBase, defaultPool))
        {
            // Also set when the format is missing. The job's sources keep handle -1, and the
            // remaining jobs are still tried.
            m_bOutOfMemory = true;
            continue;
        }
        for (CRenderableSource* source : job.Sources)
        {
            CGeometryBuffer* g = source->m_pGeometry;
            g->m_VertexBufferHandle = vb;
            g->m_IndexBufferHandle = ib;
            // Turns the base within the job into one within the buffer: 240 in a job placed at 300
            // becomes 540.
            g->m_VertexBase += vertexBase;
            g->m_FaceBase += faceBase;
        }
        FormatRecord& record = m_Formats[size_t(job.Format)];
        // Fetched after AllocateBuffers, because growing a buffer replaces the pointer in its
        // record.
        platform::CGfxBuffer* vertexBuffer = record.VertexBuffers[size_t(vb)].Buffer;
        platform::CGfxBuffer* indexBuffer = record.IndexBuffers[size_t(ib)].Buffer;
        const uint32_t stride = format->GetStride();
        void* vertices = nullptr;
        void* indices = nullptr;
        // Locks just this job's range; the rest of the buffer belongs to sources written earlier.
        if (!vertexBuffer->Lock(vertexBase * stride, job.Vertices * stride, &vertices, 0))
            continue;
        if (!indexBuffer->Lock(faceBase * kFaceBytes, job.Faces * kFaceBytes, &indices, 0))
        {
            vertexBuffer->Unlock();
            continue;
        }
        for (CRenderableSource* source : job.Sources)
        {
            CGeometryBuffer* g = source->m_pGeometry;
            // The locked pointer stands for the start of the job, so the job's base is taken off
            // again: a source based at 540 in a job at 300 is written 240 strides in.
            WriteSource(
                source, static_cast<uint8_t*>(vertices) + (g->m_VertexBase - vertexBase) * stride,
                static_cast<uint8_t*>(indices) + (g->m_FaceBase - faceBase) * kFaceBytes, format);
        }
        vertexBuffer->Unlock();
        indexBuffer->Unlock();
    }
}

void CVertexBufferManager::WriteSource(CRenderableSource* source, uint8_t* vertices,
                                       uint8_t* indices, CBufferInterface* format)
{
    const int32_t sections = source->m_pGeometry->GetSectionCount();
    // Packed geometry holds its vertices in the format already.
    auto* packed = dynamic_cast<CVBGeometry*>(source->m_pGeometry);
    // Copying is right only when the geometry was packed with this very format object; otherwise
    // each section is converted vertex by vertex. Both destinations are the places of the source's
    // own vertex 0 and face 0.
    if (packed && sections > 0 && packed->GetSourceBuffer() == format)
    {
        packed->CopyToDeviceBuffers(vertices, indices);
        return;
    }
    for (int32_t s = 0; s < sections; ++s)
        FillSection(source, s, vertices, indices, format);
}

// Writes one section's vertices and faces. The destinations stand for vertex 0 and face 0 of the
// whole source, not of the section; the section's first vertex and face are added here.
void CVertexBufferManager::FillSection(CRenderableSource* source, int32_t section,
                                       uint8_t* vertexDestination, uint8_t* indexDestination,
                                       CBufferInterface* format)
{
    CGeometryBuffer* g = source->m_pGeometry;
    const uint32_t stride = format->GetStride();
    CVBTranslator translator(source, g);
    const int32_t firstVertex = g->GetSectionFirstVertex(section);
    // Counts asked once: writing a section does not change them.
    const int32_t vertexCount = g->GetSectionVertexCount(section);
    // Geometry that holds the section's positions and coordinates worked
    // out hands them over in one run to formats that need no more.
    const CVector3* positions = nullptr;
    const float* uvs = nullptr;
    // If the geometry has no such run or the format refuses it, every vertex of the section goes
    // through WriteVertex instead.
    if (!g->GetSectionPositionsAndUVs(section, vertexCount, positions, uvs) ||
        !format->WritePositionUVRun(source, positions, uvs, vertexCount,
                                    vertexDestination + size_t(firstVertex) * stride))
        for (int32_t i = 0; i < vertexCount; ++i)
            format->WriteVertex(translator, section, i,
                                vertexDestination + size_t(firstVertex + i) * stride);
    const int32_t firstFace = g->GetSectionFirstFace(section);
    const int32_t faceCount = g->GetSectionFaceCount(section);
    // Faces handed over in runs: a stack buffer's worth at a time.
    constexpr int32_t kRun = 128;
    uint16_t run[3 * kRun];
    int32_t done = 0;
    while (done < faceCount)
    {
        // The last run may be shorter: 300 faces go as 128, 128 and 44.
        const int32_t count = std::min(kRun, faceCount - done);
        // A refusal leaves `done` at the faces already written, and the loop after this one takes
        // the rest singly. A geometry that supports no runs is handled wholly there.
        if (!g->GetFaceVertexRun(firstFace + done, count, run))
            break;
        // Corners count from the source's first vertex, but the device counts from the start of
        // the shared buffer: corner 7 of a source based at 540 becomes 547.
        for (int32_t k = 0; k < 3 * count; ++k)
            run[k] = uint16_t(run[k] + g->m_VertexBase);
        std::memcpy(indexDestination + size_t(firstFace + done) * kFaceBytes, run,
                    size_t(count) * kFaceBytes);
        done += count;
    }
    for (int32_t i = done; i < faceCount; ++i)
    {
        uint16_t corners[3];
        g->GetFaceVertices(firstFace + i, corners);
        uint16_t out[3];
        for (int c = 0; c < 3; ++c)
            out[c] = uint16_t(corners[c] + g->m_VertexBase);
        std::memcpy(indexDestination + size_t(firstFace + i) * kFaceBytes, out, kFaceBytes);
    }
}

void CVertexBufferManager::GetSourceBuffers(CRenderableSource* source,
                                            platform::CGfxBuffer*& vertexBuffer,
                                            platform::CGfxBuffer*& indexBuffer) const
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // Cleared first, so every early return leaves null in both. One can be null while the other is
    // set, as each handle is checked by itself.
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
    const CGeometryBuffer* g = source ? source->m_pGeometry : nullptr;
    const int32_t format = FormatOf(source);
    if (!g || format < 0 || size_t(format) >= m_Formats.size())
        return;
    const FormatRecord& record = m_Formats[size_t(format)];
    // Handles are positions in the lists of the source's present format, and negative ones mean no
    // buffer. No reference is added for the caller, and a later Grow or ReleaseAllBuffers releases
    // the buffer.
    if (g->m_VertexBufferHandle >= 0 &&
        size_t(g->m_VertexBufferHandle) < record.VertexBuffers.size())
        vertexBuffer = record.VertexBuffers[size_t(g->m_VertexBufferHandle)].Buffer;
    if (g->m_IndexBufferHandle >= 0 && size_t(g->m_IndexBufferHandle) < record.IndexBuffers.size())
        indexBuffer = record.IndexBuffers[size_t(g->m_IndexBufferHandle)].Buffer;
}

void CVertexBufferManager::UpdateSectionBuffers(CRenderableSource* source,
                                                const std::vector<int32_t>& sections)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    CGeometryBuffer* g = source ? source->m_pGeometry : nullptr;
    if (sections.empty() || !g || g->m_VertexBufferHandle < 0)
        return;
    platform::CGfxBuffer* vertexBuffer = nullptr;
    platform::CGfxBuffer* indexBuffer = nullptr;
    GetSourceBuffers(source, vertexBuffer, indexBuffer);
    CBufferInterface* format = GetFormat(FormatOf(source));
    if (!vertexBuffer || !indexBuffer || !format)
        return;
    // One lock spans from the lowest to the highest section named, which relies on sections lying
    // in rising order in the geometry. For {4, 2} the span covers 2 to 4; section 3 is locked with
    // them but not rewritten.
    const auto [low, high] = std::minmax_element(sections.begin(), sections.end());
    const uint32_t stride = format->GetStride();
    const uint32_t firstVertex = uint32_t(g->GetSectionFirstVertex(*low));
    const uint32_t endVertex =
        uint32_t(g->GetSectionFirstVertex(*high) + g->GetSectionVertexCount(*high));
    const uint32_t firstFace = uint32_t(g->GetSectionFirstFace(*low));
    const uint32_t endFace =
        uint32_t(g->GetSectionFirstFace(*high) + g->GetSectionFaceCount(*high));
    void* vertices = nullptr;
    void* indices = nullptr;
    if (endVertex <= firstVertex || endFace < firstFace ||
        !vertexBuffer->Lock((g->m_VertexBase + firstVertex) * stride,
                            (endVertex - firstVertex) * stride, &vertices, 0))
        return;
    if (!indexBuffer->Lock((g->m_FaceBase + firstFace) * kFaceBytes,
                           (endFace - firstFace) * kFaceBytes, &indices, 0))
    {
        // Both buffers are needed, so the vertex lock is given back before leaving.
        vertexBuffer->Unlock();
        return;
    }
    // FillSection places by the section's own first vertex and face.
    uint8_t* vertexOrigin = static_cast<uint8_t*>(vertices) - size_t(firstVertex) * stride;
    // With firstFace 10 the origin lies 60 bytes before the locked range; a section that starts at
    // face 12 is then written at 72 - 60 = 12 bytes into it.
    uint8_t* indexOrigin = static_cast<uint8_t*>(indices) - size_t(firstFace) * kFaceBytes;
    for (int32_t section : sections)
        FillSection(source, section, vertexOrigin, indexOrigin, format);
    vertexBuffer->Unlock();
    indexBuffer->Unlock();
}

// Rewrites chosen vertices of one section and leaves the index buffer alone. Each range is a first
// vertex, counted from the section's start, and a number of vertices.
void CVertexBufferManager::UpdateSectionVertices(
    CRenderableSource* source, int32_t section,
    const std::vector<std::pair<uint16_t, uint16_t>>& ranges)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    CGeometryBuffer* g = source ? source->m_pGeometry : nullptr;
    if (ranges.empty() || !g || g->m_VertexBufferHandle < 0)
        return;
    platform::CGfxBuffer* vertexBuffer = nullptr;
    platform::CGfxBuffer* indexBuffer = nullptr;
    GetSourceBuffers(source, vertexBuffer, indexBuffer);
    CBufferInterface* format = GetFormat(FormatOf(source));
    const int32_t count = g->GetSectionVertexCount(section);
    if (!vertexBuffer || !format || count <= 0)
        return;
    const uint32_t stride = format->GetStride();
    void* data = nullptr;
    // Locks the whole section, so `data` is its vertex 0 and the loop index serves both as the
    // section's vertex number and as the offset.
    if (!vertexBuffer->Lock((g->m_VertexBase + uint32_t(g->GetSectionFirstVertex(section))) *
                                stride,
                            uint32_t(count) * stride, &data, 0))
        return;
    CVBTranslator translator(source, g);
    // The sum of the two 16-bit values is taken as an int and does not wrap: 65000 + 1000 is
    // 66000, and the section's count then ends the loop.
    for (const auto& [first, n] : ranges)
    {
        // Vertices outside the section are not the section's to write.
        for (int32_t i = first; i < first + n && i < count; ++i)
            format->WriteVertex(translator, section, i,
                                static_cast<uint8_t*>(data) + size_t(i) * stride);
    }
    vertexBuffer->Unlock();
}

void CVertexBufferManager::ReleaseSource(CRenderableSource* source)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (!source)
        return;
    // Done before the early returns, so m_Sources drops the source whatever state its geometry is
    // in. The room in the shared buffer is not given back here: Used stays as it is until
    // ReleaseAllBuffers.
    const bool owned = m_Sources.erase(source) > 0;
    CGeometryBuffer* g = source->m_pGeometry;
    if (!g || g->m_VertexBufferHandle == -2 || source->m_ShaderList.empty())
        return;
    // A source that is not in m_Sources may still be waiting, and a flush would otherwise reach it
    // through the queue. A group may become empty this way; CreatePendingBuffers skips those.
    if (!owned)
    {
        for (auto* list : {&m_Pending, &m_PendingDefault})
            for (Group& group : *list)
            {
                auto found = std::find(group.begin(), group.end(), source);
                if (found != group.end())
                    group.erase(found);
            }
    }
    ResetHandles(g, -2);
}

// Gives up every device buffer but keeps the formats, so format ids stay valid. With `keep` the
// sources are queued for new buffers; without it they are reset to -2 and must be prepared again.
void CVertexBufferManager::ReleaseAllBuffers(bool keep)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (keep)
    {
        // Back to waiting, so the next frame start gives them buffers again.
        std::map<std::pair<int32_t, int32_t>, Group> groups;
        for (CRenderableSource* source : m_Sources)
        {
            CGeometryBuffer* g = source->m_pGeometry;
            // The old handle is part of the key, so it must be read before ResetHandles overwrites
            // it. Sources of one format that shared a vertex buffer wait as one group.
            groups[{FormatOf(source), g ? g->m_VertexBufferHandle : -2}].push_back(source);
            ResetHandles(g, -1);
        }
        for (auto& [key, group] : groups)
            QueuePendingGroup(group);
    }
    else
    {
        for (CRenderableSource* source : m_Sources)
            ResetHandles(source->m_pGeometry, -2);
    }
    // Queued sources come back into this list when CreatePendingBuffers takes them up.
    m_Sources.clear();
    for (FormatRecord& record : m_Formats)
    {
        for (auto* list : {&record.VertexBuffers, &record.IndexBuffers})
        {
            for (BufferRecord& r : *list)
                r.Buffer->Release();
            list->clear();
        }
    }
    // Stored after the lists are emptied, so a reader that sees the new number no longer relies on
    // the old buffers.
    m_Generation.store(NextGeneration(), std::memory_order_release);
}

size_t CVertexBufferManager::GetVertexBufferCount(int32_t formatId) const
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // An unknown format counts as having no buffers.
    return GetFormat(formatId) ? m_Formats[size_t(formatId)].VertexBuffers.size() : 0;
}

size_t CVertexBufferManager::GetIndexBufferCount(int32_t formatId) const
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return GetFormat(formatId) ? m_Formats[size_t(formatId)].IndexBuffers.size() : 0;
}

platform::CGfxBuffer* CVertexBufferManager::GetVertexBuffer(int32_t formatId, int32_t index) const
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (!GetFormat(formatId) || index < 0 ||
        size_t(index) >= m_Formats[size_t(formatId)].VertexBuffers.size())
        return nullptr;
    // The pointer comes without an added reference and is current only until the buffer is grown
    // or released.
    return m_Formats[size_t(formatId)].VertexBuffers[size_t(index)].Buffer;
}
