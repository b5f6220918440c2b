#pragma once

#include "core/math/BoundedObject.h"
#include "core/math/Polyhedron.h"
#include "level/visibility/VisQueryNode.h"

#include <cstdint>
#include <vector>

class CCameraView;
class CMeshInstance;
class CRegionLink;
class CSpacialHeirarchy;
class CVisibilityNetwork;

// A convex shape of the visibility network with the volume built from it
// for the current camera: what an occluder or region hides, or what can be
// seen through a portal.
class COcclusionPolyhedron : public CBoundedObject
{
public:
    // The volume in white while the engine's debug switch is on.
    void Render(CRenderContext& context) override;

    CPolyhedron m_Shape;
    CPolyhedron m_Volume;
    // The plane-hint byte the shape's tests use (-1: none yet).
    int32_t m_HintSlot = -1;
    // The frame stamp the volume was last built at.
    uint32_t m_VolumeStamp = 0;

protected:
    // Copies the shape; the bounds are its bounds grown on every side by a
    // thousandth of their approximate size.
    void SetShape(const CPolyhedron& shape);
};

// A convex block that hides what lies behind it.
class COccluder : public COcclusionPolyhedron
{
public:
    // Flags 0x40200 (a visibility shape that is renderable).
    void SetPolyhedron(const CPolyhedron& shape);

    // Apparent size this frame: larger ones are tested first.
    float m_Importance = 0.0f;
};

// An opening between two regions; a closed one is never looked through.
class CPortal : public COcclusionPolyhedron
{
public:
    CPortal(CRegionLink* link, const CPolyhedron& shape, bool open);

    CRegionLink* m_pLink;
    uint8_t m_bOpen;
};

// A convex part of the level. Regions nest (a region inside another is its
// child) and link to others through portals.
class CVisRegion : public COcclusionPolyhedron
{
public:
    // Flag 0x40000; the order is reset.
    void SetPolyhedron(const CPolyhedron& shape);
    // Whether the region holds the polyhedron 0.08 inside each face.
    bool Contains(const CPolyhedron& shape) const;

    // Appends the query nodes for the region reached with item; returns the
    // index of the node that stands for it.
    int32_t GenerateOcclusionQuery(int32_t item, CVisibilityNetwork& network,
                                   const CCameraView& camera);

    std::vector<CRegionLink*> m_SiblingLinks;
    std::vector<COccluder*> m_Occluders;
    int32_t m_Order = -1;
    // 0 for the world region; -1 when the nesting above it is not a tree.
    int32_t m_Depth = 0;
    std::vector<CVisRegion*> m_Children;
    std::vector<CVisRegion*> m_Parents;
    std::vector<CRegionLink*> m_ChildLinks;
    std::vector<CRegionLink*> m_ParentLinks;
};

// The portals between one pair of regions, of one kind. For a nesting link
// A is the inner region and B the outer one.
class CRegionLink
{
public:
    CRegionLink(CVisRegion* a, CVisRegion* b) : m_pA(a), m_pB(b) {}
    CRegionLink(const CRegionLink&) = delete;
    CRegionLink& operator=(const CRegionLink&) = delete;
    ~CRegionLink();

    CVisRegion* GetOther(const CVisRegion* region) const { return region == m_pA ? m_pB : m_pA; }

    std::vector<CPortal*> m_Portals; // owned
    CVisRegion* m_pA;
    CVisRegion* m_pB;
};

// One step of the frame's walk through the portals.
struct CVisQueryItem
{
    // The frustum narrowed by every portal passed on the way.
    CPolyhedron m_ViewVolume;
    // The view volume clipped to the item's region.
    CPolyhedron m_ClipVolume;
    // The portal the region was entered through; null for the first item.
    CPortal* m_pPortal = nullptr;
    int32_t m_Parent = -1;
};

