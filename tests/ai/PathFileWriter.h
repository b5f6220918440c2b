/*
 * Lays out a path graph as bytes: a 36-byte header, then nodes, edges and labels in that order.
 * Write takes the fields as given and checks nothing, so the counts match the vectors while the
 * indices may be out of range. Numbers go through Word, floats by way of Float, so m_Swap reaches
 * them all, and the version picks the layout of the records.
 */
#pragma once

// Writes ".path" files of the older versions (100 and 101), which the engine
// only reads, and of the current one field by field, so that tests can
// build broken files.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ai_test
{

struct PathFileNode
{
    int32_t firstEdge;
    float x, y, z;
};
struct PathFileEdge
{
    int32_t from, to, reverse, next, previous, label;
    float cost;
};

class PathFileWriter
{
public:
    explicit PathFileWriter(int32_t version) : m_Version(version) {}

    std::vector<uint8_t> Write(const std::vector<PathFileNode>& nodes,
                               const std::vector<PathFileEdge>& edges,
                               const std::vector<std::string>& labels) const
    {
        std::vector<uint8_t> out;
        Word(out, uint32_t(m_Version));
        Word(out, 7); // reserved
        Word(out, uint32_t(nodes.size()));
        Word(out, uint32_t(edges.size()));
        Word(out, uint32_t(labels.size()));
        for (int i = 0; i < 16; ++i)
            out.push_back(uint8_t(0xA0 + i));
        for (const PathFileNode& n : nodes)
        {
            // A version 100 node takes 44 bytes, eight words and three floats; the other versions
            // use 16. The filler is far larger than the indices of a small test graph, so a reader
            // taking it for firstEdge would fail.
            if (m_Version == 100)
            {
                Word(out, 0xDEAD);
                Word(out, 0xBEEF);
                Word(out, uint32_t(n.firstEdge));
                for (int i = 0; i < 5; ++i)
                    Word(out, 0x5555);
            }
            else
            {
                Word(out, uint32_t(n.firstEdge));
            }
            Float(out, n.x);
            Float(out, n.y);
            Float(out, n.z);
        }
        for (const PathFileEdge& e : edges)
        {
            if (m_Version != 102)
                Word(out, 0x1234);
            for (int32_t v : {e.from, e.to, e.reverse, e.next, e.previous, e.label})
                Word(out, uint32_t(v));
            Float(out, e.cost);
        }
        for (const std::string& label : labels)
        {
            // Version 102 stores a length and no terminator, so "walk" takes 8 bytes; the others
            // end the text with a zero, 5 bytes.
            if (m_Version == 102)
                Word(out, uint32_t(label.size()));
            out.insert(out.end(), label.begin(), label.end());
            if (m_Version != 102)
                out.push_back(0);
        }
        return out;
    }

    bool m_Swap = false;

private:
    void Word(std::vector<uint8_t>& out, uint32_t v) const
    {
        for (int i = 0; i < 4; ++i)
        {
            // The value 102 is written as 66 00 00 00 in hex, or as 00 00 00 66 with m_Swap set.
            const int shift = m_Swap ? 24 - 8 * i : 8 * i;
            out.push_back(uint8_t(v >> shift));
        }
    }
    void Float(std::vector<uint8_t>& out, float f) const
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        Word(out, v);
    }
    int32_t m_Version;
};

// Two nodes joined both ways (a labelled pair), and a third node alone.
inline void TwoWayGraph(std::vector<PathFileNode>& nodes, std::vector<PathFileEdge>& edges,
                        std::vector<std::string>& labels)
{
    nodes = {{0, 0, 0, 0}, {1, 3, 4, 0}, {-1, 9, 9, 9}};
    // Each edge is alone in its node's ring, so next and previous point back at the edge itself.
    // Cost 5 is the length from (0, 0) to (3, 4).
    edges = {{0, 1, 1, 0, 0, 0, 5.0f}, {1, 0, 0, 1, 1, 0, 5.0f}};
    labels = {"walk"};
}

} // namespace ai_test
