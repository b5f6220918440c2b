#pragma once

#include "physics/shapes/CollisionShape.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

// A container that keeps an implicit, complete tree of boxes over its
// children (the leaves, in GetChild order). Inner nodes are stored level by
// level: level L holds indices 2^L - 1 .. 2^(L+1) - 2, and the node at
// offset k has children 2k and 2k + 1 one level down. Leaves past the last
// child repeat it, and no walk enters a subtree made only of repeats.
class CBaseBSPContainerShape : public CContainerShapeBase
{
public:
    CBaseBSPContainerShape();

    // The container update, then the tree over the children as they are.
    void UpdateTransform(const CXForm& transform) override;
    void GatherShapes(const CBox& box, std::vector<OMCollisionShape*>& list) override;
    // Segment walks (kQueryLong) go best-first through the tree; other
    // queries test the leaves around the query's box.
    bool Intersect(GenericIntersection& query) override;
    bool TestContact(const CVector3& point, const OwnerReference& owner,
                     CHitRecord& contact) override;
    // The bounds, the boxes of the debug level (held digit keys choose it
    // while engine debugging is on), then every child.
    void DebugRender(CRenderContext& context, CColor colour) override;

    // Builds the node boxes over the current children; the bounds become
    // the root's box (the only child's bounds, zero without children).
    void BuildTree();

    int32_t GetDepth() const { return m_Depth; }
    int32_t GetInnerNodeCount() const { return m_InnerNodeCount; }
    const CBox& GetNodeBox(int32_t index) const { return m_NodeBoxes[size_t(index)]; }

    // The process-wide level the debug drawing shows.
    static int32_t GetDebugLevel();
    static void SetDebugLevel(int32_t level);

protected:
    // Visits the offsets of the leaves whose boxes overlap the box
    // (touching counts), as the tree was last built.
    // Right subtrees first (the order the gathers have always had).
    template <typename Visit>
    void WalkLeafOffsets(const CBox& box, Visit visit);

private:
    // The box of a child entry: a node box, or a leaf's bounds (as the tree
    // was built) at the leaf level.
    const CBox& EntryBox(uint32_t offset, int32_t level);
    // The leaves overlapping the box, gathered as leaves (not opened).
    void CollectLeaves(const CBox& box, std::vector<OMCollisionShape*>& list);
    bool IntersectSegment(GenericIntersection& query);

    std::vector<CBox> m_NodeBoxes;
    // The leaves' bounds as the tree was built over them, side by side so
    // that walks read no leaf until they reach it.
    std::vector<CBox> m_LeafBoxes;
    int32_t m_Depth = 0;
    int32_t m_InnerNodeCount = 0;
};

// Whether two boxes overlap (touching counts), as CBox::Overlaps answers,
// with every comparison made: a walk's tests then cost no mispredicted
// branches.
inline bool BoxTreeOverlap(const CBox& a, const CBox& b)
{
    return !((b.min.x > a.max.x) | (b.max.x < a.min.x) | (b.min.y > a.max.y) | (b.max.y < a.min.y) |
             (b.min.z > a.max.z) | (b.max.z < a.min.z));
}

// A walk's query box, tested against the tree's boxes as BoxTreeOverlap
// tests them (touching counts, NaN fields never exclude). With SSE each test
// is two loads, two four-wide comparisons and a mask.
class BoxTreeQuery
{
public:
    explicit BoxTreeQuery(const CBox& box)
#if defined(__SSE2__)
        : m_Max(_mm_setr_ps(box.max.x, box.max.y, box.max.z, kInfinity)),
          m_Min(_mm_setr_ps(-kInfinity, box.min.x, box.min.y, box.min.z))
#else
        : m_Box(box)
#endif
    {
    }

    bool Overlaps(const CBox& node) const
    {
#if defined(__SSE2__)
        // (min.x, min.y, min.z, max.x) above the query's maximum, and
        // (min.z, max.x, max.y, max.z) below its minimum; the lanes that
        // compare against an infinity are never set.
        const __m128 low = _mm_loadu_ps(&node.min.x);
        const __m128 high = _mm_loadu_ps(&node.min.z);
        return _mm_movemask_ps(_mm_or_ps(_mm_cmpgt_ps(low, m_Max), _mm_cmplt_ps(high, m_Min))) == 0;
#else
        return BoxTreeOverlap(node, m_Box);
#endif
    }

private:
#if defined(__SSE2__)
    static_assert(sizeof(CBox) == 6 * sizeof(float), "a box is its six floats, min then max");
    static constexpr float kInfinity = __builtin_huge_valf();
    __m128 m_Max;
    __m128 m_Min;
#else
    CBox m_Box;
#endif
};

