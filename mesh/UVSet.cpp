/*
 * Stores texture coordinates as a pool of equally wide elements in a byte vector, with faces
 * naming their corners' elements by index. Init or a successful Serialize fills the pool, the face
 * list and their counts together, and the element offsets used throughout rely on the pool holding
 * m_ElementCount times m_Stride bytes. UnshareCorners and WeldElements replace the pool and
 * rewrite the corner indices in the same pass, so an element number taken before either call no
 * longer holds afterwards. The two texel queries read coordinates as texel units, so a set holding
 * fractions of a bitmap goes through ScaleToTexels first and ScaleFromTexels afterwards.
 */
#include "mesh/UVSet.h"

#include "core/IOStream.h"
#include "core/Serialize.h"
#include "core/math/Geometry.h"
#include "core/math/Vector2.h"
#include "mesh/GeometrySections.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/StreamCounts.h"
#include "mesh/TextureBitmap.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
// A stride fits its format: whole floats for float sets, at least one byte
// for byte sets, and never wider than the set allows.
bool StrideFitsFormat(int32_t format, int32_t stride)
{
    if (stride <= 0 || stride > CUVSet::kMaxStride)
        return false;
    return format == CUVSet::kFormatByte || stride % 4 == 0;
}

// A texel number for a coordinate, held inside the int range (NaN gives 0):
// stored coordinates may lie anywhere.
int32_t TexelOf(float value)
{
    constexpr float kLowest = -2147483648.0f; // -2^31, exact as a float
    // Floats just below 2^31 lie 128 apart, and the largest int32_t would round up to 2^31 as a
    // float. Clamping to that would leave a value whose conversion to int32_t is undefined.
    constexpr float kHighest = 2147483520.0f; // the largest float below 2^31
    // NaN is the one value unequal to itself. It needs its own test because it has no place in the
    // clamp's ordering and converting it to an integer is undefined.
    if (!(value == value))
        return 0;
    return int32_t(std::clamp(value, kLowest, kHighest));
}

// Reverses the bytes of each four-byte group in place, so 01 02 03 04 becomes 04 03 02 01. Running
// it twice restores the data. Float strides are multiples of 4, so the groups line up with the
// floats.
void SwapWords(std::vector<uint8_t>& bytes)
{
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
    {
        std::swap(bytes[i], bytes[i + 3]);
        std::swap(bytes[i + 1], bytes[i + 2]);
    }
}
} // namespace

// Resets the set before looking at the arguments, so a rejected call leaves an empty set and not
// the old one. An unknown format falls back to floats. Two float components for 2 faces with
// element count 0 give stride 8, 6 zeroed elements in 48 bytes, and corners 3, 4, 5 for face 1.
void CUVSet::Init(int32_t format, int32_t components, int32_t faceCount, int32_t elementCount)
{
    *this = CUVSet();
    if (components <= 0 || faceCount < 0)
        return;
    if (format != kFormatFloat && format != kFormatByte)
        format = kFormatFloat;
    m_Format = format;
    m_Stride = format == kFormatByte ? components : components * 4;
    m_FaceCount = faceCount;
    m_Faces.assign(size_t(faceCount), CUVFace());
    const bool perCorner = elementCount == 0 || elementCount == -1;
    // Counts below -1 are not per-corner requests; they end up as an empty pool.
    m_ElementCount = perCorner ? faceCount * 3 : std::max(elementCount, 0);
    m_Elements.assign(size_t(m_ElementCount) * size_t(m_Stride), 0);
    if (perCorner)
    {
        for (int32_t f = 0; f < faceCount; ++f)
            for (int32_t c = 0; c < 3; ++c)
                m_Faces[size_t(f)].m_Elements[c] = uint16_t(3 * f + c);
    }
}

void CUVSet::Release()
{
    m_Elements.clear();
    m_Faces.clear();
    m_VertexTable.clear();
}

