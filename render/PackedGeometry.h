#pragma once

#include "core/SaveableElement.h"
#include "mesh/GeometryBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

class CBonePalette;
class CMeshGeometry;
class CRenderableSource;

// Geometry in the packed form of a console graphics processor: quantised
// attribute arrays and, per section, a display list of primitive commands
// whose vertices index those arrays. Built from a mesh geometry, answers the
// geometry queries from the packed data and is saved by name
// ("PACKED_GEOMETRY"). Display lists and attribute data are stored
// big-endian whatever the stream's byte order.
class CPackedGeometry : public CGeometryBuffer, public CSaveableElement
{
public:
    // Vertex flags: which fields a packed vertex holds, in this order.
    static constexpr uint16_t kMatrixIndex = 0x20; // 1 byte: palette slot x 3
    static constexpr uint16_t kNormal = 0x10;      // 3 signed bytes, x 64
    static constexpr uint16_t kUV0 = 0x04;         // u16 index
    static constexpr uint16_t kUV1 = 0x08;         // u16 index
    // Skinned geometry is packed against palettes of at most this many
    // joints; a matrix index of kNoMatrix names none (packed as 0).
    static constexpr int32_t kPaletteJoints = 10;
    static constexpr uint8_t kNoMatrix = 0xF;

    // Component types of an attribute array.
    enum : uint8_t
    {
        kU8,
        kS8,
        kU16,
        kS16,
        kFloat
    };
    struct CAttributeArray
    {
        std::vector<uint8_t> m_Data;
        uint32_t m_Stride = 0;
        uint8_t m_Type = kS16;
        uint8_t m_Shift = 0;
        float m_Scale = 1.0f;
        uint32_t GetCount() const { return m_Stride ? uint32_t(m_Data.size() / m_Stride) : 0; }
        float GetComponent(uint32_t element, int component) const;
    };
    struct CSection
    {
        uint32_t m_Size = 0;
        uint32_t m_Offset = 0;
        uint32_t m_FirstTriangle = 0;
        uint16_t m_Material0 = 0xFFFF;
        uint16_t m_Material2 = 0xFFFF;
        uint16_t m_TriangleCount = 0;
        uint16_t m_VertexCount = 0;
        uint16_t m_FirstBatch = 0;
        uint16_t m_BatchCount = 0;
    };
    struct CBatch
    {
        // The first face's material in texture set 0 (0xFFFF: none).
        uint16_t m_SourceValue = 0;
        uint16_t m_FirstFace = 0;
        uint16_t m_FirstVertex = 0;
        uint16_t m_VertexCount = 0;
        uint32_t m_Kind = 5;
    };
    struct CTriangleEntry
    {
        uint16_t m_Offset = 0;
        uint16_t m_Info = 0;
    };

    CPackedGeometry();
    CPackedGeometry(CRenderableSource* source, CMeshGeometry* mesh);
    ~CPackedGeometry() override;

    // Packs the mesh. False, with a log line and an empty geometry, when a
    // count or index would not fit its 16-bit field or a skinned mesh is too
    // large for the fixed-point positions.
    bool ConvertFrom(CRenderableSource* source, CMeshGeometry* mesh);
    // The first step of ConvertFrom: the attribute arrays, sections and the
    // build arrays (batches, per packed vertex its indices and matrix
    // slot), not yet packed into lists.
    bool BuildFrom(CRenderableSource* source, CMeshGeometry* mesh);
    // The build arrays: per packed vertex the position, UV0 and UV1 (or,
    // without UV1, normal) indices, matrix indices when skinned; per triangle
    // an index; the batches.
    void AllocateBuildArrays(uint32_t vertices, uint32_t triangles, uint32_t batches, bool withUV1);
    // Writes every section's list from the build arrays, frees them and
    // builds the triangle table. False (with a log line) when a section's
    // size or offset would not fit.
    bool BuildDisplayLists();
    void BuildTriangleTable();
    void CompactAttributeArrays();
    void Clear();

    // Geometry queries.
    void GetPosition(int32_t vertex, CVector3& out) override;
    void GetNormal(int32_t normal, CVector3& out) override;
    int32_t GetFaceCount() override { return int32_t(m_TriangleCount); }
    int32_t GetVertexCount() override { return int32_t(m_Positions.GetCount()); }
    int32_t GetFaceVertex(int32_t face, int32_t corner) override;
    int32_t GetNormalCount() override;
    int32_t GetFaceNormal(int32_t face, int32_t corner) override { return corner + 3 * face; }
    void ListUVSets(std::vector<int32_t>& out) override;
    bool HasUVSet(int32_t set) override;
    int32_t GetUVCount(int32_t set) override;
    int32_t GetFaceUV(int32_t face, int32_t corner, int32_t set) override;
    bool GetUV(int32_t element, float* uv, int32_t set) override;
    int32_t GetSectionCount() override { return int32_t(m_Sections.size()); }
    int32_t GetSectionFaceCount(int32_t section) override;
    int32_t GetSectionFirstFace(int32_t section) override;
    int32_t GetFaceSection(int32_t face) override;
    int32_t GetSectionUVPage(int32_t section, int32_t set) override;
    CBonePalette* GetBonePalettes() override { return m_pBonePalette.get(); }
    int32_t GetMaterialCount(int32_t set) const;

    // Version 1. A read checks every count, size, offset and index against
    // the bytes left and what it indexes; a failed read leaves the geometry
    // empty.
    bool Serialize(CIOStream& stream, bool write) override;
    const char* GetClassName() const override { return "PACKED_GEOMETRY"; }

    // Packed data, as built or read.
    CAttributeArray m_Positions, m_UV0, m_UV1;
    uint16_t m_VertexFlags = 0;
    uint16_t m_Stride = 0;
    std::vector<uint8_t> m_DisplayList;
    std::vector<CSection> m_Sections;
    std::vector<CTriangleEntry> m_Triangles;
    std::vector<CBatch> m_Batches;
    uint32_t m_TriangleCount = 0;
    uint32_t m_PackedVertexCount = 0;
    uint32_t m_BatchCount = 0;
    uint16_t m_MaterialCount0 = 0;
    uint16_t m_MaterialCount2 = 0;

    // Build arrays (empty once packed).
    std::vector<uint16_t> m_PositionIndices, m_UV0Indices, m_UV1Indices, m_NormalIds;
    std::vector<uint8_t> m_MatrixIndices; // two 4-bit slots a byte, 0xF: none
    std::vector<uint16_t> m_TriangleIndices;

private:
    const uint8_t* CornerVertex(int32_t face, int32_t corner) const;
    // Swaps the u16 fields of every section's list in place; with check,
    // first proves that each batch and each index lies inside its list and
    // arrays.
    bool SwapLists(std::vector<uint8_t>& lists, bool check) const;
    bool ReadBody(CIOStream& stream);
    bool WriteBody(CIOStream& stream);

    std::unique_ptr<CBonePalette> m_pBonePalette;
};
