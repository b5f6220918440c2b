/*
 * Thins out a built octree and converts its shape to and from a compact record. Optimising moves
 * static renderable objects into one BSP container and then collapses sparsely filled nodes; the
 * resulting shape can be recorded, streamed and later rebuilt in a single pool of nodes, into
 * which the objects are inserted again. The node table holds no indices: child masks and pre-order
 * alone tell which entry belongs to which cell, so recording, checking and rebuilding must all
 * take children from 0 to 7.
 */
#include "level/visibility/OctreeSkeleton.h"

#include "core/math/BoundedObject.h"
#include "level/visibility/Octree.h"
#include "level/visibility/StaticBSPContainer.h"
#include "level/visibility/StreamFields.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace
{
// The fewest bytes a container record can take: its six header words and
// one node.
constexpr uint64_t kSmallestContainerRecord = 6 * 4 + 28;
// Depth bits of a node word hold 0 to 255.
constexpr int32_t kMaxDepthParameter = 255;

// Whether the table describes a tree: a pre-order walk of the child masks
// takes no more entries than there are, the root has depth 0 and each child
// its parent's depth plus one (at most 255), and a node is a leaf exactly
// when it has no children.
bool IsSoundShape(const COctreeSkeleton& record)
{
    const std::vector<COctreeSkeleton::Entry>& table = record.m_Nodes;
    if (record.m_NodeCount < 1 || table.size() != record.m_NodeCount)
        return false;
    // Index of the next unclaimed entry, shared by the whole recursion. A root with mask 0x05 and
    // two leaf children claims entry 1 for child 0 and entry 2 for child 2; a table of only two
    // entries fails at the second.
    size_t next = 1;
    const std::function<bool(size_t, uint32_t)> check = [&](size_t entry, uint32_t depth)
    {
        const COctreeSkeleton::Entry& e = table[entry];
        // The depth test comes before any descent, so a hostile or damaged table cannot make the
        // recursion go deeper than 256 levels.
        if (depth > COctreeNode::kDepthMask || (e.m_NodeWord & COctreeNode::kDepthMask) != depth ||
            e.m_ChildMask > 0xFF ||
            ((e.m_NodeWord & COctreeNode::kLeaf) != 0) != (e.m_ChildMask == 0))
            return false;
        for (int i = 0; i < 8; ++i)
        {
            if ((e.m_ChildMask >> i & 1) == 0)
                continue;
            if (next >= table.size())
                return false;
            if (!check(next++, depth + 1))
                return false;
        }
        return true;
    };
    return check(0, 0);
}

bool IsDepthParameter(uint32_t value)
{
    // The signed cast turns large words negative: 0xFFFFFFFF becomes -1 and is refused, 255 passes
    // and 256 does not.
    return int32_t(value) >= 0 && int32_t(value) <= kMaxDepthParameter;
}
} // namespace

COctreeSkeleton::~COctreeSkeleton()
{
    // Reading a record sets this flag and BuildFromSkeleton clears it, so containers handed to a
    // tree outlive the record.
    if (m_bOwnsContainers)
        for (CStaticBSPContainer* container : m_Containers)
            delete container;
}

// --- Collapsing --------------------------------------------------------------------------

void COctreeNode::Collapse(uint32_t collapseCount, uint32_t depthLimit)
{
    bool hasChild = false;
    for (COctreeNode*& child : m_pChildren)
    {
        if (!child)
            continue;
        // Children go first, so the objects they hand up are already counted when this node is
        // judged below.
        child->Collapse(collapseCount, depthLimit);
        // An empty child is deleted here, by its parent, after its own call has returned. Skeleton
        // nodes are elements of the pool array and cannot be deleted singly.
        if (child->IsLeaf() && !child->HoldsObjects() && !child->IsSkeleton())
        {
            delete child;
            child = nullptr;
        }
        hasChild = hasChild || child;
    }
    if (!hasChild)
        m_NodeWord |= kLeaf;

    // With a count of 8 and a limit of 3, a node at depth 4 holding 7 objects gives them up, while
    // one holding 8, or one at depth 3, keeps them. The root has no parent to give to.
    if (GetObjectCount() >= collapseCount || GetDepth() <= depthLimit || !m_pParent)
        return;
    COctreeNode* parent = m_pParent;
    // A copy, because RemoveObject changes these arrays while the loop below runs.
    std::vector<CBoundedObject*> objects = m_Static;
    objects.insert(objects.end(), m_Dynamic.begin(), m_Dynamic.end());
    std::vector<COctreeNode*> below;
    for (CBoundedObject* object : objects)
    {
        // Out of every node below the parent; a dynamic object keeps its
        // cells elsewhere.
        below.assign(std::begin(parent->m_pChildren), std::end(parent->m_pChildren));
        // The object may also sit in sibling cells and their subtrees. The parent's box covers
        // them all, so one entry there replaces every entry below.
        while (!below.empty())
        {
            COctreeNode* node = below.back();
            below.pop_back();
            if (!node)
                continue;
            node->RemoveObject(object);
            below.insert(below.end(), std::begin(node->m_pChildren), std::end(node->m_pChildren));
        }
        const bool held = std::find(parent->m_Static.begin(), parent->m_Static.end(), object) !=
                              parent->m_Static.end() ||
                          std::find(parent->m_Dynamic.begin(), parent->m_Dynamic.end(), object) !=
                              parent->m_Dynamic.end();
        // The parent may hold the object already, and a second entry would be a duplicate.
        if (!held)
            parent->AddObject(object);
    }
}

