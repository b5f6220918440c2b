/*
 * Keeps a patch terrain as one square per grid cell with a tree of nodes over the squares, and
 * answers surface queries on it. CPatchGroup owns the grid structure, the square array and the
 * root; nodes own the nodes below them but merely point at squares. RebuildTree sizes the square
 * array from the structure's cell count and then lets the structure fill the tree, so the
 * structure needs its cells first. A position reaches its square by MapToCell's arithmetic in
 * direct-grid mode, otherwise through box queries down the tree. Surface points found through the
 * tree rely on the node boxes that UpdateBounds stores.
 */
#include "terrain/PatchGroup.h"

#include "core/IOStream.h"
#include "core/Serialize.h"
#include "core/math/RayInfo.h"
#include "platform/DebugPrint.h"
#include "terrain/GridStructure.h"
#include "terrain/PatchQuery.h"
#include "terrain/SquareLayoutTable.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

namespace
{
// A square counts as visited when its m_VisitStamp equals this value, so adding one makes every
// older stamp stale without a loop over the squares to clear them.
uint32_t g_WalkCounter = 0;
bool g_WalkInProgress = false;

// A node carries its own radius, while a square's comes from its cached cell. Without a cached
// cell the square counts as a point of radius 0.
float ChildRadius(CPatchChild& child)
{
    if (!child.IsLeaf())
        return static_cast<CPatchNode&>(child).m_Radius;
    const CPatchCellEntry* entry = static_cast<CPatchSquare&>(child).GetCachedCell();
    return entry ? entry->m_Radius : 0.0f;
}

// The power of two nearest to k, the larger one on a tie.
int32_t SplitSize(int32_t k)
{
    // Ends as the position of k's highest set bit, so m below is the largest power of two not
    // above k once k is at least 2. With k = 5, i is 2 and m is 4.
    int32_t i = -1;
    for (int32_t v = k; v > 0; v >>= 1)
        ++i;
    const int32_t l = i > 0 ? i : 1;
    const int32_t m = 1 << l;
    int32_t t = 1 << (l + 1);
    // The strict comparison sends ties to the larger power: for k = 6 both 4 and 8 are 2 away and
    // 8 is kept, while k = 5 is 1 from 4 and 3 from 8 and gives 4. The half power m / 2 wins only
    // for k below 2, where l was raised to 1: k = 1 gives 1.
    if (std::abs(k - m) < std::abs(k - (1 << (l + 1))))
    {
        t = 1 << (l - 1);
        if (std::abs(k - (1 << (l - 1))) >= std::abs(k - m))
            t = m;
    }
    return t;
}

// The segment's entry into a box by slabs: the fraction along it where it
// enters (0 when it starts inside), as the engine's ray-box test answers
// it, with the inverse span worked out once per segment. An axis along
// which the segment moves less than the ray-box test's 0.00001 counts as
// parallel.
struct SegmentSlabs
{
    explicit SegmentSlabs(const RayInfo& ray) : start(ray.m_Start)
    {
        const CVector3 span = ray.m_End - ray.m_Start;
        for (int a = 0; a < 3; ++a)
        {
            // A near-zero span would give a huge or infinite inverse, so such an axis gets 0 as a
            // placeholder that Enters never multiplies by.
            parallel[a] = std::fabs(span[a]) < 0.00001f;
            inverse[a] = parallel[a] ? 0.0f : 1.0f / span[a];
        }
    }
    bool Enters(const CBox& box, float& entry) const
    {
        // The interval [lo, hi] is the part of the segment still inside all slabs looked at so
        // far. From 0 to 10 along one axis, a box from 2 to 4 narrows it to [0.2, 0.4] and the
        // entry is 0.2. When the box lies behind the start or past the end, the limits 0 and 1
        // make the interval empty.
        float lo = 0.0f, hi = 1.0f;
        for (int a = 0; a < 3; ++a)
        {
            const float s = start[a];
            if (parallel[a])
            {
                // A parallel axis can't narrow the interval: the start is either between the two
                // planes for the whole length or outside them for the whole length.
                if (s < box.min[a] || s > box.max[a])
                    return false;
                continue;
            }
            // The two plane crossings come out in reverse order when the segment runs towards
            // lower coordinates, hence the swap before narrowing.
            float t0 = (box.min[a] - s) * inverse[a], t1 = (box.max[a] - s) * inverse[a];
            if (t0 > t1)
                std::swap(t0, t1);
            lo = std::max(lo, t0);
            hi = std::min(hi, t1);
            if (lo > hi)
                return false;
        }
        // Written on success alone; after a false answer the caller's value is unchanged.
        entry = lo;
        return true;
    }
    CVector3 start;
    CVector3 inverse;
    bool parallel[3];
};

CPatchSquare* SquareAtCell(CPatchGroup* group, CBaseStructure& grid, int32_t x, int32_t y)
{
    const int32_t cell = grid.GetCellIndex(x, y);
    // The index is checked against the structure's cell count here and against the group's own
    // square count in GetSquare, so the two may differ without an access past the array.
    if (!group || cell < 0 || cell >= grid.GetCellCount())
        return nullptr;
    return group->GetSquare(cell);
}
} // namespace

