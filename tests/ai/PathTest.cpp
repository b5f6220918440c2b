/*
 * Checks the building, editing, querying and storing of C3DPath graphs. Bytes travel through
 * ReadBytes and WriteBytes, which wrap a memory stream, and damaged input comes from
 * PathFileWriter. ExpectConsistent walks the links after an edit or a load, while Shape turns the
 * edges into text for comparison. The tests rely on nodes and edges being numbered in the order
 * they are added, until Compact closes the gaps. Writing a path also changes it, since it gets a
 * new GUID.
 */
#include "ai/3DPath.h"
#include "core/MemoryIOStream.h"
#include "mesh/DataAttachments.h"
#include "tests/ai/PathFileWriter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace ai_test;

namespace
{
bool ReadBytes(C3DPath& path, const std::vector<uint8_t>& bytes, bool swap = false)
{
    CMemoryIOStream stream;
    stream.SetMemory(bytes.data(), int(bytes.size()), false);
    // Must be set before Read, and match the setting the bytes were written with.
    stream.SetByteSwap(swap);
    return path.Read(stream);
}

std::vector<uint8_t> WriteBytes(C3DPath& path, bool swap = false)
{
    CMemoryIOStream stream;
    stream.SetByteSwap(swap);
    EXPECT_TRUE(path.Write(stream));
    // Copied out, because the stream goes out of scope with this call.
    return std::vector<uint8_t>(stream.GetMemory(), stream.GetMemory() + stream.GetSize());
}

// Every index of the path is in range and every ring closes.
void ExpectConsistent(C3DPath& path)
{
    testing_support::LogCapture log;
    EXPECT_EQ(path.CheckIndices(9), 0);
    EXPECT_TRUE(log.Lines().empty());
    for (int32_t n = 0; n < path.GetNodeCount(); ++n)
    {
        const int32_t first = path.GetNode(n)->m_FirstEdge;
        if (first < 0)
            continue;
        int32_t e = first, steps = 0;
        do
        {
            ASSERT_EQ(path.GetEdge(e)->m_From, n);
            ASSERT_EQ(path.GetEdge(path.GetEdge(e)->m_Next)->m_Previous, e);
            e = path.GetEdge(e)->m_Next;
            // A ring can't have more steps than there are edges; without this bound a broken one
            // that never returns to first would loop for ever.
            ASSERT_LE(++steps, path.GetEdgeCount());
        } while (e != first);
    }
}

// The graph as text: each used edge "from>to:reverse".
std::string Shape(C3DPath& path)
{
    // Edges come in index order, so equal texts mean equal numbering too; costs, labels and ring
    // links are left out.
    std::string text;
    for (int32_t i = 0; i < path.GetEdgeCount(); ++i)
    {
        const CPathEdge* e = path.GetEdge(i);
        text += std::to_string(e->m_From) + ">" + std::to_string(e->m_To) + ":" +
                std::to_string(e->m_Reverse) + " ";
    }
    return text;
}
} // namespace

TEST(Path, EdgesPairAndRingsStayClosed)
{
    C3DPath path;
    const int32_t a = path.FindOrAddNode({0, 0, 0}, -1.0f);
    const int32_t b = path.FindOrAddNode({5, 0, 0}, -1.0f);
    const int32_t c = path.FindOrAddNode({5, 5, 0}, -1.0f);
    const int32_t ba = path.AddEdge(b, a, path.NewEdge());
    // The first edge had no partner when it was added, so this second call must set m_Reverse on
    // both of them.
    const int32_t ab = path.AddEdge(a, b, path.NewEdge());
    EXPECT_EQ(path.GetEdge(ab)->m_Reverse, ba);
    EXPECT_EQ(path.GetEdge(ba)->m_Reverse, ab);
    path.AddEdge(a, c, path.NewEdge());
    EXPECT_EQ(path.FindEdgeTo(a, c), 2);
    EXPECT_EQ(path.FindEdgeTo(c, a), -1);
    ExpectConsistent(path);

    // Two points on one node give no edge.
    EXPECT_EQ(path.AddEdgeBetweenPoints({0.1f, 0, 0}, {0, 0.1f, 0}, "x", 0.5f), -1);
    EXPECT_EQ(path.GetEdgeCount(), 3);
    // {5, 5, 0} is node c, and {9, 5, 0} becomes a new node 4 away. The returned index is the
    // first of two consecutive edges, one each way with the same label.
    const int32_t pair = path.AddEdgeBetweenPoints({5, 5, 0}, {9, 5, 0}, "road", 0.5f);
    EXPECT_EQ(pair, 3);
    EXPECT_FLOAT_EQ(path.GetEdge(pair)->m_Cost, 4.0f);
    EXPECT_EQ(path.GetEdge(pair + 1)->m_Label, path.GetEdge(pair)->m_Label);
    EXPECT_STREQ(path.GetLabel(path.GetEdge(pair)->m_Label), "road");
    ExpectConsistent(path);
}

