#pragma once

#include <cstdint>

class COctree;
class CRenderContext;

// The octree's cells as boxes, breadth-first from the root. A node is drawn
// only when its node word holds every bit of the mask, and only a drawn
// node's children are visited, so a failing node hides its subtree. Nodes
// whose subtree holds renderable objects (0x200) are red, others blue; both
// turn a lighter shade (yellow, green) with 0x20. Each box is shrunk by 0.01
// per level of depth so nested boxes stay apart.
void DrawDebugOctree(CRenderContext& context, COctree& tree, uint32_t mask);
