/*
 * Converts a mesh geometry into display lists of quantised, indexed vertices, answers face queries
 * from those lists, and moves the result to and from a big-endian stream. BuildFrom quantises the
 * attributes and splits each section into batches held in temporary per-vertex index arrays.
 * BuildDisplayLists turns these into one byte list per section, then drops them, and
 * BuildTriangleTable records where each triangle starts. Face queries go through that table into
 * the lists. The vertex flags and stride fix the layout that list writing, queries and byte
 * swapping share, so those must change together. A refused conversion or read leaves the geometry
 * empty.
 */
#include "render/PackedGeometry.h"

#include "core/IOStream.h"
#include "core/SaveableClassRecord.h"
#include "core/Serialize.h"
#include "mesh/BonePalette.h"
#include "mesh/MeshGeometry.h"
#include "mesh/SkinWeights.h"
#include "mesh/StripTokens.h"
#include "platform/DebugPrint.h"
#include "render/RenderableSource.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "packed data is swapped to big-endian on every transfer");

namespace
{
CSaveableElement* CreatePackedGeometry(const char*)
{
    return new CPackedGeometry();
}
CSaveableClassRecord s_PackedGeometryClass("PACKED_GEOMETRY", CreatePackedGeometry);

// The bytes are copied instead of read through a 16-bit pointer because packed vertices need not
// be aligned: a matrix index, a position and UV0 make a stride of 5 bytes.
uint16_t Load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void Store16(uint8_t* p, uint16_t v)
{
    std::memcpy(p, &v, 2);
}
void Swap16(uint8_t* p)
{
    std::swap(p[0], p[1]);
}

// Width 0 marks an unknown type. GetComponent then answers 0, and TransferArray refuses the array
// when reading.
int ComponentWidth(uint8_t type)
{
    switch (type)
    {
    case CPackedGeometry::kU8:
    case CPackedGeometry::kS8:
        return 1;
    case CPackedGeometry::kU16:
    case CPackedGeometry::kS16:
        return 2;
    case CPackedGeometry::kFloat:
        return 4;
    default:
        return 0;
    }
}

// Kind 0 and kinds from 8 up give byte 0, the same value that pads the end of each list, so
// padding can't be taken for a command.
uint8_t CommandByte(uint32_t kind)
{
    static const uint8_t bytes[8] = {0, 0xB8, 0xA8, 0xB0, 0x90, 0x98, 0xA0, 0x80};
    return kind < 8 ? bytes[kind] : 0;
}
// The search starts at kind 1, so byte 0 and unlisted bytes both come back as 0, which SwapLists
// refuses when it checks a list.
int KindOfCommand(uint8_t command)
{
    for (uint32_t kind = 1; kind < 8; ++kind)
        if (CommandByte(kind) == command)
            return int(kind);
    return 0;
}
// Kind 4 is separate triangles (9 vertices give 3), kind 5 a strip (5 vertices give 3) and kind 7
// quads of two triangles (8 vertices give 4). Section totals come from here while the table
// entries come from BuildTriangleTable, so a change to one needs the same change in the other.
uint32_t TrianglesOfBatch(uint32_t kind, uint32_t count)
{
    switch (kind)
    {
    case 4:
        return count / 3;
    case 5:
        // Testing the count first keeps a strip of 0 or 1 vertices from wrapping round to a huge
        // unsigned number.
        return count >= 2 ? count - 2 : 0;
    case 7:
        return count / 2;
    default:
        return 0;
    }
}

// Floors, so callers add 0.5 first to round to the nearest step: 2.6 arrives as 3.1 and gives 3.
// The clamp comes before the cast because converting a float outside the integer's range is
// undefined.
int16_t Quantise(float value)
{
    return int16_t(std::floor(std::clamp(value, -32768.0f, 32767.0f)));
}

// Reads a count of items of at least minBytes each that the bytes left can
// hold (streams that cannot tell are trusted up to a fixed bound).
bool ReadCount(uint32_t& count, CIOStream& stream, uint32_t minBytes, uint32_t limit)
{
    // The count is tested before a caller sizes an array by it: 100 packed vertices of at least 6
    // bytes need 600 bytes left in the stream. A negative remainder means the stream can't tell,
    // and then only the limit holds.
    if (!SerializeUInt32(&count, stream, false) || count > limit)
        return false;
    const int64_t left = stream.RemainingBytes();
    return left < 0 || uint64_t(count) * minBytes <= uint64_t(left);
}
} // namespace

// Turns one stored component back into a float: the raw number, divided by 2 to the shift for
// integer types, times the scale. An element or component past the data gives 0 instead of reading
// outside it.
float CPackedGeometry::CAttributeArray::GetComponent(uint32_t element, int component) const
{
    const int width = ComponentWidth(m_Type);
    const size_t at = size_t(element) * m_Stride + size_t(component) * size_t(width);
    if (!width || at + size_t(width) > m_Data.size())
        return 0.0f;
    const uint8_t* p = m_Data.data() + at;
    float value = 0.0f;
    switch (m_Type)
    {
    case kU8:
        value = float(p[0]);
        break;
    case kS8:
        value = float(int8_t(p[0]));
        break;
    case kU16:
        value = float(Load16(p));
        break;
    case kS16:
        value = float(int16_t(Load16(p)));
        break;
    default:
        std::memcpy(&value, p, 4);
        // Float data skips the shift and takes only the scale.
        return value * m_Scale;
    }
    // With shift 14 a stored 8192 becomes 8192 / 16384 = 0.5. A shift above 31 is ignored.
    if (m_Shift != 0 && m_Shift <= 31)
        value /= float(uint64_t(1) << m_Shift);
    return value * m_Scale;
}

CPackedGeometry::CPackedGeometry() = default;

CPackedGeometry::CPackedGeometry(CRenderableSource* source, CMeshGeometry* mesh)
{
    ConvertFrom(source, mesh);
}

CPackedGeometry::~CPackedGeometry() = default;

// The bone palette goes too, so a build must clear first and attach its palette afterwards.
void CPackedGeometry::Clear()
{
    m_Positions = m_UV0 = m_UV1 = CAttributeArray();
    m_VertexFlags = m_Stride = 0;
    m_DisplayList.clear();
    m_Sections.clear();
    m_Triangles.clear();
    m_Batches.clear();
    m_TriangleCount = m_PackedVertexCount = m_BatchCount = 0;
    m_MaterialCount0 = m_MaterialCount2 = 0;
    m_PositionIndices.clear();
    m_UV0Indices.clear();
    m_UV1Indices.clear();
    m_NormalIds.clear();
    m_MatrixIndices.clear();
    m_TriangleIndices.clear();
    m_pBonePalette.reset();
}