uint32_t& PatchWalkCounter()
{
    return g_WalkCounter;
}

// Squares keep the stamps of earlier walks. After a reset, a square still stamped 2 would pass for
// visited as soon as the counter reaches 2 again, so the reset belongs where no stamped squares
// live on.
void ResetPatchWalkCounter()
{
    g_WalkCounter = 0;
    g_WalkInProgress = false;
}

CPatchNode* CreateDefaultPatchNode()
{
    return new CPatchNode();
}

// ---------------------------------------------------------------------------
// The tree build.

void BuildPatchSubtree(CPatchNode& q, CBaseStructure& grid, int32_t x0, int32_t y0, int32_t w,
                       int32_t h, CPatchSquare**& out)
{
    CPatchGroup* group = q.m_pGroup;
    // The run of q begins wherever out stands now. As out is shared by reference through the whole
    // recursion, the squares of a subtree lie side by side and m_ppFirstSquare with m_SquareCount
    // describes them without a walk.
    q.m_ppFirstSquare = out;
    q.m_SquareCount = w * h;
    // Edges between horizontal neighbours plus edges between vertical ones. A region of 3 x 2
    // squares has 2 * 2 + 3 * 1 = 7 inner edges and 2 * 1 = 2 inner corners.
    q.m_InnerEdges = uint32_t(h * (w - 1) + w * (h - 1));
    q.m_InnerCorners = uint32_t((w - 1) * (h - 1));
    for (CPatchChild*& child : q.m_pChildren)
        child = nullptr;

    // Hooks a square into slot of q and appends it to the run. A cell without a square leaves the
    // slot null and does not move out, which is why the callers below set out from the region
    // size.
    auto takeSquare = [&](int slot, int32_t x, int32_t y)
    {
        CPatchSquare* square = SquareAtCell(group, grid, x, y);
        if (!square)
            return;
        square->m_pParent = &q;
        square->m_pGroup = group;
        q.m_pChildren[slot] = square;
        *out++ = square;
    };

    // Regions up to 2 x 2 end the recursion. Slot bit 0 stands for the right column and bit 1 for
    // the second row, so a 1 x 2 region fills slots 0 and 2 and leaves 1 and 3 null.
    if (w <= 2 && h <= 2)
    {
        takeSquare(0, x0, y0);
        if (w == 2)
            takeSquare(1, x0 + 1, y0);
        if (h == 2)
            takeSquare(2, x0, y0 + 1);
        if (w == 2 && h == 2)
            takeSquare(3, x0 + 1, y0 + 1);
        return;
    }

    const int32_t longer = std::max(w, h), shorter = std::min(w, h);
    const int32_t k = longer / 2;
    // The cut falls at a power of two near half the longer side. As longer is at least 3 here, t
    // is smaller than longer, so each part is smaller than the region and the recursion ends.
    const int32_t t = SplitSize(k);
    struct Region
    {
        int32_t x, y, w, h;
    };
    Region parts[4] = {};
    int partCount = 0;
    // A region about twice as long as wide, or longer, is cut across its long side only. With
    // longer = 10, k is 5: a shorter side of 6 gives 1 >= 1 and two parts, a side of 7 gives 1 >=
    // 2, which fails, and four parts.
    if (shorter / 5 >= shorter - k)
    {
        const int32_t first = std::min(t, longer);
        if (w >= h)
        {
            parts[0] = {x0, y0, first, h};
            parts[1] = {x0 + first, y0, w - first, h};
        }
        else
        {
            parts[0] = {x0, y0, w, first};
            parts[1] = {x0, y0 + first, w, h - first};
        }
        partCount = 2;
    }
    else
    {
        // The limit to w and h can leave parts empty. For 6 x 4, k is 3 and t is 4, so the parts
        // are 4 x 4, 2 x 4, 4 x 0 and 2 x 0; the loop below skips the last two and their children
        // stay null.
        const int32_t tx = std::min(t, w), ty = std::min(t, h);
        parts[0] = {x0, y0, tx, ty};
        parts[1] = {x0 + tx, y0, w - tx, ty};
        parts[2] = {x0, y0 + ty, tx, h - ty};
        parts[3] = {x0 + tx, y0 + ty, w - tx, h - ty};
        partCount = 4;
    }
    for (int i = 0; i < partCount; ++i)
    {
        const Region& p = parts[i];
        const int32_t cells = p.w * p.h;
        if (cells >= 2)
        {
            // The factory is handed down from node to node, so a whole tree consists of the type
            // the root was made with. A null factory falls back to the plain node.
            PatchNodeFactory factory = q.m_NodeFactory ? q.m_NodeFactory : &CreateDefaultPatchNode;
            CPatchNode* node = factory();
            node->m_pParent = &q;
            node->m_pGroup = group;
            node->m_NodeFactory = factory;
            q.m_pChildren[i] = node;
            CPatchSquare** start = out;
            BuildPatchSubtree(*node, grid, p.x, p.y, p.w, p.h, out);
            // Moves on by the full region size even if some cells gave no square, so that a
            // following sibling's run starts where the cell counts place it.
            out = start + cells;
        }
        else if (cells == 1)
        {
            CPatchSquare** start = out;
            takeSquare(i, p.x, p.y);
            out = start + 1;
        }
    }
}

