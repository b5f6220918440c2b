#pragma once

#include "core/math/BoundedBase.h"
#include "core/math/Box.h"
#include "core/math/Color.h"
#include "core/math/XForm.h"
#include "render/RenderableInstance.h"
#include "render/RenderableSource.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

class CCameraView;
class CMaterial;
class CMeshInstance;
class CRenderContext;
class CVisQueryNode;

// One node of the imposter tree: a complete binary tree in one array, node k
// with children 2k + 1 and 2k + 2. Leaves hold one object each.
struct ImposterTreeNode
{
    static constexpr uint16_t kNone = 0xFFFF;

    // World bounds; the visibility query classifies it.
    CBoundedBase m_TestBox;
    // The section that shows the node as an imposter.
    uint16_t m_Section = kNone;
    // The section whose texture holds the node's meshes.
    uint16_t m_RenderedIn = kNone;
    // A leaf's object; null for inner nodes and removed leaves.
    CMeshInstance* m_pInstance = nullptr;
    uint8_t m_bContent = 0;
    uint8_t m_bFading = 0;
    // First row: the direction the camera sees the node along; position:
    // the box centre.
    CXForm m_ViewFrame;
    // The box in the view frame; x runs along the view direction.
    CBox m_LocalBox = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    // Average albedo of the node's meshes.
    CColor m_Colour = {0, 0, 0, 0};

    bool IsLeaf() const { return m_pInstance != nullptr; }
};

// How large the node looks from the camera (positive for inner nodes,
// negative for leaves); also turns its view frame toward the camera.
float ImposterNodePriority(const CCameraView& camera, ImposterTreeNode& node);

// One object of the set and its leaf (-1 before the tree exists).
struct ImposterObject
{
    CMeshInstance* m_pInstance = nullptr;
    int32_t m_Leaf = -1;
};

// One imposter: a texture of cells, one per quad, each the image of a
// sub-node of the section's node.
struct ImposterSection
{
    int32_t m_Node = -1;
    CMaterial* m_pMaterial = nullptr; // owned
    int32_t m_LastFrame = 0;
    bool m_bDirty = false;
    float m_TexelSize = 0.0f;
    float m_RenderTime = 0.0f;
    std::vector<ImposterTreeNode*> m_QuadNodes;
    struct TexelRect
    {
        int32_t x0, y0, x1, y1;
    };
    std::vector<TexelRect> m_TexelRects;
    CXForm m_ReferenceView;
};

// The tree as the cache file keeps it: the leaf of each object and every
// node's box and colour.
struct ImposterCacheContents
{
    uint32_t m_Check = 0;
    std::vector<int32_t> m_Leaves;
    std::vector<CBox> m_Boxes;
    std::vector<CColor> m_Colours;
};

// The number of inner nodes of a tree over `objects` leaves: 2^ceil(log2 N)
// - 1 (0 for one object or none).
uint32_t ImposterInnerNodeCount(uint32_t objects);

// "CachedImposters.bin": version 1, the check value, N, M, N leaf indices,
// M node records (six floats, colour bytes blue, green, red, alpha), all
// little-endian. The reader refuses a file of another version, check value
// or object count, one shorter than its counts ask, a node count other than
// that of a tree over N objects, and leaf indices outside the leaves or
// used twice.
bool ReadImposterCache(const uint8_t* bytes, size_t size, uint32_t check, uint32_t objects,
                       ImposterCacheContents& out);
std::vector<uint8_t> WriteImposterCache(const ImposterCacheContents& contents);

// Many distant static meshes drawn as camera-facing quads. Every frame the
// set picks a cut through an AABB tree of its objects (at most S nodes by
// projected size); each node shown gets one of S section textures, holding
// up to Q quads that are images of its sub-nodes. Objects nearer than the
// minimum distance are drawn as meshes by the set itself. The set is its
// own renderable source and the instance that draws it.
class CImposterSet : public CRenderableSource, public CRenderableInstance
{
public:
    // Whether the box passes the query; installed by the code that owns
    // visibility queries. Without one every node counts as visible.
    using VisibilityTest = bool (*)(CVisQueryNode* query, CBoundedBase& box);
    static void SetVisibilityTest(VisibilityTest test);

    // Quad indices are 16-bit over the whole set: S x Q x 4 vertices at most.
    static constexpr uint32_t kMaxVertices = 65536;

    CImposterSet(uint32_t sections, uint32_t quads, uint32_t textureSize, float minimumDistance,
                 float angleThreshold, const char* cachePath);
    ~CImposterSet() override;
    CImposterSet(const CImposterSet&) = delete;
    CImposterSet& operator=(const CImposterSet&) = delete;

    // ---- objects
    // Nothing for an instance that already belongs to a set.
    void AddObject(CMeshInstance* instance);
    // The leaf keeps its place (without content) until the next reset.
    void RemoveObject(CMeshInstance* instance);
    // After the object moved or changed: the leaf and its ancestors take
    // its new bounds; the section that shows it is marked dirty.
    void UpdateObject(CMeshInstance* instance);

    // ---- per frame
    void PrepareImposters(CRenderContext& context, const CCameraView& camera, CVisQueryNode* query,
                          float now);
    void DrawNearMeshes(CRenderContext& context, CVisQueryNode* query);
    void InvalidateAll();
    void FadeTransitions(float dt);
    void ResetTree();