// Sizes the temporary arrays that BuildFrom and ReadBody fill and BuildDisplayLists consumes. The
// palette must already be set, since its presence decides whether matrix indices exist. Old
// batches are replaced by blank ones.
void CPackedGeometry::AllocateBuildArrays(uint32_t vertices, uint32_t triangles, uint32_t batches,
                                          bool withUV1)
{
    m_PositionIndices.assign(vertices, 0);
    m_UV0Indices.assign(vertices, 0);
    m_UV1Indices.assign(withUV1 ? vertices : 0, 0);
    // A vertex carries either UV1 or a normal, so exactly one of these two arrays gets a length
    // when there are vertices. BuildDisplayLists later reads the vertex layout from which arrays
    // are non-empty.
    m_NormalIds.assign(withUV1 ? 0 : vertices, 0);
    // Two vertices share a byte, rounded up, so 5 vertices take 3 bytes. 0xFF puts the no-matrix
    // value 0xF in both halves.
    m_MatrixIndices.assign(m_pBonePalette ? (vertices + 1) / 2 : 0, 0xFF);
    m_TriangleIndices.assign(triangles, 0);
    m_Batches.assign(batches, CBatch());
    m_BatchCount = batches;
}

// Reorders each attribute array by first use and rewrites the indices to match, so indices 5, 2, 5
// become 0, 1, 0 and old element 5 moves to the front. It has to run before the indices are copied
// into the lists.
void CPackedGeometry::CompactAttributeArrays()
{
    const auto compact = [](CAttributeArray& array, std::vector<uint16_t>& indices)
    {
        const uint32_t count = array.GetCount();
        if (!count || indices.empty())
            return;
        std::vector<int32_t> newIndex(count, -1);
        std::vector<uint8_t> data(array.m_Data.size(), 0);
        uint32_t used = 0;
        for (uint16_t& index : indices)
        {
            // An index past the array has nothing to copy and is left as it is.
            if (index >= count)
                continue;
            // The first use copies the element to the next free place and notes it there; later
            // uses only look up the new number.
            if (newIndex[index] < 0)
            {
                std::memcpy(&data[size_t(used) * array.m_Stride],
                            &array.m_Data[size_t(index) * array.m_Stride], array.m_Stride);
                newIndex[index] = int32_t(used++);
            }
            index = uint16_t(newIndex[index]);
        }
        if (used != count)
            DebugPrintf("Bad Optimize Array Count! %d before - %d after\n", int(count), int(used));
        // The array keeps its old size, so elements nothing refers to leave zeroed entries at the
        // end.
        array.m_Data.swap(data);
    };
    compact(m_Positions, m_PositionIndices);
    compact(m_UV0, m_UV0Indices);
    compact(m_UV1, m_UV1Indices);
}

// Works in two passes: the first sizes and places every section's list, the second writes the
// bytes into one buffer. On failure the object is left half built, and callers clear it.
bool CPackedGeometry::BuildDisplayLists()
{
    // Without triangles no list is made and the build arrays stay, which WriteBody recognises by
    // the empty display list.
    if (m_TriangleCount == 0)
        return true;
    CompactAttributeArrays();
    const uint32_t vertices = uint32_t(m_PositionIndices.size());
    // The layout follows from which index arrays hold anything, so an attribute is left out of the
    // vertices by clearing its array beforehand.
    m_VertexFlags = 0;
    if (!m_UV0Indices.empty())
        m_VertexFlags |= kUV0;
    if (!m_UV1Indices.empty())
        m_VertexFlags |= kUV1;
    if (!m_NormalIds.empty())
        m_VertexFlags |= kNormal;
    if (!m_MatrixIndices.empty())
        m_VertexFlags |= kMatrixIndex;
    // Two bytes of position index are always present. With matrix index, normal and UV0 the stride
    // is 2 + 1 + 3 + 2 = 8.
    m_Stride = uint16_t(2 + ((m_VertexFlags & kMatrixIndex) ? 1 : 0) +
                        ((m_VertexFlags & kNormal) ? 3 : 0) + ((m_VertexFlags & kUV0) ? 2 : 0) +
                        ((m_VertexFlags & kUV1) ? 2 : 0));
    uint64_t offset = 0;
    uint32_t firstTriangle = 0;
    for (CSection& section : m_Sections)
    {
        uint64_t triangles = 0, count = 0;
        for (uint32_t b = section.m_FirstBatch;
             b < uint32_t(section.m_FirstBatch) + section.m_BatchCount; ++b)
        {
            triangles += TrianglesOfBatch(m_Batches[b].m_Kind, m_Batches[b].m_VertexCount);
            count += m_Batches[b].m_VertexCount;
        }
        // Each batch adds a 3-byte header to its vertices. The payload is rounded down to 32 and
        // 64 is added, which keeps sizes a multiple of 32 and leaves at least 33 zero bytes at the
        // end: 10 vertices of 7 bytes in one batch make 73 bytes, so the list takes 64 + 64 = 128.
        const uint64_t size =
            ((m_Stride * count + 3 * uint64_t(section.m_BatchCount)) & ~uint64_t(31)) + 64;
        // A triangle's place in its list is a 16-bit offset.
        if (triangles > 0xFFFF || count > 0xFFFF || size - 64 > 0xFFFF ||
            offset > 0xFFFFFFFFu - size)
        {
            DebugPrintf("CPackedGeometry: a section of %u vertices does not fit its list\n",
                        unsigned(count));
            return false;
        }
        // These narrowing casts lose nothing because the test above has bounded both totals.
        section.m_TriangleCount = uint16_t(triangles);
        section.m_VertexCount = uint16_t(count);
        section.m_FirstTriangle = firstTriangle;
        section.m_Size = uint32_t(size);
        section.m_Offset = uint32_t(offset);
        firstTriangle += uint32_t(triangles);
        offset += size;
    }
    // Zero filling also writes the padding after each section's last batch.
    m_DisplayList.assign(size_t(offset), 0);
    for (const CSection& section : m_Sections)
    {
        uint8_t* out = m_DisplayList.data() + section.m_Offset;
        for (uint32_t b = section.m_FirstBatch;
             b < uint32_t(section.m_FirstBatch) + section.m_BatchCount; ++b)
        {
            // A batch is its command byte, a 16-bit vertex count and then the vertices, each in
            // the order matrix index, position, normal, UV0, UV1. CornerVertex's callers and
            // SwapLists work out field offsets from this same order.
            const CBatch& batch = m_Batches[b];
            *out++ = CommandByte(batch.m_Kind);
            Store16(out, batch.m_VertexCount);
            out += 2;
            for (uint32_t i = 0; i < batch.m_VertexCount; ++i)
            {
                const uint32_t v = uint32_t(batch.m_FirstVertex) + i;
                if (v >= vertices)
                    return false;
                if (m_VertexFlags & kMatrixIndex)
                {
                    // An even vertex has the low half of the byte, an odd one the high half. The
                    // list holds the slot times three, so slot 9 is written as 27, and a vertex
                    // without a slot is written as 0.
                    const uint8_t pair = m_MatrixIndices[v / 2];
                    const uint8_t slot = (v & 1) ? uint8_t(pair >> 4) : uint8_t(pair & 0xF);
                    *out++ = uint8_t(slot == 0xF ? 0 : slot * 3);
                }
                Store16(out, m_PositionIndices[v]);
                out += 2;
                if (m_VertexFlags & kNormal)
                {
                    // Normals are stored directly as signed bytes with 64 standing for 1.0, so 0.5
                    // becomes 32. GetNormal divides by 64 to undo it.
                    const CVector3& n = CMeshGeometry::GetUnitDirection(m_NormalIds[v]);
                    *out++ = uint8_t(int8_t(n.x * 64.0f));
                    *out++ = uint8_t(int8_t(n.y * 64.0f));
                    *out++ = uint8_t(int8_t(n.z * 64.0f));
                }
                if (m_VertexFlags & kUV0)
                {
                    Store16(out, m_UV0Indices[v]);
                    out += 2;
                }
                if (m_VertexFlags & kUV1)
                {
                    Store16(out, m_UV1Indices[v]);
                    out += 2;
                }
            }
        }
    }
    // From here the lists hold all that the index arrays and batches did. The sections keep their
    // batch counts, which later walks over the lists depend on.
    m_PositionIndices.clear();
    m_UV0Indices.clear();
    m_UV1Indices.clear();
    m_NormalIds.clear();
    m_MatrixIndices.clear();
    m_TriangleIndices.clear();
    m_Batches.clear();
    BuildTriangleTable();
    return true;
}

