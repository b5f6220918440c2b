/*
 * Packs static objects into a binary tree of boxes stored as a flat node array, answers box and
 * visibility queries by walking it, and saves and reloads its shape. Build makes the tree from
 * live objects; Serialize, when reading, restores the nodes with placeholders in the object slots,
 * and TryClaim later swaps real objects into those slots. The walks share one numbering: a
 * reference below the inner node count is a node, and the rest index m_Objects after subtracting
 * that count. The order of m_Objects must therefore not change once nodes exist. QueryBox and
 * CollectBelow share m_Stack, while QueryVisible keeps its own list of steps.
 */
#include "level/visibility/StaticBSPContainer.h"

#include "core/Profiler.h"
#include "core/math/Color.h"
#include "level/visibility/StreamFields.h"
#include "level/visibility/VisQueryNode.h"
#include "mesh/GeometryProcessing.h"
#include "platform/DebugPrint.h"
#include "render/RenderContext.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t kContainerFlags = kBoundedStatic | kBoundedBSPContainer;
constexpr uint32_t kPlaceholderFlags = kBoundedOwnedElsewhere | kBoundedContainerPlaceholder;
constexpr int32_t kRecordVersion = 3;
// Six 4-byte floats of a box. This and the node size below must match what Serialize moves per
// record, since the reader checks its counts against the remaining bytes with them.
constexpr uint32_t kObjectRecordBytes = 24;
// A 24-byte box plus two 2-byte child references. It is the stored size, not sizeof(BSPNode),
// which also covers the hint bytes.
constexpr uint32_t kNodeRecordBytes = 28;

// Mask 0 passes everything here, unclaimed placeholders included, whereas CollectAll leaves them
// out for mask 0.
bool PassesMask(const CBoundedObject* object, uint32_t mask)
{
    return mask == 0 || (object->GetFlags() & mask) != 0;
}

} // namespace

// --- The container -----------------------------------------------------------------------

CStaticBSPContainer::CStaticBSPContainer()
{
    SetFlags(kContainerFlags);
}

CStaticBSPContainer::~CStaticBSPContainer()
{
    // This loop reads flags through pointers that may lead into the placeholder array, so the
    // array is released only after it. Placeholders carry kBoundedOwnedElsewhere and so are not
    // deleted one by one.
    for (CBoundedObject* object : m_Objects)
    {
        if (!object)
            continue;
        // Objects owned elsewhere live on after the container, so they must not keep saying that
        // they are held by one.
        object->SetFlagBits(kBoundedRegistered | kBoundedInBSPContainer, false);
        if ((object->GetFlags() & kBoundedOwnedElsewhere) == 0)
            delete object;
    }
    // The array exists only while some placeholder is unclaimed: TryClaim frees it with the last
    // claim, and a container made by Build has none.
    if (m_pPlaceholders)
        DebugPrintf("Warning! Container contains %d (out of %d) unused proxy leaves -- It may be "
                    "out of date!\n",
                    int(m_UnusedPlaceholders), int(m_Objects.size()));
    m_Objects.clear();
    m_pPlaceholders.reset();
}

