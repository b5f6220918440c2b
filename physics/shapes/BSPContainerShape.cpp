/*
 * Answers collision queries over many child shapes by way of a complete binary tree of boxes, so
 * that only children near the query are tested. Placing the container moves the children first and
 * then rebuilds the boxes from their new bounds; queries rely on that build and do not refresh it.
 * Long segment queries walk the tree nearest box first with a heap, while the others collect the
 * overlapping leaves into a list and test those. Both kinds of scratch array are leased from
 * shared pools, so a child that is itself such a container can run its own walk in the middle of
 * this one.
 */
#include "physics/shapes/BSPContainerShape.h"

#include "core/DebugSwitches.h"
#include "core/math/GenericIntersection.h"
#include "core/math/HitRecord.h"
#include "mesh/FaceBoxTree.h"
#include "platform/Input.h"
#include "render/RenderContext.h"

#include <algorithm>
#include <cfloat>

namespace
{
// A node of the implicit tree: its offset within its level and the level.
// Kept whole (no 16-bit packing), so that a level may hold any number of
// nodes.
struct NodeEntry
{
    // At the leaf level this is the index given to GetChild.
    uint32_t m_Offset;
    int32_t m_Level;
};

struct KeyedEntry
{
    NodeEntry m_Node;
    // The hit fraction at which the segment meets the node's box, a lower bound for hits inside
    // it.
    float m_Key;
};

// Shared by all box trees and guarded by no lock, so walks must not run on two threads at once.
CScratchPool<OMCollisionShape*> g_ListPool;
CScratchPool<KeyedEntry> g_HeapPool;
int32_t g_DebugLevel = 0;

// Releases a pool record on every way out of a walk.
template <typename Entry>
class PoolLease
{
public:
    // The owner must not be null, since a null owner is what marks a record as free. The reference
    // stays good while nested walks add records, because the pool holds each record through its
    // own pointer.
    PoolLease(CScratchPool<Entry>& pool, const void* owner) : m_Record(pool.Acquire(owner)) {}
    ~PoolLease() { CScratchPool<Entry>::Release(m_Record); }
    PoolLease(const PoolLease&) = delete;
    PoolLease& operator=(const PoolLease&) = delete;
    std::vector<Entry>& Items() { return m_Record.m_Items; }

private:
    typename CScratchPool<Entry>::Record& m_Record;
};

// The standard heap functions put the largest element in front; comparing with greater puts the
// smallest key there instead.
bool HeapGreater(const KeyedEntry& a, const KeyedEntry& b)
{
    return a.m_Key > b.m_Key;
}
} // namespace

// Must not run during a walk: a lease still held would refer to a freed record.
void DestroyBoxTreePools()
{
    g_ListPool.Clear();
    g_HeapPool.Clear();
}

void GetBoxTreePoolSizes(size_t& stacks, size_t& lists, size_t& heaps)
{
    // Box walks keep their stacks on the machine stack.
    stacks = 0;
    lists = g_ListPool.GetRecordCount();
    heaps = g_HeapPool.GetRecordCount();
}

CBaseBSPContainerShape::CBaseBSPContainerShape()
{
    m_Type = kShapeBoxTree;
    m_Flags |= kShapeIsContainer;
}

int32_t CBaseBSPContainerShape::GetDebugLevel()
{
    return g_DebugLevel;
}

void CBaseBSPContainerShape::SetDebugLevel(int32_t level)
{
    g_DebugLevel = level;
}

