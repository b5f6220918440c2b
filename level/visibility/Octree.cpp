/*
 * Holds bounded objects in a tree of boxes split in eight, and finds those that match flags,
 * overlap a box or pass a visibility query. An insertion picks a depth from the object's size and
 * descends into each child its box touches, so several nodes may hold one object; a stamp for each
 * query keeps it from being listed twice. Dynamic objects record their cells for removal, while
 * static ones are searched for by box. Each node keeps the union of the flags beneath it, by which
 * queries skip subtrees, so changes of content or flags must update that union up to the root.
 */
#include "level/visibility/Octree.h"

#include "assets/SourceAsset.h"
#include "core/DebugSwitches.h"
#include "core/math/BoundedObject.h"
#include "level/visibility/SBContainerObject.h"
#include "level/visibility/VisQueryNode.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "platform/DebugPrint.h"
#include "platform/Input.h"

#include <algorithm>
#include <cmath>

namespace
{
COctree* g_pCurrentOctree = nullptr;

// Cells an object may straddle at its target depth.
constexpr float kMaxStraddledCells = 15.0f;
// A static object is searched for in the nodes its box, grown by this,
// overlaps.
constexpr float kStaticRemovalMargin = 0.1f;

// The flag is tested first, which spares objects without it the dynamic_cast. An object that has
// the flag but is of another type still gives null.
CSBContainerObject* AsContainer(CBoundedObject* object)
{
    if ((object->GetFlags() & kBoundedBSPContainer) == 0)
        return nullptr;
    return dynamic_cast<CSBContainerObject*>(object);
}

// True for a mask of 0, so a query with that mask accepts every object.
bool HasAllBits(uint32_t flags, uint32_t mask)
{
    return (flags & mask) == mask;
}

// Whether a node may hold objects matching mask (0 matches everything).
bool MayHold(const COctreeNode* node, uint32_t mask)
{
    // One shared bit is enough here, whereas an object must have all the bits. The node test is
    // the looser of the two, so it cannot skip a match, though it may let through a node that has
    // none.
    return mask == 0 || (node->m_SubtreeFlags & mask) != 0;
}
} // namespace

// --- Nodes ----------------------------------------------------------------------------

void COctreeNode::InitRoot(const CBox& box)
{
    Clear();
    m_Box = box;
    m_Centre = (box.min + box.max) * 0.5f;
    for (COctreeNode*& child : m_pChildren)
        child = nullptr;
    m_pParent = nullptr;
    m_Static.clear();
    m_Dynamic.clear();
    m_QueryStamp = 0;
    m_NodeWord = kLeaf;
    m_SubtreeFlags = 0;
}

// Gives one bit for each child the box touches. In a child's number, 4 stands for the upper half
// in x, 2 in y and 1 in z, and each axis can strike out one half. A box above the centre in x,
// below it in y and across it in z leaves 0xF0 & 0x33 = 0x30, children 4 and 5.
uint8_t COctreeNode::OctantMask(const CBox& box) const
{
    uint8_t mask = 0xFF;
    // A minimum exactly on the centre counts as the upper half alone, while a maximum exactly on
    // it keeps both halves. Since an axis strikes out at most one half, the mask is never 0.
    if (box.min.x >= m_Centre.x)
        mask &= 0xF0;
    else if (box.max.x < m_Centre.x)
        mask &= 0x0F;
    if (box.min.y >= m_Centre.y)
        mask &= 0xCC;
    else if (box.max.y < m_Centre.y)
        mask &= 0x33;
    if (box.min.z >= m_Centre.z)
        mask &= 0xAA;
    else if (box.max.z < m_Centre.z)
        mask &= 0x55;
    return mask;
}

