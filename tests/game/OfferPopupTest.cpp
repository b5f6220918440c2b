// The Banker's popup and the in-game offer: what they show and what they
// answer, driven through the input manager on generated data.
#include "game/screens/Offer.h"
#include "tests/game/PopupTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Tries COffer directly first, for its lookup of a value's frame and its limit on text, then
// raises whole popups through the world's ShowOffer. The last argument of ShowOffer goes with the
// layer each test waits for: false with CQDRScreen, true with COffer. A click or key comes back as
// 1 or -1, in the probe logic's m_Answer while a game runs and in the world's m_ConfirmationAnswer
// without one. The fixture's tests drive one started game and world, while the last test starts a
// driver for each of its rows.
TEST(OfferPopup, TheValuePlateMatchesOnlyExactCaseValues)
{
    // Frame 0 is the answer for one cent and also for an amount that matches nothing: 300000 gives
    // 21, but 300001, 2 and 25000.5 all give 0. A 0 alone therefore does not prove a match. The
    // negative amounts -1 and -2 have frames of their own, 26 and 27.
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
    // 202 characters is the longest text kept whole.
    const std::string fits(202, 'a');
    // The letters change from b to c exactly at the limit, so a result of 202 b's shows that the
    // start is kept and that none of the 400 characters beyond it gets in.
    const std::string tooLong = std::string(202, 'b') + std::string(400, 'c');
    COffer exact(10, fits.c_str(), 5.0f);
    EXPECT_EQ(std::string(exact.GetText()), fits);
    COffer cut(10, tooLong.c_str(), 5.0f);
    EXPECT_EQ(std::strlen(cut.GetText()), 202u);
    EXPECT_EQ(std::string(cut.GetText()), std::string(202, 'b'));
    // A null text is accepted and reads back as an empty string.
    COffer none(10, nullptr, 5.0f);
    EXPECT_STREQ(none.GetText(), "");
}

using popup_test::FieldText;
using popup_test::PopupGame;
using popup_test::StateOf;

// Adds nothing to PopupGame; it only gives these tests a suite name of their own.
class OfferPopupGame : public PopupGame
{
};

TEST_F(OfferPopupGame, TheOfferToStopWaitsForTheHostAndAKeySkipsToTheQuestion)
{
    popup_test::CProbeLogic* logic = StartGame();
    ASSERT_NE(logic, nullptr);
    ASSERT_TRUE(m_pWorld->ShowOffer(1, "Round two is yours.", true, 50000.0f, "You win!", false));
    ASSERT_TRUE(m_Driver.WaitForLayer("CQDRScreen", 5));
    m_Driver.RunFrames(3);

    // The host speaks over the round's result; the player cannot answer yet.
    EXPECT_FALSE(IsSoundFinished(logic->GetHostLineHandle()));
    EXPECT_EQ(StateOf(m_Driver, "ButG_Main", "ButG_Buttons"), UIState::kHidden);
    EXPECT_EQ(FieldText(m_Driver, "textfield_offer"), "Round two is yours.");
    EXPECT_EQ(FieldText(m_Driver, "textfield_bulletPoints"), "You win!");
    // The amount was already passed to ShowOffer, yet its field stays blank until the question is
    // put.
    EXPECT_EQ(FieldText(m_Driver, "textfield_offerAmount"), "");

    m_Driver.PressKey(SDL_SCANCODE_SPACE);
    m_Driver.RunFrames(2);
    // The key must end the line being spoken and also empty the queue, or a waiting line would
    // still follow.
    EXPECT_TRUE(IsSoundFinished(logic->GetHostLineHandle()));
    EXPECT_EQ(logic->GetQueuedHostLines(), 0u);
    EXPECT_NE(StateOf(m_Driver, "ButG_Main", "ButG_Buttons"), UIState::kHidden);
    EXPECT_EQ(FieldText(m_Driver, "textfield_bulletPoints"), "Bank offer to stop");
    EXPECT_EQ(FieldText(m_Driver, "textfield_offerAmount"), "$50,000");
    // rfind from position 0 can match only at the very start, so a result of 0 means the text
    // begins with these words; the rest of the question is left open.
    EXPECT_EQ(FieldText(m_Driver, "textfield_offer").rfind("Would you", 0), 0u)
        << FieldText(m_Driver, "textfield_offer");
}