bool CStaticBSPContainer::Build(const std::vector<CBoundedObject*>& objects, uint32_t requiredFlags,
                                uint32_t excludedFlags)
{
    const int32_t count = int32_t(std::min<size_t>(objects.size(), size_t(INT32_MAX)));
    // A tree over n objects has n - 1 inner nodes, so fewer than two objects would leave no node 0
    // for the walks and for m_Box.
    if (count < 2)
        return false;
    // With 32768 objects there are 32767 inner nodes, and the last object gets reference 32767 +
    // 32767 = 65534, which still fits 16 bits. The test uses the unclamped size.
    if (objects.size() > size_t(kMaxBSPContainerObjects))
    {
        DebugPrintf("CStaticBSPContainer::Build: %d objects - a container holds at most %d\n",
                    count, int(kMaxBSPContainerObjects));
        return false;
    }
    std::vector<CBox> boxes;
    boxes.reserve(objects.size());
    for (const CBoundedObject* object : objects)
        boxes.push_back(object->GetBounds());
    std::vector<BSPBuildNode> tree;
    {
        CProfileSection section("CalculateBSPTreeBottomUp", kProfileLoading);
        CalculateBSPTreeBottomUp(boxes.data(), count, tree);
    }

    m_Objects = objects;
    m_InnerNodeCount = count - 1;
    m_Nodes.clear();
    m_Nodes.reserve(size_t(m_InnerNodeCount));
    // Pre-order, without recursion: an inner child is converted as soon as
    // it is reached, left before right.
    struct Pending
    {
        int32_t m_Build;
        int32_t m_Slot; // node index * 2 + side of the reference to fill, -1 for the root
    };
    // The root is the last node of the bottom-up tree. A node's final index is unknown until it is
    // popped, so each entry carries the slot to patch: slot 7 means node 3 (7 / 2), side 1 (7 %
    // 2).
    std::vector<Pending> pending = {{int32_t(tree.size()) - 1, -1}};
    while (!pending.empty())
    {
        const Pending p = pending.back();
        pending.pop_back();
        const uint16_t index = uint16_t(m_Nodes.size());
        BSPNode node;
        node.m_Box = tree[size_t(p.m_Build)].m_Box;
        m_Nodes.push_back(node);
        if (p.m_Slot >= 0)
            m_Nodes[size_t(p.m_Slot / 2)].m_Children[p.m_Slot % 2] = index;
        const BSPBuildNode& b = tree[size_t(p.m_Build)];
        const int32_t children[2] = {b.m_Left, b.m_Right};
        // The right side is pushed first so that the left is popped first. Parents thus get lower
        // indices than their children, an order the reader in Serialize insists on.
        for (int side = 1; side >= 0; --side)
        {
            const BSPBuildNode& child = tree[size_t(children[side])];
            // A leaf needs no node of its own; its reference is the item shifted past the inner
            // nodes. With 3 objects there are 2 inner nodes, so item 0 becomes reference 2 and
            // item 2 becomes reference 4.
            if (child.m_Item >= 0)
                m_Nodes[index].m_Children[side] = uint16_t(m_InnerNodeCount + child.m_Item);
            else
                pending.push_back({children[side], int32_t(index) * 2 + side});
        }
    }

    m_RequiredFlags = requiredFlags;
    m_ExcludedFlags = excludedFlags;
    // Starts from the fixed container bits instead of the old flags, so bits gathered from earlier
    // objects do not linger; only the container's own registered bit is carried over.
    uint32_t flags = kContainerFlags | (GetFlags() & kBoundedRegistered);
    // The container gathers what its objects are, but not who owns them:
    // it is the level's own whatever its objects' owners.
    for (CBoundedObject* object : m_Objects)
    {
        // The object's flags are read before the next line marks it as held, so that mark does not
        // spread to the container.
        flags |= object->GetFlags() & ~(kBoundedRegistered | kBoundedOwnedElsewhere);
        object->SetFlagBits(kBoundedInBSPContainer | kBoundedRegistered, true);
    }
    SetFlags(flags);
    m_Box = m_Nodes[0].m_Box;
    return true;
}

// --- Queries -----------------------------------------------------------------------------

void CStaticBSPContainer::CollectAll(ObjectList* list, uint32_t mask)
{
    if (!list)
        return;
    for (CBoundedObject* object : m_Objects)
    {
        if (!object)
            continue;
        const uint32_t flags = object->GetFlags();
        if (mask == 0 ? (flags & kBoundedContainerPlaceholder) == 0 : (flags & mask) != 0)
            list->push_back(object);
    }
}

