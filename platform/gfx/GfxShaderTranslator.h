#pragma once

#include "platform/gfx/GfxFixedFunction.h"
#include "platform/gfx/GfxVertexShader.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform
{

// Turns a vs.1.1 token stream into a GLSL vertex program with the device's
// outputs (see CGfxFixedFunction). Constant registers c0..c95 come from the
// device's constant block (out-of-range relative reads give zero, never
// whatever lies past the block), inputs v0..v15 are attribute locations of the same
// numbers, and the address register rounds to nearest. The program's
// block holds only the registers it can read: `constantRegisters` of them
// from `firstConstant` (the lowest it names up to the highest), or all of
// them from c0 when it reads relative to the address register.
class CGfxShaderTranslator
{
public:
    static bool Translate(const uint32_t* tokens, size_t count, const GfxGlslOptions& options,
                          std::string& glsl, GfxShaderInput inputs[kGfxShaderInputs],
                          std::string* error, uint32_t* firstConstant = nullptr,
                          uint32_t* constantRegisters = nullptr);
};

} // namespace platform