// Writing puts out the members in the current layout. Reading fills a local set and moves it into
// this one as the last step, which is why each early return can leave the object untouched. Both
// directions must keep the same field order: header values, element block, then 8 bytes per face.
bool CUVSet::Serialize(CIOStream& stream, bool write)
{
    if (write)
    {
        int32_t version = kVersion;
        int32_t vertexCount = int32_t(m_VertexTable.size());
        bool ok = SerializeInt32(&version, stream, true) &&
                  SerializeInt32(&vertexCount, stream, true) &&
                  SerializeUInt16Array(m_VertexTable.data(), vertexCount, stream, true);
        ok = ok && SerializeInt32(&m_ElementCount, stream, true) &&
             SerializeInt32(&m_FaceCount, stream, true) &&
             SerializeInt32(&m_Format, stream, true) && SerializeInt32(&m_Stride, stream, true) &&
             SerializeInt32(&m_Range, stream, true) && SerializeInt32(&m_InvRange, stream, true) &&
             SerializeInt32(&m_TextureCount, stream, true);
        if (!ok)
            return false;
        // The element block goes out as raw bytes, so floats have to be turned here for a swapped
        // stream. The swap works on a copy to keep the pool in memory in native order; byte
        // elements have no order to change.
        if (stream.IsByteSwapped() && m_Format == kFormatFloat)
        {
            std::vector<uint8_t> swapped = m_Elements;
            SwapWords(swapped);
            ok = SerializeByteBlock(swapped.data(), int(swapped.size()), stream, true);
        }
        else
            ok = SerializeByteBlock(m_Elements.data(), int(m_Elements.size()), stream, true);
        for (size_t f = 0; ok && f < m_Faces.size(); ++f)
            ok = SerializeUInt16(&m_Faces[f].m_MapIndex, stream, true) &&
                 SerializeUInt16Array(m_Faces[f].m_Elements, 3, stream, true);
        return ok;
    }

    CUVSet set;
    int32_t first = 0;
    if (!SerializeInt32(&first, stream, false))
        return false;
    if (first > kVersion)
    {
        DebugPrintf("CUVSet: version %d is newer than this program reads\n", int(first));
        return false;
    }
    // The first number decides the layout. If it equals kVersion, the vertex table follows and the
    // element count is then read into the same variable. If it is smaller, it already is the
    // element count: a stream starting with 300 is an older one with 300 elements.
    if (first == kVersion)
    {
        int32_t vertexCount = 0;
        if (!SerializeInt32(&vertexCount, stream, false))
            return false;
        if (!mesh_stream::CountFits(stream, vertexCount, 2))
        {
            DebugPrintf("CUVSet: vertex table of %d entries runs past the data\n",
                        int(vertexCount));
            return false;
        }
        set.m_VertexTable.assign(size_t(vertexCount), 0);
        if (!SerializeUInt16Array(set.m_VertexTable.data(), vertexCount, stream, false) ||
            !SerializeInt32(&first, stream, false))
            return false;
    }
    set.m_ElementCount = first;
    if (!SerializeInt32(&set.m_FaceCount, stream, false) ||
        !SerializeInt32(&set.m_Format, stream, false) ||
        !SerializeInt32(&set.m_Stride, stream, false) ||
        !SerializeInt32(&set.m_Range, stream, false) ||
        !SerializeInt32(&set.m_InvRange, stream, false) ||
        !SerializeInt32(&set.m_TextureCount, stream, false))
        return false;
    if (set.m_Format != kFormatFloat && set.m_Format != kFormatByte)
    {
        DebugPrintf("CUVSet: unknown element format %d\n", int(set.m_Format));
        return false;
    }
    // A cleared set stores no elements and may have no stride.
    const bool strideOk = StrideFitsFormat(set.m_Format, set.m_Stride) ||
                          (set.m_ElementCount == 0 && set.m_Stride == 0);
    if (!strideOk)
    {
        DebugPrintf("CUVSet: stride %d does not fit format %d\n", int(set.m_Stride),
                    int(set.m_Format));
        return false;
    }
    // Both blocks are measured against the stream before memory is allocated, so a damaged count
    // cannot request a huge pool. A face takes 8 bytes, four 16-bit numbers: 6 elements of stride
    // 8 and 2 faces need 48 + 16 = 64 bytes. The sum is formed in 64 bits because the product may
    // exceed 32.
    if (!mesh_stream::CountFits(stream, set.m_ElementCount, set.m_Stride) ||
        !mesh_stream::CountFits(
            stream, int64_t(set.m_ElementCount) * set.m_Stride + int64_t(set.m_FaceCount) * 8, 1) ||
        set.m_FaceCount < 0)
    {
        DebugPrintf("CUVSet: %d elements and %d faces run past the data\n", int(set.m_ElementCount),
                    int(set.m_FaceCount));
        return false;
    }
    set.m_Elements.assign(size_t(set.m_ElementCount) * size_t(set.m_Stride), 0);
    set.m_Faces.assign(size_t(set.m_FaceCount), CUVFace());
    if (!SerializeByteBlock(set.m_Elements.data(), int(set.m_Elements.size()), stream, false))
        return false;
    if (stream.IsByteSwapped() && set.m_Format == kFormatFloat)
        SwapWords(set.m_Elements);
    // This has to follow the swap, since the test for NaN only means something on floats in native
    // byte order. The result is ignored: a stored NaN is repaired and does not fail the read.
    set.RemoveNaN();
    for (CUVFace& face : set.m_Faces)
    {
        if (!SerializeUInt16(&face.m_MapIndex, stream, false) ||
            !SerializeUInt16Array(face.m_Elements, 3, stream, false))
            return false;
        for (uint16_t element : face.m_Elements)
        {
            // Later code uses corner indices as offsets into the pool, so one bad index rejects
            // the whole set. With no elements even index 0 fails, so a stream with faces but an
            // empty pool is refused.
            if (element >= set.m_ElementCount)
            {
                DebugPrintf("CUVSet: corner element %d outside %d elements\n", int(element),
                            int(set.m_ElementCount));
                return false;
            }
        }
    }
    *this = std::move(set);
    return true;
}

