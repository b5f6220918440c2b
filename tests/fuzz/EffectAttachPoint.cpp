// Reads the payload of an effect attach point (type 62) from arbitrary
// bytes, in both byte orders, with every effect kind of the game known:
// text, sprites, particle systems and sounds. What was read writes and
// reads back alike.
#include "core/MemoryIOStream.h"
#include "effects/EffectKinds.h"
#include "mesh/DataAttachments.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static const bool registered = []
    {
        RegisterEffectKinds();
        return true;
    }();
    (void)registered;
    fuzz_support::AnswerMessageBoxes();
    fuzz_support::ForEachByteOrder(data, size,
                                   [&](CMemoryIOStream& stream, bool swap)
                                   {
                                       CEffectAttachPoint point;
                                       if (!point.Serialize(stream, false, -1))
                                           return;
                                       CMemoryIOStream first;
                                       first.SetByteSwap(swap);
                                       if (!point.Serialize(first, true, -1))
                                           fuzz_support::Fail("effects read do not write");
                                       CMemoryIOStream in;
                                       in.SetMemory(first.GetMemory(), int(first.GetSize()), false);
                                       in.SetByteSwap(swap);
                                       CEffectAttachPoint again;
                                       if (!again.Serialize(in, false, -1) ||
                                           again.GetEffectCount() != point.GetEffectCount())
                                           fuzz_support::Fail("effects written do not read back");
                                   });
    return 0;
}