void CStaticBSPContainer::QueryBox(const CBox& box, ObjectList* list, uint32_t mask)
{
    if (!list || m_Nodes.empty())
        return;
    // Entries below base belong to a walk already in progress; this one stops at base and leaves
    // them untouched.
    const size_t base = m_Stack.size();
    m_Stack.push_back(0);
    while (m_Stack.size() > base)
    {
        const BSPNode& node = m_Nodes[m_Stack.back()];
        m_Stack.pop_back();
        for (uint16_t ref : node.m_Children)
        {
            if (IsNodeRef(ref))
            {
                // A node is tested before it is pushed, so whatever is popped already overlaps the
                // box, apart from node 0, which the caller vouches for.
                if (m_Nodes[ref].m_Box.Overlaps(box))
                    m_Stack.push_back(ref);
                continue;
            }
            CBoundedObject* object = ObjectOf(ref);
            if (PassesMask(object, mask) && object->GetBounds().Overlaps(box))
                list->push_back(object);
        }
    }
}

// Takes a whole subtree without box tests. QueryVisible calls it once the query tree has settled
// the answer for the start node, so only the mask still matters.
void CStaticBSPContainer::CollectBelow(uint32_t start, ObjectList& list, uint32_t mask)
{
    const size_t base = m_Stack.size();
    m_Stack.push_back(start);
    while (m_Stack.size() > base)
    {
        const BSPNode& node = m_Nodes[m_Stack.back()];
        m_Stack.pop_back();
        for (uint16_t ref : node.m_Children)
        {
            if (IsNodeRef(ref))
                m_Stack.push_back(ref);
            else if (PassesMask(ObjectOf(ref), mask))
                list.push_back(ObjectOf(ref));
        }
    }
}

void CStaticBSPContainer::QueryVisible(CVisQueryNode* root, ObjectList* list, uint32_t mask)
{
    if (!root || !list || m_Nodes.empty())
        return;
    // When the required flags cover the whole mask, testing objects would tell nothing new: with
    // required 0x6, mask 0x2 gives filter 0, but mask 0xA keeps filter 0xA. TryClaim enforces the
    // required flags; Build takes them on its caller's word.
    const uint32_t filter = (mask & m_RequiredFlags) == mask ? 0u : mask;
    // Must be matched by the pop at the end, so do not return from inside the walk.
    const size_t scope = PushQueryCacheScope();

    // Entries of the walk: a reference to look at, or (kLeave) a node whose
    // subtree is done, whose log position is then restored.
    struct Step
    {
        uint32_t m_Ref;
        size_t m_Position;
        bool m_bLeave;
    };
    std::vector<Step> steps;
    // Child 1 goes on first, so child 0 and its whole subtree are handled before it.
    const auto pushChildren = [&](const BSPNode& node)
    {
        steps.push_back({node.m_Children[1], 0, false});
        steps.push_back({node.m_Children[0], 0, false});
    };
    // Node 0 is not evaluated; the walk begins with its children, as the container's own bounds
    // stand for it.
    pushChildren(m_Nodes[0]);
    while (!steps.empty())
    {
        // Copied, not referenced: the pushes below may reallocate the list.
        const Step step = steps.back();
        steps.pop_back();
        if (step.m_bLeave)
        {
            ResetQueryCacheLog(step.m_Position);
            continue;
        }
        if (!IsNodeRef(step.m_Ref))
        {
            CBoundedObject* object = ObjectOf(step.m_Ref);
            if (filter != 0 && (object->GetFlags() & filter) == 0)
                continue;
            SetQueryTestBox(object);
            SetQueryCacheFlags(false, true);
            if (root->Evaluate())
                list->push_back(object);
            continue;
        }
        BSPNode& node = m_Nodes[step.m_Ref];
        // Taken before the test, so that restoring it drops whatever evaluating this node and its
        // subtree adds to the log.
        const size_t position = GetQueryCacheLogSize();
        SetQueryTestBox(&node);
        SetQueryCacheFlags(true, true);
        if (!root->Evaluate())
        {
            ResetQueryCacheLog(position);
            continue;
        }
        // The node's box settles the query for everything inside it, so the subtree is collected
        // without evaluating its nodes or objects.
        if (root->m_Cache == 1)
        {
            CollectBelow(step.m_Ref, *list, filter);
            ResetQueryCacheLog(position);
            continue;
        }
        // Pushed beneath the children, so it comes up only after both subtrees are done. Until
        // then their tests run with this node's log entries in place.
        steps.push_back({step.m_Ref, position, true});
        pushChildren(node);
    }
    PopQueryCacheScope(scope);
}