template <typename Visit>
void CBaseBSPContainerShape::WalkLeafOffsets(const CBox& box, Visit visit)
{
    const BoxTreeQuery query(box);
    // The children now, within those the tree was built over.
    const uint32_t n = std::min(GetChildCount(), uint32_t(m_LeafBoxes.size()));
    if (n == 0)
        return;
    if (m_Depth == 0)
    {
        if (query.Overlaps(m_LeafBoxes[0]))
            visit(0u);
        return;
    }
    if (!query.Overlaps(m_NodeBoxes[0]))
        return;
    // A small tree's node and leaf boxes (a polygon-soup bowl's are 6 KB)
    // are asked for all at once: the walk's tests depend on one another, so
    // boxes fetched one by one would each be waited for in turn.
    if (n <= 256)
    {
        const char* bytes = reinterpret_cast<const char*>(m_NodeBoxes.data());
        const size_t size = m_NodeBoxes.size() * sizeof(CBox);
#pragma GCC unroll 4
        for (size_t at = 64; at < size; at += 64)
            __builtin_prefetch(bytes + at);
        bytes = reinterpret_cast<const char*>(m_LeafBoxes.data());
        const size_t leafSize = size_t(n) * sizeof(CBox);
#pragma GCC unroll 4
        for (size_t at = 0; at < leafSize; at += 64)
            __builtin_prefetch(bytes + at);
    }
    // Inner nodes go by their place in the level-by-level order: node h has
    // children 2h + 1 and 2h + 2, side by side, and the children of the
    // last inner level are the leaves 2h + 1 - inner and 2h + 2 - inner.
    // A depth-first walk holds at most one entry a level besides the one it
    // works on; the depth is at most 32 (leaf counts are 32-bit), so the
    // stack lives on the machine stack and nested walks share nothing.
    const auto inner = uint32_t(m_InnerNodeCount);
    const uint32_t lastLeaf = n - 1;
    uint32_t stack[66];
    int32_t top = 0;
    stack[top++] = 0;
    while (top > 0)
    {
        const uint32_t left = 2 * stack[--top] + 1;
        // A left child exists whenever its parent does; a right child whose
        // first leaf lies past the last child heads a subtree of repeated
        // leaves and is never entered.
        if (left >= inner)
        {
            const uint32_t leaf = left - inner;
            if (leaf < lastLeaf && query.Overlaps(m_LeafBoxes[leaf + 1]))
                visit(leaf + 1);
            if (query.Overlaps(m_LeafBoxes[leaf]))
                visit(leaf);
            continue;
        }
        const uint32_t right = left + 1;
        // The right child's level, its place within that level, and the
        // last place whose subtree starts at a real leaf.
        const int32_t level = 31 - __builtin_clz(right + 1);
        const uint32_t place = right + 1 - (1u << level);
        const bool rightExists = place <= lastLeaf >> (m_Depth - level);
        const CBox* boxes = &m_NodeBoxes[left];
        // The right one goes on last, so it is visited first.
        if (query.Overlaps(boxes[0]))
            stack[top++] = left;
        if (rightExists && query.Overlaps(boxes[1]))
            stack[top++] = right;
    }
}

// The box-tree container that owns its children and orders them so that
// neighbouring leaves lie close together.
class CBSPContainerShape : public CBaseBSPContainerShape
{
public:
    // Takes ownership of the shapes (null entries are not allowed).
    CBSPContainerShape(OMCollisionShape* const* children, uint32_t count);
    ~CBSPContainerShape() override;

    uint32_t GetChildCount() override { return uint32_t(m_Children.size()); }
    OMCollisionShape* GetChild(uint32_t index) override { return m_Children[m_Order[index]]; }
    // Places every child, then orders and builds again.
    void UpdateTransform(const CXForm& transform) override;

private:
    void Rebuild();

    std::vector<OMCollisionShape*> m_Children;
    std::vector<int32_t> m_Order;
};

// The box trees' scratch: records of reusable arrays, each taken by one
// walk at a time, so that walks nested inside other walks on the same
// thread take records of their own and no walk allocates once warm.
template <typename Entry>
class CScratchPool
{
public:
    struct Record
    {
        const void* m_pOwner = nullptr;
        std::vector<Entry> m_Items;
    };

    // The first free record, or a new one.
    Record& Acquire(const void* owner)
    {
        for (auto& record : m_Records)
        {
            if (!record->m_pOwner)
            {
                record->m_pOwner = owner;
                return *record;
            }
        }
        m_Records.push_back(std::make_unique<Record>());
        m_Records.back()->m_pOwner = owner;
        return *m_Records.back();
    }
    static void Release(Record& record)
    {
        record.m_pOwner = nullptr;
        record.m_Items.clear();
    }
    void Clear() { m_Records.clear(); }
    size_t GetRecordCount() const { return m_Records.size(); }

private:
    std::vector<std::unique_ptr<Record>> m_Records;
};

// Frees the three scratch pools (the physics world does on destruction).
void DestroyBoxTreePools();
// How many records the pools hold now: stacks, lists, heaps.
void GetBoxTreePoolSizes(size_t& stacks, size_t& lists, size_t& heaps);
