/*
 * Checks the polymorphic parameters, whose value is a type index plus the data of that type, and
 * the lookup of a sound's line in a list. Script, Predicate, Function and ParticleMod are all used
 * through CPolyParamDef but differ in what a new value is and in what an unknown type name reads
 * as. The fixture registers the function curve definitions on top of what ParamTest sets up.
 * TakeLog hands over the log lines gathered so far, so a test empties the log before the step it
 * watches.
 */
#include "assets/FunctionNodeParamDef.h"
#include "assets/ParticleModParamDef.h"
#include "assets/SoundParamDef.h"
#include "tests/assets/ParamTestSupport.h"

#include <gtest/gtest.h>

using namespace param_test;

namespace
{
class PolyParam : public ParamTest
{
protected:
    PolyParam() { EXPECT_TRUE(RegisterFunctionCurveDefs(m_Manager)); }

    // Returns a new value that the caller has to own; the test below puts it in a ScopedValue.
    void* ReadText(const CParamDef* def, const char* text)
    {
        void* value = def->CreateValue();
        def->ReadValueText(value, text);
        return value;
    }
};

TEST_F(PolyParam, NamesThatNoTypeCarriesReadAsNone)
{
    auto* script = static_cast<CPolyParamDef*>(Def("Script"));
    // Drops what was logged during setup, so that the check further down sees only the parsing of
    // "NULL".
    TakeLog();
    ScopedValue none(script);
    std::string text;
    script->WriteValueText(none.Get(), text, 0);
    EXPECT_EQ(text, "{\r\n\ttype = \"NULL\"\r\n}");
    ScopedValue back(script,
                     m_Manager.ParseParameterText(script, ("Script = " + text).c_str(), false));
    EXPECT_EQ(CPolyParamDef::GetTypeIndex(back.Get()), -1);
    EXPECT_EQ(CPolyParamDef::GetData(back.Get()), nullptr);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{});

    struct Case
    {
        const char* def;
        int32_t type; // what the value reads as
    };
    // Predicate falls back to index 0, the others to -1, and in each case the data stays null
    // though the text gives "data = 3".
    for (const Case& c : {Case{"Script", -1}, Case{"Predicate", 0}, Case{"ParticleMod", -1}})
    {
        ScopedValue value(Def(c.def), ReadText(Def(c.def), "type = \"Missing\"\r\ndata = 3"));
        EXPECT_EQ(CPolyParamDef::GetTypeIndex(value.Get()), c.type) << c.def;
        EXPECT_EQ(CPolyParamDef::GetData(value.Get()), nullptr) << c.def;
        const std::vector<std::string> log = TakeLog();
        ASSERT_EQ(log.size(), 1u) << c.def;
        EXPECT_EQ(log[0], std::string("Polymorphic ") + c.def + " Parameter Missing not found!\n");
    }
}

TEST_F(PolyParam, NewValuesOfEachKind)
{
    auto* predicate = static_cast<CPolyParamDef*>(Def("Predicate"));
    ScopedValue always(predicate);
    EXPECT_EQ(CPolyParamDef::GetTypeIndex(always.Get()), 1);
    EXPECT_EQ(CPolyParamDef::GetData(always.Get()), nullptr);
    for (const char* name : {"Script", "ParticleMod"})
    {
        ScopedValue none(Def(name));
        EXPECT_EQ(CPolyParamDef::GetTypeIndex(none.Get()), -1) << name;
    }

    // A function node always names a kind: a new one is the constant 0,
    // shown to the editor as the number itself.
    auto* function = static_cast<CPolyParamDef*>(Def("Function"));
    ScopedValue constant(function);
    EXPECT_EQ(CPolyParamDef::GetTypeIndex(constant.Get()), CFunctionNodeParamDef::kConstant);
    ASSERT_NE(CPolyParamDef::GetData(constant.Get()), nullptr);
    EXPECT_EQ(function->GetNumMembers(constant.Get()), 1u);
    EXPECT_EQ(function->GetMemberDef(constant.Get(), 0), Def("Number"));
    EXPECT_EQ(function->GetMemberData(constant.Get(), 0), CPolyParamDef::GetData(constant.Get()));
    // The constant ignores its argument, so inputs far apart give the same 0.
    for (float x : {-5.0f, 0.0f, 1e6f})
        EXPECT_EQ(EvaluateFunctionNode(constant.Get(), x), 0.0f);

    // A curve shows its seven members, one of them hidden from the editor.
    function->SetType(constant.Get(), CFunctionNodeParamDef::kCurve);
    ASSERT_EQ(function->GetNumMembers(constant.Get()), 7u);
    int visible = 0;
    // A member with flags 0 is one the editor shows; the comparison adds 1 for each of them.
    for (uint32_t i = 0; i < 7; ++i)
        visible += function->GetMemberFlags(constant.Get(), i) == 0;
    EXPECT_EQ(visible, 6);
    EXPECT_EQ(DisplayText(function, constant.Get()), "CurveFunction");
}