void CStaticBSPContainer::DebugDraw(CRenderContext& context)
{
    constexpr CColor kYellow = {0, 255, 255, 255}; // blue, green, red, alpha
    constexpr CColor kRed = {0, 0, 255, 255};
    for (const BSPNode& node : m_Nodes)
        context.DrawDebugBox(node.m_Box, kYellow.GetWord());
    for (const CBoundedObject* object : m_Objects)
        if (object && (object->GetFlags() & kBoundedContainerPlaceholder))
            context.DrawDebugBox(object->GetBounds(), kRed.GetWord());
}

// Looks up placeholders overlapping the object's bounds, takes the first whose two corners match
// closely, and puts the object in its slot. The nodes stay as they are, since their references
// name slots, not objects.
bool CStaticBSPContainer::TryClaim(CBoundedObject* object)
{
    if (!m_pPlaceholders || !object)
        return false;
    const uint32_t flags = object->GetFlags();
    // The object must carry all the required bits and none of the excluded ones: with required 0x3
    // and excluded 0x8, flags 0x7 pass while 0x1 and 0xB do not.
    if ((flags & m_RequiredFlags) != m_RequiredFlags || (flags & m_ExcludedFlags) != 0)
        return false;
    ObjectList found;
    QueryBox(object->GetBounds(), &found, kBoundedContainerPlaceholder);
    const CBox& bounds = object->GetBounds();
    // Objects with equal bounds claim different slots, because a claimed slot no longer holds
    // anything with the placeholder flag.
    for (CBoundedObject* candidate : found)
    {
        if ((candidate->GetFlags() & kBoundedContainerPlaceholder) == 0)
            continue;
        const CBox& saved = candidate->GetBounds();
        // Compares squared distances against 0.02 squared. A corner off by (0.01, 0.01, 0) gives
        // 0.0002 and passes; (0.02, 0.01, 0) gives 0.0005 and fails.
        if ((saved.min - bounds.min).LengthSquared() >= kClaimDistanceSquared ||
            (saved.max - bounds.max).LengthSquared() >= kClaimDistanceSquared)
            continue;
        const ptrdiff_t slot = candidate - m_pPlaceholders.get();
        if (slot < 0 || size_t(slot) >= m_PlaceholderCount)
            continue;
        // The table slot of a placeholder is its index: the reader points
        // slot i at placeholder i.
        object->SetFlagBits(kBoundedRegistered, false);
        m_Objects[size_t(slot)] = object;
        if ((GetFlags() | object->GetFlags()) != GetFlags())
            SetFlags(GetFlags() |
                     (object->GetFlags() & ~(kBoundedRegistered | kBoundedOwnedElsewhere)));
        object->SetFlagBits(kBoundedInBSPContainer | kBoundedRegistered, true);
        // By the last claim no slot points into the array any more, so it can be freed. Later
        // calls then return at the first test.
        if (--m_UnusedPlaceholders == 0)
        {
            m_pPlaceholders.reset();
            m_PlaceholderCount = 0;
        }
        return true;
    }
    return false;
}

// --- The record --------------------------------------------------------------------------

