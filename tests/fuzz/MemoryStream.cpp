// The memory stream and the serialisers over it, plain or byte-swapped: a
// chain of every reader, each picked by the next input byte, over the rest.

#include "core/MemoryIOStream.h"
#include "core/Serialize.h"
#include "core/math/Color.h"
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>
#include <string>
#include <vector>

// Runs one input through a short chain of readers that share one stream, so each starts where the
// last one stopped. The low bit of the first byte sets byte swapping, and the next bytes pick the
// readers. The chain ends at the first reader that reports failure, or when the choices run out.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const bool swap = data[0] & 1;
    // The first bytes choose the readers, the rest is the stream.
    const size_t choices = std::min<size_t>(size - 1, 1 + data[1] % 16);
    const uint8_t* choice = data + 1;
    CMemoryIOStream in;
    in.SetMemory(data + 1 + choices, static_cast<int>(size - 1 - choices), false);
    in.SetByteSwap(swap);
    for (size_t i = 0; i < choices; ++i)
    {
        int32_t i32[4];
        uint32_t u32[8];
        uint16_t u16[8];
        float f;
        double d;
        uint8_t bytes[16];
        CColor color;
        std::string text;
        std::vector<uint8_t> byteVector;
        std::vector<std::string> texts;
        bool ok = true;
        switch (choice[i] % 15)
        {
        case 0:
            ok = SerializeInt32(i32, in, false);
            break;
        case 1:
            ok = SerializeInt32(&f, in, false);
            break;
        case 2:
            ok = SerializeUInt32(u32, in, false);
            break;
        case 3:
            ok = SerializeDouble(&d, in, false);
            break;
        case 4:
            ok = SerializeUInt16(u16, in, false);
            break;
        case 5:
            ok = SerializeUInt32Array(u32, 8, in, false);
            break;
        case 6:
            ok = SerializeInt32Array(i32, 4, in, false);
            break;
        case 7:
            ok = SerializeUInt16Array(u16, 8, in, false);
            break;
        case 8:
            // The length comes from the same byte as the case and stays within 0 to 15, inside the
            // 16-byte buffer: 23 asks for 7 bytes, 128 for none.
            ok = SerializeByteBlock(bytes, int(choice[i] % 16), in, false);
            break;
        case 9:
            ok = SerializeColorBytes(&color, in, false);
            break;
        case 10:
            ok = SerializeFourInts(i32, in, false);
            break;
        case 11:
            ok = SerializeZString(&text, in, false);
            break;
        case 12:
            ok = SerializeString(&text, in, false);
            break;
        case 13:
            ok = SerializeByteVector(&byteVector, in, false, true);
            break;
        case 14:
            ok = SerializeStringVector(&texts, in, false, true);
            break;
        }
        // Tested before the result, so a reader that fails must also leave the position valid.
        if (in.Tell() < 0 || in.GetRemainingBytes() < 0)
            fuzz_support::Fail("stream position outside its data");
        if (!ok)
            break;
    }
    return 0;
}