// ---------------------------------------------------------------------------
// CPatchNode.

CPatchNode::~CPatchNode()
{
    // Only inner nodes are deleted, each taking its own subtree along. Squares are elements of the
    // group's array and must not be deleted one by one. The IsLeaf call reads the squares, so they
    // have to outlive the nodes.
    for (CPatchChild* child : m_pChildren)
        if (child && !child->IsLeaf())
            delete child;
}

// Works from the bottom up: with recursive set, each child node is brought up to date before its
// box is read. With it clear, the boxes and radii already stored in child nodes are taken as they
// are, so those must be current.
void CPatchNode::UpdateBounds(bool recursive)
{
    CBaseStructure::AdvanceGeometryEpoch();
    CBox& box = m_Bounds.m_Box;
    bool first = true;
    for (CPatchChild* child : m_pChildren)
    {
        if (!child)
            continue;
        if (recursive && !child->IsLeaf())
            static_cast<CPatchNode*>(child)->UpdateBounds(true);
        const CBox childBox = GetPatchChildBox(*child);
        // The first child's box replaces the old one; adding to it instead would keep stale
        // extents and the box could never shrink.
        if (first)
            box = childBox;
        else
            box.AddBox(childBox);
        first = false;
    }
    if (first)
        box = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    const CVector3 centre = BoxCenter(box);
    // Half the diagonal already encloses the box. The loop raises the radius where a child's
    // sphere reaches farther from the centre, so the sphere holds the child spheres too, not just
    // their boxes.
    m_Radius = (box.max - box.min).Length() * 0.5f;
    for (CPatchChild* child : m_pChildren)
    {
        if (!child)
            continue;
        const float d = (BoxCenter(GetPatchChildBox(*child)) - centre).Length();
        m_Radius = std::max(m_Radius, d + ChildRadius(*child));
    }
}

// Walks down to the squares each time and stores nothing, so it does not depend on UpdateBounds
// having run. A node without children yields the zero box.
CBox CPatchNode::ComputeBounds() const
{
    CBox box = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    bool first = true;
    for (CPatchChild* child : m_pChildren)
    {
        if (!child)
            continue;
        const CBox childBox = child->IsLeaf() ? static_cast<CPatchSquare*>(child)->GetBounds()
                                              : static_cast<CPatchNode*>(child)->ComputeBounds();
        if (first)
            box = childBox;
        else
            box.AddBox(childBox);
        first = false;
    }
    return box;
}

void CPatchNode::CollectSquares(CBasePatchQuery& query, std::vector<CPatchSquare*>& out)
{
    out.clear();
    // An explicit stack takes the place of recursion. This node goes on it untested; the query is
    // asked about the nodes and squares below it. As the last child pushed is popped first, the
    // order of out is fixed, and callers that take the first square rely on it.
    std::vector<CPatchChild*> stack = {this};
    while (!stack.empty())
    {
        CPatchChild* child = stack.back();
        stack.pop_back();
        if (child->IsLeaf())
        {
            out.push_back(static_cast<CPatchSquare*>(child));
            continue;
        }
        for (CPatchChild* below : static_cast<CPatchNode*>(child)->m_pChildren)
            if (below && query.TestNode(*below))
                stack.push_back(below);
    }
}

void CPatchNode::CollectSquaresInBox(const CBox& box, int32_t value,
                                     std::vector<CPatchSquare*>& out)
{
    CPatchBoxQuery query(box, value);
    CollectSquares(query, out);
}

