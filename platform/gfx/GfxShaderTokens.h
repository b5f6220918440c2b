#pragma once

// The vertex-program token format that the assembler writes, the translator
// reads and the compiled-shader cache stores: a version token, instructions
// (an opcode token followed by parameter tokens), comments, an end token.
//
// Instruction token: opcode in bits 0-15.
// Destination token: register number bits 0-10, register type bits 28-30
// (low three bits) and 11-12 (high two bits), write mask bits 16-19, bit 31 set.
// Source token: register number and type as above, bit 13 relative
// addressing through a0.x, swizzle bits 16-23 (two bits per component, x
// first), modifier bits 24-27 (1 = negate), bit 31 set.
// Declaration: the opcode token, a usage token (usage bits 0-4, usage index
// bits 16-19, bit 31 set), the destination token.
// Definition: the opcode token, the destination token, four floats.

#include <cstdint>

namespace platform
{

constexpr uint32_t kGfxShaderVersion10 = 0xFFFE0100u;
constexpr uint32_t kGfxShaderVersion11 = 0xFFFE0101u;
constexpr uint32_t kGfxShaderEnd = 0x0000FFFFu;
constexpr uint32_t kGfxShaderComment = 0xFFFEu; // length in bits 16-30

enum class GfxShaderOp : uint32_t
{
    Nop = 0,
    Mov = 1,
    Add = 2,
    Sub = 3,
    Mad = 4,
    Mul = 5,
    Rcp = 6,
    Rsq = 7,
    Dp3 = 8,
    Dp4 = 9,
    Min = 10,
    Max = 11,
    Slt = 12,
    Sge = 13,
    Exp = 14,
    Log = 15,
    Lit = 16,
    Dst = 17,
    Lrp = 18,
    Frc = 19,
    M4x4 = 20,
    M4x3 = 21,
    M3x4 = 22,
    M3x3 = 23,
    M3x2 = 24,
    Dcl = 31,
    ExpP = 78,
    LogP = 79,
    Def = 81,
};

enum class GfxShaderRegister : uint32_t
{
    Temp = 0,
    Input = 1,
    Const = 2,
    Address = 3,
    RasterOut = 4, // 0 position, 1 fog, 2 point size
    ColorOut = 5,  // 0 diffuse, 1 specular
    TexCoordOut = 6,
};

constexpr uint32_t kGfxParamBit = 0x80000000u;
constexpr uint32_t kGfxParamRelative = 0x2000u;
constexpr uint32_t kGfxSwizzleIdentity = 0xE4u; // x y z w
constexpr uint32_t kGfxModifierNegate = 1;

inline uint32_t GfxParamRegisterType(uint32_t token)
{
    return ((token >> 28) & 7) | ((token >> 8) & 0x18);
}

inline uint32_t GfxParamRegisterNumber(uint32_t token)
{
    return token & 0x7FF;
}

inline uint32_t GfxParamToken(GfxShaderRegister type, uint32_t number)
{
    const uint32_t t = uint32_t(type);
    return kGfxParamBit | ((t & 7) << 28) | ((t & 0x18) << 8) | (number & 0x7FF);
}

// The registers a matrix instruction reads from its second source: that
// register and the next ones, one per row (0 for other instructions).
inline uint32_t GfxMatrixRows(GfxShaderOp op)
{
    switch (op)
    {
    case GfxShaderOp::M4x4:
    case GfxShaderOp::M3x4:
        return 4;
    case GfxShaderOp::M4x3:
    case GfxShaderOp::M3x3:
        return 3;
    case GfxShaderOp::M3x2:
        return 2;
    default:
        return 0;
    }
}

// Operand counts (destination, sources) of the instructions we know.
inline bool GfxShaderOpShape(GfxShaderOp op, uint32_t& destinations, uint32_t& sources)
{
    destinations = 1;
    switch (op)
    {
    case GfxShaderOp::Nop:
        destinations = 0;
        sources = 0;
        return true;
    case GfxShaderOp::Mov:
    case GfxShaderOp::Rcp:
    case GfxShaderOp::Rsq:
    case GfxShaderOp::Exp:
    case GfxShaderOp::Log:
    case GfxShaderOp::Lit:
    case GfxShaderOp::Frc:
    case GfxShaderOp::ExpP:
    case GfxShaderOp::LogP:
        sources = 1;
        return true;
    case GfxShaderOp::Add:
    case GfxShaderOp::Sub:
    case GfxShaderOp::Mul:
    case GfxShaderOp::Dp3:
    case GfxShaderOp::Dp4:
    case GfxShaderOp::Min:
    case GfxShaderOp::Max:
    case GfxShaderOp::Slt:
    case GfxShaderOp::Sge:
    case GfxShaderOp::Dst:
    case GfxShaderOp::M4x4:
    case GfxShaderOp::M4x3:
    case GfxShaderOp::M3x4:
    case GfxShaderOp::M3x3:
    case GfxShaderOp::M3x2:
        sources = 2;
        return true;
    case GfxShaderOp::Mad:
    case GfxShaderOp::Lrp:
        sources = 3;
        return true;
    default:
        return false;
    }
}

} // namespace platform
