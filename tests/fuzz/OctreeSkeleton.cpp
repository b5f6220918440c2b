// The skeleton cache reader (with the container records it holds), in both
// byte orders, from a block of known size and through an engine stream that
// may not know its size. A record read writes back to exactly the bytes it
// was read from, and an octree rebuilt from it answers queries.

#include "level/visibility/OctreeSkeleton.h"
#include "core/IOByteStream.h"
#include "core/MemoryIOStream.h"
#include "core/math/BoundedObject.h"
#include "core/math/ByteSpanStream.h"
#include "level/visibility/Octree.h"
#include "level/visibility/StaticBSPContainer.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstring>
#include <span>
#include <vector>

namespace
{
// Every held object of the rebuilt tree, containers opened, then every
// container deleted as the level would.
void CheckRebuild(COctreeSkeleton& record)
{
    COctree tree;
    tree.CreateRoot(record.m_RootBox);
    // An object that may claim a placeholder; the containers never delete it.
    CBoundedObject probe;
    probe.SetFlags(kBoundedOwnedElsewhere);
    probe.m_Box = record.m_RootBox;
    tree.Insert(&probe, false);
    tree.BuildFromSkeleton(record);
    CSpacialHeirarchy::ObjectList all;
    tree.QueryBox(record.m_RootBox, &all, 0);
    tree.CollectAll(&all, 0, false);
    all.clear();
    tree.CollectAll(&all, kBoundedBSPContainer, true);
    for (CBoundedObject* container : all)
        delete container;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (bool swapped : {false, true})
    {
        COctreeSkeleton record;
        CByteSpanStream span(std::span<const uint8_t>(data, size));
        span.SetByteSwapped(swapped);
        const bool read = COctree::Serialize(record, span, false);

        CMemoryIOStream memory;
        memory.SetMemory(data, static_cast<int>(size), false);
        memory.SetByteSwap(swapped);
        CIOByteStream stream(memory);
        COctreeSkeleton fromStream;
        if (COctree::Serialize(fromStream, stream, false) != read)
            fuzz_support::Fail("the two streams disagree on the skeleton");
        if (!read)
            continue;

        CByteSpanStream out;
        out.SetByteSwapped(swapped);
        if (!COctree::Serialize(record, out, true))
            fuzz_support::Fail("a skeleton that was read could not be written");
        const std::vector<uint8_t>& written = out.GetWritten();
        if (written.size() > size || std::memcmp(written.data(), data, written.size()) != 0)
            fuzz_support::Fail("a skeleton writes other bytes than it was read from");
        CheckRebuild(record);
    }
    return 0;
}