// Finds each triangle by walking the lists batch by batch. The lists must be in native byte order
// and the stride set. Triangles are added in section and batch order, so a face number is simply
// an index into the table.
void CPackedGeometry::BuildTriangleTable()
{
    m_Triangles.clear();
    m_Triangles.reserve(m_TriangleCount);
    for (size_t s = 0; s < m_Sections.size(); ++s)
    {
        const CSection& section = m_Sections[s];
        const uint8_t* list = m_DisplayList.data() + section.m_Offset;
        uint32_t at = 0;
        // The walk is bounded by the batch count, not by meeting the padding; the size test only
        // ensures that a batch header fits.
        for (uint32_t b = 0; b < section.m_BatchCount && at + 3 <= section.m_Size; ++b)
        {
            const int kind = KindOfCommand(list[at]);
            const uint32_t count = Load16(list + at + 1);
            uint32_t first = at + 3;
            // An entry is the byte offset of the first corner plus an info word: section in the
            // low 12 bits, the step in vertices to corner 1 in bits 12 and 13, and the step to
            // corner 2 in bits 14 and 15. 0x9000 therefore means steps 1 and 2.
            const auto add = [&](uint32_t offset, uint16_t steps) {
                m_Triangles.push_back({uint16_t(offset), uint16_t(steps | uint16_t(s))});
            };
            // Every odd triangle of a strip winds the other way, so it uses 0x6000, steps 2 and 1,
            // to swap its last two corners. Other kinds add no triangles but are still stepped
            // over.
            if (kind == 4)
                for (uint32_t i = 0; i + 3 <= count; i += 3)
                    add(first + i * m_Stride, 0x9000);
            else if (kind == 5)
                for (uint32_t j = 0; j + 3 <= count; ++j)
                    add(first + j * m_Stride, (j & 1) ? 0x6000 : 0x9000);
            else if (kind == 7)
                for (uint32_t i = 0; i + 4 <= count; i += 4)
                {
                    // A quad of vertices 0, 1, 2, 3 becomes 0, 1, 3 (steps 1 and 3) and 1, 2, 3
                    // (start moved on by one, steps 1 and 2).
                    add(first + i * m_Stride, 0xD000);
                    add(first + (i + 1) * m_Stride, 0x9000);
                }
            at = first + count * m_Stride;
        }
    }
}

// Gives the packed vertex behind a face corner, or null for a face, corner or section out of
// range. The face queries all depend on that null test.
const uint8_t* CPackedGeometry::CornerVertex(int32_t face, int32_t corner) const
{
    if (face < 0 || size_t(face) >= m_Triangles.size() || corner < 0 || corner > 2)
        return nullptr;
    const CTriangleEntry& entry = m_Triangles[size_t(face)];
    const uint32_t section = entry.m_Info & 0xFFF;
    if (section >= m_Sections.size())
        return nullptr;
    // Corner 0 is the entry's own offset. An info word of 0x6000 puts corner 1 two vertices on and
    // corner 2 one vertex on.
    const uint32_t step = corner == 0   ? 0u
                          : corner == 1 ? (entry.m_Info >> 12) & 3u
                                        : (entry.m_Info >> 14) & 3u;
    const size_t at =
        size_t(m_Sections[section].m_Offset) + entry.m_Offset + size_t(m_Stride) * step;
    // A vertex that would run past the end of the lists is refused, so callers may read a full
    // stride.
    return at + m_Stride <= m_DisplayList.size() ? m_DisplayList.data() + at : nullptr;
}

void CPackedGeometry::GetPosition(int32_t vertex, CVector3& out)
{
    const uint32_t v = uint32_t(vertex);
    out = {m_Positions.GetComponent(v, 0), m_Positions.GetComponent(v, 1),
           m_Positions.GetComponent(v, 2)};
}

// Normals have no array of their own: the number is 3 * face + corner, so normal 7 is corner 1 of
// face 2. A negative number gives a negative face or corner, which CornerVertex refuses, and the
// result stays zero.
void CPackedGeometry::GetNormal(int32_t normal, CVector3& out)
{
    out = {0.0f, 0.0f, 0.0f};
    const uint8_t* p = (m_VertexFlags & kNormal) ? CornerVertex(normal / 3, normal % 3) : nullptr;
    if (!p)
        return;
    // Skips the position index and, where present, the matrix index before it.
    p += 2 + ((m_VertexFlags & kMatrixIndex) ? 1 : 0);
    out = {float(int8_t(p[0])) / 64.0f, float(int8_t(p[1])) / 64.0f, float(int8_t(p[2])) / 64.0f};
}

// The index is into the compacted position array, not the source mesh's vertex numbering. A bad
// corner gives 0, which can't be told from a real vertex 0.
int32_t CPackedGeometry::GetFaceVertex(int32_t face, int32_t corner)
{
    const uint8_t* p = CornerVertex(face, corner);
    if (!p)
        return 0;
    return Load16(p + ((m_VertexFlags & kMatrixIndex) ? 1 : 0));
}

// One normal for each face corner, matching the numbering GetNormal takes apart.
int32_t CPackedGeometry::GetNormalCount()
{
    return (m_VertexFlags & kNormal) ? int32_t(3 * m_TriangleCount) : 0;
}

// UV0 goes by set number 0 and UV1 by set number 2; number 1 is not in use here.
void CPackedGeometry::ListUVSets(std::vector<int32_t>& out)
{
    out.clear();
    if (m_VertexFlags & kUV0)
        out.push_back(0);
    if (m_VertexFlags & kUV1)
        out.push_back(2);
}

bool CPackedGeometry::HasUVSet(int32_t set)
{
    return (set == 0 && (m_VertexFlags & kUV0)) || (set == 2 && (m_VertexFlags & kUV1));
}

int32_t CPackedGeometry::GetUVCount(int32_t set)
{
    return set == 0 ? int32_t(m_UV0.GetCount()) : set == 2 ? int32_t(m_UV1.GetCount()) : 0;
}

