/*
 * Keeps a graph of level points for path searches: it edits the graph, answers distance queries
 * about it, loads and saves it, and draws it for debugging. Nodes are separate heap objects and
 * edges sit in one array; they refer to each other by index, so whatever removes an entry must
 * renumber the rest. Edits change the edge rings and mark a flat copy of them stale, and the next
 * node expansion rebuilds that copy before reading it. Queries share one stamp counter, so a new
 * query drops the previous exclusions without clearing them. Deleting only unlinks edges; Compact
 * later removes the leftovers and closes the gaps.
 */
#include "ai/3DPath.h"

#include "core/EngineHelpers.h"
#include "core/IOStream.h"
#include "core/MemoryIOStream.h"
#include "core/Random.h"
#include "core/Serialize.h"
#include "core/math/Box.h"
#include "core/math/CameraView.h"
#include "core/math/Color.h"
#include "core/math/Geometry.h"
#include "core/math/XForm.h"
#include "mesh/DataAttachments.h"
#include "platform/DebugPrint.h"
#include "platform/Time.h"
#include "render/DebugDrawing.h"
#include "render/RenderContext.h"

#include <cmath>
#include <cstring>
#include <utility>

// The alignment rounds the size up to a multiple of 64, so one field too many would take a node to
// 128 bytes; this stops the build instead.
static_assert(sizeof(CPathNode) == 64, "a path node fills one cache line");

namespace
{
float SquaredDistance(const CVector3& a, const CVector3& b)
{
    const CVector3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

void NewGuid(uint8_t (&guid)[16])
{
    // If the random source fails, the GUID becomes all zeros rather than a half-filled mix.
    if (!FillRandomBytes(guid, sizeof(guid)))
        std::memset(guid, 0, sizeof(guid));
}

// Accepts -1, the "none" value of the index fields, as well as real positions. With a count of 3,
// the values -1 to 2 pass while -2 and 3 fail; with a count of 0 only -1 passes.
bool InRange(int32_t index, size_t count)
{
    return index >= -1 && (index == -1 || size_t(index) < count);
}
} // namespace

C3DPath::C3DPath()
{
    NewGuid(m_Guid);
}

C3DPath::~C3DPath()
{
    ClearContents();
}

// The path owns its nodes through raw pointers, so they are deleted here before the list is
// cleared. Node pointers held elsewhere are dead afterwards.
void C3DPath::ClearContents()
{
    m_bSearchEdgesStale = true;
    for (CPathNode* node : m_Nodes)
        delete node;
    m_Nodes.clear();
    m_Edges.clear();
    m_Labels.clear();
}

// Returns null for -1 and for an index past the list, which lets callers pass an edge's end or a
// caller's index unchecked. The pointer survives later additions, because each node is its own
// allocation.
CPathNode* C3DPath::GetNode(int32_t index) const
{
    return index >= 0 && size_t(index) < m_Nodes.size() ? m_Nodes[size_t(index)] : nullptr;
}

// The pointer leads into the edge array, so adding or compacting edges can invalidate it. The
// stale mark is set at this call, not at the write: after a search has rebuilt its lists, fetch
// the edge again before changing it.
CPathEdge* C3DPath::GetEdge(int32_t index)
{
    m_bSearchEdgesStale = true;
    return index >= 0 && size_t(index) < m_Edges.size() ? &m_Edges[size_t(index)] : nullptr;
}

const CPathEdge* C3DPath::GetEdge(int32_t index) const
{
    return index >= 0 && size_t(index) < m_Edges.size() ? &m_Edges[size_t(index)] : nullptr;
}

const char* C3DPath::GetLabel(int32_t index) const
{
    return index >= 0 && size_t(index) < m_Labels.size() ? m_Labels[size_t(index)].c_str()
                                                         : nullptr;
}

// A linear search by address; a pointer that is not in this path, null included, gives -1.
int32_t C3DPath::GetNodeIndex(const CGraphNode* node) const
{
    for (size_t i = 0; i < m_Nodes.size(); ++i)
        if (m_Nodes[i] == node)
            return static_cast<int32_t>(i);
    return -1;
}

// ---------------------------------------------------------------------------
// Search operations

void C3DPath::GetNeighbours(CGraphNode* graphNode, std::vector<NodeEdge>& out)
{
    // Walks the ring from the first edge until it comes round again, appending to the list without
    // clearing it. A node without edges adds nothing.
    const auto* node = static_cast<CPathNode*>(graphNode);
    const int32_t first = node->m_FirstEdge;
    if (first < 0)
        return;
    int32_t edge = first;
    do
    {
        const CPathEdge& e = m_Edges[size_t(edge)];
        // An edge is excluded only while its stamp equals the current counter, so raising the
        // counter readmits it.
        if (e.m_Stamp != m_StampCounter)
        {
            CPathNode* to = m_Nodes[size_t(e.m_To)];
            out.emplace_back(to, edge);
            // A search reaches the neighbour's own ring soon after it first
            // meets it: asking for its first edge now hides the memory wait.
            if (to->m_FirstEdge >= 0)
                __builtin_prefetch(&m_Edges[size_t(to->m_FirstEdge)]);
        }
        edge = e.m_Next;
    } while (edge != first && edge >= 0);
}

// Flattens the rings into one array, node by node. If nodes 0, 1 and 2 have two, no and one edges,
// the starts become 0, 2, 2, 3: node 1's range is empty and node 2's runs from 2 to 3. Costs are
// copied, so a cost changed in an edge takes effect only after a rebuild.
void C3DPath::BuildSearchEdges()
{
    m_SearchEdges.clear();
    m_SearchStart.assign(m_Nodes.size() + 1, 0);
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        CPathNode* node = m_Nodes[i];
        // Lets an expansion get from a node pointer to its range without searching the node list.
        node->m_SearchIndex = int32_t(i);
        m_SearchStart[i] = int32_t(m_SearchEdges.size());
        const int32_t first = node->m_FirstEdge;
        if (first < 0)
            continue;
        int32_t edge = first;
        do
        {
            const CPathEdge& e = m_Edges[size_t(edge)];
            m_SearchEdges.push_back({e.m_To, edge, e.m_Cost});
            edge = e.m_Next;
        } while (edge != first && edge >= 0);
    }
    // The extra last entry closes the final node's range, so reading the start at index + 1 works
    // for that node too.
    m_SearchStart.back() = int32_t(m_SearchEdges.size());
    m_bSearchEdgesStale = false;
}

