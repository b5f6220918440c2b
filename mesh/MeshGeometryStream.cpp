// The mesh geometry's stream block: the body a mesh file stores for the
// geometry of a node, with the skin-weight, section, face-group and
// bone-palette blocks nested in it.
#include "mesh/MeshGeometry.h"

#include "core/IOStream.h"
#include "core/Serialize.h"
#include "core/math/Color.h"
#include "mesh/BonePalette.h"
#include "mesh/GeometrySections.h"
#include "mesh/MeshAdjacency.h"
#include "mesh/SkinWeights.h"
#include "mesh/StreamCounts.h"
#include "mesh/UVSet.h"
#include "mesh/VertexChannelGroups.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
// Set numbers above this are refused: growing the list up to a number read
// from a file must stay small.
constexpr int32_t kMaxUVSetNumber = 255;

// Floats travel as the 32-bit words that hold them, so both directions go through
// SerializeUInt32Array and no float conversion touches the bit patterns, NaNs included. The caller
// sizes the array beforehand. values may be null when count is 0, because both copies are skipped
// then. A failed read returns before the copy, which leaves values as they were.
bool SerializeFloats(float* values, size_t count, CIOStream& stream, bool write)
{
    std::vector<uint32_t> words(count);
    if (write && count)
        std::memcpy(words.data(), values, count * 4);
    if (!SerializeUInt32Array(words.data(), int(count), stream, write))
        return false;
    if (!write && count)
        std::memcpy(values, words.data(), count * 4);
    return true;
}

bool SerializeVectors(std::vector<CVector3>& vectors, CIOStream& stream, bool write)
{
    // The whole list is handed over as one run of floats starting at the first x, so padding
    // inside CVector3 would shift the values after it. Two vectors give 6 floats. An empty list
    // passes null, since there is no vectors[0] to point at.
    static_assert(sizeof(CVector3) == 12, "three packed floats");
    return SerializeFloats(vectors.empty() ? nullptr : &vectors[0].x, vectors.size() * 3, stream,
                           write);
}

bool SerializeColours(std::vector<uint32_t>& colours, CIOStream& stream, bool write)
{
    // No length is stored here: the caller must have sized the list, and a read fills just that
    // many entries. Each word passes through a CColor, so the stream holds what
    // SerializeColorBytes writes and not a native word.
    for (uint32_t& word : colours)
    {
        CColor colour = CColor::FromWord(word);
        if (!SerializeColorBytes(&colour, stream, write))
            return false;
        word = colour.GetWord();
    }
    return true;
}

// A present-flag, written as 1 when the record exists.
bool SerializePresence(bool present, CIOStream& stream, bool write, bool& readPresent)
{
    // On a read this value is overwritten, so readers pass false for present. Any nonzero flag
    // then counts as present, and readPresent stays untouched if the stream fails.
    int32_t flag = present ? 1 : 0;
    if (!SerializeInt32(&flag, stream, write))
        return false;
    readPresent = flag != 0;
    return true;
}

// A count that must be 0 or the given one.
bool ReadOptionalCount(CIOStream& stream, int32_t expected, const char* what, int32_t& count)
{
    if (!SerializeInt32(&count, stream, false))
        return false;
    // With 100 faces, 0 and 100 pass and 99 is refused. 0 stands for an absent array, so a partly
    // filled one has no valid count of its own; the writer therefore pads to full length before
    // storing.
    if (count != 0 && count != expected)
    {
        DebugPrintf("CMeshGeometry: %s count %d is neither 0 nor %d\n", what, int(count),
                    int(expected));
        return false;
    }
    return true;
}

// The array at the length the reader expects: a geometry in the middle of
// an edit may hold fewer entries (normal directions not yet filled).
template <typename T>
std::vector<T> Padded(const std::vector<T>& values, size_t count, T fill)
{
    // With count 12, a list of 10 gains two fills and a list of 15 is cut to its first 12. The min
    // keeps the end iterator inside values.
    std::vector<T> out(values.begin(), values.begin() + std::min(count, values.size()));
    out.resize(count, fill);
    return out;
}

bool Fits(CIOStream& stream, int64_t count, int64_t bytesEach, const char* what)
{
    if (mesh_stream::CountFits(stream, count, bytesEach))
        return true;
    DebugPrintf("CMeshGeometry: %lld %s run past the data\n", static_cast<long long>(count), what);
    return false;
}
} // namespace

