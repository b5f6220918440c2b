#pragma once

#include <cstdint>

// The vs.1.1 text of a fragment (a table index of ShaderTable.h), or null for
// a name the generator never chooses. Fragments pass values in fixed
// temporaries: r0 input position, r1 input normal, r2 and r3 the two texture
// sets, r4 the diffuse colour, r5 the eye vector, r9 the local position,
// r10 the local normal, r11.w the eye distance; r6 to r8 are scratch.
// {name} stands for a named constant's register, {name#} for element n of
// it where n counts the earlier uses of the same fragment in the program.
// The joiner defines c_constants and c_constants2 in the program itself.
const char* GetShaderFragmentText(uint32_t tableIndex);
