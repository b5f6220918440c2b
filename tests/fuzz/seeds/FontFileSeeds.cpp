// Seeds for the font-file loading: small TrueType files from the tests' own
// font writer.

#include "tests/fuzz/seeds/SeedWriter.h"
#include "tests/support/TrueTypeWriter.h"

FUZZ_SEEDS(FontFile)
{
    seeds.push_back({"letters", testing_support::WriteTrueTypeFont()});
    testing_support::TrueTypeDesc kerned;
    kerned.family = "Kerned Test";
    kerned.unitsPerEm = 2048;
    kerned.ascender = 1900;
    kerned.descender = -500;
    kerned.kernAmount = -300;
    seeds.push_back({"kerned", testing_support::WriteTrueTypeFont(kerned)});
}