bool CMeshGeometry::Serialize(CIOStream& stream, bool write)
{
    if (write)
        return WriteBlock(stream);
    // Reading fills a separate object, and this one changes only after the whole block has been
    // read and checked. When the read fails, the geometry keeps its former contents, though the
    // stream may have moved on.
    CMeshGeometry read;
    if (!read.ReadBlock(stream))
        return false;
    // The former contents end up in read and are freed with it on return.
    TakeContentsOf(read);
    return true;
}

// The block has no field tags, so the order here and in ReadBlock must match step for step, and a
// change to one needs the same change in the other. Each step is chained on ok: after the first
// failure nothing more is written and the block is left incomplete. Padding works on copies, so
// saving a half-edited geometry does not fill up its own arrays.
bool CMeshGeometry::WriteBlock(CIOStream& stream)
{
    int32_t version = kVersion;
    const size_t faces = size_t(m_FaceCount), vertices = size_t(m_VertexCount);
    const size_t frames = size_t(m_FrameCount), normals = size_t(std::max(m_NormalCount, 0));
    std::vector<CVector3> positions = Padded(m_Positions, vertices * frames, CVector3{0, 0, 0});
    std::vector<uint16_t> indices = Padded(m_FaceIndices, faces * 3, uint16_t(0));
    bool ok =
        SerializeInt32(&version, stream, true) && SerializeInt32(&m_FaceCount, stream, true) &&
        SerializeInt32(&m_VertexCount, stream, true) &&
        SerializeInt32(&m_FrameCount, stream, true) && SerializeVectors(positions, stream, true) &&
        SerializeUInt16Array(indices.data(), int(indices.size()), stream, true);
    // ReadBlock refuses numbers that do not strictly ascend, so the list has to come in that
    // order. All numbers go out before the first set body, because the reader creates every set
    // before it fills one.
    std::vector<int32_t> sets;
    ListUVSets(sets);
    int32_t setCount = int32_t(sets.size());
    ok = ok && SerializeInt32(&setCount, stream, true) &&
         SerializeInt32Array(sets.data(), setCount, stream, true);
    for (int32_t set : sets)
        ok = ok && m_UVSets[size_t(set)]->Serialize(stream, true);

    // Only the first frame's face normals are stored.
    int32_t count = m_FaceNormals.empty() ? 0 : m_FaceCount;
    // With 2 faces and 3 frames of normals in memory, count is 2 and the last four of the six
    // entries are cut. Entries that are lacking become unit vectors along x, so a filled-in normal
    // still has length 1.
    std::vector<CVector3> firstFrame =
        Padded(m_FaceNormals, size_t(count), CVector3{1.0f, 0.0f, 0.0f});
    ok = ok && SerializeInt32(&count, stream, true) && SerializeVectors(firstFrame, stream, true);
    count = m_SmoothingGroups.empty() ? 0 : m_FaceCount;
    std::vector<int32_t> groups = Padded(m_SmoothingGroups, size_t(count), 0);
    ok = ok && SerializeInt32(&count, stream, true) &&
         SerializeInt32Array(groups.data(), count, stream, true);
    // The stored count is per frame while the array holds count times frames entries: 8 vertices
    // in 2 frames write the number 8 and then 16 values. The reader can so compare the count with
    // the vertex count alone.
    count = m_VertexNormals.empty() ? 0 : m_VertexCount;
    std::vector<uint16_t> vertexNormals =
        Padded(m_VertexNormals, size_t(count) * frames, uint16_t(0));
    ok = ok && SerializeInt32(&count, stream, true) &&
         SerializeUInt16Array(vertexNormals.data(), int(vertexNormals.size()), stream, true);
    ok = ok && SerializeInt32(&m_NormalCount, stream, true);
    // A count of zero ends this part: the arrays below are then neither written nor expected by
    // ReadBlock.
    if (m_NormalCount > 0)
    {
        std::vector<uint16_t> directions =
            Padded(m_NormalDirections, normals * frames, uint16_t(0));
        // The fills are values that IndicesValid accepts: kNoNormal marks a corner without a
        // normal, and reference 0 names corner 0 of face 0.
        std::vector<uint16_t> corners = Padded(m_CornerNormals, faces * 3, kNoNormal);
        std::vector<int32_t> refs = Padded(m_CornerRefs, faces * 3, 0);
        std::vector<MeshNormalRecord> records =
            Padded(m_NormalRecords, normals, MeshNormalRecord());
        ok = ok && SerializeUInt16Array(directions.data(), int(directions.size()), stream, true) &&
             SerializeUInt16Array(corners.data(), int(corners.size()), stream, true) &&
             SerializeInt32Array(refs.data(), int(refs.size()), stream, true);
        for (size_t n = 0; ok && n < records.size(); ++n)
            ok = SerializeInt32(&records[n].m_Vertex, stream, true) &&
                 SerializeInt32(&records[n].m_First, stream, true) &&
                 SerializeInt32(&records[n].m_End, stream, true);
    }
    count = m_Colours.empty() ? 0 : m_VertexCount;
    std::vector<uint32_t> colours = Padded(m_Colours, size_t(count), 0u);
    ok = ok && SerializeInt32(&count, stream, true) && SerializeColours(colours, stream, true);

    // SerializePresence hands the flag back through a reference. When writing, that is just the
    // argument again, so it is dropped.
    bool unused = false;
    ok = ok && SerializePresence(m_pSkinWeights != nullptr, stream, true, unused) &&
         (!m_pSkinWeights || m_pSkinWeights->Serialize(stream, true));
    // Sections and face groups are given the geometry's face count in both directions. The reader
    // has it by then, since the counts stand at the front of the block.
    ok = ok && SerializePresence(m_pSections != nullptr, stream, true, unused) &&
         (!m_pSections || m_pSections->Serialize(stream, true, m_FaceCount));
    ok = ok && SerializePresence(m_pTextureRectGroup != nullptr, stream, true, unused) &&
         (!m_pTextureRectGroup || m_pTextureRectGroup->Serialize(stream, true, m_FaceCount));
    ok = ok && SerializePresence(m_pBonePalettes != nullptr, stream, true, unused) &&
         (!m_pBonePalettes || m_pBonePalettes->Serialize(stream, true));
    return ok;
}

