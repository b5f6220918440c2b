// Seeds for the snake game's tuning file: levels of the generated form, and
// rows and numbers that the reader refuses or holds to its limits.

#include "tests/fuzz/seeds/SeedWriter.h"

#include <string>

FUZZ_SEEDS(CrossConnectLevel)
{
    const char* const amounts[5] = {"10", "25", "50", "75", "100"};
    std::string levels = "[GameData]\r\n";
    for (int level = 1; level <= 6; ++level)
    {
        const std::string l = "Level" + std::to_string(level) + "_";
        // Grids grow from 6 cells a side at level 1 to 11 at level 6, while the goal goes from 150
        // to 900.
        const int n = 5 + level;
        levels += l + "GridSize=" + std::to_string(n) + "\r\n";
        levels += l + "PointGoal=" + std::to_string(150 * level) + "\r\n";
        levels += l + "PlayerLen=3\r\n" + l + "BankerLen=2\r\n" + l + "GrowStart=4\r\n";
        levels += l + "GrowRate=3\r\n" + l + "GrowRateFast=1\r\n";
        for (int y = 0; y < n; ++y)
        {
            // Row keys count from 1 although y counts from 0.
            levels += l + "Row" + std::to_string(y + 1) + "=";
            // The index shifts by one per column, row and level, so neighbouring cells differ.
            // Level 1 starts its first row with 25, 50, 75, 100, 10, 25.
            for (int x = 0; x < n; ++x)
                levels += std::string(x ? ", " : "") + amounts[(x + y + level) % 5];
            levels += "\r\n";
        }
    }
    seeds.push_back({"levels", fuzz_seeds::Bytes(levels)});
    // Level 2 tries different separators and cell counts: its grid size is 4, yet its rows carry
    // between one and six amounts.
    seeds.push_back(
        {"limits", fuzz_seeds::Bytes("[GameData]\nLevel1_GridSize=2\nLevel1_PlayerLen=0\n"
                                     "Level1_BankerLen=99999\nLevel2_GridSize=4\n"
                                     "Level2_Row1=10;25 // 50\nLevel2_Row2=(10)\n"
                                     "Level2_Row3=25 25 25 25 25 25\nLevel2_Row4=100\n")});
    // Among the bad values are 30, which is not one of the five amounts above, a negative amount,
    // a word, and a size of 1e99.
    seeds.push_back(
        {"broken", fuzz_seeds::Bytes("[GameData]\nLevel1_GridSize=4\nLevel1_Row1=10 30\n"
                                     "Level2_GridSize=5\nLevel2_Row1=10\n"
                                     "Level3_GridSize=4\nLevel3_Row1=-10\n"
                                     "Level4_GridSize=1e99\nLevel4_Row1=abc\n")});
}