void C3DPath::ExpandNode(CGraphNode* graphNode, SearchState& state)
{
    // Each search takes a new stamp, so no edge is excluded during one:
    // the search lists leave the edge stamps out.
    if (m_bSearchEdgesStale)
        BuildSearchEdges();
    // Read only after the rebuild above, since that is what sets it. The pointer comparison below
    // also turns away a node of another path whose index happens to fit here; such a node expands
    // to nothing.
    const int32_t index = static_cast<CPathNode*>(graphNode)->m_SearchIndex;
    if (index < 0 || size_t(index) >= m_Nodes.size() || m_Nodes[size_t(index)] != graphNode)
        return;
    const SearchEdge* edge = m_SearchEdges.data() + m_SearchStart[size_t(index)];
    const SearchEdge* end = m_SearchEdges.data() + m_SearchStart[size_t(index) + 1];
    for (; edge != end; ++edge)
    {
        // A search reaches the neighbour's own edges soon after it first
        // meets it: asking for them now hides the memory wait.
        __builtin_prefetch(m_SearchEdges.data() + m_SearchStart[size_t(edge->m_To)]);
        // Passes the index in the edge array, not the place in the search list, so the search
        // records the same edge numbers that GetNeighbours reports.
        Relax(graphNode, m_Nodes[size_t(edge->m_To)], edge->m_Edge, edge->m_Cost, state);
    }
}

float C3DPath::GetEdgeCost(CGraphNode*, CGraphNode*, int32_t edge)
{
    // The const overload is chosen on purpose: the writable one would mark the search lists stale
    // on every cost lookup.
    const CPathEdge* e = std::as_const(*this).GetEdge(edge);
    return e ? e->m_Cost : 0.0f;
}

// The straight-line distance. AddEdgeBetweenPoints gives its edges exactly this length as cost, so
// along such edges the estimate does not exceed the real cost, apart from rounding; edges given a
// cost below their length lose that property.
float C3DPath::EstimateCost(CGraphNode* node, CGraphNode* goal)
{
    return std::sqrt(SquaredDistance(static_cast<CPathNode*>(node)->m_Position,
                                     static_cast<CPathNode*>(goal)->m_Position));
}

// ---------------------------------------------------------------------------
// Queries

void C3DPath::NewStamp(const std::vector<int32_t>& nodeExclusions,
                       const std::vector<int32_t>& edgeExclusions)
{
    // Raising the counter cancels all earlier exclusions at once. If it goes from 7 to 8, entries
    // stamped 7 count again and only those listed here get 8. Indices outside the lists are
    // ignored.
    ++m_StampCounter;
    for (int32_t index : nodeExclusions)
        if (CPathNode* node = GetNode(index))
            node->m_Stamp = m_StampCounter;
    for (int32_t index : edgeExclusions)
        if (index >= 0 && size_t(index) < m_Edges.size())
            m_Edges[size_t(index)].m_Stamp = m_StampCounter;
}