void CBaseBSPContainerShape::BuildTree()
{
    const uint32_t n = GetChildCount();
    m_Depth = 0;
    // Finds the smallest depth whose leaf level holds all children: 5 children give depth 3 (8
    // places) and 7 inner nodes. One child or none gives depth 0 and no inner nodes. The 64-bit
    // shift keeps the comparison right for counts above 2^31.
    while (n > 1 && (uint64_t(1) << m_Depth) < n)
        ++m_Depth;
    m_InnerNodeCount = n == 0 ? 0 : int32_t((uint64_t(1) << m_Depth) - 1);
    m_NodeBoxes.assign(size_t(m_InnerNodeCount), CBox{});
    m_LeafBoxes.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        m_LeafBoxes[i] = GetChild(i)->GetBounds();
    // Goes from the bottom up, since each level merges the boxes of the level below.
    for (int32_t level = m_Depth - 1; level >= 0; --level)
    {
        const uint32_t first = (1u << level) - 1;
        for (uint32_t k = 0; k < (1u << level); ++k)
        {
            CBox& box = m_NodeBoxes[first + k];
            if (level == m_Depth - 1)
            {
                // Places past the last child repeat it. With 5 children, k = 2 merges leaf 4 with
                // itself, and so does k = 3.
                box = m_LeafBoxes[std::min(2 * k, n - 1)];
                box.AddBox(m_LeafBoxes[std::min(2 * k + 1, n - 1)]);
            }
            else
            {
                const uint32_t below = (2u << level) - 1;
                box = m_NodeBoxes[below + 2 * k];
                box.AddBox(m_NodeBoxes[below + 2 * k + 1]);
            }
        }
    }
    if (m_InnerNodeCount > 0)
        m_Bounds = m_NodeBoxes[0];
    else if (n == 1)
        m_Bounds = GetChild(0)->GetBounds();
    else
        m_Bounds = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
}

void CBaseBSPContainerShape::UpdateTransform(const CXForm& transform)
{
    CContainerShapeBase::UpdateTransform(transform);
    BuildTree();
}

const CBox& CBaseBSPContainerShape::EntryBox(uint32_t offset, int32_t level)
{
    if (level == m_Depth)
        return m_LeafBoxes[offset];
    // Level L starts at index 2^L - 1, so offset 1 on level 2 is node 4.
    return m_NodeBoxes[(1u << level) - 1 + offset];
}

void CBaseBSPContainerShape::CollectLeaves(const CBox& box, std::vector<OMCollisionShape*>& list)
{
    WalkLeafOffsets(box, [&](uint32_t offset) { list.push_back(GetChild(offset)); });
}

void CBaseBSPContainerShape::GatherShapes(const CBox& box, std::vector<OMCollisionShape*>& list)
{
    // Each leaf adds to the list itself, unlike in CollectLeaves, which adds the leaf as it is.
    WalkLeafOffsets(box, [&](uint32_t offset) { GetChild(offset)->GatherShapes(box, list); });
}

bool CBaseBSPContainerShape::IntersectSegment(GenericIntersection& query)
{
    const uint32_t n = GetChildCount();
    const bool nearest = (query.m_Flags & kQueryNearest) != 0;
    CHitRecord best;
    // Hits must beat the fraction the query came in with, so an earlier, nearer hit is not
    // replaced by a farther one.
    best.m_Fraction = query.m_Hit.m_Fraction;
    if (n > 0)
    {
        PoolLease<KeyedEntry> heap(g_HeapPool, this);
        std::vector<KeyedEntry>& items = heap.Items();
        // The root goes in without a box test; with a single child it is already the leaf.
        items.push_back({{0, 0}, 0.0f});
        // The front has the smallest key, so once it cannot beat the best hit, no other entry can.
        while (!items.empty() && items.front().m_Key < best.m_Fraction)
        {
            std::pop_heap(items.begin(), items.end(), HeapGreater);
            const NodeEntry entry = items.back().m_Node;
            items.pop_back();
            if (entry.m_Level == m_Depth)
            {
                OMCollisionShape* leaf = GetChild(entry.m_Offset);
                // Box and leaf tests write their result into the query's hit, so the limit is put
                // back before each one.
                query.m_Hit.m_Fraction = best.m_Fraction;
                if (ShapeShouldCollide(leaf->GetCollisionClass(), GetQueryClass(query)) &&
                    leaf->Intersect(query) && query.m_Hit.m_Fraction < best.m_Fraction)
                {
                    best = query.m_Hit;
                    // Without kQueryNearest the first accepted hit ends the walk, even if another
                    // leaf would be hit sooner.
                    if (!nearest)
                        break;
                }
                continue;
            }
            // c << shift is the first leaf below child c. With 5 children at depth 3, node 1 of
            // level 1 has shift 1: child 2 starts at leaf 4 and is tested, child 3 starts at leaf
            // 6 and is skipped as mere repeats.
            const int32_t shift = m_Depth - entry.m_Level - 1;
            for (uint32_t c = 2 * entry.m_Offset; c <= 2 * entry.m_Offset + 1; ++c)
            {
                if ((uint64_t(c) << shift) >= n)
                    continue;
                query.m_Hit.m_Fraction = best.m_Fraction;
                if (query.IntersectBox(EntryBox(c, entry.m_Level + 1)) &&
                    query.m_Hit.m_Fraction < best.m_Fraction)
                {
                    items.push_back({{c, entry.m_Level + 1}, query.m_Hit.m_Fraction});
                    std::push_heap(items.begin(), items.end(), HeapGreater);
                }
            }
        }
    }
    // Replaces what the last box or leaf test left in the query with the best hit.
    query.m_Hit = best;
    return best.m_Fraction <= 1.0f;
}

