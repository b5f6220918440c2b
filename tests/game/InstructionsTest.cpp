// The rules popup: its movies, what it says, and where its OK leads.
#include "game/screens/Instructions.h"

#include <gtest/gtest.h>

#include <string>

TEST(Instructions, EachGameTypeNamesItsInstructionMovie)
{
    const struct
    {
        int32_t type;
        const char* name;
    } cases[] = {
        {1, "pieceofthepie_instruction_movie"},  {9, "stuckwithbill_instruction"},
        {11, "highlow_instruction_movie"},       {12, "AtoZ_instruction_movie"},
        {14, "rollquist_instru_frames"},         {20, "moneymarket_instruction_movie"},
        {0, "pieceofthepie_instruction_movie"},  {21, "pieceofthepie_instruction_movie"},
        {-3, "pieceofthepie_instruction_movie"},
    };
    for (const auto& c : cases)
    {
        std::string path;
        GetInstructionMovieName(c.type, path);
        EXPECT_EQ(path, std::string("Data/ui/popups/instructions/bink/") + c.name + ".bik")
            << c.type;
    }
}
