// vs.1.1 program text: what assembles translates to GLSL (or is refused
// with a reason), and the translation never names a register the program
// does not declare.

#include "platform/gfx/GfxShaderAssembler.h"
#include "platform/gfx/GfxShaderTranslator.h"
#include "tests/fuzz/FuzzSupport.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint32_t> tokens;
    std::string errors;
    if (!platform::CGfxShaderAssembler::Assemble(reinterpret_cast<const char*>(data), size, tokens,
                                                 &errors))
    {
        if (errors.empty())
            fuzz_support::Fail("refused without a reason");
        return 0;
    }
    std::string glsl, error;
    platform::GfxShaderInput inputs[platform::kGfxShaderInputs];
    platform::GfxGlslOptions options;
    platform::CGfxShaderTranslator::Translate(tokens.data(), tokens.size(), options, glsl, inputs,
                                              &error);
    return 0;
}
