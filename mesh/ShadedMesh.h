#pragma once

#include "assets/SourceAsset.h"
#include "core/math/Box.h"
#include "core/math/Color.h"
#include "core/math/XForm.h"
#include "mesh/AnimTrack.h"
#include "mesh/AttachPoint.h"
#include "mesh/FaceBoxTree.h"
#include "mesh/MeshBSPData.h"
#include "mesh/WarpParameters.h"
#include "render/RenderableSource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CIOStream;
class CMaterial;
class CMeshGeometry;
class CRasterizerInterface;

// A sound trigger attached to a mesh node by the sound-trigger reader, which
// derives its records from this; the node owns them.
struct CSoundTriggerRecord
{
    virtual ~CSoundTriggerRecord() = default;
};

// The mesh asset and, at the same time, one node of a mesh: a mesh is a tree
// of these. Every node holds its own geometry, attach points, skeleton,
// animation tracks, collision data and children; each child hangs at one of
// its parent's attach points. The materials of the whole tree live on the
// root, and every node asks the root for them.
class CShadedMesh : public CRenderableSource, public CSourceAsset
{
public:
    // The node-record version the writer stores.
    static constexpr uint32_t kCurrentVersion = 106;
    static constexpr int kNameSize = 32;
    // The largest float: no section-size limit.
    static constexpr float kNoSectionLimit = 3.4028235e38f;

    // Node flags; bits not listed are kept but not interpreted.
    // A coarser version of its parent, hung at a level-of-detail attach point.
    static constexpr uint32_t kNodeLODChild = 0x1;
    // Drawn from its parent's draw call.
    static constexpr uint32_t kNodeDrawnByParent = 0x2;
    // Mesh instances make no instance for this child.
    static constexpr uint32_t kNodeNoInstance = 0x4;
    static constexpr uint32_t kNodeHasTextureCoverage = 0x2000;
    static constexpr uint32_t kNodeHasMaterialsArchive = 0x20000;
    static constexpr uint32_t kNodeHasJointBindings = 0x100000;
    // Some face uses a material of blend mode 0x300.
    static constexpr uint32_t kNodeUsesBlend300 = 0x400000;
    // The node or one of its direct children has kNodeUsesBlend300.
    static constexpr uint32_t kNodeTreeUsesBlend300 = 0x800000;
    static constexpr uint32_t kNodeHasWarp = 0x1000000;
    // The root does not release its materials when destroyed.
    static constexpr uint32_t kNodeKeepMaterials = 0x2000000;
    // Every face uses a material of blend mode 0x200 (also set without faces).
    static constexpr uint32_t kNodeAllBlend200 = 0x8000000;
    static constexpr uint32_t kNodeHasBSPData = 0x40000000;
    // The materials archive is an asset database, not a mob archive.
    static constexpr uint32_t kNodeArchiveIsDatabase = 0x80000000;

    CShadedMesh();
    ~CShadedMesh() override;
    CShadedMesh(const CShadedMesh&) = delete;
    CShadedMesh& operator=(const CShadedMesh&) = delete;

    // ---- materials, answered by the root for every node
    // Both final and inline: every draw of every section asks them.
    int32_t GetMaterialCount() final { return int32_t(m_pRoot->m_nMaterialCount); }
    // Null when the index is not below the root's count.
    CMaterial* GetMaterial(int32_t index) final
    {
        const CShadedMesh* root = m_pRoot;
        if (index < 0 || uint32_t(index) >= root->m_nMaterialCount ||
            size_t(index) >= root->m_Materials.size())
            return nullptr;
        return root->m_Materials[size_t(index)];
    }
    // The material of the face's UV page in texture-coordinate set 0.
    CMaterial* GetFaceMaterial(int32_t face);
    // Puts a material into one of the root's slots, holding one reference
    // (the old occupant's is dropped); grows the slot count when needed.
    void SetMaterial(int32_t index, CMaterial* material);
    void UpdateMaterialFlags();
    // The process-wide switch that lets reading a root fetch its materials;
    // on by default.
    static void SetMaterialLoading(bool on);
    static bool GetMaterialLoading();

    // ---- geometry
    // Null for a node without geometry.
    CMeshGeometry* GetGeometry() const;
    int32_t GetFrameCount() const;
    bool HasUVSet(int32_t set, bool recursive);
    void RemoveUVSet(int32_t set, bool recursive);
    void CreateUVSet(int32_t set, int32_t format, int32_t components, bool recursive);
    // A new set of one element per face corner on the node (and with
    // recursive its descendants), replacing any set of that number.
    void CreateUVSetTree(int32_t set, int32_t format, int32_t components, bool recursive)
    {
        CreateUVSet(set, format, components, recursive);
    }
    void SetFlagsTree(uint32_t bits, bool set, bool recursive);
    bool HasTransformTracks(bool recursive);

    // ---- tree, names and attach points
    CShadedMesh* GetRoot() const { return m_pRoot; }
    CShadedMesh* GetParent() const { return m_pParent; }
    int32_t GetChildCount() const { return int32_t(m_Children.size()); }
    CShadedMesh* GetChild(int32_t index) const { return m_Children[size_t(index)]; }
    uint32_t GetChildAttachIndex(int32_t index) const
    {
        return m_ChildAttachIndices[size_t(index)];
    }
    // Takes ownership of the child and hangs it at the attach point of the
    // index; the child and its subtree take this node's root.
    void AddChild(CShadedMesh* child, uint32_t attachIndex);
    const char* GetName() const { return m_szName; }
    // Truncated to fit the 32-byte field.
    void SetName(const char* name);
    CShadedMesh* FindNodeByName(const char* name);

