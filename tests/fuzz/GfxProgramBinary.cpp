// Feeds arbitrary bytes to the program binary cache's file reader. The key
// the reader expects is taken from the input itself, so that changed files
// reach the checks past it; the driver is the one the seeds were written
// for (tests/fuzz/seeds/PlatformSeeds.cpp).

#include "platform/gfx/GfxProgramBinary.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const platform::GfxDriverIdentity driver{"Fuzz Vendor", "Fuzz Renderer", "3.3 Fuzz 1.0"};
    uint64_t key = 0;
    for (size_t i = 0; i < 8 && 8 + i < size; ++i)
        key |= uint64_t(data[8 + i]) << (8 * i);
    platform::GfxProgramBinary binary;
    platform::CGfxProgramBinaryFile::Read(data, size, driver, key, binary);
    return 0;
}