// Fills m_VertexTable with one entry per render vertex, in the section table's order. The old
// table is dropped first, so a geometry without sections leaves it empty.
void CUVSet::MapVerticesFromGeometry(CMeshGeometry& geometry)
{
    m_VertexTable.clear();
    const CGeometrySections* sections = geometry.m_pSections.get();
    if (!sections)
        return;
    for (int32_t code : sections->m_RenderVertices)
    {
        // Three codes belong to each face, so code 7 is face 2. A face this set does not have is
        // entered as 0xFFFF, no map.
        const int32_t face = code / 3;
        m_VertexTable.push_back(IsValidFace(face) ? m_Faces[size_t(face)].m_MapIndex : 0xFFFF);
    }
}

bool CUVSet::ReorderFaces(const std::vector<int32_t>& order)
{
    if (order.size() != m_Faces.size())
        return false;
    // With the sizes equal, every entry valid and no entry repeated, the order must be a full
    // permutation. The new list is built aside so that a bad entry found halfway changes nothing.
    // For {2, 0, 1}, new face 0 is old face 2.
    std::vector<bool> seen(m_Faces.size(), false);
    std::vector<CUVFace> faces(m_Faces.size());
    for (size_t i = 0; i < order.size(); ++i)
    {
        const int32_t old = order[i];
        if (!IsValidFace(old) || seen[size_t(old)])
            return false;
        seen[size_t(old)] = true;
        faces[i] = m_Faces[size_t(old)];
    }
    m_Faces = std::move(faces);
    return true;
}

// Compares element numbers, not coordinates: two corners with equal coordinates in separate
// elements answer false until WeldElements merges them.
bool CUVSet::CornersShareElement(int32_t faceA, int32_t cornerA, int32_t faceB,
                                 int32_t cornerB) const
{
    if (!IsValidFace(faceA) || !IsValidFace(faceB) || cornerA < 0 || cornerA > 2 || cornerB < 0 ||
        cornerB > 2)
        return false;
    return m_Faces[size_t(faceA)].m_Elements[cornerA] == m_Faces[size_t(faceB)].m_Elements[cornerB];
}

// Copies each corner's element into slot 3f + c of a new pool, so corner 1 of face 2 gets element
// 7, at byte 56 with stride 8. Elements no corner used are dropped.
int32_t CUVSet::UnshareCorners()
{
    if (m_FaceCount == 0)
        return 0;
    const size_t stride = size_t(m_Stride);
    std::vector<uint8_t> elements(size_t(m_FaceCount) * 3 * stride, 0);
    for (int32_t f = 0; f < m_FaceCount; ++f)
    {
        for (int32_t c = 0; c < 3; ++c)
        {
            uint16_t& element = m_Faces[size_t(f)].m_Elements[c];
            const size_t to = (size_t(f) * 3 + size_t(c)) * stride;
            // The copy must come before the index is overwritten below, as the old index is the
            // only link to the source. A corner outside the old pool keeps the zeros of the new
            // one.
            if (element < m_ElementCount)
                std::memcpy(&elements[to], &m_Elements[size_t(element) * stride], stride);
            element = uint16_t(3 * f + c);
        }
    }
    m_Elements = std::move(elements);
    m_ElementCount = m_FaceCount * 3;
    return m_FaceCount;
}