// The level as convex regions joined by portals, with occluders inside, made
// from the convex attach points of its meshes whose texts hold "region",
// "occluder" or "portal". Every frame it turns the camera into a visibility
// query tree that clips to the regions seen through open portals and hides
// what the visible occluders hide.
//
// The network owns its links, portals and occluders. Its regions are
// registered in the hierarchy and belong to the level, which deletes them
// with its other bounded objects.
class CVisibilityNetwork
{
public:
    CVisibilityNetwork() = default;
    CVisibilityNetwork(const CVisibilityNetwork&) = delete;
    CVisibilityNetwork& operator=(const CVisibilityNetwork&) = delete;
    ~CVisibilityNetwork();

    // Builds everything; the hierarchy needs its root (false without one).
    bool Build(CSpacialHeirarchy* hierarchy, const std::vector<CMeshInstance*>& meshes);

    // Regions found around the polyhedron: those containing it first,
    // deepest order first, then those it cuts; with polyhedra, each one's
    // shape or the cut.
    void FindRegions(const CPolyhedron& shape, std::vector<CVisRegion*>& regions,
                     std::vector<CPolyhedron>* polyhedra);
    // The build steps.
    CVisRegion* AddRegion(const CPolyhedron& shape);
    COccluder* AddOccluder(const CPolyhedron& shape);
    void BuildNesting();
    void RegisterOccluder(COccluder* occluder);
    void AddPortal(const CPolyhedron& shape, bool open);
    void AutoLinkRegion(CVisRegion* region);
    void AssignHintSlots();

    // The root of this frame's query tree, or null when the camera's region
    // and view do not meet. The tree stays valid until the next call.
    CVisQueryNode* BuildQuery(CCameraView& camera);
    CVisQueryNode* GetQueryRoot() const { return m_pQueryRoot; }

    const std::vector<CVisRegion*>& GetRegions() const { return m_Regions; }
    const std::vector<CRegionLink*>& GetLinks() const { return m_Links; }
    const std::vector<COccluder*>& GetOccluders() const { return m_Occluders; }
    const std::vector<COccluder*>& GetFrameOccluders() const { return m_FrameOccluders; }
    const std::vector<CVisQueryItem>& GetQueryItems() const { return m_QueryItems; }
    size_t GetQueryNodeCount() const { return m_QueryNodes.size(); }
    CSpacialHeirarchy* GetHierarchy() const { return m_pHierarchy; }

    // A node holding more than this many query nodes follows no more
    // portals.
    static constexpr int32_t kMaxQueryNodes = 100;

private:
    friend class CVisRegion;

    // A query node while the tree grows: operands by index, and the
    // polyhedron either an item's clip volume or a shape's volume.
    struct PendingNode
    {
        int32_t m_Kind;
        int32_t m_Left;
        int32_t m_Right;
        int32_t m_Item;
        const CPolyhedron* m_pPolyhedron;
        int32_t m_Slot;
    };

    int32_t AllocQueryItem();
    int32_t AppendQueryNode();
    int32_t AppendNode(int32_t kind, int32_t left, int32_t right, int32_t item,
                       const CPolyhedron* polyhedron, int32_t slot);
    // Follows the portal out of region from item; the node of the region
    // beyond, or -1.
    int32_t FollowPortal(CPortal* portal, CVisRegion* region, int32_t item,
                         const CCameraView& camera);
    CRegionLink* FindOrMakeLink(CVisRegion* a, CVisRegion* b, bool sibling);

    CSpacialHeirarchy* m_pHierarchy = nullptr;
    uint32_t m_FrameStamp = 0;
    std::vector<CVisRegion*> m_Regions;
    std::vector<CRegionLink*> m_Links;
    std::vector<COccluder*> m_Occluders;

    std::vector<PendingNode> m_Pending;
    std::vector<CVisQueryNode> m_QueryNodes;
    std::vector<COccluder*> m_FrameOccluders;
    std::vector<CVisQueryItem> m_QueryItems;
    CVisQueryNode* m_pQueryRoot = nullptr;
};

// Whether the object's bounds, scaled about their centre, may be seen for
// the item: not outside its clip volume and not wholly inside the volume of
// an occluder of either list.
bool TestOccluderVisibility(CBoundedObject& object, const CVisQueryItem& item,
                            const std::vector<COccluder*>& occludersA,
                            const std::vector<COcclusionPolyhedron*>* occludersB, float scale);
