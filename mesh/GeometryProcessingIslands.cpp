// Grouping faces for drawing: the bottom-up box tree, spatial islands and
// batches within the skinning joint limit.

#include "core/math/Box.h"
#include "mesh/GeometryProcessing.h"
#include "mesh/MeshGeometry.h"
#include "mesh/ShadedMesh.h"
#include "mesh/SkinWeights.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <queue>
#include <set>
#include <unordered_set>

namespace
{
// Serves two purposes below: the mark for "no positive leaf metric found" and the score of a face
// that does not fit a batch.
constexpr float kLargestFloat = std::numeric_limits<float>::max();

// Adds the three extents instead of multiplying them, so a flat box still has a size: extents 2, 3
// and 0 give 5, where a volume would be 0.
float Metric(const CBox& box)
{
    const CVector3 e = box.GetExtent();
    return e.x + e.y + e.z;
}

// A count of 1 is what SubdivideIntoIslands later recognises a leaf by, and the metric is stored
// so that merging need not work it out again.
FaceBoxNode MakeLeaf(const CBox& box, int32_t item)
{
    FaceBoxNode leaf;
    leaf.m_Item = item;
    leaf.m_Count = 1;
    leaf.m_Box = box;
    leaf.m_Metric = Metric(box);
    return leaf;
}

// Appends the parent of one or two nodes, its box, count and metric taken
// from them.
int32_t AppendParent(std::vector<FaceBoxNode>& tree, int32_t left, int32_t right)
{
    FaceBoxNode parent;
    parent.m_Left = left;
    parent.m_Right = right;
    parent.m_Count = tree[size_t(left)].m_Count;
    parent.m_Box = tree[size_t(left)].m_Box;
    if (right >= 0)
    {
        parent.m_Count += tree[size_t(right)].m_Count;
        parent.m_Box.AddBox(tree[size_t(right)].m_Box);
    }
    parent.m_Metric = Metric(parent.m_Box);
    const int32_t index = int32_t(tree.size());
    // Appending can move the whole vector, so the child links below are set by index afterwards,
    // and no reference into the tree is held across this line.
    tree.push_back(parent);
    tree[size_t(left)].m_Parent = index;
    if (right >= 0)
        tree[size_t(right)].m_Parent = index;
    return index;
}

// A balanced tree top down: leaves in the order of BuildFaceAABBTreeOrder,
// then neighbours paired level by level. The root is the last node.
void CalculateBSPTree(const CBox* boxes, int32_t count, std::vector<FaceBoxNode>& tree)
{
    tree.clear();
    std::vector<int32_t> order;
    BuildFaceAABBTreeOrder(boxes, count, order);
    std::vector<int32_t> level;
    for (int32_t item : order)
    {
        level.push_back(int32_t(tree.size()));
        tree.push_back(MakeLeaf(boxes[item], item));
    }
    while (level.size() > 1)
    {
        std::vector<int32_t> next;
        // With an odd number of nodes the last one gets a parent with no right child, which keeps
        // all leaves at the same depth. Five leaves give levels of 5, 3, 2 and 1 nodes, 11 in all.
        for (size_t i = 0; i < level.size(); i += 2)
            next.push_back(AppendParent(tree, level[i], i + 1 < level.size() ? level[i + 1] : -1));
        level = std::move(next);
    }
}

// A possible merge of two open nodes, the lower index in m_A, with the metric of their joined box.
// The heap uses std::greater, so its top is the smallest candidate.
struct MergeCandidate
{
    float m_Size;
    int32_t m_A;
    int32_t m_B;
    // Smallest size first; ties in node order so that builds repeat.
    bool operator>(const MergeCandidate& o) const
    {
        if (m_Size != o.m_Size)
            return m_Size > o.m_Size;
        return m_A != o.m_A ? m_A > o.m_A : m_B > o.m_B;
    }
};

// Greedy merging. m_Open holds the nodes without a parent, and m_Heap the known pairs whose joined
// metric is within m_Threshold. The best pair becomes a parent, which looks for partners in turn;
// when the heap runs dry the threshold grows. Neighbours come from m_Search, a tree over the nodes
// open at its last rebuild, so its hits may be merged since and are followed up to their open
// ancestor.
class CBottomUpBuilder
{
public:
    CBottomUpBuilder(const CBox* boxes, int32_t count, std::vector<FaceBoxNode>& tree)
        : m_Tree(tree)
    {
        tree.clear();
        for (int32_t i = 0; i < count; ++i)
        {
            // Leaf i is node i, as no parent is appended before all leaves are in.
            tree.push_back(MakeLeaf(boxes[i], i));
            m_Open.insert(i);
        }
        m_Threshold = BottomUpMergeThreshold(tree);
    }