// The index must be valid; it is not checked here.
bool C3DPath::IsNodeExcluded(int32_t index) const
{
    return m_Nodes[size_t(index)]->m_Stamp == m_StampCounter;
}

int32_t C3DPath::FindNearestNode(const CVector3& point, const std::vector<int32_t>& exclusions)
{
    NewStamp(exclusions, {});
    // Starts at the largest finite float. The result stays -1 when each node is excluded or has no
    // edges.
    float best = 3.4028235e38f;
    int32_t found = -1;
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        const CPathNode* node = m_Nodes[i];
        if (node->m_FirstEdge < 0 || IsNodeExcluded(int32_t(i)))
            continue;
        if (!(std::fabs(node->m_Position.x - point.x) < best &&
              std::fabs(node->m_Position.y - point.y) < best))
            continue;
        const float d = SquaredDistance(node->m_Position, point);
        if (d < best)
        {
            best = d;
            found = int32_t(i);
        }
    }
    return found;
}

// Measures to the closest point of the segment, not to its ends. For an edge from (0,0,0) to
// (10,0,0) and the point (5,3,0), the closest point is (5,0,0) and the result is 9. On false, out
// is left untouched.
bool C3DPath::EdgeSquaredDistance(const CPathEdge& edge, const CVector3& point, float& out) const
{
    if (edge.m_From < 0 || edge.m_To < 0 || edge.m_Stamp == m_StampCounter)
        return false;
    const CVector3 nearest = ClosestPointOnSegment(m_Nodes[size_t(edge.m_From)]->m_Position,
                                                   m_Nodes[size_t(edge.m_To)]->m_Position, point);
    out = SquaredDistance(nearest, point);
    return true;
}

// Compares squared distances, which order the same as real ones and save the root. On a tie the
// lower index wins, and -1 means that no edge qualified.
int32_t C3DPath::FindNearestEdge(const CVector3& point, const std::vector<int32_t>& exclusions)
{
    NewStamp({}, exclusions);
    float best = 3.4028235e38f;
    int32_t found = -1;
    for (size_t i = 0; i < m_Edges.size(); ++i)
    {
        float d = 0.0f;
        if (!EdgeSquaredDistance(m_Edges[i], point, d))
            continue;
        if (d < best)
        {
            best = d;
            found = int32_t(i);
        }
    }
    return found;
}

void C3DPath::FindEdgesNear(const CVector3& point, float radius, std::vector<int32_t>& out,
                            const std::vector<int32_t>& exclusions)
{
    out.clear();
    NewStamp({}, exclusions);
    for (size_t i = 0; i < m_Edges.size(); ++i)
    {
        float d = 0.0f;
        // An edge at exactly the radius is left out, unlike a node in FindNodesNear. The two
        // directions of a pair are separate edges, so both can be listed.
        if (EdgeSquaredDistance(m_Edges[i], point, d) && d < radius * radius)
            out.push_back(int32_t(i));
    }
}

void C3DPath::FindNodesNear(const CVector3& point, float radius, std::vector<int32_t>& out,
                            const std::vector<int32_t>& exclusions, bool includeEdgeless, bool flat)
{
    out.clear();
    NewStamp(exclusions, {});
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        const CPathNode* node = m_Nodes[i];
        if ((!includeEdgeless && node->m_FirstEdge < 0) || IsNodeExcluded(int32_t(i)))
            continue;
        const CVector3 d = node->m_Position - point;
        // A cheap rejection on x and y alone; z cannot be tested here because a flat query ignores
        // it.
        if (std::fabs(d.x) > radius || std::fabs(d.y) > radius)
            continue;
        // With radius 5 and an offset of (3,4,10), a flat query gets 25 and keeps the node, while
        // a full one gets 125 and drops it.
        const float squared = d.x * d.x + d.y * d.y + (flat ? 0.0f : d.z * d.z);
        if (squared <= radius * radius)
            out.push_back(int32_t(i));
    }
}

// ---------------------------------------------------------------------------
// Editing

void C3DPath::GrowBounds(const CVector3& point)
{
    CBox box;
    // Without nodes there is no meaningful box to extend, so the point becomes the whole box. This
    // works only if the call comes before the first node is added to the list.
    if (m_Nodes.empty())
        box = {point, point};
    else
    {
        box = GetBounds();
        box.min = {std::fmin(box.min.x, point.x), std::fmin(box.min.y, point.y),
                   std::fmin(box.min.z, point.z)};
        box.max = {std::fmax(box.max.x, point.x), std::fmax(box.max.y, point.y),
                   std::fmax(box.max.z, point.z)};
    }
    SetBounds(box);
}

