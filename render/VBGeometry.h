#pragma once

#include "core/SaveableElement.h"
#include "mesh/GeometryBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

class CBonePalette;
class CBufferInterface;
class CMeshGeometry;
class CRenderableSource;

// The draw-ready form of a mesh node's geometry: the render vertices of
// every section packed once in the node's buffer format, the faces as
// 16-bit render-vertex indices, the section table, the UV pages of each
// set, a copy of the bone palettes and, for alpha-sorted sections, the face
// centres. It replaces the node's mesh geometry when its batches are
// prepared and answers every later geometry question from the packed data;
// it never changes after construction and is never stored.
class CVBGeometry : public CGeometryBuffer, public CSaveableElement
{
public:
    static constexpr int32_t kVersion = 1;

    // Packs the geometry with the format, quantised with the owner's
    // ranges. A geometry without a section table, faces or render vertices
    // gives an empty one (only the UV pages) that never uses the format.
    CVBGeometry(CRenderableSource* owner, CMeshGeometry& geometry, CBufferInterface* sourceBuffer);
    ~CVBGeometry() override;

    // The packed vertices to `vertexDestination`, the faces to
    // `indexDestination` with the geometry's base vertex added to each
    // index (16-bit arithmetic).
    void CopyToDeviceBuffers(uint8_t* vertexDestination, uint8_t* indexDestination) const;

    // The geometry-buffer operations.
    void GetPosition(int32_t vertex, CVector3& out) override;
    void GetVertexNormalIndex(int32_t vertex, CVector3& out) override;
    void GetNormal(int32_t normal, CVector3& out) override;
    int32_t GetFaceCount() override { return m_FaceCount; }
    int32_t GetVertexCount() override { return m_VertexCount; }
    int32_t GetFrameCount() override { return 1; }
    int32_t GetFaceVertex(int32_t face, int32_t corner) override;
    void GetVertexAuxVector(int32_t vertex, CVector3& out) override;
    uint32_t GetVertexColour(int32_t vertex) override;
    // Always weight 255 on slot 1 of the top byte; answers no count.
    int32_t GetSkinWeights(int32_t vertex, int32_t section, uint32_t& weights,
                           uint32_t& slots) override;
    int32_t GetNormalCount() override { return m_VertexCount; }
    int32_t GetFaceNormal(int32_t face, int32_t corner) override;
    void ListUVSets(std::vector<int32_t>& out) override;
    bool HasUVSet(int32_t set) override { return UVPages(set) != nullptr; }
    int32_t GetUVCount(int32_t set) override;
    // 0 (not -1) for an absent set.
    int32_t GetFaceUV(int32_t face, int32_t corner, int32_t set) override;
    bool GetUV(int32_t element, float* uv, int32_t set) override;
    bool ReservedQuery() override { return false; }
    void ReservedNotify() override {}
    void GetFramePosition(int32_t vertex, int32_t frame, CVector3& out) override;
    int32_t GetSectionCount() override { return m_SectionCount; }
    int32_t GetSectionFaceCount(int32_t section) override;
    int32_t GetSectionFirstFace(int32_t section) override;
    int32_t GetFaceSection(int32_t face) override;
    // 0 for an absent set or section.
    int32_t GetSectionUVPage(int32_t section, int32_t set) override;
    int32_t GetUVSetTag(int32_t set) override;
    int32_t GetFaceUVPage(int32_t face, int32_t set) override;
    int32_t GetSectionVertexCount(int32_t section) override;
    int32_t GetSectionFirstVertex(int32_t section) override;
    SectionRange GetSectionRange(int32_t section) override;
    void BuildBonePalettes(int32_t /*maxBones*/) override {}
    CBonePalette* GetBonePalettes() override { return m_pBonePalettes.get(); }
    int32_t GetMaxInfluences() override { return m_MaxInfluences; }
    void GetFaceVertices(int32_t face, uint16_t out[3]) override;
    // The stored centre (corners x 0.3333) of an alpha-sorted section;
    // otherwise computed now, corners x 0.333.
    void GetSectionFaceCentre(int32_t section, int32_t faceInSection, CVector3& out) override;
    int32_t ReservedLookup(int32_t /*value*/) override { return 0; }
    int32_t ReservedQuery4(int32_t, int32_t, int32_t, int32_t) override { return 0; }

    // The saveable-element side: nothing is read or written.
    bool Serialize(CIOStream& stream, bool write) override;
    const char* GetClassName() const override { return nullptr; }

    CBufferInterface* GetSourceBuffer() const { return m_pSourceBuffer; }
    CRenderableSource* GetOwner() const { return m_pSource; }
    const std::vector<uint8_t>& GetVertexData() const { return m_VertexData; }
    int32_t GetVertexSize() const { return m_VertexSize; }
    // The packed vertex, null outside the vertices.
    const uint8_t* GetPackedVertex(int32_t vertex) const;

private:
    // The set's S + 1 entries (pages, then the tag), null when absent.
    const uint16_t* UVPages(int32_t set) const;
    bool IsValidSection(int32_t section) const { return section >= 0 && section < m_SectionCount; }

    CRenderableSource* m_pSource;                // the owner whose ranges quantise
    CBufferInterface* m_pSourceBuffer = nullptr; // not owned
    std::vector<uint8_t> m_VertexData;           // vertex count x vertex size
    std::vector<uint16_t> m_FaceIndices;         // three render vertices per face
    int32_t m_FaceCount = 0;
    int32_t m_VertexCount = 0;
    int32_t m_VertexSize = 0;
    int32_t m_SectionCount = 0;
    std::vector<int32_t> m_SectionFaceStarts;        // S + 1
    std::vector<int32_t> m_SectionVertexStarts;      // S + 1
    std::vector<uint16_t> m_FaceSections;            // F
    std::vector<std::vector<uint16_t>> m_UVSetPages; // by set number; empty: absent
    int32_t m_MaxInfluences = 0;
    std::unique_ptr<CBonePalette> m_pBonePalettes;
    std::vector<std::vector<CVector3>> m_FaceCentres; // empty, or S lists (empty: none)
};