TEST_F(OfferPopupGame, EachKindWritesItsAnswerAndCloses)
{
    const struct
    {
        int32_t kind;
        const char* button;
        // 1 or -1; 0 is kept for "not answered yet".
        int8_t answer;
        const char* amount; // what the amount field shows
    } cases[] = {
        // The offer to stop: the first button stops and keeps the money.
        {1, "but_Yes", -1, "$1,200"},
        {1, "but_No", 1, "$1,200"},
        // The play-again question shows no amount; its first button plays again.
        {2, "but_Yes", 1, "<hidden>"},
        {2, "but_No", -1, "<hidden>"},
        // A buy-out offer during play: the first button deals.
        {7, "but_Yes", 1, "$1,200"},
        {7, "but_No", -1, "$1,200"},
    };
    popup_test::CProbeLogic* logic = StartGame();
    ASSERT_NE(logic, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " " << c.button);
        // Cleared for each row, since neighbouring rows can expect the same answer: kind 1 with
        // but_No and kind 2 with but_Yes both give 1, and a leftover would pass for the second.
        logic->m_Answer = 0;
        // Every row passes the same 1200, so where the amount is hidden it is the kind that hides
        // it, not a missing sum.
        ASSERT_TRUE(m_pWorld->ShowOffer(c.kind, "Take it?", true, 1200.0f, "", false));
        ASSERT_TRUE(m_Driver.WaitForLayer("CQDRScreen", 5));
        // The key skips the host; the buttons take a moment to come up.
        m_Driver.PressKey(SDL_SCANCODE_SPACE);
        m_Driver.RunFrames(10);
        // The field's state is looked at before its text, so that a hidden field is compared as a
        // marker and whatever text it may hold does not count.
        const bool hidden =
            StateOf(m_Driver, "ButG_Main", "textfield_offerAmount") == UIState::kHidden;
        EXPECT_EQ(hidden ? std::string("<hidden>") : FieldText(m_Driver, "textfield_offerAmount"),
                  c.amount);
        ASSERT_TRUE(m_Driver.Click("ButG_Main", c.button));
        m_Driver.RunFrames(1);
        EXPECT_EQ(logic->m_Answer, c.answer);
        EXPECT_EQ(m_pWorld->GetVisiblePopup(), nullptr);
        // The next row opens its popup on this same world, so nothing may be left behind.
        EXPECT_EQ(m_pWorld->GetPopupCount(), 0);
    }
}

TEST_F(OfferPopupGame, TheContinueOfferClosesWithoutAnAnswerAndNoGameAnswersTheWorld)
{
    // Without a game the answer is the world's; the back key says no.
    m_pWorld->m_ConfirmationAnswer = 0;
    // This has to run before StartGame below: once a game runs, the answer goes to its logic
    // instead.
    ASSERT_TRUE(m_pWorld->ShowOffer(4, "Sure?", true, 0.0f, nullptr, true));
    ASSERT_TRUE(m_Driver.WaitForLayer("COffer", 5));
    m_Driver.PressKey(SDL_SCANCODE_ESCAPE);
    m_Driver.RunFrames(1);
    EXPECT_EQ(m_pWorld->m_ConfirmationAnswer, -1);
    EXPECT_EQ(m_pWorld->GetVisiblePopup(), nullptr);

    popup_test::CProbeLogic* logic = StartGame();
    ASSERT_NE(logic, nullptr);
    ASSERT_TRUE(m_pWorld->ShowOffer(37, "The scales tip.", true, 0.0f, nullptr, true));
    ASSERT_TRUE(m_Driver.WaitForLayer("COffer", 5));
    m_Driver.RunFrames(10); // the single button comes up
    EXPECT_EQ(StateOf(m_Driver, "ButG_Main", "butg_twobuttons"), UIState::kHidden);
    EXPECT_EQ(StateOf(m_Driver, "ButG_Main", "node_values"), UIState::kHidden);
    ASSERT_TRUE(m_Driver.Click("ButG_Main", "but_continue"));
    m_Driver.RunFrames(1);
    // Still 0, as the continue button only closes the popup. The answers that follow are 1 and
    // then -1, each different from the one before, so m_Answer needs no clearing in between.
    EXPECT_EQ(logic->m_Answer, 0);
    EXPECT_EQ(m_pWorld->GetVisiblePopup(), nullptr);

    // Case 3 of Grass, with its value: yes answers the game.
    ASSERT_TRUE(m_pWorld->ShowOffer(13, "Keep case 3?", true, 300000.0f, nullptr, true));
    ASSERT_TRUE(m_Driver.WaitForLayer("COffer", 5));
    m_Driver.RunFrames(10);
    EXPECT_EQ(StateOf(m_Driver, "ButG_Main", "butg_onebutton"), UIState::kHidden);
    // 300000 is an exact case value, so the plate has a frame to show.
    EXPECT_EQ(StateOf(m_Driver, "ButG_Main", "node_values"), UIState::kNormal);
    EXPECT_EQ(FieldText(m_Driver, "textfield_offer"), "Keep case 3?");
    ASSERT_TRUE(m_Driver.Click("ButG_Main", "but_Yes"));
    m_Driver.RunFrames(1);
    EXPECT_EQ(logic->m_Answer, 1);
    EXPECT_EQ(m_pWorld->GetVisiblePopup(), nullptr);

    // The Banker's sum for leaving is no case's value: no plate, rather
    // than the plate of one cent.
    ASSERT_TRUE(m_pWorld->ShowOffer(3, "Leave now?", true, 2350.0f, nullptr, true));
    ASSERT_TRUE(m_Driver.WaitForLayer("COffer", 5));
    m_Driver.RunFrames(10);
    EXPECT_EQ(StateOf(m_Driver, "ButG_Main", "node_values"), UIState::kHidden);
    ASSERT_TRUE(m_Driver.Click("ButG_Main", "but_No"));
    m_Driver.RunFrames(1);
    EXPECT_EQ(logic->m_Answer, -1);
}