TEST_F(PolyParam, FunctionKindsByName)
{
    auto* function = static_cast<CPolyParamDef*>(Def("Function"));
    EXPECT_EQ(function->GetNumTypes(), 6);
    EXPECT_EQ(function->FindType("divide2functions"), CFunctionNodeParamDef::kDivide);
    EXPECT_EQ(function->FindType("NULL"), -1);
    EXPECT_STREQ(GetFunctionNodeKindName(-1), "NULL");
    EXPECT_STREQ(function->GetTypeListName(3), "Subtract2Functions");
    EXPECT_EQ(function->GetTypeDef(2), Def("FunctionBranch"));
    EXPECT_EQ(function->GetTypeDef(5), Def("FunctionBranch"));
    EXPECT_EQ(function->GetTypeDef(6), nullptr);
    EXPECT_FALSE(function->AllowsNone());
    EXPECT_FALSE(function->HasCategories());
}
} // namespace

TEST_F(PolyParam, ParticleModuleCategoriesAndColours)
{
    // 0x08 makes a Generator and wins over 0x04, as 0x0C shows; 0x04 alone makes a Renderer, and
    // 0x00 and 0x03 leave a Modifier.
    static const uint32_t kFlags[] = {0x08, 0x04, 0x0C, 0x00, 0x03};
    // Holds the count, definition, name and flags functions, in that order. The flags function
    // indexes kFlags directly, so an index has to be held against the count before it is called.
    static const CParticleModParamDef::TypeList kTypes = {
        [] { return int32_t(std::size(kFlags)); }, [](int32_t) -> CParamDef* { return nullptr; },
        [](int32_t) { return "Module"; }, [](int32_t i) { return kFlags[i]; }};
    CParticleModParamDef::SetLookupFunctions(&kTypes);
    auto* modules = static_cast<CParticleModParamDef*>(Def("ParticleMod"));
    struct Case
    {
        int32_t index;
        const char* category;
        uint32_t color; // 0xAARRGGBB
    };
    // Index 5 is one past the list and -1 is no type; both come out as Modifier.
    for (const Case& c : {Case{0, "Generator", 0xFF800000u}, Case{1, "Renderer", 0xFF008000u},
                          Case{2, "Generator", 0xFF800000u}, Case{3, "Modifier", 0xFF000080u},
                          Case{4, "Modifier", 0xFF000080u}, Case{5, "Modifier", 0xFF000080u},
                          Case{-1, "Modifier", 0xFF000080u}})
    {
        CColor out = {};
        EXPECT_STREQ(modules->GetTypeCategory(c.index), c.category) << c.index;
        EXPECT_EQ(modules->GetTypeColor(out, c.index).GetWord(), c.color) << c.index;
        EXPECT_EQ(out.GetWord(), c.color) << c.index;
    }
    // The functions are set for the whole class, so they are taken out again for the tests that
    // follow.
    CParticleModParamDef::SetLookupFunctions(nullptr);
}

TEST(SoundParam, IndexOfSoundIsTheFirstLineOrZero)
{
    // 7 stands at 1 and 3, and the first place wins. 0 is both the place of -1 and the answer for
    // a sound that is not in the list, so a result of 0 does not prove a match.
    const std::vector<int32_t> sounds = {-1, 7, 3, 7};
    EXPECT_EQ(CSoundParamDef::IndexOfSound(sounds, 7), 1);
    EXPECT_EQ(CSoundParamDef::IndexOfSound(sounds, 3), 2);
    EXPECT_EQ(CSoundParamDef::IndexOfSound(sounds, -1), 0);
    EXPECT_EQ(CSoundParamDef::IndexOfSound(sounds, 99), 0);
    EXPECT_EQ(CSoundParamDef::IndexOfSound({}, 7), 0);
}
