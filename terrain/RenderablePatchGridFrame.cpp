/*
 * Prepares the terrain for drawing each frame: picks nodes of the patch tree, binds each to a
 * section slot, builds its triangles and marks the sections in view. PatchPrepareForRender drives
 * it: AssignSections fills m_UpdateList, every listed level is chosen, then each section gets its
 * frame, texture, tessellation and buffers, and visibility comes last. Node and slot refer to each
 * other through m_TextureRegionIndex and m_pNode, which must change together. m_FrameCounter
 * stamps tell which slots are kept and which were seen longest ago. One nearest-point walk serves
 * both the surface search and the split priorities.
 */
#include "terrain/RenderablePatchGrid.h"

#include "core/Profiler.h"
#include "core/math/CameraView.h"
#include "core/math/Geometry.h"
#include "platform/DebugPrint.h"
#include "render/RasterizerInterface.h"
#include "terrain/GridStructure.h"
#include "terrain/GroundDetail.h"
#include "terrain/PatchTreeAccess.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>

// Per-frame preparation: choosing the nodes drawn as sections, binding
// them to slots, tessellating them and marking the visible ones.

namespace
{
// This value fails the "index < m_Sections.size()" tests as long as there are at most 65535 slots,
// so callers range-check an index instead of comparing it with this constant.
constexpr uint16_t kNoSection = 0xFFFF;
constexpr int32_t kMaxSectionLevel = 8;
constexpr uint32_t kProfilePreparation = kProfilePatches | kProfileRender;

// A patch as the selection and the texture frames read it: its control
// points, taken without filling the cell cache (they visit far more patches
// per frame than the cache holds, and would only push out the cells the
// sections' refresh reads next), with the box and radius a cache entry would
// give them. A patch whose points cannot be had is missing: an empty box at
// the origin, radius 0, no points.
struct PatchPeek
{
    // Built in place: points may be its own scratch.
    PatchPeek(const PatchPeek&) = delete;
    PatchPeek& operator=(const PatchPeek&) = delete;
    explicit PatchPeek(const CPatchSquare& square)
    {
        CBaseStructure* structure = square.m_pGroup ? square.m_pGroup->GetGridStructure() : nullptr;
        if (!structure)
            return;
        // The points are borrowed from the cache entry here, not copied, so a peek is for
        // immediate use, before that entry can be refilled.
        if (const CPatchCellEntry* entry = structure->PeekCachedCell(square.m_CellIndex))
        {
            points = entry->m_Points;
            box = entry->GetBox();
            radius = entry->m_Radius;
            return;
        }
        points = structure->PeekCellPoints(square.m_CellIndex, scratch);
        if (!points)
            return;
        // As CBox::FromPoints and a cache entry grow it: a smaller (larger)
        // coordinate replaces the bound.
        box.min = box.max = points[0];
        for (int i = 1; i < 16; ++i)
        {
            const CVector3& p = points[i];
            box.min = {p.x < box.min.x ? p.x : box.min.x, p.y < box.min.y ? p.y : box.min.y,
                       p.z < box.min.z ? p.z : box.min.z};
            box.max = {box.max.x < p.x ? p.x : box.max.x, box.max.y < p.y ? p.y : box.max.y,
                       box.max.z < p.z ? p.z : box.max.z};
        }
        // Half the box diagonal: a box of 6 by 8 by 0 gives 5.
        radius = (box.max - box.min).Length() * 0.5f;
    }
    // The surface at corner (u, v) of 0 or 1: its control point, as the
    // surface evaluation gives it.
    const CVector3& Corner(int u, int v) const { return points[12 * v + 3 * u]; }

