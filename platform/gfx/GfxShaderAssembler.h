#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform
{

// Assembles vs.1.0 / vs.1.1 vertex-program text into the token stream the
// device's CreateVertexShader takes (and the compiled-shader cache stores).
//
// Accepted: the version line ("vs.1.1", "vs_1_1", ...), dcl_<usage>[index]
// vN, def cN, x, y, z, w, the vs.1.1 instructions, registers rN, vN, cN,
// c[a0.x + N], a0.x, oPos, oFog (with or without .x), oPts, oD0, oD1, oT0-oT7,
// swizzles and write masks in xyzw or rgba, a leading minus, and comments
// after ';' or '//' or between '/*' and '*/'.
class CGfxShaderAssembler
{
public:
    // False with "line N: reason" in `errors` on the first mistake.
    static bool Assemble(const char* text, size_t length, std::vector<uint32_t>& tokens,
                         std::string* errors);
};

// HLSL: there is no compiler on this platform; the effect path that wanted it
// is never selected. Answers false with a reason in `errors`.
bool GfxCompileHlsl(const char* source, size_t length, const char* entryPoint, const char* profile,
                    std::vector<uint32_t>& tokens, std::string* errors);

} // namespace platform
