#pragma once

#include "core/SaveableElement.h"
#include "core/math/Box.h"
#include "core/math/Vector3.h"
#include "mesh/GeometryBuffer.h"

#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

class CBonePalette;
class CGeometrySections;
class CIOStream;
class CMeshAdjacency;
class CSkinWeights;
class CUVSet;
class CVertexChannelGroups;
class CXForm;
struct MeshHalfEdge;

// A spatially compact group of faces and their box.
struct MeshIsland
{
    CBox m_Box = {};
    std::vector<int32_t> m_Faces;
};

// One normal of a geometry: the vertex it belongs to and its run
// [first, end) in the corner-reference list.
struct MeshNormalRecord
{
    int32_t m_Vertex = 0;
    int32_t m_First = 0;
    int32_t m_End = 0;
};

// The editable geometry of one node of a shaded mesh: positions for one or
// more animation frames, triangles, normals as indices into a fixed table
// of 5120 unit directions, texture-coordinate sets, colours, skin weights,
// bone palettes and the section table the renderer draws as batches.
// Final: calls through a CMeshGeometry pointer bind at compile time, and a
// geometry buffer is one exactly when its type is this one.
class alignas(64) CMeshGeometry final : public CGeometryBuffer, public CSaveableElement
{
public:
    static constexpr int32_t kVersion = 1;
    static constexpr int32_t kUnitDirectionCount = 5120;
    static constexpr uint16_t kNoNormal = 0xFFFF;

    // The buffer as a mesh geometry, null for none or another kind; what a
    // dynamic_cast answers, told from the type alone.
    static CMeshGeometry* FromBuffer(CGeometryBuffer* buffer)
    {
        return buffer && typeid(*buffer) == typeid(CMeshGeometry)
                   ? static_cast<CMeshGeometry*>(buffer)
                   : nullptr;
    }

    CMeshGeometry();
    // Arrays for V vertices, F faces and N frames, and with M > 0 the normal
    // arrays, all zero.
    CMeshGeometry(CShadedMesh* owner, int32_t vertices, int32_t faces, int32_t frames,
                  int32_t normals);
    ~CMeshGeometry() override;

    // The geometry-buffer operations.
    void GetPosition(int32_t vertex, CVector3& out) override;
    void GetVertexNormalIndex(int32_t vertex, CVector3& out) override;
    void GetNormal(int32_t normal, CVector3& out) override;
    int32_t GetFaceCount() override { return m_FaceCount; }
    int32_t GetVertexCount() override { return m_VertexCount; }
    int32_t GetFrameCount() override { return m_FrameCount; }
    int32_t GetFaceVertex(int32_t face, int32_t corner) override;
    void GetVertexAuxVector(int32_t vertex, CVector3& out) override;
    uint32_t GetVertexColour(int32_t vertex) override;
    int32_t GetSkinWeights(int32_t vertex, int32_t section, uint32_t& weights,
                           uint32_t& slots) override;
    int32_t GetNormalCount() override { return m_NormalCount; }
    int32_t GetFaceNormal(int32_t face, int32_t corner) override;
    void ListUVSets(std::vector<int32_t>& out) override;
    bool HasUVSet(int32_t set) override { return GetUVSet(set) != nullptr; }
    int32_t GetUVCount(int32_t set) override;
    int32_t GetFaceUV(int32_t face, int32_t corner, int32_t set) override;
    bool GetUV(int32_t element, float* uv, int32_t set) override;
    bool ReservedQuery() override { return false; }
    void ReservedNotify() override {}
    void GetFramePosition(int32_t vertex, int32_t frame, CVector3& out) override;
    int32_t GetSectionCount() override;
    int32_t GetSectionFaceCount(int32_t section) override;
    int32_t GetSectionFirstFace(int32_t section) override;
    int32_t GetFaceSection(int32_t face) override;
    int32_t GetSectionUVPage(int32_t section, int32_t set) override;
    int32_t GetUVSetTag(int32_t set) override;
    int32_t GetFaceUVPage(int32_t face, int32_t set) override;
    int32_t GetSectionVertexCount(int32_t /*section*/) override { return m_VertexCount; }
    int32_t GetSectionFirstVertex(int32_t /*section*/) override { return 0; }
    void BuildBonePalettes(int32_t maxBones) override;
    CBonePalette* GetBonePalettes() override { return m_pBonePalettes.get(); }
    int32_t GetMaxInfluences() override;
    void GetFaceVertices(int32_t face, uint16_t out[3]) override;
    void GetSectionFaceCentre(int32_t section, int32_t faceInSection, CVector3& out) override;
    int32_t ReservedLookup(int32_t /*value*/) override { return 0; }
    int32_t ReservedQuery4(int32_t, int32_t, int32_t, int32_t) override { return 0; }

    // The saveable-element side: the geometry's stream block. Reading checks
    // every count against the data that remains and every index against
    // what it names; a failed read keeps what the geometry held.
    bool Serialize(CIOStream& stream, bool write) override;
    const char* GetClassName() const override { return "CMeshGeometry"; }

    // Records and derived data.
    void SetSkinWeights(CSkinWeights* weights);
    CSkinWeights* GetSkinWeightsRecord() { return m_pSkinWeights.get(); }
    void SetSections(CGeometrySections* sections);
    void ReleaseFaceNormals() { m_FaceNormals.clear(); }
    void ReleaseAdjacency();
    void BuildAdjacency();
    void RebuildTextureRectGroup();
    // The UV page in set 0 of the first face of that face group; -1 without
    // set 0 or the group.
    int32_t GetRectGroupMaterialIndex(int32_t group);
    // Null for a set the geometry lacks; inline, as the software road asks
    // for sets several times in every draw.
    CUVSet* GetUVSet(int32_t set) const
    {
        return set >= 0 && size_t(set) < m_UVSets.size() ? m_UVSets[size_t(set)].get() : nullptr;
    }

