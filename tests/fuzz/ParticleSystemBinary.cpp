// "ParticleSystem" definitions in the binary parameter form, plain or
// byte-swapped (the first byte picks): what is read runs as a particle
// system and writes binary that reads back and writes the same bytes.

#include "core/MemoryIOStream.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/ParamRoundTrip.h"
#include "tests/fuzz/ParticleSchema.h"

#include <vector>

// The input passes through read, run, write, read and write again. The two written forms are
// compared with each other, never with the input, so input that encodes the same value differently
// is no failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 16))
        return 0;
    fuzz_particles::Schema& schema = fuzz_particles::GetSchema();
    if (!schema.def)
        fuzz_support::Fail("the particle types are not registered");
    // Only the lowest bit counts: 2 reads plain, 3 reads swapped. Every later stream uses the same
    // order.
    const bool swap = data[0] & 1;
    CMemoryIOStream in;
    in.SetMemory(data + 1, static_cast<int>(size - 1), false);
    in.SetByteSwap(swap);
    CParamDef* def = nullptr;
    void* value = nullptr;
    const bool read = schema.manager.SerializeParameter(in, false, def, value);
    if (!def)
        return 0;
    // A definition can be set even when the read failed, and its value is then still released
    // through it. Other registered types stop here because RunDefinition reads particle system
    // fields.
    if (!read || def != schema.def)
    {
        def->DeleteValue(value);
        return 0;
    }
    fuzz_particles::RunDefinition(*schema.def, value);
    // Must be taken before the value is deleted; it serves as both the second read's input and the
    // expected bytes.
    const std::vector<uint8_t> first =
        fuzz_support::WrittenBinary(schema.manager, def, value, swap);
    def->DeleteValue(value);

    CMemoryIOStream again;
    again.SetMemory(first.data(), static_cast<int>(first.size()), false);
    again.SetByteSwap(swap);
    CParamDef* backDef = nullptr;
    void* back = nullptr;
    if (!schema.manager.SerializeParameter(again, false, backDef, back) || backDef != def)
        fuzz_support::Fail("a written definition does not read back");
    const std::vector<uint8_t> second =
        fuzz_support::WrittenBinary(schema.manager, def, back, swap);
    def->DeleteValue(back);
    if (second != first)
        fuzz_support::Fail("a written definition reads back as another");
    return 0;
}