    void Build()
    {
        BuildSearchTree();
        size_t lastSearchCount = m_Open.size();
        while (m_Open.size() >= 2)
        {
            // The search tree is rebuilt once more than about a tenth of its nodes are gone: built
            // over 100 open nodes, it is replaced at 89. With 8 or fewer open the old one stays in
            // use, which still works because AddCandidates climbs to open ancestors.
            if (m_Open.size() > 8 && double(m_Open.size()) < std::floor(0.9 * lastSearchCount))
            {
                BuildSearchTree();
                lastSearchCount = m_Open.size();
            }
            // An empty heap means no known pair is within the threshold. Every open node is tried
            // at the present value first, and only then is it doubled, so that near pairs are
            // still taken before far ones.
            while (m_Heap.empty())
            {
                for (int32_t node : m_Open)
                    AddCandidates(node);
                if (!m_Heap.empty())
                    break;
                m_Threshold *= 2.0f;
                if (!std::isfinite(m_Threshold))
                {
                    // Boxes no search can reach (NaN corners): pair what is
                    // open in order so that the build still ends.
                    const int32_t a = *m_Open.begin(), b = *std::next(m_Open.begin());
                    m_Heap.push({0.0f, a, b});
                }
            }
            const MergeCandidate best = m_Heap.top();
            m_Heap.pop();
            m_Keys.erase(Key(best.m_A, best.m_B));
            // A better pair has already used one of these nodes. Such stale pairs stay in the heap
            // until they surface and are dropped here, which spares searching the heap at each
            // merge.
            if (m_Tree[size_t(best.m_A)].m_Parent >= 0 || m_Tree[size_t(best.m_B)].m_Parent >= 0)
                continue;
            const int32_t parent = AppendParent(m_Tree, best.m_A, best.m_B);
            m_Open.erase(best.m_A);
            m_Open.erase(best.m_B);
            m_Open.insert(parent);
            // A parent whose metric is above the threshold finds nothing here; it waits in m_Open
            // until the threshold has grown enough.
            AddCandidates(parent);
        }
    }

private:
    // The same key for both orders of a pair: (3, 7) and (7, 3) both put 3 in the high half and 7
    // in the low half.
    static uint64_t Key(int32_t a, int32_t b)
    {
        return (uint64_t(uint32_t(std::min(a, b))) << 32) | uint32_t(std::max(a, b));
    }

    void BuildSearchTree()
    {
        // Items of the search tree are positions in this list, not nodes of m_Tree; m_SearchMap
        // turns one into the other and must be refreshed together with m_Search.
        m_SearchMap.assign(m_Open.begin(), m_Open.end());
        std::vector<CBox> boxes;
        for (int32_t node : m_SearchMap)
            boxes.push_back(m_Tree[size_t(node)].m_Box);
        CalculateBSPTree(boxes.data(), int32_t(boxes.size()), m_Search);
    }