// Makes child i over its eighth of this box and links it in. A pool node is used where it lies and
// marked as skeleton, which keeps Prune and DeleteNodes from deleting it; without one the child is
// allocated here and deleted by them.
COctreeNode* COctreeNode::CreateChild(int i, COctreeNode* poolNode)
{
    COctreeNode* child = poolNode ? poolNode : new COctreeNode;
    const CVector3 half = (m_Box.max - m_Box.min) * 0.5f;
    CBox box;
    // Child 5 (4 + 1), for example, starts half a box further in x and z and at this node's own
    // minimum in y.
    box.min = {m_Box.min.x + ((i & 4) ? half.x : 0.0f), m_Box.min.y + ((i & 2) ? half.y : 0.0f),
               m_Box.min.z + ((i & 1) ? half.z : 0.0f)};
    box.max = box.min + half;
    // InitRoot resets the parent and the node word, so both have to be set after it.
    child->InitRoot(box);
    child->m_pParent = this;
    child->m_NodeWord = kLeaf | ((GetDepth() + 1) & kDepthMask) | (poolNode ? kSkeleton : 0u);
    m_pChildren[i] = child;
    m_NodeWord &= ~kLeaf;
    return child;
}

// Climbs only until an ancestor already has all the bits: a parent's union includes its
// children's, so the nodes above that one have them too.
void COctreeNode::AddFlags(uint32_t bits)
{
    m_SubtreeFlags |= bits;
    for (COctreeNode* node = m_pParent; node && !HasAllBits(node->m_SubtreeFlags, bits);
         node = node->m_pParent)
        node->m_SubtreeFlags |= bits;
}

// Brings the unions up to date after flags have left this node; bits names the flags that may be
// gone. Each level is worked out again from the children's unions and the node's own objects, and
// the climb ends where every bit in question is still found.
void COctreeNode::RecomputeFlags(uint32_t bits)
{
    for (COctreeNode* node = this; node && bits != 0; node = node->m_pParent)
    {
        uint32_t found = 0;
        for (const COctreeNode* child : node->m_pChildren)
            if (child && HasAllBits(found |= child->m_SubtreeFlags, bits))
                break;
        if (!HasAllBits(found, bits))
            for (const auto* list : {&node->m_Static, &node->m_Dynamic})
            {
                for (const CBoundedObject* object : *list)
                    if (HasAllBits(found |= object->GetFlags(), bits))
                        break;
                if (HasAllBits(found, bits))
                    break;
            }
        // A node that still finds every bit keeps its union, and so do the
        // nodes above it.
        if (HasAllBits(found, bits))
            return;
        // The union is complete here, since the searches above stop early only once all the bits
        // are found. Only the bits lost at this level can be lost further up: with bits 6 and a
        // union that still has 2, the parent is asked about 4 alone.
        node->m_SubtreeFlags = found;
        bits &= ~found;
    }
}

// Deletes empty leaves from here upward, stopping at a skeleton node, a node with objects or
// children, or the root. A given child is unlinked first, and deleted unless it is skeleton; with
// null the walk starts by testing this node. This node may itself be deleted, so a caller must not
// use it afterwards.
void COctreeNode::Prune(COctreeNode* child)
{
    COctreeNode* node = this;
    while (true)
    {
        if (child)
        {
            bool hasChild = false;
            for (COctreeNode*& slot : node->m_pChildren)
            {
                if (slot == child)
                    slot = nullptr;
                hasChild = hasChild || slot;
            }
            if (!child->IsSkeleton())
                delete child;
            // With its last child gone the node is a leaf again, which is what lets the test below
            // pass it on for deletion.
            if (!hasChild)
                node->m_NodeWord |= kLeaf;
        }
        if (node->IsSkeleton() || node->HoldsObjects() || !node->m_pParent || !node->IsLeaf())
            return;
        child = node;
        node = node->m_pParent;
    }
}

