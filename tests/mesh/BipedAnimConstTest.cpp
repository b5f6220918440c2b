// The biped constants record: its registered definition, what a text of it
// unpacks to, and clean refusals of broken or foreign texts.

#include "mesh/BipedAnimConst.h"
#include "assets/MultiParamDef.h"
#include "assets/ParamManager.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Gives each test its own parameter manager, installed as the global one, with the biped constants
// definition already registered in it. Read takes the whole path from text, through a parsed raw
// value, to a filled BipedAnimConst.
class BipedAnimConstTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: GetBipedAnimConstDef takes no manager, so the one its records land in
        // has to be installed first, with the basic types their fields are built from already
        // known.
        m_Manager.RegisterBasicTypes();
        SetParamManager(&m_Manager);
        m_pDef = GetBipedAnimConstDef();
        ASSERT_NE(m_pDef, nullptr);
    }
    // The manager is a member and dies with the fixture, so the global pointer is cleared before
    // it can dangle.
    void TearDown() override { SetParamManager(nullptr); }

    // Parses text; true with out filled when it is a BipedAnimConst.
    bool Read(const std::string& text, BipedAnimConst& out)
    {
        void* value = nullptr;
        // The parser returns the definition that the text named and hands back a raw value laid
        // out for it. This caller owns that value and has to free it through the same definition.
        CParamDef* def = m_Manager.ParseAnyParameterText(text.c_str(), value);
        if (!def)
            return false;
        // Unpacking comes before the delete because it reads from the raw value. Foreign texts get
        // this far too: they parse under their own definition and are turned down here, yet their
        // value still has to be freed.
        const bool read = ReadBipedAnimConst(def, value, out);
        def->DeleteValue(value);
        return read;
    }

    CParamManager m_Manager;
    CParamDef* m_pDef = nullptr;
};

// Every expected number in the round-trip test comes from this text, so the two must change
// together. The key WalkCylces is spelled as the record's field is.
const char* const kWalkerText = R"(BipedAnimConst = {
    MixLevels = {
        NumElements = 1
        Elem0 = {
            HeaderName = "stand"
            WalkCylces = {
                NumElements = 3
                Elem0 = { SequenceName = "walk_back" Speed = -1 }
                Elem1 = { SequenceName = "idle" Speed = 0 }
                Elem2 = { SequenceName = "walk" Speed = 2 }
            }
            MinIdleTriggerTime = 1
            MaxIdleTriggerTime = 3
            CustomIdles = { NumElements = 1 Elem0 = { CustomIndex = 1 Weight = 2 } }
            MaxBlendAcceleration = 2
            BlendClampPercent = 0.5
            MaxSpineTilt = 0.7
            TwistAxis = (0,0,1)
            TiltAxis = (0,1,0)
        }
    }
    MaxLevelBlendSpeed = 4
    TorsoNodes = { NumElements = 2 Elem0 = "spine" Elem1 = "neck" }
    PhysicsStateToBipedLevelMap = { NumElements = 3 Elem0 = 0 Elem1 = 0 Elem2 = 3 }
    CustomSequences = {
        NumElements = 2
        Elem0 = { SequenceName = "Jump"
            MultiSequenceMode = Random_Once
        }
        Elem1 = { SequenceName = "wave" MixInOutBlend = true BlendTime = 0.5
            MultiSequenceMode = Simultaneous_Parts
        }
    }
}
)";
} // namespace

TEST_F(BipedAnimConstTest, RegistersItsRecordsOnceWithBlendTimeDefault)
{
    // A second request returns the same definition, so callers may compare definitions by pointer,
    // as the round-trip test does.
    EXPECT_EQ(GetBipedAnimConstDef(), m_pDef);
    for (const char* name :
         {"WalkCycleConst", "WalkCycleConstVector", "CustomIdleEntry", "CustomIdleEntryVector",
          "MixLevelConst", "MixLevelConstVector", "MultiSequenceModeEnum", "CustomSequenceConst",
          "CustomSequenceConstVector"})
        EXPECT_NE(m_Manager.FindParamDef(name), nullptr) << name;
    // The entry gives just a name, so the other fields show what unpacking yields for keys left
    // out: a blend time of 0.2 and mode 0.
    BipedAnimConst read;
    ASSERT_TRUE(Read("BipedAnimConst = { CustomSequences = { NumElements = 1 Elem0 = { "
                     "SequenceName = \"a\" } } }",
                     read));
    ASSERT_EQ(read.CustomSequences.size(), 1u);
    EXPECT_FLOAT_EQ(read.CustomSequences[0].BlendTime, 0.2f);
    EXPECT_EQ(read.CustomSequences[0].MultiSequenceMode, 0);
}

