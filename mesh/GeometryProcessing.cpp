// Turning an edited geometry into what the renderer draws: connectivity
// repair, face reordering and the draw-section table in vertex-cache order.

#include "mesh/BonePalette.h"
#include "mesh/GeometrySections.h"
#include "mesh/MeshAdjacency.h"
#include "mesh/MeshGeometry.h"
#include "mesh/SkinWeights.h"
#include "mesh/UVSet.h"
#include "mesh/VertexChannelGroups.h"
#include "platform/DebugPrint.h"
#include "platform/tristrip/VertexCacheOrder.h"

#include <algorithm>
#include <unordered_map>

namespace
{
// Corner indices are 16-bit positions within their section.
constexpr size_t kMaxSectionVertices = 0x10000;
constexpr uint32_t kSmallCacheSize = 24;
constexpr uint32_t kLargeCacheSize = 1024;

// Appends, frame by frame, copies of the source vertices' entries to a
// frame-major array of V entries per frame.
template <class T>
void ExtendPerVertex(std::vector<T>& values, size_t vertices, size_t frames,
                     const std::vector<int32_t>& sources)
{
    // An array that is empty or not sized for the vertex count passed in stays as it is, so that
    // count must be the one from before the growth.
    if (values.empty() || values.size() != vertices * frames)
        return;
    std::vector<T> grown;
    grown.reserve((vertices + sources.size()) * frames);
    // Copies go at the end of each frame's block, not of the whole array: with 3 vertices, 2
    // frames and source 1, a0 a1 a2 b0 b1 b2 becomes a0 a1 a2 a1 b0 b1 b2 b1.
    for (size_t f = 0; f < frames; ++f)
    {
        const auto first = values.begin() + std::ptrdiff_t(f * vertices);
        grown.insert(grown.end(), first, first + std::ptrdiff_t(vertices));
        for (int32_t source : sources)
            grown.push_back(values[f * vertices + size_t(source)]);
    }
    values = std::move(grown);
}

// Gives each copied vertex its own duplicate of its source's influences. m_Offsets has one entry
// more than there are vertices, each vertex's influences ending where the next one's begin, so
// both arrays must grow in step.
void ExtendSkinWeights(CSkinWeights& skin, size_t vertices, const std::vector<int32_t>& sources)
{
    if (skin.m_Offsets.size() != vertices + 1)
        return;
    for (int32_t source : sources)
    {
        const int32_t count = skin.GetInfluenceCount(source);
        if (size_t(skin.m_Offsets.back()) + size_t(count) > 0xFFFF)
        {
            DebugPrintf("CSkinWeights: no room for the influences of a copy of vertex %d\n",
                        int(source));
            // Repeating the last offset leaves the copy without influences but still gives it an
            // entry, which keeps later copies aligned with their vertex numbers.
            skin.m_Offsets.push_back(skin.m_Offsets.back());
            continue;
        }
        for (int32_t i = 0; i < count; ++i)
            skin.m_Influences.push_back(*skin.GetInfluence(source, i));
        skin.m_Offsets.push_back(uint16_t(skin.m_Offsets.back() + count));
    }
    skin.m_VertexCount = int32_t(skin.m_Offsets.size() - 1);
}

// The triangle's indices turned so that the smallest comes first (winding
// kept), as one key.
uint64_t TriangleKey(uint16_t a, uint16_t b, uint16_t c)
{
    // (7, 2, 5) turns into (2, 5, 7). Rotating instead of sorting keeps opposite windings apart,
    // yet matches a triangle whichever corner it starts at.
    while (a > b || a > c)
    {
        const uint16_t t = a;
        a = b;
        b = c;
        c = t;
    }
    return (uint64_t(a) << 32) | (uint64_t(b) << 16) | uint64_t(c);
}
} // namespace

