/*
 * Checks the plain parameter types: the bytes a value takes, its default, its display and written
 * texts, parsing and ordering. Most tests look a definition up by name, let a ScopedValue hold a
 * value of it, and run a table of cases through ReadValueText, ValueText and DisplayText. The
 * enumeration and the limited numbers are built on the stack instead, declared before the values
 * that use them. Values are raw memory, so ParamStore and At must be used with the C++ type that
 * the definition stores.
 */
#include "assets/BoxParamDef.h"
#include "assets/ColorParamDef.h"
#include "assets/EnumParamDef.h"
#include "assets/LimitNumberParamDef.h"
#include "assets/PathParamDef.h"
#include "assets/SoundParamDef.h"
#include "assets/StringParamDef.h"
#include "core/math/Box.h"
#include "platform/Audio.h"
#include "sound/SoundManDX8.h"
#include "tests/assets/ParamTestSupport.h"

#include <gtest/gtest.h>

#include <strings.h>

using namespace param_test;

namespace
{
using ParamValueTypes = ParamTest;

// A sound manager that knows two cues.
class CNamedSounds : public CSoundManDX8
{
public:
    CNamedSounds() : CSoundManDX8(nullptr, std::unique_ptr<platform::AudioDevice>()) {}
    const char* GetCueName(int32_t id) override
    {
        return id == 0x10002 ? "DoorSlam" : (id == 0x20000 ? "Crowd" : nullptr);
    }
    int32_t FindCue(const char* name) override
    {
        // Letter case is ignored here, while GetCueName gives back one fixed spelling, so a value
        // read from "doorslam" is written as "DoorSlam".
        if (strcasecmp(name, "DoorSlam") == 0)
            return 0x10002;
        return strcasecmp(name, "Crowd") == 0 ? 0x20000 : -1;
    }
};
} // namespace

TEST_F(ParamValueTypes, DefaultsSizesDisplayTextsAndPanels)
{
    // String, file and path values take the size of one pointer, Script and NumberVector 4 bytes
    // more, so the sizes below are given in terms of this constant.
    const uint32_t p = CParamDef::kPointerSize;
    struct Case
    {
        const char* name;
        uint32_t size;
        const char* display;
        const char* panel;
    };
    const Case cases[] = {
        {"Boolean", 4, "false", "BooleanEdit"},
        {"Integer", 4, "0", "SingleValue"},
        {"Number", 4, "0.000", "SingleValue"},
        {"String", p, "", "SingleValue"},
        {"StringTableID", p, "Not Found!", "SingleValue"},
        {"File", p, "", "File"},
        {"2DVector", 8, "(0.00,0.00)", "4DVectorEdit"},
        {"3DVector", 12, "(0.00,0.00,0.00)", "3DVectorEdit"},
        {"4DVector", 16, "(0.00,0.00,0.00,0.00)", "4DVectorEdit"},
        {"Orientation", 48, "P(0.00,0.00,0.00), F(1.00,0.00,0.00)", "OrientationEdit"},
        {"Box", 24, "(0.00,0.00,0.00), Dims(1.00,1.00,1.00)", "BoxEdit"},
        {"Path", p, "NULL", "PathEdit"},
        {"Sound", 4, "Invalid Sound", "EnumEdit"},
        {"Color", 4, "#FFFFFF a=255", "ColorEdit"},
        {"Script", 4 + p, "NULL", "EnumEdit"},
        {"NumberVector", 4 + p, "Number Vector, Count = 0", "VectorEdit"},
    };
    for (const Case& c : cases)
    {
        const CParamDef* def = Def(c.name);
        EXPECT_EQ(def->GetDataSize(), c.size) << c.name;
        ScopedValue value(def);
        EXPECT_EQ(DisplayText(def, value.Get()), c.display) << c.name;
        EXPECT_STREQ(def->GetEditorPanelName(), c.panel) << c.name;
        EXPECT_EQ(def->GetNumMembers(value.Get()), 0u) << c.name;
        EXPECT_EQ(def->GetDescription(value.Get()), nullptr) << c.name;
    }
    // The text stored by default differs from the one displayed for it, which is "Not Found!" in
    // the table above.
    ScopedValue translated(Def("StringTableID"));
    EXPECT_STREQ(CStringParamDef::GetText(translated.Get()), "TableIDNotSet");
    ScopedValue sound(Def("Sound"));
    EXPECT_EQ(sound.At<int32_t>(0), -1);
}