// Returns the first node in list order that lies strictly within the radius, which need not be the
// closest one. A radius of zero or less matches nothing, so it adds a node each time, even on top
// of an existing one.
int32_t C3DPath::FindOrAddNode(const CVector3& point, float radius)
{
    // Has to run before the node is added, because GrowBounds uses an empty list to recognise the
    // first point. The box also takes in the point when an existing node is reused.
    GrowBounds(point);
    if (radius >= 0.0f)
        for (size_t i = 0; i < m_Nodes.size(); ++i)
        {
            const CVector3 d = m_Nodes[i]->m_Position - point;
            if (std::fabs(d.x) < radius && std::fabs(d.y) < radius &&
                d.x * d.x + d.y * d.y + d.z * d.z < radius * radius)
                return int32_t(i);
        }
    CPathNode* node = NewNode();
    node->m_Position = point;
    m_Nodes.push_back(node);
    m_bSearchEdgesStale = true;
    return int32_t(m_Nodes.size() - 1);
}

// Copies the given cost, label and stamp but sets all links itself. Returns the new edge's index,
// or -1 without adding anything when either node index is invalid.
int32_t C3DPath::AddEdge(int32_t from, int32_t to, const CPathEdge& edge)
{
    m_bSearchEdgesStale = true;
    const int32_t n = int32_t(m_Edges.size());
    CPathNode* fromNode = GetNode(from);
    CPathNode* toNode = GetNode(to);
    if (!fromNode || !toNode)
        return -1;
    m_Edges.push_back(edge);
    CPathEdge& added = m_Edges.back();
    added.m_From = from;
    added.m_To = to;
    added.m_Reverse = -1;
    if (fromNode->m_FirstEdge < 0)
    {
        fromNode->m_FirstEdge = n;
        // The only edge of a node is its own neighbour both ways, so a ring is closed from the
        // start and insertion needs no special end case.
        added.m_Next = added.m_Previous = n;
    }
    else
    {
        // Inserts right after the first edge. With ring 0→1→0 and new edge 2, the old next is 1,
        // giving 0→2→1→0. The old next must be read before it is overwritten; in a ring of one it
        // is the first edge itself, and both writes below land on that edge.
        const int32_t f = fromNode->m_FirstEdge;
        const int32_t next = m_Edges[size_t(f)].m_Next;
        added.m_Previous = f;
        added.m_Next = next;
        m_Edges[size_t(f)].m_Next = n;
        m_Edges[size_t(next)].m_Previous = n;
    }
    // Pairs the new edge with one running the opposite way, if there is one. AddEdgeBetweenPoints
    // relies on this: its second call finds the first edge and links the two.
    const int32_t back = FindEdgeTo(to, from);
    if (back >= 0)
    {
        m_Edges[size_t(n)].m_Reverse = back;
        m_Edges[size_t(back)].m_Reverse = n;
    }
    return n;
}

int32_t C3DPath::AddEdgeBetweenPoints(const CVector3& from, const CVector3& to, const char* label,
                                      float radius)
{
    CPathEdge edge = NewEdge();
    edge.m_Cost = std::sqrt(SquaredDistance(from, to));
    if (label)
    {
        // Reuses the index of an equal label, so each text added here is stored once and both
        // directions share it. The loop stops as soon as an index is set.
        for (size_t i = 0; i < m_Labels.size() && edge.m_Label < 0; ++i)
            if (m_Labels[i] == label)
                edge.m_Label = int32_t(i);
        if (edge.m_Label < 0)
        {
            m_Labels.emplace_back(label);
            edge.m_Label = int32_t(m_Labels.size() - 1);
        }
    }
    const int32_t a = FindOrAddNode(from, radius);
    const int32_t b = FindOrAddNode(to, radius);
    // Both points can land on one node when they lie within the radius of each other or of the
    // same existing node.
    if (a == b)
        return -1;
    const int32_t first = AddEdge(a, b, edge);
    AddEdge(b, a, edge);
    return first;
}

// Follows the node's ring and returns the first edge to the target, or -1 if the node is invalid,
// has no edges or has none leading there.
int32_t C3DPath::FindEdgeTo(int32_t node, int32_t target) const
{
    const CPathNode* n = GetNode(node);
    if (!n || n->m_FirstEdge < 0)
        return -1;
    const int32_t first = n->m_FirstEdge;
    int32_t edge = first;
    // A ring holds at most every edge once.
    for (size_t steps = 0; steps <= m_Edges.size() && edge >= 0; ++steps)
    {
        const CPathEdge& e = m_Edges[size_t(edge)];
        if (e.m_To == target)
            return edge;
        edge = e.m_Next;
        if (edge == first)
            break;
    }
    return -1;
}