// Records the largest magnitude among all floats of the pool, but at least 1, so the reciprocal
// never divides by zero. A largest value of -4 gives a range of 4 and an inverse of 0.25. Edits do
// not refresh it, so it has to be called again after them.
void CUVSet::UpdateRange()
{
    if (m_Format != kFormatFloat)
        return;
    float range = 1.0f;
    const size_t floats = m_Elements.size() / 4;
    for (size_t i = 0; i < floats; ++i)
    {
        float v;
        std::memcpy(&v, &m_Elements[i * 4], 4);
        // The running value stands first on purpose: std::max returns its first argument when the
        // comparison fails, so a NaN is passed over.
        range = std::max(range, std::fabs(v));
    }
    m_Range = range;
    m_InvRange = 1.0f / range;
}

bool CUVSet::GetElementUV(int32_t element, float uv[2]) const
{
    if (element < 0 || element >= m_ElementCount || m_Stride < 8)
    {
        uv[0] = uv[1] = 0.0f;
        return false;
    }
    std::memcpy(uv, &m_Elements[size_t(element) * size_t(m_Stride)], 8);
    return true;
}

void CUVSet::SetElementUV(int32_t element, const float uv[2])
{
    if (element >= 0 && element < m_ElementCount && m_Stride >= 8)
        std::memcpy(&m_Elements[size_t(element) * size_t(m_Stride)], uv, 8);
}

bool CUVSet::RemoveNaN()
{
    if (m_Format != kFormatFloat)
        return true;
    bool clean = true;
    for (int32_t e = 0; e < m_ElementCount; ++e)
    {
        float uv[2];
        if (!GetElementUV(e, uv))
            break;
        bool found = false;
        for (float& v : uv)
        {
            if (std::isnan(v))
            {
                DebugPrintf("Found nan in UV!\n");
                v = 0.0f;
                found = true;
            }
        }
        if (found)
        {
            SetElementUV(e, uv);
            clean = false;
        }
    }
    return clean;
}

// The distance must be strictly below the tolerance, so with tolerance 0 even identical elements
// are not near. Sets wider than two floats are refused because their further components would not
// enter the distance.
bool CUVSet::IsElementNear(int32_t a, int32_t b, float tolerance) const
{
    if (m_Format != kFormatFloat || m_Stride != 8)
        return false;
    float ua[2], ub[2];
    if (!GetElementUV(a, ua) || !GetElementUV(b, ub))
        return false;
    const float du = ua[0] - ub[0], dv = ua[1] - ub[1];
    return std::sqrt(du * du + dv * dv) < tolerance;
}

// Keeps the first element of each cluster unchanged and points the others at it; nothing is
// averaged. Candidates are measured against kept elements only, so chains do not drift: for u of
// 0, 0.06 and 0.12 with tolerance 0.1, the second joins the first, the third is kept, and 1 is
// returned. The time grows with elements times kept elements.
int32_t CUVSet::WeldElements(float tolerance)
{
    if (m_Format != kFormatFloat || m_Stride != 8)
        return 0;
    std::vector<int32_t> kept;
    std::vector<int32_t> map(size_t(m_ElementCount), 0);
    for (int32_t e = 0; e < m_ElementCount; ++e)
    {
        int32_t found = -1;
        // Searches from the newest kept element back, so when several are near, the one kept last
        // wins. Changing the direction would change the resulting indices.
        for (size_t k = kept.size(); k-- > 0;)
        {
            if (IsElementNear(kept[k], e, tolerance))
            {
                found = int32_t(k);
                break;
            }
        }
        if (found < 0)
        {
            found = int32_t(kept.size());
            kept.push_back(e);
        }
        map[size_t(e)] = found;
    }
    // The map is indexed by old element numbers, so the corners are rewritten while m_ElementCount
    // still holds the old count.
    for (CUVFace& face : m_Faces)
        for (uint16_t& element : face.m_Elements)
            if (element < m_ElementCount)
                element = uint16_t(map[element]);
    std::vector<uint8_t> elements(kept.size() * 8);
    for (size_t k = 0; k < kept.size(); ++k)
        std::memcpy(&elements[k * 8], &m_Elements[size_t(kept[k]) * 8], 8);
    const int32_t removed = m_ElementCount - int32_t(kept.size());
    m_Elements = std::move(elements);
    m_ElementCount = int32_t(kept.size());
    return removed;
}