    // ---- the tree
    // Builds the tree, or loads it from the cache file when that is current.
    void SetupImposters();
    bool LoadCache();
    void SaveCache();
    // The check value the cache file must carry for the current objects.
    uint32_t ComputeCacheCheck();
    ImposterTreeNode* GetChild(ImposterTreeNode* node, int32_t i);
    ImposterTreeNode* GetParent(ImposterTreeNode* node);
    // Up to maxCount nodes by priority, best first; fills the near-node list.
    float SelectNodes(ImposterTreeNode* node, uint32_t maxCount, float limit, CVisQueryNode* query,
                      const CCameraView& camera, std::vector<ImposterTreeNode*>& out);
    void RenderSection(CRenderContext& context, int32_t section, const CCameraView& camera);
    void ReorientSection(CRenderContext& context, int32_t section, const CCameraView& camera);
    void ReleaseSection(int32_t section);
    float GetSectionViewAngle(int32_t section, const CCameraView& camera);
    // The texel cells of m quads in a T x T texture.
    static void ComputeTexelRects(uint32_t quads, uint32_t textureSize,
                                  std::vector<ImposterSection::TexelRect>& out);

    // ---- geometry: S sections of Q quad places, 4 vertices and 2 triangles
    // per quad, numbered section after section
    int32_t GetSectionTriangleCount(int32_t section) const;
    int32_t GetSectionVertexCount(int32_t section) const;
    int32_t GetSectionFirstVertex(int32_t section) const { return section * int32_t(m_Quads) * 4; }
    int32_t GetSectionFirstTriangle(int32_t section) const
    {
        return section * int32_t(m_Quads) * 2;
    }
    void GetTriangleIndices(int32_t section, int32_t triangle, uint16_t out[3]) const;
    CVector3 GetQuadVertexPosition(int32_t section, int32_t vertex) const;
    CVector3 GetQuadVertexNormal(int32_t section, int32_t vertex) const;
    bool GetQuadVertexUV(int32_t section, int32_t vertex, int32_t channel, float uv[2]) const;

    // ---- renderable source and instance
    int32_t GetMaterialCount() override { return int32_t(m_Sections.size()); }
    CMaterial* GetMaterial(int32_t index) override;
    int32_t GetBatch(int32_t index) override;
    bool IsBatchVisible(int32_t batch, int32_t frame) override;
    CMaterial* GetBatchMaterial(int32_t batch) override { return GetMaterial(batch); }
    CMaterial* GetSectionMaterial(int32_t section) override { return GetMaterial(section); }

    // ---- state
    uint32_t GetSectionCount() const { return m_SectionCount; }
    uint32_t GetQuadsPerSection() const { return m_Quads; }
    float GetMinimumDistance() const { return m_MinimumDistance; }
    int32_t GetFrameCounter() const { return m_FrameCounter; }
    int32_t GetDrawnCount() const { return m_DrawnCount; }
    float GetPriorityLimit() const { return m_PriorityLimit; }
    const std::vector<int32_t>& GetDrawOrder() const { return m_DrawOrder; }
    std::vector<ImposterSection>& GetSections() { return m_Sections; }
    std::vector<ImposterTreeNode>& GetTree() { return m_Tree; }
    const std::vector<ImposterObject>& GetObjects() const { return m_Objects; }
    const std::vector<ImposterTreeNode*>& GetNearNodes() const { return m_NearNodes; }
    const std::string& GetCachePath() const { return m_CachePath; }
    std::set<ImposterTreeNode*>& GetFadeInSet() { return m_FadeIn; }
    std::set<ImposterTreeNode*>& GetFadeOutSet() { return m_FadeOut; }
    // What the last preparation did: sections rendered and reoriented.
    int32_t GetRenderedSectionCount() const { return m_LastRendered; }
    int32_t GetReorientedSectionCount() const { return m_LastReoriented; }

private:
    void CompactObjects();
    void BuildTree();
    CColor AverageColour(CMeshInstance* instance);
    void MarkShowingSectionDirty(ImposterTreeNode* leaf);
    int32_t NodeIndex(const ImposterTreeNode* node) const { return int32_t(node - m_Tree.data()); }
    bool IsVisible(CVisQueryNode* query, ImposterTreeNode& node) const;
    // The quad node of a vertex or triangle index, or null.
    const ImposterTreeNode* QuadNode(int32_t section, int32_t vertex) const;

    uint32_t m_SectionCount = 0;
    uint32_t m_Quads = 0;
    uint32_t m_TextureSize = 0;
    int32_t m_FrameCounter = 0;
    float m_AngleThreshold = 0.1f;
    float m_MinimumDistance = 70.0f;
    float m_BandLow = 0.0f;
    float m_BandHigh = 0.0f;
    float m_PriorityLimit = -1.0f;
    float m_BandStep = 0.05f;
    float m_LastTime = 0.0f;
    int32_t m_DrawnCount = 0;
    std::vector<int32_t> m_DrawOrder;
    std::vector<ImposterSection> m_Sections;
    std::string m_CachePath;
    std::vector<ImposterTreeNode> m_Tree;
    std::vector<ImposterObject> m_Objects;
    std::vector<ImposterTreeNode*> m_Stack;
    std::vector<ImposterTreeNode*> m_NearNodes;
    std::set<ImposterTreeNode*> m_FadeIn;
    std::set<ImposterTreeNode*> m_FadeOut;
    float m_MinimumOpacity = 0.2f;
    float m_FadeRate = 1.0f;
    int32_t m_LastRendered = 0;
    int32_t m_LastReoriented = 0;
};