// Detaches a face at an edge that is already used twice, or once in the same direction, by giving
// two of its corners new vertex numbers. Only m_FaceIndices changes here: the new numbers start at
// m_VertexCount and have no data until RepairConnectivity grows the vertex arrays. Entry k
// appended to sources names the old vertex that new vertex m_VertexCount + k copies.
int32_t CMeshGeometry::FixEdgeConnectivity(std::vector<int32_t>& sources)
{
    const int64_t v = m_VertexCount;
    std::unordered_map<int64_t, int64_t> edges;
    const size_t before = sources.size();
    for (int32_t f = 0; f < m_FaceCount; ++f)
    {
        for (int32_t c = 0; c < 3; ++c)
        {
            const size_t here = size_t(f) * 3 + size_t(c), next = size_t(f) * 3 + size_t(c + 1) % 3;
            const int64_t a = m_FaceIndices[here], b = m_FaceIndices[next];
            // The key ignores direction and the stored value keeps it. With v = 10, edge 3 to 7
            // has key 7 + 3 * 10 = 37 and value 37; a neighbour walking 7 to 3 gets the same key,
            // and its b * v + a equals the stored 37.
            const int64_t key = std::max(a, b) + std::min(a, b) * v;
            auto found = edges.find(key);
            if (found == edges.end())
            {
                edges.emplace(key, a * v + b);
                continue;
            }
            if (found->second == b * v + a)
            {
                // Marks the edge as full: no pair of vertices gives a negative value, so a third
                // face falls through to the split.
                found->second = -1;
                continue;
            }
            CVector3 pa, pb;
            GetPosition(int32_t(a), pa);
            GetPosition(int32_t(b), pb);
            DebugPrintf("Connectivity Warning on Edge! (%f,%f,%f) (%f,%f,%f)\n", double(pa.x),
                        double(pa.y), double(pa.z), double(pb.x), double(pb.y), double(pb.z));
            const int64_t added = v + int64_t(sources.size() - before);
            if (added + 1 > 0xFFFF)
            {
                // Face indices are 16-bit: the face keeps its vertices.
                DebugPrintf("CMeshGeometry: no vertex numbers left to separate face %d\n", int(f));
                break;
            }
            m_FaceIndices[here] = uint16_t(added);
            m_FaceIndices[next] = uint16_t(added + 1);
            sources.push_back(int32_t(a));
            sources.push_back(int32_t(b));
            break;
        }
    }
    return int32_t(sources.size() - before);
}

int32_t CMeshGeometry::RepairConnectivity(std::vector<int32_t>* list)
{
    std::vector<int32_t> sources;
    const int32_t added = FixEdgeConnectivity(sources);
    if (list)
        list->insert(list->end(), sources.begin(), sources.end());
    if (sources.empty())
        return added;
    // Every per-vertex array grows with the vertex count, the new vertices
    // copying their sources, so that no reader runs past an array's end.
    const size_t vertices = size_t(m_VertexCount), frames = size_t(m_FrameCount);
    ExtendPerVertex(m_Positions, vertices, frames, sources);
    ExtendPerVertex(m_VertexNormals, vertices, frames, sources);
    ExtendPerVertex(m_Colours, vertices, 1, sources);
    if (m_pSkinWeights)
        ExtendSkinWeights(*m_pSkinWeights, vertices, sources);
    m_VertexCount += added;
    // Half-edges were built over the old vertices.
    ReleaseAdjacency();
    return added;
}

// order[k] is the old number of the face that moves to position k, and inverse maps old to new.
// The order is checked in full before anything is touched, so a false return leaves the geometry
// as it was.
bool CMeshGeometry::ReorderFaces(const std::vector<int32_t>& order)
{
    std::vector<int32_t> inverse(size_t(m_FaceCount), -1);
    bool valid = order.size() == size_t(m_FaceCount);
    for (size_t k = 0; valid && k < order.size(); ++k)
    {
        // With the right length, entries that are in range and unrepeated must form a full
        // permutation.
        valid = IsValidFace(order[k]) && inverse[size_t(order[k])] < 0;
        if (valid)
            inverse[size_t(order[k])] = int32_t(k);
    }
    if (!valid)
    {
        DebugPrintf("CMeshGeometry: a face order of %d entries does not name each of %d faces "
                    "once\n",
                    int(order.size()), int(m_FaceCount));
        return false;
    }
    ReleaseAdjacency();
    ReleaseFaceNormals();
    const auto permute = [&](auto& values, size_t width)
    {
        // Arrays of another size, such as empty ones, are skipped. The copy below is needed
        // because a slot may be overwritten before its old value is read.
        if (values.size() != order.size() * width)
            return;
        auto old = values;
        for (size_t k = 0; k < order.size(); ++k)
            std::copy_n(old.begin() + std::ptrdiff_t(size_t(order[k]) * width), width,
                        values.begin() + std::ptrdiff_t(k * width));
    };
    permute(m_FaceIndices, 3);
    permute(m_CornerNormals, 3);
    permute(m_SmoothingGroups, 1);
    // These entries stay in place and only their value, face * 4 + corner, is renamed. With order
    // {2, 0, 1}, ref 9 (face 2, corner 1) becomes 1. The sign test matters because -1 / 4 is 0,
    // which would pass for face 0.
    for (int32_t& ref : m_CornerRefs)
    {
        const int32_t face = ref / 4;
        if (ref >= 0 && face < m_FaceCount)
            ref = inverse[size_t(face)] * 4 + ref % 4;
    }
    for (auto& set : m_UVSets)
    {
        if (!set)
            continue;
        set->ReorderFaces(order);
        // Comes after m_FaceIndices is permuted, so that the set is mapped against the new face
        // order.
        set->MapVerticesFromGeometry(*this);
    }
    if (m_pTextureRectGroup)
        RebuildTextureRectGroup();
    return true;
}