TEST_F(ParamValueTypes, BoxAndColourDisplayTexts)
{
    const CParamDef* boxDef = Def("Box");
    ScopedValue box(boxDef);
    // Corners (0,0,0) and (2,4,6) are shown as centre and extent: (0+2)/2 = 1, (0+4)/2 = 2,
    // (0+6)/2 = 3, with dimensions 2, 4 and 6.
    ParamStore(box.Get(), CBox{{0, 0, 0}, {2, 4, 6}});
    EXPECT_EQ(DisplayText(boxDef, box.Get()), "(1.00,2.00,3.00), Dims(2.00,4.00,6.00)");

    const CParamDef* colorDef = Def("Color");
    struct Case
    {
        uint32_t word;
        const char* display;
        const char* written;
    };
    // Alpha is the top byte and is shown in decimal, padded to three digits. The written form is
    // the same word as a signed 32-bit number: 0x80FF0000 is 2164195328, which less 4294967296
    // gives -2130771968.
    const Case cases[] = {
        {0xFFFFFFFFu, "#FFFFFF a=255", "-1"},
        {0x07123456u, "#123456 a=007", "118633558"},
        {0x00000000u, "#000000 a=000", "0"},
        {0x80FF0000u, "#FF0000 a=128", "-2130771968"},
    };
    for (const Case& c : cases)
    {
        ScopedValue color(colorDef);
        ParamStore(color.Get(), c.word);
        EXPECT_EQ(DisplayText(colorDef, color.Get()), c.display);
        EXPECT_EQ(ValueText(colorDef, color.Get()), c.written);
        ScopedValue back(colorDef);
        colorDef->ReadValueText(back.Get(), c.written);
        EXPECT_EQ(back.At<uint32_t>(0), c.word);
    }
}

TEST_F(ParamValueTypes, EnumerationReadsWholeNamesIgnoringCase)
{
    CEnumParamDef letters("Letters");
    letters.AddValue("A");
    letters.AddValue("B");
    EXPECT_EQ(letters.GetTypeCode(), CParamDef::kTypeEnum);
    EXPECT_STREQ(letters.GetTypeName(), "Letters");
    struct Case
    {
        const char* text;
        int32_t index;
    };
    // Only the whole name matches, so a space before or after it, or a trailing comment, gives -1,
    // as do an unknown name and an empty text.
    const Case cases[] = {{"b", 1}, {"A", 0},   {"C", -1},      {"INVALID", -1},
                          {"", -1}, {"B ", -1}, {"B // x", -1}, {" B", -1}};
    for (const Case& c : cases)
    {
        ScopedValue value(&letters);
        letters.ReadValueText(value.Get(), c.text);
        EXPECT_EQ(value.At<int32_t>(0), c.index) << '"' << c.text << '"';
    }
    ScopedValue invalid(&letters);
    ParamStore<int32_t>(invalid.Get(), -1);
    EXPECT_EQ(ValueText(&letters, invalid.Get()), "INVALID");
    EXPECT_EQ(DisplayText(&letters, invalid.Get()), "INVALID");
    // One past the last of the two names: an index out of range is written like -1.
    ParamStore<int32_t>(invalid.Get(), 2);
    EXPECT_EQ(ValueText(&letters, invalid.Get()), "INVALID");

    // A real name "INVALID" reads as that name.
    letters.AddValue("Invalid");
    // The third name has index 2, so a match among the names has to win over the reading of this
    // text as no value.
    ScopedValue named(&letters);
    letters.ReadValueText(named.Get(), "INVALID");
    EXPECT_EQ(named.At<int32_t>(0), 2);
}

TEST_F(ParamValueTypes, LimitedNumbersStayWithinTheirLimits)
{
    struct Case
    {
        float minimum, maximum;
        float byDefault;
        const char* text;
        float read;
    };
    // The default is the number in the range nearest to 0: 0 for 0..1, 2 for 2..5 and -1 for
    // -5..-1. A number outside the range ends at the nearer limit, and 1e300, too large for a
    // float, still gives the maximum.
    const Case cases[] = {
        {0.0f, 1.0f, 0.0f, "1.5", 1.0f},   {0.0f, 1.0f, 0.0f, "-2", 0.0f},
        {0.0f, 1.0f, 0.0f, "0.25", 0.25f}, {2.0f, 5.0f, 2.0f, "3", 3.0f},
        {-5.0f, -1.0f, -1.0f, "0", -1.0f}, {-5.0f, -1.0f, -1.0f, "-9", -5.0f},
        {0.0f, 1.0f, 0.0f, "junk", 0.0f},  {0.0f, 1.0f, 0.0f, "1e300", 1.0f},
    };
    for (const Case& c : cases)
    {
        CLimitNumberParamDef limited(c.minimum, c.maximum);
        EXPECT_STREQ(limited.GetTypeName(), "Number");
        EXPECT_EQ(limited.GetTypeCode(), CParamDef::kTypeNumber);
        ScopedValue value(&limited);
        EXPECT_EQ(value.At<float>(0), c.byDefault) << c.text;
        limited.ReadValueText(value.Get(), c.text);
        EXPECT_EQ(value.At<float>(0), c.read) << c.text;
    }
}