    CVector3 scratch[16];
    const CVector3* points = nullptr;
    CBox box{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    float radius = 0.0f;
};

// Zero on an axis where p lies within the box, so a point inside gives 0. For a box from 0 to 10
// on each axis, the point (13, 14, 5) gives offsets 3, 4, 0 and a distance of 5.
float BoxDistance(const CBox& box, const CVector3& p)
{
    const float dx = std::max({box.min.x - p.x, 0.0f, p.x - box.max.x});
    const float dy = std::max({box.min.y - p.y, 0.0f, p.y - box.max.y});
    const float dz = std::max({box.min.z - p.z, 0.0f, p.z - box.max.z});
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

struct HeapEntry
{
    CPatchChild* m_pNode;
    float m_Priority;
    // Ordering by priority alone makes the standard heap functions keep the highest priority at
    // the front.
    bool operator<(const HeapEntry& o) const { return m_Priority < o.m_Priority; }
};

// The nearest-point walk below node: the children nearest box first (ties
// in child order), a child whose box lies farther than bestDistance passed
// over, bestDistance being lowered by the leaves visited before it. A leaf
// is read once, for its box (its member Box) and for its step:
// read(square, scratch) answers the leaf's read, kept in scratch or
// elsewhere; step(square, read) searches the leaf and answers true when it
// lowered the best. True when any leaf did.
template <typename Scratch, auto Box, typename Read, typename Step>
bool WalkNearestFirst(CPatchChild& node, const CVector3& point, const float& bestDistance,
                      Read& read, Step& step)
{
    // A leaf passed in directly is searched without a box test; the test against bestDistance is
    // made by the parent's loop below.
    if (node.IsLeaf())
    {
        auto& square = static_cast<CPatchSquare&>(node);
        Scratch scratch;
        return step(square, read(square, scratch));
    }
    using Leaf = std::remove_reference_t<std::invoke_result_t<Read&, CPatchSquare&, Scratch&>>;
    auto& inner = static_cast<CPatchNode&>(node);
    struct Child
    {
        float distance;
        CPatchChild* child;
        Leaf* leaf; // a leaf child's read, or null
    };
    // One scratch per child, held until the loop below ends, because order[].leaf may point into
    // it.
    Scratch scratch[4];
    Child order[4];
    int count = 0;
    for (CPatchChild* child : inner.m_pChildren)
    {
        if (!child)
            continue;
        if (child->IsLeaf())
        {
            Leaf& leaf = read(static_cast<CPatchSquare&>(*child), scratch[count]);
            order[count] = {BoxDistance(leaf.*Box, point), child, &leaf};
        }
        else
            order[count] = {BoxDistance(static_cast<CPatchNode&>(*child).GetBox(), point), child,
                            nullptr};
        ++count;
    }
    // An insertion sort of at most four, as stable as std::stable_sort and
    // without its buffer.
    for (int i = 1; i < count; ++i)
        for (int k = i; k > 0 && order[k].distance < order[k - 1].distance; --k)
            std::swap(order[k], order[k - 1]);
    bool found = false;
    for (int i = 0; i < count; ++i)
    {
        // The children are sorted, so the first one too far ends the loop. bestDistance refers to
        // the value that step lowers: with boxes at 0, 2 and 5, a hit at 3 in the first child
        // still lets the second be walked but not the third. A box exactly at bestDistance is
        // walked too.
        if (order[i].distance > bestDistance)
            break;
        found |= order[i].leaf ? step(static_cast<CPatchSquare&>(*order[i].child), *order[i].leaf)
                               : WalkNearestFirst<Scratch, Box>(*order[i].child, point,
                                                                bestDistance, read, step);
    }
    return found;
}
} // namespace

// Asks GetTextureRegionIndex rather than reading the field, and is used for single patches inside
// a section as well as for section nodes. Null and out-of-range indices both give -1, so callers
// need only test the sign.
int32_t CRenderablePatchGrid::SectionOf(const CPatchChild* child) const
{
    const uint16_t index = child ? child->GetTextureRegionIndex() : kNoSection;
    return index < m_Sections.size() ? int32_t(index) : -1;
}

void CRenderablePatchGrid::PatchPrepareForRender(CRenderContext& context,
                                                 const std::vector<const CCameraView*>& viewers,
                                                 IBoxVisibility* visibility, float time)
{
    // Advanced before anything else: AssignSections, CollectRestitch and SetSectionVisible compare
    // with or store this value as "this frame".
    ++m_FrameCounter;
    ReadDebugKeys();
    m_UpdateList.clear();
    {
        CProfileSection zone("PatchSelect", kProfilePreparation);
        m_LastFrameTime = time;
        if (!m_bStableSelection)
            AssignSections(viewers);
        else
        {
            // Taken before the resize below, which would hide the change in viewer count.
            bool changed = m_ViewerPositions.size() != viewers.size();
            // Viewers added since last time start at a far-off position, so that their first
            // measured move exceeds the limit and forces a new choice.
            m_ViewerPositions.resize(viewers.size(), {1000000.0f, 1000000.0f, 1000000.0f});
            float moved = 0.0f;
            for (size_t i = 0; i < viewers.size(); ++i)
                moved = std::max(
                    moved, (viewers[i]->m_XForm.position - m_ViewerPositions[i]).LengthSquared());
            // A negative threshold means not yet computed, as ResetSections leaves it. It is also
            // computed again when the viewer count changes, since the samples depend on that
            // count.
            if (m_SelectionThreshold < 0.0f || changed)
                m_SelectionThreshold = ComputeSelectionThreshold(uint32_t(viewers.size()));
            // The moves are squared lengths, so 0.1 stands for about 0.32 units. A threshold of 0
            // means none could be computed, and then the choice is made every frame.
            if (moved > 0.1f || m_SelectionThreshold == 0.0f)
            {
                for (size_t i = 0; i < viewers.size(); ++i)
                    m_ViewerPositions[i] = viewers[i]->m_XForm.position;
                AssignSections(viewers);
            }
            else
            {
                // The choice stands, so only sections marked dirty are rebuilt, in the slots they
                // already have.
                for (PatchSection& section : m_Sections)
                    if (section.m_pNode && section.IsDirty())
                        m_UpdateList.push_back(section.m_pNode);
            }
        }
    }

    // Looks the slot up from the node each time, because SwapSections may have moved the node to
    // another slot since it was listed.
    auto refresh = [&](CPatchChild* node)
    {
        CProfileSection zone("PatchBuffers", kProfilePreparation);
        RefreshSectionBuffers(SectionOf(node));
    };

    // Every new section's level first: tessellating one stitches it to the
    // levels of the others.
    {
        CProfileSection zone("PatchTesselate", kProfilePreparation);
        for (CPatchChild* node : m_UpdateList)
            if (SectionOf(node) >= 0)
                ChooseSectionLevel(node);
    }

    // Each section whole, one after the other: fitting its texture frame
    // fetches its patches' cells, which then stay cached while the section
    // is drawn, tessellated and copied into the device buffers.
    std::vector<uint32_t> restitch;
    // Fixed before the restitching below appends to m_UpdateList, so that the report counts only
    // the sections updated in their own right.
    const size_t updated = m_UpdateList.size();
    for (size_t i = 0; i < updated; ++i)
    {
        CPatchChild* node = m_UpdateList[i];
        const int32_t index = SectionOf(node);
        if (index < 0)
            continue;
        PatchSection& section = m_Sections[size_t(index)];
        const bool dirty = section.IsDirty();
        section.m_TextureTime = time;
        {
            CProfileSection zone("PatchUVCoverage", kProfilePreparation);
            // Must come before the cells are remapped and the texture updated, as both depend on
            // the origin and axes stored in m_Region here.
            FitSectionTextureFrame(section);
            // The cached cells take the new frame's texture mapping; those of
            // a section marked dirty (an edit, a relight) are fetched afresh.
            CPatchSquare* single = nullptr;
            int32_t count = 0;
            CPatchSquare* const* patches = PatchesOfNode(node, single, count);
            for (int32_t k = 0; k < count; ++k)
            {
                if (dirty)
                    patches[k]->InvalidateCachedCell();
                else
                    patches[k]->RemapCachedCell();
            }
        }
        {
            CProfileSection zone("PatchTextxure", kProfilePreparation);
            UpdateSectionTexture(context, index);
        }
        {
            CProfileSection zone("PatchTesselate", kProfilePreparation);
            // Besides building the section, this gathers the kept neighbours whose facing edges no
            // longer match its levels.
            TessellateSection(node, &restitch);
        }
        refresh(node);
    }
    // A neighbour is listed once for each patch edge that needs it, so duplicates are removed to
    // rebuild each section only once.
    std::sort(restitch.begin(), restitch.end());
    restitch.erase(std::unique(restitch.begin(), restitch.end()), restitch.end());
    for (uint32_t index : restitch)
    {
        uint32_t target = index;
        if (!m_FreeList.empty())
        {
            // The section's contents move to the free slot and the old slot receives the empty
            // one. Free slots are never in the restitch list, which holds only slots stamped as
            // used this frame, so the remaining entries stay valid.
            target = m_FreeList.front();
            m_FreeList.erase(m_FreeList.begin());
            SwapSections(index, target);
        }
        CPatchChild* node = m_Sections[target].m_pNode;
        if (!node)
            continue;
        {
            CProfileSection zone("PatchTesselate", kProfilePreparation);
            // Passing null stops the chain: a restitched section keeps its own level, so its other
            // neighbours have nothing to follow.
            TessellateSection(node, nullptr);
        }
        m_UpdateList.push_back(node);
        refresh(node);
    }

    // Has to follow all tessellation, since a section without faces is never visible.
    UpdateSectionVisibility(visibility);
    ReportPreparation(updated);
}

// Estimates the priority at which splitting should stop by running the selection from 25 trial
// positions around the centre of the ground and averaging the results. Returns 0 without a root or
// for viewer counts other than 1 and 2, which the caller takes as "choose every frame".
float CRenderablePatchGrid::ComputeSelectionThreshold(uint32_t viewerCount)
{
    CPatchNode* root = CPatchGroup::GetRoot();
    if (!root || (viewerCount != 1 && viewerCount != 2))
        return 0.0f;
    const CBox box = root->GetBox();
    const CVector3 centre = (box.min + box.max) * 0.5f;
    const CVector3 quarter = (box.max - box.min) * 0.25f;
    // Three quarters of the slots, leaving room for views that need more sections than the
    // average: 32 slots give a budget of 24.
    const uint32_t budget = uint32_t(float(m_NumSections) * 0.75f);
    float sum = 0.0f;
    for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j)
        {
            // A 5 by 5 grid of samples, 3 units apart, reaching 6 units either side of the centre.
            const CVector3 sample = {centre.x + 3.0f * float(i), centre.y + 3.0f * float(j),
                                     centre.z};
            CCameraView cameras[2];
            std::vector<const CCameraView*> list;
            for (uint32_t k = 0; k < viewerCount; ++k)
            {
                CVector3 ground = sample;
                // Two viewers are placed in opposite directions from the sample, each a quarter of
                // the ground's extent away, to stand for players apart from each other.
                if (viewerCount == 2)
                    ground = k == 0 ? sample + quarter : sample - quarter;
                CVector3 point = GetSurfacePoint(ground.x, ground.y);
                // The trial eye is set 2 units above the surface.
                point.z += 2.0f;
                cameras[k].m_XForm.position = point;
                list.push_back(&cameras[k]);
            }
            std::vector<CPatchChild*> nodes;
            // The threshold of -1 turns off the early stop, so splitting runs until the budget or
            // the minimum size ends it. The value returned is the highest priority still left
            // unsplit.
            sum += SelectSectionNodes(-1.0f, budget, list, nodes, false);
        }
    return sum / 25.0f;
}

namespace
{
uint8_t ViewerKind(const CCameraView* camera)
{
    // Kinds are kept apart because ComputeSplitPriority treats each differently: null is skipped,
    // an orthographic camera ignores distance, any other uses it.
    return camera ? (camera->IsOrthographic() ? 2 : 1) : 0;
}

CVector3 ViewerPosition(const CCameraView* camera)
{
    return camera ? camera->m_XForm.position : CVector3{0.0f, 0.0f, 0.0f};
}
} // namespace

// True only if every input of the last SelectSectionNodes call in AssignSections is unchanged.
// Anything new that the selection comes to depend on must be recorded there and compared here, or
// an outdated choice will be reused.
bool CRenderablePatchGrid::SelectionStillHolds(const std::vector<const CCameraView*>& viewers) const
{
    if (!m_bSelectionKnown || m_SelectedEpoch != CBaseStructure::GetGeometryEpoch() ||
        m_pSelectedRoot != CPatchGroup::GetRoot() || m_SelectedBudget != m_NumSections ||
        std::memcmp(&m_SelectedThreshold, &m_SelectionThreshold, sizeof(float)) != 0 ||
        m_SelectedKinds.size() != viewers.size())
        return false;
    for (size_t i = 0; i < viewers.size(); ++i)
    {
        // Bit for bit: the same position gives the same distances.
        const CVector3 position = ViewerPosition(viewers[i]);
        if (m_SelectedKinds[i] != ViewerKind(viewers[i]) ||
            std::memcmp(&m_SelectedPositions[i], &position, sizeof(CVector3)) != 0)
            return false;
    }
    return true;
}

// Binds the selected nodes to slots in four steps: keep the slots that still fit, free all the
// others, hand free slots to the waiting nodes, and drop the nodes left without one. On return
// m_UpdateList holds the nodes to rebuild and m_FreeList the slots still unused.
void CRenderablePatchGrid::AssignSections(const std::vector<const CCameraView*>& viewers)
{
    // A still view over unchanged ground chooses what it chose before.
    if (!SelectionStillHolds(viewers))
    {
        SelectSectionNodes(m_SelectionThreshold, m_NumSections, viewers, m_SelectedNodes, true);
        m_SelectedPositions.clear();
        m_SelectedKinds.clear();
        for (const CCameraView* camera : viewers)
        {
            m_SelectedPositions.push_back(ViewerPosition(camera));
            m_SelectedKinds.push_back(ViewerKind(camera));
        }
        m_pSelectedRoot = CPatchGroup::GetRoot();
        m_SelectedEpoch = CBaseStructure::GetGeometryEpoch();
        m_SelectedThreshold = m_SelectionThreshold;
        m_SelectedBudget = m_NumSections;
        m_bSelectionKnown = true;
    }
    const std::vector<CPatchChild*>& nodes = m_SelectedNodes;

    for (size_t k = 0; k < nodes.size(); ++k)
    {
        CPatchChild* node = nodes[k];
        const uint16_t own = node->m_TextureRegionIndex;
        // The nodes come in order of rank, so the first m_NumHDSections of them belong in the
        // slots below that number. A node whose rank crosses the limit is queued for a new slot
        // even if its contents are still good.
        const bool wantHD = k < m_NumHDSections;
        if (own < m_Sections.size() && !m_Sections[own].IsDirty() &&
            m_Sections[own].m_pNode == node && (own < m_NumHDSections) == wantHD)
        {
            // The stamp is what saves the slot from being freed in the next loop.
            m_Sections[own].m_LastUsed = m_FrameCounter;
            continue;
        }
        m_UpdateList.push_back(node);
    }

    // Rebuilt from nothing each time, so slots left over from an earlier frame cannot appear
    // twice.
    m_FreeList.clear();
    for (uint32_t i = 0; i < m_Sections.size(); ++i)
    {
        PatchSection& section = m_Sections[i];
        if (section.m_LastUsed == m_FrameCounter && section.m_pNode)
            continue;
        // The node's index is cleared along with the slot. Nodes waiting in m_UpdateList may lose
        // their old slot here, which is harmless because they are given one afterwards.
        if (section.m_pNode)
            section.m_pNode->m_TextureRegionIndex = kNoSection;
        section.m_pNode = nullptr;
        section.m_Region.m_bActive = 0;
        section.m_FacesUsed = 0;
        section.m_VerticesUsed = 0;
        // Keeps the list ordered by last visible frame, oldest first and ties in slot order: slots
        // 0, 1, 2 last seen in frames 7, 0, 7 are listed as 1, 0, 2.
        auto at = std::find_if(m_FreeList.begin(), m_FreeList.end(),
                               [&](uint32_t other)
                               { return m_Sections[other].m_LastVisible > section.m_LastVisible; });
        m_FreeList.insert(at, i);
    }

    // High-detail ranks take high-detail slots first when the list offers
    // them; the rest take the free slots in order.
    size_t taken = 0;
    for (CPatchChild* node : m_UpdateList)
    {
        if (taken >= m_FreeList.size())
        {
            // Marks the node as left out; it is removed from m_UpdateList at the end.
            node->m_TextureRegionIndex = kNoSection;
            continue;
        }
        const uint32_t slot = m_FreeList[taken++];
        PatchSection& section = m_Sections[slot];
        // Both directions of the link are set together, and the box is refreshed because the
        // visibility test reads it from the section.
        node->m_TextureRegionIndex = uint16_t(slot);
        section.m_pNode = node;
        section.m_Region.m_bActive = 1;
        section.m_Bounds.m_Box = BoxOfNode(*node);
    }
    // Only the slots not handed out remain, for the restitching in PatchPrepareForRender to move
    // sections into.
    m_FreeList.erase(m_FreeList.begin(), m_FreeList.begin() + std::ptrdiff_t(taken));
    m_UpdateList.erase(std::remove_if(m_UpdateList.begin(), m_UpdateList.end(),
                                      [](CPatchChild* node)
                                      { return node->m_TextureRegionIndex == kNoSection; }),
                       m_UpdateList.end());
}

// Starts from the root and repeatedly replaces the most important node by its children. The nodes
// left never contain one another, since a split removes the parent. Fills out in order of rank and
// returns the highest priority left, at least 0.
float CRenderablePatchGrid::SelectSectionNodes(float threshold, uint32_t budget,
                                               const std::vector<const CCameraView*>& cameras,
                                               std::vector<CPatchChild*>& out, bool dropZero)
{
    out.clear();
    CPatchNode* root = CPatchGroup::GetRoot();
    if (!root)
        return 0.0f;
    // The root's priority is the highest possible, so a threshold never stops its own split.
    std::vector<HeapEntry> heap = {{root, FLT_MAX}};
    // Splitting stops when the heap runs empty as well: with every child of
    // priority 0 dropped (no viewers) nothing is left to take.
    while (!heap.empty())
    {
        // Copied, because the pops and pushes below move the entries about.
        const HeapEntry top = heap.front();
        // Small nodes have negated priorities and so normally reach the front after the larger
        // ones. One in front ends the splitting altogether, not just for itself.
        if (uint32_t(top.m_pNode->GetSquareCount()) <= m_MinimumSplitPatches)
            break;
        if (threshold > 0.0f && top.m_Priority < threshold)
            break;
        if (top.m_pNode->IsLeaf())
            break;
        HeapEntry kept[4];
        size_t keptCount = 0;
        for (CPatchChild* child : static_cast<CPatchNode*>(top.m_pNode)->m_pChildren)
        {
            if (!child)
                continue;
            const float priority = ComputeSplitPriority(cameras, *child);
            // Drops children of radius 0, such as a missing patch, and every child when there are
            // no viewers. A negated zero compares equal and is dropped too.
            if (dropZero && priority == 0.0f)
                continue;
            kept[keptCount++] = {child, priority};
        }
        // The children replace their parent, hence the minus one: 30 nodes and 4 children make 33,
        // which a budget of 32 refuses. The test comes before the parent is popped, so a refused
        // split leaves it whole and the ground still covered.
        if (heap.size() + keptCount - 1 > budget)
            break;
        std::pop_heap(heap.begin(), heap.end());
        heap.pop_back();
        for (size_t i = 0; i < keptCount; ++i)
        {
            heap.push_back(kept[i]);
            std::push_heap(heap.begin(), heap.end());
        }
    }

    std::sort_heap(heap.begin(), heap.end());
    std::reverse(heap.begin(), heap.end()); // decreasing priority
    float best = 0.0f;
    // Ranks by magnitude by taking from both ends, as negated priorities sort last although they
    // may matter greatly on screen. Sorted values 5, 2, -1, -3 come out as 5, -3, 2, -1.
    size_t front = 0, back = heap.size();
    while (front < back)
    {
        const HeapEntry& a = heap[front];
        const HeapEntry& b = heap[back - 1];
        // A reference to one of the two entries, not a copy, so the address comparison below tells
        // which end was taken. With one entry left both names mean the same element and the front
        // advances.
        const HeapEntry& pick = std::fabs(b.m_Priority) > std::fabs(a.m_Priority) ? b : a;
        if (&pick == &a)
            ++front;
        else
            --back;
        out.push_back(pick.m_pNode);
        // Compares signed values, so negated priorities never raise the result.
        best = std::max(best, pick.m_Priority);
    }
    return best;
}

// Rates a node by its radius over its distance, taking the largest value among the cameras. The
// sign carries a second message: a negative result marks a node too small to split further.
float CRenderablePatchGrid::ComputeSplitPriority(const std::vector<const CCameraView*>& cameras,
                                                 CPatchChild& node)
{
    // An inner node that overflows the section buffers with its corner vertices or base triangles
    // alone could not be drawn as one section, so it is put ahead of everything else to be split.
    if (!node.IsLeaf() && (uint32_t(node.GetCornerVertexCount()) > m_MaxVertsPerSection ||
                           uint32_t(node.GetBaseTriangleCount()) > m_MaxFacesPerSection))
        return FLT_MAX;
    LeafRead scratch;
    // The two kinds of node keep their radius in different places; a leaf's comes from the kept
    // reads, which the distance search below uses again.
    const float size = node.IsLeaf()
                           ? ReadLeaf(static_cast<const CPatchSquare&>(node), scratch).m_Radius
                           : static_cast<const CPatchNode&>(node).m_Radius;
    float priority = 0.0f;
    for (const CCameraView* camera : cameras)
    {
        if (!camera)
            continue;
        float contribution = size;
        if (!camera->IsOrthographic())
        {
            float distance = FLT_MAX;
            if (NearestCornerDistance(node, camera->m_XForm.position, distance))
                contribution = size / (distance + 0.01f);
        }
        priority = std::max(priority, contribution);
    }
    // Compared in 64 bits so that neither the unsigned minimum nor the signed count is converted
    // wrongly.
    if (int64_t(m_MinimumSplitPatches) >= int64_t(node.GetSquareCount()))
        priority = -priority;
    return priority;
}

namespace
{
// The nearest point to point on the triangles of an n x n grid of surface
// points of the patch (two a cell), if nearer than bestDistance.
bool NearestOnGrid(CPatchSquare* patch, const CVector3* grid, int32_t n, const CVector3& point,
                   CVector3& bestPoint, CPatchSquare*& bestPatch, float& bestDistance)
{
    // Tells whether this patch improved the best, which is not the same as whether any best
    // exists.
    bool found = false;
    auto consider = [&](const CVector3& a, const CVector3& b, const CVector3& c)
    {
        CVector3 normal = Vec3Cross(b - a, c - a);
        const float length = normal.Length();
        // A triangle without area has no normal to divide by and is passed over, so a patch
        // collapsed to one point never gives a result.
        if (length <= 0.0f)
            return;
        normal = normal * (1.0f / length);
        const CVector3 closest = ClosestPointOnTriangle(point, a, b, c, normal);
        const float distance = (closest - point).Length();
        // Strictly nearer, so of several equally near points the first one visited stays.
        if (distance < bestDistance)
        {
            bestDistance = distance;
            bestPoint = closest;
            bestPatch = patch;
            found = true;
        }
    };
    for (int32_t j = 0; j + 1 < n; ++j)
        for (int32_t i = 0; i + 1 < n; ++i)
        {
            const CVector3& p00 = grid[size_t(j * n + i)];
            const CVector3& p10 = grid[size_t(j * n + i + 1)];
            const CVector3& p01 = grid[size_t((j + 1) * n + i)];
            const CVector3& p11 = grid[size_t((j + 1) * n + i + 1)];
            // Both triangles share the diagonal from p10 to p01 and keep the same winding.
            consider(p00, p10, p01);
            consider(p10, p11, p01);
        }
    return found;
}

// Level 0: the patch's corners, its control points (a missing patch is the
// origin throughout).
bool NearestOnCorners(CPatchSquare& patch, const PatchPeek& peek, const CVector3& point,
                      CVector3& bestPoint, CPatchSquare*& bestPatch, float& bestDistance)
{
    CVector3 corners[4] = {};
    if (peek.points)
        for (int32_t j = 0; j < 2; ++j)
            for (int32_t i = 0; i < 2; ++i)
                corners[j * 2 + i] = peek.Corner(i, j);
    return NearestOnGrid(&patch, corners, 2, point, bestPoint, bestPatch, bestDistance);
}
} // namespace

// The caller sets bestDistance to the farthest distance of interest. The best values are changed
// only when something nearer is found, and the result tells whether that happened, so several
// calls can share one running best.
bool CRenderablePatchGrid::FindNearestSurfacePoint(CPatchChild& node, const CVector3& point,
                                                   CVector3& bestPoint, CPatchSquare*& bestPatch,
                                                   float& bestDistance, int32_t level)
{
    // Building into the optional puts the peek in the caller's scratch without copying it, which
    // matters because its points may refer to its own array.
    auto read = [](const CPatchSquare& square, std::optional<PatchPeek>& scratch) -> PatchPeek&
    { return scratch.emplace(square); };
    auto search = [&](CPatchSquare& patch, const PatchPeek& peek)
    {
        if (level == 0)
            return NearestOnCorners(patch, peek, point, bestPoint, bestPatch, bestDistance);
        // A level of n cuts each side into n + 1 steps: level 2 gives 4 points a side, at 0, 1/3,
        // 2/3 and 1. The last parameter is written as exactly 1 below so that rounding cannot
        // leave the far edge short.
        const int32_t n = level + 2;
        const float step = 1.0f / float(level + 1);
        std::vector<CVector3> grid(size_t(n * n));
        for (int32_t j = 0; j < n; ++j)
            for (int32_t i = 0; i < n; ++i)
                grid[size_t(j * n + i)] = patch.EvaluateSurfacePoint(
                    i == n - 1 ? 1.0f : float(i) * step, j == n - 1 ? 1.0f : float(j) * step);
        return NearestOnGrid(&patch, grid.data(), n, point, bestPoint, bestPatch, bestDistance);
    };
    return WalkNearestFirst<std::optional<PatchPeek>, &PatchPeek::box>(node, point, bestDistance,
                                                                       read, search);
}

// Returns the kept read of a leaf, or fills it first. The reference points into m_LeafReads or
// into scratch, so it must not be held past a change of structure or geometry epoch, when the list
// may be resized.
CRenderablePatchGrid::LeafRead& CRenderablePatchGrid::ReadLeaf(const CPatchSquare& square,
                                                               LeafRead& scratch)
{
    // What was read before holds while the structure and the ground's
    // shape are the same; otherwise every leaf is read afresh.
    const CBaseStructure* structure = GetGridStructure();
    const uint64_t epoch = CBaseStructure::GetGeometryEpoch();
    if (m_LeafReadStamp == 0 || structure != m_pLeafReadStructure || epoch != m_LeafReadEpoch)
    {
        m_LeafReads.resize(structure ? size_t(std::max(structure->GetCellCount(), 0)) : 0);
        // Raising the stamp makes all earlier reads outdated without touching them. When it wraps
        // to 0 the entries are cleared and it restarts at 1, since an old entry could otherwise
        // match again and 0 means that nothing has been read.
        if (++m_LeafReadStamp == 0)
        {
            for (LeafRead& leaf : m_LeafReads)
                leaf.m_Stamp = 0;
            m_LeafReadStamp = 1;
        }
        m_pLeafReadStructure = structure;
        m_LeafReadEpoch = epoch;
    }
    LeafRead* leaf = &scratch;
    // Only this grid's own squares with an index inside the list are kept; others are read into
    // the caller's scratch each time.
    if (square.m_pGroup == this && square.m_CellIndex >= 0 &&
        size_t(square.m_CellIndex) < m_LeafReads.size())
    {
        leaf = &m_LeafReads[size_t(square.m_CellIndex)];
        if (leaf->m_Stamp == m_LeafReadStamp)
            return *leaf;
    }
    const PatchPeek peek(square);
    leaf->m_Stamp = m_LeafReadStamp;
    leaf->m_bHasPoints = peek.points != nullptr;
    // The kept distance was measured to the old corners and must not survive a new read.
    leaf->m_bHasDistance = false;
    leaf->m_Radius = peek.radius;
    leaf->m_Box = peek.box;
    // A missing patch is the origin throughout.
    for (int32_t j = 0; j < 2; ++j)
        for (int32_t i = 0; i < 2; ++i)
            leaf->m_Corners[j * 2 + i] = peek.points ? peek.Corner(i, j) : CVector3{};
    return *leaf;
}

// Remembers one point per leaf. Nested nodes rated for the same camera ask for the same distance
// again and again, while a different point replaces the one kept.
float CRenderablePatchGrid::LeafCornerDistance(LeafRead& leaf, const CVector3& point)
{
    if (leaf.m_bHasDistance && leaf.m_DistancePoint.x == point.x &&
        leaf.m_DistancePoint.y == point.y && leaf.m_DistancePoint.z == point.z)
        return leaf.m_Distance;
    // The corner triangles' nearest distance, lowered as NearestOnCorners
    // lowers a running best (infinity: none of them counts).
    float distance = std::numeric_limits<float>::infinity();
    CVector3 bestPoint;
    CPatchSquare* bestPatch = nullptr;
    // Infinity stays when both triangles lack area. It is kept like any other distance, and
    // NearestCornerDistance never takes it as an improvement.
    NearestOnGrid(nullptr, leaf.m_Corners, 2, point, bestPoint, bestPatch, distance);
    leaf.m_bHasDistance = true;
    leaf.m_DistancePoint = point;
    leaf.m_Distance = distance;
    return distance;
}

bool CRenderablePatchGrid::NearestCornerDistance(CPatchChild& node, const CVector3& point,
                                                 float& bestDistance)
{
    // The search of FindNearestSurfacePoint at level 0, node for node: the
    // least of the corner triangles' distances is lowered into the best
    // one, which gives the same result as lowering triangle by triangle.
    auto read = [this](const CPatchSquare& square, LeafRead& scratch) -> LeafRead&
    { return ReadLeaf(square, scratch); };
    auto lower = [&](CPatchSquare&, LeafRead& leaf)
    {
        const float distance = LeafCornerDistance(leaf, point);
        // Written as a negated "less than" so that a distance that is not a number is refused as
        // well.
        if (!(distance < bestDistance))
            return false;
        bestDistance = distance;
        return true;
    };
    return WalkNearestFirst<LeafRead, &LeafRead::m_Box>(node, point, bestDistance, read, lower);
}

// Finds a small parallelogram in the ground plane around the section's patch corners and stores
// its origin and two edges in m_Region. Without a node or patches the previous frame is left as it
// is.
void CRenderablePatchGrid::FitSectionTextureFrame(PatchSection& section)
{
    if (!section.m_pNode)
        return;
    CPatchSquare* single = nullptr;
    int32_t count = 0;
    CPatchSquare* const* patches = PatchesOfNode(section.m_pNode, single, count);
    if (count <= 0)
        return;
    std::vector<CVector2> points;
    points.reserve(size_t(count) * 4);
    // The corners, read without filling the cell cache: the section's
    // patches are refilled with the new frame's mapping afterwards anyway.
    // The section choice has read most of them already.
    static constexpr int kCorners[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (int32_t i = 0; i < count; ++i)
    {
        LeafRead scratch;
        const LeafRead& leaf = ReadLeaf(*patches[i], scratch);
        for (const auto& corner : kCorners)
        {
            // The corners are stored as 2 * v + u and kCorners lists u first, hence the swapped
            // subscripts.
            const CVector3& p = leaf.m_Corners[2 * corner[1] + corner[0]];
            points.push_back({p.x, p.y});
        }
    }

    // The extent of the corners is measured along four directions, 45 degrees apart. Each pair of
    // them bounds the points by a parallelogram, giving six candidates.
    const float diagonal = std::sqrt(0.5f);
    const CVector2 axes[4] = {
        {1.0f, 0.0f}, {diagonal, diagonal}, {0.0f, 1.0f}, {-diagonal, diagonal}};
    float lo[4], hi[4];
    for (int d = 0; d < 4; ++d)
    {
        lo[d] = FLT_MAX;
        hi[d] = -FLT_MAX;
        for (const CVector2& p : points)
        {
            const float t = p.x * axes[d].x + p.y * axes[d].y;
            lo[d] = std::min(lo[d], t);
            hi[d] = std::max(hi[d], t);
        }
    }
    // The point where the first axis projects to a and the second to b.
    auto meet = [&](int first, int second, float a, float b)
    {
        const CVector2& n = axes[first];
        const CVector2& m = axes[second];
        // Never zero: two different directions here are at least 45 degrees apart, so its size is
        // at least about 0.71.
        const float det = n.x * m.y - n.y * m.x;
        return CVector2{(a * m.y - n.y * b) / det, (n.x * b - a * m.x) / det};
    };
    float bestArea = FLT_MAX;
    for (int first = 0; first < 4; ++first)
        for (int second = first + 1; second < 4; ++second)
        {
            // The origin is where both lower bounds meet, and each edge runs to the upper bound of
            // one direction. For corners of a unit square the first and third directions give
            // edges (1, 0) and (0, 1) with area 1, while the two diagonals give area 2.
            const CVector2 origin = meet(first, second, lo[first], lo[second]);
            const CVector2 a = meet(first, second, hi[first], lo[second]);
            const CVector2 b = meet(first, second, lo[first], hi[second]);
            const CVector2 edgeA = {a.x - origin.x, a.y - origin.y};
            const CVector2 edgeB = {b.x - origin.x, b.y - origin.y};
            const float area = std::fabs(edgeA.x * edgeB.y - edgeA.y * edgeB.x);
            // On equal areas the earlier pair stays, so the same corners always give the same
            // frame.
            if (area >= bestArea)
                continue;
            bestArea = area;
            section.m_Region.m_Origin[0] = origin.x;
            section.m_Region.m_Origin[1] = origin.y;
            section.m_Region.m_AxisA[0] = edgeA.x;
            section.m_Region.m_AxisA[1] = edgeA.y;
            section.m_Region.m_AxisB[0] = edgeB.x;
            section.m_Region.m_AxisB[1] = edgeB.y;
        }
}

// Picks the finest level that fits the section's buffers, within 0 to kMaxSectionLevel, and stores
// it if the node has a slot. This must be done for all listed nodes before any is tessellated,
// because edge levels compare two sections.
int32_t CRenderablePatchGrid::ChooseSectionLevel(CPatchChild* node)
{
    const int32_t index = SectionOf(node);
    int32_t level = std::min(
        node->GetMaxTessellationLevel(int32_t(m_MaxFacesPerSection), int32_t(m_MaxVertsPerSection)),
        kMaxSectionLevel);
    level = std::max(level, 0);
    // Level 0 means that not even the coarsest mesh fits. TessellateSection then leaves the
    // section without faces, and it is not drawn.
    if (level == 0)
    {
        DebugPrintf("Not Enough Buffer Space to Tesselate All Patches!\n");
        if (node->IsLeaf())
            DebugPrintf("Single patch square?!?\n");
        else
        {
            const auto* inner = static_cast<const CPatchNode*>(node);
            DebugPrintf("NumPatches: %d, SharedEdges: %d, SharedCorners: %d, MinVerts: %d, "
                        "MinFaces: %d!\n",
                        inner->m_SquareCount, int32_t(inner->m_InnerEdges),
                        int32_t(inner->m_InnerCorners), node->GetCornerVertexCount(),
                        node->GetBaseTriangleCount());
        }
    }
    if (index >= 0)
    {
        m_Sections[size_t(index)].m_Level = uint32_t(level);
        // The size of one patch's block in m_IndexList: level 4 gives 25 entries, level 8 gives
        // 81.
        m_Sections[size_t(index)].m_VerticesPerPatch = uint32_t((level + 1) * (level + 1));
    }
    return level;
}

void CRenderablePatchGrid::SetPatchEdgeLevels(CPatchSquare* patch, PatchTessellationRecord& record)
{
    // With a null patch all sides stay null, and the overload below returns without touching the
    // record.
    CPatchSquare* sides[4] = {};
    for (int side = 0; side < 4 && patch; ++side)
        sides[side] = patch->GetNeighbour(side);
    SetPatchEdgeLevels(patch, sides, record);
}

// Gives each side the lower level of the two sections that meet there, so that both cut the shared
// edge alike and no crack opens: 8 beside 5 becomes 5 on both. Inside one section, or beside
// ground without a section, a side keeps the section's own level.
void CRenderablePatchGrid::SetPatchEdgeLevels(CPatchSquare* patch, CPatchSquare* const sides[4],
                                              PatchTessellationRecord& record)
{
    const int32_t own = SectionOf(patch);
    if (own < 0)
        return;
    const uint32_t ownLevel = m_Sections[size_t(own)].m_Level;
    for (int side = 0; side < 4; ++side)
    {
        uint32_t level = ownLevel;
        const int32_t other = SectionOf(sides[side]);
        if (other >= 0 && other != own)
            level = std::min(level, m_Sections[size_t(other)].m_Level);
        record.m_Levels[side] = uint8_t(level);
    }
    record.m_Level = 0;
}

// Builds the section's vertices and faces patch by patch, sharing vertices with patches already
// written. The levels must have been chosen before. When a limit is reached, the patches finished
// so far stay and the rest are left out.
void CRenderablePatchGrid::TessellateSection(CPatchChild* node, std::vector<uint32_t>* restitch)
{
    const int32_t index = SectionOf(node);
    if (index < 0)
        return;
    PatchSection& section = m_Sections[size_t(index)];
    int32_t count = 0;
    CPatchSquare* single = nullptr;
    CPatchSquare* const* patches = PatchesOfNode(node, single, count);
    // Filled with 0xFFFF so that no entry from an earlier tessellation can pass for a vertex of
    // this one.
    section.m_IndexList.assign(size_t(section.m_VerticesPerPatch) * size_t(count), 0xFFFF);
    // A fresh number makes all earlier stamps outdated at once. Patches carrying it belong to this
    // section, and the record's m_SlotIndex then holds their position in the patch list.
    const uint32_t mark = ++PatchWalkCounter();
    for (int32_t i = 0; i < count; ++i)
    {
        patches[i]->m_VisitStamp = mark;
        if (PatchSquareRecord* record = GetSquareRecord(SquareIndexOf(patches[i])))
            record->m_SlotIndex = uint16_t(i);
    }
    section.m_FacesUsed = 0;
    section.m_VerticesUsed = 0;
    if (section.m_Level == 0 || size_t(count) > m_Tessellation.size())
        return;
    // Each patch's side neighbours, looked up once for the edge levels, the
    // shared vertices and the restitching.
    std::vector<CPatchSquare*>& sides = m_SideNeighbours;
    sides.resize(size_t(count) * 4);
    for (int32_t i = 0; i < count; ++i)
        for (int side = 0; side < 4; ++side)
            sides[size_t(i) * 4 + size_t(side)] = patches[i]->GetNeighbour(side);
    auto sideOf = [&](int32_t i, int side) { return sides[size_t(i) * 4 + size_t(side)]; };

    auto positionOf = [&](const CPatchSquare* square) -> int32_t
    {
        // The stamp is tested first, because m_SlotIndex of a patch outside this section is left
        // from some other one.
        if (!square || square->m_VisitStamp != mark)
            return -1;
        const PatchSquareRecord* record = GetSquareRecord(SquareIndexOf(square));
        return record ? int32_t(record->m_SlotIndex) : -1;
    };

    for (int32_t i = 0; i < count; ++i)
    {
        CPatchSquare* patch = patches[i];
        PatchTessellationRecord& record = m_Tessellation[size_t(i)];
        SetPatchEdgeLevels(patch, &sides[size_t(i) * 4], record);
        // Remembered on the square because m_Tessellation is reused by every section;
        // CollectRestitch later compares these with the levels an edge needs.
        if (PatchSquareRecord* square = GetSquareRecord(SquareIndexOf(patch)))
            std::copy(record.m_Levels, record.m_Levels + 4, square->m_SavedEdgeLevels);
        int32_t vertexCount = 0, faceCount = 0;
        // Faces are checked before they are written, so the pointer passed to TessellatePatch has
        // room for them. The count of new vertices depends on what is shared and is checked again
        // afterwards.
        if (!CountPatchTessellation(record, vertexCount, faceCount) ||
            section.m_FacesUsed + uint32_t(faceCount) > m_MaxFacesPerSection)
            break;

        PatchNeighbourRecord neighbours;
        neighbours.m_NextVertex = int32_t(section.m_VerticesUsed);
        // The smaller of the set limit and the real size of the array, so that writing cannot run
        // past either.
        neighbours.m_VertexLimit =
            int32_t(std::min<size_t>(m_MaxVertsPerSection, section.m_Vertices.size()));
        neighbours.m_pIndexTable = section.m_IndexList.data();
        neighbours.m_pRecord = &record;
        // Each patch owns a block of m_IndexList: at 25 vertices per patch, patch 3 starts at
        // entry 75.
        neighbours.m_Base = i * int32_t(section.m_VerticesPerPatch);
        for (int side = 0; side < 4; ++side)
        {
            const int32_t at = positionOf(sideOf(i, side));
            // Records from position i on still hold values of the section tessellated before.
            if (at < 0 || at >= i)
                continue; // only neighbours already written share vertices
            neighbours.m_pNeighbours[side] = &m_Tessellation[size_t(at)];
            neighbours.m_NeighbourBases[side] = at * int32_t(section.m_VerticesPerPatch);
        }
        // Corners 4..7: up-left, up-right, down-right, down-left, reached
        // through a side neighbour in this section.
        static constexpr int kCornerSides[4][2] = {{0, 3}, {0, 1}, {2, 1}, {2, 3}};
        for (int corner = 0; corner < 4; ++corner)
        {
            CPatchSquare* diagonal = nullptr;
            for (int k = 0; k < 2 && !diagonal; ++k)
            {
                // Tries both ways round the corner. For the up-left one it goes up then left, and
                // if the patch above is not in this section, left then up. With neither side
                // neighbour in the section, the corner shares nothing.
                CPatchSquare* via = sideOf(i, kCornerSides[corner][k]);
                if (via && via->m_VisitStamp == mark)
                    diagonal = via->GetNeighbour(kCornerSides[corner][1 - k]);
            }
            const int32_t at = positionOf(diagonal);
            if (at < 0 || at >= i)
                continue;
            neighbours.m_pNeighbours[4 + corner] = &m_Tessellation[size_t(at)];
            neighbours.m_NeighbourBases[4 + corner] = at * int32_t(section.m_VerticesPerPatch);
        }
        const uint32_t firstVertex = section.m_VerticesUsed;
        if (!TessellatePatch(record, &section.m_Faces[section.m_FacesUsed],
                             int32_t(sizeof(PatchSection::Face)), section.m_Vertices.data(),
                             int32_t(sizeof(PatchSection::Vertex)), true, &neighbours))
            break;
        // Leaving before the counts below are raised discards this patch: whatever it wrote lies
        // beyond m_VerticesUsed and m_FacesUsed.
        if (uint32_t(neighbours.m_NextVertex) > m_MaxVertsPerSection)
            break;
        // Only the new vertices are labelled; shared ones keep the number of the patch that wrote
        // them first.
        for (uint32_t v = firstVertex; v < uint32_t(neighbours.m_NextVertex); ++v)
            section.m_Vertices[v].m_Patch = i;
        section.m_VerticesUsed = uint32_t(neighbours.m_NextVertex);
        section.m_FacesUsed += uint32_t(faceCount);
    }

    if (restitch)
        CollectRestitch(index, count, sides.data(), *restitch);
}

// Lists the other sections that must be built again to match this one's edges. Entries may repeat;
// the caller sorts them and removes duplicates.
void CRenderablePatchGrid::CollectRestitch(int32_t index, int32_t count, CPatchSquare* const* sides,
                                           std::vector<uint32_t>& restitch)
{
    const uint32_t ownLevel = m_Sections[size_t(index)].m_Level;
    for (int32_t i = 0; i < count; ++i)
        for (int side = 0; side < 4; ++side)
        {
            CPatchSquare* neighbour = sides[size_t(i) * 4 + size_t(side)];
            const int32_t other = SectionOf(neighbour);
            // AssignSections puts this frame's stamp on the sections it keeps. Sections waiting in
            // the update list need no entry, as they are tessellated there with all levels already
            // known.
            if (other < 0 || other == index ||
                m_Sections[size_t(other)].m_LastUsed != m_FrameCounter)
                continue;
            // A neighbour whose facing edge already has the level the two
            // sections now share keeps its vertices there: the edge is
            // evaluated at the same parameters from the same edge points
            // on both sides, so it needs no new tessellation.
            const PatchSquareRecord* record = GetSquareRecord(SquareIndexOf(neighbour));
            const uint32_t shared = std::min(ownLevel, m_Sections[size_t(other)].m_Level);
            // The neighbour's facing side is the opposite one: side 1 here meets side 3 there.
            // With levels 4 and 6 the shared level is 4, so a neighbour that saved 6 is listed and
            // one that saved 4 is not.
            if (record && record->m_SavedEdgeLevels[(side + 2) % 4] == shared)
                continue;
            restitch.push_back(uint32_t(other));
        }
}

// Exchanges the contents of two slots and points their nodes at the new places. Equal or
// out-of-range slots are left alone.
void CRenderablePatchGrid::SwapSections(uint32_t a, uint32_t b)
{
    if (a == b || a >= m_Sections.size() || b >= m_Sections.size())
        return;
    PatchSection& x = m_Sections[a];
    PatchSection& y = m_Sections[b];
    std::swap(x, y);
    // These three are swapped back, so they stay with the slot rather than travel with the
    // contents.
    std::swap(x.m_TextureTime, y.m_TextureTime);
    std::swap(x.m_LastVisible, y.m_LastVisible);
    std::swap(x.m_LastUsed, y.m_LastUsed);
    // Either slot may be empty, and only a bound node has an index to correct.
    if (x.m_pNode)
        x.m_pNode->m_TextureRegionIndex = uint16_t(a);
    if (y.m_pNode)
        y.m_pNode->m_TextureRegionIndex = uint16_t(b);
}

// Marks the ancestors of every section with faces, walks down the marked ones while testing, and
// finally tests directly whatever the walk did not reach. Without a query nothing is marked, and
// every section with faces becomes visible.
void CRenderablePatchGrid::UpdateSectionVisibility(IBoxVisibility* visibility)
{
    // The sections' nodes lie in the patch tree, each inside its ancestors'
    // boxes: the query is walked down the ancestors of the sections tested,
    // so that a section inside a box the query sees whole (or not at all)
    // takes that answer rather than being tested again.
    const uint32_t mark = ++PatchWalkCounter();
    bool nested = false;
    if (visibility && GetRoot())
        for (const PatchSection& section : m_Sections)
            if (section.m_pNode && section.m_FacesUsed != 0)
                for (CPatchNode* node = section.m_pNode->m_pParent;
                     node && node->m_VisitStamp != mark; node = node->m_pParent)
                {
                    node->m_VisitStamp = mark;
                    nested = true;
                }
    size_t token = 0;
    // If the root's box cannot be entered, the walk is skipped and the last loop tests each
    // section by itself. nested is true only with a query present, so the pointer is not null
    // here.
    if (nested && visibility->EnterBox(GetRoot()->m_Bounds, token))
    {
        VisitSectionAncestors(*visibility, *GetRoot(), mark);
        visibility->LeaveBox(token);
    }
    // The sections the walk did not reach: those without faces, and any
    // whose node hangs outside the tree.
    for (PatchSection& section : m_Sections)
        if (!nested || !section.m_pNode || section.m_pNode->m_VisitStamp != mark)
            SetSectionVisible(section, visibility);
}

void CRenderablePatchGrid::SetSectionVisible(PatchSection& section, IBoxVisibility* visibility)
{
    // A null query accepts every section that has faces.
    section.m_bVisible = section.m_pNode && section.m_FacesUsed != 0 &&
                         (!visibility || visibility->AcceptsBox(section.m_Bounds));
    if (section.m_bVisible)
        section.m_LastVisible = m_FrameCounter;
}

void CRenderablePatchGrid::VisitSectionAncestors(IBoxVisibility& visibility, CPatchNode& node,
                                                 uint32_t mark)
{
    // The root was entered by the caller, every other marked node here.
    for (CPatchChild* child : node.m_pChildren)
    {
        if (!child)
            continue;
        // A section's node holds the slot's index itself.
        if (const uint16_t slot = child->m_TextureRegionIndex; slot < m_Sections.size())
        {
            PatchSection& section = m_Sections[slot];
            // Makes sure the slot really belongs to this child before its result is set. Sections
            // without faces are left unmarked for the caller's last loop, which hides them.
            if (section.m_pNode != child || section.m_FacesUsed == 0)
                continue;
            // Tells UpdateSectionVisibility that this section has its answer.
            child->m_VisitStamp = mark;
            SetSectionVisible(section, &visibility);
        }
        else if (!child->IsLeaf() && child->m_VisitStamp == mark)
        {
            auto& inner = static_cast<CPatchNode&>(*child);
            size_t token = 0;
            // LeaveBox is called only after an EnterBox that succeeded. When it fails the children
            // are still visited, under the box entered last.
            if (visibility.EnterBox(inner.m_Bounds, token))
            {
                VisitSectionAncestors(visibility, inner, mark);
                visibility.LeaveBox(token);
            }
            else
                VisitSectionAncestors(visibility, inner, mark);
        }
    }
}

// Makes the next preparation start afresh: all sections are dirty, so none is kept, and the
// threshold is computed again.
void CRenderablePatchGrid::ResetSections()
{
    for (PatchSection& section : m_Sections)
    {
        section.SetDirty(true);
        section.m_LastUsed = 0;
        section.m_LastVisible = 0;
    }
    m_SelectionThreshold = -1.0f;
    m_LastFrameTime = 0.0f;
    // Cleared together with the m_LastUsed stamps. The next preparation raises it to 1, so a stamp
    // of 0 cannot pass for the current frame; clearing only one of them could let old stamps match
    // again.
    m_FrameCounter = 0;
}

// Must be paired with EndReflectedPass and not nested, as there is only one place to remember the
// previous selection mode.
void CRenderablePatchGrid::BeginReflectedPass(CRenderContext& context, const CCameraView& camera,
                                              float time)
{
    // The main view's sections mean nothing from the map's eye: choose anew
    // for it, and keep that choice for all six faces.
    ResetSections();
    m_bStableBeforeReflection = m_bStableSelection;
    m_bStableSelection = true;
    // No visibility query is passed, because the faces look in different directions: every section
    // with faces is marked visible.
    PatchPrepareForRender(context, {&camera}, nullptr, time);
}

// Restores the selection mode and resets the sections again, since those chosen for the reflection
// do not suit the main view.
void CRenderablePatchGrid::EndReflectedPass()
{
    m_bStableSelection = m_bStableBeforeReflection;
    ResetSections();
}
