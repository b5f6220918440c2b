// Token streams as the compiled-shader cache hands them to the translator:
// any words, with and without the manual clip-space option.

#include "platform/gfx/GfxShaderTranslator.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::vector<uint32_t> tokens((size - 1) / 4);
    if (!tokens.empty())
        std::memcpy(tokens.data(), data + 1, tokens.size() * 4);
    std::string glsl, error;
    platform::GfxShaderInput inputs[platform::kGfxShaderInputs];
    platform::GfxGlslOptions options;
    options.ManualClipSpace = data[0] & 1;
    if (!platform::CGfxShaderTranslator::Translate(tokens.data(), tokens.size(), options, glsl,
                                                   inputs, &error) &&
        error.empty())
        fuzz_support::Fail("refused without a reason");
    return 0;
}
