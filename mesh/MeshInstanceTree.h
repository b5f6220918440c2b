#pragma once

#include "mesh/MeshInstance.h"

#include <type_traits>
#include <vector>

// Visits an instance and every instance below it, depth first by an explicit
// stack (trees from files can be deep): a node before its children, the
// last child of a node first. The visitor takes a CMeshInstance&; it may
// return bool, where false ends the walk at once. A visitor must not add or
// remove children while the walk runs.
template <typename Visit>
void ForEachInstanceInTree(CMeshInstance* root, Visit&& visit)
{
    if (!root)
        return;
    std::vector<CMeshInstance*> stack{root};
    while (!stack.empty())
    {
        CMeshInstance* node = stack.back();
        stack.pop_back();
        if constexpr (std::is_same_v<decltype(visit(*node)), bool>)
        {
            if (!visit(*node))
                return;
        }
        else
            visit(*node);
        for (const CMeshInstance::ChildEntry& child : node->m_Children)
            if (child.m_pInstance)
                stack.push_back(child.m_pInstance);
    }
}
