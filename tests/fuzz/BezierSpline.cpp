// The spline reader, from a block of known size and through an engine
// stream (which may not know its size); a spline read writes out and reads
// back to the same keys.

#include "core/math/BezierSpline.h"
#include "core/IOByteStream.h"
#include "core/MemoryIOStream.h"
#include "core/math/ByteSpanStream.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstring>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CBezierSpline spline;
    CByteSpanStream span(std::span<const uint8_t>(data, size));
    spline.Read(span);

    CMemoryIOStream memory;
    memory.SetMemory(data, static_cast<int>(size), false);
    CIOByteStream stream(memory);
    CBezierSpline fromStream;
    fromStream.Read(stream);
    if (fromStream.GetKeyCount() != spline.GetKeyCount())
        fuzz_support::Fail("the two streams read different key counts");

    CByteSpanStream out;
    if (!spline.SerializeKeys(out, true, false))
        fuzz_support::Fail("keys that were read could not be written");
    CBezierSpline back;
    CByteSpanStream in(out.GetWritten());
    if (!back.SerializeKeys(in, false, true) || back.GetKeyCount() != spline.GetKeyCount())
        fuzz_support::Fail("written keys do not read back");
    for (int i = 0; i < back.GetKeyCount(); ++i)
        if (std::memcmp(&back.GetKey(i), &spline.GetKey(i), sizeof(CBezierKey)) != 0)
            fuzz_support::Fail("a written key reads back changed");
    return 0;
}
