#pragma once

#include "core/math/BoundedBase.h"
#include "level/visibility/SBContainerObject.h"
#include "mesh/FaceBoxTree.h"

#include <cstdint>
#include <memory>
#include <vector>

class IByteStream;

// A node of a container: its test box (with the hint bytes of the visibility
// tests), then two child references. A reference below the container's inner
// node count names a node; one at or above it names object (reference -
// inner node count).
struct BSPNode : CBoundedBase
{
    uint16_t m_Children[2] = {0, 0};
};

// The working node of construction (the mesh face trees' node, built by
// CalculateBSPTreeBottomUp): parent, children, object index (-1 for an
// inner node), leaf count, box and size (the sum of the box's extents).
using BSPBuildNode = FaceBoxNode;

// Child references are 16-bit: an object reference is at most
// 2 * objects - 2, so a container holds at most this many objects.
constexpr int32_t kMaxBSPContainerObjects = 32768;

// Packs many static objects of a level into one bounded object holding a
// compact binary tree of boxes. The octree stores it at its root and passes
// its queries in. A container read from the level's cache holds placeholders
// (flagged 0x80000010) with the saved bounds until the real objects are
// inserted again and claim them.
//
// A container owns the objects it holds, except those flagged
// kBoundedOwnedElsewhere (its placeholders among them), and deletes them
// when destroyed.
class CStaticBSPContainer : public CSBContainerObject
{
public:
    CStaticBSPContainer();
    ~CStaticBSPContainer() override;

    // Builds the tree over the objects (at least two, at most
    // kMaxBSPContainerObjects; otherwise false and nothing changes). The
    // objects become held: flagged kBoundedInBSPContainer and registered.
    bool Build(const std::vector<CBoundedObject*>& objects, uint32_t requiredFlags,
               uint32_t excludedFlags);

    // Every held object sharing a bit with mask; mask 0 gives every held
    // object but the unclaimed placeholders.
    void CollectAll(ObjectList* list, uint32_t mask) override;
    // The held objects (mask 0, or sharing a bit with mask) whose bounds
    // overlap box, touching included. Node 0's box is not tested: the caller
    // has tested the container's bounds.
    void QueryBox(const CBox& box, ObjectList* list, uint32_t mask) override;
    // The held objects the query tree accepts. A mask whose bits every held
    // object carries (the required flags) tests no object flags.
    void QueryVisible(CVisQueryNode* root, ObjectList* list, uint32_t mask) override;
    // Node boxes in yellow, unclaimed placeholders in red.
    void DebugDraw(CRenderContext& context) override;
    // Binds an object being inserted to the placeholder saved at its bounds
    // (each corner within 0.02); true when bound.
    bool TryClaim(CBoundedObject* object) override;

    // Writes the record, or reads one into this (new, empty) container. A
    // record is refused (false, the container unchanged) unless its version
    // is 3, its counts fit the bytes, it has nodes, and every child
    // reference names an object or a later node.
    bool Serialize(IByteStream& stream, bool writing);

    const std::vector<BSPNode>& GetNodes() const { return m_Nodes; }
    const std::vector<CBoundedObject*>& GetObjects() const { return m_Objects; }
    int32_t GetInnerNodeCount() const { return m_InnerNodeCount; }
    uint32_t GetRequiredFlags() const { return m_RequiredFlags; }
    uint32_t GetExcludedFlags() const { return m_ExcludedFlags; }
    uint32_t GetUnusedPlaceholderCount() const { return m_UnusedPlaceholders; }

    static constexpr float kClaimDistanceSquared = 0.0004f;
    static constexpr float kLoadedBoundsMargin = 0.02f;

private:
    // Appends every object below node (mask as QueryBox) on top of the
    // traversal stack's current entries.
    void CollectBelow(uint32_t node, ObjectList& list, uint32_t mask);
    bool IsNodeRef(uint32_t ref) const { return ref < uint32_t(m_InnerNodeCount); }
    CBoundedObject* ObjectOf(uint32_t ref) const
    {
        return m_Objects[ref - uint32_t(m_InnerNodeCount)];
    }

    std::vector<BSPNode> m_Nodes;
    std::vector<CBoundedObject*> m_Objects;
    int32_t m_InnerNodeCount = -1;
    uint32_t m_RequiredFlags = 0;
    uint32_t m_ExcludedFlags = 0;
    std::vector<uint32_t> m_Stack;
    std::unique_ptr<CBoundedObject[]> m_pPlaceholders;
    uint32_t m_PlaceholderCount = 0;
    uint32_t m_UnusedPlaceholders = 0;
};