    int32_t GetAttachPointCount() const { return int32_t(m_AttachPoints.size()); }
    CAttachPoint* GetAttachPoint(int32_t index) const
    {
        return m_AttachPoints[size_t(index)].get();
    }
    const CXForm& GetAttachPointMatrix(int32_t index) const
    {
        return m_AttachPoints[size_t(index)]->m_Matrix;
    }
    int32_t GetJointBinding(int32_t index) const;
    int32_t FindAttachPointByType(int32_t attachType) const;
    int32_t FindAttachPointByName(const char* name) const;
    CAttachPoint* FindStringAttachPoint(const char* name) const;
    const char* GetAttachPointText(int32_t index) const;
    void GetGUID(uint8_t out[16]) const;
    void CollectAttachPointsByType(int32_t attachType, std::vector<uint32_t>& out) const;
    void CollectAttachPointsByName(const char* name, std::vector<uint32_t>& out,
                                   bool substring) const;
    void CollectAttachPointsByTypeAndName(const char* name, int32_t attachType,
                                          std::vector<uint32_t>& out, bool substring) const;
    // Takes ownership; -1 (and no change) for null. With perFrame the node
    // keeps one copy of the matrix per geometry frame.
    int32_t AddAttachPoint(CAttachPoint* attachPoint, bool perFrame, int32_t jointBinding);

    // ---- loading, saving and the materials archive
    bool Serialize(CIOStream& stream, bool write) override;
    bool LoadLegacyRecord(CIOStream& stream, int32_t version);
    bool LoadFromFile(const char* path, bool loadMaterials);
    bool SaveToFile(const char* path, bool writeMaterials);
    // The bytes SaveToFile writes to the mesh file.
    bool EncodeFile(std::vector<uint8_t>& out);
    void LoadMaterials(const char* meshName, bool useDataSet, bool archiveLoaded);
    bool WriteMaterialsArchive(const char* meshName);
    void PreloadBuffers(CRasterizerInterface* rasterizer);
    // Reads the sound-trigger file beside a mesh for a root just read; the
    // subsystem that knows the file installs it. Returns the previous one.
    using SoundTriggerReader = void (*)(CShadedMesh* root, const char* meshName);
    static SoundTriggerReader SetSoundTriggerReader(SoundTriggerReader reader);

private:
    // Parts of the node record.
    bool ReadRecordFields(CIOStream& stream, int32_t version);
    bool WriteRecordFields(CIOStream& stream, int32_t version);
    bool SerializeTail(CIOStream& stream, bool write);
    // count -1: read the count first.
    bool ReadAttachPoints(CIOStream& stream, bool legacy, int32_t count = -1);
    bool ReadFrameAttachMatrices(CIOStream& stream, int32_t frames, bool legacy);
    bool ReadChildSlots(CIOStream& stream, int32_t childCount);
    void ResetMaterialSlots();
    void BuildCollisionTree();

public:
    // ---- collision data and the mesh build
    // Built first when the node has none and its geometry has faces; null
    // when there are no faces.
    CMeshBSPData* GetBSPData();
    void FreeBSPData();
    void BuildBSPFaceFlags(uint8_t* faceFlags, const std::vector<FaceBoxNode>& faceTree,
                           int32_t treeRoot);
    void ProcessGeometryTree(bool smallCache, float sectionLimit, int32_t jointLimit,
                             int32_t faceLimit);
    void ComputeSectionBoxes(bool subdivide);

    // ---- warp attributes
    void ComputeWarpAttributes();
    CWarpParameters* GetWarpParameters() const { return m_pWarpParameters.get(); }
    // Replaces the node's warp block (null removes it) and points the
    // renderable source's parameter block at it.
    void SetWarpParameters(std::unique_ptr<CWarpParameters> parameters);

    // ---- derived data
    void UpdateBounds();
    void UpdateAttributeRange();
    float ComputeBoundingRadius();
    void ComputeTextureCoverage();
    CColor& SampleFaceColor(CColor& out, int32_t face, float u, float v, bool enabled,
                            float texelSize);
    void ApplyTransform(const CXForm& transform);

    // ---- node data
    uint32_t m_nVersion = kCurrentVersion;
    uint32_t m_nFlags = 0;
    char m_szName[kNameSize] = {};
    std::vector<std::unique_ptr<CAttachPoint>> m_AttachPoints;
    // One entry per attach point: empty, or one matrix per geometry frame
    // that replaces the attach point's matrix frame by frame.
    std::vector<std::vector<CXForm>> m_FrameAttachMatrices;
    // One entry per attach point: the skeleton joint it moves with, -1 none.
    std::vector<int32_t> m_JointBindings;
    std::vector<CShadedMesh*> m_Children; // owned
    std::vector<uint32_t> m_ChildAttachIndices;
    CShadedMesh* m_pParent = nullptr;
    CShadedMesh* m_pRoot = nullptr;
    std::unique_ptr<CMeshBSPData> m_pBSPData;
    // Meaningful on the root.
    uint32_t m_nMaterialCount = 0;
    // Root only: one reference held on each; an entry may be null.
    std::vector<CMaterial*> m_Materials;
    bool m_bMaterialsLoaded = false;
    uint32_t m_nCoverageCount = 0;
    // Root only: texture coverage per material slot; empty when absent.
    std::vector<float> m_TextureCoverage;
    std::unique_ptr<CAnimTrackSet> m_pTrackSet;
    std::vector<std::unique_ptr<CSoundTriggerRecord>> m_SoundTriggers;
    float m_fSectionLimit = kNoSectionLimit;
    // One box per geometry section; empty when absent.
    std::vector<CBox> m_SectionBoxes;

private:
    void SetRootOfTree(CShadedMesh* root);

    std::unique_ptr<CWarpParameters> m_pWarpParameters;
};
