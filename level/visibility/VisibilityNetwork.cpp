/*
 * Builds a graph of nested and adjoining convex regions from level geometry and, per frame, turns
 * it into one visibility query for a camera. Build gathers region, occluder and portal hulls,
 * nests and links the regions and hands out hint slots. BuildQuery finds the region around the
 * eye; GenerateOcclusionQuery and FollowPortal then call each other from region to region,
 * narrowing the view at portals and collecting occluders. Nodes are recorded as indices and become
 * a pointer tree at the end. Query stamps tell what was already handled, so the frame stamp must
 * be drawn before the regions draw theirs.
 */
#include "level/visibility/VisibilityNetwork.h"

#include "core/DebugSwitches.h"
#include "core/PropertyText.h"
#include "core/math/CameraView.h"
#include "core/math/SpacialHeirarchy.h"
#include "mesh/AttachPoint.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/ShapeAttachments.h"
#include "platform/DebugPrint.h"
#include "render/RenderContext.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <string_view>

namespace
{
// The bit does not tell a region from an occluder, which carries it too, so results of a query
// with it are still cast to CVisRegion.
constexpr uint32_t kRegionFlags = kBoundedVisibilityShape;
constexpr uint32_t kOccluderFlags = kBoundedVisibilityShape | kBoundedRenderable;
// How far inside every face of a region a shape must lie to be inside it.
constexpr float kContainmentMargin = -0.08f;

bool ContainsNoCase(const char* text, std::string_view word)
{
    if (!text)
        return false;
    const std::string_view t(text);
    const auto it = std::search(t.begin(), t.end(), word.begin(), word.end(),
                                [](char a, char b)
                                {
                                    return std::tolower(static_cast<unsigned char>(a)) ==
                                           std::tolower(static_cast<unsigned char>(b));
                                });
    return it != t.end();
}

bool HasFaces(const CPolyhedron& polyhedron)
{
    return polyhedron.GetFaceCount() > 0;
}

uint8_t* HintAt(CBoundedObject& object, int32_t slot)
{
    return slot >= 0 && slot < CVisQueryNode::kHintSlots ? &object.m_PlaneHints[slot] : nullptr;
}

// Whether the box is wholly inside the occluder's volume (an empty volume
// hides nothing).
bool Hides(COcclusionPolyhedron& occluder, const CBox& box, uint8_t* hint)
{
    return HasFaces(occluder.m_Volume) && occluder.m_Volume.ClassifyBox(box, true, hint) == 1;
}

template <typename T>
void EraseValue(std::vector<T*>& list, const T* value)
{
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

template <typename T>
bool HasValue(const std::vector<T*>& list, const T* value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}
} // namespace

// --- Shapes ------------------------------------------------------------------------------

void COcclusionPolyhedron::Render(CRenderContext& context)
{
    if (!GetDebugSwitches().m_bEngineDebugging)
        return;
    m_Volume.DebugDraw([&](const CVector3& from, const CVector3& to, const CColor& colour)
                       { context.DrawLine(from, to, colour.GetWord()); },
                       kColorOpaqueWhite);
}

void COcclusionPolyhedron::SetShape(const CPolyhedron& shape)
{
    m_Shape = shape;
    CBox bounds = shape.GetBounds();
    // The margin grows with the shape: an extent of length 50 widens the bounds by 0.05.
    bounds.ExpandBy(0.001f * Vec3ApproxLength(bounds.GetExtent()));
    SetBounds(bounds);
}

void COccluder::SetPolyhedron(const CPolyhedron& shape)
{
    SetShape(shape);
    SetFlags(GetFlags() | kOccluderFlags);
}

CPortal::CPortal(CRegionLink* link, const CPolyhedron& shape, bool open)
    : m_pLink(link), m_bOpen(open ? 1 : 0)
{
    // Unlike SetShape this keeps the exact bounds; GenerateOcclusionQuery enlarges portal boxes by
    // 1.01 when it tests them.
    m_Shape = shape;
    m_Box = shape.GetBounds();
}

void CVisRegion::SetPolyhedron(const CPolyhedron& shape)
{
    SetShape(shape);
    SetFlags(GetFlags() | kRegionFlags);
    m_Order = -1;
}

// With the margin of -0.08 a shape must stay below x = 9.92 to be inside a face at x = 10. Two
// equal shapes therefore do not contain each other, which keeps BuildNesting from making them each
// other's parent.
bool CVisRegion::Contains(const CPolyhedron& shape) const
{
    return HasFaces(m_Shape) && m_Shape.ContainsPolyhedron(shape, kContainmentMargin);
}

// The link owns its portals, so deleting a link in the network's destructor frees them as well.
CRegionLink::~CRegionLink()
{
    for (CPortal* portal : m_Portals)
        delete portal;
}

// --- Building ----------------------------------------------------------------------------

CVisibilityNetwork::~CVisibilityNetwork()
{
    for (CRegionLink* link : m_Links)
        delete link;
    for (COccluder* occluder : m_Occluders)
        delete occluder;
}

// The first region added must be the one around the whole level: BuildNesting uses m_Regions[0] as
// the root of the depths, and BuildQuery as the fallback for an eye in no region.
CVisRegion* CVisibilityNetwork::AddRegion(const CPolyhedron& shape)
{
    auto* region = new CVisRegion;
    region->SetPolyhedron(shape);
    m_Regions.push_back(region);
    if (m_pHierarchy)
        m_pHierarchy->Insert(region, false);
    return region;
}

COccluder* CVisibilityNetwork::AddOccluder(const CPolyhedron& shape)
{
    auto* occluder = new COccluder;
    occluder->SetPolyhedron(shape);
    m_Occluders.push_back(occluder);
    return occluder;
}

// The order of the steps matters. Occluders need the parents and order from BuildNesting, portals
// need its depths, automatic links come after the portals so that they fill in just the pairs
// still unlinked, and the hint slots need the finished links and occluder lists. Returns false
// when there is no hierarchy or no root node.
bool CVisibilityNetwork::Build(CSpacialHeirarchy* hierarchy,
                               const std::vector<CMeshInstance*>& meshes)
{
    m_pHierarchy = hierarchy;
    const CBoundedBase* root = hierarchy ? hierarchy->GetRootNode() : nullptr;
    if (!root)
    {
        DebugPrintf("CVisibilityNetwork: no spatial hierarchy root - no network\n");
        return false;
    }
    CVector3 corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = root->m_Box.GetCorner(i);
    CPolyhedron world;
    world.BuildConvexHull(corners, 8);
    AddRegion(world);

    // The hulls of the convex attach points whose text holds the word.
    const auto forEachShape = [&](const char* word, const auto& take)
    {
        for (CMeshInstance* instance : meshes)
        {
            CShadedMesh* mesh = instance ? instance->m_pSourceMesh : nullptr;
            if (!mesh)
                continue;
            std::vector<uint32_t> indices;
            mesh->CollectAttachPointsByType(AttachTypes::kConvex, indices);
            for (uint32_t index : indices)
            {
                const char* text = mesh->GetAttachPointText(int32_t(index));
                const auto* convex =
                    dynamic_cast<const CConvexAttachment*>(mesh->GetAttachPoint(int32_t(index)));
                if (!convex || !ContainsNoCase(text, word))
                    continue;
                CXForm placement;
                // The hull is built in world space, so a mesh with several instances gives one
                // shape for each placement.
                instance->GetAttachPointWorldMatrix(int32_t(index), placement);
                CPolyhedron hull;
                if (BuildConvexAttachmentHull(*convex, placement, hull))
                    take(hull, text);
            }
        }
    };
    forEachShape("region", [&](const CPolyhedron& hull, const char*) { AddRegion(hull); });
    BuildNesting();
    forEachShape("occluder", [&](const CPolyhedron& hull, const char*) { AddOccluder(hull); });
    for (COccluder* occluder : m_Occluders)
        RegisterOccluder(occluder);
    // A portal is open unless its text sets closed. A closed one still creates the link, which
    // stops AutoLinkRegion from opening the same pair of siblings.
    forEachShape("portal", [&](const CPolyhedron& hull, const char* text)
                 { AddPortal(hull, !ReadPropertyBool(text, "closed", false)); });
    for (size_t i = 0; i < m_Regions.size(); ++i)
        AutoLinkRegion(m_Regions[i]);
    AssignHintSlots();
    return true;
}

// First records containment between regions, then orders them breadth-first while thinning out the
// child lists, and last walks up the parents for the depth. A chain of world, B and C, with one
// parent left each, gets the depths 0, 1 and 2.
void CVisibilityNetwork::BuildNesting()
{
    if (!m_pHierarchy)
        return;
    for (CVisRegion* region : m_Regions)
    {
        region->m_Children.clear();
        region->m_Parents.clear();
        region->m_Order = -1;
    }
    CSpacialHeirarchy::ObjectList found;
    for (CVisRegion* a : m_Regions)
    {
        found.clear();
        m_pHierarchy->QueryBox(a->GetBounds(), &found, kRegionFlags);
        for (CBoundedObject* object : found)
        {
            auto* b = dynamic_cast<CVisRegion*>(object);
            if (!b || b == a || !a->Contains(b->m_Shape))
                continue;
            // At this stage the lists span all levels: for C in B in A, A lists both B and C as
            // children and C lists both A and B as parents.
            a->m_Children.push_back(b);
            b->m_Parents.push_back(a);
        }
    }

    // Breadth-first order; a child also reached through another child is
    // that child's only.
    std::deque<CVisRegion*> queue;
    for (CVisRegion* region : m_Regions)
        if (region->m_Parents.empty())
            queue.push_back(region);
    int32_t order = 0;
    while (!queue.empty())
    {
        CVisRegion* r = queue.front();
        queue.pop_front();
        if (r->m_Order >= 0)
            continue;
        r->m_Order = order++;
        std::vector<CVisRegion*>& children = r->m_Children;
        for (size_t m = 0; m < children.size(); ++m)
        {
            bool again = true;
            while (again)
            {
                again = false;
                for (size_t k = m + 1; k < children.size(); ++k)
                    if (HasValue(children[m]->m_Children, children[k]))
                    {
                        // Both ends of the relation are cut together, because the depth walk below
                        // accepts just one parent per region.
                        EraseValue(children[k]->m_Parents, r);
                        children.erase(children.begin() + std::ptrdiff_t(k));
                        again = true;
                        break;
                    }
            }
        }
        // A child waits until its parents all have an order, so its own order is higher than
        // theirs; FindRegions relies on this to put inner regions first.
        for (CVisRegion* child : children)
            if (std::all_of(child->m_Parents.begin(), child->m_Parents.end(),
                            [](const CVisRegion* p) { return p->m_Order >= 0; }))
                queue.push_back(child);
    }

    CVisRegion* world = m_Regions.empty() ? nullptr : m_Regions[0];
    for (CVisRegion* region : m_Regions)
    {
        int32_t depth = 0;
        const CVisRegion* at = region;
        // Containment is strict, so a walk never comes back; the bound only
        // guards against shapes too thin to nest cleanly.
        for (size_t steps = 0; at != world; ++steps)
        {
            if (at->m_Parents.size() != 1 || steps > m_Regions.size())
            {
                DebugPrintf("CVisibilityNetwork: Warning! Nested Regions Do Not Form a Tree!\n");
                depth = -1;
                break;
            }
            ++depth;
            at = at->m_Parents[0];
        }
        region->m_Depth = depth;
    }
}

// Lists the regions that contain or cut the shape. If polyhedra is given, it runs parallel to
// regions: the region's whole shape where it contains the query shape, the common part where it
// merely cuts it. A contact whose intersection has no faces is not listed.
void CVisibilityNetwork::FindRegions(const CPolyhedron& shape, std::vector<CVisRegion*>& regions,
                                     std::vector<CPolyhedron>* polyhedra)
{
    regions.clear();
    if (polyhedra)
        polyhedra->clear();
    if (!m_pHierarchy)
        return;
    CSpacialHeirarchy::ObjectList found;
    m_pHierarchy->QueryBox(shape.GetBounds(), &found, kRegionFlags);
    CPolyhedron cut;
    for (CBoundedObject* object : found)
    {
        auto* region = dynamic_cast<CVisRegion*>(object);
        if (!region)
            continue;
        if (region->Contains(shape))
        {
            // With orders 4 and 1 in the list, a containing region of order 2 is put between them,
            // so an inner region comes before those around it.
            size_t at = 0;
            while (at < regions.size() && regions[at]->m_Order >= region->m_Order)
                ++at;
            regions.insert(regions.begin() + std::ptrdiff_t(at), region);
            if (polyhedra)
                polyhedra->insert(polyhedra->begin() + std::ptrdiff_t(at), region->m_Shape);
        }
        else if (cut.SetIntersection(region->m_Shape, shape) && HasFaces(cut))
        {
            regions.push_back(region);
            if (polyhedra)
                polyhedra->push_back(cut);
        }
    }
}

// Attaches the occluder to the innermost regions it touches. If it lies in C within B within the
// world, the list is C, B, world, and the walk up from C drops the other two. An occluder cutting
// two siblings is attached to both; its query stamp later keeps it from being taken twice in a
// frame.
void CVisibilityNetwork::RegisterOccluder(COccluder* occluder)
{
    std::vector<CVisRegion*> regions;
    FindRegions(occluder->m_Shape, regions, nullptr);
    for (size_t i = 0; i < regions.size(); ++i)
    {
        // Its ancestors, to any depth, leave the rest of the list.
        std::vector<const CVisRegion*> pending(regions[i]->m_Parents.begin(),
                                               regions[i]->m_Parents.end());
        std::vector<const CVisRegion*> seen;
        while (!pending.empty())
        {
            const CVisRegion* ancestor = pending.back();
            pending.pop_back();
            if (std::find(seen.begin(), seen.end(), ancestor) != seen.end())
                continue;
            seen.push_back(ancestor);
            regions.erase(
                std::remove(regions.begin() + std::ptrdiff_t(i) + 1, regions.end(), ancestor),
                regions.end());
            pending.insert(pending.end(), ancestor->m_Parents.begin(), ancestor->m_Parents.end());
        }
    }
    for (CVisRegion* region : regions)
        region->m_Occluders.push_back(occluder);
}

// For a parent link, a must be the inner region and b the outer one. A link is entered at both of
// its ends, so looking through the lists of a is enough to find it.
CRegionLink* CVisibilityNetwork::FindOrMakeLink(CVisRegion* a, CVisRegion* b, bool sibling)
{
    const std::vector<CRegionLink*>& existing = sibling ? a->m_SiblingLinks : a->m_ParentLinks;
    for (CRegionLink* link : existing)
        if (link->GetOther(a) == b)
            return link;
    auto* link = new CRegionLink(a, b);
    if (sibling)
    {
        a->m_SiblingLinks.push_back(link);
        b->m_SiblingLinks.push_back(link);
    }
    else
    {
        a->m_ParentLinks.push_back(link);
        b->m_ChildLinks.push_back(link);
    }
    m_Links.push_back(link);
    return link;
}

void CVisibilityNetwork::AddPortal(const CPolyhedron& shape, bool open)
{
    std::vector<CVisRegion*> regions;
    FindRegions(shape, regions, nullptr);
    // Deepest first; regions of equal depth keep the order from FindRegions. The comparison is
    // signed, so a depth of -1 comes after the world's 0.
    std::stable_sort(regions.begin(), regions.end(),
                     [](const CVisRegion* a, const CVisRegion* b)
                     { return a->m_Depth > b->m_Depth; });
    if (regions.size() < 2)
    {
        DebugPrintf("CVisibilityNetwork: Portal Must Intersect 2 Regions!\n");
        return;
    }
    CVisRegion* a = regions[0];
    CVisRegion* b = regions[1];
    bool sibling = true;
    // Depths 2, 2, 1 link the first two as siblings, while 2, 2, 2 leaves the pair ambiguous and
    // is refused. Depths 2, 1 go on to the parent link case.
    if (a->m_Depth == b->m_Depth)
    {
        if (regions.size() > 2 && regions[2]->m_Depth == a->m_Depth)
        {
            DebugPrintf("CVisibilityNetwork: Portal Intersects Too Many Regions!\n");
            return;
        }
    }
    else
    {
        sibling = false;
        for (size_t i = 2; i < regions.size(); ++i)
            if (regions[i]->Contains(shape))
            {
                b = regions[i];
                break;
            }
        if (!b->Contains(shape))
        {
            DebugPrintf("CVisibilityNetwork: Portal Improperly Connects Nest Levels!\n");
            return;
        }
    }
    CRegionLink* link = FindOrMakeLink(a, b, sibling);
    link->m_Portals.push_back(new CPortal(link, shape, open));
}

// Opens a way between overlapping regions of equal depth that have no link yet, using the shape
// FindRegions gives for the other region, normally their common part, as the portal.
void CVisibilityNetwork::AutoLinkRegion(CVisRegion* region)
{
    std::vector<CVisRegion*> regions;
    std::vector<CPolyhedron> shapes;
    FindRegions(region->m_Shape, regions, &shapes);
    for (size_t i = 0; i < regions.size(); ++i)
    {
        CVisRegion* other = regions[i];
        if (other == region || other->m_Depth != region->m_Depth)
            continue;
        const bool linked = std::any_of(
            region->m_SiblingLinks.begin(), region->m_SiblingLinks.end(),
            [&](const CRegionLink* link) { return link->m_pA == other || link->m_pB == other; });
        if (linked)
            continue;
        CRegionLink* link = FindOrMakeLink(region, other, true);
        link->m_Portals.push_back(new CPortal(link, shapes[i], true));
    }
}

// Spreads the shapes over the hint bytes of a test box, so that linked regions and their occluders
// tend not to share a byte. With neighbours on slots 0 and 1, a region takes 2 and its first two
// new occluders 3 and 4. Once the slots run out, the least used one is shared.
void CVisibilityNetwork::AssignHintSlots()
{
    if (!m_pHierarchy)
        return;
    constexpr int kSlots = CVisQueryNode::kHintSlots;
    // The slot used least around the region, the lowest on a tie.
    int32_t counts[kSlots] = {};
    const auto top = [&]()
    {
        int32_t best = 0;
        for (int32_t s = 1; s < kSlots; ++s)
            if (counts[s] < counts[best])
                best = s;
        return best;
    };
    const auto count = [&](int32_t slot)
    {
        if (slot >= 0 && slot < kSlots)
            ++counts[slot];
    };
    for (CVisRegion* start : m_Regions)
    {
        if (start->m_HintSlot >= 0)
            continue;
        std::fill(std::begin(counts), std::end(counts), 0);
        const uint32_t stamp = m_pHierarchy->NextQueryStamp();
        start->SetQueryStamp(stamp);
        std::deque<CVisRegion*> queue = {start};
        while (!queue.empty())
        {
            CVisRegion* v = queue.front();
            queue.pop_front();
            std::fill(std::begin(counts), std::end(counts), 0);
            for (const auto* links : {&v->m_SiblingLinks, &v->m_ChildLinks, &v->m_ParentLinks})
                for (CRegionLink* link : *links)
                {
                    CVisRegion* other = link->GetOther(v);
                    count(other->m_HintSlot);
                    if (other->GetQueryStamp() != stamp)
                    {
                        // Stamped when queued rather than when visited, so a region reached from
                        // two neighbours enters the queue once.
                        other->SetQueryStamp(stamp);
                        queue.push_back(other);
                    }
                }
            v->m_HintSlot = top();
            count(v->m_HintSlot);
            for (COccluder* occluder : v->m_Occluders)
            {
                if (occluder->m_HintSlot < 0)
                    occluder->m_HintSlot = top();
                count(occluder->m_HintSlot);
            }
        }
    }
}

// --- The frame's query -------------------------------------------------------------------

bool TestOccluderVisibility(CBoundedObject& object, const CVisQueryItem& item,
                            const std::vector<COccluder*>& occludersA,
                            const std::vector<COcclusionPolyhedron*>* occludersB, float scale)
{
    // The scaling works on a copy of the bounds. The object stays visible unless it is wholly
    // outside the clip volume or wholly inside a single occluder's volume; two occluders that hide
    // it just together do not count.
    CBox box = object.GetBounds();
    box.ScaleAboutCentre(scale);
    if (item.m_ClipVolume.ClassifyBox(box, false, nullptr) == -1)
        return false;
    for (COccluder* occluder : occludersA)
        if (Hides(*occluder, box, HintAt(object, occluder->m_HintSlot)))
            return false;
    if (occludersB)
        for (COcclusionPolyhedron* occluder : *occludersB)
            if (Hides(*occluder, box, HintAt(object, occluder->m_HintSlot)))
                return false;
    return true;
}

int32_t CVisibilityNetwork::AllocQueryItem()
{
    m_QueryItems.emplace_back();
    return int32_t(m_QueryItems.size()) - 1;
}

int32_t CVisibilityNetwork::AppendQueryNode()
{
    return AppendNode(CVisQueryNode::kVisible, -1, -1, -1, nullptr, 0);
}

// For left, right and item, -1 means none. The returned index can serve as an operand of later
// nodes; pointers have to wait until BuildQuery has the final count.
int32_t CVisibilityNetwork::AppendNode(int32_t kind, int32_t left, int32_t right, int32_t item,
                                       const CPolyhedron* polyhedron, int32_t slot)
{
    m_Pending.push_back({kind, left, right, item, polyhedron, slot});
    return int32_t(m_Pending.size()) - 1;
}

// The returned tree belongs to the network and points into its nodes, items and occluder volumes,
// so it holds until the next call. Null means there is nothing to ask: no hierarchy or regions, no
// usable frustum, or no common part of the frustum and the eye's region.
CVisQueryNode* CVisibilityNetwork::BuildQuery(CCameraView& camera)
{
    m_pQueryRoot = nullptr;
    if (!m_pHierarchy || m_Regions.empty())
        return nullptr;
    const CVector3 eye = camera.m_XForm.position;

    // The innermost region around the eye: the deepest (a region outside
    // the nesting tree counts as deepest), then the nearest to leaving.
    CSpacialHeirarchy::ObjectList found;
    m_pHierarchy->QueryBox({eye, eye}, &found, kRegionFlags);
    CVisRegion* region = nullptr;
    float regionDistance = 0.0f;
    for (CBoundedObject* object : found)
    {
        auto* candidate = dynamic_cast<CVisRegion*>(object);
        if (!candidate || !HasFaces(candidate->m_Shape))
            continue;
        const float distance = candidate->m_Shape.GetMaxPlaneDistance(eye);
        // An eye exactly on a face gives 0 and is not inside; a NaN distance fails the negated
        // test as well.
        if (!(distance < 0.0f))
            continue;
        // At equal depth the lower distance wins, for example -5 over -2.
        if (!region || uint32_t(candidate->m_Depth) > uint32_t(region->m_Depth) ||
            (candidate->m_Depth == region->m_Depth && distance < regionDistance))
        {
            region = candidate;
            regionDistance = distance;
        }
    }
    if (!region)
        region = m_Regions[0];

    // Drawn before a region is visited, so later stamps of this frame are greater, and an occluder
    // with a lower one is still free to be taken.
    m_FrameStamp = m_pHierarchy->NextQueryStamp();
    m_Pending.clear();
    m_QueryNodes.clear();
    m_FrameOccluders.clear();
    m_QueryItems.clear();

    camera.UpdateFrustumPolyhedron(false);
    const CPolyhedron* frustum = camera.GetFrustumPolyhedron();
    if (!frustum || !HasFaces(*frustum))
        return nullptr;
    const int32_t first = AllocQueryItem();
    m_QueryItems[size_t(first)].m_ViewVolume = *frustum;
    // The view volume is what can be seen so far, the clip volume the part of it inside the
    // region. For the world region the frustum is not cut, so boxes beyond the level's root box
    // can still pass.
    if (region == m_Regions[0])
        m_QueryItems[size_t(first)].m_ClipVolume = *frustum;
    else if (!m_QueryItems[size_t(first)].m_ClipVolume.SetIntersection(region->m_Shape, *frustum))
        return nullptr;

    int32_t result = region->GenerateOcclusionQuery(first, *this, camera);
    for (COccluder* occluder : m_FrameOccluders)
    {
        if (!HasFaces(occluder->m_Volume))
            continue;
        // A box is hidden as soon as one occluder volume holds it wholly, hence the chain of Ands:
        // two occluders give And(And(query, hide0), hide1).
        const int32_t hide = AppendNode(CVisQueryNode::kNotInside, -1, -1, -1, &occluder->m_Volume,
                                        occluder->m_HintSlot);
        result = AppendNode(CVisQueryNode::kAnd, result, hide, -1, nullptr, 0);
    }

    // The arrays are complete: indices become references.
    m_QueryNodes.resize(m_Pending.size());
    // The node array has its final size here, so the addresses taken below stay valid.
    for (size_t i = 0; i < m_Pending.size(); ++i)
    {
        const PendingNode& p = m_Pending[i];
        if (p.m_Kind == CVisQueryNode::kVisible && p.m_Left < 0 && !p.m_pPolyhedron && p.m_Item < 0)
        {
            m_QueryNodes[i].InitConstant();
            continue;
        }
        const CPolyhedron* polyhedron =
            p.m_Item >= 0 ? &m_QueryItems[size_t(p.m_Item)].m_ClipVolume : p.m_pPolyhedron;
        m_QueryNodes[i].Init(p.m_Kind, p.m_Left >= 0 ? &m_QueryNodes[size_t(p.m_Left)] : nullptr,
                             p.m_Right >= 0 ? &m_QueryNodes[size_t(p.m_Right)] : nullptr,
                             polyhedron, std::clamp(p.m_Slot, 0, CVisQueryNode::kHintSlots - 1));
    }
    m_pQueryRoot = result >= 0 ? &m_QueryNodes[size_t(result)] : nullptr;
    return m_pQueryRoot;
}

// Builds the part of the query seen from this region through the item's volumes and returns the
// index of its top node. It takes the region's occluders and builds their volumes, treats visible
// nested regions as further blockers, gathers the portals worth following, and ORs its own clip
// node with what FollowPortal returns for the outer ones.
int32_t CVisRegion::GenerateOcclusionQuery(int32_t item, CVisibilityNetwork& network,
                                           const CCameraView& camera)
{
    CSpacialHeirarchy& hierarchy = *network.m_pHierarchy;
    const uint32_t frame = network.m_FrameStamp;
    // Marks this one visit, since a region can be entered more than once in a frame by different
    // portals.
    const uint32_t stamp = hierarchy.NextQueryStamp();
    SetQueryStamp(stamp);
    std::vector<COccluder*>& frameOccluders = network.m_FrameOccluders;
    const size_t firstNew = frameOccluders.size();
    const CPortal* entry = network.m_QueryItems[size_t(item)].m_pPortal;
    const CRegionLink* entryLink = entry ? entry->m_pLink : nullptr;
    const CVisRegion* entered = entryLink ? entryLink->GetOther(this) : nullptr;

    // Occluders of this region not yet taken this frame.
    for (COccluder* occluder : m_Occluders)
        if (occluder->GetQueryStamp() < frame &&
            TestOccluderVisibility(*occluder, network.m_QueryItems[size_t(item)], frameOccluders,
                                   nullptr, 1.0f))
        {
            frameOccluders.push_back(occluder);
            // Newer than the frame stamp, so no other region takes the occluder again this frame,
            // even if it is erased below. A rejected occluder keeps its old stamp and may be taken
            // from another region.
            occluder->SetQueryStamp(stamp);
        }
    const CVector3 eye = camera.m_XForm.position;
    for (size_t i = firstNew; i < frameOccluders.size(); ++i)
    {
        COccluder* occluder = frameOccluders[i];
        const CBox& bounds = occluder->GetBounds();
        const float size = Vec3ApproxLength(bounds.GetExtent());
        // Measured to about the occluder's front: size 10 with its centre 25 away gives 25 - 5 =
        // 20 and an importance of 0.5. Below 1 the distance counts as 1, which also makes an
        // orthographic camera rank by size alone.
        float distance = camera.IsOrthographic()
                             ? 0.0f
                             : Vec3ApproxLength(BoxCenter(bounds) - eye) - size * 0.5f;
        if (distance < 1.0f)
            distance = 1.0f;
        occluder->m_Importance = size / distance;
    }
    std::stable_sort(frameOccluders.begin() + std::ptrdiff_t(firstNew), frameOccluders.end(),
                     [](const COccluder* a, const COccluder* b)
                     { return a->m_Importance > b->m_Importance; });
    // Largest first: each hides the later ones wholly behind it.
    for (size_t i = firstNew; i < frameOccluders.size(); ++i)
    {
        COccluder* occluder = frameOccluders[i];
        occluder->m_Volume.BuildOcclusionVolume(camera, occluder->m_Shape);
        occluder->m_VolumeStamp = frame;
        if (!HasFaces(occluder->m_Volume))
            continue;
        for (size_t j = i + 1; j < frameOccluders.size();)
        {
            if (occluder->m_Volume.ClassifyBox(frameOccluders[j]->GetBounds(), true, nullptr) == 1)
                frameOccluders.erase(frameOccluders.begin() + std::ptrdiff_t(j));
            else
                ++j;
        }
    }

    // Visible nested regions stand as solid blocks in front of what lies
    // behind them.
    std::vector<COcclusionPolyhedron*> nested;
    for (CVisRegion* child : m_Children)
    {
        // The nested region the view came out of is left out, as it must not block its own way
        // out.
        if (child == entered || !TestOccluderVisibility(*child, network.m_QueryItems[size_t(item)],
                                                        frameOccluders, nullptr, 1.0f))
            continue;
        if (child->m_VolumeStamp != frame)
        {
            child->m_Volume.BuildOcclusionVolume(camera, child->m_Shape);
            child->m_VolumeStamp = frame;
        }
        // Tells the portal loop below that this child passed the test in this visit.
        child->SetQueryStamp(stamp);
        nested.push_back(child);
    }

    // Both portal lists are completed before one is followed, because the recursion gives regions
    // new stamps and adds to the shared occluder list.
    std::vector<CPortal*> nestedPortals;
    for (CRegionLink* link : m_ChildLinks)
    {
        CVisRegion* inner = link->GetOther(this);
        if (link == entryLink || inner->GetQueryStamp() != stamp)
            continue;
        // The box is enlarged by 1 percent for the test. A portal wholly inside the occlusion
        // volume of its own nested region is hidden by that region and is skipped.
        for (CPortal* portal : link->m_Portals)
            if (portal->m_bOpen &&
                TestOccluderVisibility(*portal, network.m_QueryItems[size_t(item)], frameOccluders,
                                       &nested, 1.01f) &&
                !(HasFaces(inner->m_Volume) &&
                  inner->m_Volume.ContainsPolyhedron(portal->m_Shape, 0.0f)))
                nestedPortals.push_back(portal);
    }
    std::vector<CPortal*> outerPortals;
    for (const auto* links : {&m_ParentLinks, &m_SiblingLinks})
        for (CRegionLink* link : *links)
        {
            if (link == entryLink)
                continue;
            for (CPortal* portal : link->m_Portals)
                if (portal->m_bOpen &&
                    TestOccluderVisibility(*portal, network.m_QueryItems[size_t(item)],
                                           frameOccluders, &nested, 1.01f))
                    outerPortals.push_back(portal);
        }

    int32_t result =
        network.AppendNode(CVisQueryNode::kNotOutside, -1, -1, item, nullptr, m_HintSlot);
    for (CPortal* portal : outerPortals)
    {
        // Node indices rise with each append, so result serves as a measure of the node count.
        // Past the limit the remaining portals are dropped and the query so far is kept.
        if (result > CVisibilityNetwork::kMaxQueryNodes)
        {
            DebugPrintf("GenerateOcclusionQuery: Warning Query Count High (Adjacent or Outside) - "
                        "aborting recursion!\n");
            break;
        }
        const int32_t beyond = network.FollowPortal(portal, this, item, camera);
        if (beyond >= 0)
            result = network.AppendNode(CVisQueryNode::kOr, result, beyond, -1, nullptr, 0);
    }
    // Sub-queries into nested regions take effect (their occluders, stamps
    // and items) but the region's own clip node already covers them.
    int32_t heldAside = -1;
    for (CPortal* portal : nestedPortals)
    {
        if (result > CVisibilityNetwork::kMaxQueryNodes)
        {
            DebugPrintf("GenerateOcclusionQuery: Warning Query Count High (Nested Portals)- "
                        "aborting recursion!\n");
            break;
        }
        const int32_t beyond = network.FollowPortal(portal, this, item, camera);
        if (beyond < 0)
            continue;
        if (heldAside < 0)
            heldAside = beyond;
        else
            network.AppendNode(CVisQueryNode::kOr, result, beyond, -1, nullptr, 0);
    }
    return result;
}

// Goes through the portal into the region on its other side and returns the top node of that
// region's query, or -1 when nothing can be seen through it.
int32_t CVisibilityNetwork::FollowPortal(CPortal* portal, CVisRegion* region, int32_t item,
                                         const CCameraView& camera)
{
    // A portal can be reached by several paths in a frame; its volume is built from the camera and
    // its shape alone, so once is enough.
    if (portal->GetQueryStamp() != m_FrameStamp)
    {
        portal->SetQueryStamp(m_FrameStamp);
        portal->m_Volume.BuildOcclusionVolume(camera, portal->m_Shape);
        portal->m_VolumeStamp = m_FrameStamp;
    }
    const int32_t next = AllocQueryItem();
    // This reference and the view below are taken after the allocation and last used before the
    // recursion, which may allocate further items.
    CVisQueryItem& k2 = m_QueryItems[size_t(next)];
    k2.m_pPortal = portal;
    k2.m_Parent = item;
    const CPolyhedron& view = m_QueryItems[size_t(item)].m_ViewVolume;
    if (HasFaces(portal->m_Volume))
        k2.m_ViewVolume.SetIntersection(view, portal->m_Volume);
    else
        k2.m_ViewVolume = view;
    if (!HasFaces(k2.m_ViewVolume))
        return -1;
    CVisRegion* beyond = portal->m_pLink->GetOther(region);
    // The region cuts the clip volume, not the view volume, so the next portal narrows the view
    // itself rather than the part inside this region.
    if (!k2.m_ClipVolume.SetIntersection(k2.m_ViewVolume, beyond->m_Shape) ||
        !HasFaces(k2.m_ClipVolume))
        return -1;
    return beyond->GenerateOcclusionQuery(next, *this, camera);
}