TEST_F(OfferPopupGame, AnEmptyOfferReopenedByTheStackShowsNothing)
{
    ASSERT_NE(StartGame(), nullptr);
    // Opened by its popup id rather than through ShowOffer, so no kind, text or amount is handed
    // over.
    m_pWorld->ShowPopup(CFairpickWorld::kPopupInGameOffer, true);
    ASSERT_TRUE(m_Driver.WaitForLayer("COffer", 5));
    auto* offer = dynamic_cast<COffer*>(m_Driver.GetTopLayer());
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->GetKind(), 0);
    EXPECT_EQ(FieldText(m_Driver, "textfield_offer"), "");
    auto* movie = dynamic_cast<CUIMovie*>(m_Driver.FindElement("", "moviebox_bg"));
    ASSERT_NE(movie, nullptr);
    // The movie box itself exists, but without a kind no movie is loaded into it.
    EXPECT_EQ(movie->GetMovie(), nullptr);
}

TEST(OfferPopupOverAScreen, NothingOfTheScreenBelowShowsThroughThePanel)
{
    // A keep-or-give question and a play-again question over the menu's
    // buttons: inside the panel behind each popup's words, the picture is
    // the same whether the menu is drawn or not.
    const struct
    {
        int32_t kind;
        bool inGame;
        const char* layer;
        const char* panel;
        const char* group;
    } cases[] = {
        {13, true, "COffer", "node_frame", "ButG_Main"},
        {2, false, "CQDRScreen", "node_panel", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.layer);
        testing_support::CGameDriver driver;
        ASSERT_TRUE(driver.Start());
        ASSERT_TRUE(driver.WaitForLayer("CMainScreen", 10));
        // Taken before the popup opens, while the menu is still the top layer; later the same call
        // would return the popup.
        CGameActionLayer* below = driver.GetTopLayer();
        ASSERT_NE(below, nullptr);
        CFairpickWorld* world = CFairpickWorld::GetInstance();
        ASSERT_NE(world, nullptr);
        ASSERT_TRUE(world->ShowOffer(c.kind, "Keep case 3?", true, 300000.0f, "", c.inGame));
        ASSERT_TRUE(driver.WaitForLayer(c.layer, 5));
        driver.MoveMouse(2, 2);
        // Lets the popup come to rest, so that the two pictures can differ only by the menu.
        driver.RunFrames(20);
        C3DUIElement* panel = driver.FindElement(c.group, c.panel);
        ASSERT_NE(panel, nullptr);
        const testing_support::CFramePicture over = driver.CaptureFrame();
        // Hides the menu from drawing without taking it off the stack; it is switched back on
        // after the second picture.
        below->m_bVisible = 0;
        const testing_support::CFramePicture alone = driver.CaptureFrame();
        below->m_bVisible = 1;
        int inside = 0;
        int differ = 0;
        // Every second pixel each way is compared, so one sample stands for four pixels and the
        // 10000 asked for below means a panel of about 40000.
        for (int32_t y = 0; y < int32_t(over.height); y += 2)
            for (int32_t x = 0; x < int32_t(over.width); x += 2)
                if (panel->IsPointOverYou(x, y))
                {
                    ++inside;
                    differ += over.At(x, y) != alone.At(x, y) ? 1 : 0;
                }
        // Without this check a panel that covers no sampled point would pass, with 0 differences
        // out of 0.
        EXPECT_GT(inside, 10000) << "the panel covers too little to hold the popup";
        EXPECT_EQ(differ, 0) << "pixels of the screen below inside the popup's panel";
    }
}