size_t COctree::CountNodes() const
{
    if (!m_pRoot)
        return 0;
    size_t count = 0;
    std::vector<const COctreeNode*> pending = {m_pRoot};
    while (!pending.empty())
    {
        const COctreeNode* node = pending.back();
        pending.pop_back();
        ++count;
        for (const COctreeNode* child : node->m_pChildren)
            if (child)
                pending.push_back(child);
    }
    return count;
}

// --- Optimisation ------------------------------------------------------------------------

void COctree::OptimizeStaticObjects()
{
    if (!m_pRoot)
        return;
    constexpr uint32_t kCandidateFlags = kBoundedStatic | kBoundedRenderable;
    ObjectList candidates;
    // The containers themselves are not asked for here; MakeSkeleton passes true to get them.
    CollectAll(&candidates, kCandidateFlags, false);
    // Objects with a physics body stay in the nodes; objects a container
    // already holds stay in theirs.
    std::erase_if(candidates,
                  [](const CBoundedObject* object)
                  {
                      return (object->GetFlags() & (kBoundedPhysicsBody | kBoundedInBSPContainer |
                                                    kBoundedBSPContainer)) != 0;
                  });
    if (candidates.size() > size_t(kMaxBSPContainerObjects))
    {
        // Beyond this the container's 16-bit references cannot name every
        // object: the objects stay where they are.
        DebugPrintf("COctree::OptimizeStaticObjects: %d objects - more than a BSP container can "
                    "hold (%d), none moved\n",
                    int(candidates.size()), int(kMaxBSPContainerObjects));
    }
    else if (candidates.size() >= 2)
    {
        // The candidates leave the nodes before the container goes in, so that they are reached
        // through the container alone and not a second time from a cell.
        for (CBoundedObject* object : candidates)
            Remove(object);
        auto* container = new CStaticBSPContainer;
        container->Build(candidates, kCandidateFlags, kBoundedPhysicsBody);
        // Collected before the container is inserted, so the printed total is the moved objects
        // plus those that stayed, without the container.
        ObjectList remaining;
        QueryBox(m_pRoot->m_Box, &remaining, 0);
        Insert(container, false);
        DebugPrintf("COctree::OptimizeStaticObjects: %d of %d objects moved into BSP container!\n",
                    int(candidates.size()), int(candidates.size() + remaining.size()));
    }

    int counts[4] = {int(CountNodes()), 0, 0, 0};
    // One pass can make room for another. If child 0 holds 8 objects, one of them shared with
    // child 1, it stays at a count of 8; when child 1 then gives up its objects, child 0 drops to
    // 7, which only the next pass sees.
    for (int pass = 1; pass <= 3; ++pass)
    {
        m_pRoot->Collapse(m_Parameters.m_CollapseObjectCount, m_Parameters.m_DynamicDepthLimit);
        counts[pass] = int(CountNodes());
    }
    DebugPrintf("%i, %i, %i, %i Nodes.\n", counts[0], counts[1], counts[2], counts[3]);
}

// --- The skeleton ------------------------------------------------------------------------

