#pragma once

#include "core/math/Box.h"
#include "mesh/FaceBoxTree.h"

#include <cstdint>
#include <vector>

// Builds a face box tree bottom up over the boxes, one leaf per box (its
// item the box's position), by merging the two open nodes whose union box
// is smallest, nearby candidates first. The root is the last node (node 0
// for a single box); no boxes give an empty tree.
void CalculateBSPTreeBottomUp(const CBox* boxes, int32_t count, std::vector<FaceBoxNode>& tree);
// The first merge threshold of that build over its leaves: twice the
// smallest positive leaf metric, or a twentieth of the last leaf's when that
// is larger; 0.5 when both are 0. Leaves of zero size do not count.
float BottomUpMergeThreshold(const std::vector<FaceBoxNode>& leaves);
