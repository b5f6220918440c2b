/*
 * Checks the text form of parameter values, `Name = value` entries with nested braces, in both
 * directions. The tests build definitions in the fixture's manager, turn text into values through
 * ReadValueText or the manager's entry points, and then compare raw memory by offset, the text
 * written back and the messages logged. ReadValueText takes the bare value, for a record the
 * inside of its braces, while the entry points look for an entry named after the type. Definitions
 * are set up before a record names them as member types. TakeLog empties the log, so one case's
 * messages do not count against the next.
 */
#include "assets/EnumParamDef.h"
#include "assets/ParamTextReader.h"
#include "assets/StringParamDef.h"
#include "core/MemoryIOStream.h"
#include "core/PropertyText.h"
#include "core/math/Vector3.h"
#include "core/math/XForm.h"
#include "tests/assets/ParamTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>

using namespace param_test;

namespace
{
// Gives the tests a small two-member record and a shortcut for reading bare value text. Tests that
// need other shapes add their own definitions to the same manager under names not yet used in that
// test.
class ParamText : public ParamTest
{
protected:
    ParamText()
    {
        // The tests rely on this order: the Boolean is an int32 at offset 0 and the Number a float
        // at offset 4. Swapping or inserting members breaks the offsets written as plain 0 and 4
        // below.
        m_pCurve = Record("CurveBits", {{"Boolean", "IsPeriodic"}, {"Number", "Amplitude"}});
    }

    // Reads text into a fresh value of the definition.
    void* Read(const CParamDef* def, const char* text)
    {
        // The value belongs to the caller, who hands it to a ScopedValue or calls DeleteValue on
        // the same definition.
        void* value = def->CreateValue();
        def->ReadValueText(value, text);
        return value;
    }

    // Not deleted by the fixture, so tests must not delete it either.
    CMultiParamDef* m_pCurve;
};
} // namespace

TEST_F(ParamText, RecordIsWrittenMemberByMemberWithTabs)
{
    ScopedValue value(m_pCurve);
    ParamStore<int32_t>(value.Get(), 1);
    // 2.5 is exact in binary and in decimal, so the eight decimals expected below show no
    // rounding.
    ParamStore(ParamOffset(value.Get(), 4), 2.5f);
    EXPECT_EQ(ValueText(m_pCurve, value.Get()),
              "{\r\n\tIsPeriodic = true\r\n\tAmplitude = 2.50000000\r\n}");

    std::string text;
    // The whole parameter adds the type name in front and an empty line behind; ValueText gives
    // just the value between them.
    WriteParameterText(m_pCurve, value.Get(), text);
    EXPECT_EQ(text,
              "CurveBits = {\r\n\tIsPeriodic = true\r\n\tAmplitude = 2.50000000\r\n}\r\n\r\n");

    CMultiParamDef* outer = Record("Outer", {{"CurveBits", "Curve"}, {"IntegerVector", "Ids"}});
    ScopedValue nested(outer);
    auto* ids = static_cast<CVectorParamDef*>(Def("IntegerVector"));
    // The new element is a default one, which is why the text below shows Elem0 = 0.
    ids->InsertElement(outer->GetMemberData(nested.Get(), 1), 0);
    // The last argument is the indent level of the value. The opening brace gets no tabs, because
    // it normally follows "Name = " on the same line; members get level + 1 tabs, here two, and
    // the closing brace gets one.
    EXPECT_EQ(ValueText(outer, nested.Get(), 1), "{\r\n"
                                                 "\t\tCurve = {\r\n"
                                                 "\t\t\tIsPeriodic = false\r\n"
                                                 "\t\t\tAmplitude = 0.00000000\r\n"
                                                 "\t\t}\r\n"
                                                 "\t\tIds = {\r\n"
                                                 "\t\t\tNumElements = 1\r\n"
                                                 "\t\t\tElem0 = 0\r\n"
                                                 "\t\t}\r\n"
                                                 "\t}");
}