// Expects a newly made object, as Serialize provides: parts the block marks as absent are not
// cleared here, and a failure returns with whatever was read so far. Each array follows the same
// steps: read its count, check it, size the vector, then fill it, because the helpers read as many
// entries as the vector holds.
bool CMeshGeometry::ReadBlock(CIOStream& stream)
{
    int32_t version = 0;
    if (!SerializeInt32(&version, stream, false))
        return false;
    if (version != kVersion)
    {
        DebugPrintf("CMeshGeometry: unknown version %d\n", int(version));
        return false;
    }
    if (!SerializeInt32(&m_FaceCount, stream, false) ||
        !SerializeInt32(&m_VertexCount, stream, false) ||
        !SerializeInt32(&m_FrameCount, stream, false))
        return false;
    if (m_FaceCount < 0 || m_VertexCount < 0 || m_FrameCount < 0)
    {
        DebugPrintf("CMeshGeometry: negative counts (%d faces, %d vertices, %d frames)\n",
                    int(m_FaceCount), int(m_VertexCount), int(m_FrameCount));
        return false;
    }
    // Vertices are only counted by their positions; without a frame of
    // them, nothing in the block bounds the count.
    if (m_VertexCount > 0 && m_FrameCount == 0)
    {
        DebugPrintf("CMeshGeometry: %d vertices without a frame of positions\n",
                    int(m_VertexCount));
        return false;
    }
    // A position takes 12 bytes as three floats, a face 6 as three 16-bit vertex numbers, so 1000
    // faces need 6000 bytes.
    if (!Fits(stream, int64_t(m_VertexCount) * m_FrameCount, 12, "positions") ||
        !Fits(stream, m_FaceCount, 6, "faces"))
        return false;
    m_Positions.assign(size_t(m_VertexCount) * size_t(m_FrameCount), CVector3{0, 0, 0});
    m_FaceIndices.assign(size_t(m_FaceCount) * 3, 0);
    if (!SerializeVectors(m_Positions, stream, false) ||
        !SerializeUInt16Array(m_FaceIndices.data(), int(m_FaceIndices.size()), stream, false))
        return false;

    int32_t setCount = 0;
    if (!SerializeInt32(&setCount, stream, false) || !Fits(stream, setCount, 4, "UV sets"))
        return false;
    std::vector<int32_t> sets(size_t(setCount), 0);
    if (!SerializeInt32Array(sets.data(), setCount, stream, false))
        return false;
    for (size_t i = 0; i < sets.size(); ++i)
    {
        // Strict ascent refuses duplicates and means the resize below only grows the list, so no
        // set already made is dropped. Sets 0 and 2 give a list of 3 with slot 1 null; the highest
        // number allowed, 255, gives 256 slots.
        if (sets[i] < 0 || sets[i] > kMaxUVSetNumber || (i > 0 && sets[i] <= sets[i - 1]))
        {
            DebugPrintf("CMeshGeometry: UV set number %d out of order or range\n", int(sets[i]));
            return false;
        }
        m_UVSets.resize(size_t(sets[i]) + 1);
        m_UVSets[size_t(sets[i])] = std::make_unique<CUVSet>();
    }
    // Each slot named in sets was filled by the loop above, so no null test is needed; the gaps
    // are not visited.
    for (int32_t set : sets)
        if (!m_UVSets[size_t(set)]->Serialize(stream, false))
            return false;

    int32_t count = 0;
    if (!ReadOptionalCount(stream, m_FaceCount, "face-normal", count) ||
        !Fits(stream, count, 12, "face normals"))
        return false;
    m_FaceNormals.assign(size_t(count), CVector3{0, 0, 0});
    if (!SerializeVectors(m_FaceNormals, stream, false))
        return false;
    if (!ReadOptionalCount(stream, m_FaceCount, "smoothing-group", count) ||
        !Fits(stream, count, 4, "smoothing groups"))
        return false;
    m_SmoothingGroups.assign(size_t(count), 0);
    if (!SerializeInt32Array(m_SmoothingGroups.data(), count, stream, false))
        return false;
    if (!ReadOptionalCount(stream, m_VertexCount, "vertex-normal", count) ||
        !Fits(stream, int64_t(count) * m_FrameCount, 2, "vertex normals"))
        return false;
    m_VertexNormals.assign(size_t(count) * size_t(m_FrameCount), 0);
    if (!SerializeUInt16Array(m_VertexNormals.data(), int(m_VertexNormals.size()), stream, false))
        return false;

    if (!SerializeInt32(&m_NormalCount, stream, false))
        return false;
    // Sums the four arrays in bytes before any is sized: 2 per direction and frame, 18 per face
    // for three corners of 2 + 4 bytes, and 12 per record of three int32_t. For 10 normals, 1
    // frame and 20 faces that is 20 + 360 + 120 = 500 bytes.
    if (m_NormalCount < 0 ||
        (m_NormalCount > 0 && !Fits(stream,
                                    int64_t(m_NormalCount) * m_FrameCount * 2 +
                                        int64_t(m_FaceCount) * 18 + int64_t(m_NormalCount) * 12,
                                    1, "normal bytes")))
        return false;
    if (m_NormalCount > 0)
    {
        m_NormalDirections.assign(size_t(m_NormalCount) * size_t(m_FrameCount), 0);
        m_CornerNormals.assign(size_t(m_FaceCount) * 3, kNoNormal);
        m_CornerRefs.assign(size_t(m_FaceCount) * 3, 0);
        m_NormalRecords.assign(size_t(m_NormalCount), MeshNormalRecord());
        if (!SerializeUInt16Array(m_NormalDirections.data(), int(m_NormalDirections.size()), stream,
                                  false) ||
            !SerializeUInt16Array(m_CornerNormals.data(), int(m_CornerNormals.size()), stream,
                                  false) ||
            !SerializeInt32Array(m_CornerRefs.data(), int(m_CornerRefs.size()), stream, false))
            return false;
        for (MeshNormalRecord& record : m_NormalRecords)
            if (!SerializeInt32(&record.m_Vertex, stream, false) ||
                !SerializeInt32(&record.m_First, stream, false) ||
                !SerializeInt32(&record.m_End, stream, false))
                return false;
    }
    if (!ReadOptionalCount(stream, m_VertexCount, "colour", count) ||
        !Fits(stream, count, 4, "colours"))
        return false;
    m_Colours.assign(size_t(count), 0);
    if (!SerializeColours(m_Colours, stream, false))
        return false;

    bool present = false;
    if (!SerializePresence(false, stream, false, present))
        return false;
    if (present)
    {
        // A nested block that fails makes the whole read fail; the half-read object is freed
        // together with the temporary geometry in Serialize.
        m_pSkinWeights = std::make_unique<CSkinWeights>();
        if (!m_pSkinWeights->Serialize(stream, false))
            return false;
    }
    if (!SerializePresence(false, stream, false, present))
        return false;
    if (present)
    {
        m_pSections = std::make_unique<CGeometrySections>();
        if (!m_pSections->Serialize(stream, false, m_FaceCount))
            return false;
    }
    if (!SerializePresence(false, stream, false, present))
        return false;
    if (present)
    {
        m_pTextureRectGroup = std::make_unique<CVertexChannelGroups>();
        if (!m_pTextureRectGroup->Serialize(stream, false, m_FaceCount))
            return false;
    }
    if (!SerializePresence(false, stream, false, present))
        return false;
    if (present)
    {
        m_pBonePalettes = std::make_unique<CBonePalette>();
        if (!m_pBonePalettes->Serialize(stream, false))
            return false;
    }
    // The check comes last because it compares the arrays with the counts and with each other, so
    // all of them must be in place.
    return IndicesValid();
}

