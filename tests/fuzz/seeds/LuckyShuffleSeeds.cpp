// Seeds for LuckyShuffle's tuning file: the generated levels' form, and
// values out of range.

#include "tests/fuzz/seeds/SeedWriter.h"

#include <string>

// Builds two tuning texts under a [GameData] section: six regular levels with CRLF line ends, and
// two levels of zero, negative and oversized numbers with bare LF ends.
FUZZ_SEEDS(LuckyShuffleTuning)
{
    std::string levels = "[GameData]\r\n";
    for (int level = 1; level <= 6; ++level)
    {
        const std::string n = std::to_string(level);
        levels += "Level" + n + "_MaxValue=" + std::to_string(6 + 2 * level) + "\r\n";
        levels += "Level" + n + "_Goal=" + std::to_string(200 * level) + "\r\n";
        // Strikes cycle with the level: 2, 4, 0, 2, 4, 0, so zero is covered too.
        levels += "Level" + n + "_Strikes=" + std::to_string(2 * (level % 3)) + "\r\n";
        levels += "Level" + n + "_Busts=2\r\n";
    }
    seeds.push_back({"levels", fuzz_seeds::Bytes(levels)});
    // 99999999999 does not fit in 32 bits.
    seeds.push_back(
        {"out-of-range", fuzz_seeds::Bytes("[GameData]\nLevel1_MaxValue=0\nLevel1_Goal=-5\n"
                                           "Level1_Strikes=40\nLevel1_Busts=99\n"
                                           "Level2_MaxValue=99999999999\nLevel2_Strikes=-7\n")});
}
