// Per-frame preparation of the patch grid: which tree nodes become
// sections, when slots are rebuilt, and how sections are tessellated.
#include "core/math/CameraView.h"
#include "render/RenderContext.h"
#include "terrain/GroundDetail.h"
#include "terrain/RenderablePatchGrid.h"
#include "tests/terrain/PatchGridFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <memory>
#include <utility>
#include <vector>

using namespace terrain_test;

namespace
{
// Builds a grid that is ready for its first frame: points, then tree, then renderable setup. The
// caller picks the minimum split count, which decides how small a node the selection may still
// divide, and the heights, flat by default.
std::unique_ptr<CRenderablePatchGrid> MakeGrid(uint32_t w, uint32_t h, uint32_t minSplit,
                                               const GridShape& shape = {},
                                               const HeightFunction& height = Flat)
{
    auto grid = std::make_unique<CRenderablePatchGrid>(
        shape.sections, shape.hdSections, shape.faces, shape.vertices, shape.textureSize,
        shape.hdTextureSize, false, minSplit);
    const std::vector<CVector3> points = MakeLattice(w, h, height);
    Grid(*grid).SetFromControlPoints(points.data(), w, h);
    grid->RebuildTree();
    grid->SetupRenderable();
    return grid;
}

// The orientation stays at identity; the tests using this vary the position and the kind of
// projection, which are what the split priority is checked against.
CCameraView CameraAt(const CVector3& position, bool orthographic = false)
{
    CCameraView camera;
    camera.m_XForm.SetIdentity();
    camera.m_XForm.position = position;
    camera.SetOrthographic(orthographic);
    return camera;
}

// A node may have empty child slots. They are dropped and the others keep their slot order.
std::vector<CPatchChild*> ChildrenOf(CPatchNode* node)
{
    std::vector<CPatchChild*> out;
    for (CPatchChild* child : node->m_pChildren)
        if (child)
            out.push_back(child);
    return out;
}

// Orders by address, which means nothing in itself but lets two lists of nodes from one grid be
// compared as sets.
std::vector<CPatchChild*> Sorted(std::vector<CPatchChild*> nodes)
{
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

// The patches each bound section draws, by patch number, in a fixed order:
// grids with the same tree compare by what they chose.
std::vector<std::vector<int32_t>> SectionPatches(CRenderablePatchGrid& grid)
{
    std::vector<std::vector<int32_t>> groups(grid.GetNumSections());
    for (int32_t s = 0; s < grid.GetSquareCount(); ++s)
    {
        // A patch that no section draws can carry an index past the last section, such as the
        // 0xFFFF used further down, and is left out.
        const uint32_t section = grid.GetSquare(s)->GetTextureRegionIndex();
        if (section < groups.size())
            groups[section].push_back(s);
    }
    // Slots without patches go and the groups are sorted, so two grids match even when they put
    // the same group in different slots. Within a group the patches already ascend, since the loop
    // visits them in order.
    std::erase_if(groups, [](const std::vector<int32_t>& g) { return g.empty(); });
    std::sort(groups.begin(), groups.end());
    return groups;
}

// --- Selection ---------------------------------------------------------------

TEST(PatchPrepare, TheBudgetDecidesWhetherTheRootSplits)
{
    // 4 x 4 patches: a root over four nodes of four patches each, which the
    // minimum split count of 4 keeps whole.
    auto grid = MakeGrid(4, 4, 4);
    CPatchNode* root = grid->GetRoot();
    ASSERT_NE(root, nullptr);
    const std::vector<CPatchChild*> children = ChildrenOf(root);
    ASSERT_EQ(children.size(), 4u);
    const CCameraView camera = CameraAt({1.0f, 1.0f, 5.0f});
    const std::vector<const CCameraView*> cameras = {&camera};

    struct Case
    {
        uint32_t budget;
        std::vector<CPatchChild*> expected;
    };
    // Splitting the root takes four sections. A budget of 4 just allows it, 3 does not and leaves
    // the root whole, and 16 changes nothing because the children do not split further.
    for (const Case& c : {Case{4, children}, Case{3, {root}}, Case{16, children}})
    {
        std::vector<CPatchChild*> out;
        grid->SelectSectionNodes(-1.0f, c.budget, cameras, out, false);
        EXPECT_EQ(Sorted(out), Sorted(c.expected)) << "budget " << c.budget;
    }
    // A negative priority marks a node that is not to be split. Each child has four patches, no
    // more than the minimum split count.
    for (CPatchChild* child : children)
        EXPECT_LT(grid->ComputeSplitPriority(cameras, *child), 0.0f);
}

TEST(PatchPrepare, SplitPriorityByCameraKindAndSectionFit)
{
    auto grid = MakeGrid(4, 4, 1);
    CPatchNode* root = grid->GetRoot();
    ASSERT_NE(root, nullptr);
    // With a minimum split count of 1 the four-patch child may still be divided, so its priority
    // comes from its size and the camera.
    auto* child = static_cast<CPatchNode*>(ChildrenOf(root)[0]);
    ASSERT_FALSE(child->IsLeaf());

    // An orthographic camera contributes the node's size wherever it is.
    const CCameraView ortho = CameraAt({100.0f, 100.0f, 100.0f}, true);
    EXPECT_FLOAT_EQ(grid->ComputeSplitPriority({&ortho}, *child), child->m_Radius);

    // A perspective camera divides it by the distance to the surface.
    const CBox box = child->GetBox();
    // Four units above the middle of the flat box. The distance gets 0.01 added before the
    // division, so the divisor is 4.01, and a camera lying on the surface does not divide by zero.
    const CVector3 above = {(box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                            box.max.z + 4.0f};
    const CCameraView camera = CameraAt(above);
    EXPECT_NEAR(grid->ComputeSplitPriority({&camera}, *child), child->m_Radius / 4.01f, 1e-3f);

    // A node whose smallest tessellation overflows the section must split.
    GridShape small;
    // Level 1 takes two faces a patch, so a child of four patches needs 8 and cannot fit into 6.
    // No camera distance can change that, hence the largest priority there is.
    small.faces = 6;
    auto tight = MakeGrid(4, 4, 1, small);
    CPatchChild* tightChild = ChildrenOf(tight->GetRoot())[0];
    EXPECT_EQ(tight->ComputeSplitPriority({&camera}, *tightChild), FLT_MAX);
}

// A node as the same node of another grid: its first patch's cell and its
// patch count.
std::vector<std::pair<int32_t, int32_t>> Described(const std::vector<CPatchChild*>& nodes)
{
    // Addresses differ between grids and after a rebuild, so nodes are named by content. The count
    // is needed beside the cell, because a node and its first child can begin with the same patch.
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const CPatchChild* n : nodes)
    {
        if (n->IsLeaf())
            out.push_back({static_cast<const CPatchSquare*>(n)->m_CellIndex, 1});
        else
        {
            const auto* node = static_cast<const CPatchNode*>(n);
            out.push_back({node->m_ppFirstSquare[0]->m_CellIndex, node->m_SquareCount});
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(PatchPrepare, NearestSurfacePointFromTheTreeIsTheNearestOfEveryPatch)
{
    // However the walk orders and passes over the tree's boxes, it finds
    // what searching every patch on its own finds, on the corners (level 0)
    // and on a finer grid; the split priority reads the same corner distance.
    auto grid = MakeGrid(8, 8, 1, {}, Hills);
    const CVector3 points[] = {
        {1.0f, 1.0f, 5.0f}, {11.3f, 7.2f, 0.4f}, {30.5f, -4.1f, 2.2f}, {12.6f, 13.1f, 1.7f}};
    for (const int32_t level : {0, 2})
        for (const CVector3& point : points)
        {
            CVector3 expectedPoint{0.0f, 0.0f, 0.0f};
            CPatchSquare* expectedPatch = nullptr;
            float expectedDistance = FLT_MAX;
            // The best distance is carried from patch to patch, so each call changes the results
            // only if its patch comes nearer. After the loop they hold the nearest of all patches.
            for (int32_t s = 0; s < grid->GetSquareCount(); ++s)
                grid->FindNearestSurfacePoint(*grid->GetSquare(s), point, expectedPoint,
                                              expectedPatch, expectedDistance, level);
            ASSERT_NE(expectedPatch, nullptr);
            CVector3 found{0.0f, 0.0f, 0.0f};
            CPatchSquare* patch = nullptr;
            float distance = FLT_MAX;
            EXPECT_TRUE(grid->FindNearestSurfacePoint(*grid->GetRoot(), point, found, patch,
                                                      distance, level));
            // Compared exactly: the walk may skip patches, but for the one it picks it must arrive
            // at the same number as the direct search.
            EXPECT_EQ(distance, expectedDistance) << level << " " << point.x;
            EXPECT_EQ(patch, expectedPatch) << level << " " << point.x;
            EXPECT_NEAR((found - expectedPoint).Length(), 0.0f, 1e-5f);

            // Nothing nearer than the best known: not found, nothing moved.
            float nearer = distance * 0.5f;
            CPatchSquare* none = nullptr;
            EXPECT_FALSE(
                grid->FindNearestSurfacePoint(*grid->GetRoot(), point, found, none, nearer, level));
            EXPECT_EQ(none, nullptr);
            EXPECT_EQ(nearer, distance * 0.5f);

            // The split priority measures to the patch corners only, so it is compared at level 0.
            if (level != 0)
                continue;
            const CCameraView camera = CameraAt(point);
            for (CPatchChild* child : ChildrenOf(grid->GetRoot()))
            {
                CPatchSquare* unused = nullptr;
                // Starts afresh for each child; a distance carried over from a nearer sibling
                // would hide this child's own.
                float nodeDistance = FLT_MAX;
                grid->FindNearestSurfacePoint(*child, point, found, unused, nodeDistance, 0);
                EXPECT_FLOAT_EQ(grid->ComputeSplitPriority({&camera}, *child),
                                static_cast<CPatchNode*>(child)->m_Radius / (nodeDistance + 0.01f));
            }
        }
}

TEST(PatchPrepare, SelectionAfterAHeightChangeReadsTheNewSurface)
{
    // A hill rises under the far corner after a first selection near the
    // near one; the next selection must see it as a grid built with the hill
    // does, however the heights were changed.
    auto hill = [](uint32_t column, uint32_t row)
    { return column >= 18 && row >= 18 ? 4.5f : 0.0f; };
    const CCameraView camera = CameraAt({1.0f, 1.0f, 5.0f});
    const CCameraView far = CameraAt({22.0f, 22.0f, 5.0f});
    const std::vector<const CCameraView*> cameras = {&camera, &far};
    auto fresh = MakeGrid(8, 8, 1);
    const std::vector<CVector3> hilly = MakeLattice(8, 8, hill);
    Grid(*fresh).SetFromControlPoints(hilly.data(), 8, 8);
    fresh->RebuildTree();
    std::vector<CPatchChild*> expected;
    // The reference: a grid that has the hill from the start and has never seen flat ground.
    fresh->SelectSectionNodes(-1.0f, 16, cameras, expected, false);

    enum class Edit
    {
        Lattice,
        CellPoints
    };
    for (const Edit edit : {Edit::Lattice, Edit::CellPoints})
    {
        auto grid = MakeGrid(8, 8, 1);
        std::vector<CPatchChild*> nodes;
        // The selection before the edit matters. Anything the grid kept from it about the flat
        // ground would show up as a wrong choice in the second one.
        grid->SelectSectionNodes(-1.0f, 16, cameras, nodes, false);
        // Described now: a rebuilt tree has new nodes.
        const auto before = Described(nodes);
        CGridStructureBase& structure = Grid(*grid);
        if (edit == Edit::Lattice)
        {
            structure.SetFromControlPoints(hilly.data(), 8, 8);
            grid->RebuildTree();
        }
        else
        {
            for (int32_t cell = 0; cell < structure.GetCellCount(); ++cell)
            {
                int32_t cx = 0, cy = 0;
                structure.GetCellCoordinates(cell, cx, cy);
                // Column c of cell cx is lattice column 3 * cx + c, and a lattice row holds 3 * 8
                // + 1 = 25 points. Neighbouring cells share their border: column 3 of cell 0 and
                // column 0 of cell 1 are both lattice column 3, and both get the same point.
                for (int row = 0; row < 4; ++row)
                    for (int column = 0; column < 4; ++column)
                        structure.SetCellControlPoint(
                            cell, row, column,
                            hilly[size_t(3 * cx + column) + size_t(3 * cy + row) * 25]);
            }
            // Here the tree keeps its nodes, and only their boxes are brought up to date with the
            // new points.
            grid->GetRoot()->UpdateBounds(true);
        }
        // The list still holds the first selection, so the call has to replace its contents and
        // not add to them.
        grid->SelectSectionNodes(-1.0f, 16, cameras, nodes, false);
        // Makes sure the hill changes the choice at all; without that, agreeing with the reference
        // would prove little.
        EXPECT_NE(Described(nodes), before) << int(edit);
        EXPECT_EQ(Described(nodes), Described(expected)) << int(edit);
    }
}

TEST(PatchPrepare, NoViewersSelectNothingWithoutFault)
{
    auto grid = MakeGrid(4, 4, 1);
    std::vector<CPatchChild*> out;
    // An empty camera list is valid input: no node is chosen and the returned threshold is 0.
    EXPECT_EQ(grid->SelectSectionNodes(-1.0f, 8, {}, out, true), 0.0f);
    EXPECT_TRUE(out.empty());

    CRenderContext context;
    grid->PatchPrepareForRender(context, {}, nullptr, 1.0f);
    // Preparing without viewers must leave no section bound to a node or marked visible.
    for (uint32_t i = 0; i < grid->GetNumSections(); ++i)
    {
        EXPECT_EQ(grid->GetSection(int32_t(i)).m_pNode, nullptr);
        EXPECT_FALSE(grid->GetSection(int32_t(i)).m_bVisible);
    }
}

// --- Preparation -------------------------------------------------------------

TEST(PatchPrepare, FirstPreparationBindsTessellatesAndShowsEveryPatch)
{
    auto grid = MakeGrid(4, 4, 1);
    CRenderContext context;
    const CCameraView camera = CameraAt({1.0f, 1.0f, 3.0f});
    grid->PatchPrepareForRender(context, {&camera}, nullptr, 1.0f);

    // Every patch is drawn by exactly one visible section.
    std::vector<int> drawn(size_t(grid->GetSquareCount()), 0);
    for (uint32_t i = 0; i < grid->GetNumSections(); ++i)
    {
        const PatchSection& section = grid->GetSection(int32_t(i));
        if (!section.m_pNode)
            continue;
        // The link runs both ways: the section points to its node and the node holds the section's
        // index. If they disagreed, patches would be looked up in the wrong slot.
        EXPECT_EQ(section.m_pNode->m_TextureRegionIndex, i);
        EXPECT_FALSE(section.IsDirty());
        EXPECT_TRUE(section.m_bVisible);
        EXPECT_GT(section.m_FacesUsed, 0u);
        for (int32_t s = 0; s < grid->GetSquareCount(); ++s)
            if (grid->GetSquare(s)->GetTextureRegionIndex() == i)
                ++drawn[size_t(s)];
    }
    // A patch whose index leads to no bound section stays at 0, which would be a hole in the
    // ground.
    EXPECT_TRUE(std::all_of(drawn.begin(), drawn.end(), [](int n) { return n == 1; }));
}

TEST(PatchPrepare, StableSelectionRebuildsOnlyDirtyOrMovedViews)
{
    auto grid = MakeGrid(4, 4, 1);
    grid->SetStableSelection(true);
    CRenderContext context;
    CCameraView camera = CameraAt({1.0f, 1.0f, 3.0f});
    grid->PatchPrepareForRender(context, {&camera}, nullptr, 1.0f);
    EXPECT_FALSE(grid->GetUpdatedNodes().empty());

    // Same camera, nothing dirty: only the time has moved on, and that must not rebuild any
    // section.
    grid->PatchPrepareForRender(context, {&camera}, nullptr, 2.0f);
    EXPECT_TRUE(grid->GetUpdatedNodes().empty());

    // Marks one slot by hand. Its node is noted before the frame, and the frame must rebuild that
    // node alone.
    grid->GetSection(0).SetDirty(true);
    CPatchChild* dirtyNode = grid->GetSection(0).m_pNode;
    grid->PatchPrepareForRender(context, {&camera}, nullptr, 3.0f);
    ASSERT_NE(dirtyNode, nullptr);
    EXPECT_EQ(grid->GetUpdatedNodes(), std::vector<CPatchChild*>{dirtyNode});

    // A reselection touches the kept slots' last use; a small move does not
    // reselect, a larger one does.
    struct Step
    {
        float dx;
        bool reselects;
    };
    // Both steps start from the camera of the last selection, at x = 1. The second frame is only
    // 0.1 from the first, yet it reselects, because the distance is measured from where the choice
    // was last made. Slow drift therefore adds up instead of being missed.
    for (const Step step : {Step{0.3f, false}, Step{0.4f, true}})
    {
        CCameraView moved = camera;
        moved.m_XForm.position.x += step.dx;
        grid->PatchPrepareForRender(context, {&moved}, nullptr, 4.0f);
        // Read after the preparation, so it is the number that frame stamped on the slots it used.
        const uint32_t frame = grid->GetFrameCounter();
        bool touched = false;
        for (uint32_t i = 0; i < grid->GetNumSections(); ++i)
            touched |= grid->GetSection(int32_t(i)).m_LastUsed == frame;
        EXPECT_EQ(touched, step.reselects) << step.dx;
        if (step.reselects)
            camera = moved;
    }
}

TEST(PatchPrepare, AStillViewChoosesAgainOnceTheGroundChangesShape)
{
    // A pit as wide as the quarter of the ground under the camera pushes
    // that quarter away from it: a neighbouring quarter splits instead.
    const HeightFunction pit = [](uint32_t column, uint32_t row)
    { return column <= 12 && row <= 12 ? -40.0f : 0.0f; };
    auto grid = MakeGrid(8, 8, 1);
    CRenderContext context;
    const CCameraView camera = CameraAt({1.0f, 1.0f, 3.0f});
    grid->PatchPrepareForRender(context, {&camera}, nullptr, 1.0f);
    const std::vector<std::vector<int32_t>> flat = SectionPatches(*grid);
    // A second frame with nothing changed shows that the still view settles, so what happens after
    // the digging is due to the digging.
    grid->PatchPrepareForRender(context, {&camera}, nullptr, 2.0f);
    EXPECT_TRUE(grid->GetUpdatedNodes().empty());
    EXPECT_EQ(SectionPatches(*grid), flat);

    // Dug in place, as a height brush does: the points, then the bounds.
    CGridStructureBase& structure = Grid(*grid);
    // Each point is read and written back with only its height changed. 24 is three control points
    // for each of the 8 patches.
    for (uint32_t j = 0; j <= 24; ++j)
        for (uint32_t i = 0; i <= 24; ++i)
        {
            CVector3 p;
            structure.GetControlPoint(i, j, p);
            p.z = pit(i, j);
            structure.SetControlPoint(i, j, p);
        }
    // The tree's boxes still describe flat ground until this call, so it has to follow the last
    // point and come before the next frame.
    grid->GetRoot()->UpdateBounds(true);
    // The camera is exactly where it was, so no movement can explain a new choice here.
    grid->PatchPrepareForRender(context, {&camera}, nullptr, 3.0f);

    auto dug = MakeGrid(8, 8, 1, {}, pit);
    dug->PatchPrepareForRender(context, {&camera}, nullptr, 1.0f);
    // If the pit made no difference, the comparison below would pass even for a grid that never
    // chose again.
    ASSERT_NE(SectionPatches(*dug), flat) << "the pit should change the choice";
    EXPECT_EQ(SectionPatches(*grid), SectionPatches(*dug));
}

TEST(PatchPrepare, VisibilityFollowsTheQuery)
{
    // Overrides the box test alone; entering and leaving boxes falls back on what the interface
    // does by itself.
    struct RejectAll : IBoxVisibility
    {
        bool AcceptsBox(CBoundedBase&) override { return false; }
    } reject;
    auto grid = MakeGrid(4, 4, 1);
    CRenderContext context;
    const CCameraView camera = CameraAt({1.0f, 1.0f, 3.0f});
    grid->PatchPrepareForRender(context, {&camera}, &reject, 1.0f);
    for (uint32_t i = 0; i < grid->GetNumSections(); ++i)
        EXPECT_FALSE(grid->GetSection(int32_t(i)).m_bVisible);
    // A null query means that nothing is culled. A section found visible also records the current
    // frame.
    grid->UpdateSectionVisibility(nullptr);
    EXPECT_TRUE(grid->GetSection(0).m_bVisible);
    EXPECT_EQ(grid->GetSection(0).m_LastVisible, grid->GetFrameCounter());

    // A reset goes back to the state before any frame: the counter at 0, the threshold at -1, and
    // each slot dirty so that it is rebuilt when next used.
    grid->ResetSections();
    EXPECT_EQ(grid->GetFrameCounter(), 0u);
    EXPECT_EQ(grid->GetSelectionThreshold(), -1.0f);
    for (uint32_t i = 0; i < grid->GetNumSections(); ++i)
        EXPECT_TRUE(grid->GetSection(int32_t(i)).IsDirty());
}

// Sees the boxes that start left of x; with nesting on, it checks that the
// walk enters boxes that hold every box asked inside them, and leaves them
// in order.
struct LeftOfNested : IBoxVisibility
{
    explicit LeftOfNested(float x, bool nesting) : m_X(x), m_bNesting(nesting) {}
    // Whatever is asked must lie inside the innermost box entered, or an answer derived from that
    // box would not hold for it.
    bool AcceptsBox(CBoundedBase& bounds) override
    {
        ++m_Asked;
        if (!m_Entered.empty())
            EXPECT_TRUE(m_Entered.back().ContainsBox(bounds.m_Box));
        return bounds.m_Box.min.x < m_X;
    }
    // Answering false means the box was not entered, and the walk then must not leave it.
    // Otherwise the token is the depth after entering: 1 for the outermost box, 2 for one inside
    // it.
    bool EnterBox(CBoundedBase& bounds, size_t& token) override
    {
        if (!m_bNesting)
            return false;
        if (!m_Entered.empty())
            EXPECT_TRUE(m_Entered.back().ContainsBox(bounds.m_Box));
        m_Entered.push_back(bounds.m_Box);
        token = m_Entered.size();
        ++m_Entries;
        return true;
    }
    // The token must equal the current depth, so only the box entered last may be left.
    void LeaveBox(size_t token) override
    {
        EXPECT_EQ(token, m_Entered.size());
        m_Entered.pop_back();
    }
    float m_X;
    bool m_bNesting;
    std::vector<CBox> m_Entered;
    int m_Asked = 0, m_Entries = 0;
};

TEST(PatchPrepare, ANestedWalkAnswersEachSectionAsItsOwnTestDoes)
{
    auto grid = MakeGrid(8, 8, 1);
    CRenderContext context;
    const CCameraView camera = CameraAt({1.0f, 1.0f, 3.0f});
    grid->PatchPrepareForRender(context, {&camera}, nullptr, 1.0f);
    int32_t drawn = 0;
    // Counts the slots that are bound and have faces; an empty slot is never put to the query.
    for (uint32_t i = 0; i < grid->GetNumSections(); ++i)
        drawn += grid->GetSection(int32_t(i)).m_pNode && grid->GetSection(int32_t(i)).m_FacesUsed;
    ASSERT_GT(drawn, 4) << "the view should split the grid into sections";

    // The grid runs from x 0 to 24. At -1 no box starts far enough left, at 30 they all do, and 5
    // and 11 divide them.
    for (float x : {-1.0f, 5.0f, 11.0f, 30.0f})
    {
        LeftOfNested plain(x, false), nested(x, true);
        grid->UpdateSectionVisibility(&plain);
        // Copied out, because the nested walk writes its answers into the same flags.
        std::vector<bool> expected;
        for (uint32_t i = 0; i < grid->GetNumSections(); ++i)
            expected.push_back(grid->GetSection(int32_t(i)).m_bVisible);
        grid->UpdateSectionVisibility(&nested);
        for (uint32_t i = 0; i < grid->GetNumSections(); ++i)
            EXPECT_EQ(grid->GetSection(int32_t(i)).m_bVisible, expected[i]) << x << ": " << i;
        // Each drawn section asked once, within the boxes of its ancestors.
        EXPECT_EQ(plain.m_Asked, drawn);
        // Entering ancestor boxes must not save or repeat a question: the count stays one for each
        // drawn section.
        EXPECT_EQ(nested.m_Asked, drawn);
        // Guards the test itself: with no box entered, the nested walk would be the plain one.
        // Afterwards every box must have been left again.
        EXPECT_GT(nested.m_Entries, 0);
        EXPECT_TRUE(nested.m_Entered.empty());
    }
}

TEST(PatchPrepare, TextureFramesBoundTheirPatches)
{
    // A flat 2 x 1 grid drawn as one section: the frame is its box, and
    // every patch corner maps into the texture, the grid's corners onto
    // the texture's.
    GridShape one;
    one.sections = 1;
    auto grid = MakeGrid(2, 1, 0, one);
    CRenderContext context;
    const CCameraView camera = CameraAt({1.0f, 1.0f, 3.0f});
    grid->PatchPrepareForRender(context, {&camera}, nullptr, 1.0f);
    const PatchSection& section = grid->GetSection(0);
    ASSERT_EQ(section.m_pNode, grid->GetRoot());
    const CBox box = grid->GetRoot()->GetBox();
    // The frame is an origin and two edge vectors. For this 6 by 3 grid they are (6, 0) and (0,
    // 3), so the texture covers the box with no slant and no margin.
    EXPECT_FLOAT_EQ(section.m_Region.m_Origin[0], box.min.x);
    EXPECT_FLOAT_EQ(section.m_Region.m_Origin[1], box.min.y);
    EXPECT_FLOAT_EQ(section.m_Region.m_AxisA[0], box.max.x - box.min.x);
    EXPECT_FLOAT_EQ(section.m_Region.m_AxisA[1], 0.0f);
    EXPECT_FLOAT_EQ(section.m_Region.m_AxisB[0], 0.0f);
    EXPECT_FLOAT_EQ(section.m_Region.m_AxisB[1], box.max.y - box.min.y);

    // Each starts at the opposite end of the range, so the first corners mapped pull them into
    // place.
    float lowS = 1.0f, highS = 0.0f;
    for (int32_t i = 0; i < grid->GetSquareCount(); ++i)
    {
        const CPatchCellEntry* cell = grid->GetSquare(i)->GetCachedCell();
        ASSERT_NE(cell, nullptr);
        for (const float u : {0.0f, 1.0f})
            for (const float v : {0.0f, 1.0f})
            {
                // Starts outside the accepted range, so a coordinate the mapping does not write
                // fails the checks.
                float s = -1.0f, t = -1.0f;
                CRenderablePatchGrid::MapCellToSectionTexture(*cell, u, v, s, t);
                EXPECT_GE(s, -1e-5f);
                EXPECT_LE(s, 1.0f + 1e-5f);
                EXPECT_GE(t, -1e-5f);
                EXPECT_LE(t, 1.0f + 1e-5f);
                lowS = std::min(lowS, s);
                highS = std::max(highS, s);
            }
    }
    // Staying inside the texture is not enough, as a mapping squeezed into its middle would do so
    // too. The extremes show that the full width is used.
    EXPECT_NEAR(lowS, 0.0f, 1e-5f);
    EXPECT_NEAR(highS, 1.0f, 1e-5f);
}

// --- Tessellation ------------------------------------------------------------

TEST(PatchPrepare, SectionLevelIsCappedAtEight)
{
    // One patch would fit level 16 in 512 faces and 289 vertices.
    auto grid = MakeGrid(1, 1, 0);
    CPatchNode* root = grid->GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(grid->ChooseSectionLevel(root), 8);
    // A level n patch has (n + 1) squared vertices, 9 * 9 = 81 here. The room for level 16 shows
    // that the cap decides and not the section's size.
    EXPECT_EQ(grid->GetSection(0).m_VerticesPerPatch, 81u);
}

TEST(PatchPrepare, PatchesThatDoNotFitAreLeftOutInListOrder)
{
    auto grid = MakeGrid(2, 2, 0);
    CPatchNode* root = grid->GetRoot();
    ASSERT_EQ(root->m_TextureRegionIndex, 0);
    PatchSection& section = grid->GetSection(0);
    // Level 12 takes 288 faces a patch: one of four fits 512 faces.
    section.m_Level = 12;
    // Level and vertex count must agree, and setting the level by hand skips the step that keeps
    // them so: 13 * 13 = 169.
    section.m_VerticesPerPatch = 169;
    // A second patch would bring the faces to 576, over the 512 available. Patches are taken
    // whole, so the count stops at 288.
    grid->TessellateSection(root, nullptr);
    EXPECT_EQ(section.m_FacesUsed, 288u);
    EXPECT_EQ(section.m_VerticesUsed, 169u);
    // The one that fits must be the first in the list, not just any of the four.
    for (uint32_t v = 0; v < section.m_VerticesUsed; ++v)
        ASSERT_EQ(section.m_Vertices[v].m_Patch, 0);
}

TEST(PatchPrepare, EdgesBetweenSectionsTakeTheLowerLevel)
{
    auto grid = MakeGrid(2, 1, 0);
    CPatchNode* root = grid->GetRoot();
    const std::vector<CPatchChild*> leaves = ChildrenOf(root);
    ASSERT_EQ(leaves.size(), 2u);
    auto* a = static_cast<CPatchSquare*>(leaves[0]);
    auto* b = static_cast<CPatchSquare*>(leaves[1]);
    // The side of the first patch that touches the second, 0 to 3; a negative answer would mean
    // they are not neighbours.
    const int sideToB = a->GetNeighbourSide(b);
    ASSERT_GE(sideToB, 0);

    // Bind each patch to its own section, at levels 4 and 2.
    root->m_TextureRegionIndex = 0xFFFF;
    grid->GetSection(0).m_pNode = nullptr;
    const uint32_t levels[2] = {4, 2};
    for (int i = 0; i < 2; ++i)
    {
        PatchSection& section = grid->GetSection(i);
        section.m_pNode = leaves[size_t(i)];
        leaves[size_t(i)]->m_TextureRegionIndex = uint16_t(i);
        section.m_Level = levels[i];
        section.m_VerticesPerPatch = (levels[i] + 1) * (levels[i] + 1);
    }
    // Runs only after both patches are bound, because tessellating one looks up the level of the
    // section across its edge.
    for (int i = 0; i < 2; ++i)
        grid->TessellateSection(leaves[size_t(i)], nullptr);

    const PatchSquareRecord* recordA = grid->GetSquareRecord(grid->SquareIndexOf(a));
    const PatchSquareRecord* recordB = grid->GetSquareRecord(grid->SquareIndexOf(b));
    for (int side = 0; side < 4; ++side)
    {
        // The shared edge takes the lower of 4 and 2, and the other sides, with no neighbour, keep
        // the patch's own 4. The second patch has 2 on all sides, being the lower one already.
        EXPECT_EQ(recordA->m_SavedEdgeLevels[side], side == sideToB ? 2 : 4) << side;
        EXPECT_EQ(recordB->m_SavedEdgeLevels[side], 2) << side;
    }
    // The shared edge of the level-4 patch holds three vertices, as its
    // neighbour's does.
    const PatchSection& sectionA = grid->GetSection(0);
    int onEdge = 0;
    for (uint32_t v = 0; v < sectionA.m_VerticesUsed; ++v)
    {
        const PatchSection::Vertex& vertex = sectionA.m_Vertices[v];
        // How far the vertex lies from each side, in side order: v = 0, u = 1, v = 1 and u = 0. A
        // value of zero puts it on that side.
        const float along[4] = {vertex.m_V, 1.0f - vertex.m_U, 1.0f - vertex.m_V, vertex.m_U};
        onEdge += along[sideToB] == 0.0f ? 1 : 0;
    }
    // An edge at level 2 has two segments and so three vertices. At the patch's own level 4 it
    // would have five, and two of them would meet no vertex across the border.
    EXPECT_EQ(onEdge, 3);
}
} // namespace

TEST(PatchPrepare, OnlyNeighboursWhoseSharedEdgeLevelChangesAreRestitched)
{
    auto grid = MakeGrid(2, 1, 0);
    CPatchNode* root = grid->GetRoot();
    const std::vector<CPatchChild*> leaves = ChildrenOf(root);
    ASSERT_EQ(leaves.size(), 2u);
    root->m_TextureRegionIndex = 0xFFFF;
    grid->GetSection(0).m_pNode = nullptr;
    // Links slot and patch both ways and sets a level with its matching vertex count. It does not
    // tessellate, so the slot keeps its old triangles until that is done.
    auto bind = [&](int i, uint32_t level)
    {
        PatchSection& section = grid->GetSection(i);
        section.m_pNode = leaves[size_t(i)];
        leaves[size_t(i)]->m_TextureRegionIndex = uint16_t(i);
        section.m_Level = level;
        section.m_VerticesPerPatch = (level + 1) * (level + 1);
    };
    // The neighbour (section 1, level 2) kept its slot this frame; the
    // first patch comes back at another level and is tessellated again.
    struct Case
    {
        uint32_t before, after;
        bool restitched;
    };
    // The shared edge is at the lower of the two levels, and the neighbour's is 2. From 4 to 3 it
    // is 2 both times; from 4 to 1 it falls from 2 to 1, and only then do the neighbour's
    // triangles no longer match.
    const Case cases[] = {
        {4, 4, false},               // the same level
        {4, 8, false},               // both above the neighbour's: the edge stays at 2
        {4, 3, false}, {4, 1, true}, // below it: the edge drops to 1
        {1, 4, true},                // from below it: the edge rises to 2
    };
    for (const Case& c : cases)
    {
        // Both are bound before either is tessellated, so the edge levels saved as the starting
        // point belong to this case and not to the one before.
        bind(0, c.before);
        bind(1, 2);
        grid->TessellateSection(leaves[0], nullptr);
        grid->TessellateSection(leaves[1], nullptr);
        // Marks the neighbour as in use this frame without rebuilding it, so its triangles are
        // those made against the old level.
        grid->GetSection(1).m_LastUsed = grid->GetFrameCounter();
        bind(0, c.after);
        std::vector<uint32_t> restitch;
        // With a list given, the call adds the index of each section that needs its edge redone.
        // It only reports them; the neighbour itself is not touched here.
        grid->TessellateSection(leaves[0], &restitch);
        EXPECT_EQ(restitch, c.restitched ? std::vector<uint32_t>{1} : std::vector<uint32_t>{})
            << c.before << " -> " << c.after;
    }
}