// Takes the object out of both lists and says whether it was there. The loops run backwards so
// that an erase does not shift entries still to be looked at. Nothing is pruned, so node pointers
// held by Remove or by the recursion of RemoveEverywhere stay valid.
bool COctreeNode::RemoveObject(CBoundedObject* object)
{
    bool removed = false;
    for (size_t i = m_Static.size(); i > 0; --i)
        if (m_Static[i - 1] == object)
        {
            m_Static.erase(m_Static.begin() + std::ptrdiff_t(i - 1));
            removed = true;
        }
    if (m_Static.empty())
        m_Static.shrink_to_fit();
    if (std::vector<CBoundedObject::CellEntry>* cells = object->m_pCells)
        for (size_t i = cells->size(); i > 0; --i)
        {
            const CBoundedObject::CellEntry entry = (*cells)[i - 1];
            if (entry.m_pNode != this)
                continue;
            UnlinkDynamic(entry.m_Index);
            cells->erase(cells->begin() + std::ptrdiff_t(i - 1));
            removed = true;
        }
    // This has to follow the removal: with the object still listed, its own flags would be found
    // and the union would not shrink.
    if (removed)
        RecomputeFlags(object->GetFlags());
    return removed;
}

// Removes a slot without shifting the rest, by moving the last object into it and correcting that
// object's cell entry. With 5 objects and index 1, the object from slot 4 goes to slot 1 and its
// entry changes from 4 to 1. The removed object's own cell entry is left to the caller. An index
// past the end does nothing, which covers a failed search in Remove.
void COctreeNode::UnlinkDynamic(uint32_t index)
{
    if (index >= m_Dynamic.size())
        return;
    const uint32_t last = uint32_t(m_Dynamic.size() - 1);
    if (index != last)
    {
        CBoundedObject* moved = m_Dynamic[last];
        m_Dynamic[index] = moved;
        if (moved->m_pCells)
            for (CBoundedObject::CellEntry& entry : *moved->m_pCells)
                if (entry.m_pNode == this && entry.m_Index == last)
                {
                    entry.m_Index = index;
                    break;
                }
    }
    m_Dynamic.pop_back();
}

void COctreeNode::AddObject(CBoundedObject* object)
{
    // A renderable at the root is tested by every query and culled by none:
    // worth a word, but for what belongs there, a container (always placed
    // at the root) and an object whose box spans the whole tree (a cut
    // scene is everywhere).
    if (!m_pParent && (object->GetFlags() & kBoundedRenderable) &&
        !(object->GetFlags() & kBoundedBSPContainer) && !object->GetBounds().ContainsBox(m_Box))
    {
        const CMeshInstance* owner = object->GetOwner();
        const char* file =
            owner && owner->m_pSourceMesh ? owner->m_pSourceMesh->GetSourceFileName() : nullptr;
        if (owner)
            DebugPrintf("Renderable object added to root! Mesh = %s \n", file ? file : "");
        else
            DebugPrintf("Renderable object added to root! No Mesh\n");
    }
    // A cell vector is what tells a dynamic object from a static one here; InsertObject has
    // created or deleted it beforehand.
    if (object->m_pCells)
    {
        // The size before the push is the slot the object is about to take.
        object->m_pCells->push_back({this, uint32_t(m_Dynamic.size())});
        m_Dynamic.push_back(object);
    }
    else
        m_Static.push_back(object);
    AddFlags(object->GetFlags());
}

