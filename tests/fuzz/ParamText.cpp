// Parameter text of any registered type: what is read writes out as text
// that reads back to the same text. The text form has no escapes, so a text
// value holding a double quote or a line end cannot be written back; such
// values (seen as a written line with a stray quote) are not compared. Nor
// are text values with unbalanced braces: braces count for a block's extent
// even inside quotes. What text gives is also saved in binary, which reads
// back to the same text: both forms take the same depth of nesting.

#include "core/MemoryIOStream.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/ParamRoundTrip.h"
#include "tests/fuzz/ParamSchema.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz_params::Schema schema;
    const std::string text = fuzz_support::Text(data, size);
    void* value = nullptr;
    CParamDef* def = schema.manager.ParseAnyParameterText(text.c_str(), value);
    if (!def)
        return 0;
    std::string written;
    WriteParameterText(def, value, written);
    CMemoryIOStream binary;
    if (!schema.manager.SerializeParameter(binary, true, def, value))
        fuzz_support::Fail("a value read from text could not be written in binary");
    def->DeleteValue(value);
    CMemoryIOStream reading;
    reading.SetMemory(binary.GetMemory(), binary.GetSize(), false);
    CParamDef* binaryDef = nullptr;
    void* fromBinary = nullptr;
    if (!schema.manager.SerializeParameter(reading, false, binaryDef, fromBinary) ||
        binaryDef != def)
        fuzz_support::Fail("a value read from text does not read back from binary");
    std::string binaryText;
    WriteParameterText(def, fromBinary, binaryText);
    def->DeleteValue(fromBinary);
    if (binaryText != written)
        fuzz_support::Fail("a value read from text reads back from binary as another");

    fuzz_support::ExpectTextReadsBack(schema.manager, def, written);
    return 0;
}