TEST_F(BipedAnimConstTest, TextUnpacksAndWritesBackTheSame)
{
    BipedAnimConst c;
    ASSERT_TRUE(Read(kWalkerText, c));
    ASSERT_EQ(c.MixLevels.size(), 1u);
    const MixLevelConst& level = c.MixLevels[0];
    EXPECT_EQ(level.HeaderName, "stand");
    ASSERT_EQ(level.WalkCylces.size(), 3u);
    EXPECT_EQ(level.WalkCylces[2].SequenceName, "walk");
    EXPECT_FLOAT_EQ(level.WalkCylces[0].Speed, -1.0f);
    ASSERT_EQ(level.CustomIdles.size(), 1u);
    EXPECT_EQ(level.CustomIdles[0].CustomIndex, 1);
    EXPECT_FLOAT_EQ(level.CustomIdles[0].Weight, 2.0f);
    EXPECT_FLOAT_EQ(level.BlendClampPercent, 0.5f);
    EXPECT_FLOAT_EQ(level.TwistAxis.z, 1.0f);
    EXPECT_FLOAT_EQ(level.TiltAxis.y, 1.0f);
    EXPECT_FLOAT_EQ(c.MaxLevelBlendSpeed, 4.0f);
    EXPECT_EQ(c.TorsoNodes, (std::vector<std::string>{"spine", "neck"}));
    EXPECT_EQ(c.PhysicsStateToBipedLevelMap, (std::vector<int32_t>{0, 0, 3}));
    ASSERT_EQ(c.CustomSequences.size(), 2u);
    // Mode names unpack to their enum numbers: Random_Once to 1 here and Simultaneous_Parts to 3
    // below.
    EXPECT_EQ(c.CustomSequences[0].MultiSequenceMode, 1);
    EXPECT_TRUE(c.CustomSequences[1].MixInOutBlend);
    EXPECT_EQ(c.CustomSequences[1].MultiSequenceMode, 3);
    EXPECT_FLOAT_EQ(c.CustomSequences[1].BlendTime, 0.5f);
    // The lookup ignores case, so "JUMP" finds the entry written "Jump". An unknown name and an
    // empty one both give -1.
    EXPECT_EQ(c.FindCustomSequence("JUMP"), 0);
    EXPECT_EQ(c.FindCustomSequence("Wave"), 1);
    EXPECT_EQ(c.FindCustomSequence("run"), -1);
    EXPECT_EQ(c.FindCustomSequence(""), -1);

    void* value = nullptr;
    // Read frees the raw value it parses, so the text is parsed again here to have one that
    // WriteParameterText can turn back into text.
    ASSERT_EQ(m_Manager.ParseAnyParameterText(kWalkerText, value), m_pDef);
    std::string written;
    WriteParameterText(m_pDef, value, written);
    m_pDef->DeleteValue(value);
    BipedAnimConst again;
    // The written text goes through the same reader. Its layout may differ from the source, so
    // values are compared, not strings.
    ASSERT_TRUE(Read(written, again));
    EXPECT_EQ(again.MixLevels[0].WalkCylces.size(), 3u);
    EXPECT_EQ(again.CustomSequences[1].SequenceName, "wave");
}

// Each broken or foreign text gives no constants (or, for a bad mode name,
// the plain mode) without a fault.
TEST_F(BipedAnimConstTest, BrokenAndForeignTextsAreRefusedCleanly)
{
    struct Case
    {
        const char* text;
        bool reads;
    };
    // The refused texts are empty or name something other than BipedAnimConst. Once that name is
    // recognised, a text that breaks off, has a value of the wrong kind or closes too many braces
    // still reads.
    const Case cases[] = {
        {"", false},
        {"BipedAnimConstX = { }", false},
        {"CustomSequenceConst = { SequenceName = \"a\" }", false},
        {"MixLevelConst = { HeaderName = \"stand\" }", false},
        {"Number = 3", false},
        {"BipedAnimConst", true},
        {"BipedAnimConst = {", true},
        {"BipedAnimConst = { MixLevels = { NumElements = 1 Elem0 = { WalkCylces = { NumElements = "
         "9 Elem0 = { Speed = ",
         true},
        {"BipedAnimConst = { MixLevels = 7 TorsoNodes = { \"unterminated } }", true},
        {"BipedAnimConst = { CustomSequences = { NumElements = 1 Elem0 = { MultiSequenceMode = "
         "Sideways } } }",
         true},
        {"BipedAnimConst = { } } } }", true},
    };
    for (const Case& c : cases)
    {
        BipedAnimConst out;
        // A marker value no text here sets: finding it again after a refused read proves that out
        // was left alone.
        out.MaxLevelBlendSpeed = 99.0f;
        const bool read = Read(c.text, out);
        EXPECT_EQ(read, c.reads) << c.text;
        if (!read)
        {
            EXPECT_FLOAT_EQ(out.MaxLevelBlendSpeed, 99.0f) << c.text;
        }
        // Catches the "Sideways" case, where an unknown mode name has to come out as 0. For texts
        // without custom entries the loop has nothing to visit.
        for (const CustomSequenceConst& entry : out.CustomSequences)
            EXPECT_EQ(entry.MultiSequenceMode, 0) << c.text;
    }
    BipedAnimConst untouched;
    // The right definition is not enough: without a value there is nothing to unpack, and the read
    // reports false.
    EXPECT_FALSE(ReadBipedAnimConst(m_pDef, nullptr, untouched));
}
