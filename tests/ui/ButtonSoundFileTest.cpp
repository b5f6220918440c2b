/*
 * Checks that button sound entries survive the trip through bytes and reach the right elements of
 * a small UI tree. Written turns entries into bytes, Read runs bytes against the fixture's tree,
 * and a replacement apply function notes in m_Given, by element name, the sounds each button gets.
 * The tests build entries with Button and Group or damage the bytes by hand. The apply function is
 * set outside any one reader, so SetUp installs it before the first Read and TearDown takes it out
 * again.
 */
#include "ui/ButtonSoundFile.h"
#include "core/MemoryIOStream.h"
#include "tests/support/LogCapture.h"
#include "ui/3DUIContainer.h"
#include "ui/BaseUIContainer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> Written(const std::vector<CButtonSoundEntry>& entries)
{
    CMemoryIOStream stream;
    EXPECT_TRUE(ButtonSoundFile::Write(stream, entries));
    // Copied out, since the stream is gone when this function returns.
    return std::vector<uint8_t>(stream.GetMemory(), stream.GetMemory() + stream.GetSize());
}

// The fixed rollover, roll-off and deselect cues are 4, 3 and 5 characters long. The offset of the
// damaged cue length further down counts on these lengths.
CButtonSoundEntry Button(const char* name, const char* selectCue)
{
    CButtonSoundEntry entry;
    entry.m_Kind = 1;
    entry.m_Name = name;
    entry.m_Sounds.m_SelectLoops = 2;
    entry.m_Sounds.m_SelectCue = selectCue;
    entry.m_Sounds.m_RolloverLoops = 1;
    entry.m_Sounds.m_RolloverCue = "roll";
    entry.m_Sounds.m_RolloffCue = "off";
    entry.m_Sounds.m_DeselectCue = "desel";
    return entry;
}

CButtonSoundEntry Group(const char* name, std::vector<CButtonSoundEntry> children)
{
    CButtonSoundEntry entry;
    entry.m_Kind = 0;
    entry.m_Name = name;
    entry.m_Children = std::move(children);
    return entry;
}

// A tree of "play" and "back" at the top and a group "menu" holding "quit";
// records the sounds each button is given.
class ButtonSoundFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ButtonSoundFile::SetApplyFunction([this](C3DUIElement& button, const CButtonSounds& s)
                                          { m_Given[button.GetName()] = s; });
        for (const char* name : {"play", "back"})
        {
            auto* button = new C3DUIElement;
            button->SetName(name);
            m_Root.AddElement(button);
        }
        auto* menu = new C3DUIContainer;
        menu->SetName("menu");
        auto* quit = new C3DUIElement;
        quit->SetName("quit");
        menu->AddElement(quit);
        m_Root.AddElement(menu);
    }
    // The installed function captures this fixture, so it must not stay behind once the fixture is
    // destroyed.
    void TearDown() override { ButtonSoundFile::SetApplyFunction(nullptr); }

    bool Read(const std::vector<uint8_t>& bytes)
    {
        CMemoryIOStream stream;
        stream.SetMemory(bytes.data(), int(bytes.size()), false);
        return ButtonSoundFile::Read(stream, m_Root);
    }

    CBaseUIContainer m_Root;
    std::map<std::string, CButtonSounds> m_Given;
};

TEST_F(ButtonSoundFileTest, GivesNestedButtonsTheirSounds)
{
    EXPECT_TRUE(Read(Written({Button("PLAY", "go"), Group("menu", {Button("quit", "bye")})})));
    // Checked before indexing, because operator[] would add an empty record for a missing name.
    // The entry "PLAY" reaches "play": names match in any case, and the map holds the element's
    // own spelling.
    ASSERT_EQ(m_Given.size(), 2u);
    const CButtonSounds& play = m_Given["play"];
    EXPECT_EQ(play.m_SelectLoops, 2);
    EXPECT_EQ(play.m_SelectCue, "go");
    EXPECT_EQ(play.m_RolloverLoops, 1);
    EXPECT_EQ(play.m_RolloverCue, "roll");
    EXPECT_EQ(play.m_RolloffCue, "off");
    EXPECT_EQ(play.m_DeselectCue, "desel");
    EXPECT_EQ(m_Given["quit"].m_SelectCue, "bye");
}

TEST_F(ButtonSoundFileTest, MarkerZeroHoldsNothing)
{
    const std::vector<uint8_t> bytes = Written({});
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0}));
    // Whatever follows a zero marker is not read.
    std::vector<uint8_t> trailing = bytes;
    trailing.insert(trailing.end(), {1, 0, 1, 4, 0, 0, 0, 'p', 'l', 'a', 'y'});
    EXPECT_TRUE(Read(trailing));
    EXPECT_TRUE(m_Given.empty());
}