// Gives the element number to pass to GetUV. With matrix index and normal present, UV0 starts at
// byte 2 + 1 + 3 = 6 of the vertex.
int32_t CPackedGeometry::GetFaceUV(int32_t face, int32_t corner, int32_t set)
{
    const uint8_t* p = HasUVSet(set) ? CornerVertex(face, corner) : nullptr;
    if (!p)
        return 0;
    p += 2 + ((m_VertexFlags & kMatrixIndex) ? 1 : 0) + ((m_VertexFlags & kNormal) ? 3 : 0);
    // UV1 lies after UV0, but only when the vertex has UV0.
    if (set == 2 && (m_VertexFlags & kUV0))
        p += 2;
    return Load16(p);
}

// On a false return uv is left untouched.
bool CPackedGeometry::GetUV(int32_t element, float* uv, int32_t set)
{
    const CAttributeArray* array = set == 0 ? &m_UV0 : set == 2 ? &m_UV1 : nullptr;
    if (!array || element < 0 || uint32_t(element) >= array->GetCount())
        return false;
    uv[0] = array->GetComponent(uint32_t(element), 0);
    uv[1] = array->GetComponent(uint32_t(element), 1);
    return true;
}

int32_t CPackedGeometry::GetSectionFaceCount(int32_t section)
{
    return section >= 0 && size_t(section) < m_Sections.size()
               ? m_Sections[size_t(section)].m_TriangleCount
               : 0;
}

int32_t CPackedGeometry::GetSectionFirstFace(int32_t section)
{
    return section >= 0 && size_t(section) < m_Sections.size()
               ? int32_t(m_Sections[size_t(section)].m_FirstTriangle)
               : 0;
}

int32_t CPackedGeometry::GetFaceSection(int32_t face)
{
    return face >= 0 && size_t(face) < m_Triangles.size() ? m_Triangles[size_t(face)].m_Info & 0xFFF
                                                          : 0;
}

// 0xFFFF stands for no page, since BuildFrom stores a page of -1 through a 16-bit cast; it is
// turned back into -1 here.
int32_t CPackedGeometry::GetSectionUVPage(int32_t section, int32_t set)
{
    if (section < 0 || size_t(section) >= m_Sections.size() || (set != 0 && set != 2))
        return -1;
    const uint16_t m = set == 0 ? m_Sections[size_t(section)].m_Material0
                                : m_Sections[size_t(section)].m_Material2;
    return m == 0xFFFF ? -1 : int32_t(m);
}

int32_t CPackedGeometry::GetMaterialCount(int32_t set) const
{
    return set == 0 ? m_MaterialCount0 : set == 2 ? m_MaterialCount2 : 0;
}

// Swaps the 16-bit values of the lists in place: native to big-endian for writing, or with check
// set, big-endian to native while validating. Command, matrix and normal bytes are single bytes
// and stay as they are. A failed check leaves the lists partly swapped.
bool CPackedGeometry::SwapLists(std::vector<uint8_t>& lists, bool check) const
{
    const int matrix = (m_VertexFlags & kMatrixIndex) ? 1 : 0;
    const int normal = (m_VertexFlags & kNormal) ? 3 : 0;
    const int uv0 = (m_VertexFlags & kUV0) ? 2 : 0;
    uint64_t end = 0;
    for (const CSection& section : m_Sections)
    {
        // Sections must come in ascending order without overlap, because a shared range would be
        // swapped twice.
        if (check &&
            (section.m_Offset < end || uint64_t(section.m_Offset) + section.m_Size > lists.size()))
            return false;
        end = uint64_t(section.m_Offset) + section.m_Size;
        uint8_t* list = lists.data() + section.m_Offset;
        uint64_t at = 0, triangles = 0, vertices = 0;
        for (uint32_t b = 0; b < section.m_BatchCount; ++b)
        {
            if (at + 3 > section.m_Size)
                return !check;
            const int kind = KindOfCommand(list[at]);
            // When reading, the swapped count is usable at once. When writing, it has just become
            // big-endian, so it is turned round again to drive the loop: 0x0102 loads as 0x0201
            // and is restored to 0x0102.
            Swap16(list + at + 1);
            const uint32_t count = Load16(list + at + 1);
            // Written lists are native; read ones are native from here on.
            const uint32_t native = check ? count : ((count >> 8) | ((count & 0xFFu) << 8));
            // The whole batch must lie within its section before its vertices are touched.
            if (check && (kind == 0 || at + 3 + uint64_t(native) * m_Stride > section.m_Size))
                return false;
            at += 3;
            for (uint32_t i = 0; i < native; ++i, at += m_Stride)
            {
                uint8_t* v = list + at;
                Swap16(v + matrix);
                if (uv0)
                    Swap16(v + matrix + 2 + normal);
                if (m_VertexFlags & kUV1)
                    Swap16(v + matrix + 2 + normal + uv0);
                // Now that the indices are native, each one must name an existing element of its
                // attribute array.
                if (check && (Load16(v + matrix) >= m_Positions.GetCount() ||
                              (uv0 && Load16(v + matrix + 2 + normal) >= m_UV0.GetCount()) ||
                              ((m_VertexFlags & kUV1) &&
                               Load16(v + matrix + 2 + normal + uv0) >= m_UV1.GetCount())))
                    return false;
            }
            triangles += TrianglesOfBatch(uint32_t(kind), native);
            vertices += native;
        }
        // Query methods use the section's stored totals without walking its list, so the totals
        // must match what the list really holds.
        if (check && (triangles != section.m_TriangleCount || vertices != section.m_VertexCount))
            return false;
    }
    return true;
}

// Reading replaces whatever was held before. ReadBody may stop anywhere, so a failure clears again
// and no partial state survives.
bool CPackedGeometry::Serialize(CIOStream& stream, bool write)
{
    if (write)
        return WriteBody(stream);
    Clear();
    if (ReadBody(stream))
        return true;
    Clear();
    return false;
}

namespace
{
// Transfers the array's header, then its data. Components is the least number of values an element
// must hold: 3 for positions, 2 for UVs.
bool TransferArray(CPackedGeometry::CAttributeArray& array, CIOStream& stream, bool write,
                   uint32_t components)
{
    uint32_t size = uint32_t(array.m_Data.size());
    if (!SerializeUInt32(&size, stream, write) ||
        !SerializeUInt32(&array.m_Stride, stream, write) ||
        !SerializeByteBlock(&array.m_Type, 1, stream, write) ||
        !SerializeByteBlock(&array.m_Shift, 1, stream, write) ||
        !SerializeInt32(&array.m_Scale, stream, write))
        return false;
    const int width = ComponentWidth(array.m_Type);
    if (!write)
    {
        const int64_t left = stream.RemainingBytes();
        // The size is tested before the allocation, and a type without a width is refused even for
        // an empty array.
        if (!width || (left >= 0 && size > left) || size > (1u << 28))
            return false;
        // The stride must be a whole number of components, wide enough for one element, and divide
        // the data evenly. 16-bit positions thus need at least 6 bytes each. The zero test comes
        // first because of the remainder at the end.
        if (size && (array.m_Stride == 0 || array.m_Stride % uint32_t(width) ||
                     array.m_Stride < components * uint32_t(width) || size % array.m_Stride))
            return false;
        array.m_Data.assign(size, 0);
    }
    // The data is big-endian, element by element.
    std::vector<uint8_t> bytes = array.m_Data;
    // Reversing a copy keeps the array native while it is being written. On a read the copy is
    // still all zeros, so this changes nothing.
    if (width > 1)
        for (size_t i = 0; i + size_t(width) <= bytes.size(); i += size_t(width))
            std::reverse(bytes.begin() + ptrdiff_t(i), bytes.begin() + ptrdiff_t(i) + width);
    if (size && !SerializeByteBlock(bytes.data(), int(size), stream, write))
        return false;
    if (!write)
    {
        if (width > 1)
            for (size_t i = 0; i + size_t(width) <= bytes.size(); i += size_t(width))
                std::reverse(bytes.begin() + ptrdiff_t(i), bytes.begin() + ptrdiff_t(i) + width);
        // Only data that was read in full and turned to native order reaches the array.
        array.m_Data.swap(bytes);
    }
    return true;
}

bool TransferBytes(uint8_t* value, CIOStream& stream, bool write)
{
    return SerializeByteBlock(value, 1, stream, write);
}
} // namespace