// Depth-first walk over a stack of children with the fraction at which the segment enters their
// boxes. The nearest child of a node is explored before its siblings, but a sibling may still hold
// a closer hit, so the walk goes on until the remaining entries are ruled out.
bool CPatchNode::IntersectRay(RayInfo& ray, CPatchSquare*& square, bool findNearest, int32_t level)
{
    square = nullptr;
    ray.m_Hit.m_Fraction = FLT_MAX;
    CHitRecord best;
    bool hit = false;
    const SegmentSlabs slabs(ray);
    std::vector<std::pair<float, CPatchChild*>> candidates = {{0.0f, this}};
    struct Found
    {
        float entry;
        int slot;
        CPatchChild* child;
    };
    Found found[4];
    while (!candidates.empty())
    {
        const auto [entry, child] = candidates.back();
        candidates.pop_back();
        // No hit inside a box can come before the segment enters it. With a best hit at 0.3, a box
        // entered at 0.4 is dropped, while one entered at 0.3 is still tried.
        if (hit && best.m_Fraction < entry)
            continue;
        if (!child->IsLeaf())
        {
            int count = 0;
            for (CPatchChild* below : static_cast<CPatchNode*>(child)->m_pChildren)
            {
                float at = 0.0f;
                if (!below || !slabs.Enters(GetPatchChildBox(*below), at))
                    continue;
                // The slot is the position among the children that were hit, not the child index;
                // its purpose is to settle ties, so that equal entries are explored in child
                // order.
                found[count] = {at, count, below};
                ++count;
            }
            // Farthest first, so that the nearest is taken next; of equal
            // distances the later child goes first. An insertion sort of at
            // most four, which the compiler can see stays inside the array.
            auto before = [](const Found& a, const Found& b)
            { return a.entry > b.entry || (a.entry == b.entry && a.slot > b.slot); };
            for (int i = 1; i < count; ++i)
                for (int k = i; k > 0 && before(found[k], found[k - 1]); --k)
                    std::swap(found[k], found[k - 1]);
            for (int i = 0; i < count; ++i)
                candidates.push_back({found[i].entry, found[i].child});
            continue;
        }
        // Each square gets its own copy, so a test that fails or finds a farther point leaves no
        // trace in the caller's ray. The winning hit alone is copied back at the end.
        RayInfo test = ray;
        CPatchSquare* candidate = static_cast<CPatchSquare*>(child);
        if (!candidate->IntersectRay(test, findNearest, level))
            continue;
        // The first hit in box order may lie farther along the segment than one in another square;
        // callers that need the closest must set findNearest.
        if (!findNearest)
        {
            best = test.m_Hit;
            square = candidate;
            hit = true;
            break;
        }
        // Strictly less, so of two squares hit at the same fraction, such as along a shared edge,
        // the one tried first stays.
        if (!hit || test.m_Hit.m_Fraction < best.m_Fraction)
        {
            best = test.m_Hit;
            square = candidate;
            hit = true;
        }
    }
    if (hit)
        ray.m_Hit = best;
    return hit;
}

CPatchSquare* CPatchNode::FindHitBelow(float x, float y, int32_t level, RayInfo& ray)
{
    CPatchXYQuery query(x, y);
    std::vector<CPatchSquare*> squares;
    CollectSquares(query, squares);
    // The segment spans this node's stored box with 10 units to spare at both ends: a box from z 5
    // to 20 gives a segment from 30 down to -5. A stale box could make it miss the surface, so
    // UpdateBounds has to come first.
    const CBox& box = GetBox();
    RayInfo segment;
    segment.m_Start = {x, y, box.max.z + 10.0f};
    segment.m_End = {x, y, box.min.z - 10.0f};
    segment.Setup();
    for (CPatchSquare* square : squares)
    {
        // Started afresh for each square, so nothing from a failed test carries over. When a
        // square is returned, ray holds the hit on it.
        ray = segment;
        if (square->IntersectRay(ray, false, level))
            return square;
    }
    return nullptr;
}

CPatchSquare* CPatchNode::FindSquareAt(float x, float y, bool exact, int32_t level)
{
    // The inexact form trusts the box query and takes the first square collected, without looking
    // at the surface or level. The exact form wants a real hit on the surface.
    if (!exact)
    {
        CPatchXYQuery query(x, y);
        std::vector<CPatchSquare*> squares;
        CollectSquares(query, squares);
        return squares.empty() ? nullptr : squares.front();
    }
    RayInfo ray;
    return FindHitBelow(x, y, level, ray);
}

CVector3 CPatchNode::GetSurfacePoint(float x, float y, int32_t level)
{
    RayInfo ray;
    // A miss answers height 0, which looks the same as a surface at 0. Callers who must tell them
    // apart use GetSurfacePointAndNormal and its result.
    if (!FindHitBelow(x, y, level, ray))
        return {x, y, 0.0f};
    return {x, y, ray.m_Hit.m_Point.z};
}

CVector3 CPatchNode::GetSurfaceNormal(float x, float y, int32_t level)
{
    RayInfo ray;
    if (!FindHitBelow(x, y, level, ray))
        return {0.0f, 0.0f, 1.0f};
    return ray.m_Hit.m_Normal;
}

bool CPatchNode::GetSurfacePointAndNormal(const CVector3& position, CVector3& point,
                                          CVector3& normal, int32_t level)
{
    float u, v;
    return FindSurfacePointAndNormal(position, point, normal, u, v, level) != nullptr;
}