// Takes the edge out of its ring but keeps its slot, so the indices of other edges stay valid
// until Compact. An edge that is already unlinked is left alone, which makes repeated calls
// harmless.
void C3DPath::UnlinkEdge(int32_t index)
{
    CPathEdge* e = GetEdge(index);
    if (!e || e->m_From < 0)
        return;
    CPathNode* from = m_Nodes[size_t(e->m_From)];
    // The node must not keep pointing at the removed edge: its first edge moves on to the next
    // one, or to -1 if this was the whole ring.
    if (from->m_FirstEdge == index)
        from->m_FirstEdge = e->m_Next == index ? -1 : e->m_Next;
    // Joins the two neighbours. Taking edge 2 out of 0→2→1→0 sets edge 1's previous to 0 and edge
    // 0's next to 1. This has to precede the reset of the links below.
    m_Edges[size_t(e->m_Next)].m_Previous = e->m_Previous;
    m_Edges[size_t(e->m_Previous)].m_Next = e->m_Next;
    if (e->m_Reverse >= 0)
        m_Edges[size_t(e->m_Reverse)].m_Reverse = -1;
    e->m_From = e->m_To = e->m_Reverse = e->m_Next = e->m_Previous = -1;
}

// Unlinks the node's own edges and their reverses, but leaves the node in the list so that node
// indices do not shift. A one-way edge that leads here without a reverse stays linked until
// Compact finds that its target has no edges.
void C3DPath::DeleteNode(CPathNode* node)
{
    if (!node || node->m_FirstEdge < 0)
        return;
    // The indices are gathered first because unlinking resets the next link that this walk
    // follows. An edge may be listed twice; the second unlink does nothing.
    std::vector<int32_t> edges;
    const int32_t first = node->m_FirstEdge;
    int32_t edge = first;
    do
    {
        edges.push_back(edge);
        if (m_Edges[size_t(edge)].m_Reverse >= 0)
            edges.push_back(m_Edges[size_t(edge)].m_Reverse);
        edge = m_Edges[size_t(edge)].m_Next;
    } while (edge != first && edge >= 0);
    for (int32_t index : edges)
        UnlinkEdge(index);
}

void C3DPath::DeleteNodeByIndex(int32_t index)
{
    DeleteNode(GetNode(index));
}

// Only reports and repairs nothing; -1 counts as valid. The pass number in the log tells at which
// stage of Compact the trouble appeared.
int32_t C3DPath::CheckIndices(int32_t pass) const
{
    int32_t bad = 0;
    for (const CPathNode* node : m_Nodes)
        if (node->m_FirstEdge != -1 &&
            !(node->m_FirstEdge >= 0 && size_t(node->m_FirstEdge) < m_Edges.size()))
        {
            DebugPrintf("Bad edge index data %i.\n", pass);
            ++bad;
        }
    for (const CPathEdge& e : m_Edges)
    {
        if (e.m_To != -1 && !(e.m_To >= 0 && size_t(e.m_To) < m_Nodes.size()))
        {
            DebugPrintf("Bad next node  data %i.\n", pass);
            ++bad;
        }
        if (e.m_From != -1 && !(e.m_From >= 0 && size_t(e.m_From) < m_Nodes.size()))
        {
            DebugPrintf("Bad node  data %i.\n", pass);
            ++bad;
        }
    }
    return bad;
}

