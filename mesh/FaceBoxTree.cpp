/*
 * Builds and queries a binary tree of bounding boxes held in one flat vector, where nodes link to
 * children and parent by index and -1 means no link. Item numbers are first sorted into a spatial
 * order, the tree is then built bottom-up from such an order, and a query descends from the root,
 * skipping each subtree whose box misses. A refit walks the other way, from a node up its parent
 * links, so the children must already be right when it starts.
 */
#include "mesh/FaceBoxTree.h"

#include <algorithm>

namespace
{
void OrderRange(const CBox* boxes, int32_t* items, int32_t n)
{
    if (n <= 1)
        return;
    CBox bounds = boxes[items[0]];
    for (int32_t i = 1; i < n; ++i)
        bounds.AddBox(boxes[items[i]]);
    const CVector3 e = bounds.GetExtent();
    // Ties go to x, then y: extents (4, 4, 2) select axis 0 and (1, 3, 3) axis 1, so z is used
    // only when strictly longest.
    int axis = 2;
    if (e.y <= e.x && e.x >= e.z)
        axis = 0;
    else if (e.y >= e.x && e.y >= e.z)
        axis = 1;
    std::sort(items, items + n,
              [boxes, axis](int32_t a, int32_t b)
              {
                  const float ca = (boxes[a].min[axis] + boxes[a].max[axis]) * 0.5f;
                  const float cb = (boxes[b].min[axis] + boxes[b].max[axis]) * 0.5f;
                  // Equal centres fall back to the item number, which makes the result repeatable,
                  // as std::sort does not preserve the order of equal elements.
                  return ca != cb ? ca > cb : a < b;
              });
    // n = 7 gives half = 3 and k = 4, so the parts hold 4 and 3 items; n = 5 gives 2 and 3. As k
    // stays below 2 * half, neither part is empty and the recursion ends.
    const int32_t half = n / 2;
    int32_t k = 1;
    while (k < half)
        k *= 2;
    OrderRange(boxes, items, k);
    OrderRange(boxes, items + k, n - k);
}
} // namespace

void BuildFaceAABBTreeOrder(const CBox* boxes, int32_t count, std::vector<int32_t>& order)
{
    order.resize(size_t(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i)
        order[size_t(i)] = i;
    if (count > 0)
        OrderRange(boxes, order.data(), count);
}

void UpdateBounds(std::vector<FaceBoxNode>& nodes, int32_t node)
{
    const auto valid = [&](int32_t index) { return index >= 0 && size_t(index) < nodes.size(); };
    // A malformed parent chain must not loop forever.
    for (size_t steps = 0; valid(node) && steps <= nodes.size(); ++steps)
    {
        FaceBoxNode& n = nodes[size_t(node)];
        n.m_Count = 0;
        n.m_Box = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
        if (valid(n.m_Left))
        {
            n.m_Count = nodes[size_t(n.m_Left)].m_Count;
            // An empty child carries a zero box at the origin, and merging that would stretch the
            // parent towards the origin, so the count decides whether a box takes part.
            if (n.m_Count != 0)
                n.m_Box = nodes[size_t(n.m_Left)].m_Box;
        }
        if (valid(n.m_Right))
        {
            const FaceBoxNode& right = nodes[size_t(n.m_Right)];
            if (n.m_Count != 0)
            {
                n.m_Count += right.m_Count;
                if (right.m_Count != 0)
                    n.m_Box.AddBox(right.m_Box);
            }
            else
            {
                n.m_Count = right.m_Count;
                if (n.m_Count != 0)
                    n.m_Box = right.m_Box;
            }
        }
        if (n.m_Count != 0)
        {
            const CVector3 e = n.m_Box.GetExtent();
            n.m_Metric = e.x + e.y + e.z;
        }
        else
            n.m_Metric = 0.0f;
        node = n.m_Parent;
    }
}

void QueryOverlaps(const std::vector<FaceBoxNode>& nodes, int32_t root, const CBox& box,
                   std::vector<int32_t>& out)
{
    int32_t node = root;
    while (node >= 0 && size_t(node) < nodes.size() && box.Overlaps(nodes[size_t(node)].m_Box))
    {
        const FaceBoxNode& n = nodes[size_t(node)];
        if (n.m_Left < 0 && n.m_Right < 0)
        {
            out.push_back(n.m_Item);
            return;
        }
        if (n.m_Left >= 0)
            QueryOverlaps(nodes, n.m_Left, box, out);
        // Only left children recurse; the right one continues in the loop, and -1 ends it.
        node = n.m_Right;
    }
}

int32_t BuildFaceBoxTreeInOrder(const CBox* boxes, int32_t count, const int32_t* order,
                                std::vector<FaceBoxNode>& nodes)
{
    nodes.clear();
    if (count <= 0)
        return -1;
    // The exact node count: five leaves are nodes 0 to 4, then come 5 (0, 1), 6 (2, 3), 7 (5, 6)
    // and the root 8 (7, 4).
    nodes.reserve(size_t(count) * 2 - 1);
    std::vector<int32_t> level(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        FaceBoxNode leaf;
        leaf.m_Item = order[i];
        leaf.m_Count = 1;
        leaf.m_Box = boxes[order[i]];
        const CVector3 e = leaf.m_Box.GetExtent();
        leaf.m_Metric = e.x + e.y + e.z;
        level[size_t(i)] = int32_t(nodes.size());
        nodes.push_back(leaf);
    }
    std::vector<int32_t> next;
    while (level.size() > 1)
    {
        next.clear();
        for (size_t i = 0; i + 1 < level.size(); i += 2)
        {
            const int32_t index = int32_t(nodes.size());
            FaceBoxNode inner;
            inner.m_Left = level[i];
            inner.m_Right = level[i + 1];
            nodes.push_back(inner);
            nodes[size_t(inner.m_Left)].m_Parent = index;
            nodes[size_t(inner.m_Right)].m_Parent = index;
            FaceBoxNode& n = nodes.back();
            const FaceBoxNode& left = nodes[size_t(n.m_Left)];
            const FaceBoxNode& right = nodes[size_t(n.m_Right)];
            n.m_Count = left.m_Count + right.m_Count;
            n.m_Box = left.m_Box;
            n.m_Box.AddBox(right.m_Box);
            const CVector3 e = n.m_Box.GetExtent();
            n.m_Metric = e.x + e.y + e.z;
            next.push_back(index);
        }
        if (level.size() % 2 != 0)
            next.push_back(level.back());
        level.swap(next);
    }
    // Pairing appends each parent after its children, so the root is last.
    return int32_t(nodes.size()) - 1;
}
