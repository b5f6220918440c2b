// The ".path" reader, plain or byte-swapped (the first byte chooses): a path
// that reads is consistent, so every walk over it ends; searching, editing,
// compacting and writing it back then work on it.

#include "ai/3DPath.h"
#include "core/MemoryIOStream.h"
#include "tests/fuzz/FuzzSupport.h"

#include <vector>

// A path that reads is searched and written before it is edited, so the reread copy is compared
// with the unedited counts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool swap = data[0] & 1;
    CMemoryIOStream in;
    in.SetMemory(data + 1, static_cast<int>(size - 1), false);
    in.SetByteSwap(swap);
    C3DPath path;
    if (!path.Read(in))
    {
        // A refused read must leave nodes, edges and labels all at zero.
        if (path.GetNodeCount() != 0 || path.GetEdgeCount() != 0 || path.GetLabelCount() != 0)
            fuzz_support::Fail("a refused file left contents behind");
        return 0;
    }
    const int32_t nodes = path.GetNodeCount();
    if (nodes > 0)
    {
        std::vector<CDirectedGraph::NodeEdge> route;
        // Runs from the first node to the last; with a single node both ends are the same.
        path.FindPath(path.GetNode(0), path.GetNode(nodes - 1), &route, 1e30f, 100000, true);
        path.FindNearestNode(path.GetNode(0)->m_Position, {});
        path.FindNearestEdge(path.GetNode(nodes - 1)->m_Position, {0});
        for (int32_t n = 0; n < nodes; ++n)
            path.FindEdgeTo(n, 0);
    }
    CMemoryIOStream out;
    out.SetByteSwap(swap);
    if (!path.Write(out))
        fuzz_support::Fail("a path that read could not be written");
    CMemoryIOStream back;
    back.SetMemory(out.GetMemory(), out.GetSize(), false);
    back.SetByteSwap(swap);
    C3DPath again;
    // Node and edge counts are compared, but not labels or positions.
    if (!again.Read(back) || again.GetNodeCount() != nodes ||
        again.GetEdgeCount() != path.GetEdgeCount())
        fuzz_support::Fail("a path that read does not read back the same");
    // Deletion waits until here because nodes and the comparison above rely on the original count.
    if (nodes > 0)
        path.DeleteNodeByIndex(0);
    // Runs for an empty path too, and CheckIndices must then return 0.
    path.Compact();
    if (path.CheckIndices(4) != 0)
        fuzz_support::Fail("compaction left indices past their lists");
    return 0;
}