bool CMeshGeometry::IndicesValid() const
{
    for (uint16_t index : m_FaceIndices)
    {
        // The 16-bit index is widened before the comparison. With 8 vertices, 7 passes and 8
        // fails; with no vertices, any face at all fails.
        if (index >= m_VertexCount)
        {
            DebugPrintf("CMeshGeometry: face vertex %d outside %d vertices\n", int(index),
                        int(m_VertexCount));
            return false;
        }
    }
    for (uint16_t normal : m_CornerNormals)
    {
        if (normal != kNoNormal && normal >= m_NormalCount)
        {
            DebugPrintf("CMeshGeometry: corner normal %d outside %d normals\n", int(normal),
                        int(m_NormalCount));
            return false;
        }
    }
    for (int32_t ref : m_CornerRefs)
    {
        // A reference packs face * 4 + corner: 14 is corner 2 of face 3, while 15 would be a
        // fourth corner, which a triangle lacks. The sign needs its own test, since -4 would pass
        // the other two.
        if (ref < 0 || ref / 4 >= m_FaceCount || ref % 4 > 2)
        {
            DebugPrintf("CMeshGeometry: corner reference %d names no corner\n", int(ref));
            return false;
        }
    }
    for (const MeshNormalRecord& record : m_NormalRecords)
    {
        // m_First and m_End bound a half-open range of m_CornerRefs, so m_End may equal the size
        // and an empty range passes. With 6 references, 4 to 6 is accepted and 4 to 7 is not. The
        // earlier tests rule out a negative m_End before the cast to size_t.
        if (record.m_Vertex < 0 || record.m_Vertex >= m_VertexCount || record.m_First < 0 ||
            record.m_First > record.m_End || size_t(record.m_End) > m_CornerRefs.size())
        {
            DebugPrintf("CMeshGeometry: normal record outside the vertices or references\n");
            return false;
        }
    }
    return true;
}