// Works on the object described in the tree's insert context, which stays the same through the
// whole recursion. At each node the first case that fits decides: a container at the root claims a
// static object, the node keeps the object because it is deep enough or covered by it, the node
// keeps it because a needed child is not available, or each touched child receives it.
void COctreeNode::Insert(COctree& tree)
{
    const COctree::InsertContext& context = tree.m_Insert;
    if (!m_pParent && context.m_bStatic && (context.m_Flags & kBoundedBSPContainer) == 0 &&
        (m_SubtreeFlags & kBoundedBSPContainer))
    {
        for (const auto* list : {&m_Static, &m_Dynamic})
            for (CBoundedObject* held : *list)
            {
                CSBContainerObject* container = AsContainer(held);
                // A container must enclose the whole object and may still refuse it, in which case
                // the next one is tried. A claimed object is not stored in a node of this tree.
                if (container && held != context.m_pObject &&
                    held->GetBounds().ContainsBox(context.m_Box) &&
                    container->TryClaim(context.m_pObject))
                {
                    // Merged after the claim, so that bits the container may have taken on with
                    // the object show in the root's union and masked queries still reach it.
                    m_SubtreeFlags |= held->GetFlags();
                    return;
                }
            }
    }
    // The depth grows by one from 0 at the root, so equality is enough to catch the target. An
    // object that covers the node would only be repeated in all eight children, so it stays here.
    if (GetDepth() == context.m_TargetDepth || context.m_Box.ContainsBox(m_Box))
    {
        AddObject(context.m_pObject);
        return;
    }
    const uint8_t mask = OctantMask(context.m_Box);
    // The object stays here when a child it needs may not be made (or, for
    // a skeleton-only insertion, is not the skeleton's); decided before any
    // child is made, so no empty node is left behind.
    for (int i = 0; i < 8; ++i)
    {
        if ((mask >> i & 1) == 0)
            continue;
        const COctreeNode* child = m_pChildren[i];
        // The depth limit bars only the making of new nodes; a child that exists already may be
        // entered beyond it.
        if ((!child && GetDepth() >= context.m_DepthLimit) ||
            (child && context.m_bSkeletonOnly && !child->IsSkeleton()))
        {
            AddObject(context.m_pObject);
            return;
        }
    }
    for (int i = 0; i < 8; ++i)
        if ((mask >> i & 1) && !m_pChildren[i])
            CreateChild(i, nullptr);
    for (int i = 0; i < 8; ++i)
        if (mask >> i & 1)
            m_pChildren[i]->Insert(tree);
}

// --- The tree ---------------------------------------------------------------------------

COctree::COctree()
{
    g_pCurrentOctree = this;
}

COctree::~COctree()
{
    Clear();
    // Another tree may have been created since and become the current one; destroying this one
    // must not unset it.
    if (g_pCurrentOctree == this)
        g_pCurrentOctree = nullptr;
}

COctree* COctree::GetCurrentOctree()
{
    return g_pCurrentOctree;
}

// Null stands for the tree's own list, which is emptied first and overwritten by the next such
// query. A caller's list is not emptied, so results are added to what it holds.
CSpacialHeirarchy::ObjectList& COctree::Target(ObjectList* list)
{
    if (list)
        return *list;
    m_Results.clear();
    return m_Results;
}

void COctree::CreateRoot(const CBox& box)
{
    if (m_pRoot || m_pSkeletonPool)
        Clear();
    m_pRoot = new COctreeNode;
    m_pRoot->InitRoot(box);
    // The stamp counter runs on: objects keep the stamps of earlier queries,
    // and a counter started again would meet them.
    const CVector3 size = box.max - box.min;
    m_RootSize = size;
    // An axis without extent gets 0 instead of a division by zero, and TargetDepth then counts a
    // single cell along it.
    m_InvRootSize = {size.x > 0.0f ? 1.0f / size.x : 0.0f, size.y > 0.0f ? 1.0f / size.y : 0.0f,
                     size.z > 0.0f ? 1.0f / size.z : 0.0f};
}

void COctree::Rebuild(const CBox& box)
{
    if (m_pSkeletonPool)
        DebugPrintf("Warning! Deleting Octree Skeleton - Is This Intent?\n");
    CollectAll(nullptr, 0, false);
    // Copied, because Clear refills and then empties the tree's own list.
    const ObjectList objects = m_Results;
    Clear();
    CreateRoot(box);
    // Clear leaves the static bit alone, so each object goes back in as static or dynamic as it
    // was before.
    for (CBoundedObject* object : objects)
        Insert(object, (object->GetFlags() & kBoundedStatic) == 0);
}