// Field order, widths and conditions here must mirror ReadBody's version 1 path.
bool CPackedGeometry::WriteBody(CIOStream& stream)
{
    uint8_t version = 1;
    uint32_t listSize = uint32_t(m_DisplayList.size());
    uint8_t hasPalette = m_pBonePalette ? 1 : 0;
    // True when the build arrays are the form to be written. The zero list size in the stream
    // tells ReadBody the same.
    const bool built = m_DisplayList.empty();
    // Geometry not yet packed keeps its sections without lists: there is
    // nothing to swap.
    std::vector<uint8_t> lists = m_DisplayList;
    if (!built)
        SwapLists(lists, false);
    // Build arrays hold UV1 indices or normal ids; an index array the
    // geometry dropped (no attribute array to index) is written as zeros.
    const size_t n = m_PositionIndices.size();
    uint8_t hasUV1 = built ? uint8_t(!m_UV1Indices.empty() || (n && m_NormalIds.empty()))
                           : uint8_t((m_VertexFlags & kUV1) != 0);
    // Pads with zeros to one value for each packed vertex, since the reader takes three index
    // arrays of equal length.
    const auto indices = [n](const std::vector<uint16_t>& array)
    {
        std::vector<uint16_t> out(n, 0);
        std::copy_n(array.begin(), std::min(n, array.size()), out.begin());
        return out;
    };
    uint32_t sections = uint32_t(m_Sections.size());
    // The chain stops at the first failed transfer. The counts come before the arrays because
    // ReadBody sizes its arrays by them.
    if (!TransferBytes(&version, stream, true) || !SerializeUInt32(&listSize, stream, true) ||
        !SerializeUInt16(&m_VertexFlags, stream, true) ||
        !SerializeUInt16(&m_Stride, stream, true) ||
        (listSize && !SerializeByteBlock(lists.data(), int(listSize), stream, true)) ||
        !TransferBytes(&hasPalette, stream, true) ||
        (hasPalette && !m_pBonePalette->Serialize(stream, true)) ||
        !TransferArray(m_Positions, stream, true, 3) || !TransferArray(m_UV0, stream, true, 2) ||
        !TransferArray(m_UV1, stream, true, 2) ||
        !SerializeUInt32(&m_TriangleCount, stream, true) ||
        !SerializeUInt32(&m_PackedVertexCount, stream, true) ||
        !SerializeUInt32(&m_BatchCount, stream, true) ||
        !SerializeUInt32(&sections, stream, true) ||
        !SerializeUInt16(&m_MaterialCount0, stream, true) ||
        !SerializeUInt16(&m_MaterialCount2, stream, true) || !TransferBytes(&hasUV1, stream, true))
        return false;
    // Build arrays are written only when there are no lists; packed geometry has already dropped
    // them.
    if (built)
    {
        std::vector<uint16_t> uv0 = indices(m_UV0Indices);
        std::vector<uint16_t> third = indices(hasUV1 ? m_UV1Indices : m_NormalIds);
        if (!SerializeUInt16Array(m_PositionIndices.data(), int(n), stream, true) ||
            !SerializeUInt16Array(uv0.data(), int(n), stream, true) ||
            !SerializeUInt16Array(third.data(), int(n), stream, true) ||
            (hasPalette && !SerializeByteBlock(m_MatrixIndices.data(), int(m_MatrixIndices.size()),
                                               stream, true)) ||
            !SerializeUInt16Array(m_TriangleIndices.data(), int(m_TriangleIndices.size()), stream,
                                  true))
            return false;
        for (CBatch& batch : m_Batches)
            if (!SerializeUInt32(&batch.m_Kind, stream, true) ||
                !SerializeUInt16(&batch.m_SourceValue, stream, true) ||
                !SerializeUInt16(&batch.m_FirstFace, stream, true) ||
                !SerializeUInt16(&batch.m_FirstVertex, stream, true) ||
                !SerializeUInt16(&batch.m_VertexCount, stream, true))
                return false;
    }
    for (CSection& s : m_Sections)
        if (!SerializeUInt16(&s.m_TriangleCount, stream, true) ||
            !SerializeUInt16(&s.m_VertexCount, stream, true) ||
            !SerializeUInt32(&s.m_FirstTriangle, stream, true) ||
            !SerializeUInt32(&s.m_Size, stream, true) ||
            !SerializeUInt32(&s.m_Offset, stream, true) ||
            !SerializeUInt16(&s.m_Material0, stream, true) ||
            !SerializeUInt16(&s.m_Material2, stream, true) ||
            !SerializeUInt16(&s.m_FirstBatch, stream, true) ||
            !SerializeUInt16(&s.m_BatchCount, stream, true))
            return false;
    for (CTriangleEntry& t : m_Triangles)
        if (!SerializeUInt16(&t.m_Offset, stream, true) ||
            !SerializeUInt16(&t.m_Info, stream, true))
            return false;
    return true;
}