// Removes unlinked edges, edges that lead to nodes without edges, and then those nodes. Edge and
// node indices change, and pointers to removed nodes die, so callers must look up again whatever
// they kept.
void C3DPath::Compact()
{
    m_bSearchEdgesStale = true;
    CheckIndices(1);
    auto toHasNoEdges = [this](const CPathEdge& e)
    { return e.m_To < 0 || m_Nodes[size_t(e.m_To)]->m_FirstEdge < 0; };
    // Closes the gap in the numbering: when edge 2 goes, 3 becomes 2 and 4 becomes 3, in the links
    // and the nodes' first edges alike. Unset links stay -1. The edge must already be out of its
    // ring, since a link to the removed index itself is not changed.
    auto removeEdge = [this](size_t i)
    {
        const int32_t at = int32_t(i);
        for (CPathEdge& e : m_Edges)
        {
            if (e.m_Next > at)
                --e.m_Next;
            if (e.m_Previous > at)
                --e.m_Previous;
            if (e.m_Reverse > at)
                --e.m_Reverse;
        }
        for (CPathNode* node : m_Nodes)
            if (node->m_FirstEdge > at)
                --node->m_FirstEdge;
        m_Edges.erase(m_Edges.begin() + std::ptrdiff_t(i));
    };
    for (size_t i = 0; i < m_Edges.size();)
    {
        CPathEdge& e = m_Edges[i];
        if (e.m_From >= 0 && toHasNoEdges(e))
        {
            UnlinkEdge(int32_t(i));
            // Unlinking may have emptied the from-node's ring, so edges already passed may now
            // lead nowhere. With 0: A→B and 1: B→C where C has no edges, edge 0 passes at first,
            // edge 1 is unlinked, and the restart then finds B empty and unlinks edge 0 too.
            i = 0;
            continue;
        }
        if (e.m_From < 0 && toHasNoEdges(e))
        {
            removeEdge(i);
            continue;
        }
        ++i;
    }
    // The first loop keeps an edge without a from-node if its target still has edges. A loaded
    // file can contain such an edge, because Validate accepts it.
    for (size_t i = 0; i < m_Edges.size();)
    {
        if (m_Edges[i].m_From < 0)
            removeEdge(i);
        else
            ++i;
    }
    CheckIndices(2);
    for (size_t j = 0; j < m_Nodes.size();)
    {
        if (m_Nodes[j]->m_FirstEdge >= 0)
        {
            ++j;
            continue;
        }
        // Later nodes move down by one, so both ends of every edge are adjusted before the node
        // goes. The index j stays put, as the next node slides into its place.
        const int32_t at = int32_t(j);
        for (CPathEdge& e : m_Edges)
        {
            if (e.m_From == at)
                DebugPrintf("Deleting a node that has an edge still referencing it.  Bad.\n");
            if (e.m_To == at)
                DebugPrintf("Deleting a node that has an edge still referencing it2.  Bad.\n");
            if (e.m_From > at)
                --e.m_From;
            if (e.m_To > at)
                --e.m_To;
        }
        delete m_Nodes[j];
        m_Nodes.erase(m_Nodes.begin() + std::ptrdiff_t(j));
    }
    CheckIndices(3);
}

// Edge costs and search lists need no update: lengths do not change, and the lists hold no
// positions.
void C3DPath::Translate(const CVector3& offset)
{
    for (CPathNode* node : m_Nodes)
        node->m_Position = node->m_Position + offset;
    CBox box = GetBounds();
    box.min = box.min + offset;
    box.max = box.max + offset;
    SetBounds(box);
}

// ---------------------------------------------------------------------------
// Files

bool C3DPath::Validate() const
{
    const size_t nodeCount = m_Nodes.size();
    const size_t edgeCount = m_Edges.size();
    size_t used = 0;
    for (const CPathEdge& e : m_Edges)
    {
        if (!InRange(e.m_From, nodeCount) || !InRange(e.m_To, nodeCount) ||
            !InRange(e.m_Reverse, edgeCount) || !InRange(e.m_Next, edgeCount) ||
            !InRange(e.m_Previous, edgeCount) || !InRange(e.m_Label, m_Labels.size()))
            return false;
        if (e.m_From < 0)
            continue;
        ++used;
        // A used edge sits in a ring of edges from its own node, and leads
        // somewhere.
        if (e.m_To < 0 || e.m_Next < 0 || e.m_Previous < 0)
            return false;
    }
    size_t ringed = 0;
    for (size_t n = 0; n < nodeCount; ++n)
    {
        const int32_t first = m_Nodes[n]->m_FirstEdge;
        if (!InRange(first, edgeCount))
            return false;
        if (first < 0)
            continue;
        int32_t edge = first;
        size_t steps = 0;
        do
        {
            const CPathEdge& e = m_Edges[size_t(edge)];
            // The from-node is tested first: an unlinked edge fails there, before its next link of
            // -1 could be used as an index. The step limit ends a walk that never returns to its
            // start.
            if (e.m_From != int32_t(n) || m_Edges[size_t(e.m_Next)].m_Previous != edge ||
                ++steps > edgeCount)
                return false;
            edge = e.m_Next;
        } while (edge != first);
        ringed += steps;
    }
    // Every used edge was met in its node's ring exactly once.
    return ringed == used;
}

