/*
 * Draws the tree cell by cell with a first-in first-out queue of nodes, each box coloured from the
 * union of flags in its subtree, so a cell can take its colour from objects held only in cells
 * below it.
 */
#include "level/visibility/OctreeDebugDrawing.h"

#include "level/visibility/Octree.h"
#include "render/DebugDrawing.h"

#include <deque>

void DrawDebugOctree(CRenderContext& context, COctree& tree, uint32_t mask)
{
    std::deque<COctreeNode*> pending;
    if (COctreeNode* root = tree.GetRootNode())
        pending.push_back(root);
    while (!pending.empty())
    {
        COctreeNode* node = pending.front();
        pending.pop_front();
        // A mask of 0 passes every node, while a bit the root lacks draws nothing at all.
        if ((node->m_NodeWord & mask) != mask)
            continue;
        for (COctreeNode* child : node->m_pChildren)
            if (child)
                pending.push_back(child);
        const uint32_t flags = node->m_SubtreeFlags;
        uint32_t color;
        if (flags & 0x200)
            color = (flags & 0x20) ? 0xFFFFFF00u : 0xFFFF0000u;
        else
            color = (flags & 0x20) ? 0xFF00FF00u : 0xFF0000FFu;
        const float shrink = 0.01f * float(node->m_NodeWord & COctreeNode::kDepthMask);
        CBox box = node->m_Box;
        box.min += CVector3{shrink, shrink, shrink};
        box.max -= CVector3{shrink, shrink, shrink};
        DrawDebugBox(context, box, color);
    }
}