// Reads either form. Version 0 has no lists, batch kinds, section totals or triangle table, so
// those are made again from the build arrays. Nothing is undone on failure; Serialize does that.
bool CPackedGeometry::ReadBody(CIOStream& stream)
{
    uint8_t version = 0;
    if (!TransferBytes(&version, stream, false) || version > 1)
        return false;
    uint32_t listSize = 0;
    if (version == 1)
    {
        if (!ReadCount(listSize, stream, 1, 1u << 28) ||
            !SerializeUInt16(&m_VertexFlags, stream, false) ||
            !SerializeUInt16(&m_Stride, stream, false))
            return false;
        // An unknown flag would mean vertex fields that the stride sum and the swapper don't
        // account for.
        if (m_VertexFlags & ~uint16_t(kMatrixIndex | kNormal | kUV0 | kUV1))
            return false;
        const uint16_t stride = uint16_t(
            2 + ((m_VertexFlags & kMatrixIndex) ? 1 : 0) + ((m_VertexFlags & kNormal) ? 3 : 0) +
            ((m_VertexFlags & kUV0) ? 2 : 0) + ((m_VertexFlags & kUV1) ? 2 : 0));
        // The stride must be the one the flags give, as every field offset within a vertex is
        // worked out from the flags.
        if (listSize && m_Stride != stride)
            return false;
        // The lists stay big-endian for now: SwapLists needs the sections and attribute arrays to
        // check them, and those come later in the stream.
        m_DisplayList.assign(listSize, 0);
        if (listSize && !SerializeByteBlock(m_DisplayList.data(), int(listSize), stream, false))
            return false;
    }
    uint8_t hasPalette = 0;
    if (!TransferBytes(&hasPalette, stream, false) || hasPalette > 1)
        return false;
    if (hasPalette)
    {
        m_pBonePalette = std::make_unique<CBonePalette>();
        if (!m_pBonePalette->Serialize(stream, false))
            return false;
    }
    uint32_t sections = 0;
    uint8_t hasUV1 = 0;
    const bool built = listSize == 0;
    // The least sizes match what follows for each item: 6 bytes for a packed vertex's three
    // indices, 12 for a batch with its kind or 8 without, and 24 for a section with its totals or
    // 8 without. At most 4096 sections fit the 12 bits of a triangle entry.
    if (!TransferArray(m_Positions, stream, false, 3) || !TransferArray(m_UV0, stream, false, 2) ||
        !TransferArray(m_UV1, stream, false, 2) ||
        !ReadCount(m_TriangleCount, stream, version == 1 ? 4 : 2, 0xFFFFFF) ||
        !ReadCount(m_PackedVertexCount, stream, built ? 6 : 0, 0xFFFF) ||
        !ReadCount(m_BatchCount, stream, built ? (version == 1 ? 12 : 8) : 0, 0xFFFF) ||
        !ReadCount(sections, stream, version == 1 ? 24 : 8, 0x1000) ||
        !SerializeUInt16(&m_MaterialCount0, stream, false) ||
        !SerializeUInt16(&m_MaterialCount2, stream, false) ||
        !TransferBytes(&hasUV1, stream, false) || hasUV1 > 1)
        return false;
    if (built)
    {
        if (m_TriangleCount > 0xFFFF)
            return false;
        // The palette has been read by now, which gives the matrix indices their right length.
        AllocateBuildArrays(m_PackedVertexCount, m_TriangleCount, m_BatchCount, hasUV1 != 0);
        const int n = int(m_PackedVertexCount);
        if (!SerializeUInt16Array(m_PositionIndices.data(), n, stream, false) ||
            !SerializeUInt16Array(m_UV0Indices.data(), n, stream, false) ||
            !SerializeUInt16Array(hasUV1 ? m_UV1Indices.data() : m_NormalIds.data(), n, stream,
                                  false) ||
            (hasPalette && !SerializeByteBlock(m_MatrixIndices.data(), int(m_MatrixIndices.size()),
                                               stream, false)) ||
            !SerializeUInt16Array(m_TriangleIndices.data(), int(m_TriangleCount), stream, false))
            return false;
        // A version 0 batch has no kind in the stream and keeps the one CBatch starts with. Kind
        // and vertex range are checked because BuildDisplayLists walks the range to write the
        // vertices.
        for (CBatch& batch : m_Batches)
            if ((version == 1 && !SerializeUInt32(&batch.m_Kind, stream, false)) ||
                !SerializeUInt16(&batch.m_SourceValue, stream, false) ||
                !SerializeUInt16(&batch.m_FirstFace, stream, false) ||
                !SerializeUInt16(&batch.m_FirstVertex, stream, false) ||
                !SerializeUInt16(&batch.m_VertexCount, stream, false) || batch.m_Kind > 7 ||
                uint32_t(batch.m_FirstVertex) + batch.m_VertexCount > m_PackedVertexCount)
                return false;
        // With no positions at all, index 0 is still accepted. UV indices without an array behind
        // them are not checked, as they are dropped just below.
        for (uint32_t v = 0; v < m_PackedVertexCount; ++v)
            if (m_PositionIndices[v] >= std::max<uint32_t>(m_Positions.GetCount(), 1) ||
                (m_UV0.GetCount() && m_UV0Indices[v] >= m_UV0.GetCount()) ||
                (hasUV1 && m_UV1.GetCount() && m_UV1Indices[v] >= m_UV1.GetCount()) ||
                (!hasUV1 && m_NormalIds[v] >= CMeshGeometry::kUnitDirectionCount))
                return false;
        // An empty index array makes BuildDisplayLists leave the attribute out of the vertex.
        if (!m_UV0.GetCount())
            m_UV0Indices.clear();
        if (hasUV1 && !m_UV1.GetCount())
            m_UV1Indices.clear();
    }
    m_Sections.assign(sections, CSection());
    for (CSection& s : m_Sections)
    {
        if (version == 1 && (!SerializeUInt16(&s.m_TriangleCount, stream, false) ||
                             !SerializeUInt16(&s.m_VertexCount, stream, false) ||
                             !SerializeUInt32(&s.m_FirstTriangle, stream, false) ||
                             !SerializeUInt32(&s.m_Size, stream, false) ||
                             !SerializeUInt32(&s.m_Offset, stream, false)))
            return false;
        if (!SerializeUInt16(&s.m_Material0, stream, false) ||
            !SerializeUInt16(&s.m_Material2, stream, false) ||
            !SerializeUInt16(&s.m_FirstBatch, stream, false) ||
            !SerializeUInt16(&s.m_BatchCount, stream, false))
            return false;
        // The sums are made in a wider type so that two large 16-bit or 32-bit values can't wrap
        // round and pass. The triangle range is tested only for stored lists, because otherwise
        // BuildDisplayLists works it out again.
        if (uint32_t(s.m_FirstBatch) + s.m_BatchCount > m_BatchCount ||
            (!built && uint64_t(s.m_FirstTriangle) + s.m_TriangleCount > m_TriangleCount))
            return false;
    }
    if (version == 1)
    {
        // Version 1 has the table in both forms, so it is read even when the lists are about to be
        // built; it is compared only when lists were stored.
        std::vector<CTriangleEntry> stored(m_TriangleCount);
        for (CTriangleEntry& t : stored)
            if (!SerializeUInt16(&t.m_Offset, stream, false) ||
                !SerializeUInt16(&t.m_Info, stream, false))
                return false;
        if (!built)
        {
            // The lists are proved sound before anything walks them, and the
            // stored table must be the one they give.
            if (!SwapLists(m_DisplayList, true))
                return false;
            BuildTriangleTable();
            if (m_Triangles.size() != stored.size() ||
                !std::equal(stored.begin(), stored.end(), m_Triangles.begin(),
                            [](const CTriangleEntry& a, const CTriangleEntry& b)
                            { return a.m_Offset == b.m_Offset && a.m_Info == b.m_Info; }))
                return false;
            return true;
        }
    }
    if (!built)
        return true;
    if (!BuildDisplayLists())
        return false;
    // The table just built must hold as many triangles as the stream announced, since
    // GetNormalCount relies on that number.
    return m_Triangles.size() == m_TriangleCount;
}