bool C3DPath::Read(CIOStream& stream)
{
    // Emptied before anything is read, so the early return on an unknown version also leaves an
    // empty path.
    ClearContents();
    auto fail = [this](const char* why)
    {
        DebugPrintf("C3DPath::Read: %s; the path %s is left empty\n", why, m_Name.c_str());
        ClearContents();
        return false;
    };

    int32_t version = 0;
    if (!SerializeInt32(&version, stream, false))
        return fail("the file ends before its version");
    if (version < 100 || version > 102)
    {
        DebugPrintf("C3DPath::Read: version %d is not one this build reads (100 to 102); the "
                    "path %s is left empty\n",
                    version, m_Name.c_str());
        return false;
    }
    uint32_t counts[4] = {};
    if (!SerializeUInt32Array(counts, 4, stream, false) ||
        !SerializeByteBlock(m_Guid, sizeof(m_Guid), stream, false))
        return fail("the file ends inside its header");
    m_Version = version;
    m_Reserved = counts[0];
    // Widened to 64 bits so that the size sum below cannot wrap: even the largest 32-bit count
    // times 44 stays under 2 to the 38th.
    const uint64_t nodeCount = counts[1], edgeCount = counts[2], labelCount = counts[3];
    const uint64_t nodeSize = version == 100 ? 44 : 16;
    const uint64_t edgeSize = version == 102 ? 28 : 32;
    const int64_t left = stream.GetRemainingBytes();
    // Each label takes at least its length word (or its NUL).
    const uint64_t labelMin = version == 102 ? 4 : 1;
    // Stops absurd counts before anything is allocated for them. In version 102, 10 nodes, 20
    // edges and 2 labels need at least 160 + 560 + 8 = 728 more bytes.
    if (left < 0 ||
        nodeCount * nodeSize + edgeCount * edgeSize + labelCount * labelMin > uint64_t(left))
        return fail("its counts run past the end of the file");

    for (uint64_t i = 0; i < nodeCount; ++i)
    {
        int32_t words[11] = {};
        const int count = version == 100 ? 11 : 4;
        if (!SerializeInt32Array(words, count, stream, false))
            return fail("the file ends inside a node");
        CPathNode* node = NewNode();
        // Version 100 nodes are 11 words with the first edge in word 2 and the position from word
        // 8; later ones are 4 words with the first edge, then the position.
        const int at = version == 100 ? 8 : 1;
        node->m_FirstEdge = version == 100 ? words[2] : words[0];
        std::memcpy(&node->m_Position, &words[at], sizeof(CVector3));
        // A single NaN or infinite coordinate moves the whole node to the origin, which keeps such
        // values out of the bounds and the distance queries.
        if (!std::isfinite(node->m_Position.x) || !std::isfinite(node->m_Position.y) ||
            !std::isfinite(node->m_Position.z))
            node->m_Position = {0.0f, 0.0f, 0.0f};
        // Seeds the box here because GrowBounds runs after the node is in the list; it would
        // otherwise extend whatever box the path had before.
        if (m_Nodes.empty())
            SetBounds({node->m_Position, node->m_Position});
        m_Nodes.push_back(node);
        GrowBounds(node->m_Position);
    }
    for (uint64_t i = 0; i < edgeCount; ++i)
    {
        int32_t words[8] = {};
        // Versions 100 and 101 have one more word in front of each edge, which is read and
        // ignored. The cost is therefore word 6 in version 102 and word 7 before it.
        const int skip = version == 102 ? 0 : 1;
        if (!SerializeInt32Array(words, 7 + skip, stream, false))
            return fail("the file ends inside an edge");
        CPathEdge edge = NewEdge();
        edge.m_From = words[skip + 0];
        edge.m_To = words[skip + 1];
        edge.m_Reverse = words[skip + 2];
        edge.m_Next = words[skip + 3];
        edge.m_Previous = words[skip + 4];
        edge.m_Label = words[skip + 5];
        std::memcpy(&edge.m_Cost, &words[skip + 6], sizeof(float));
        m_Edges.push_back(edge);
    }
    for (uint64_t i = 0; i < labelCount; ++i)
    {
        std::string label;
        if (version == 102)
        {
            uint32_t length = 0;
            if (!SerializeUInt32(&length, stream, false))
                return fail("the file ends inside a label");
            // Compared with the remaining bytes before the resize, so a damaged length cannot
            // trigger a huge allocation.
            if (stream.GetRemainingBytes() < int64_t(length))
                return fail("a label runs past the end of the file");
            label.resize(length);
            if (length && !SerializeByteBlock(label.data(), int(length), stream, false))
                return fail("the file ends inside a label");
        }
        else
        {
            for (;;)
            {
                char c = 0;
                if (stream.GetRemainingBytes() < 1 || !SerializeByteBlock(&c, 1, stream, false))
                    return fail("a label runs past the end of the file");
                if (!c)
                    break;
                label += c;
            }
        }
        m_Labels.push_back(std::move(label));
    }
    // Possible only now, since nodes and edges may refer to entries that come later in the file.
    if (!Validate())
        return fail("its indices do not form a graph (out of range or unclosed rings)");
    return true;
}

