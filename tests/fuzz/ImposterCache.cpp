// The imposter cache reader over arbitrary bytes, asked for the check value
// and object count the bytes themselves name (so that most inputs reach the
// leaves and records). A tree read writes back to exactly the bytes it was
// read from, and its leaves are distinct leaf nodes.
#include "lighting/ImposterSet.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
uint32_t WordAt(const uint8_t* data, size_t size, size_t offset)
{
    uint32_t w = 0;
    for (size_t i = 0; i < 4 && offset + i < size; ++i)
        w |= uint32_t(data[offset + i]) << (8 * i);
    return w;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const uint32_t check = WordAt(data, size, 4);
    const uint32_t objects = WordAt(data, size, 8);
    for (uint32_t asked : {objects, objects + 1})
    {
        ImposterCacheContents contents;
        if (!ReadImposterCache(data, size, check, asked, contents))
            continue;
        if (asked != objects)
            fuzz_support::Fail("a file was read for another object count");
        const size_t nodes = contents.m_Boxes.size();
        if (contents.m_Leaves.size() != objects || contents.m_Colours.size() != nodes ||
            nodes != ImposterInnerNodeCount(objects) + objects)
            fuzz_support::Fail("a tree of the wrong size was read");
        std::vector<uint8_t> seen(nodes, 0);
        for (int32_t leaf : contents.m_Leaves)
        {
            if (leaf < int32_t(nodes - objects) || size_t(leaf) >= nodes || seen[size_t(leaf)])
                fuzz_support::Fail("a leaf index outside the leaves or used twice");
            seen[size_t(leaf)] = 1;
        }
        const std::vector<uint8_t> written = WriteImposterCache(contents);
        if (written.size() > size || std::memcmp(written.data(), data, written.size()) != 0)
            fuzz_support::Fail("a tree writes other bytes than it was read from");
    }
    return 0;
}