CPatchSquare* CPatchNode::FindSurfacePointAndNormal(const CVector3& position, CVector3& point,
                                                    CVector3& normal, float& u, float& v,
                                                    int32_t level)
{
    RayInfo ray;
    CPatchSquare* square = FindHitBelow(position.x, position.y, level, ray);
    if (!square)
    {
        point = {position.x, position.y, 0.0f};
        normal = {0.0f, 0.0f, 1.0f};
        u = v = 0.0f;
        return nullptr;
    }
    // x and y come from the position, not from the hit, so the caller gets back exactly the
    // coordinates it asked for.
    point = {position.x, position.y, ray.m_Hit.m_Point.z};
    normal = ray.m_Hit.m_Normal;
    u = ray.m_Hit.m_U;
    v = ray.m_Hit.m_V;
    return square;
}

// ---------------------------------------------------------------------------
// CPatchGroup.

CPatchGroup::CPatchGroup()
{
    CRegularGridStructure* grid = new CRegularGridStructure();
    grid->SetLocksEnabled(true);
    grid->SetFullPoints(false);
    SetGridStructure(grid);
}

CPatchGroup::~CPatchGroup()
{
    // A virtual call in a destructor runs this class's own version; whatever a derived group keeps
    // on the nodes has to be released in its own destructor.
    DestroyTree();
    delete m_pStructure;
}

// Takes ownership and deletes the structure held before, unless the same one is passed again. The
// tree is not rebuilt here; existing squares are only renumbered so that square i again stands for
// cell i.
void CPatchGroup::SetGridStructure(CBaseStructure* structure)
{
    if (structure != m_pStructure)
        delete m_pStructure;
    m_pStructure = structure;
    m_pGrid = dynamic_cast<CGridStructureBase*>(structure);
    if (!structure)
        return;
    structure->SetOwner(this);
    for (uint32_t i = 0; i < m_SquareCount; ++i)
        m_Squares[i].m_CellIndex = int32_t(i);
}

// Replaces all squares, which invalidates every pointer to the old ones, including those in tree
// nodes. RebuildTree therefore destroys the tree before it comes here. A count of 0 or less leaves
// the group without squares.
void CPatchGroup::SetSquareCount(int32_t count)
{
    m_Squares.reset();
    m_SquarePointers.reset();
    m_SquareCount = 0;
    if (count <= 0)
        return;
    m_Squares = std::make_unique<CPatchSquare[]>(size_t(count));
    m_SquarePointers = std::make_unique<CPatchSquare*[]>(size_t(count));
    m_SquareCount = uint32_t(count);
    for (int32_t i = 0; i < count; ++i)
    {
        // The pointers start in cell order; building the tree rewrites them in tree order, so
        // afterwards pointer i and square i generally differ.
        m_SquarePointers[size_t(i)] = &m_Squares[size_t(i)];
        m_Squares[size_t(i)].m_pGroup = this;
        if (m_pStructure)
            m_Squares[size_t(i)].m_CellIndex = i;
    }
}

void CPatchGroup::DestroyTree()
{
    CBaseStructure::AdvanceGeometryEpoch();
    // The nodes go before the squares, because the node destructor asks each child whether it is a
    // leaf.
    delete m_pRoot;
    m_pRoot = nullptr;
    m_Squares.reset();
    m_SquarePointers.reset();
    m_SquareCount = 0;
}

// Also drops the grid structure, so RebuildTree and BuildFromHeightSource do nothing until
// SetGridStructure supplies a new one.
void CPatchGroup::Clear()
{
    DestroyTree();
    delete m_pStructure;
    m_pStructure = nullptr;
    m_pGrid = nullptr;
}

void CPatchGroup::RebuildTree()
{
    // An empty structure returns before DestroyTree, so whatever tree exists stays as it is.
    if (!m_pStructure || m_pStructure->GetCellCount() <= 0)
        return;
    DestroyTree();
    m_pRoot = m_NodeFactory();
    m_pRoot->m_pGroup = this;
    m_pRoot->m_NodeFactory = m_NodeFactory;
    // The squares must exist before BuildTree, since the subtree builder looks them up in the
    // group by cell index.
    SetSquareCount(m_pStructure->GetCellCount());
    m_pStructure->BuildTree(m_pRoot);
    CBaseStructure::AdvanceGeometryEpoch();
}

// The four values form a 2 x 2 matrix from world offsets to cells: m00 and m01 give the column,
// m10 and m11 the row. Its scale is cells per world unit, the inverse of a cell's size.
void CPatchGroup::SetMapping(float originX, float originY, float m00, float m01, float m10,
                             float m11)
{
    m_OriginX = originX;
    m_OriginY = originY;
    m_Mapping[0] = m00;
    m_Mapping[1] = m01;
    m_Mapping[2] = m10;
    m_Mapping[3] = m11;
}