// BuildFrom has already cleared the object when it refuses, so only a failure of the list step
// needs clearing here.
bool CPackedGeometry::ConvertFrom(CRenderableSource* source, CMeshGeometry* mesh)
{
    if (!BuildFrom(source, mesh))
        return false;
    if (!BuildDisplayLists())
    {
        DebugPrintf("CPackedGeometry::ConvertFrom -- a section's list does not fit\n");
        Clear();
        return false;
    }
    return true;
}

// Fills the attribute arrays, sections, batches and per-vertex index arrays, but makes no lists.
// The source gives the radius and UV range that the quantising scales by; without one both count
// as 0.
bool CPackedGeometry::BuildFrom(CRenderableSource* source, CMeshGeometry* mesh)
{
    Clear();
    const auto refuse = [this](const char* why)
    {
        DebugPrintf("CPackedGeometry::ConvertFrom -- %s\n", why);
        Clear();
        return false;
    };
    if (!mesh)
        return refuse("no geometry");
    // Skinned geometry packs against palettes of at most 10 joints, so that
    // every slot fits a packed vertex's 4-bit matrix index.
    if (mesh->GetSkinWeightsRecord())
        mesh->BuildBonePalettes(kPaletteJoints);
    if (mesh->GetBonePalettes())
        m_pBonePalette.reset(mesh->GetBonePalettes()->Clone());
    const float radius = source ? source->m_BoundingRadius : 0.0f;

    const int32_t positions = mesh->GetVertexCount();
    // Indices are 16 bits wide, so 65536 elements, numbered 0 to 65535, are the most that can be
    // named.
    if (positions > 65536)
        return refuse("more than 65536 positions");
    if (positions > 0)
    {
        m_Positions.m_Type = kS16;
        m_Positions.m_Stride = 6;
        float factor;
        if (m_pBonePalette)
        {
            // Skinned positions are fixed-point: 2^shift steps a unit, the
            // shift chosen so the radius fits. A radius below 1 counts as 1.
            const float bound = std::ceil(std::max(radius, 1.0f));
            // Written as a negated test so that a radius that is not a number is refused as well.
            if (!(bound < 32768.0f))
                return refuse("a skinned radius of 32768 or more does not fit");
            // A radius of 5.3 rounds up to 6, whose log2 floors to 2, so the shift is 12 and 5.3
            // is stored as about 21709. The rounded radius is below 2^(u+1), so times 2^(14-u) it
            // stays below 32768.
            const int u = int(std::floor(std::log2(bound)));
            m_Positions.m_Shift = uint8_t(14 - u);
            m_Positions.m_Scale = 1.0f;
            factor = float(1u << m_Positions.m_Shift);
        }
        else
        {
            // Without skinning the radius itself maps to 32767 and the scale restores it on
            // reading. With no source both numbers are 0 and every position packs as the origin.
            m_Positions.m_Shift = 0;
            m_Positions.m_Scale = radius / 32767.0f;
            factor = 32767.0f * (source ? source->m_InvBoundingRadius : 0.0f);
        }
        m_Positions.m_Data.resize(size_t(positions) * 6);
        for (int32_t v = 0; v < positions; ++v)
        {
            CVector3 p;
            mesh->GetPosition(v, p);
            const float c[3] = {p.x, p.y, p.z};
            for (int k = 0; k < 3; ++k)
                Store16(&m_Positions.m_Data[size_t(v) * 6 + size_t(k) * 2],
                        uint16_t(Quantise(c[k] * factor + 0.5f)));
        }
    }
    const bool hasUV0 = mesh->HasUVSet(0), hasUV1 = mesh->HasUVSet(2);
    if (hasUV0)
    {
        const int32_t count = mesh->GetUVCount(0);
        if (count > 65536)
            return refuse("more than 65536 UVs");
        const float range = source ? source->m_AttributeRange : 0.0f;
        const float inverse = source ? source->m_InvAttributeRange : 0.0f;
        m_UV0.m_Type = kS16;
        m_UV0.m_Stride = 4;
        m_UV0.m_Scale = range / 32767.0f;
        m_UV0.m_Data.resize(size_t(std::max(count, 0)) * 4);
        for (int32_t i = 0; i < count; ++i)
        {
            float uv[2] = {0.0f, 0.0f};
            mesh->GetUV(i, uv, 0);
            const float c[2] = {uv[0] * inverse, uv[1] * inverse};
            // Such a UV is only reported. Quantise then clamps it to the end of the range.
            if (c[0] < -1.0f || c[0] > 1.0f || c[1] < -1.0f || c[1] > 1.0f)
                DebugPrintf("CPackedGeometry::ConvertFrom -- UV out of Max Range (%f,%f) - %f\n",
                            double(c[0] * range), double(c[1] * range), double(range));
            for (int k = 0; k < 2; ++k)
                Store16(&m_UV0.m_Data[size_t(i) * 4 + size_t(k) * 2],
                        uint16_t(Quantise(c[k] * 32767.0f + 0.5f)));
        }
    }
    if (hasUV1)
    {
        const int32_t count = mesh->GetUVCount(2);
        if (count > 65536)
            return refuse("more than 65536 UVs");
        // UV1 is a fraction of 65536, undone by the shift of 16: 0.5 is stored as 32768. 1.0 is
        // clamped to 65535 and reads back slightly lower.
        m_UV1.m_Type = kU16;
        m_UV1.m_Shift = 16;
        m_UV1.m_Stride = 4;
        m_UV1.m_Data.resize(size_t(std::max(count, 0)) * 4);
        for (int32_t i = 0; i < count; ++i)
        {
            float uv[2] = {0.0f, 0.0f};
            mesh->GetUV(i, uv, 2);
            for (int k = 0; k < 2; ++k)
                Store16(&m_UV1.m_Data[size_t(i) * 4 + size_t(k) * 2],
                        uint16_t(std::floor(std::clamp(uv[k] * 65536.0f, 0.0f, 65535.0f))));
        }
    }

    // Per section, the distinct corners (position, UVs, normal) become the
    // strip indices; each strip becomes one batch.
    struct Corner
    {
        uint16_t position, uv0, uv1, normal;
        uint8_t matrix; // palette slot, 0xF: none
        bool operator==(const Corner&) const = default;
    };
    // The slot, in the section's palette, of the heaviest of the vertex's
    // first four influences (the earlier one on a tie).
    const CSkinWeights* skin = mesh->GetSkinWeightsRecord();
    // Gives no matrix when the geometry isn't skinned, the vertex has no influence, or the bone
    // isn't in the section's palette. Such a vertex ends up with matrix byte 0 in its list.
    const auto matrixSlot = [&](int32_t vertex, int32_t section) -> uint8_t
    {
        if (!skin || !m_pBonePalette)
            return kNoMatrix;
        const SkinInfluence* heaviest = nullptr;
        const int32_t n = std::min(skin->GetInfluenceCount(vertex), 4);
        for (int32_t j = 0; j < n; ++j)
        {
            const SkinInfluence* influence = skin->GetInfluence(vertex, j);
            if (influence && (!heaviest || influence->m_Weight > heaviest->m_Weight))
                heaviest = influence;
        }
        if (!heaviest)
            return kNoMatrix;
        const int32_t slot =
            m_pBonePalette->FindSlot(heaviest->m_Bone, m_pBonePalette->GetPaletteIndex(section));
        return slot >= 0 && slot < kNoMatrix ? uint8_t(slot) : kNoMatrix;
    };
    std::vector<Corner> packed;
    const int32_t sections = mesh->GetSectionCount();
    if (sections > 4096)
        return refuse("more than 4096 sections");
    // A geometry not yet sorted into sections packs as one section.
    const bool whole = sections <= 0 && mesh->GetFaceCount() > 0;
    // All faces are counted here, before stripping. BuildDisplayLists tests this number to see
    // whether there is anything to build.
    m_TriangleCount = uint32_t(std::max(mesh->GetFaceCount(), 0));
    m_Sections.assign(whole ? 1 : size_t(std::max(sections, 0)), CSection());
    int32_t materials0 = 0, materials2 = 0;
    for (int32_t s = 0; s < int32_t(m_Sections.size()); ++s)
    {
        CSection& section = m_Sections[size_t(s)];
        const int32_t m0 = mesh->GetSectionUVPage(s, 0), m2 = mesh->GetSectionUVPage(s, 2);
        section.m_Material0 = uint16_t(m0);
        section.m_Material2 = uint16_t(m2);
        // The count is the highest page plus one, so pages 0 to 3 give 4, and a section without a
        // page (-1) adds nothing.
        materials0 = std::max(materials0, m0 + 1);
        materials2 = std::max(materials2, m2 + 1);
        if (m_Batches.size() > 0xFFFF)
            return refuse("more than 65535 batches");
        section.m_FirstBatch = uint16_t(m_Batches.size());
        const int32_t first = whole ? 0 : mesh->GetSectionFirstFace(s);
        const int32_t faces = whole ? mesh->GetFaceCount() : mesh->GetSectionFaceCount(s);
        std::vector<Corner> corners;
        std::vector<uint16_t> indices;
        for (int32_t f = first; f < first + faces; ++f)
            for (int32_t c = 0; c < 3; ++c)
            {
                const int32_t vertex = mesh->GetFaceVertex(f, c);
                Corner corner = {uint16_t(vertex), 0, 0, 0, matrixSlot(vertex, s)};
                if (hasUV0)
                    corner.uv0 = uint16_t(mesh->GetFaceUV(f, c, 0));
                if (hasUV1)
                    corner.uv1 = uint16_t(mesh->GetFaceUV(f, c, 2));
                else
                {
                    // A missing normal, such as one numbered 65535 past the table, leaves
                    // direction number 0. With UV1 present normals aren't looked up, as the vertex
                    // doesn't carry them.
                    const int32_t normal = mesh->GetFaceNormal(f, c);
                    if (normal >= 0 && size_t(normal) < mesh->m_NormalDirections.size())
                        corner.normal = mesh->m_NormalDirections[size_t(normal)];
                }
                // Each corner is compared with all distinct ones so far, so the cost grows with
                // the square of the section's size.
                auto it = std::find(corners.begin(), corners.end(), corner);
                if (it == corners.end())
                {
                    if (corners.size() > 0xFFFF)
                        return refuse("a section of more than 65536 corners");
                    corners.push_back(corner);
                    it = corners.end() - 1;
                }
                indices.push_back(uint16_t(it - corners.begin()));
            }
        // The worst case is a batch for each face, which takes a kind, a count and three indices:
        // 5 words.
        std::vector<uint16_t> tokens(size_t(faces) * 5 + 16);
        int32_t words = 0;
        if (faces > 0 && !StripifyTokens(faces, indices.data(), tokens.data(),
                                         int32_t(tokens.size()), &words, false, true, false, false))
        {
            DebugPrintf("********** Bad Stripify Tokens! ***********\n");
            return refuse("the faces do not stripify");
        }
        // The tokens take the faces in their order: each batch starts at the
        // face after the previous batch's last.
        int32_t batchFace = first;
        // Each batch in the tokens is a kind word, a count word and that many corner numbers.
        for (int32_t at = 0; at + 2 <= words;)
        {
            const uint16_t kind = tokens[size_t(at)], count = tokens[size_t(at) + 1];
            at += 2;
            // First vertex, first face and the batch numbers are all stored in 16 bits, so the
            // limits are tested before the casts below.
            if (packed.size() + count > 0xFFFF || m_Batches.size() >= 0xFFFF || batchFace > 0xFFFF)
                return refuse("more than 65535 packed vertices, batches or faces");
            CBatch batch;
            batch.m_Kind = kind;
            batch.m_FirstFace = uint16_t(batchFace);
            // The source's value for that face: its material in set 0.
            const int32_t page = hasUV0 ? mesh->GetFaceUVPage(batchFace, 0) : -1;
            batch.m_SourceValue = uint16_t(page >= 0 && page <= 0xFFFF ? page : 0xFFFF);
            batchFace += int32_t(TrianglesOfBatch(kind, count));
            batch.m_FirstVertex = uint16_t(packed.size());
            batch.m_VertexCount = count;
            m_Batches.push_back(batch);
            // Corner numbers are local to the section and are resolved here, as the corner list is
            // gone once the next section begins.
            for (uint16_t i = 0; i < count && at < words; ++i, ++at)
                packed.push_back(corners[tokens[size_t(at)]]);
        }
        section.m_BatchCount = uint16_t(m_Batches.size() - section.m_FirstBatch);
    }
    // The batches are copied because AllocateBuildArrays replaces them with blank ones; they are
    // put back right after it.
    const std::vector<CBatch> batches = m_Batches;
    m_PackedVertexCount = uint32_t(packed.size());
    if (!packed.empty())
    {
        AllocateBuildArrays(m_PackedVertexCount, m_TriangleCount, uint32_t(batches.size()), hasUV1);
        m_Batches = batches;
        for (size_t v = 0; v < packed.size(); ++v)
        {
            m_PositionIndices[v] = packed[v].position;
            m_UV0Indices[v] = packed[v].uv0;
            if (hasUV1)
                m_UV1Indices[v] = packed[v].uv1;
            else
                m_NormalIds[v] = packed[v].normal;
            // Each vertex replaces only its own half of the byte: slots 3 and 7 for vertices 4 and
            // 5 turn byte 2 from 0xFF into 0xF3 and then 0x73.
            if (!m_MatrixIndices.empty())
            {
                uint8_t& pair = m_MatrixIndices[v / 2];
                pair = (v & 1) ? uint8_t((pair & 0x0F) | (packed[v].matrix << 4))
                               : uint8_t((pair & 0xF0) | packed[v].matrix);
            }
        }
        // AllocateBuildArrays always gives UV0 a length, so it is emptied here to keep UV0 out of
        // the vertex layout.
        if (!hasUV0)
            m_UV0Indices.clear();
    }
    m_BatchCount = uint32_t(batches.size());
    m_MaterialCount0 = uint16_t(std::clamp(materials0, 0, 0xFFFF));
    m_MaterialCount2 = uint16_t(std::clamp(materials2, 0, 0xFFFF));
    return true;
}
