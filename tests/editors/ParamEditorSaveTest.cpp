// What the parameter editor writes, driven as a developer drives it: the
// generator's particle file opened from the navigator, a row selected, a
// name typed into "Other file" and "Save to" pressed, each through SDL
// events and the input manager. A file is written over only when it reads
// whole as the saved value; every save says on screen what it wrote or why
// not.
#include "core/DebugSwitches.h"
#include "editors/EditNavigator.h"
#include "editors/ParamEditorFile.h"
#include "tests/editors/ParamEditorFixture.h"
#include "tests/support/LogCapture.h"
#include "ui/UITextField.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace param_editor_test;

namespace
{
// Binary mode keeps each "\r\n" as it is on disk, so the comparisons are byte for byte. A file
// that cannot be opened gives an empty string, the same as an empty file.
std::string Bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The editor showing the generator's sparkle, opened from the navigator.
class ParamEditorSaves : public ParamEditorOnScreen
{
protected:
    // Runs from the base's WriteData, so the navigator's interface and the particle files exist
    // before the application starts.
    void GenerateMoreData() override
    {
        std::string error;
        for (const char* builder : {"Navigator", "Particles"})
            ASSERT_TRUE(datagen::GenerateOne(".", builder, error)) << error;
    }
    // The base leaves an editor open on its own record. That one is closed and another is opened
    // through the navigator, so m_pEditor changes while m_pRecord and m_pValue stay the base's,
    // which its TearDown still frees.
    void SetUp() override
    {
        ParamEditorOnScreen::SetUp();
        if (HasFatalFailure())
            return;
        m_pManager->CloseParamEditor();
        m_pEditor = nullptr;
        // The cached centres are keyed by element address. Those of the closed editor must go, or
        // a new element at a reused address would be clicked in the wrong place.
        m_Centres.clear();
        InstallEditNavigator();
        OpenEditNavigator();
        Frames(2);
        CEditNavigator* navigator = GetEditNavigator();
        ASSERT_NE(navigator, nullptr);
        C3DUIElement* root = navigator->Get3DUIManager()->FindElementByNameAnyDepth("Navigator");
        param_edit::FindList(root, "TypesList")->SetSelectedLine(1);
        Frames(2);
        const std::vector<std::string>& files = navigator->GetFileNames();
        const auto sparkle = std::find(files.begin(), files.end(), "sparkle.psys");
        ASSERT_NE(sparkle, files.end());
        // The position in GetFileNames serves as the line number, so the list must show the files
        // in that same order.
        param_edit::FindList(root, "FileList")->SetSelectedLine(int32_t(sparkle - files.begin()));
        Frames(2);
        int x = 0, y = 0;
        // Click cannot be used here: it looks its widgets up through m_pEditor, which is null
        // until the navigator has opened the new editor.
        ASSERT_TRUE(CentreOf(param_edit::FindWidget(root, "Edit"), x, y));
        Button(true, x, y);
        Frames(2);
        Button(false, x, y);
        Frames(2);
        m_pEditor = CParamEditor::GetOpenEditor();
        ASSERT_NE(m_pEditor, nullptr);
        ASSERT_EQ(m_pEditor->GetFileName(), "data/particles/sparkle.psys");
        ASSERT_FALSE(m_pEditor->IsFileKept());
        Frames(15);
    }

    // Clicks into the field, empties it with the backspace key and types
    // the text.
    void TypeInto(const char* group, const char* name, const std::string& text)
    {
        auto* field = dynamic_cast<C3DUITextField*>(Widget(group, name));
        ASSERT_NE(field, nullptr) << name;
        ASSERT_TRUE(Click(group, name));
        // The click may leave the caret inside the text, and backspace removes only what stands
        // before it, so the caret goes to the end first.
        testing_support::PushKey(SDL_SCANCODE_END, true);
        testing_support::PushKey(SDL_SCANCODE_END, false);
        // The keys wait in the event queue until the next frame, so the length read here does not
        // shrink during the loop. "sparkle" gets 8 backspaces, one more than its 7 characters, and
        // an empty field gets one.
        for (size_t i = 0; i <= param_edit::GetText(field).size(); ++i)
        {
            testing_support::PushKey(SDL_SCANCODE_BACKSPACE, true);
            testing_support::PushKey(SDL_SCANCODE_BACKSPACE, false);
        }
        Frames(2);
        // Sends at most 8 bytes a frame; a 38-character path takes five frames. The cut counts
        // bytes, so text outside ASCII could be split inside a character.
        for (size_t at = 0; at < text.size(); at += 8)
        {
            testing_support::PushText(text.substr(at, 8).c_str());
            Frame();
        }
        Frames(2);
        ASSERT_EQ(param_edit::GetText(field), text);
    }
    void TypeOtherFile(const std::string& name) { TypeInto("LoadSave", "SelectedFile", name); }
    std::string MessageLine() { return GetMessageManager()->GetLineText(0); }
};
} // namespace