// Drops all nodes, the skeleton included, and marks the objects as no longer registered; the
// objects themselves are not deleted. Their cell entries point at nodes, so they are emptied
// before the nodes go.
void COctree::Clear()
{
    if (!m_pRoot && !m_pSkeletonPool)
        return;
    CollectAll(nullptr, 0, true);
    for (CBoundedObject* object : m_Results)
    {
        if (object->m_pCells)
            object->m_pCells->clear();
        object->m_Flags &= ~kBoundedRegistered;
    }
    // Nothing listed is held any more.
    m_Results.clear();
    if (m_pRoot)
        DeleteNodes(m_pRoot);
    m_pRoot = nullptr;
    m_pSkeletonPool.reset();
    m_SkeletonNodeCount = 0;
}

// Children go first, since they are reached through the node's links. Skeleton nodes are walked
// but not deleted, as their memory belongs to the pool; Clear therefore resets the pool only after
// this.
void COctree::DeleteNodes(COctreeNode* node)
{
    for (COctreeNode* child : node->m_pChildren)
        if (child)
            DeleteNodes(child);
    if (!node->IsSkeleton())
        delete node;
}

uint32_t COctree::TargetDepth(const CBox& box, uint32_t sizeLimit) const
{
    // The deepest level at which the object straddles at most 15 cells.
    const CVector3 extent = box.max - box.min;
    // Twice the inverse size gives cells per unit length at depth 1, and each doubling goes one
    // level down. In a root of side 1000, a cube of side 100 counts 2 cells an axis, 8 in all, at
    // depths 1 to 3; at depth 4 it counts 3 an axis, 27 in all, so the result is 3 if the limit
    // allows it.
    CVector3 f = m_InvRootSize * 2.0f;
    uint32_t depth = 0;
    while (true)
    {
        float cells = 1.0f;
        for (int a = 0; a < 3; ++a)
            cells *= std::floor(std::ceil(f[a] * extent[a])) + 1.0f;
        if (cells > kMaxStraddledCells)
            break;
        ++depth;
        f = f * 2.0f;
        // A factor past the float range (a large stored depth limit) would
        // make the cell counts meaningless: deepen no further.
        if (depth >= sizeLimit || !std::isfinite(f.x) || !std::isfinite(f.y) || !std::isfinite(f.z))
            break;
    }
    return depth;
}

void COctree::Insert(CBoundedObject* object, bool dynamic)
{
    if (!object)
        return;
    if (!m_pRoot)
    {
        DebugPrintf("COctree::Insert: no root yet - the object is not inserted\n");
        return;
    }
    // Inserted twice, an object would be held twice and its second entries
    // would outlive its removal.
    if (object->m_Flags & kBoundedRegistered)
        Remove(object);
    if (dynamic)
        object->m_Flags &= ~kBoundedStatic;
    else
        object->m_Flags |= kBoundedStatic;
    InsertObject(object);
}

// Shared by Insert and Move. It needs a root, an object not held by the tree, and the static bit
// already set the right way.
void COctree::InsertObject(CBoundedObject* object)
{
    object->m_Flags |= kBoundedRegistered;
    const bool isStatic = (object->m_Flags & kBoundedStatic) != 0;
    if (isStatic)
    {
        // A static object must not keep a cell vector, or AddObject would put it in the dynamic
        // list.
        delete object->m_pCells;
        object->m_pCells = nullptr;
    }
    else if (!object->m_pCells)
        object->m_pCells = new std::vector<CBoundedObject::CellEntry>;

    const uint32_t depthLimit =
        isStatic ? m_Parameters.m_StaticDepthLimit : m_Parameters.m_DynamicDepthLimit;
    // Dynamic objects have two limits: this one bounds the depth chosen from their size, the other
    // the depth down to which new nodes are made for them.
    const uint32_t sizeLimit =
        isStatic ? m_Parameters.m_StaticDepthLimit : m_Parameters.m_DynamicSizeDepthLimit;
    const CBox& box = object->GetBounds();
    m_Insert.m_pObject = object;
    m_Insert.m_Flags = object->m_Flags;
    // A limit of 0 has to be caught here, because TargetDepth tests its limit only after going one
    // level down and would return 1 for a small object.
    m_Insert.m_TargetDepth = (object->m_Flags & kBoundedBSPContainer) || sizeLimit == 0
                                 ? 0
                                 : TargetDepth(box, sizeLimit);
    m_Insert.m_DepthLimit = depthLimit;
    m_Insert.m_Box = box;
    m_Insert.m_bStatic = isStatic;
    m_Insert.m_bSkeletonOnly = isStatic && m_pSkeletonPool;
    // An object that reaches out of the root's box goes straight to the root, whatever its size.
    // The queries rely on this: only at the root may an object lie outside its node's box.
    if (m_pRoot->m_Box.ContainsBox(box))
        m_pRoot->Insert(*this);
    else
        m_pRoot->AddObject(object);
    m_Insert.m_pObject = nullptr;
}