bool CPatchGroup::BuildFromHeightSource(ITerrainHeightSource& source, float sizeX, float sizeY,
                                        int32_t a, int32_t b, const CVector3& origin)
{
    // Written as !(size > 0) so that a NaN size is refused along with zero and negative ones.
    if (a < 1 || b < 1 || !(sizeX > 0.0f) || !(sizeY > 0.0f) || !m_pStructure)
    {
        DebugPrintf("CPatchGroup::BuildFromHeightSource: %d x %d cells over %g x %g build "
                    "nothing\n",
                    a, b, double(sizeX), double(sizeY));
        return false;
    }
    DestroyTree();
    const size_t count = size_t(a + 1) * size_t(b + 1);
    std::vector<float> heights(count, 0.0f);
    std::vector<CVector3> normals(count, CVector3{0.0f, 0.0f, 1.0f});
    // Samples lie at (3i + 1) / (3a + 2), evenly spaced and inset equally at both ends. For a = 2
    // they fall at 1/8, 4/8 and 7/8, with a step of 3/8.
    const float denominatorU = float(3 * a + 2), denominatorV = float(3 * b + 2);
    const float stepU = 3.0f / denominatorU, stepV = 3.0f / denominatorV;
    for (int32_t j = 0; j <= b; ++j)
        for (int32_t i = 0; i <= a; ++i)
        {
            const size_t at = size_t(i) + size_t(j) * size_t(a + 1);
            source.SampleHeightAndNormal(float(3 * i + 1) / denominatorU,
                                         float(3 * j + 1) / denominatorV, stepU, stepV, heights[at],
                                         normals[at]);
        }
    const CVector3 cellSize = {sizeX / float(a), sizeY / float(b), 0.0f};
    m_pStructure->BuildFromSamples(heights.data(), normals.data(), cellSize, origin, a, b);
    // Comes after BuildFromSamples because the tree takes its size from the structure's cell
    // count.
    RebuildTree();
    m_bDirectGrid = 1;
    // A size of 64 over 8 cells gives 0.125 cells per unit. The off-diagonal zeros mean that
    // columns follow x and rows follow y.
    SetMapping(origin.x, origin.y, float(a) / sizeX, 0.0f, 0.0f, float(b) / sizeY);
    return true;
}

bool CPatchGroup::Serialize(CIOStream& stream, bool write)
{
    if (!write)
    {
        // What was built before belongs to the old structure; the caller
        // rebuilds the tree after a successful read.
        DestroyTree();
        if (!m_pStructure)
        {
            DebugPrintf("CPatchGroup::Serialize: the group has no grid structure to read\n");
            return false;
        }
        if (ReadFrom(stream))
            return true;
        // A failed read may have left the structure partly filled, so a grid is set back to 0 x 0
        // cells.
        if (auto* grid = dynamic_cast<CGridStructureBase*>(m_pStructure))
            grid->SetGridSize(0, 0);
        return false;
    }
    uint8_t version = 0;
    uint8_t direct = m_bDirectGrid;
    float values[6] = {m_OriginX,    m_OriginY,    m_Mapping[0],
                       m_Mapping[1], m_Mapping[2], m_Mapping[3]};
    bool ok = SerializeByteBlock(&version, 1, stream, true) &&
              CSaveableElement::Serialize(stream, true) &&
              SerializeByteBlock(&direct, 1, stream, true);
    // Once one field fails, ok stays false and the short circuit skips the fields after it. The
    // order of fields here must match ReadFrom.
    for (float& value : values)
        ok = ok && SerializeInt32(&value, stream, true);
    return ok && m_pStructure && m_pStructure->Serialize(stream, true);
}

// Expects a structure to be present, which Serialize checks. The flag and the mapping are read
// into locals and stored only after the structure has been read too, so a failure leaves their old
// values in place.
bool CPatchGroup::ReadFrom(CIOStream& stream)
{
    uint8_t version = 0;
    if (!SerializeByteBlock(&version, 1, stream, false))
        return false;
    if (version != 0)
    {
        DebugPrintf("CPatchGroup::Serialize: version %u is not one this program reads\n",
                    unsigned(version));
        return false;
    }
    uint8_t direct = 0;
    float values[6] = {};
    bool ok =
        CSaveableElement::Serialize(stream, false) && SerializeByteBlock(&direct, 1, stream, false);
    for (float& value : values)
        ok = ok && SerializeInt32(&value, stream, false);
    // The writer stores nothing but 0 or 1 here, so a larger flag shows that the data is damaged
    // or out of step.
    if (!ok || direct > 1)
    {
        DebugPrintf("CPatchGroup::Serialize: the stored group is cut short or damaged\n");
        return false;
    }
    if (!m_pStructure->Serialize(stream, false))
        return false;
    m_bDirectGrid = direct;
    SetMapping(values[0], values[1], values[2], values[3], values[4], values[5]);
    return true;
}