TEST(Path, UnlinkDeleteAndCompact)
{
    C3DPath path;
    path.AddEdgeBetweenPoints({0, 0, 0}, {5, 0, 0}, nullptr, 0.5f);
    // Node 1's only edge goes; its pair loses its reverse.
    path.UnlinkEdge(1);
    EXPECT_EQ(path.GetNode(1)->m_FirstEdge, -1);
    EXPECT_EQ(path.GetEdge(0)->m_Reverse, -1);
    EXPECT_EQ(path.GetEdge(1)->m_From, -1);
    path.UnlinkEdge(1); // already unlinked: nothing

    C3DPath grid;
    grid.AddEdgeBetweenPoints({0, 0, 0}, {5, 0, 0}, nullptr, 0.5f);
    grid.AddEdgeBetweenPoints({5, 0, 0}, {5, 5, 0}, nullptr, 0.5f);
    grid.AddEdgeBetweenPoints({5, 5, 0}, {0, 0, 0}, nullptr, 0.5f);
    grid.AddEdgeBetweenPoints({5, 5, 0}, {9, 9, 0}, nullptr, 0.5f);
    // Of the eight edges, 0 to 3 touch node 1. Deleting it leaves 4, and Compact renumbers old
    // nodes 2 and 3 as 1 and 2, so the checks below use the new numbers.
    grid.DeleteNodeByIndex(1);
    grid.Compact();
    EXPECT_EQ(grid.GetNodeCount(), 3);
    EXPECT_EQ(grid.GetEdgeCount(), 4);
    ExpectConsistent(grid);
    EXPECT_EQ(grid.GetNode(1)->m_Position.x, 5.0f);
    EXPECT_EQ(grid.GetNode(1)->m_Position.y, 5.0f);
    EXPECT_GE(grid.FindEdgeTo(1, 2), 0);
    EXPECT_GE(grid.FindEdgeTo(0, 1), 0);
}

TEST(Path, QueriesSkipEdgelessAndExcludedNodes)
{
    C3DPath path;
    path.FindOrAddNode({0, 0, 0}, -1.0f);
    path.FindOrAddNode({1, 0, 0}, -1.0f);
    // Both nodes lack edges, so neither counts, though one lies exactly on the query point.
    EXPECT_EQ(path.FindNearestNode({0, 0, 0}, {}), -1);

    path.AddEdgeBetweenPoints({10, 0, 0}, {20, 0, 0}, nullptr, 0.5f);
    EXPECT_EQ(path.FindNearestNode({0, 0, 0}, {}), 2);
    EXPECT_EQ(path.FindNearestNode({0, 0, 0}, {2}), 3);
    EXPECT_EQ(path.FindNearestNode({0, 0, 0}, {2, 3}), -1);
    // Edge 1 is the way back along the same line, equally near; edge 0 wins until it is excluded.
    EXPECT_EQ(path.FindNearestEdge({15, 1, 0}, {}), 0);
    EXPECT_EQ(path.FindNearestEdge({15, 1, 0}, {0}), 1);
    std::vector<int32_t> found;
    path.FindNodesNear({0, 0, 0}, 1.5f, found, {}, true, false);
    EXPECT_EQ(found, (std::vector<int32_t>{0, 1}));
    // The same query without the edgeless nodes; found must also lose its earlier contents.
    path.FindNodesNear({0, 0, 0}, 1.5f, found, {}, false, false);
    EXPECT_TRUE(found.empty());
    path.FindEdgesNear({15, 0.5f, 0}, 1.0f, found, {1});
    EXPECT_EQ(found, (std::vector<int32_t>{0}));
}

