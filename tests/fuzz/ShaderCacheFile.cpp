// Feeds arbitrary bytes to the compiled-shader cache file reader and, when
// it accepts them, through the translation the device makes of the code.

#include "render/ShaderCacheFile.h"
#include "platform/gfx/GfxShaderTranslator.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CShaderCacheRecord record;
    if (ReadShaderCacheFile(data, size, record))
    {
        std::string glsl;
        platform::GfxShaderInput inputs[platform::kGfxShaderInputs];
        platform::CGfxShaderTranslator::Translate(record.m_Code.data(), record.m_Code.size(),
                                                  platform::GfxGlslOptions{}, glsl, inputs,
                                                  nullptr);
    }
    return 0;
}
