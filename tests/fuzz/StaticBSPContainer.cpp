// The static BSP container record reader, in both byte orders: a record
// read writes back to exactly the bytes it was read from, and the container
// answers its queries and claims within its own arrays.

#include "level/visibility/StaticBSPContainer.h"
#include "core/math/BoundedObject.h"
#include "core/math/ByteSpanStream.h"
#include "level/visibility/VisQueryNode.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace
{
void Exercise(CStaticBSPContainer& container, CBoundedObject& claimant)
{
    CSpacialHeirarchy::ObjectList list;
    container.CollectAll(&list, 0);
    container.CollectAll(&list, kBoundedContainerPlaceholder);
    container.QueryBox(container.GetBounds(), &list, 0);
    CVisQueryNode visible;
    visible.InitConstant();
    container.QueryVisible(&visible, &list, 0);
    container.QueryVisible(&visible, &list, kBoundedRenderable);
    if (container.GetObjects().empty())
        return;
    // An object at the first placeholder's bounds with the required flags;
    // the container never deletes it.
    claimant.m_Box = container.GetObjects()[0]->GetBounds();
    claimant.SetFlags((container.GetRequiredFlags() & ~container.GetExcludedFlags()) |
                      kBoundedOwnedElsewhere);
    if (container.TryClaim(&claimant))
    {
        list.clear();
        container.QueryVisible(&visible, &list, 0);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (bool swapped : {false, true})
    {
        // Outlives the container, which may hold it.
        CBoundedObject claimant;
        auto container = std::make_unique<CStaticBSPContainer>();
        CByteSpanStream in(std::span<const uint8_t>(data, size));
        in.SetByteSwapped(swapped);
        if (!container->Serialize(in, false))
        {
            if (!container->GetNodes().empty() || !container->GetObjects().empty())
                fuzz_support::Fail("a refused record left nodes or objects");
            continue;
        }
        CByteSpanStream out;
        out.SetByteSwapped(swapped);
        if (!container->Serialize(out, true))
            fuzz_support::Fail("a record that was read could not be written");
        const std::vector<uint8_t>& written = out.GetWritten();
        if (written.size() > size || std::memcmp(written.data(), data, written.size()) != 0)
            fuzz_support::Fail("a record writes other bytes than it was read from");
        Exercise(*container, claimant);
    }
    return 0;
}
