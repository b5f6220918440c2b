#pragma once

#include "core/math/BoundedBase.h"
#include "core/math/HitRecord.h"
#include "core/math/SpacialHeirarchy.h"
#include "core/math/Vector3.h"

#include <cstdint>
#include <memory>
#include <vector>

class CBoundedObject;
class CRenderContext;
class CVisQueryNode;
class GenericIntersection;
class COctree;
class COctreeSkeleton;
class IByteStream;

// One cell of the octree. Its own record (the base) is the cell's box with
// the hint bytes of the visibility tests.
class COctreeNode : public CBoundedBase
{
public:
    // Bits of m_NodeWord.
    static constexpr uint32_t kDepthMask = 0xFF;
    static constexpr uint32_t kLeaf = 0x1000;
    static constexpr uint32_t kSkeleton = 0x8000; // part of a loaded skeleton's pool

    COctreeNode() = default;
    COctreeNode(const COctreeNode&) = delete;
    COctreeNode& operator=(const COctreeNode&) = delete;

    // Makes the node a root on box: depth 0, a leaf, nothing held.
    void InitRoot(const CBox& box);

    uint32_t GetDepth() const { return m_NodeWord & kDepthMask; }
    bool IsLeaf() const { return (m_NodeWord & kLeaf) != 0; }
    bool IsSkeleton() const { return (m_NodeWord & kSkeleton) != 0; }
    bool HoldsObjects() const { return !m_Static.empty() || !m_Dynamic.empty(); }

    // The children a box reaches, one bit per child: per axis, a box whose
    // minimum is at or above the centre keeps only the upper half, one whose
    // maximum is below it only the lower half, any other both.
    uint8_t OctantMask(const CBox& box) const;
    // Builds child i on a node of a skeleton pool (flagged kSkeleton) or,
    // with none given, a new heap node.
    COctreeNode* CreateChild(int i, COctreeNode* poolNode);

    // Adds bits to the union of this node and its ancestors, climbing until
    // an ancestor already holds all of them.
    void AddFlags(uint32_t bits);
    // After objects with these bits left: climbing from this node, each
    // node's union is recomputed from its children and objects until one
    // still finds every bit; unions stay an upper bound.
    void RecomputeFlags(uint32_t bits);
    // Deletes child (when given) and every ancestor, from this node up, left
    // empty and childless; never a skeleton node or the root.
    void Prune(COctreeNode* child);
    // Takes the object out of this node only; then recomputes the unions.
    // True when the node held it.
    bool RemoveObject(CBoundedObject* object);
    // Collapses the subtree: children first, deleting those left empty
    // leaves; then a node holding fewer than collapseCount objects, deeper
    // than depthLimit, gives its objects to its parent. Not for a tree
    // holding skeleton nodes.
    void Collapse(uint32_t collapseCount, uint32_t depthLimit);
    // Objects held here, static and dynamic.
    size_t GetObjectCount() const { return m_Static.size() + m_Dynamic.size(); }

    CVector3 m_Centre = {0.0f, 0.0f, 0.0f};
    COctreeNode* m_pChildren[8] = {};
    COctreeNode* m_pParent = nullptr;
    // Static objects, then dynamic ones; a dynamic object's cell entry for
    // this node holds its index in m_Dynamic.
    std::vector<CBoundedObject*> m_Static;
    std::vector<CBoundedObject*> m_Dynamic;
    uint32_t m_QueryStamp = 0;
    uint32_t m_NodeWord = kLeaf;
    // The union of the flags of every object in this node and below it.
    uint32_t m_SubtreeFlags = 0;

private:
    friend class COctree;

    // Places the tree's pending object (COctree::m_Insert) from this node.
    void Insert(COctree& tree);
    void AddObject(CBoundedObject* object);
    // Takes the dynamic object at index out of m_Dynamic; the object moved
    // into its place keeps a valid cell entry.
    void UnlinkDynamic(uint32_t index);
};

// The level's spatial index: an octree over a cube around the level. An
// object is stored in every node its box reaches, at a depth chosen from its
// size: static objects in the nodes' arrays (found again by a box search
// when removed), dynamic ones with back-references to their nodes. Objects
// not inside the root's box are stored at the root.
class COctree : public CSpacialHeirarchy
{
public:
    // Depth limits and the object count of a node worth collapsing; saved
    // with a skeleton.
    struct Parameters
    {
        uint32_t m_StaticDepthLimit = 5;
        uint32_t m_DynamicSizeDepthLimit = 5;
        uint32_t m_DynamicDepthLimit = 3;
        uint32_t m_CollapseObjectCount = 8;
    };

    COctree();
    ~COctree() override;

    // The slot operations of the base.
    bool IntersectRay(GenericIntersection& query, CBoundedObject** outObject, uint32_t mask,
                      int32_t mode) override;
    COctreeNode* GetRootNode() override { return m_pRoot; }
    void Insert(CBoundedObject* object, bool dynamic) override;
    void Move(CBoundedObject* object, const CBox& box) override;
    void OptimizeStaticObjects() override;
    void Remove(CBoundedObject* object) override;
    void Walk() override;
    void CollectAll(ObjectList* list, uint32_t mask, bool keepContainers) override;
    void QueryBox(const CBox& box, ObjectList* list, uint32_t mask) override;
    void QueryVisible(CVisQueryNode* root, ObjectList* list, uint32_t mask) override;
    void ReregisterFlags(CBoundedObject* object, uint32_t oldFlags, uint32_t newFlags) override;