TEST(PathFile, CurrentVersionRoundTripsWithANewGuid)
{
    for (bool swap : {false, true})
    {
        C3DPath path;
        path.AddEdgeBetweenPoints({0, 0, 0}, {5, 0, 1}, "walk", 0.5f);
        path.AddEdgeBetweenPoints({5, 0, 1}, {5, 5, 1}, nullptr, 0.5f);
        const std::vector<uint8_t> first = WriteBytes(path, swap);
        uint8_t guid[16];
        // Copied after WriteBytes, since writing has just given path the GUID that is in the file.
        std::memcpy(guid, path.GetGuid(), 16);
        C3DPath back;
        ASSERT_TRUE(ReadBytes(back, first, swap));
        EXPECT_EQ(Shape(back), Shape(path));
        EXPECT_EQ(back.GetLabelCount(), 1);
        EXPECT_EQ(std::memcmp(back.GetGuid(), guid, 16), 0);
        EXPECT_EQ(back.GetNode(2)->m_Position.y, 5.0f);
        // Written for its side effect alone: reading keeps the file's GUID, writing replaces it.
        WriteBytes(back, swap);
        EXPECT_NE(std::memcmp(back.GetGuid(), guid, 16), 0);
        ExpectConsistent(back);
    }
}

TEST(PathFile, OlderVersionsRead)
{
    std::vector<PathFileNode> nodes;
    std::vector<PathFileEdge> edges;
    std::vector<std::string> labels;
    TwoWayGraph(nodes, edges, labels);
    for (int32_t version : {100, 101})
        for (bool swap : {false, true})
        {
            PathFileWriter writer(version);
            writer.m_Swap = swap;
            C3DPath path;
            ASSERT_TRUE(ReadBytes(path, writer.Write(nodes, edges, labels), swap)) << version;
            EXPECT_EQ(path.GetVersion(), version);
            EXPECT_EQ(Shape(path), "0>1:1 1>0:0 ");
            EXPECT_EQ(path.GetNode(1)->m_Position.y, 4.0f);
            EXPECT_STREQ(path.GetLabel(0), "walk");

            // Rewritten, it is the same graph in the current version, under
            // a new GUID.
            uint8_t guid[16];
            std::memcpy(guid, path.GetGuid(), 16);
            C3DPath again;
            ASSERT_TRUE(ReadBytes(again, WriteBytes(path)));
            EXPECT_NE(std::memcmp(again.GetGuid(), guid, 16), 0);
            EXPECT_EQ(again.GetVersion(), 102);
            EXPECT_EQ(Shape(again), Shape(path));
            EXPECT_EQ(again.GetNodeCount(), 3);
            EXPECT_STREQ(again.GetLabel(0), "walk");
        }
}

