// The Banker's popup and the in-game offer: what they show and what they
// answer, driven through the input manager on generated data.
#include "game/screens/Offer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(OfferPopup, TheValuePlateMatchesOnlyExactCaseValues)
{
    const struct
    {
        float amount;
        uint32_t frame;
    } cases[] = {
        {0.01f, 0},       {1.0f, 1},   {75.0f, 6},  {1000.0f, 13}, {300000.0f, 21}, {300001.0f, 0},
        {1000000.0f, 25}, {-1.0f, 26}, {-2.0f, 27}, {0.0f, 0},     {2.0f, 0},       {25000.5f, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(COffer::GetValueFrame(c.amount), c.frame) << c.amount;
}

TEST(OfferPopup, ALongTextIsCutToTheBufferNeverPastIt)
{
    const std::string fits(202, 'a');
    const std::string tooLong = std::string(202, 'b') + std::string(400, 'c');
    COffer exact(10, fits.c_str(), 5.0f);
    EXPECT_EQ(std::string(exact.GetText()), fits);
    COffer cut(10, tooLong.c_str(), 5.0f);
    EXPECT_EQ(std::strlen(cut.GetText()), 202u);
    EXPECT_EQ(std::string(cut.GetText()), std::string(202, 'b'));
    COffer none(10, nullptr, 5.0f);
    EXPECT_STREQ(none.GetText(), "");
}
