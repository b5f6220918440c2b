#pragma once

#include <cstdint>
#include <vector>

class CIOStream;
class CMaterial;
class CMeshGeometry;

// One face of a texture-coordinate set: which map (material or lightmap
// texture, 0xFFFF for none) and the element of each corner.
struct CUVFace
{
    uint16_t m_MapIndex = 0xFFFF;
    uint16_t m_Elements[3] = {0, 0, 0};
};

// A numbered texture-coordinate set of a mesh geometry: a pool of coordinate
// elements and, per face, its map index and the elements of its corners.
// Set 0 carries the material mapping, set 2 the lightmap coordinates.
// Aligned to a cache line, on whose first the counts, the format and the
// element and face arrays (what a draw reads) lie.
class alignas(64) CUVSet
{
public:
    static constexpr int32_t kVersion = 1000001;
    static constexpr int32_t kFormatFloat = 0;
    static constexpr int32_t kFormatByte = 1;
    // Widest element a stream may declare.
    static constexpr int32_t kMaxStride = 256;

    // Components 0 clears the record. Otherwise an element count of 0 or -1
    // means three elements per face (face i uses 3i, 3i + 1, 3i + 2); any
    // other count leaves every corner at element 0.
    void Init(int32_t format, int32_t components, int32_t faceCount, int32_t elementCount);
    void Release();
    // Version 1000001 with the vertex table; older streams start with the
    // element count and have none. A newer version fails. Counts, strides
    // and element indices are checked before anything is kept; a failed read
    // leaves the set as it was.
    bool Serialize(CIOStream& stream, bool write);
    // The map index of the face each render vertex of the geometry's section
    // table was built from.
    void MapVerticesFromGeometry(CMeshGeometry& geometry);
    // Face i becomes the old face order[i]; false (nothing changed) when the
    // order does not name every face once.
    bool ReorderFaces(const std::vector<int32_t>& order);
    bool CornersShareElement(int32_t faceA, int32_t cornerA, int32_t faceB, int32_t cornerB) const;
    // Every corner gets an element of its own; answers the face count.
    int32_t UnshareCorners();
    void UpdateRange();
    // NaN first or second components become 0; true when none was found.
    bool RemoveNaN();
    bool IsElementNear(int32_t a, int32_t b, float tolerance) const;
    // Merges elements within the tolerance; answers the number removed.
    int32_t WeldElements(float tolerance);
    // Multiply (divide) each face's corner coordinates by its material's
    // bitmap size. A shared element is scaled once per face: unshare first.
    void ScaleToTexels(const std::vector<CMaterial*>& materials);
    void ScaleFromTexels(const std::vector<CMaterial*>& materials);
    // The texels the face covers: {x0, y0, x1, y1}, inclusive.
    void GetFaceTexelRect(int32_t face, int32_t rect[4]) const;
    bool FaceTouchesTexel(int32_t face, int32_t x, int32_t y) const;

    // The first two floats of an element; false and (0, 0) for an element
    // outside the set or narrower than two floats.
    bool GetElementUV(int32_t element, float uv[2]) const;
    void SetElementUV(int32_t element, const float uv[2]);
    bool IsValidFace(int32_t face) const { return face >= 0 && face < m_FaceCount; }

    int32_t m_ElementCount = 0;
    int32_t m_FaceCount = 0;
    int32_t m_Format = kFormatFloat;
    int32_t m_Stride = 0;
    std::vector<uint8_t> m_Elements;
    std::vector<CUVFace> m_Faces;
    std::vector<uint16_t> m_VertexTable;
    float m_Range = 0.0f;
    float m_InvRange = 0.0f;
    int32_t m_TextureCount = 0;

private:
    void ScaleByTexels(const std::vector<CMaterial*>& materials, bool divide);
};