TEST(PathFile, BrokenFilesLoadEmpty)
{
    using Edit = std::function<void(std::vector<PathFileNode>&, std::vector<PathFileEdge>&,
                                    std::vector<std::string>&)>;
    // One damaged file: the sound two-way graph is altered by edit, if there is one, written as
    // version, then shortened by cut bytes.
    struct Case
    {
        const char* what;
        int32_t version;
        Edit edit;
        size_t cut; // bytes dropped from the end
    };
    // Cutting 10 bytes removes the 8-byte label and 2 bytes of the last edge; cutting 2 leaves
    // "wa" behind a length of 4; cutting 1 in version 101 takes the terminator. For the index
    // cases, valid numbers are 0 to 2 for nodes, 0 and 1 for edges and 0 for the label.
    const Case cases[] = {
        {"version 99", 99, nullptr, 0},
        {"version 103", 103, nullptr, 0},
        {"counts past the end", 102, nullptr, 10},
        {"label past the end (102)", 102, nullptr, 2},
        {"label past the end (101)", 101, nullptr, 1},
        {"first edge past the list", 102, [](auto& n, auto&, auto&) { n[2].firstEdge = 5; }, 0},
        {"to past the list", 102, [](auto&, auto& e, auto&) { e[0].to = 3; }, 0},
        {"negative next", 101, [](auto&, auto& e, auto&) { e[0].next = -7; }, 0},
        {"label past the list", 102, [](auto&, auto& e, auto&) { e[1].label = 1; }, 0},
        {"unclosed ring", 102,
         [](auto& n, auto& e, auto&)
         {
             n[0].firstEdge = 0;
             // All indices are in range and the forward walk closes, so it takes a check of the
             // back links to find this one.
             e.push_back({0, 1, -1, 0, 0, -1, 1.0f});
             e[0].next = 2; // 0 -> 2 -> 0, but 0's previous stays 0
         },
         0},
        {"ring through another node's edge", 102,
         [](auto&, auto& e, auto&)
         {
             // Edge 1 starts at node 1 and its next is itself, so a walk from node 0 would never
             // get back to edge 0; checking m_From on each step ends it.
             e[0].next = 1;
             e[0].previous = 1;
         },
         0},
        {"used edge outside every ring", 102,
         [](auto&, auto& e, auto&) {
             // The new edge forms a closed ring of its own, but node 2 still has first edge -1, so
             // no walk from a node comes across it.
             e.push_back({2, 0, -1, 2, 2, -1, 1.0f});
         },
         0},
    };
    for (const Case& c : cases)
    {
        std::vector<PathFileNode> nodes;
        std::vector<PathFileEdge> edges;
        std::vector<std::string> labels;
        TwoWayGraph(nodes, edges, labels);
        if (c.edit)
            c.edit(nodes, edges, labels);
        std::vector<uint8_t> bytes = PathFileWriter(c.version).Write(nodes, edges, labels);
        bytes.resize(bytes.size() - c.cut);
        // A new capture for each case, so a line logged by an earlier one can't satisfy the check.
        testing_support::LogCapture log;
        C3DPath path;
        EXPECT_FALSE(ReadBytes(path, bytes)) << c.what;
        EXPECT_EQ(path.GetNodeCount(), 0) << c.what;
        EXPECT_EQ(path.GetEdgeCount(), 0) << c.what;
        EXPECT_TRUE(log.Contains("C3DPath::Read")) << c.what;
        // What is left behaves as an empty path.
        EXPECT_EQ(path.FindNearestNode({0, 0, 0}, {}), -1) << c.what;
        path.Compact();
    }

    // A count that claims more than the file holds is refused before any
    // allocation for it.
    std::vector<uint8_t> header = PathFileWriter(102).Write({}, {}, {});
    // Bytes 8 to 11 hold the node count, after the version and the reserved word; the whole file
    // is just 36 bytes.
    header[8] = header[9] = header[10] = header[11] = 0xFF;
    C3DPath path;
    testing_support::LogCapture log;
    EXPECT_FALSE(ReadBytes(path, header));
}

TEST(PathFile, AttachPointsCarryPaths)
{
    C3DPath route;
    route.AddEdgeBetweenPoints({0, 0, 0}, {5, 0, 0}, nullptr, 0.5f);
    CPathAttachment attach;
    attach.m_Text = "Patrol";
    // The payload is a whole path file, while the name comes from m_Text.
    attach.m_Data = WriteBytes(route);
    C3DPath carried;
    EXPECT_TRUE(carried.ReadAttachment(attach));
    EXPECT_STREQ(carried.GetName(), "Patrol");
    EXPECT_EQ(carried.GetEdgeCount(), 2);

    // The same checks as a file: a cut payload gives an empty path.
    attach.m_Data.resize(attach.m_Data.size() - 3);
    testing_support::LogCapture log;
    C3DPath broken;
    EXPECT_FALSE(broken.ReadAttachment(attach));
    EXPECT_EQ(broken.GetNodeCount(), 0);
    attach.m_Data.clear();
    EXPECT_FALSE(broken.ReadAttachment(attach));
}
