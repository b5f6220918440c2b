// Seeds for Hunting's tuning file: the generated rounds' form, and values
// out of range.

#include "tests/fuzz/seeds/SeedWriter.h"

#include <string>

FUZZ_SEEDS(HuntingTuning)
{
    std::string rounds = "[GameData]\r\n";
    for (int round = 1; round <= 6; ++round)
    {
        const std::string n = std::to_string(round);
        rounds += "GridSize" + n + "=" + std::to_string(5 + round) + "\r\n";
        rounds += "NumGuesses" + n + "=" + std::to_string(8 + 2 * round) + "\r\n";
        // Whole-number division makes the count rise every second round: 1, 2, 2, 3, 3, 4. Round 1
        // has grid size 6, 10 guesses and a top value of 500, and round 6 has 11, 20 and 3000.
        rounds += "Bankers" + n + "=" + std::to_string(round / 2 + 1) + "\r\n";
        rounds += "Values" + n + "=100, 250, " + std::to_string(500 * round) + "\r\n";
    }
    seeds.push_back({"rounds", fuzz_seeds::Bytes(rounds)});
    // Mixes negative numbers, a value too large for 32 bits, a nan, fractions, and a list of six
    // values where the rounds above have three.
    seeds.push_back({"out-of-range",
                     fuzz_seeds::Bytes("[GameData]\nGridSize1=99\nNumGuesses1=-4\nBankers1=1e12\n"
                                       "Values1=-250, 1e30, 12345678901, 7\nGridSize2=4\n"
                                       "Values2=1000 2000 3000 4000 5000 6000\n"
                                       "GridSize3=nan\nBankers3=500\nValues3=0, 0.5, 99.9\n")});
}