std::unique_ptr<COctreeSkeleton> COctree::MakeSkeleton(const uint8_t digest[16])
{
    if (!m_pRoot)
        return nullptr;
    auto record = std::make_unique<COctreeSkeleton>();
    if (digest)
        std::memcpy(record->m_Digest, digest, sizeof(record->m_Digest));
    record->m_RootBox = m_pRoot->m_Box;
    record->m_StaticDepthLimit = m_Parameters.m_StaticDepthLimit;
    record->m_DynamicSizeDepthLimit = m_Parameters.m_DynamicSizeDepthLimit;
    record->m_DynamicDepthLimit = m_Parameters.m_DynamicDepthLimit;
    record->m_CollapseObjectCount = m_Parameters.m_CollapseObjectCount;
    // Pre-order: a node, then its children's subtrees in child order.
    std::vector<const COctreeNode*> pending = {m_pRoot};
    while (!pending.empty())
    {
        const COctreeNode* node = pending.back();
        pending.pop_back();
        uint32_t mask = 0;
        // Children are pushed from 7 down to 0 so that the lowest is popped first and its whole
        // subtree is recorded before the next sibling. Children 1 and 4 give mask 0x12, with child
        // 1's subtree first.
        for (int i = 7; i >= 0; --i)
            if (node->m_pChildren[i])
            {
                mask |= 1u << i;
                pending.push_back(node->m_pChildren[i]);
            }
        record->m_Nodes.push_back({node->m_NodeWord | COctreeNode::kSkeleton, mask});
    }
    record->m_NodeCount = uint32_t(record->m_Nodes.size());

    ObjectList containers;
    // All static objects come back, containers included; the cast below picks out the BSP
    // containers. The record only borrows these pointers.
    CollectAll(&containers, kBoundedStatic, true);
    for (CBoundedObject* object : containers)
        if (auto* container = dynamic_cast<CStaticBSPContainer*>(object))
            record->m_Containers.push_back(container);
    return record;
}

void COctree::BuildFromSkeleton(COctreeSkeleton& record)
{
    // Checked before anything is touched, so a refused record leaves the present tree as it was.
    if (!IsSoundShape(record) || !IsDepthParameter(record.m_StaticDepthLimit) ||
        !IsDepthParameter(record.m_DynamicSizeDepthLimit) ||
        !IsDepthParameter(record.m_DynamicDepthLimit))
    {
        DebugPrintf("COctree::BuildFromSkeleton: the skeleton is not a sound tree - not used\n");
        return;
    }
    ObjectList objects;
    // The objects must be gathered before Clear, which takes them out of the nodes without
    // deleting them.
    CollectAll(&objects, 0, false);
    Clear();

    // The stamp counter runs on (not back to 0): the objects keep the stamps
    // of earlier queries, which a restarted counter would meet again.
    m_Parameters.m_StaticDepthLimit = record.m_StaticDepthLimit;
    m_Parameters.m_DynamicSizeDepthLimit = record.m_DynamicSizeDepthLimit;
    m_Parameters.m_DynamicDepthLimit = record.m_DynamicDepthLimit;
    m_Parameters.m_CollapseObjectCount = record.m_CollapseObjectCount;
    m_SkeletonNodeCount = record.m_NodeCount;
    // Allocated once at full size and not resized afterwards, so the child and parent pointers
    // into the pool stay valid.
    m_pSkeletonPool = std::make_unique<COctreeNode[]>(m_SkeletonNodeCount);
    COctreeNode* pool = m_pSkeletonPool.get();

    m_pRoot = &pool[0];
    m_pRoot->InitRoot(record.m_RootBox);
    // InitRoot makes the root a leaf, so the recorded word has to be written after it.
    m_pRoot->m_NodeWord = record.m_Nodes[0].m_NodeWord | COctreeNode::kSkeleton;
    const CVector3 size = record.m_RootBox.max - record.m_RootBox.min;
    m_RootSize = size;
    // A flat axis gets an inverse of 0 instead of a division by zero; an extent of 200 gives
    // 0.005.
    m_InvRootSize = {size.x > 0.0f ? 1.0f / size.x : 0.0f, size.y > 0.0f ? 1.0f / size.y : 0.0f,
                     size.z > 0.0f ? 1.0f / size.z : 0.0f};

    // Depth is at most 255 (checked), so the recursion is bounded.
    uint32_t next = 1;
    const std::function<void(COctreeNode*, uint32_t)> shape = [&](COctreeNode* node, uint32_t entry)
    {
        const uint32_t mask = record.m_Nodes[entry].m_ChildMask;
        for (int i = 0; i < 8; ++i)
        {
            if ((mask >> i & 1) == 0)
                continue;
            // The entry number is kept in a local because the recursion advances next through the
            // child's whole subtree. No bounds check is needed here: IsSoundShape has walked the
            // same masks in the same order.
            const uint32_t childEntry = next++;
            COctreeNode* child = node->CreateChild(i, &pool[childEntry]);
            // Written after CreateChild so that the depth and leaf bit are those of the table.
            child->m_NodeWord = record.m_Nodes[childEntry].m_NodeWord | COctreeNode::kSkeleton;
            shape(child, childEntry);
        }
    };
    shape(m_pRoot, 0);

    for (CStaticBSPContainer* container : record.m_Containers)
        Insert(container, false);
    // The octree holds them now; the level deletes them with its objects.
    record.m_bOwnsContainers = false;
    // The static flag decides between the two kinds of storage, so each object is registered again
    // as the kind its flags state.
    for (CBoundedObject* object : objects)
        Insert(object, (object->GetFlags() & kBoundedStatic) == 0);
}