// The removal has to come before the new box is stored, since a static object is searched for by
// its old one. The static bit is kept, and without a root only the box changes.
void COctree::Move(CBoundedObject* object, const CBox& box)
{
    if (!object)
        return;
    Remove(object);
    object->m_Box = box;
    if (m_pRoot)
        InsertObject(object);
}

// Objects with recorded cells are unlinked directly, others are searched for by box and, failing
// that, in the whole tree. An object the tree does not hold costs a full search and leaves the
// nodes unchanged.
void COctree::Remove(CBoundedObject* object)
{
    if (!object || !m_pRoot)
        return;
    bool removed = false;
    if (object->m_pCells && !object->m_pCells->empty())
    {
        // The nodes are known: no search.
        std::vector<CBoundedObject::CellEntry>& cells = *object->m_pCells;
        for (const CBoundedObject::CellEntry& entry : cells)
        {
            COctreeNode* node = entry.m_pNode;
            uint32_t index = entry.m_Index;
            if (index >= node->m_Dynamic.size() || node->m_Dynamic[index] != object)
            {
                // Never another object in its place: look for it.
                const auto at = std::find(node->m_Dynamic.begin(), node->m_Dynamic.end(), object);
                index = uint32_t(at - node->m_Dynamic.begin());
            }
            node->UnlinkDynamic(index);
            node->RecomputeFlags(object->m_Flags);
            // Pruning comes last, as it may delete the node. The nodes in the remaining entries
            // still hold the object, so they are not pruned before their turn.
            node->Prune(nullptr);
        }
        cells.clear();
        removed = true;
    }
    else
    {
        CBox search = object->GetBounds();
        search.ExpandBy(kStaticRemovalMargin);
        std::vector<COctreeNode*> holders;
        FindStaticHolders(m_pRoot, search, holders);
        // A static object lying entirely outside the root's box is held by the root, yet the
        // overlap search finds no node for it.
        if (holders.empty())
            holders.push_back(m_pRoot);
        // The call stands before the test, so every holder is visited even after the first
        // success; a static object may be in several nodes.
        for (COctreeNode* node : holders)
            removed = node->RemoveObject(object) || removed;
        // A box changed behind the tree's back hides the object from the
        // search; a deleted object must not stay in a node.
        if (!removed)
            removed = RemoveEverywhere(m_pRoot, object);
    }
    if (removed)
        object->m_Flags &= ~kBoundedRegistered;
    // The result list outlives the query that filled it (a short ray query
    // may test it again); an object that left, and may be deleted next,
    // leaves it too.
    m_Results.erase(std::remove(m_Results.begin(), m_Results.end(), object), m_Results.end());
}

// Gathers each node the box overlaps, whether or not it holds the object; RemoveObject finds that
// out. Children lie within their parent, so a miss ends the whole branch.
void COctree::FindStaticHolders(COctreeNode* node, const CBox& box, std::vector<COctreeNode*>& out)
{
    if (!node->m_Box.Overlaps(box))
        return;
    out.push_back(node);
    for (COctreeNode* child : node->m_pChildren)
        if (child)
            FindStaticHolders(child, box, out);
}