bool CStaticBSPContainer::Serialize(IByteStream& stream, bool writing)
{
    using namespace stream_fields;
    if (writing)
    {
        int32_t version = kRecordVersion;
        int32_t nodeCount = int32_t(m_Nodes.size());
        int32_t objectCount = int32_t(m_Objects.size());
        int32_t inner = m_InnerNodeCount;
        uint32_t required = m_RequiredFlags;
        uint32_t excluded = m_ExcludedFlags;
        if (!Int32(stream, version, true) || !Int32(stream, nodeCount, true) ||
            !Int32(stream, objectCount, true) || !Int32(stream, inner, true) ||
            !Word32(stream, required, true) || !Word32(stream, excluded, true))
            return false;
        // Boxes go out in slot order, because the nodes' object references count on it. An
        // unclaimed placeholder writes its saved bounds again.
        for (CBoundedObject* object : m_Objects)
        {
            CBox box = object ? object->GetBounds() : CBox{};
            if (!Box(stream, box, true))
                return false;
        }
        for (BSPNode& node : m_Nodes)
            if (!Box(stream, node.m_Box, true) || !Word16(stream, node.m_Children[0], true) ||
                !Word16(stream, node.m_Children[1], true))
                return false;
        return true;
    }

    int32_t version = 0, nodeCount = 0, objectCount = 0, inner = 0;
    uint32_t required = 0, excluded = 0;
    // Everything is read into locals first, so a refusal at any point leaves the container as it
    // was, though the stream has moved on.
    if (!Int32(stream, version, false) || version != kRecordVersion)
        return false;
    if (!Int32(stream, nodeCount, false) || !Int32(stream, objectCount, false) ||
        !Int32(stream, inner, false) || !Word32(stream, required, false) ||
        !Word32(stream, excluded, false))
        return false;
    // Counts that cannot be right are refused before anything is sized from
    // them: the walks trust the node array and the references.
    if (nodeCount < 1 || objectCount < 0 || inner != nodeCount ||
        !Fits(stream,
              uint64_t(objectCount) * kObjectRecordBytes + uint64_t(nodeCount) * kNodeRecordBytes,
              1))
        return false;
    std::vector<CBox> bounds;
    std::vector<BSPNode> nodes;
    // With an unknown size the counts have not been checked against real bytes, so the vectors
    // grow only as records arrive.
    if (stream.IsSizeKnown())
    {
        bounds.reserve(size_t(objectCount));
        nodes.reserve(size_t(nodeCount));
    }
    for (int32_t i = 0; i < objectCount; ++i)
    {
        CBox box;
        if (!Box(stream, box, false))
            return false;
        bounds.push_back(box);
    }
    const uint32_t refLimit = uint32_t(nodeCount) + uint32_t(objectCount);
    for (int32_t i = 0; i < nodeCount; ++i)
    {
        BSPNode node;
        if (!Box(stream, node.m_Box, false) || !Word16(stream, node.m_Children[0], false) ||
            !Word16(stream, node.m_Children[1], false))
            return false;
        // A node may refer only to later nodes, which rules out cycles and lets the walks end.
        // With 3 nodes and 4 objects, node 1 may name node 2 or references 3 to 6, but not 0, 1 or
        // 7.
        for (uint16_t ref : node.m_Children)
            if (ref >= refLimit || (ref < uint32_t(nodeCount) && ref <= uint32_t(i)))
                return false;
        nodes.push_back(node);
    }

    // Accepted: the container holds placeholders at the saved bounds.
    for (CBoundedObject* object : m_Objects)
        if (object && (object->GetFlags() & kBoundedOwnedElsewhere) == 0)
        {
            object->SetFlagBits(kBoundedRegistered | kBoundedInBSPContainer, false);
            delete object;
        }
    m_Nodes = std::move(nodes);
    m_InnerNodeCount = inner;
    m_RequiredFlags = required;
    m_ExcludedFlags = excluded;
    m_PlaceholderCount = uint32_t(objectCount);
    m_UnusedPlaceholders = uint32_t(objectCount);
    // Replacing the array frees any earlier placeholders, so the loop above, which reads their
    // flags, has to run first.
    m_pPlaceholders.reset(objectCount > 0 ? new CBoundedObject[size_t(objectCount)] : nullptr);
    m_Objects.assign(size_t(objectCount), nullptr);
    for (int32_t i = 0; i < objectCount; ++i)
    {
        CBoundedObject& placeholder = m_pPlaceholders[size_t(i)];
        placeholder.SetFlags(kPlaceholderFlags);
        placeholder.m_Box = bounds[size_t(i)];
        m_Objects[size_t(i)] = &placeholder;
    }
    m_Box = m_Nodes[0].m_Box;
    // A claiming object may reach almost 0.02 beyond its saved corners, so the outer box is
    // widened by that much to keep such objects within it.
    m_Box.ExpandBy(kLoadedBoundsMargin);
    return true;
}
