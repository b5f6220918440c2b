#pragma once

#include "core/math/Box.h"

#include <cstdint>
#include <vector>

class CStaticBSPContainer;

// The saved shape of an octree with its static BSP containers: what a level
// writes once it has optimised its static objects, and rebuilds from on the
// next load instead of optimising again.
class COctreeSkeleton
{
public:
    static constexpr int32_t kVersion = 2;

    struct Entry
    {
        uint32_t m_NodeWord;  // the node's word with the skeleton bit set
        uint32_t m_ChildMask; // bit i set when child i exists
    };

    COctreeSkeleton() = default;
    COctreeSkeleton(const COctreeSkeleton&) = delete;
    COctreeSkeleton& operator=(const COctreeSkeleton&) = delete;
    // Deletes the containers only while the record owns them (a read record
    // whose containers no octree took).
    ~COctreeSkeleton();

    int32_t m_Version = kVersion;
    uint8_t m_Digest[16] = {};
    CBox m_RootBox = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    uint32_t m_NodeCount = 0;
    uint32_t m_StaticDepthLimit = 0;
    uint32_t m_DynamicSizeDepthLimit = 0;
    uint32_t m_DynamicDepthLimit = 0;
    uint32_t m_CollapseObjectCount = 0;
    // Pre-order from the root: a node, then the subtree of child 0, then
    // child 1, up to child 7.
    std::vector<Entry> m_Nodes;
    std::vector<CStaticBSPContainer*> m_Containers;
    bool m_bOwnsContainers = false;
};