bool COctree::RemoveEverywhere(COctreeNode* node, CBoundedObject* object)
{
    bool removed = node->RemoveObject(object);
    for (COctreeNode* child : node->m_pChildren)
        if (child)
            removed = RemoveEverywhere(child, object) || removed;
    return removed;
}

void COctree::Walk()
{
    if (!m_pRoot)
        return;
    std::vector<const COctreeNode*> pending = {m_pRoot};
    while (!pending.empty())
    {
        const COctreeNode* node = pending.back();
        pending.pop_back();
        for (const COctreeNode* child : node->m_pChildren)
            if (child)
                pending.push_back(child);
    }
}

// The object must already have its new flags, because RecomputeFlags reads them from the object:
// called earlier, it would still find the old ones. Old bits are dropped before the new ones are
// raised.
void COctree::ReregisterFlags(CBoundedObject* object, uint32_t oldFlags, uint32_t newFlags)
{
    if (!object || !object->m_pCells)
        return;
    for (const CBoundedObject::CellEntry& entry : *object->m_pCells)
    {
        entry.m_pNode->RecomputeFlags(oldFlags);
        entry.m_pNode->AddFlags(newFlags);
    }
}

// --- Queries ----------------------------------------------------------------------------

void COctree::CollectAll(ObjectList* list, uint32_t mask, bool keepContainers)
{
    // The list is chosen before the root is tested, so even a tree without a root empties its own
    // list and shows no earlier results.
    ObjectList& out = Target(list);
    if (!m_pRoot)
        return;
    CollectNode(m_pRoot, out, mask, keepContainers, NextQueryStamp());
}

// Takes a whole subtree without any test of boxes. QueryVisibleNode uses it with its own stamp, so
// objects that query has already handled are not listed again.
void COctree::CollectNode(COctreeNode* node, ObjectList& list, uint32_t mask, bool keepContainers,
                          uint32_t stamp)
{
    if (!MayHold(node, mask) || node->m_QueryStamp == stamp)
        return;
    node->m_QueryStamp = stamp;
    for (const auto* objects : {&node->m_Static, &node->m_Dynamic})
        for (CBoundedObject* object : *objects)
        {
            if (object->GetQueryStamp() == stamp)
                continue;
            // Stamped before the mask is tested, so an object held by several nodes is judged
            // once, whether it matches or not.
            object->SetQueryStamp(stamp);
            if (!HasAllBits(object->GetFlags(), mask))
                continue;
            CSBContainerObject* container = keepContainers ? nullptr : AsContainer(object);
            if (container)
                container->CollectAll(&list, mask);
            else
                list.push_back(object);
        }
    for (COctreeNode* child : node->m_pChildren)
        if (child)
            CollectNode(child, list, mask, keepContainers, stamp);
}

void COctree::QueryBox(const CBox& box, ObjectList* list, uint32_t mask)
{
    ObjectList& out = Target(list);
    if (!m_pRoot)
        return;
    QueryBoxNode(m_pRoot, box, out, mask, NextQueryStamp());
}

// Descends through the octants the box touches and tests each object's own box until a node lies
// wholly inside the query box. A container that matches is not listed but asked for its contents
// with the same box.
void COctree::QueryBoxNode(COctreeNode* node, const CBox& box, ObjectList& list, uint32_t mask,
                           uint32_t stamp)
{
    if (!MayHold(node, mask))
        return;
    node->m_QueryStamp = stamp;
    // Below the root every object overlaps its node's box, so a node inside
    // the query box needs no box tests, nor do its children.
    const bool inside = node != m_pRoot && box.ContainsBox(node->m_Box);
    for (const auto* objects : {&node->m_Static, &node->m_Dynamic})
        for (CBoundedObject* object : *objects)
        {
            if (object->GetQueryStamp() == stamp)
                continue;
            object->SetQueryStamp(stamp);
            if (!HasAllBits(object->GetFlags(), mask) ||
                (!inside && !object->GetBounds().Overlaps(box)))
                continue;
            if (CSBContainerObject* container = AsContainer(object))
                container->QueryBox(box, &list, mask);
            else
                list.push_back(object);
        }
    if (node->IsLeaf())
        return;
    // The mask compares the box with the centre only, so a box outside the root still leads down
    // some branch; there the tests of the objects' own boxes turn them away.
    const uint8_t octants = inside ? 0xFF : node->OctantMask(box);
    for (int i = 0; i < 8; ++i)
        if ((octants >> i & 1) && node->m_pChildren[i])
            QueryBoxNode(node->m_pChildren[i], box, list, mask, stamp);
}