TEST_F(ButtonSoundFileTest, MissingAndNonContainerEntriesAreReadPast)
{
    // "play" is no container: its block is read and dropped, as is the
    // block of a missing element and an entry of an unknown kind; the
    // entries after them still apply.
    CButtonSoundEntry unknown;
    unknown.m_Kind = 9;
    unknown.m_Name = "play";
    // "back" gets its cue only if the reader consumed exactly the bytes of all the entries before
    // it.
    EXPECT_TRUE(Read(Written({Group("play", {Button("quit", "wrong"), Button("play", "wrong")}),
                              Group("absent", {Group("deeper", {Button("quit", "lost")})}),
                              Button("absent", "lost"), unknown, Button("back", "kept")})));
    ASSERT_EQ(m_Given.size(), 1u);
    EXPECT_EQ(m_Given["back"].m_SelectCue, "kept");
}

TEST_F(ButtonSoundFileTest, BrokenFilesAreRefusedKeepingSoundsSetBefore)
{
    const std::vector<uint8_t> good =
        Written({Button("play", "go"), Group("menu", {Button("quit", "bye")})});
    std::vector<uint8_t> nested = Written({Button("back", "set")});
    // A chain of kind-0 entries deeper than any UI nests.
    std::vector<CButtonSoundEntry> chain = {Button("x", "y")};
    for (int i = 0; i < ButtonSoundFile::kMaxDepth + 2; ++i)
        chain = {Group("menu", chain)};
    std::vector<uint8_t> deep = Written(chain);

    struct BrokenCase
    {
        const char* m_What;
        std::vector<uint8_t> m_Bytes;
        size_t m_KeptButtons;
    };
    // Count 1, kind 1, then a little-endian name length of 0x7FFFFFFF with a single byte behind
    // it.
    std::vector<uint8_t> hugeName = {1, 0, 1, 0, 1, 0xFF, 0xFF, 0xFF, 0x7F, 'p'};
    // 65535 entries are announced, but the first one ends after its name, before its sounds, so no
    // button is given any.
    std::vector<uint8_t> hugeCount = {1, 0, 0xFF, 0xFF, 1, 4, 0, 0, 0, 'b', 'a', 'c', 'k'};
    std::vector<uint8_t> hugeCue = Written({Button("back", "set"), Button("play", "go")});
    // The second button's select cue length (after its kind, name, loops).
    const size_t secondCue =
        2 + 2 + (1 + 4 + 4 + 1 + 4 + 3 + 1 + 4 + 4 + 4 + 3 + 4 + 5) + (1 + 4 + 4 + 1);
    // The offset is 4 + 42 + 10 = 56, and byte 59 is the top byte of the length: the 2 of "go"
    // becomes 0x40000002.
    hugeCue[secondCue + 3] = 0x40;
    // Cutting six bytes off good leaves three of the four length bytes of quit's deselect cue, so
    // only "play", complete by then, is kept.
    const BrokenCase cases[] = {
        {"empty", {}, 0},
        {"half a marker", {1}, 0},
        {"no block", {1, 0}, 0},
        {"truncated after the first button", std::vector<uint8_t>(good.begin(), good.end() - 6), 1},
        {"name length past the end", hugeName, 0},
        {"count larger than the file", hugeCount, 0},
        {"cue length past the end", hugeCue, 1},
        {"nested too deep", deep, 0},
    };
    for (const BrokenCase& c : cases)
    {
        m_Given.clear();
        testing_support::LogCapture log;
        EXPECT_FALSE(Read(c.m_Bytes)) << c.m_What;
        EXPECT_EQ(m_Given.size(), c.m_KeptButtons) << c.m_What;
        // Exactly one line, also when the failure lies inside a nested block: the levels above
        // must not report it again.
        EXPECT_EQ(log.Lines().size(), 1u) << c.m_What;
        EXPECT_TRUE(log.Contains("ButtonSoundFile:")) << c.m_What;
    }
}

TEST(ButtonSoundFile, CompanionPathReplacesTheMeshExtension)
{
    EXPECT_EQ(ButtonSoundFile::GetCompanionPath("data/ui/Main.MESH"), "data/ui/Main.bsnd");
    // Everything from ".mesh" on is cut, so ".bak" goes too. Without ".mesh" the new extension is
    // appended.
    EXPECT_EQ(ButtonSoundFile::GetCompanionPath("data/ui/a.mesh.bak"), "data/ui/a.bsnd");
    EXPECT_EQ(ButtonSoundFile::GetCompanionPath("data/ui/plain"), "data/ui/plain.bsnd");
}
} // namespace
