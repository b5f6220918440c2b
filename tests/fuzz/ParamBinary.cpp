// Binary parameter records, plain or byte-swapped (the first byte picks):
// what is read writes out again as binary that reads back to the same bytes,
// and as text that reads back to the same text (text keeps eight decimals,
// so text and binary are compared each with itself). A value whose texts
// parameter text cannot hold is refused by the text writer, which writes
// nothing then.

#include "core/MemoryIOStream.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/ParamRoundTrip.h"
#include "tests/fuzz/ParamSchema.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz_params::Schema schema;
    if (size < 1)
        return 0;
    const bool swap = data[0] & 1;
    CMemoryIOStream in;
    in.SetMemory(data + 1, static_cast<int>(size - 1), false);
    in.SetByteSwap(swap);
    CParamDef* def = nullptr;
    void* value = nullptr;
    const bool read = schema.manager.SerializeParameter(in, false, def, value);
    if (!def)
        return 0;
    if (!read)
    {
        def->DeleteValue(value);
        return 0;
    }
    const std::vector<uint8_t> binary =
        fuzz_support::WrittenBinary(schema.manager, def, value, swap);
    std::string text;
    const bool written = WriteParameterText(def, value, text);
    const bool writable = FindUnwritableParamText(def, value) == nullptr;
    def->DeleteValue(value);
    if (written != writable || (!written && !text.empty()))
        fuzz_support::Fail("the text writer refused a value it can write, or wrote a refused one");

    CMemoryIOStream again;
    again.SetMemory(binary.data(), static_cast<int>(binary.size()), false);
    again.SetByteSwap(swap);
    CParamDef* againDef = nullptr;
    void* againValue = nullptr;
    if (!schema.manager.SerializeParameter(again, false, againDef, againValue) || againDef != def)
        fuzz_support::Fail("written binary does not read back");
    const bool sameBinary =
        fuzz_support::WrittenBinary(schema.manager, def, againValue, swap) == binary;
    def->DeleteValue(againValue);
    if (!sameBinary)
        fuzz_support::Fail("written binary reads back changed");

    fuzz_support::ExpectTextReadsBack(schema.manager, def, text);
    return 0;
}