    void AddCandidates(int32_t node)
    {
        // This reference stays valid because nothing is appended to m_Tree during the method.
        const FaceBoxNode& d = m_Tree[size_t(node)];
        if (d.m_Metric > m_Threshold || m_Search.empty())
            return;
        // What the metric may still grow by: a node of metric 4 under a threshold of 10 searches 6
        // further out on every side.
        const float grow = m_Threshold - d.m_Metric;
        CBox reach = d.m_Box;
        reach.min -= CVector3{grow, grow, grow};
        reach.max += CVector3{grow, grow, grow};
        m_Hits.clear();
        QueryOverlaps(m_Search, int32_t(m_Search.size()) - 1, reach, m_Hits);
        for (int32_t hit : m_Hits)
        {
            int32_t other = m_SearchMap[size_t(hit)];
            // The hit may have been merged since the search tree was built. Only the topmost
            // ancestor is open, so that is the node to pair with; several hits can lead to the
            // same one.
            while (m_Tree[size_t(other)].m_Parent >= 0)
                other = m_Tree[size_t(other)].m_Parent;
            if (other == node)
                continue;
            CBox joined = m_Tree[size_t(node)].m_Box;
            joined.AddBox(m_Tree[size_t(other)].m_Box);
            const float size = Metric(joined);
            // Growth on several axes adds up, so a box within reach can still be too large
            // together. The negated test also turns away a NaN size, which would upset the
            // ordering of the heap.
            if (!(size <= m_Threshold))
                continue;
            // A pair can be found from either node and through several hits; the key lets it into
            // the heap once.
            if (m_Keys.insert(Key(node, other)).second)
                m_Heap.push({size, std::min(node, other), std::max(node, other)});
        }
    }

    std::vector<FaceBoxNode>& m_Tree;
    // Ordered by index, so walks over the open nodes run in the same order on every build.
    std::set<int32_t> m_Open;
    std::vector<FaceBoxNode> m_Search;
    std::vector<int32_t> m_SearchMap;
    std::vector<int32_t> m_Hits;
    std::priority_queue<MergeCandidate, std::vector<MergeCandidate>, std::greater<>> m_Heap;
    // Keys of the pairs that AddCandidates put in the heap and Build has not yet taken out.
    std::unordered_set<uint64_t> m_Keys;
    float m_Threshold = 0.5f;
};

// Pushes the left child, then the right, so the right subtree comes first.
template <class Visit>
void WalkFromRight(const std::vector<FaceBoxNode>& tree, int32_t root, bool skipEmpty,
                   Visit&& visit)
{
    // An explicit stack, since bottom-up merging can give a tree nearly as deep as it has leaves.
    // A visit that returns true ends the descent below that node.
    std::vector<int32_t> stack = {root};
    while (!stack.empty())
    {
        const int32_t node = stack.back();
        stack.pop_back();
        const FaceBoxNode& n = tree[size_t(node)];
        if (skipEmpty && n.m_Count == 0)
            continue;
        if (visit(node))
            continue;
        if (n.m_Left >= 0)
            stack.push_back(n.m_Left);
        if (n.m_Right >= 0)
            stack.push_back(n.m_Right);
    }
}
} // namespace

float BottomUpMergeThreshold(const std::vector<FaceBoxNode>& leaves)
{
    // Metrics 3, 0 and 100 give the larger of 2 * 3 and 0.05 * 100, which is 6; with 200 as the
    // last metric the result is 10.
    float smallest = kLargestFloat;
    for (const FaceBoxNode& leaf : leaves)
        if (leaf.m_Metric > 0.0f)
            smallest = std::min(smallest, leaf.m_Metric);
    const float last = leaves.empty() ? 0.0f : leaves.back().m_Metric;
    const float threshold =
        smallest < kLargestFloat ? std::max(2.0f * smallest, 0.05f * last) : 0.05f * last;
    // Doubling a zero threshold would never raise it, so the result must be positive.
    return threshold > 0.0f ? threshold : 0.5f;
}

void CalculateBSPTreeBottomUp(const CBox* boxes, int32_t count, std::vector<FaceBoxNode>& tree)
{
    CBottomUpBuilder builder(boxes, std::max(count, 0), tree);
    builder.Build();
}