TEST_F(ParamText, RecordMembersAreFoundInAnyOrder)
{
    // Each text must give true and 2.5 whatever surrounds the two entries. The third holds decoys,
    // an entry commented out and a same-named entry inside the block of an unknown member, and
    // spells the keys in other cases. The fourth hides "Amplitude = 9" inside a quoted text;
    // taking it for an entry would give 9.
    const char* const texts[] = {
        "IsPeriodic = true\r\nAmplitude = 2.5\r\n",
        "Amplitude = 2.5\r\nIsPeriodic = true\r\n",
        ("// a comment line\r\n  Unknown = 7\r\namplitude = 2.5\r\n\t// IsPeriodic = false\r\n"
         "ISPERIODIC = TRUE\r\nAnother = { IsPeriodic = false }\r\n"),
        "Extra = \"Amplitude = 9\"\r\nAmplitude = 2.5 // trailing comment\r\nIsPeriodic = true",
    };
    for (const char* text : texts)
    {
        ScopedValue value(m_pCurve, Read(m_pCurve, text));
        EXPECT_EQ(value.At<int32_t>(0), 1) << text;
        EXPECT_EQ(value.At<float>(4), 2.5f) << text;
    }
    // Missing members keep their defaults; reading replaces what was there.
    ScopedValue value(m_pCurve, Read(m_pCurve, "Amplitude = 3"));
    // This text names neither member, so the 3 from the first read has to fall back to 0. A reader
    // that merely overwrote the members it found would leave it.
    m_pCurve->ReadValueText(value.Get(), "Unrelated = 1");
    EXPECT_EQ(value.At<int32_t>(0), 0);
    EXPECT_EQ(value.At<float>(4), 0.0f);
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(ParamText, ElementKeysAreWholeTokensInAnyCase)
{
    const CParamDef* numbers = Def("NumberVector");
    // Eleven elements make Elem1 a prefix of Elem10. As the text lists Elem10 first, a search that
    // compared prefixes would give element 1 the value 100 instead of 10.
    std::string text = "NumElements = 11\r\n";
    for (int i = 10; i >= 0; --i) // in reverse: each key is looked for again from the start
        text += (i == 1 ? "elem" : "Elem") + std::to_string(i) + " = " + std::to_string(i * 10) +
                "\r\n";
    ScopedValue value(numbers, Read(numbers, text.c_str()));
    ASSERT_EQ(CVectorParamDef::GetCount(value.Get()), 11u);
    for (uint32_t i = 0; i < 11; ++i)
        EXPECT_EQ(ParamLoad<float>(
                      static_cast<const CVectorParamDef*>(numbers)->GetElement(value.Get(), i)),
                  float(i * 10))
            << i;
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(ParamText, MissingElementsKeepDefaultsAndAreReported)
{
    auto* booleans = static_cast<CVectorParamDef*>(Def("BooleanVector"));
    // Elem1 is left out on purpose. The count comes from NumElements, so the vector still has
    // three elements and Elem2 keeps its index instead of moving up.
    ScopedValue value(booleans,
                      Read(booleans, "NumElements = 3\r\nElem0 = true\r\nElem2 = true\r\n"));
    ASSERT_EQ(CVectorParamDef::GetCount(value.Get()), 3u);
    EXPECT_EQ(ParamLoad<int32_t>(booleans->GetElement(value.Get(), 0)), 1);
    EXPECT_EQ(ParamLoad<int32_t>(booleans->GetElement(value.Get(), 1)), 0);
    EXPECT_EQ(ParamLoad<int32_t>(booleans->GetElement(value.Get(), 2)), 1);
    // The message gives the number of missing elements and the index of the first, which are both
    // 1 here.
    EXPECT_EQ(TakeLog(), std::vector<std::string>{
                             "CVectorParamDef: 1 Array Element(s) Missing, starting with 1\n"});
}

TEST_F(ParamText, ElementCounts)
{
    auto* integers = static_cast<CVectorParamDef*>(Def("IntegerVector"));
    struct Case
    {
        const char* text;
        uint32_t count;
        // Number of log lines expected, not their wording.
        size_t messages;
    };
    // The count is read as a number and cut to a whole one, so 2.9 gives 2 and Elem2 is passed
    // over without a message. Negative or unreadable counts give an empty vector, also silently. A
    // count is refused when the text is too short for it: 50 elements cannot stand in 27
    // characters. A count of 5 in 26 characters is still accepted, and its four missing elements
    // share one message.
    const Case cases[] = {
        {"NumElements = 2.9\r\nElem0 = 1\r\nElem1 = 2\r\nElem2 = 3", 2, 0},
        {"NumElements = 0", 0, 0},
        {"", 0, 0},
        {"NumElements = -4\r\nElem0 = 1", 0, 0},
        {"NumElements = nonsense", 0, 0},
        // More elements than the text could hold: corrupt, nothing is read.
        {"NumElements = 1e9\r\nElem0 = 1", 0, 1},
        {"NumElements = 4000000000", 0, 1},
        {"NumElements = 50\r\nElem0 = 1", 0, 1},
        {"NumElements = 5\r\nElem0 = 1", 5, 1},
    };
    for (const Case& c : cases)
    {
        ScopedValue value(integers, Read(integers, c.text));
        EXPECT_EQ(CVectorParamDef::GetCount(value.Get()), c.count) << c.text;
        // Emptying the log in each round keeps the counts of the cases apart.
        EXPECT_EQ(TakeLog().size(), c.messages) << c.text;
    }
}

// Reads a bare value for each type and writes it again, so a row pins down both what the reader
// accepts and how the writer formats it.
TEST_F(ParamText, LeafTexts)
{
    struct Case
    {
        const char* type;
        // Handed over without a key, as it would stand after the equals sign.
        const char* text;
        const char* written; // after reading
    };
    // Reading is lenient: a Boolean needs just the leading letters "true" in either case, and
    // numbers stop at the first character that does not fit, so "-12abc" gives -12 and "0x10"
    // gives 0. Integers beyond 32 bits stop at the limit. Writing can lose digits: vectors get two
    // decimals, so 0.126 comes back as 0.13, while the axes of an Orientation get six and its
    // position two. A Color is written as a signed integer. Components missing at the end of a
    // vector read as 0.
    const Case cases[] = {
        {"Boolean", "true", "true"},
        {"Boolean", "TRUE", "true"},
        {"Boolean", "trueish", "true"},
        {"Boolean", "1", "false"}, // unlike property text, a digit is no Boolean here
        {"Boolean", "yes", "false"},
        {"Integer", "  -12abc", "-12"},
        {"Integer", "+7", "7"},
        {"Integer", "x5", "0"},
        {"Integer", "99999999999", "2147483647"},
        {"Number", ".5", "0.50000000"},
        {"Number", "1e3", "1000.00000000"},
        {"Number", "-2.5E-1x", "-0.25000000"},
        {"Number", "inf", "0.00000000"},
        {"Number", "0x10", "0.00000000"},
        {"Number", "", "0.00000000"},
        {"String", "two words", "\"two words\""},
        {"2DVector", "(1.5, -2)", "(1.50,-2.00)"},
        {"3DVector", "(0.126,1,2)", "(0.13,1.00,2.00)"},
        // Tokens count by position: without "(" every number falls on a separator.
        {"3DVector", "1,2,3)", "(0.00,0.00,0.00)"},
        {"3DVector", "( 1 , 2 , 3 )", "(1.00,2.00,3.00)"},
        {"3DVector", "(1,2", "(1.00,2.00,0.00)"},
        {"4DVector", "(1,2,3,4)", "(1.00,2.00,3.00,4.00)"},
        {"Box", "(-1,-2,-3), (1,2,3)", "(-1.00,-2.00,-3.00), (1.00,2.00,3.00)"},
        {"Orientation", "(0,1,0), (-1,0,0), (0,0,1), (5,6,7)",
         "(0.000000,1.000000,0.000000), (-1.000000,0.000000,0.000000), "
         "(0.000000,0.000000,1.000000), (5.00,6.00,7.00)"},
        {"Orientation", "",
         "(0.000000,0.000000,0.000000), (0.000000,0.000000,0.000000), "
         "(0.000000,0.000000,0.000000), (0.00,0.00,0.00)"},
        {"Color", "-16776961", "-16776961"},
        {"Path", "NULL", "NULL"},
        {"Sound", "Anything", "Invalid Sound"},
    };
    for (const Case& c : cases)
    {
        const CParamDef* def = Def(c.type);
        ScopedValue value(def, Read(def, c.text));
        EXPECT_EQ(ValueText(def, value.Get()), c.written) << c.type << " \"" << c.text << '"';
    }
    // Property text reads the digit as true; the two forms stay apart.
    EXPECT_TRUE(ReadPropertyBool("Flag = 1", "Flag", false));
}

TEST_F(ParamText, ValueFormsOfTheExtractedText)
{
    CEnumParamDef* modes = new CEnumParamDef("Modes");
    // Enum values are stored as their index in the order of adding: Fast is 0, Slow is 1.
    modes->AddValue("Fast");
    modes->AddValue("Slow");
    ASSERT_TRUE(m_Manager.RegisterParamDef(modes));
    CMultiParamDef* record = Record("Forms", {{"Modes", "Mode"},
                                              {"Modes", "Other"},
                                              {"String", "Name"},
                                              {"String", "Plain"},
                                              {"3DVector", "Where"},
                                              {"Number", "Half"}});
    // These entries show where a value ends when it is cut out of the surrounding text, which
    // depends on quotes, line ends and trailing comments.
    const char* text = "Mode = Slow\r\n"
                       "Other = Slow // the comment stays in the value\r\n"
                       "Name = \"A long \\\r\nname\"\r\n"
                       "Plain = no quotes here  \r\n"
                       "Where = (1, 2, 3) // positions only\r\n"
                       "Half = .5\r\n";
    ScopedValue value(record, Read(record, text));
    EXPECT_EQ(value.At<int32_t>(record->GetMemberOffset(0)), 1);
    // An enum has to match its whole value text. "Slow // the comment stays in the value" matches
    // no name and gives -1, although the plain "Slow" above gives 1.
    EXPECT_EQ(value.At<int32_t>(record->GetMemberOffset(1)), -1);
    // A backslash at the end of a line joins it with the next: the backslash and the line break
    // vanish, while the space before them stays.
    EXPECT_STREQ(ParamTextOf(ParamOffset(value.Get(), record->GetMemberOffset(2))), "A long name");
    // Without quotes the value runs to the end of the line, trailing spaces included.
    EXPECT_STREQ(ParamTextOf(ParamOffset(value.Get(), record->GetMemberOffset(3))),
                 "no quotes here  ");
    // The comment behind the vector does no harm here, because the three numbers are taken by
    // position from the front.
    const CVector3 where = value.At<CVector3>(record->GetMemberOffset(4));
    EXPECT_EQ(where.x, 1.0f);
    EXPECT_EQ(where.z, 3.0f);
    EXPECT_EQ(value.At<float>(record->GetMemberOffset(5)), 0.5f);
}

TEST_F(ParamText, AClosingBraceInAQuotedTextEndsTheEnclosingBlock)
{
    // Blocks count braces also inside quotes: every enclosing block ends at
    // the quoted brace, so the text is cut there and later members keep
    // their defaults.
    CMultiParamDef* named = Record("Named", {{"String", "Name"}});
    // Named has to be defined before this line, which refers to it by name.
    CMultiParamDef* outer = Record("Around", {{"Named", "Inner"}, {"Integer", "Count"}});
    const char* text = "Around = {\r\n"
                       "\tInner = {\r\n"
                       "\t\tName = \"a}b\"\r\n"
                       "\t}\r\n"
                       "\tCount = 5\r\n"
                       "}\r\n";
    ScopedValue back(outer, m_Manager.ParseParameterText(outer, text, false));
    // Name is the first member of Inner and Inner the first of Around, so the address of the outer
    // value is also that of the string.
    EXPECT_STREQ(CStringParamDef::GetText(back.Get()), "a");
    // Count stands behind the place where the block was taken to end, so its 5 is not read and it
    // keeps 0.
    EXPECT_EQ(ParamLoad<int32_t>(outer->GetMemberData(back.Get(), 1)), 0);
    (void)named;
}

// Parameter text has no escapes: a value whose text would not read back as
// it is gets no text at all, and says why.
TEST_F(ParamText, TextsThatCannotBeWrittenAreRefusedWhole)
{
    // Named holds a lone string at offset 0 and is the first member of Around, so SetText on the
    // outer value below writes Name.
    CMultiParamDef* named = Record("Named", {{"String", "Name"}});
    CMultiParamDef* outer = Record("Around", {{"Named", "Inner"}, {"StringVector", "Tags"}});
    auto* tags = static_cast<CVectorParamDef*>(Def("StringVector"));
    for (const char* bad :
         {"crate\r", "two\r\nlines", "line\nend", "say \"hi\"", "a}b", "}{", "{open"})
    {
        // The same text is tried as a member of a nested record and as a vector element, so a
        // refusal deep inside has to reach the outermost call by both ways.
        for (bool inVector : {false, true})
        {
            ScopedValue value(outer);
            if (inVector)
            {
                void* list = outer->GetMemberData(value.Get(), 1);
                tags->InsertElement(list, 0);
                CStringParamDef::SetText(tags->GetElement(list, 0), bad);
            }
            else
                CStringParamDef::SetText(value.Get(), bad);
            // A marker in the output string shows that a refused write leaves it alone instead of
            // leaving half a parameter behind.
            std::string text = "kept";
            EXPECT_FALSE(WriteParameterText(outer, value.Get(), text)) << bad;
            EXPECT_EQ(text, "kept") << bad;
            const std::vector<std::string> log = TakeLog();
            // One message for the whole write, even though the refusal passes through several
            // nested definitions.
            ASSERT_EQ(log.size(), 1u) << bad;
            EXPECT_NE(log[0].find("cannot hold"), std::string::npos) << log[0];
        }
    }

    // Paired braces, backslashes and a lone string all read back as they are.
    for (const char* good : {"{a}{b}", "data\\props\\lamp.mesh", "end\\", ""})
    {
        ScopedValue value(named);
        // "end\" is the delicate one: the backslash stands right before the closing quote and must
        // not escape it. The braces in "{a}{b}" open and close in order, so they do not upset the
        // block counting, unlike "}{", which is refused above although it has one of each.
        CStringParamDef::SetText(value.Get(), good);
        std::string text;
        ASSERT_TRUE(WriteParameterText(named, value.Get(), text)) << good;
        ScopedValue back(named, m_Manager.ParseParameterText(named, text.c_str(), false));
        EXPECT_STREQ(CStringParamDef::GetText(back.Get()), good);
    }
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(ParamText, ParametersRoundTripThroughText)
{
    // The code below addresses the members by position, 0 for Name up to 12 for Tags, so a new
    // member belongs at the end.
    CMultiParamDef* all = Record("Everything", {{"String", "Name"},
                                                {"Boolean", "On"},
                                                {"Integer", "Count"},
                                                {"Number", "Scale"},
                                                {"Color", "Tint"},
                                                {"2DVector", "Flat"},
                                                {"4DVector", "Wide"},
                                                {"Orientation", "Frame"},
                                                {"Box", "Bounds"},
                                                {"MeshFile", "Mesh"},
                                                {"Script", "Logic"},
                                                {"CurveBits", "Curve"},
                                                {"StringVector", "Tags"}});
    ScopedValue value(all);
    CStringParamDef::SetText(all->GetMemberData(value.Get(), 0), "Lamp {post}");
    ParamStore<int32_t>(all->GetMemberData(value.Get(), 1), 1);
    ParamStore<int32_t>(all->GetMemberData(value.Get(), 2), -42);
    // 0.125 fits the eight decimals of a Number exactly.
    ParamStore(all->GetMemberData(value.Get(), 3), 0.125f);
    // The top bit is set, so as a signed integer this is -2143281136 and the text has to carry a
    // negative number back to the same bits.
    ParamStore<uint32_t>(all->GetMemberData(value.Get(), 4), 0x80402010u);
    CXForm frame;
    frame.SetIdentity();
    // Position parts are written with two decimals; these values need no more, so nothing is
    // rounded away.
    frame.position = {1.5f, -2.25f, 3.0f};
    ParamStore(all->GetMemberData(value.Get(), 7), frame);
    CStringParamDef::SetText(all->GetMemberData(value.Get(), 9), "data/props/lamp.mesh");
    auto* tags = static_cast<CVectorParamDef*>(Def("StringVector"));
    void* tagValue = all->GetMemberData(value.Get(), 12);
    for (const char* tag : {"one", "two", "three"})
    {
        // An index past the end appends. The new element is therefore the last one, and the next
        // call finds it at count - 1.
        tags->InsertElement(tagValue, 99);
        CStringParamDef::SetText(
            tags->GetElement(tagValue, CVectorParamDef::GetCount(tagValue) - 1), tag);
    }

    std::string text;
    WriteParameterText(all, value.Get(), text);
    void* read = nullptr;
    // No definition is passed in: it is found from the name at the start of the text and returned,
    // while the value comes back through the second argument.
    EXPECT_EQ(m_Manager.ParseAnyParameterText(text.c_str(), read), all);
    ASSERT_NE(read, nullptr);
    ScopedValue back(all, read);
    std::string again;
    WriteParameterText(all, back.Get(), again);
    // Comparing the texts covers the members that are not checked one by one, including those left
    // at their defaults.
    EXPECT_EQ(again, text);
    EXPECT_STREQ(ParamTextOf(all->GetMemberData(back.Get(), 0)), "Lamp {post}");
    EXPECT_TRUE(TakeLog().empty());
}

// Pins down what the manager's entry points return when the text has no entry of the wanted type,
// which is where they differ.
TEST_F(ParamText, EntryPoints)
{
    const char* text = "// numbers\r\nNumber = 5\r\n";
    void* number = m_Manager.ParseParameterText(Def("Number"), text, false);
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(ParamLoad<float>(number), 5.0f);
    Def("Number")->DeleteValue(number);
    // The last argument decides what a missing entry gives: null with false, a default value with
    // true. The text holds a Number, so an Integer is not found.
    EXPECT_EQ(m_Manager.ParseParameterText(Def("Integer"), text, false), nullptr);
    void* integer = m_Manager.ParseParameterText(Def("Integer"), text, true);
    ASSERT_NE(integer, nullptr);
    EXPECT_EQ(ParamLoad<int32_t>(integer), 0);
    Def("Integer")->DeleteValue(integer);
    // The type name in the text is matched ignoring case.
    void* lower = m_Manager.ParseParameterText(Def("Number"), "number = 6", false);
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(ParamLoad<float>(lower), 6.0f);
    Def("Number")->DeleteValue(lower);
    // A null text counts as having no entry and gives null.
    EXPECT_EQ(m_Manager.ParseParameterText(Def("Number"), nullptr, false), nullptr);

    // A made-up address that must not be followed or deleted. It is there to show that a failed
    // call sets the output to null instead of leaving it as it was.
    void* any = reinterpret_cast<void*>(1);
    EXPECT_EQ(m_Manager.ParseAnyParameterText("Unknown = 5", any), nullptr);
    EXPECT_EQ(any, nullptr);

    ScopedValue existing(m_pCurve);
    ParamStore(ParamOffset(existing.Get(), 4), 9.0f);
    // Without an entry for the type the call returns false and leaves the existing value alone, so
    // the 9 survives.
    EXPECT_FALSE(m_Manager.ReadParameterFromText(m_pCurve, existing.Get(), "Other = {}"));
    EXPECT_EQ(existing.At<float>(4), 9.0f);
    EXPECT_TRUE(m_Manager.ReadParameterFromText(m_pCurve, existing.Get(),
                                                "CurveBits = { IsPeriodic = true }"));
    EXPECT_EQ(existing.At<int32_t>(0), 1);
    // Once the entry is found the value is replaced as a whole. Amplitude is not named in it, so
    // it drops from 9 to its default.
    EXPECT_EQ(existing.At<float>(4), 0.0f);
}

TEST_F(ParamText, ParameterFiles)
{
    testing_support::TempDir dir;
    const std::string path = (dir.Path() / "curve.const").string();
    ScopedValue value(m_pCurve);
    ParamStore(ParamOffset(value.Get(), 4), 4.0f);
    std::string text;
    WriteParameterText(m_pCurve, value.Get(), text);
    // Binary mode keeps the "\r\n" pairs as written on every platform. The unnamed stream is
    // destroyed at the end of this statement, which closes the file before it is loaded.
    std::ofstream(path, std::ios::binary) << text;

    void* loaded = m_Manager.LoadParameterFile(m_pCurve, path.c_str(), false);
    ASSERT_NE(loaded, nullptr);
    ScopedValue owned(m_pCurve, loaded);
    EXPECT_EQ(owned.At<float>(4), 4.0f);

    const std::string missing = (dir.Path() / "missing.const").string();
    EXPECT_EQ(m_Manager.LoadParameterFile(m_pCurve, missing.c_str(), false), nullptr);
    // With true, a file that does not exist yields a default value just like a missing entry, and
    // the caller has to delete it.
    void* fallback = m_Manager.LoadParameterFile(m_pCurve, missing.c_str(), true);
    ASSERT_NE(fallback, nullptr);
    m_pCurve->DeleteValue(fallback);
    // Even with true there is no value to give here, since without a definition nothing can be
    // created.
    EXPECT_EQ(m_Manager.LoadParameterFile(nullptr, path.c_str(), true), nullptr);
}

// Sorting happens at two moments, after reading and before writing; a change in between leaves the
// elements as they are.
TEST_F(ParamText, SortedVectorsAreSortedWhenWrittenAndRead)
{
    // Unregistered: the record only references it, so it outlives the value.
    auto names = std::make_unique<CVectorParamDef>(Def("String"));
    names->SetSorted(true);
    CMultiParamDef* holder = new CMultiParamDef("SortedHolder");
    // The member takes the definition by pointer, so this vector type needs no name in the
    // manager.
    holder->AddMember(names.get(), "Names", nullptr, 0);
    ASSERT_TRUE(m_Manager.RegisterParamDef(holder));
    // The text lists pear, Apple, fig; after reading the order is Apple, fig, pear.
    ScopedValue value(holder, Read(holder, "Names = {\r\nNumElements = 3\r\nElem0 = \"pear\"\r\n"
                                           "Elem1 = \"Apple\"\r\nElem2 = \"fig\"\r\n}"));
    void* vector = holder->GetMemberData(value.Get(), 0);
    EXPECT_STREQ(CStringParamDef::GetText(names->GetElement(vector, 0)), "Apple");
    EXPECT_STREQ(CStringParamDef::GetText(names->GetElement(vector, 2)), "pear");
    // Changing the first element leaves zebra, fig, pear, out of order until the value is written.
    ParamReplaceText(names->GetElement(vector, 0), "zebra");
    const std::string text = ValueText(holder, value.Get());
    EXPECT_LT(text.find("\"fig\""), text.find("\"zebra\""));
    // Writing sorts the value itself and not just its text: zebra has moved from index 0 to 2.
    // Pointers to elements taken before a write may therefore show another element after it.
    EXPECT_STREQ(CStringParamDef::GetText(names->GetElement(vector, 2)), "zebra");
}

TEST_F(ParamText, BrokenTextsGiveDefinedValues)
{
    CMultiParamDef* outer = Record("Broken", {{"CurveBits", "Curve"},
                                              {"StringVector", "Tags"},
                                              {"String", "Name"},
                                              {"Script", "Logic"},
                                              {"3DVector", "Where"}});
    ScopedValue full(outer);
    auto* tags = static_cast<CVectorParamDef*>(Def("StringVector"));
    // An element and a name are filled in so that the written text has nested blocks and quoted
    // strings for the cuts to fall into.
    tags->InsertElement(outer->GetMemberData(full.Get(), 1), 0);
    ParamReplaceText(tags->GetElement(outer->GetMemberData(full.Get(), 1), 0), "x");
    ParamReplaceText(outer->GetMemberData(full.Get(), 2), "named");
    std::string text;
    WriteParameterText(outer, full.Get(), text);

    // Every prefix of a written parameter reads without fault.
    for (size_t length = 0; length <= text.size(); ++length)
    {
        // The lengths run from 0 to the full size, so both the empty and the complete text are
        // included.
        const std::string cut = text.substr(0, length);
        // The shortest cuts do not hold the name Broken yet, so true is needed to get a value from
        // them as well.
        void* value = m_Manager.ParseParameterText(outer, cut.c_str(), true);
        ASSERT_NE(value, nullptr);
        std::string shown;
        // Nothing is compared here. Building the display text makes the definition go through what
        // it has just read, so a value left half set up would show.
        outer->AppendDisplayText(value, shown);
        outer->DeleteValue(value);
    }
    // Many of the cuts end inside a block and log that. Dropping those lines matters because the
    // cases below compare the first line of the log.
    TakeLog();

    struct Case
    {
        const char* text;
        const char* message; // the first log line, or null
    };
    // Whitespace is enough to separate entries, so these fit on one line. When several blocks are
    // left open, the outermost is reported first, hence Broken and not Curve in the first case.
    const Case cases[] = {
        {"Broken = { Curve = { IsPeriodic = true ", "Missing End Bracket on Identifier: Broken\n"},
        {"Broken = { Name = \"never closed", nullptr},
        {"Broken = { Tags = { NumElements = 2 Elem0 = \"a\" } }",
         "CVectorParamDef: 1 Array Element(s) Missing, starting with 1\n"},
        {"Broken = { Logic = { type = \"Unknown\" } }",
         "Polymorphic Script Parameter Unknown not found!\n"},
        {"Broken = { Logic = { type = Unquoted } }", nullptr},
        {"Broken = } } } {", nullptr},
        {"Broken = { Where = ((((((((((((((((( }", nullptr},
        {"Broken = { Where = (1e99999,-1e99999,1e-99999) }", nullptr},
        {"Broken = { Tags = { NumElements = 1 Elem0 = { { { } }", nullptr},
        {"Broken = \"", nullptr},
        {"Broken =", nullptr},
        {"Broken", nullptr},
        {"Broken = { // Name = \"x\"\r\n Curve = { // }\r\n } }", nullptr},
    };
    for (const Case& c : cases)
    {
        // False is enough here, because the name stands in each of these texts, in one of them
        // even without an equals sign.
        void* value = m_Manager.ParseParameterText(outer, c.text, false);
        ASSERT_NE(value, nullptr) << c.text;
        std::string written;
        // Writing makes sure that odd input, such as 1e99999, has become a value that can be put
        // into text again.
        outer->WriteValueText(value, written, 0);
        outer->DeleteValue(value);
        const std::vector<std::string> log = TakeLog();
        // A null message means that the log is not looked at, not that it has to be empty.
        if (c.message)
        {
            ASSERT_FALSE(log.empty()) << c.text;
            EXPECT_EQ(log.front(), c.message) << c.text;
        }
    }
}

TEST_F(ParamText, CommentMarkersInsideQuotedTextsAreText)
{
    // A written record reads back whole when a text holds "//".
    CMultiParamDef* record =
        Record("Labelled", {{"String", "Label"}, {"Integer", "Count"}, {"String", "Tail"}});
    // If the marker were taken for a comment, the rest of the line would be lost together with the
    // closing quote. Count and Tail follow the label, so damage would show in them.
    for (const char* label : {"a//b", "//", "http://x/y // z"})
    {
        ScopedValue value(record);
        CStringParamDef::SetText(record->GetMemberData(value.Get(), 0), label);
        ParamStore<int32_t>(record->GetMemberData(value.Get(), 1), 5);
        CStringParamDef::SetText(record->GetMemberData(value.Get(), 2), "end");
        std::string text;
        WriteParameterText(record, value.Get(), text);
        ScopedValue back(record, m_Manager.ParseParameterText(record, text.c_str(), false));
        EXPECT_EQ(ParamLoad<int32_t>(record->GetMemberData(back.Get(), 1)), 5) << label;
        EXPECT_STREQ(CStringParamDef::GetText(record->GetMemberData(back.Get(), 2)), "end")
            << label;
    }
    // Outside quotes the marker still starts a comment, and a quote left open
    // ends with its line.
    ScopedValue commented(record, Read(record, "Count = 3 // Count = 4\r\n"
                                               "Label = \"open // still text\r\n"
                                               "// Tail = \"hidden\"\r\n"
                                               "Tail = \"shown\"\r\n"));
    // The 4 stands behind the marker and is not seen.
    EXPECT_EQ(ParamLoad<int32_t>(record->GetMemberData(commented.Get(), 1)), 3);
    // The hidden Tail comes first in the text. As the first of two equal keys wins, reading it
    // would give "hidden".
    EXPECT_STREQ(CStringParamDef::GetText(record->GetMemberData(commented.Get(), 2)), "shown");
}

// Out-of-range numbers are held at the ends of the float range, so that what is written afterwards
// is a plain decimal number that can be read again.
TEST_F(ParamText, NumbersBeyondTheFloatRangeReadAsTheLargestFloat)
{
    const CParamDef* number = Def("Number");
    const CParamDef* vector = Def("3DVector");
    const float kMax = std::numeric_limits<float>::max();
    const float kInf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const CParamDef* def;
        const char* text;
        // First float of the value; for the vector that is x, and its other parts are covered by
        // the text comparison.
        float first;
    } cases[] = {
        {number, "1e39", kMax},         {number, "-1e39", -kMax}, {number, "1e400", kMax},
        {number, "3.4028235e38", kMax}, {number, "1e-400", 0.0f}, {vector, "(1e39,2,-1e39)", kMax},
    };
    // 1e39 is too large for a float and 1e400 even for a double, yet both give the largest float.
    // In the other direction 1e-400 is too small and gives 0.
    for (const Case& c : cases)
    {
        ScopedValue value(c.def, Read(c.def, c.text));
        EXPECT_EQ(ParamLoad<float>(value.Get()), c.first) << c.text;
        // What is written reads back to the same text.
        const std::string written = ValueText(c.def, value.Get());
        ScopedValue back(c.def, Read(c.def, written.c_str()));
        EXPECT_EQ(ValueText(c.def, back.Get()), written) << c.text;
    }
    // Binary data may hold infinities and NaN: their text reads back to itself.
    for (const float stored : {kInf, -kInf, std::numeric_limits<float>::quiet_NaN()})
    {
        ScopedValue value(number);
        ParamStore(value.Get(), stored);
        const std::string written = ValueText(number, value.Get());
        ScopedValue back(number, Read(number, written.c_str()));
        // The word "inf" would read as 0, as LeafTexts shows, so an infinity is written with the
        // digits of the largest float and comes back as that, with its sign. NaN is written as 0.
        EXPECT_EQ(ParamLoad<float>(back.Get()),
                  std::isnan(stored) ? 0.0f : std::copysign(kMax, stored));
        EXPECT_EQ(ValueText(number, back.Get()), written);
    }
}

TEST_F(ParamText, NestingIsBounded)
{
    // The two definitions refer to each other, so one must exist before it is complete. The step
    // starts without types, the record takes it as a member, and then the type list is filled in,
    // before either is registered.
    auto* step = new CListPolyParamDef("TextStep", {});
    CMultiParamDef* nest = new CMultiParamDef("TextNest");
    nest->AddMember(step, "Next", nullptr, 0);
    step->m_Types = {{"Nest", nest}};
    ASSERT_TRUE(m_Manager.RegisterParamDef(step));
    ASSERT_TRUE(m_Manager.RegisterParamDef(nest));
    // The text of a Step value (the inside of its block): `depth` nested steps.
    auto text = [](int depth)
    {
        // For depth 1 this gives: type = "Nest" data = { Next = { type = "NULL" } }. The innermost
        // step names no type and ends the chain.
        std::string t;
        for (int i = 0; i < depth; ++i)
            t += "type = \"Nest\"\r\ndata = { Next = {\r\n";
        t += "type = \"NULL\"\r\n";
        for (int i = 0; i < depth; ++i)
            t += "} }\r\n";
        return t;
    };
    auto depthOf = [&](void* value)
    {
        int depth = 0;
        // Type 0 is Nest, and its data is a TextNest whose first member is the next step, so the
        // data pointer can be used directly as the next value. A step without a type has another
        // index and ends the loop.
        for (void* v = value; CPolyParamDef::GetTypeIndex(v) == 0; ++depth)
            v = CPolyParamDef::GetData(v);
        return depth;
    };
    // With a limit of 256 this is 255 typed steps plus the final NULL one, so 256 step values: the
    // deepest text that is read without loss.
    ScopedValue deep(step, Read(step, text(kMaxParamNesting - 1).c_str()));
    EXPECT_EQ(depthOf(deep.Get()), kMaxParamNesting - 1);
    // Deeper text keeps the levels that fit; the level past them reads as none.
    ScopedValue deeper(step, Read(step, text(kMaxParamNesting + 50).c_str()));
    // 306 levels are offered and 256 are kept; the step after them reads as having no type, and
    // the message below says so.
    EXPECT_EQ(depthOf(deeper.Get()), kMaxParamNesting);
    EXPECT_TRUE(m_Log.Contains("CPolyParamDef: TextStep text nests deeper than 256 levels; "
                               "reading none\n"));
}

// What the text reader takes at the deepest level it allows, and what it
// leaves of deeper text, is saved in binary and read back the same.
TEST_F(ParamText, TextAtTheNestingLimitReadsBackFromBinary)
{
    auto* shape = new CListPolyParamDef("Shape", {});
    CMultiParamDef* node = new CMultiParamDef("Node");
    node->AddMember(shape, "Child", nullptr, 0);
    // The same mutual reference as in the test above: the list of types can be filled once the
    // record exists.
    shape->m_Types = {{"Node", node}};
    ASSERT_TRUE(m_Manager.RegisterParamDef(shape));
    ASSERT_TRUE(m_Manager.RegisterParamDef(node));
    // A Shape of `depth` values, each a Node holding the next; the innermost
    // Node has no Child entry.
    auto text = [](int depth)
    {
        // Each level opens two braces, and the innermost has no Child. Depth 2 gives: Shape = {
        // type = "Node" data = { Child = { type = "Node" data = { } } } }.
        std::string t = "Shape = ";
        for (int i = 0; i < depth; ++i)
            t += i + 1 < depth ? "{ type = \"Node\" data = { Child = "
                               : "{ type = \"Node\" data = { ";
        for (int i = 0; i < depth; ++i)
            t += "} } ";
        return t;
    };
    // One below the limit, exactly at it, and 20 levels past it, where the text reader has already
    // cut the value.
    for (const int depth : {kMaxParamNesting - 1, kMaxParamNesting, kMaxParamNesting + 20})
    {
        void* value = nullptr;
        CParamDef* def = m_Manager.ParseAnyParameterText(text(depth).c_str(), value);
        ASSERT_EQ(def, shape) << depth;
        ScopedValue read(shape, value);
        CMemoryIOStream stream;
        // The last argument chooses the direction: true saves the value, false loads it. If the
        // binary form had a lower limit than the text reader, the deeper values would fail here.
        ASSERT_TRUE(shape->SerializeBinary(read.Get(), stream, true)) << depth;
        ScopedValue back(shape);
        CMemoryIOStream reading;
        reading.SetMemory(stream.GetMemory(), stream.GetSize(), false);
        EXPECT_TRUE(shape->SerializeBinary(back.Get(), reading, false)) << depth;
        // Comparing inside EXPECT_TRUE means that a failure does not print the two texts, which
        // are hundreds of levels deep.
        EXPECT_TRUE(ValueText(shape, back.Get()) == ValueText(shape, read.Get())) << depth;
    }
}

TEST_F(ParamText, EntriesAreKeysFollowedByEquals)
{
    // A value that spells a member's name is no key; a quote left open ends
    // with its line; a value runs up to the next key on its line.
    CEnumParamDef* kinds = new CEnumParamDef("Kinds");
    // The enum value Count has the same name as a member of the record. It is index 0, which is
    // also the default, and Other is 1.
    for (const char* name : {"Count", "Other"})
        kinds->AddValue(name);
    ASSERT_TRUE(m_Manager.RegisterParamDef(kinds));
    CMultiParamDef* record =
        Record("Keyed", {{"Kinds", "Kind"}, {"Integer", "Count"}, {"String", "Name"}});
    struct Case
    {
        const char* text;
        int32_t kind;
        int32_t count;
        const char* name;
    };
    // A word is a key if an equals sign follows it. In "Name = a b Count = 5" the name ends before
    // Count and keeps its trailing space. In "Count Name = 4 = 6" Count is no key, and the 4 is
    // one, which leaves nothing for Name. A value also does not reach over its line end, so "Name
    // =" is empty instead of taking "Count = 5" from the next line.
    const Case cases[] = {
        {"Kind = Count\r\nCount = 5\r\n", 0, 5, ""},
        {"Name = \"open\r\nCount = 5\r\n", 0, 5, "open"},
        {"Name = a b Count = 5 Kind = Other", 1, 5, "a b "},
        {"Name =\r\nCount = 5", 0, 5, ""},
        {"Name = \"x\" Count = 5 // Kind = Other", 0, 5, "x"},
        {"Count Name = 4 = 6", 0, 0, ""},
    };
    for (const Case& c : cases)
    {
        ScopedValue value(record, Read(record, c.text));
        EXPECT_EQ(value.At<int32_t>(record->GetMemberOffset(0)), c.kind) << c.text;
        EXPECT_EQ(value.At<int32_t>(record->GetMemberOffset(1)), c.count) << c.text;
        EXPECT_STREQ(ParamTextOf(ParamOffset(value.Get(), record->GetMemberOffset(2))), c.name)
            << c.text;
    }
}

TEST_F(ParamText, DataBeforeTypeAndElementsOutOfOrder)
{
    // Wait carries a number, while Halt has no data definition at all.
    auto* step = new CListPolyParamDef("OrderStep", {{"Wait", Def("Number")}, {"Halt", nullptr}});
    ASSERT_TRUE(m_Manager.RegisterParamDef(step));
    // How to read the data depends on the type, which comes later here, so the data has to wait
    // until the type is known.
    ScopedValue wait(step, Read(step, "data = 4\r\ntype = \"Wait\"\r\n"));
    ASSERT_EQ(CPolyParamDef::GetTypeIndex(wait.Get()), 0);
    EXPECT_EQ(ParamLoad<float>(CPolyParamDef::GetData(wait.Get())), 4.0f);
    // Of two data entries the first counts, although it stands before the type and the other after
    // it. The number is found inside the braces of the block.
    ScopedValue block(step, Read(step, "data = { 2 } type = \"Wait\" data = 3"));
    EXPECT_EQ(ParamLoad<float>(CPolyParamDef::GetData(block.Get())), 2.0f);

    auto* numbers = static_cast<CVectorParamDef*>(Def("NumberVector"));
    struct Case
    {
        const char* text;
        std::vector<float> elements;
    };
    // NumElements may come last, and a repeated Elem0 keeps its first value, 1 and not 9. In the
    // third text Elem5 lies outside the count of 3 and is ignored, while the missing Elem1 stays
    // 0. Without NumElements the vector is empty even if elements are given.
    const Case cases[] = {
        {"Elem1 = 2\r\nElem0 = 1\r\nNumElements = 2", {1, 2}},
        {"NumElements = 2\r\nElem0 = 1\r\nElem0 = 9\r\nElem1 = 2", {1, 2}},
        {"NumElements = 3 Elem2 = 3 Elem5 = 6 Elem0 = 1", {1, 0, 3}},
        {"Elem0 = 1", {}},
    };
    for (const Case& c : cases)
    {
        ScopedValue value(numbers, Read(numbers, c.text));
        std::vector<float> got;
        for (uint32_t i = 0; i < CVectorParamDef::GetCount(value.Get()); ++i)
            got.push_back(ParamLoad<float>(numbers->GetElement(value.Get(), i)));
        EXPECT_EQ(got, c.elements) << c.text;
    }
    TakeLog();
}

TEST_F(ParamText, DeepAndUnclosedBlocksReadInOnePass)
{
    // A thousand nested blocks of a self-nesting definition: the levels that
    // fit are read, the rest passed over, and what follows the nest still
    // counts. Unclosed blocks are reported outermost first.
    auto* step = new CListPolyParamDef("PassStep", {});
    CMultiParamDef* nest = new CMultiParamDef("PassNest");
    nest->AddMember(step, "Next", nullptr, 0);
    // Tail shows whether the reader found its way out of the nested blocks, since it is placed
    // after them.
    nest->AddMember(Def("Integer"), "Tail", nullptr, 0);
    step->m_Types = {{"Nest", nest}};
    ASSERT_TRUE(m_Manager.RegisterParamDef(step));
    ASSERT_TRUE(m_Manager.RegisterParamDef(nest));
    std::string text = "PassNest = { Next = {";
    for (int i = 0; i < 1000; ++i)
        text += " type = \"Nest\" data = { Next = {";
    for (int i = 0; i < 1000; ++i)
        text += " } }";
    // The first brace closes the outermost Next, so Tail belongs to the outermost record and not
    // to one of the nested ones.
    text += " }\r\nTail = 7\r\n}";
    ScopedValue value(nest, m_Manager.ParseParameterText(nest, text.c_str(), false));
    ASSERT_NE(value.Get(), nullptr);
    EXPECT_EQ(ParamLoad<int32_t>(nest->GetMemberData(value.Get(), 1)), 7);
    // The nest is far deeper than the limit; whatever it logged must be gone before the exact
    // comparison of the log below.
    TakeLog();

    ScopedValue open(nest,
                     m_Manager.ParseParameterText(
                         nest, "PassNest = { Next = { type = \"Nest\" data = { Tail = 3", false));
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Missing End Bracket on Identifier: PassNest\n",
                                                   "Missing End Bracket on Identifier: Next\n",
                                                   "Missing End Bracket on Identifier: data\n"}));
    // Data cut off by the end of the text still counts: the inner record exists and has its Tail,
    // although none of the three blocks was closed.
    void* inner = CPolyParamDef::GetData(nest->GetMemberData(open.Get(), 0));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(ParamLoad<int32_t>(nest->GetMemberData(inner, 1)), 3);
}

