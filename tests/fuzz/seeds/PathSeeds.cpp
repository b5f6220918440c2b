// Seeds for the ".path" reader, written with the path's own writer (current
// version, plain and byte-swapped; the first byte picks the byte order) and,
// for the older versions the engine only reads, field by field.

#include "ai/3DPath.h"
#include "core/MemoryIOStream.h"
#include "tests/fuzz/seeds/SeedWriter.h"

#include <cstring>
#include <string>

namespace
{
std::vector<uint8_t> WritePath(C3DPath& path, bool swap)
{
    CMemoryIOStream stream;
    stream.SetByteSwap(swap);
    path.Write(stream);
    std::vector<uint8_t> bytes = {uint8_t(swap ? 1 : 0)};
    bytes.insert(bytes.end(), stream.GetMemory(), stream.GetMemory() + stream.GetSize());
    return bytes;
}

void Word(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Two nodes joined both ways with a labelled pair, in version 100 or 101.
std::vector<uint8_t> OlderPath(uint32_t version)
{
    std::vector<uint8_t> out = {0};
    for (uint32_t v : {version, 0u, 2u, 2u, 1u})
        Word(out, v);
    out.insert(out.end(), 16, 0x11);
    const float places[2][3] = {{0, 0, 0}, {3, 4, 0}};
    for (uint32_t n = 0; n < 2; ++n)
    {
        if (version == 100)
        {
            Word(out, 0);
            Word(out, 0);
        }
        Word(out, n);
        if (version == 100)
            for (int i = 0; i < 5; ++i)
                Word(out, 0);
        for (float f : places[n])
        {
            uint32_t v;
            std::memcpy(&v, &f, 4);
            Word(out, v);
        }
    }
    const uint32_t edges[2][6] = {{0, 1, 1, 0, 0, 0}, {1, 0, 0, 1, 1, 0}};
    for (const auto& e : edges)
    {
        Word(out, 0);
        for (uint32_t v : e)
            Word(out, v);
        Word(out, 0x40A00000); // 5.0
    }
    const std::string label = "walk";
    out.insert(out.end(), label.begin(), label.end());
    out.push_back(0);
    return out;
}
} // namespace

FUZZ_SEEDS(PathFile)
{
    C3DPath route;
    route.AddEdgeBetweenPoints({0, 0, 0}, {5, 0, 0}, "walk", 0.5f);
    route.AddEdgeBetweenPoints({5, 0, 0}, {5, 5, 0}, "climb", 0.5f);
    route.AddEdgeBetweenPoints({5, 5, 0}, {0, 0, 0}, nullptr, 0.5f);
    route.FindOrAddNode({9, 9, 9}, -1.0f);
    seeds.push_back({"route-102", WritePath(route, false)});
    seeds.push_back({"route-102-swapped", WritePath(route, true)});
    C3DPath empty;
    seeds.push_back({"empty-102", WritePath(empty, false)});
    seeds.push_back({"pair-101", OlderPath(101)});
    seeds.push_back({"pair-100", OlderPath(100)});
}
