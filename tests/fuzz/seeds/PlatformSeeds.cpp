// Seeds for the platform readers: image files, vertex programs and their
// tokens, path names.

#include "platform/gfx/GfxProgramBinary.h"
#include "platform/gfx/GfxShaderAssembler.h"
#include "platform/gfx/GfxShaderTokens.h"
#include "platform/gfx/GfxSurfaceUtil.h"
#include "tests/fuzz/seeds/SeedWriter.h"

#include <cmath>
#include <cstring>

using fuzz_seeds::Bytes;

namespace
{

// Source texts shared by the assembler and translator seeds. In the second one the blend index is
// multiplied by 3 because m4x3 reads three registers in a row: index 2 gives a0.x = 6, so the
// matrix is c16 to c18.
const char* const kPrograms[] = {
    "vs.1.1\n"
    "dcl_position v0\n"
    "dcl_normal v3\n"
    "dcl_texcoord0 v7\n"
    "m4x4 oPos, v0, c0\n"
    "dp3 r0.x, v3, c4\n"
    "max r0.x, r0.x, c5.x\n"
    "mul oD0, r0.x, c6\n"
    "mov oT0.xy, v7\n",
    "vs.1.1\n"
    "dcl_position v0\n"
    "dcl_blendindices v1\n"
    "def c95, 3, 0, 0, 0\n"
    "mul r1.x, v1.x, c95.x\n"
    "mov a0.x, r1.x\n"
    "m4x3 r0.xyz, v0, c[a0.x + 10]\n"
    "mov r0.w, c95.y\n"
    "m4x4 oPos, r0, c0 ; skinned\n"
    "mov oFog, c4.x\n",
};

} // namespace

