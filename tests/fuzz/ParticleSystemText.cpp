// "ParticleSystem" definitions as text, as the data set reads ".psys" files:
// what is read runs as a particle system and writes out as text that reads
// back to the same text (values whose text cannot be written back, as in the
// parameter text target, are not compared).

#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/ParamRoundTrip.h"
#include "tests/fuzz/ParticleSchema.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    fuzz_particles::Schema& schema = fuzz_particles::GetSchema();
    if (!schema.def)
        fuzz_support::Fail("the particle types are not registered");
    const std::string text = fuzz_support::Text(data, size);
    void* value = nullptr;
    CParamDef* def = schema.manager.ParseAnyParameterText(text.c_str(), value);
    if (!def)
        return 0;
    if (def != schema.def)
    {
        def->DeleteValue(value);
        return 0;
    }
    fuzz_particles::RunDefinition(*schema.def, value);
    std::string written;
    WriteParameterText(def, value, written);
    def->DeleteValue(value);
    fuzz_support::ExpectTextReadsBack(schema.manager, def, written);
    return 0;
}