// With row 1 selected, "Save to" writes only that String and not the whole particle system, which
// is why even a good copy of the sparkle is refused. The first loop expects each file untouched
// and the reason both on screen and in the log; the second expects the write to happen.
TEST_F(ParamEditorSaves, SaveToWritesOverOnlyAFileThatReadsWholeAsTheSavedValue)
{
    // The row of the sparkle's name, a String.
    ASSERT_TRUE(ClickRow(1));
    ASSERT_NE(m_pEditor->GetSelectedDef(), nullptr);
    ASSERT_STREQ(m_pEditor->GetSelectedDef()->GetTypeName(), "String");

    // Files of every kind beside the sparkle, and one above its folder.
    namespace fs = std::filesystem;
    const fs::path folder = WorkingFolder() / "data" / "particles";
    fs::create_directories(folder / "models");
    // A real mesh in a subfolder: the name stays below data/particles/, so the refusal has to come
    // from the content.
    fs::copy_file(WorkingFolder() / CEditNavigator::kMeshPath, folder / "models" / "crate.mesh");
    std::ofstream(folder / "notes.txt", std::ios::binary) << "Rain falls here.\r\n";
    std::ofstream(folder / "empty.psys", std::ios::binary);
    fs::copy_file(folder / "sparkle.psys", folder / "twin.psys");
    std::ofstream(folder / "noted.txt", std::ios::binary)
        << "// made by hand\r\nString = \"x\"\r\n";
    const fs::path outside = WorkingFolder() / "outside.txt";
    std::ofstream(outside, std::ios::binary) << "not the editor's\r\n";
    struct Case
    {
        std::string typed;
        fs::path file;
        std::string why;
    };
    const Case cases[] = {
        {"sparkle.tga", folder / "sparkle.tga", "is no parameter text"},
        {"models/crate.mesh", folder / "models" / "crate.mesh", "is no parameter text"},
        {"notes.txt", folder / "notes.txt", "is no parameter text"},
        {"empty.psys", folder / "empty.psys", "is no parameter text"},
        {"twin.psys", folder / "twin.psys", "holds the type ParticleSystem, not String"},
        {"noted.txt", folder / "noted.txt", "line 1 did not read: a comment"},
        {"../ombcore/ui/paramedit/navigator.mesh", WorkingFolder() / CEditNavigator::kMeshPath,
         "leaves the folder data/particles/"},
        {outside.string(), outside, "leaves the folder data/particles/"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        const std::string before = Bytes(c.file);
        // Without this a missing file would read as empty before and after, and the comparison
        // below would pass without testing anything. Only empty.psys may be empty.
        ASSERT_FALSE(before.empty() && c.typed != "empty.psys");
        ASSERT_NO_FATAL_FAILURE(TypeOtherFile(c.typed));
        // A fresh capture for each case, because several share the same reason and an earlier
        // refusal must not satisfy the check.
        testing_support::LogCapture log;
        ASSERT_TRUE(Click("LoadSave", "SaveSelected"));
        EXPECT_EQ(Bytes(c.file), before);
        EXPECT_NE(MessageLine().find(c.why), std::string::npos) << MessageLine();
        EXPECT_TRUE(log.Contains(c.why));
    }

    // A new file is written; a file that reads whole as a String is written
    // over.
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass);
        ASSERT_NO_FATAL_FAILURE(TypeOtherFile("name.string"));
        testing_support::LogCapture log;
        ASSERT_TRUE(Click("LoadSave", "SaveSelected"));
        EXPECT_EQ(Bytes(folder / "name.string"), "String = \"sparkle\"\r\n\r\n");
        EXPECT_EQ(MessageLine(), "CParamEditor: saved the String to data/particles/name.string");
        EXPECT_TRUE(log.Contains("CParamEditor: saved the String to data/particles/name.string"));
        std::string other;
        CParamDef* string = m_pManager->FindParamDef("String");
        void* value = string->CreateValue();
        ParamReplaceText(value, "rain");
        ASSERT_TRUE(WriteParameterText(string, value, other));
        string->DeleteValue(value);
        std::ofstream(folder / "name.string", std::ios::binary) << other;
    }
}