// Finds the bitmap through the face's map index, used as an index into the materials. Faces
// without a usable material or bitmap keep their coordinates. With a 256 by 128 bitmap, (0.5,
// 0.25) becomes (128, 32), and dividing brings it back.
void CUVSet::ScaleByTexels(const std::vector<CMaterial*>& materials, bool divide)
{
    for (const CUVFace& face : m_Faces)
    {
        if (face.m_MapIndex >= materials.size() || !materials[face.m_MapIndex])
            continue;
        const CTextureBitmap* bitmap = materials[face.m_MapIndex]->GetTextureBitmap();
        // A zero width or height would divide by zero on the way back and wipe the coordinates on
        // the way in.
        if (!bitmap || bitmap->GetWidth() == 0 || bitmap->GetHeight() == 0)
            continue;
        const float w = float(bitmap->GetWidth()), h = float(bitmap->GetHeight());
        for (uint16_t element : face.m_Elements)
        {
            float uv[2];
            if (!GetElementUV(element, uv))
                continue;
            uv[0] = divide ? uv[0] / w : uv[0] * w;
            uv[1] = divide ? uv[1] / h : uv[1] * h;
            SetElementUV(element, uv);
        }
    }
}

void CUVSet::ScaleToTexels(const std::vector<CMaterial*>& materials)
{
    ScaleByTexels(materials, false);
}

void CUVSet::ScaleFromTexels(const std::vector<CMaterial*>& materials)
{
    ScaleByTexels(materials, true);
}

// Takes the bounding box of the corners, so for a slanted triangle it includes texels the face
// itself misses; FaceTouchesTexel gives the finer answer. A face outside the set gives four zeros,
// which also is the rectangle of a face inside texel (0, 0).
void CUVSet::GetFaceTexelRect(int32_t face, int32_t rect[4]) const
{
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
    if (!IsValidFace(face))
        return;
    float lo[2] = {0.0f, 0.0f}, hi[2] = {0.0f, 0.0f};
    for (int32_t c = 0; c < 3; ++c)
    {
        float uv[2];
        GetElementUV(m_Faces[size_t(face)].m_Elements[c], uv);
        for (int i = 0; i < 2; ++i)
        {
            // The first corner sets both bounds; starting from the zeros above would stretch each
            // box to the origin.
            lo[i] = c == 0 ? uv[i] : std::min(lo[i], uv[i]);
            hi[i] = c == 0 ? uv[i] : std::max(hi[i], uv[i]);
        }
    }
    // The box is widened by 0.49 on each side before rounding down. From 2.5 to 3.5 gives texels 2
    // to 3, while from 2.0 to 4.6 gives floor(1.51) = 1 to floor(5.09) = 5.
    rect[0] = TexelOf(std::floor(lo[0] - 0.49f));
    rect[1] = TexelOf(std::floor(lo[1] - 0.49f));
    rect[2] = TexelOf(std::floor(hi[0] + 0.49f));
    rect[3] = TexelOf(std::floor(hi[1] + 0.49f));
}

bool CUVSet::FaceTouchesTexel(int32_t face, int32_t x, int32_t y) const
{
    if (!IsValidFace(face))
        return false;
    CVector2 triangle[3];
    for (int32_t c = 0; c < 3; ++c)
    {
        float uv[2];
        GetElementUV(m_Faces[size_t(face)].m_Elements[c], uv);
        triangle[c] = {uv[0], uv[1]};
    }
    // The texel's unit square is grown by half a texel on every side, so texel 3 is tested as 2.5
    // to 4.5 and a face passing close by also counts.
    const float x0 = float(x) - 0.5f, y0 = float(y) - 0.5f, x1 = float(x) + 1.5f,
                y1 = float(y) + 1.5f;
    const CVector2 square[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    return ConvexPolygonsOverlap2D(triangle, 3, square, 4, 0.0f);
}