bool CBaseBSPContainerShape::Intersect(GenericIntersection& query)
{
    if (!ShapeShouldCollide(GetQueryClass(query), m_CollisionClass))
        return false;
    if (query.m_Flags & kQueryLong)
        return IntersectSegment(query);
    PoolLease<OMCollisionShape*> leaves(g_ListPool, this);
    CollectLeaves(query.m_Bounds, leaves.Items());
    return IntersectShapes(query, leaves.Items().data(), leaves.Items().size());
}

bool CBaseBSPContainerShape::TestContact(const CVector3& point, const OwnerReference& owner,
                                         CHitRecord& contact)
{
    CBox around;
    // Leaves are sought in a small box around the point, and the first one to report a contact
    // ends the search.
    around.FromCentreAndRadius(point, 0.1f);
    PoolLease<OMCollisionShape*> leaves(g_ListPool, this);
    CollectLeaves(around, leaves.Items());
    for (OMCollisionShape* leaf : leaves.Items())
        if (leaf->TestContact(point, owner, contact))
            return true;
    return false;
}

void CBaseBSPContainerShape::DebugRender(CRenderContext& context, CColor colour)
{
    const uint32_t word = colour.GetWord();
    context.DrawDebugBox(m_Bounds, word);
    if (GetDebugSwitches().m_bEngineDebugging)
        for (int digit = 0; digit <= 9; ++digit)
            if (platform::IsKeyDown('0' + digit))
                g_DebugLevel = digit;
    const int32_t level = std::min(g_DebugLevel, m_Depth);
    const uint32_t n = GetChildCount();
    // The limit matters at the leaf level, where only real children have boxes: 5 children at
    // level 3 draw 5 boxes, not 8.
    const uint32_t count = std::min(uint32_t(1u << level), n);
    for (uint32_t i = 0; i < count; ++i)
    {
        CBox box = EntryBox(i, level);
        box.max.z += float(level) * 0.05f;
        context.DrawDebugBox(box, word);
    }
    CContainerShapeBase::DebugRender(context, colour);
}

// ---- the owning box tree

CBSPContainerShape::CBSPContainerShape(OMCollisionShape* const* children, uint32_t count)
    : m_Children(children, children + count)
{
    // Built here and not in the base constructor, because the build calls GetChild, which reaches
    // this class only once its own constructor runs.
    Rebuild();
}

CBSPContainerShape::~CBSPContainerShape()
{
    for (OMCollisionShape* child : m_Children)
        delete child;
}

void CBSPContainerShape::UpdateTransform(const CXForm& transform)
{
    m_Order.resize(m_Children.size());
    // A plain order gives GetChild a valid entry for every child during the container update. The
    // base box tree's own update is bypassed, as its build would be thrown away by Rebuild.
    for (size_t i = 0; i < m_Order.size(); ++i)
        m_Order[i] = int32_t(i);
    CContainerShapeBase::UpdateTransform(transform);
    Rebuild();
}

void CBSPContainerShape::Rebuild()
{
    // Starts afresh so that a flag no child has any longer does not linger.
    m_Flags = kShapeIsContainer;
    std::vector<CBox> boxes;
    boxes.reserve(m_Children.size());
    for (OMCollisionShape* child : m_Children)
    {
        m_Flags |= child->GetFlags();
        boxes.push_back(child->GetBounds());
    }
    // The boxes are in m_Children order, which m_Order indexes. The order must be settled before
    // BuildTree, which reads the leaves through GetChild.
    BuildFaceAABBTreeOrder(boxes.data(), int32_t(boxes.size()), m_Order);
    BuildTree();
}