TEST_F(ParamValueTypes, LeafComparisons)
{
    struct Case
    {
        const char* type;
        const char* a;
        const char* b;
        int order; // the sign
    };
    // Strings and file names compare without case: "data/B.mesh" sorts after "data/a.mesh",
    // although the byte 'B' is less than 'a'. The Boolean and vector rows differ in value and
    // still compare equal. The extreme integers are there because a plain 32-bit subtraction would
    // overflow and could give the wrong sign.
    const Case cases[] = {
        {"String", "Door", "dOOR", 0},
        {"String", "apple", "Banana", -1},
        {"File", "data/B.mesh", "data/a.mesh", 1},
        {"Number", "1.0", "1.5", -1},
        {"Number", "2", "2", 0},
        {"Boolean", "true", "false", 0},
        {"Integer", "-2147483648", "2147483647", -1},
        {"Integer", "2147483647", "-2147483648", 1},
        {"3DVector", "(1,2,3)", "(4,5,6)", 0},
    };
    for (const Case& c : cases)
    {
        const CParamDef* def = Def(c.type);
        ScopedValue a(def), b(def);
        def->ReadValueText(a.Get(), c.a);
        def->ReadValueText(b.Get(), c.b);
        const int order = def->Compare(a.Get(), b.Get(), nullptr);
        EXPECT_EQ((order > 0) - (order < 0), c.order) << c.type << ' ' << c.a << ' ' << c.b;
    }
    ScopedValue one(Def("Number")), other(Def("Number"));
    ParamStore(one.Get(), 1.0f);
    ParamStore(other.Get(), 1.5f);
    // The difference is -0.5, which cast to int would be 0, so a result of -1 needs a real
    // comparison.
    EXPECT_EQ(Def("Number")->Compare(one.Get(), other.Get(), nullptr), -1);
}

TEST_F(ParamValueTypes, PathsNamedNullAreNone)
{
    const CParamDef* path = Def("Path");
    for (const char* text : {"NULL", "null", "NuLl", "", "SomePath"})
    {
        ScopedValue value(path);
        path->ReadValueText(value.Get(), text);
        EXPECT_EQ(CPathParamDef::GetPath(value.Get()), nullptr) << text;
        EXPECT_EQ(ValueText(path, value.Get()), "NULL");
    }
}

TEST_F(ParamValueTypes, SoundsAreStoredByName)
{
    const CParamDef* sound = Def("Sound");
    // The definition is not handed this object, yet finds the cues through it, so it has to exist
    // before the first text is read.
    CNamedSounds sounds;
    ScopedValue value(sound);
    sound->ReadValueText(value.Get(), "doorslam");
    EXPECT_EQ(value.At<int32_t>(0), 0x10002);
    EXPECT_EQ(ValueText(sound, value.Get()), "DoorSlam");
    EXPECT_EQ(DisplayText(sound, value.Get()), "DoorSlam");
    // The trailing space is part of the name that is looked up, so no cue matches.
    sound->ReadValueText(value.Get(), "Crowd ");
    EXPECT_EQ(value.At<int32_t>(0), -1);
    EXPECT_EQ(ValueText(sound, value.Get()), "Invalid Sound");

    // Binary: by name, looked up again when read.
    ParamStore<int32_t>(value.Get(), 0x20000);
    const std::vector<uint8_t> bytes = WriteBinary(const_cast<CParamDef*>(sound), value.Get());
    CMemoryIOStream stream;
    stream.SetMemory(bytes.data(), static_cast<int>(bytes.size()), false);
    CParamDef* def = nullptr;
    void* read = nullptr;
    ASSERT_TRUE(m_Manager.SerializeParameter(stream, false, def, read));
    // SerializeParameter made the value and chose its definition from the bytes; the ScopedValue
    // takes both over.
    ScopedValue owned(def, read);
    EXPECT_EQ(owned.At<int32_t>(0), 0x20000);
}

TEST_F(ParamValueTypes, StringTableIdsTranslateOutsideTheEditor)
{
    const CParamDef* id = Def("StringTableID");
    ScopedValue value(id);
    // No world, no table: every entry is missing.
    id->ReadValueText(value.Get(), "ID_TITLE");
    EXPECT_STREQ(CStringParamDef::GetText(value.Get()), "String Entry Not Found!");
    // The missing-entry text has replaced the ID in the value itself, so writing it out gives that
    // text, in quotes, and no longer "ID_TITLE".
    EXPECT_EQ(ValueText(id, value.Get()), "\"String Entry Not Found!\"");
    // Inside the editor the IDs are kept (tests/editors/).
}