void CMeshGeometry::SubdivideIntoIslands(const std::vector<int32_t>& faces,
                                         std::vector<MeshIsland>& islands, float splitCost,
                                         int32_t maxFaces)
{
    if (faces.empty())
        return;
    std::vector<CBox> boxes(faces.size());
    for (size_t i = 0; i < faces.size(); ++i)
    {
        // Box i belongs to faces[i], so a leaf's item is a position in the list, turned back into
        // a face number when the islands are filled.
        CVector3 p[3];
        for (int32_t c = 0; c < 3; ++c)
            GetPosition(GetFaceVertex(faces[i], c), p[c]);
        boxes[i].FromTriangle(p[0], p[1], p[2]);
    }
    std::vector<FaceBoxNode> tree;
    CalculateBSPTreeBottomUp(boxes.data(), int32_t(boxes.size()), tree);
    const int32_t root = int32_t(tree.size()) - 1;

    // Set while a node waits in the queue to be settled with its sibling. An entry whose flag is
    // clear was already settled from the sibling's side.
    std::vector<uint8_t> ready(tree.size(), 0);
    std::deque<int32_t> queue;
    WalkFromRight(tree, root, false,
                  [&](int32_t node)
                  {
                      if (tree[size_t(node)].m_Count != 1)
                          return false;
                      queue.push_back(node);
                      ready[size_t(node)] = 1;
                      return true;
                  });

    const char* nodeName = m_pOwner ? m_pOwner->GetName() : "";
    // Metric times face count: many faces spread over a large box are dear, a few faces or a tight
    // box cheap.
    const auto cost = [&](int32_t n)
    { return tree[size_t(n)].m_Metric * float(tree[size_t(n)].m_Count); };
    std::vector<int32_t> result;
    // Works from the leaves up. Once both children of a parent are ready, either the parent
    // replaces them as one group, or both become islands and the parent goes on empty.
    while (!queue.empty())
    {
        const int32_t q = queue.front();
        queue.pop_front();
        if (!ready[size_t(q)])
            continue;
        ready[size_t(q)] = 0;
        const int32_t u = tree[size_t(q)].m_Parent;
        if (u < 0)
        {
            result.push_back(q);
            break;
        }
        const int32_t g =
            tree[size_t(u)].m_Left == q ? tree[size_t(u)].m_Right : tree[size_t(u)].m_Left;
        // The sibling's own subtree is not settled yet, so this node goes to the back of the queue
        // and is looked at again later.
        if (g >= 0 && !ready[size_t(g)])
        {
            ready[size_t(q)] = 1;
            queue.push_back(q);
            continue;
        }
        const float costG = g >= 0 ? cost(g) : 0.0f;
        if (g >= 0)
            ready[size_t(g)] = 0;
        const bool halted = maxFaces != -1 && maxFaces < tree[size_t(u)].m_Count;
        if (halted)
            DebugPrintf("CMeshGeometry: Halting Section Merging in node %s for exceeding "
                        "MaxFaces (%d)\n",
                        nodeName, int(maxFaces));
        // Joining wins while splitting would cost more. Two nodes of metric 4 with 10 faces cost
        // 40 each, and a parent of metric 5 with 20 faces costs 100: a split cost of 30 joins them
        // (110 > 100), one of 10 keeps them apart (90).
        if (!halted && splitCost + cost(q) + costG > cost(u))
        {
            ready[size_t(u)] = 1;
            queue.push_back(u);
            continue;
        }
        result.push_back(q);
        if (g >= 0)
            result.push_back(g);
        // The emptied parent still travels up, at cost 0, so that its sibling can be weighed
        // against the level above. Its faces already belong to the nodes in the result.
        FaceBoxNode& emptied = tree[size_t(u)];
        emptied.m_Count = 0;
        emptied.m_Box = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
        emptied.m_Metric = 0.0f;
        // Ancestors were built with the faces just taken out, so they are updated before their own
        // cost is compared.
        if (emptied.m_Parent >= 0)
            UpdateBounds(tree, emptied.m_Parent);
        ready[size_t(u)] = 1;
        queue.push_back(u);
    }

    for (int32_t node : result)
    {
        // Emptied nodes can land in the result too, through a later split or as the root, and hold
        // no faces of their own.
        if (tree[size_t(node)].m_Count <= 0)
            continue;
        MeshIsland island;
        island.m_Box = tree[size_t(node)].m_Box;
        // Skipping emptied nodes keeps faces that already have an island out of this one, so that
        // no face is drawn twice.
        WalkFromRight(tree, node, true,
                      [&](int32_t n)
                      {
                          const FaceBoxNode& leaf = tree[size_t(n)];
                          if (leaf.m_Left >= 0 || leaf.m_Right >= 0)
                              return false;
                          island.m_Faces.push_back(faces[size_t(leaf.m_Item)]);
                          return true;
                      });
        islands.push_back(std::move(island));
    }
}