bool CPatchGroup::LayOutSquaresOnGrid(CSquareLayoutTable& table)
{
    if (!m_pRoot || !m_pRoot->m_ppFirstSquare || m_pRoot->m_SquareCount <= 0 ||
        !m_pRoot->m_ppFirstSquare[0])
        return false;
    uint32_t& counter = PatchWalkCounter();
    g_WalkInProgress = true;

    // Pass 1: a square that a neighbour does not list back starts the
    // layout; on a regular grid that is the first square.
    ++counter;
    CPatchSquare* start = m_pRoot->m_ppFirstSquare[0];
    start->m_VisitStamp = counter;
    std::vector<CPatchSquare*> stack = {start};
    while (!stack.empty())
    {
        CPatchSquare* square = stack.back();
        stack.pop_back();
        for (int side = 0; side < 4; ++side)
        {
            CPatchSquare* neighbour = square->GetNeighbour(side);
            if (!neighbour || neighbour->m_VisitStamp == counter)
                continue;
            neighbour->m_VisitStamp = counter;
            // A neighbour that does not list this square back becomes the new start and the search
            // goes on from it alone. Stamps are kept, so no square is taken up twice and the pass
            // ends.
            if (neighbour->GetNeighbourSide(square) < 0)
            {
                start = neighbour;
                stack.clear();
                stack.push_back(neighbour);
                break;
            }
            stack.push_back(neighbour);
        }
    }

    // Pass 2: coordinates by the sides walked.
    ++counter;
    struct Placed
    {
        int32_t column, row;
        CPatchSquare* square;
    };
    start->m_VisitStamp = counter;
    bool fits = table.Set(0, 0, start);
    std::vector<Placed> placed = {{0, 0, start}};
    while (fits && !placed.empty())
    {
        const Placed at = placed.back();
        placed.pop_back();
        for (int side = 0; side < 4; ++side)
        {
            CPatchSquare* neighbour = at.square->GetNeighbour(side);
            if (!neighbour || neighbour->m_VisitStamp == counter)
                continue;
            // Stamped when first reached, so a square keeps the coordinates of the first path that
            // leads to it. From (0, 0), a step over the column-after side gives (1, 0), and the
            // row-after side from there gives (1, 1). Coordinates are relative to the start and
            // can be negative.
            neighbour->m_VisitStamp = counter;
            int32_t column = at.column, row = at.row;
            if (side == kCellSideRowBefore)
                --row;
            else if (side == kCellSideColumnAfter)
                ++column;
            else if (side == kCellSideRowAfter)
                ++row;
            else
                --column;
            table.m_CurrentColumn = column;
            if (!table.Set(column, row, neighbour))
            {
                DebugPrintf("CPatchGroup::LayOutSquaresOnGrid: square (%d, %d) lies beyond what "
                            "the layout table holds\n",
                            column, row);
                fits = false;
                break;
            }
            placed.push_back({column, row, neighbour});
        }
    }
    DebugPrintf("Grid Width %d, Grid Height %d\n", table.GetColumnSpan() + 1,
                table.GetRowSpan() + 1);
    g_WalkInProgress = false;
    return fits;
}

CPatchSquare* CPatchGroup::GetSquareAtCell(int32_t x, int32_t y) const
{
    // Only the lower limits are tested here; cells too far right or up are left to GetCellIndex
    // and the range check in GetSquare.
    if (x < 0 || y < 0 || m_SquareCount == 0 || !m_pStructure)
        return nullptr;
    return GetSquare(m_pGrid ? m_pGrid->GetCellIndex(x, y) : m_pStructure->GetCellIndex(x, y));
}

bool CPatchGroup::MapToCell(float x, float y, int32_t& column, int32_t& row, float& u,
                            float& v) const
{
    const float dx = x - m_OriginX, dy = y - m_OriginY;
    const float a = m_Mapping[0] * dx + m_Mapping[1] * dy;
    const float b = m_Mapping[2] * dx + m_Mapping[3] * dy;
    // The negated comparisons refuse NaN as well as negative values. The upper limit is there
    // because converting a float of 2^31 or more to int32_t is undefined. With origin 100 and
    // 0.125 cells per unit, x = 121 gives a = 2.625, hence column 2 and u = 0.625.
    if (!(a >= 0.0f) || !(b >= 0.0f) || a >= 2147483648.0f || b >= 2147483648.0f)
        return false;
    // Both are at least 0 and below 2^31: truncation is the floor.
    column = int32_t(a);
    row = int32_t(b);
    u = a - float(column);
    v = b - float(row);
    return true;
}

CPatchSquare* CPatchGroup::LocateSquare(float x, float y, float& u, float& v) const
{
    // MapToCell leaves u and v alone when it fails, so they are zeroed first. When the cell is
    // valid but has no square, they hold the fractions even though the answer is null.
    u = v = 0.0f;
    int32_t column, row;
    if (!MapToCell(x, y, column, row, u, v))
        return nullptr;
    // GetSquareAtCell for a cell known not to be left of or below the
    // grid; GetSquare refuses every index when there are no squares.
    if (m_pGrid)
        return GetSquare(m_pGrid->GetCellIndex(column, row));
    return m_pStructure ? GetSquare(m_pStructure->GetCellIndex(column, row)) : nullptr;
}