// Groups faces by material, cuts the groups into islands, splits those by bones when skinned, and
// turns each resulting batch into one or more sections. All of this reads geometry by old face
// numbers, so the face arrays must not move before the final ReorderFaces, while the section table
// is written in new numbers.
void CMeshGeometry::CalculateIdealElementOrdering(float splitCost, int32_t maxBones,
                                                  bool smallCache, std::vector<int32_t>* faceOrder,
                                                  int32_t maxFaces)
{
    if (m_FaceCount <= 0)
        return;
    const size_t faceCount = size_t(m_FaceCount);

    // Material numbers of every face, set by set; the comparison reads them
    // from here, so two builds may run side by side.
    std::vector<int32_t> sets;
    ListUVSets(sets);
    // One row per face, one column per set. Without sets the rows are empty and compare equal, so
    // all faces form one group.
    std::vector<int32_t> materials(faceCount * sets.size());
    for (size_t f = 0; f < faceCount; ++f)
        for (size_t s = 0; s < sets.size(); ++s)
            materials[f * sets.size() + s] = GetFaceUVPage(int32_t(f), sets[s]);
    const auto materialsOf = [&](int32_t face)
    { return materials.begin() + std::ptrdiff_t(size_t(face) * sets.size()); };
    const auto sameMaterials = [&](int32_t a, int32_t b)
    {
        return std::equal(materialsOf(a), materialsOf(a) + std::ptrdiff_t(sets.size()),
                          materialsOf(b));
    };

    std::vector<int32_t> sorted(faceCount);
    for (size_t f = 0; f < faceCount; ++f)
        sorted[f] = int32_t(f);
    // Stable, so faces with equal materials keep their present order: rows 2, 1, 2 sort to faces
    // 1, 0, 2 and give the groups {1} and {0, 2}.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](int32_t a, int32_t b)
                     {
                         return std::lexicographical_compare(
                             materialsOf(a), materialsOf(a) + std::ptrdiff_t(sets.size()),
                             materialsOf(b), materialsOf(b) + std::ptrdiff_t(sets.size()));
                     });
    std::vector<std::vector<int32_t>> groups;
    for (size_t i = 0; i < faceCount; ++i)
    {
        if (i == 0 || !sameMaterials(sorted[i - 1], sorted[i]))
            groups.emplace_back();
        groups.back().push_back(sorted[i]);
    }

    std::vector<int32_t> oldToNew(faceCount, -1);
    std::vector<int32_t> order;
    auto sections = std::make_unique<CGeometrySections>();
    const uint32_t cacheSize = smallCache ? kSmallCacheSize : kLargeCacheSize;
    size_t appended = 0;

    // One section from a run of faces whose render vertices fit the 16-bit
    // corner indices; answers how many of the faces it took.
    const auto buildSection = [&](const int32_t* faces, size_t count) -> size_t
    {
        // codes[rv] is the corner, as old face * 3 + corner, that first needed render vertex rv;
        // indices holds three render vertices per face; byVertex lists those already made from a
        // geometry vertex, so a corner is compared only with them.
        std::vector<int32_t> codes;
        std::vector<uint16_t> indices;
        std::unordered_map<int32_t, std::vector<uint16_t>> byVertex;
        size_t taken = 0;
        for (; taken < count; ++taken)
        {
            const int32_t face = faces[taken];
            const size_t codesBefore = codes.size();
            std::vector<int32_t> addedVertices;
            for (int32_t c = 0; c < 3; ++c)
            {
                const int32_t vertex = GetFaceVertex(face, c);
                std::vector<uint16_t>& candidates = byVertex[vertex];
                int32_t found = -1;
                for (uint16_t rv : candidates)
                    if (CornersIdentical(codes[rv] / 3, codes[rv] % 3, face, c))
                    {
                        found = rv;
                        break;
                    }
                if (found < 0)
                {
                    found = int32_t(codes.size());
                    codes.push_back(face * 3 + c);
                    candidates.push_back(uint16_t(found & 0xFFFF));
                    addedVertices.push_back(vertex);
                }
                indices.push_back(uint16_t(found & 0xFFFF));
            }
            // Past 65536 codes the masked indices above have wrapped, so everything this face
            // added is undone. A face adds at most three codes, so the first one fits and the
            // caller's loop always advances.
            if (codes.size() > kMaxSectionVertices)
            {
                // This face starts the next section.
                codes.resize(codesBefore);
                indices.resize(indices.size() - 3);
                for (auto it = addedVertices.rbegin(); it != addedVertices.rend(); ++it)
                    byVertex[*it].pop_back();
                break;
            }
        }

        std::vector<uint16_t> ordered;
        if (!platform::OrderTrianglesForVertexCache(indices.data(), indices.size(), codes.size(),
                                                    cacheSize, ordered))
            ordered = indices;

        sections->m_FaceOffsets.push_back(int32_t(order.size()));
        const size_t vertexStart = sections->m_RenderVertices.size();
        sections->m_VertexOffsets.push_back(int32_t(vertexStart));

        // Each output triangle claims a face of the batch not yet placed;
        // faces it never names follow in batch order.
        std::unordered_map<uint64_t, std::vector<int32_t>> unplaced;
        // Filled from the last face down, so that pop_back hands out identical triangles in batch
        // order.
        for (size_t i = taken; i-- > 0;)
            unplaced[TriangleKey(indices[i * 3], indices[i * 3 + 1], indices[i * 3 + 2])].push_back(
                int32_t(i));
        std::vector<uint8_t> placed(taken, 0);
        std::vector<int32_t> emitted;
        for (size_t t = 0; t + 2 < ordered.size(); t += 3)
        {
            auto match = unplaced.find(TriangleKey(ordered[t], ordered[t + 1], ordered[t + 2]));
            // A triangle the batch lacks, or one repeated more often than the batch holds it, is
            // dropped, so no face is placed twice.
            if (match == unplaced.end() || match->second.empty())
                continue;
            const int32_t i = match->second.back();
            match->second.pop_back();
            placed[size_t(i)] = 1;
            emitted.push_back(i);
        }
        for (size_t i = 0; i < taken; ++i)
            if (!placed[i])
            {
                emitted.push_back(int32_t(i));
                ++appended;
            }
        for (int32_t i : emitted)
        {
            oldToNew[size_t(faces[i])] = int32_t(order.size());
            order.push_back(faces[i]);
        }

        // Needs the new number of every taken face, because a code may name a face emitted after
        // the one using it. Render vertices are numbered by first use in draw order: old face 12,
        // corner 2 is code 38, stored as 17 if that face moved to 5.
        std::unordered_map<int32_t, int32_t> sectionVertices;
        for (int32_t i : emitted)
        {
            for (int32_t c = 0; c < 3; ++c)
            {
                // Read from the batch's own indices, not from ordered, whose triangles may start
                // at another corner.
                const int32_t code = codes[indices[size_t(i) * 3 + size_t(c)]];
                const int32_t renamed = oldToNew[size_t(code / 3)] * 3 + code % 3;
                auto [entry, fresh] = sectionVertices.try_emplace(
                    renamed, int32_t(sections->m_RenderVertices.size() - vertexStart));
                if (fresh)
                    sections->m_RenderVertices.push_back(renamed);
                sections->m_CornerIndices.push_back(uint16_t(entry->second));
            }
        }
        return taken;
    };

    for (const std::vector<int32_t>& group : groups)
    {
        std::vector<MeshIsland> islands;
        SubdivideIntoIslands(group, islands, splitCost, maxFaces);
        std::vector<std::vector<int32_t>> batches;
        for (MeshIsland& island : islands)
        {
            if (m_pSkinWeights)
                m_pSkinWeights->SplitFacesByBones(*this, island.m_Faces, maxBones, batches);
            else
                batches.push_back(std::move(island.m_Faces));
        }
        for (const std::vector<int32_t>& batch : batches)
            for (size_t start = 0; start < batch.size();)
                start += buildSection(batch.data() + start, batch.size() - start);
    }
    if (appended > 0)
        DebugPrintf("CMeshGeometry: %d faces the vertex-cache order left out were appended\n",
                    int(appended));
    // Closing entries: section s runs from offset s up to offset s + 1, so each table has one
    // entry more than there are sections.
    sections->m_FaceOffsets.push_back(int32_t(order.size()));
    sections->m_VertexOffsets.push_back(int32_t(sections->m_RenderVertices.size()));

    SetSections(sections.release());
    // The palettes mapped the old sections.
    m_pBonePalettes.reset();
    // The stored render vertices already use new face numbers, so they agree with the face arrays
    // only after this call.
    ReorderFaces(order);
    if (faceOrder)
        faceOrder->insert(faceOrder->end(), order.begin(), order.end());
}