    // Replaces the tree by an empty root on box.
    void CreateRoot(const CBox& box);
    // A new root on box with every object inserted again as it was.
    void Rebuild(const CBox& box);
    // Unregisters every object (deleting none) and deletes every node.
    void Clear();

    // The skeleton cache. MakeSkeleton: a record of the node shape and the
    // static BSP containers (null without a root); the caller owns the
    // record, the octree keeps the containers. BuildFromSkeleton: replaces
    // the nodes by the record's shape, inserts its containers (the octree
    // holds them from then on; their owner is the level) and every object
    // again. Serialize: writes a record, or reads one into a fresh record,
    // refusing (false) one that cannot be sound; the record then holds no
    // containers.
    std::unique_ptr<COctreeSkeleton> MakeSkeleton(const uint8_t digest[16]);
    void BuildFromSkeleton(COctreeSkeleton& record);
    static bool Serialize(COctreeSkeleton& record, IByteStream& stream, bool writing);
    // Nodes of the tree, root included; 0 without a root.
    size_t CountNodes() const;

    // The last captured ray query: visited nodes cyan, tested objects
    // yellow, the hit object white and the hit normal blue.
    void DebugDraw(CRenderContext& context);
    // The next ray query is captured for DebugDraw. Ctrl+Shift+F12 asks the
    // same while the engine's debug switch is on.
    void RequestRayCapture() { m_bCaptureRequest = true; }
    bool HasRayCapture() const { return m_bCaptured != 0; }
    // Boxes, not pointers: the nodes and objects may be gone by the time
    // the capture is drawn.
    const std::vector<CBox>& GetCapturedNodes() const { return m_CapturedNodes; }
    const std::vector<CBox>& GetCapturedObjects() const { return m_CapturedObjects; }

    const Parameters& GetParameters() const { return m_Parameters; }
    // The tree most recently constructed and still alive, or null.
    static COctree* GetCurrentOctree();

private:
    friend class COctreeNode;

    // The object being inserted and what its placement needs.
    struct InsertContext
    {
        CBoundedObject* m_pObject = nullptr;
        uint32_t m_Flags = 0;
        uint32_t m_TargetDepth = 0;
        uint32_t m_DepthLimit = 0;
        CBox m_Box = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
        bool m_bStatic = false;
        bool m_bSkeletonOnly = false;
    };

    void InsertObject(CBoundedObject* object);
    uint32_t TargetDepth(const CBox& box, uint32_t sizeLimit) const;
    void CollectNode(COctreeNode* node, ObjectList& list, uint32_t mask, bool keepContainers,
                     uint32_t stamp);
    void QueryBoxNode(COctreeNode* node, const CBox& box, ObjectList& list, uint32_t mask,
                      uint32_t stamp);
    void QueryVisibleNode(COctreeNode* node, CVisQueryNode* root, ObjectList& list, uint32_t mask,
                          uint32_t stamp);
    // The node's object test of a visibility query (store flag clear).
    void QueryVisibleObject(CBoundedObject* object, CVisQueryNode* root, ObjectList& list,
                            uint32_t mask, bool useCache);
    void FindStaticHolders(COctreeNode* node, const CBox& box, std::vector<COctreeNode*>& out);
    // Takes the object out of every node holding it, by a walk of the tree.
    bool RemoveEverywhere(COctreeNode* node, CBoundedObject* object);
    void RayVisit(COctreeNode* node, uint32_t stamp);
    void RayObject(CBoundedObject* object, uint32_t stamp);
    bool RayDone() const { return m_RayMode == kRayFirstHit && m_pRayHit; }
    void DeleteNodes(COctreeNode* node);
    ObjectList& Target(ObjectList* list);

    std::unique_ptr<COctreeNode[]> m_pSkeletonPool;
    uint32_t m_SkeletonNodeCount = 0;
    COctreeNode* m_pRoot = nullptr;

    // Ray state of the query under way.
    int32_t m_RayMode = kRayFirstHit;
    CHitRecord m_RayBest;
    uint32_t m_RayMask = 0;
    CBoundedObject* m_pRayHit = nullptr;
    GenericIntersection* m_pRayQuery = nullptr;

    // Debug capture of one ray query.
    uint8_t m_bCaptureRequest = 0;
    uint8_t m_bCaptured = 0;
    std::vector<CBox> m_CapturedNodes;
    std::vector<CBox> m_CapturedObjects;
    std::vector<CBox> m_CapturedBoxes;
    CHitRecord m_CapturedHit;
    CBox m_CapturedBounds = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};

    CVector3 m_RootSize = {0.0f, 0.0f, 0.0f};
    CVector3 m_InvRootSize = {0.0f, 0.0f, 0.0f};
    Parameters m_Parameters;
    InsertContext m_Insert;
};
