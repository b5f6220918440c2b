/*
 * Checks which questions CWinGameApp::ConfirmVideoWarnings asks and what it returns for each
 * answer. A test puts its replies in g_Answers and installs Answer as the message box handler;
 * Answer records each box in g_Shown and replies from the list, and the test then compares the
 * record. Both lists are globals because the handler is a free function, so the fixture empties
 * them before each test.
 */
#include "platform/MessageBox.h"
#include "tests/support/LogCapture.h"
#include "world/WinGameApp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct ShownBox
{
    std::string caption;
    std::string text;
    platform::MessageBoxButtons buttons;
};

std::vector<ShownBox> g_Shown;
std::vector<platform::MessageBoxAnswer> g_Answers; // one per box, in order

platform::MessageBoxAnswer Answer(const char* caption, const char* text,
                                  platform::MessageBoxButtons buttons)
{
    g_Shown.push_back({caption, text, buttons});
    // The first box has index 0 and takes g_Answers[0]; a box past the end of the list gets
    // NotShown instead of a read out of range.
    const size_t index = g_Shown.size() - 1;
    return index < g_Answers.size() ? g_Answers[index] : platform::MessageBoxAnswer::NotShown;
}

const char* const kLargeTextures = "Warning! Your video card may not allow large textures "
                                   "necessary for rendering video. Certain elements may not "
                                   "appear correctly.";
const char* const kLowMemory =
    "Warning! Your video card has less than 24 megs of texture memory. Certain elements may not "
    "appear correctly. Please close any other applications that may be using memory or check "
    "that your video card and/or drivers are up to date!";

class VideoWarnings : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Shown.clear();
        g_Answers.clear();
    }
    // The handler would outlast the test, and the test without a display depends on none being
    // set.
    void TearDown() override { platform::SetMessageBoxHandler(nullptr); }

    testing_support::LogCapture m_Log;
};
} // namespace

TEST_F(VideoWarnings, EachWarningIsAnOkCancelBoxAndCancelEndsTheStart)
{
    using platform::MessageBoxAnswer;
    // The flags run opposite ways: largeTextures raises a box when false, lowMemory when true. In
    // the fourth row Cancel on the first box ends the questions, so one box is expected though
    // both conditions hold.
    const struct
    {
        bool largeTextures, lowMemory;
        std::vector<MessageBoxAnswer> answers;
        bool carryOn;
        std::vector<const char*> texts; // the boxes shown
    } cases[] = {
        {true, false, {}, true, {}},
        {true, true, {MessageBoxAnswer::Ok}, true, {kLowMemory}},
        {false,
         true,
         {MessageBoxAnswer::Ok, MessageBoxAnswer::Ok},
         true,
         {kLargeTextures, kLowMemory}},
        {false, true, {MessageBoxAnswer::Cancel}, false, {kLargeTextures}},
        {false,
         true,
         {MessageBoxAnswer::Ok, MessageBoxAnswer::Cancel},
         false,
         {kLargeTextures, kLowMemory}},
    };
    platform::SetMessageBoxHandler(&Answer);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.largeTextures << c.lowMemory << c.answers.size());
        // SetUp runs once for the whole table, and Answer picks by the length of g_Shown, so boxes
        // left from the previous row would shift the answers.
        g_Shown.clear();
        g_Answers = c.answers;
        EXPECT_EQ(CWinGameApp::ConfirmVideoWarnings(c.largeTextures, c.lowMemory), c.carryOn);
        // Fatal on a mismatch, since the loop below indexes g_Shown by the expected count.
        ASSERT_EQ(g_Shown.size(), c.texts.size());
        for (size_t i = 0; i < c.texts.size(); ++i)
        {
            EXPECT_EQ(g_Shown[i].caption, "Video Warning");
            EXPECT_EQ(g_Shown[i].text, c.texts[i]);
            EXPECT_EQ(g_Shown[i].buttons, platform::MessageBoxButtons::OkCancel);
        }
    }
    EXPECT_EQ(m_Log.Text(), "") << "boxes that were shown are not logged";
}

TEST_F(VideoWarnings, WithoutADisplayTheWarningsAreLoggedAndTheGameCarriesOn)
{
    // The tests run on the offscreen video driver: no box can be shown.
    EXPECT_TRUE(CWinGameApp::ConfirmVideoWarnings(false, true));
    EXPECT_EQ(m_Log.Text(), std::string("CWinGameApp: Video Warning: ") + kLargeTextures + "\n" +
                                "CWinGameApp: Video Warning: " + kLowMemory + "\n");
}