// Reads a parameter and also reports the first piece of the text that would be lost if the value
// were written out again: a comment, an unused entry, stray text or a block left open.
TEST_F(ParamText, AWholeReadNamesTheFirstPlaceNoDefinitionTook)
{
    CMultiParamDef* outer = Record("Kept", {{"CurveBits", "Curve"}, {"IntegerVector", "Ids"}});
    auto* step = new CListPolyParamDef("KeptStep", {{"Wait", Def("Number")}});
    ASSERT_TRUE(m_Manager.RegisterParamDef(step));
    ScopedValue written(outer);
    static_cast<CVectorParamDef*>(Def("IntegerVector"))
        ->InsertElement(outer->GetMemberData(written.Get(), 1), 0);
    std::string text;
    ASSERT_TRUE(WriteParameterText(outer, written.Get(), text));

    using Kind = ParamTextLeftOver::Kind;
    struct Case
    {
        std::string text;
        Kind kind;
        // Counted from 1 at the start of the whole text; 0 if nothing is left over.
        uint32_t line;
        // The word found at that place; empty for an open block, where there is none to name.
        const char* word;
    };
    const std::string head = "Kept = {\r\n\tCurve = {\r\n\t\tIsPeriodic = true\r\n";
    const Case cases[] = {
        {text, Kind::kNone, 0, ""},
        {"Kept = { Curve = { Amplitude = 2 } }", Kind::kNone, 0, ""},
        {"Kept = { Curve = { Amplitude = \"http://x\" } }", Kind::kNone, 0, ""},
        {"// made by hand\r\n" + text, Kind::kComment, 1, "//"},
        {head + "\t\tAmplitude = 2 // half of four\r\n\t}\r\n}", Kind::kComment, 4, "//"},
        {head + "\t}\r\n\tMyNote = \"keep this\"\r\n}", Kind::kEntry, 5, "MyNote"},
        {head + "\t\tIsPeriodic = false\r\n\t}\r\n}", Kind::kEntry, 4, "IsPeriodic"},
        {head + "\t}\r\n\tIds = { NumElements = 1\r\nElem0 = 4\r\nElem1 = 5 }\r\n}", Kind::kEntry,
         7, "Elem1"},
        {head + "\t\tstray words\r\n\t}\r\n}", Kind::kText, 4, "stray"},
        {head + "\t}\r\n\t{ 1 }\r\n}", Kind::kText, 5, "{"},
        // Cut off: named by its last line of text.
        {head + "\t\tAmplitude = 2\r\n\r\n", Kind::kUnclosed, 4, ""},
        {text + "Kept = {}\r\n", Kind::kEntry, 12, "Kept"},
        {"Before = 1\r\n" + text, Kind::kEntry, 1, "Before"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        ScopedValue value(outer);
        ParamTextLeftOver left;
        // True just says that an entry of the type was found and read. Whether something was left
        // over has to be asked of the last argument.
        EXPECT_TRUE(m_Manager.ReadParameterTextWhole(outer, value.Get(), c.text.c_str(), left));
        EXPECT_EQ(left.kind, c.kind);
        EXPECT_EQ(left.line, c.line);
        EXPECT_EQ(left.word, c.word);
        EXPECT_EQ(left.IsWhole(), c.kind == Kind::kNone);
    }
    TakeLog();

    // Data before its type is read once the type is known: nothing is left.
    ScopedValue wait(step);
    ParamTextLeftOver left;
    EXPECT_TRUE(m_Manager.ReadParameterTextWhole(
        step, wait.Get(), "KeptStep = { data = 4\r\ntype = \"Wait\" }", left));
    EXPECT_TRUE(left.IsWhole()) << left.Describe();
    EXPECT_EQ(ParamLoad<float>(CPolyParamDef::GetData(wait.Get())), 4.0f);
    // Data of a type that does not exist is not.
    EXPECT_TRUE(m_Manager.ReadParameterTextWhole(
        step, wait.Get(), "KeptStep = { type = \"Sleep\"\r\ndata = 4 }", left));
    EXPECT_EQ(left.kind, Kind::kEntry);
    EXPECT_EQ(left.line, 2u);

    // No entry of the type: false, the value untouched.
    ParamStore(outer->GetMemberData(written.Get(), 0), int32_t(1));
    EXPECT_FALSE(m_Manager.ReadParameterTextWhole(outer, written.Get(), "Other = 1", left));
    EXPECT_EQ(ParamLoad<int32_t>(outer->GetMemberData(written.Get(), 0)), 1);
    // The left-over is filled in even though the call returned false: the foreign entry is itself
    // text that no definition took.
    EXPECT_EQ(left.kind, Kind::kEntry);
}