// Encodes small pixel arrays into image files, with a seed added only where the encoder reports
// success. One output buffer serves them all, as push_back copies it.
FUZZ_SEEDS(ImageFile)
{
    uint8_t argb[4 * 4 * 4];
    // The product is cut to a byte, so i = 7 gives 259 - 256 = 3. As 37 is odd, the 64 bytes all
    // differ, and a swapped channel or row would show.
    for (size_t i = 0; i < sizeof(argb); ++i)
        argb[i] = uint8_t(i * 37);
    std::vector<uint8_t> out;
    if (platform::GfxEncodeImageFile(out, platform::GfxImageFileFormat::Bmp,
                                     platform::GfxFormat::A8R8G8B8, 4, 4, argb))
        seeds.push_back({"argb.bmp", out});
    if (platform::GfxEncodeImageFile(out, platform::GfxImageFileFormat::Dds,
                                     platform::GfxFormat::A8R8G8B8, 4, 4, argb))
        seeds.push_back({"argb.dds", out});
    // A DXT1 block is eight bytes and covers 4 x 4 texels, so this array is the whole image.
    uint8_t dxt[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    if (platform::GfxEncodeImageFile(out, platform::GfxImageFileFormat::Dds,
                                     platform::GfxFormat::DXT1, 4, 4, dxt))
        seeds.push_back({"dxt1.dds", out});
    // Four half-float texels, then four float texels.
    const uint16_t halves[4 * 4] = {0x3C00, 0x3800, 0x0000, 0x3C00};
    // A texel takes four halves. The initializer sets the first texel, and the remaining twelve
    // halves are zero.
    if (platform::GfxEncodeImageFile(out, platform::GfxImageFileFormat::Dds,
                                     platform::GfxFormat::A16B16G16R16F, 2, 2,
                                     reinterpret_cast<const uint8_t*>(halves)))
        seeds.push_back({"half.dds", out});
    const float floats[4] = {0.25f, 1.0f, 0.0f, 0.5f};
    // R32F has one channel, so the four floats fill the 2 x 2 image.
    if (platform::GfxEncodeImageFile(out, platform::GfxImageFileFormat::Dds,
                                     platform::GfxFormat::R32F, 2, 2,
                                     reinterpret_cast<const uint8_t*>(floats)))
        seeds.push_back({"float.dds", out});
    // Not-a-number and infinite texels.
    const float nonFinite[4] = {std::nanf(""), INFINITY, -INFINITY, 1.0f};
    if (platform::GfxEncodeImageFile(out, platform::GfxImageFileFormat::Dds,
                                     platform::GfxFormat::R32F, 2, 2,
                                     reinterpret_cast<const uint8_t*>(nonFinite)))
        seeds.push_back({"nan.dds", out});
}

// Stores the programs as source text without assembling them first, so texts that the assembler
// may refuse can be seeds as well.
FUZZ_SEEDS(ShaderAssembler)
{
    int n = 0;
    for (const char* program : kPrograms)
        seeds.push_back({"program" + std::to_string(n++) + ".vsh", Bytes(program)});
    // Matrix rows past the registers, far relative offsets, far inputs.
    seeds.push_back({"matrix-rows.vsh", Bytes("vs.1.1\nm4x4 oPos, v0, v2\nm3x3 r0, v0, r2\n"
                                              "m4x4 oPos, v0, v14\n")});
    // m4x4 reads four registers in a row, so starting at c94 it needs c94 to c97, which runs past
    // c95. The a0.x offset and v768 go far beyond that.
    seeds.push_back({"relative-far.vsh", Bytes("vs.1.1\ndef c5, 1, 1, 1, 1\nmov a0.x, v0.x\n"
                                               "mov oD0, c[a0.x + 1536]\nm4x4 oPos, v0, c94\n"
                                               "mov r0, v768\n")});
}

// Seeds are token streams with one byte in front. The first ones come from assembling the shared
// programs; the last is put together by hand from tokens.
FUZZ_SEEDS(ShaderTranslator)
{
    int n = 0;
    for (const char* program : kPrograms)
    {
        std::vector<uint32_t> tokens;
        std::string errors;
        // A program that does not assemble is skipped without advancing n, so the seed names stay
        // numbered without gaps.
        if (!platform::CGfxShaderAssembler::Assemble(program, std::strlen(program), tokens,
                                                     &errors))
            continue;
        // The lead byte takes the low bit of n, so successive programs alternate between 0 and 1.
        std::vector<uint8_t> seed{uint8_t(n & 1)};
        // The tokens are copied as they lie in memory, four bytes each in the machine's own byte
        // order.
        const auto* bytes = reinterpret_cast<const uint8_t*>(tokens.data());
        seed.insert(seed.end(), bytes, bytes + tokens.size() * 4);
        seeds.push_back({"program" + std::to_string(n++) + ".tokens", seed});
    }
    // Registers only a token stream can name: v768, a definition of c1536
    // read back, matrix rows past the inputs.
    const uint32_t xyzw = platform::kGfxSwizzleIdentity << 16;
    // A destination token holds a write mask in bits 16 to 19: 0xF0000 writes all four components,
    // while 0x10000, used below for the address register, writes x alone.
    const uint32_t oPos =
        platform::GfxParamToken(platform::GfxShaderRegister::RasterOut, 0) | 0xF0000u;
    // Builds a source operand. Sources hold a swizzle where destinations hold the mask, so this
    // helper must not be used for a destination.
    auto reg = [&](platform::GfxShaderRegister type, uint32_t index)
    { return platform::GfxParamToken(type, index) | xyzw; };
    using R = platform::GfxShaderRegister;
    const uint32_t mov = uint32_t(platform::GfxShaderOp::Mov);
    const uint32_t m4x4 = uint32_t(platform::GfxShaderOp::M4x4);
    // The version token has to come first and the end token last. Def takes a destination and four
    // raw values, here zeros. The address register is loaded before the relative read that needs
    // it; the plain read of c1536 follows. The matrix operands start at v14 and c94, and as m4x4
    // takes four rows they reach v17 and c97.
    const std::vector<uint32_t> far = {platform::kGfxShaderVersion11,
                                       uint32_t(platform::GfxShaderOp::Def),
                                       platform::GfxParamToken(R::Const, 1536) | 0xF0000u,
                                       0,
                                       0,
                                       0,
                                       0,
                                       mov,
                                       platform::GfxParamToken(R::Address, 0) | 0x10000u,
                                       reg(R::Input, 0),
                                       mov,
                                       oPos,
                                       reg(R::Const, 1536) | platform::kGfxParamRelative,
                                       mov,
                                       oPos,
                                       reg(R::Const, 1536),
                                       m4x4,
                                       oPos,
                                       reg(R::Input, 0),
                                       reg(R::Input, 14),
                                       m4x4,
                                       oPos,
                                       reg(R::Input, 0),
                                       reg(R::Const, 94),
                                       mov,
                                       oPos,
                                       reg(R::Input, 768),
                                       platform::kGfxShaderEnd};
    // Same layout as the assembled seeds, with the lead byte fixed at 0.
    std::vector<uint8_t> seed{0};
    const auto* bytes = reinterpret_cast<const uint8_t*>(far.data());
    seed.insert(seed.end(), bytes, bytes + far.size() * 4);
    seeds.push_back({"far-registers.tokens", seed});
}

// The seeds are bare path strings, with no lead byte.
FUZZ_SEEDS(ResolvePath)
{
    seeds.push_back({"mixed-case", Bytes("data\\ui\\MENU.TXT")});
    // Mixes dot segments, a doubled slash and steps back up. Taken segment by segment it comes
    // down to data/DATA.BIN: Data/.. cancels out, and the two later steps up drop x and Sound.
    seeds.push_back({"dots", Bytes("Data/../data/./Sound//x/../../DATA.BIN")});
    seeds.push_back({"missing", Bytes("DATA/ui/new/file.txt")});
}

// Writes program files through the engine's own writer. One binary object is changed between
// writes, so a field that is not set again carries over to the next seed.
FUZZ_SEEDS(GfxProgramBinary)
{
    // The driver the fuzz target expects.
    const platform::GfxDriverIdentity driver{"Fuzz Vendor", "Fuzz Renderer", "3.3 Fuzz 1.0"};
    platform::GfxProgramBinary binary;
    binary.Key = 0x0123456789ABCDEFull;
    binary.Format = 0x8E21;
    binary.Bytes.assign(48, 0);
    // Fills the 48 bytes with a pattern that wraps at 256: i = 20 gives 260 - 256 = 4.
    for (size_t i = 0; i < binary.Bytes.size(); ++i)
        binary.Bytes[i] = uint8_t(i * 13);
    seeds.push_back({"program.bin", platform::CGfxProgramBinaryFile::Write(driver, binary)});
    // Shrinks the data to a single byte. Format keeps its earlier value, and the other driver's
    // seed reuses this same binary, so those two files differ only in the identity given to Write.
    binary.Bytes.assign(1, 0x5A);
    binary.Key = 1;
    seeds.push_back({"one-byte.bin", platform::CGfxProgramBinaryFile::Write(driver, binary)});
    // Another driver's file: read as far as the driver check.
    seeds.push_back({"other-driver.bin",
                     platform::CGfxProgramBinaryFile::Write({"Other", "Other", "1.0"}, binary)});
}
