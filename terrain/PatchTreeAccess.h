#pragma once

#include "core/math/Box.h"
#include "terrain/PatchGroup.h"
#include "terrain/PatchSquare.h"

#include <cstdint>

// What the grid's frame passes read of a node of its patch tree, whether
// the node is a patch or an inner node.

// The node's patches; a single patch is its own list, held in single.
inline CPatchSquare* const* PatchesOfNode(CPatchChild* node, CPatchSquare*& single, int32_t& count)
{
    if (node->IsLeaf())
    {
        single = static_cast<CPatchSquare*>(node);
        count = 1;
        return &single;
    }
    auto* inner = static_cast<CPatchNode*>(node);
    count = inner->m_ppFirstSquare ? inner->m_SquareCount : 0;
    return inner->m_ppFirstSquare;
}

inline CBox BoxOfNode(const CPatchChild& child)
{
    if (child.IsLeaf())
        return static_cast<const CPatchSquare&>(child).GetBounds();
    return static_cast<const CPatchNode&>(child).GetBox();
}