    // The unit-direction table.
    static const CVector3& GetUnitDirection(int32_t index);
    static const CVector3& GetRandomUnitDirection();
    // The lowest index of the nearest entry; 0xFFFF for a vector with NaN
    // components.
    static uint16_t FindNearestUnitDirection(const CVector3& direction);

    // Normals and edits.
    void ComputeFaceNormals();
    void ComputeVertexNormals();
    void BuildNormals(float angleThreshold);
    void SetConstantNormal(const CVector3& direction);
    void TransformByInverse(const CXForm& transform);
    void AddUVSet(int32_t set, int32_t format, int32_t components, int32_t elementCount);
    void RemoveUVSet(int32_t set);
    void CollectFacesOfMaterial(int32_t material, std::vector<int32_t>& faces);
    bool CornersIdentical(int32_t faceA, int32_t cornerA, int32_t faceB, int32_t cornerB);
    bool EdgeIsSmooth(const MeshHalfEdge* edge, float angleThreshold);
    bool EdgeIsContinuous(const MeshHalfEdge* edge);
    // The names the face-group builder uses for the two tests above.
    bool CornersMatch(int32_t faceA, int32_t cornerA, int32_t faceB, int32_t cornerB)
    {
        return CornersIdentical(faceA, cornerA, faceB, cornerB);
    }
    bool IsEdgeSeamless(const MeshHalfEdge* edge) { return EdgeIsContinuous(edge); }
    CBox GetBounds();
    CBox GetTransformedBounds(const CXForm& transform, bool includeOrigin);
    CVector3 GetCentroid();
    float GetBoundingRadius(float x, float y, float z);
    void InterpolateUV(int32_t face, float u, float v, int32_t set, float out[2]);

    // Processing for drawing. maxFaces -1: no limit. The face order, when
    // given, receives the old number of each new face.
    void CalculateIdealElementOrdering(float splitCost, int32_t maxBones, bool smallCache,
                                       std::vector<int32_t>* faceOrder, int32_t maxFaces);
    void SubdivideIntoIslands(const std::vector<int32_t>& faces, std::vector<MeshIsland>& islands,
                              float splitCost, int32_t maxFaces);
    // Entry k is the old number of new face k; false (nothing changed) when
    // the order does not name every face once.
    bool ReorderFaces(const std::vector<int32_t>& order);
    // Separates faces that reuse an edge in the same direction, or a third
    // face on an edge, onto new vertices: new vertex V + i is to be a copy of
    // sources[i]. Answers the number of sources added.
    int32_t FixEdgeConnectivity(std::vector<int32_t>& sources);
    // The same, and the new vertices made as copies in every per-vertex
    // array; the sources are appended to the list when one is given.
    int32_t RepairConnectivity(std::vector<int32_t>* sources);

    // Forwarded to the adjacency (null / -1 when it has not been built).
    int32_t GetNeighbourFace(int32_t face, int32_t corner);
    MeshHalfEdge* GetHalfEdge(int32_t index);
    MeshHalfEdge* GetVertexEdge(int32_t vertex);
    MeshHalfEdge* GetCornerEdge(int32_t face, int32_t corner);
    MeshHalfEdge* RotateBack(const MeshHalfEdge* edge);
    MeshHalfEdge* RotateForward(const MeshHalfEdge* edge);
    void CollectFan(std::vector<MeshHalfEdge*>& list, MeshHalfEdge* start);
    int32_t CornerOf(const MeshHalfEdge* edge);
    CMeshAdjacency* GetAdjacency() { return m_pAdjacency.get(); }

    // What the software road reads at every draw comes first, after the
    // type (the first line), so that the object, aligned to cache lines,
    // keeps it on its first three.
    int32_t m_FaceCount = 0;
    int32_t m_VertexCount = 0;
    int32_t m_NormalCount = 0;
    int32_t m_FrameCount = 0;
    std::unique_ptr<CVertexChannelGroups> m_pTextureRectGroup;
    std::vector<CVector3> m_Positions;             // V x N, frame-major
    std::vector<uint16_t> m_FaceIndices;           // 3 per face
    std::vector<std::unique_ptr<CUVSet>> m_UVSets; // by set number; null: absent
    std::vector<CVector3> m_FaceNormals;           // F x N when computed
    std::vector<uint16_t> m_CornerNormals;         // 3 per face, 0xFFFF: none
    int32_t m_Version = kVersion;
    std::vector<int32_t> m_SmoothingGroups;   // per face, a bit mask
    std::vector<uint16_t> m_VertexNormals;    // V x N direction indices
    std::vector<uint16_t> m_NormalDirections; // M x N direction indices
    std::vector<int32_t> m_CornerRefs;        // face * 4 + corner, normal by normal
    std::vector<MeshNormalRecord> m_NormalRecords;
    std::vector<uint32_t> m_Colours; // 0xAARRGGBB per vertex
    std::unique_ptr<CSkinWeights> m_pSkinWeights;
    std::unique_ptr<CGeometrySections> m_pSections;
    std::unique_ptr<CMeshAdjacency> m_pAdjacency;
    std::unique_ptr<CBonePalette> m_pBonePalettes;

private:
    bool WriteBlock(CIOStream& stream);
    bool ReadBlock(CIOStream& stream);
    // Every index of the geometry names something that exists.
    bool IndicesValid() const;
    void TakeContentsOf(CMeshGeometry& other);
    bool IsValidFace(int32_t face) const { return face >= 0 && face < m_FaceCount; }
};