bool C3DPath::Write(CIOStream& stream)
{
    // The path itself takes on the current version and a new GUID, even if the writing then fails.
    m_Version = kVersion;
    NewGuid(m_Guid);
    int32_t version = m_Version;
    uint32_t counts[4] = {m_Reserved, uint32_t(m_Nodes.size()), uint32_t(m_Edges.size()),
                          uint32_t(m_Labels.size())};
    bool ok = SerializeInt32(&version, stream, true) &&
              SerializeUInt32Array(counts, 4, stream, true) &&
              SerializeByteBlock(m_Guid, sizeof(m_Guid), stream, true);
    // After the first failure ok stays false and nothing more is written, though the loops run on.
    // Unlinked edges and nodes without edges are saved as they are; call Compact first to leave
    // them out.
    for (CPathNode* node : m_Nodes)
    {
        int32_t words[4];
        words[0] = node->m_FirstEdge;
        std::memcpy(&words[1], &node->m_Position, sizeof(CVector3));
        ok = ok && SerializeInt32Array(words, 4, stream, true);
    }
    for (const CPathEdge& e : m_Edges)
    {
        int32_t words[7] = {e.m_From, e.m_To, e.m_Reverse, e.m_Next, e.m_Previous, e.m_Label, 0};
        std::memcpy(&words[6], &e.m_Cost, sizeof(float));
        ok = ok && SerializeInt32Array(words, 7, stream, true);
    }
    for (std::string& label : m_Labels)
    {
        uint32_t length = uint32_t(label.size());
        ok = ok && SerializeUInt32(&length, stream, true) &&
             (length == 0 || SerializeByteBlock(label.data(), int(length), stream, true));
    }
    return ok;
}

bool C3DPath::ReadAttachment(const CPathAttachment& attachment)
{
    // Named before reading, so that messages about a failed read show the attachment's name.
    SetName(attachment.m_Text.c_str());
    CMemoryIOStream stream;
    stream.SetMemory(attachment.m_Data.data(), static_cast<int>(attachment.m_Data.size()), false);
    return Read(stream);
}

void C3DPath::Render(CRenderContext& context)
{
    constexpr float kLift = 0.02f;
    const CVector3 lift = {0.0f, 0.0f, kLift};
    if (m_DrawFlags & kDrawEdges)
    {
        for (const CPathEdge& edge : m_Edges)
        {
            const CPathNode* from = GetNode(edge.m_From);
            const CPathNode* to = GetNode(edge.m_To);
            if (!from || !to)
                continue;
            // Blue tells the from-node's group apart; red marks a node the
            // latest search closed.
            const uint32_t blue = uint32_t(from->m_Group * 127) & 0xFFu;
            // With group 1 the blue part is 127, so an arrow from a closed node gets 0xFF80407F.
            // Group 3 gives 381, of which the low byte 125 remains.
            const uint32_t red = from->m_Stamp == m_SearchStamp ? 0x80u : 0u;
            DrawDebugArrow(context, from->m_Position + lift, to->m_Position - from->m_Position,
                           1.0f, 0xFF000000u | (red << 16) | 0x4000u | blue);
        }
    }
    if (!(m_DrawFlags & (kDrawNodesNear | kDrawAllNodes)))
        return;
    const CVector3 eye = context.GetCamera().m_XForm.position;
    const CVector3 reach = {10.0f, 10.0f, 10.0f};
    CBox nearCamera;
    nearCamera.min = eye - reach;
    nearCamera.max = eye + reach;
    bool seeded = false;
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        const CPathNode* node = m_Nodes[i];
        if (!(m_DrawFlags & kDrawAllNodes) && !nearCamera.ContainsPoint(node->m_Position))
            continue;
        CXForm at;
        at.SetIdentity();
        at.position = node->m_Position + lift;
        // Tested before the selection, so a selected node without edges still gets the small
        // sphere.
        if (node->m_FirstEdge < 0)
            DrawDebugSphere(context, at, 0.02f, 0xFF0000FFu);
        else if (int32_t(i) == m_SelectedNode)
            DrawDebugSphere(context, at, 0.04f, 0xFFFF0000u);
        else
        {
            // The same colour for a group every frame.
            EngineSrand(uint32_t(node->m_Group));
            DrawDebugSphere(context, at, 0.04f, RandomOpaqueColor().GetWord());
            seeded = true;
        }
    }
    // The loop leaves the generator seeded with a group number; without a new seed from the clock,
    // later random draws would repeat the same sequence from frame to frame.
    if (seeded)
        EngineSrand(platform::Milliseconds());
}