// One routine serves both directions, so the field order cannot differ between them. A failed read
// may already have replaced the header fields and the node table, but it leaves the record's
// container list as it was.
bool COctree::Serialize(COctreeSkeleton& record, IByteStream& stream, bool writing)
{
    using namespace stream_fields;
    int32_t version = COctreeSkeleton::kVersion;
    // The version is the first field, so a record of another version is refused before anything
    // else is read.
    if (!Int32(stream, version, writing) || version != COctreeSkeleton::kVersion)
        return false;
    if (writing)
    {
        if (!stream.WriteBytes(record.m_Digest, sizeof(record.m_Digest)))
            return false;
    }
    else if (stream.ReadBytes(record.m_Digest, sizeof(record.m_Digest)) != sizeof(record.m_Digest))
        return false;

    uint32_t nodeCount = writing ? uint32_t(record.m_Nodes.size()) : 0;
    uint32_t params[4] = {record.m_StaticDepthLimit, record.m_DynamicSizeDepthLimit,
                          record.m_DynamicDepthLimit, record.m_CollapseObjectCount};
    if (!Box(stream, record.m_RootBox, writing) || !Word32(stream, nodeCount, writing))
        return false;
    for (uint32_t& p : params)
        if (!Word32(stream, p, writing))
            return false;
    if (!writing)
    {
        // The table is sized from the count only once the bytes are there;
        // the parameters become node depths, which have eight bits.
        if (int32_t(nodeCount) < 1 || !Fits(stream, nodeCount, 8) || !IsDepthParameter(params[0]) ||
            !IsDepthParameter(params[1]) || !IsDepthParameter(params[2]))
            return false;
        record.m_NodeCount = nodeCount;
        record.m_StaticDepthLimit = params[0];
        record.m_DynamicSizeDepthLimit = params[1];
        record.m_DynamicDepthLimit = params[2];
        record.m_CollapseObjectCount = params[3];
        record.m_Nodes.clear();
        // With an unknown stream size the count is unproven, so nothing is reserved; the table
        // grows by one for each entry read, and a short stream ends the loop.
        if (stream.IsSizeKnown())
            record.m_Nodes.reserve(nodeCount);
    }
    for (uint32_t i = 0; i < nodeCount; ++i)
    {
        COctreeSkeleton::Entry entry = writing ? record.m_Nodes[i] : COctreeSkeleton::Entry{};
        if (!Word32(stream, entry.m_NodeWord, writing) ||
            !Word32(stream, entry.m_ChildMask, writing))
            return false;
        if (!writing)
            record.m_Nodes.push_back(entry);
    }
    // The shape is checked before the first container is allocated, so this refusal has nothing to
    // free.
    if (!writing && !IsSoundShape(record))
        return false;

    uint32_t containerCount = writing ? uint32_t(record.m_Containers.size()) : 0;
    if (!Word32(stream, containerCount, writing))
        return false;
    if (writing)
    {
        for (CStaticBSPContainer* container : record.m_Containers)
            if (!container->Serialize(stream, true))
                return false;
        return true;
    }
    // At no less than 52 bytes each, 100 containers need at least 5200 bytes; a larger count than
    // the stream can hold is refused before the loop allocates.
    if (int32_t(containerCount) < 0 || !Fits(stream, containerCount, kSmallestContainerRecord))
        return false;
    std::vector<CStaticBSPContainer*> read;
    bool ok = true;
    for (uint32_t i = 0; i < containerCount && ok; ++i)
    {
        auto* container = new CStaticBSPContainer;
        // Listed before it is read, so that the clean-up below also deletes the container whose
        // reading failed.
        read.push_back(container);
        ok = container->Serialize(stream, false);
    }
    if (!ok)
    {
        for (CStaticBSPContainer* container : read)
            delete container;
        return false;
    }
    // The old containers are released only once all new ones have been read, and only if the
    // record owned them; borrowed ones belong elsewhere.
    if (record.m_bOwnsContainers)
        for (CStaticBSPContainer* container : record.m_Containers)
            delete container;
    record.m_Containers = std::move(read);
    record.m_bOwnsContainers = true;
    return true;
}