// Swapping moves the arrays without copying them and hands the old ones to other. A new member
// that holds geometry data has to be added here too, or it would keep its old value after a read.
void CMeshGeometry::TakeContentsOf(CMeshGeometry& other)
{
    m_Version = other.m_Version;
    std::swap(m_FaceCount, other.m_FaceCount);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_FrameCount, other.m_FrameCount);
    m_Positions.swap(other.m_Positions);
    m_FaceIndices.swap(other.m_FaceIndices);
    m_UVSets.swap(other.m_UVSets);
    m_FaceNormals.swap(other.m_FaceNormals);
    m_SmoothingGroups.swap(other.m_SmoothingGroups);
    m_VertexNormals.swap(other.m_VertexNormals);
    std::swap(m_NormalCount, other.m_NormalCount);
    m_CornerNormals.swap(other.m_CornerNormals);
    m_NormalDirections.swap(other.m_NormalDirections);
    m_CornerRefs.swap(other.m_CornerRefs);
    m_NormalRecords.swap(other.m_NormalRecords);
    m_Colours.swap(other.m_Colours);
    m_pSkinWeights.swap(other.m_pSkinWeights);
    m_pSections.swap(other.m_pSections);
    m_pTextureRectGroup.swap(other.m_pTextureRectGroup);
    // ReadBlock builds no adjacency, so this swap also takes the one that belonged to the old
    // faces away with them.
    m_pAdjacency.swap(other.m_pAdjacency);
    m_pBonePalettes.swap(other.m_pBonePalettes);
}