CPatchSquare* CPatchGroup::FindSquareAt(float x, float y)
{
    if (m_bDirectGrid)
    {
        float u, v;
        return LocateSquare(x, y, u, v);
    }
    return m_pRoot ? m_pRoot->FindSquareAt(x, y, false, -1) : nullptr;
}

CVector3 CPatchGroup::GetSurfacePoint(float x, float y)
{
    if (!m_bDirectGrid)
        return m_pRoot ? m_pRoot->GetSurfacePoint(x, y, -1) : CVector3{x, y, 0.0f};
    if (!m_pGrid)
        return GetSurfacePointOffGrid(x, y);
    // LocateSquare and CPatchSquare::EvaluateSurfacePoint spelled out for a
    // grid, so that a point inside the cell the cache holds in front costs
    // no call.
    int32_t column, row;
    float u, v;
    if (!MapToCell(x, y, column, row, u, v))
        return {x, y, 0.0f};
    const int32_t index = m_pGrid->GetCellIndex(column, row);
    // Covers a negative index and one past the squares, including a group that has none, before
    // the array is read directly.
    if (index < 0 || uint32_t(index) >= m_SquareCount)
        return {x, y, 0.0f};
    const CPatchSquare& square = m_Squares[size_t(index)];
    // The parameters lie in [0, 1): the fraction of a value at least 0 is
    // exact and below 1, so 0 is the only edge to look for.
    CBaseStructure* structure = square.m_pGroup ? square.m_pGroup->GetGridStructure() : nullptr;
    if (!structure || !(u > 0.0f && v > 0.0f))
        return square.EvaluateSurfacePoint(u, v);
    const CPatchCellEntry* entry = structure->GetCell(square.m_CellIndex);
    return entry ? entry->EvaluatePolynomial(u, v) : CVector3{0.0f, 0.0f, 0.0f};
}

// Direct-grid mode over a structure that is not a grid.
__attribute__((noinline)) CVector3 CPatchGroup::GetSurfacePointOffGrid(float x, float y)
{
    float u, v;
    const CPatchSquare* square = LocateSquare(x, y, u, v);
    return square ? square->EvaluateSurfacePoint(u, v) : CVector3{x, y, 0.0f};
}

CVector3 CPatchGroup::GetSurfaceNormal(float x, float y)
{
    if (m_bDirectGrid)
    {
        float u, v;
        const CPatchSquare* square = LocateSquare(x, y, u, v);
        return square ? square->EvaluateSurfaceNormal(u, v) : CVector3{0.0f, 0.0f, 1.0f};
    }
    return m_pRoot ? m_pRoot->GetSurfaceNormal(x, y, -1) : CVector3{0.0f, 0.0f, 1.0f};
}

bool CPatchGroup::GetSurfacePointAndNormal(const CVector3& position, CVector3& point,
                                           CVector3& normal)
{
    float u, v;
    return FindSurfacePointAndNormal(position, point, normal, u, v) != nullptr;
}

CPatchSquare* CPatchGroup::FindSurfacePointAndNormal(const CVector3& position, CVector3& point,
                                                     CVector3& normal, float& u, float& v)
{
    // The tree version fills in its own defaults on a miss. Without direct mode and without a
    // root, the lookup below yields null and the flat defaults at the end apply.
    if (!m_bDirectGrid && m_pRoot)
        return m_pRoot->FindSurfacePointAndNormal(position, point, normal, u, v, -1);
    CPatchSquare* square = m_bDirectGrid ? LocateSquare(position.x, position.y, u, v) : nullptr;
    if (square)
    {
        square->EvaluatePointAndNormal(u, v, point, normal);
        return square;
    }
    point = {position.x, position.y, 0.0f};
    normal = {0.0f, 0.0f, 1.0f};
    // Overwrites the fractions LocateSquare may have left for a cell without a square, so a miss
    // reports the same values in either mode.
    u = v = 0.0f;
    return nullptr;
}

// Only x and y of ground matter; its z is not compared with the surface, so the point returned can
// also lie above it. The normal is optional, and on a miss it is straight up.
bool CPatchGroup::GetSurfacePointBelow(const CVector3& ground, CVector3& point, CVector3* normal)
{
    CVector3 n = {0.0f, 0.0f, 1.0f};
    const bool found = GetSurfacePointAndNormal(ground, point, n);
    if (normal)
        *normal = n;
    return found;
}

bool CPatchGroup::EvaluatePatchPoint(uint32_t patch, float u, float v, CVector3& point)
{
    // An index past INT32_MAX turns negative and finds no square.
    const CPatchSquare* square = GetSquare(int32_t(patch));
    // On failure point is left unwritten.
    if (!square)
        return false;
    point = square->EvaluateSurfacePoint(u, v);
    return true;
}