TEST_F(ParamEditorSaves, ANewMessageTakesThePlaceOfEveryLineOfTheOneBefore)
{
    // A name parameter text cannot hold: the refusal takes two lines.
    ASSERT_TRUE(ClickRow(1));
    ASSERT_NO_FATAL_FAILURE(TypeInto("SingleValue", "Value", "say \"hi\""));
    ASSERT_NO_FATAL_FAILURE(TypeOtherFile("name.string"));
    ASSERT_TRUE(Click("LoadSave", "SaveSelected"));
    EXPECT_NE(MessageLine().find("a double quote or unpaired braces!"), std::string::npos);
    // The refusal must really take two lines, or the count of 1 at the end would not show that the
    // second line was cleared.
    EXPECT_GE(GetMessageManager()->GetLine(0)->GetLineCount(), 2);
    Advance(1500);
    Frames(2);

    // Named again, the whole file is saved: its line alone stands.
    ASSERT_NO_FATAL_FAILURE(TypeInto("SingleValue", "Value", "sparkle"));
    testing_support::LogCapture log;
    // "Save" writes the whole particle system to the file it was opened from; the selected String
    // and the name still standing in "Other file" play no part.
    ASSERT_TRUE(Click("LoadSave", "Save"));
    const std::string saved =
        "CParamEditor: saved the ParticleSystem to data/particles/sparkle.psys";
    EXPECT_EQ(MessageLine(), saved);
    EXPECT_EQ(GetMessageManager()->GetLine(0)->GetLineCount(), 1);
    EXPECT_TRUE(log.Contains(saved));
}

// Judges the name as text, with no file needed. ".." counts only as a whole path part, so
// "a..b.txt" and "..name" pass, while "a/../b" is refused although it would end up inside the
// folder. A backslash separates parts like a slash, and an empty name, a leading separator or a
// drive prefix such as "C:x" is refused.
TEST(ParamEditorFile, ANameTypedForSaveToStaysBelowItsFolder)
{
    for (const char* name : {"name.string", "models/crate.mesh", "a..b.txt", "..name", "x\\y.txt"})
        EXPECT_TRUE(param_edit::StaysBelowFolder(name)) << name;
    for (const char* name :
         {"", "..", "../x", "a/../b", "a\\..\\b", "a/..", "/tmp/x", "\\x", "C:x", "C:\\x"})
        EXPECT_FALSE(param_edit::StaysBelowFolder(name)) << name;
}

// Needs no started application: a manager with the basic types is enough. An empty reason means
// that the text may be written over.
TEST(ParamEditorFile, OnlyTextThatReadsWholeAsTheValueMayBeWrittenOver)
{
    CParamManager manager;
    manager.RegisterBasicTypes();
    CParamDef* string = manager.FindParamDef("String");
    struct Case
    {
        std::string text;
        const char* why;
    };
    // The text with the NUL is built with an explicit length, 14 bytes for the first line and 3
    // after it, since a plain literal would end at the NUL. The size is passed on below for the
    // same reason.
    const Case cases[] = {
        {"String = \"x\"\r\n\r\n", ""},
        {"", "is no parameter text"},
        {"Integer = 4\r\n", "holds the type Integer, not String"},
        {"String\r\n", "holds no String entry"},
        {std::string("String = \"x\"\r\n\0\x01\x02", 17), "is no text: line 2 holds a NUL byte"},
        {"String = \"x\" // said twice\r\n", "line 1 did not read: a comment"},
        {"String = \"x\"\r\nString = \"y\"\r\n",
         "line 2 did not read: the entry String, which is not read"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(param_edit::WhyNotWriteOver(manager, string, c.text.c_str(), c.text.size()),
                  c.why)
            << c.text;
        // Opening is more lenient than writing over: even refused text yields a value, and
        // readOnly is filled in exactly where WhyNotWriteOver gives a reason. The value belongs to
        // the caller, who frees it through the String definition.
        param_edit::COpenedFile opened =
            param_edit::OpenParameterText(manager, "String", c.text.c_str(), c.text.size());
        ASSERT_NE(opened.value, nullptr);
        EXPECT_EQ(opened.readOnly.empty(), *c.why == '\0') << c.text;
        string->DeleteValue(opened.value);
    }
}
