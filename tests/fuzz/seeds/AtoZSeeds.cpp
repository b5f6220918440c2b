// Seeds for AtoZ's tuning file: the generated form, and a file with a short
// price list, empty and over-long phrases and marks in odd places.

#include "tests/fuzz/seeds/SeedWriter.h"

#include <string>

FUZZ_SEEDS(AtoZTuning)
{
    std::string tuning = "[GameData]\r\n";
    for (int level = 1; level <= 6; ++level)
        tuning += "CashLevel" + std::to_string(level) + "=" + std::to_string(1000 * level) + "\r\n";
    tuning += "LetterCost1=150,60,70,80,150,60,60,70,150,40,40,80,70,80,150,60,30,80,90,90,150,"
              "50,50,30,50,30\r\n";
    tuning += "Easy1=good@luck\r\nEasy2=big@money\r\nMedium1=paper@lantern\r\n"
              "Hard1=jigsaw@puzzle\r\n";
    seeds.push_back({"tuning", fuzz_seeds::Bytes(tuning)});
    seeds.push_back(
        {"broken",
         fuzz_seeds::Bytes("[GameData]\nCashLevel1=-50\nLetterCost1=1.5,-2,x\n"
                           "Easy1=@@@@\nEasy2=\nMedium1=" +
                           std::string(200, 'Q') + "@" + "\nHard1=abcdefghijkl@@m n  @\n")});
}