// Fills one batch at a time, taking the remaining face that adds the fewest new joints until none
// fits. The face list is used up: it is empty on return, and its faces have moved to the batches.
void CSkinWeights::SplitFacesByBones(CMeshGeometry& geometry, std::vector<int32_t>& faces,
                                     int32_t maxBones,
                                     std::vector<std::vector<int32_t>>& batches) const
{
    const int32_t jointCount = m_JointCount;
    std::vector<std::vector<int32_t>> joints;
    int32_t largestJoint = 0;
    for (int32_t face : faces)
    {
        std::set<int32_t> set;
        CollectFaceBones(geometry, face, set);
        // joints[i] belongs to faces[i], so the two lists must lose the same entry whenever a face
        // is taken.
        joints.emplace_back(set.begin(), set.end());
        if (!set.empty())
            largestJoint = std::max(largestJoint, *set.rbegin());
    }
    // Breaks ties between faces that add equally many joints, in favour of the higher joint. Of 50
    // joints, a highest new joint of 40 gives 0.2 and one of 10 gives 0.8. Staying below 1, it
    // cannot outweigh a whole added joint.
    const auto fraction = [jointCount](int32_t largest)
    {
        if (jointCount <= 0)
            return 0.0f;
        const float f = float(jointCount - largest) / float(jointCount);
        return std::min(std::max(f, 0.0f), 0.9999f);
    };

    // Sized by the highest joint the faces use, not by m_JointCount, so every joint collected
    // above has a slot.
    std::vector<uint8_t> inBatch(size_t(largestJoint) + 1, 0);
    while (!faces.empty())
    {
        std::vector<int32_t> batch;
        std::vector<int32_t> batchJoints;
        for (;;)
        {
            size_t best = faces.size();
            float bestScore = kLargestFloat;
            // A score of 0 means a face that needs no new joint; nothing can beat it, so the scan
            // stops there.
            for (size_t i = 0; i < faces.size() && bestScore > 0.0f; ++i)
            {
                int32_t added = 0, largest = -1;
                for (int32_t joint : joints[i])
                    if (!inBatch[size_t(joint)])
                    {
                        ++added;
                        largest = std::max(largest, joint);
                    }
                float score = 0.0f;
                // This score is not below the starting best, so a face over the limit is never
                // picked; if no face fits, best stays at the end and the batch is closed.
                if (added + int32_t(batchJoints.size()) > maxBones)
                    score = kLargestFloat;
                else if (added > 0)
                    score = float(added) + fraction(largest);
                if (score < bestScore)
                {
                    bestScore = score;
                    best = i;
                }
            }
            if (best == faces.size())
                break;
            for (int32_t joint : joints[best])
                if (!inBatch[size_t(joint)])
                {
                    inBatch[size_t(joint)] = 1;
                    batchJoints.push_back(joint);
                }
            batch.push_back(faces[best]);
            faces.erase(faces.begin() + std::ptrdiff_t(best));
            joints.erase(joints.begin() + std::ptrdiff_t(best));
        }
        if (batch.empty())
        {
            // No batch can hold this face within the limit: it is drawn alone
            // rather than never.
            DebugPrintf("CSkinWeights: face %d uses %d joints, more than the limit of %d; it "
                        "gets a batch of its own\n",
                        int(faces.front()), int(joints.front().size()), int(maxBones));
            // Its joints were never marked in inBatch, so there is nothing of it to clear below.
            batch.push_back(faces.front());
            faces.erase(faces.begin());
            joints.erase(joints.begin());
        }
        // Clears just the marks this batch set, ready for the next one.
        for (int32_t joint : batchJoints)
            inBatch[size_t(joint)] = 0;
        batches.push_back(std::move(batch));
    }
    DebugPrintf("Num Bone Splits: %d, Num Bones: %d\n", int(batches.size()), int(jointCount));
}
