#pragma once

#include <cstddef>
#include <cstdint>

class CBoundedBase;
class CPolyhedron;
class CRenderContext;

// A node of a visibility query: a small boolean expression whose leaves test
// a box against a convex polyhedron. Evaluation is hierarchical: a result
// that holds for a whole box (wholly inside or outside a polyhedron) is
// cached on the node and reused for the boxes nested in it, and the cache
// log takes the results back when the traversal leaves that box.
class CVisQueryNode
{
public:
    enum EKind : int32_t
    {
        kHidden = 0,     // constant: not visible
        kVisible = 1,    // constant: visible
        kInside = 2,     // box wholly inside the polyhedron
        kOutside = 3,    // box wholly outside the polyhedron
        kNotInside = 4,  // box not wholly inside (occluder volumes)
        kNotOutside = 5, // box not wholly outside (clip volumes)
        kAnd = 6,        // right evaluated only when left is visible
        kOr = 7,         // right evaluated only when left is not visible
        kXor = 8,
        kEqual = 9,
    };
    // Hint slots of a test box: the bytes of CBoundedBase::m_PlaneHints.
    static constexpr int32_t kHintSlots = 7;

    int32_t m_Kind = kVisible;
    // The plane-hint byte of the test box that a leaf test reads and updates.
    int32_t m_HintSlot = 0;
    // 0 unset, 1 visible, -1 not visible.
    int32_t m_Cache = 0;
    CVisQueryNode* m_pLeft = nullptr;
    CVisQueryNode* m_pRight = nullptr;
    const CPolyhedron* m_pPolyhedron = nullptr;

    // A constant visible node.
    void InitConstant();
    void Init(int32_t kind, CVisQueryNode* left, CVisQueryNode* right,
              const CPolyhedron* polyhedron, int32_t hintSlot);

    // The result for the current test box, following the store and use
    // flags (SetQueryTestBox, SetQueryCacheFlags), which callers set before
    // each call. A leaf without a polyhedron straddles; an operator without
    // an operand reads it as not visible.
    bool Evaluate();

    // The leaf polyhedra of the tree below node: inside and not-outside
    // tests in blue, outside and not-inside tests in red.
    static void DebugDraw(CRenderContext& context, const CVisQueryNode* node);
};

// The evaluation state, one per process, main thread only.
// The box that leaf tests classify (its hint bytes are updated); may be null
// only while nothing is evaluated.
void SetQueryTestBox(CBoundedBase* box);
CBoundedBase* GetQueryTestBox();
// store: definite results are cached on the nodes and logged. use: a cached
// result is returned without testing.
void SetQueryCacheFlags(bool store, bool use);

// The cache log. A traversal takes the size before it descends into a box
// and resets to it when it leaves: every node cached since goes back to 0.
size_t GetQueryCacheLogSize();
void ResetQueryCacheLog(size_t position);
// For a traversal that starts over inside an object whose inner boxes are
// not nested in the enclosing box: the push clears the caches of the
// enclosing box (back to the previous scope) and opens a scope; the pop
// restores them and closes it.
size_t PushQueryCacheScope();
void PopQueryCacheScope(size_t scopePosition);
