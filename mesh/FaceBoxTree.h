#pragma once

#include "core/math/Box.h"

#include <cstdint>
#include <vector>

// A node of a face box tree. A leaf has no children and holds one item.
struct FaceBoxNode
{
    int32_t m_Left = -1;
    int32_t m_Right = -1;
    int32_t m_Parent = -1;
    int32_t m_Item = -1;
    int32_t m_Count = 0;
    CBox m_Box = {};
    // The sum of the box's extents, 0 for an empty node.
    float m_Metric = 0.0f;
};

// Fills order with 0..count-1 and sorts it into tree order: each range is
// sorted along the longest axis of its boxes (largest centre first) and
// split after the smallest power of two not below half its size.
void BuildFaceAABBTreeOrder(const CBox* boxes, int32_t count, std::vector<int32_t>& order);
// Recomputes count, box and metric of the node from its children, then of
// each ancestor up to the root. A leaf passed to it is emptied.
void UpdateBounds(std::vector<FaceBoxNode>& nodes, int32_t node);
// Appends the item of every leaf below root whose path of boxes overlaps
// the box (touching counts).
void QueryOverlaps(const std::vector<FaceBoxNode>& nodes, int32_t root, const CBox& box,
                   std::vector<int32_t>& out);
// Builds a tree over the boxes taken in the given order: one leaf per
// position (leaf i holds item order[i]), then neighbouring nodes paired level
// by level (an odd node out moves up unpaired) until one root remains. Every
// entry of order must be below count. Returns the root, which is the last
// node; -1 (and no nodes) for count 0.
int32_t BuildFaceBoxTreeInOrder(const CBox* boxes, int32_t count, const int32_t* order,
                                std::vector<FaceBoxNode>& nodes);