void COctree::QueryVisible(CVisQueryNode* root, ObjectList* list, uint32_t mask)
{
    ObjectList& out = Target(list);
    if (!m_pRoot || !root)
        return;
    QueryVisibleNode(m_pRoot, root, out, mask, NextQueryStamp());
}

// Evaluates the query against the node's box and goes one of three ways: an unseen node is dropped
// with its subtree, a cached result of 1 takes the whole subtree untested, and otherwise the
// children and then the node's own objects are tested singly. The test box, the cache flags and
// the cache log are shared by all levels, so each call returns the log to the position it found.
void COctree::QueryVisibleNode(COctreeNode* node, CVisQueryNode* root, ObjectList& list,
                               uint32_t mask, uint32_t stamp)
{
    if (!MayHold(node, mask))
        return;
    const size_t position = GetQueryCacheLogSize();
    SetQueryTestBox(node);
    SetQueryCacheFlags(true, true);
    const bool visible = root->Evaluate();
    if (!visible)
    {
        // Objects reaching out of the root's box are stored at the root and
        // may be seen where the root's box is not.
        if (node == m_pRoot)
        {
            // The log goes back to where it was before the root was tested, so that the root's
            // result is not carried over to objects lying partly outside it.
            ResetQueryCacheLog(position);
            for (const auto* objects : {&node->m_Static, &node->m_Dynamic})
                for (CBoundedObject* object : *objects)
                    if (!node->m_Box.ContainsBox(object->GetBounds()) &&
                        object->GetQueryStamp() != stamp)
                    {
                        object->SetQueryStamp(stamp);
                        if (HasAllBits(object->GetFlags(), mask))
                            QueryVisibleObject(object, root, list, mask, false);
                    }
        }
    }
    else if (root->m_Cache == 1)
        CollectNode(node, list, mask, false, stamp);
    else
    {
        for (COctreeNode* child : node->m_pChildren)
            if (child)
                QueryVisibleNode(child, root, list, mask, stamp);
        if (node->m_QueryStamp != stamp)
        {
            node->m_QueryStamp = stamp;
            // A developer aid: objects reuse the results cached for the node.
            const bool useCache = GetDebugSwitches().m_bEngineDebugging && platform::IsKeyDown('L');
            for (const auto* objects : {&node->m_Static, &node->m_Dynamic})
                for (CBoundedObject* object : *objects)
                {
                    if (object->GetQueryStamp() == stamp)
                        continue;
                    object->SetQueryStamp(stamp);
                    if (HasAllBits(object->GetFlags(), mask))
                        QueryVisibleObject(object, root, list, mask, useCache);
                }
        }
    }
    ResetQueryCacheLog(position);
}

// Evaluates the query against the object's own box. Callers have already stamped the object and
// checked its mask. A container that passes runs the same query over its contents instead of being
// listed itself.
void COctree::QueryVisibleObject(CBoundedObject* object, CVisQueryNode* root, ObjectList& list,
                                 uint32_t mask, bool useCache)
{
    SetQueryTestBox(object);
    SetQueryCacheFlags(false, useCache);
    if (!root->Evaluate())
        return;
    if (CSBContainerObject* container = AsContainer(object))
        container->QueryVisible(root, &list, mask);
    else
        list.push_back(object);
}
