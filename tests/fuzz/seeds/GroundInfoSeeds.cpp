// Seeds for the ground info file: the shapes a level's file takes, naming
// the textures the GroundInfo target writes into its folder ("t/").

#include "tests/fuzz/seeds/SeedWriter.h"

#include <string>

namespace
{
// Six kinds of mask, each with a count of one and a numbered key, share two image files between
// them. The text has no section header of its own, so its keys belong to the section it is pasted
// into.
const char* kGroundInfoMasks = "NumFullMasks=1\nFullMask01=t/full.tga\n"
                               "NumCornerBlends=1\nCornerBlend01=t/corner.tga\n"
                               "NumInvCornerBlends=1\nInvCornerBlend01=t/full.tga\n"
                               "NumEdgeBlends=1\nEdgeBlend01=t/corner.tga\n"
                               "NumDoubleCornerBlends=1\nDoubleCornerBlend01=t/corner.tga\n"
                               "NumDoubleInvCornerBlends=1\nDoubleInvCorner01=t/full.tga\n";
} // namespace

FUZZ_SEEDS(GroundInfo)
{
    // A std::string is needed here, since two plain literals can't be joined with a plus sign
    // around a char pointer.
    const std::string masks = kGroundInfoMasks;
    // Sets 1 and 3 give no texture count, where the default section has 1, while set 2 gives its
    // own count of 2.
    seeds.push_back(
        {"three-sets",
         fuzz_seeds::Bytes("[General]\nNumSets=3\n[Default]\nNumGroundTextures=1\n" + masks +
                           "[TextureSet01]\nMaterialType=grass\nMapColor=0,128,0\n"
                           "GroundTexture01=t/red.tga\n"
                           "[TextureSet02]\nName=Mixed\nNumGroundTextures=2\n"
                           "GroundTexture01=t/red.tga\nGroundTexture02=t/clear.tga\n"
                           "GroundTextureWeight02=3\nRotateGroundTextures=1\n"
                           "[TextureSet03]\nMaterialType=ice\nFourTexturesPerPatch=1\n"
                           "GroundTexture01=t/clear.tga\n")});
    // Has neither a default section nor masks.
    seeds.push_back({"one-set-no-masks",
                     fuzz_seeds::Bytes("[General]\nNumSets=1\n[TextureSet01]\n"
                                       "NumGroundTextures=1\nGroundTexture01=t/red.tga\n")});
    // NumCornerBlends occurs twice, as 1 in the masks and then as 100000. Set 2 claims nine
    // textures but names two, and its name contains path separators.
    seeds.push_back({"counts-out-of-range",
                     fuzz_seeds::Bytes("[General]\nNumSets=999\n[Default]\n" + masks +
                                       "NumGroundTextures=-3\nNumCornerBlends=100000\n"
                                       "[TextureSet02]\nName=../up\\x\nNumGroundTextures=9\n"
                                       "GroundTexture01=t/red.tga\nGroundTexture02=t/red.tga\n")});
    seeds.push_back({"empty", fuzz_seeds::Bytes("")});
}
