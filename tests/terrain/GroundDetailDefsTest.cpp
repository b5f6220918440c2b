/*
 * Tests the parameter definitions behind a GroundDetailConst record: their registration, the
 * defaults of new values, the labels of mapping elements, and round trips of a full record through
 * text and binary. The fixture gives each test a fresh manager with the basic types and the
 * record's definition registered. The mapping vector's lookup functions are static, so they are
 * the one state here that could pass from test to test. Values are untyped pointers that a manager
 * or a definition hands out, and the tests give them back through DeleteValue of the matching
 * definition.
 */
#include "terrain/GroundDetailDefs.h"

#include "assets/ParamManager.h"
#include "core/MemoryIOStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
class GroundDetailDefs : public testing::Test
{
protected:
    // A fatal assertion here keeps the test body from running, so the tests use m_pDef without
    // checking it again.
    void SetUp() override
    {
        m_Manager.RegisterBasicTypes();
        m_pDef = GetGroundDetailConstDef(m_Manager);
        ASSERT_NE(m_pDef, nullptr);
    }
    // The functions belong to the class, not to m_Manager; left set, they would change the labels
    // seen by whichever test runs next.
    void TearDown() override { CMappingVectorParamDef::SetLookupFunctions(nullptr, nullptr); }

    CParamManager m_Manager;
    CMultiParamDef* m_pDef = nullptr;
};

// Members are left out on purpose: Elem1 has only a name, and Elem0 lacks MaxNormalZ and
// ScaleWeightFalloff, so parsing must supply their defaults. Members that are given differ from
// the defaults where the tests know them, such as MinSize 0.5 against 0.8.
const char* kFullRecord = R"(GroundDetailConst =
{
	DetailObjects =
	{
		NumElements = 2
		Elem0 =
		{
			Name = "Tall grass"
			SourceTexture = "art/grass.tga"
			MinSize = 0.5
			MaxSize = 2
			AspectRatio = 1.5
			ColorRange1 = (10, 20, 30, 255)
			PivotY = 0.1
			MinNormalZ = 0.7
			ScaleSlopeFalloff = false
		}
		Elem1 =
		{
			Name = "Flower"
		}
	}
	DetailMapping =
	{
		NumElements = 1
		Elem0 =
		{
			Density = 2.5
			ObjectEntries =
			{
				NumElements = 1
				Elem0 =
				{
					ObjectType = 1
					Percent = 30
					SizeScalar = 1.25
				}
			}
		}
	}
	SectionSize = 8
	NumSectionsPerSideHighDetail = 6
	NumSectionsPerSideLowDetail = 3
	MaxQuadsHighDetail = 100
	MaxQuadsLowDetail = 50
	TextureSize = 512
	PackedEntriesX = 2
	PackedEntriesY = 2
	Wavespeed = 1.5
	UseSoftAlpha = true
	FadePercentBegin = 0.5
	FadePercentEnd = 0.9
	HardEdgeThreshold = 128
}
)";

const char* TypeName(int32_t type)
{
    return type == 1 ? "Grass" : "Dirt";
}
// Makes 0 to 2 the valid types, so index 3 is the first one out of range.
int32_t ThreeTypes()
{
    return 3;
}
} // namespace

TEST_F(GroundDetailDefs, RegisteredOnceWithTheirMembersInOrder)
{
    // Counted after SetUp has registered everything, so an unchanged count shows that asking again
    // adds nothing.
    const size_t registered = m_Manager.GetNumParamDefs();
    EXPECT_EQ(GetGroundDetailConstDef(m_Manager), m_pDef);
    EXPECT_EQ(m_Manager.GetNumParamDefs(), registered);
    for (const char* name : {"DetailMappingEntry", "DetailMappingEntryVector", "DetailMapping",
                             "DetailMappingVector", "DetailObjectConst", "DetailObjectConstVector"})
        EXPECT_NE(m_Manager.FindParamDef(name), nullptr) << name;
    // The name alone would also match a plain vector definition; the cast proves it is the class
    // that makes the ground type labels.
    EXPECT_NE(dynamic_cast<CMappingVectorParamDef*>(m_Manager.FindParamDef("DetailMappingVector")),
              nullptr);
    EXPECT_NE(dynamic_cast<CMappingDef*>(m_Manager.FindParamDef("DetailMapping")), nullptr);
    EXPECT_EQ(m_pDef->GetNumMembers(nullptr), 17u);
    // The kGD constants are used as member indices. Checking the names at a few of them catches a
    // member that is added or moved without its constant.
    EXPECT_EQ(m_pDef->GetMember(kGDMaxQuadsLowDetail).m_Name, "MaxQuadsLowDetail");
    EXPECT_EQ(m_pDef->GetMember(kGDMaxQuadsLowDetail).m_Help, "Max quads per section high detail");
    EXPECT_EQ(m_pDef->GetMember(kGDHardEdgeThreshold).m_Name, "HardEdgeThreshold");
    EXPECT_STREQ(m_pDef->GetMember(kGDDetailObjects).m_pDef->GetTypeName(),
                 "DetailObjectConstVector");
}

TEST_F(GroundDetailDefs, NewValuesStartWithTheirDefaults)
{
    auto* object = static_cast<CMultiParamDef*>(m_Manager.FindParamDef("DetailObjectConst"));
    void* value = object->CreateValue();
    // GetMemberData finds the member's storage by index and ParamLoad reads it as the type named,
    // so that type must fit the member.
    auto number = [&](uint32_t i) { return ParamLoad<float>(object->GetMemberData(value, i)); };
    auto integer = [&](uint32_t i) { return ParamLoad<int32_t>(object->GetMemberData(value, i)); };
    EXPECT_EQ(number(CDetailObjectDef::kMinSize), 0.8f);
    EXPECT_EQ(number(CDetailObjectDef::kMaxSize), 1.6f);
    EXPECT_EQ(number(CDetailObjectDef::kPivotX), 0.5f);
    EXPECT_EQ(number(CDetailObjectDef::kPivotY), 0.0f);
    EXPECT_EQ(number(CDetailObjectDef::kBlendThreshold), 0.25f);
    EXPECT_EQ(number(CDetailObjectDef::kMinNormalZ), 0.6f);
    EXPECT_EQ(number(CDetailObjectDef::kMaxNormalZ), 0.8f);
    // Flags are stored as integers, so the test asks for nonzero and not for a particular value.
    EXPECT_NE(integer(CDetailObjectDef::kScaleWeightFalloff), 0);
    EXPECT_NE(integer(CDetailObjectDef::kScaleSlopeFalloff), 0);
    // Compared unsigned, since all bits set would read as -1 in an int32_t.
    EXPECT_EQ(uint32_t(integer(CDetailObjectDef::kColorRange2)), 0xFFFFFFFFu);

    // The display text of a detail object is its name, so the name is set before asking for it.
    ParamReplaceText(object->GetMemberData(value, CDetailObjectDef::kName), "Clover");
    std::string display;
    object->AppendDisplayText(value, display);
    EXPECT_EQ(display, "Clover");
    object->DeleteValue(value);

    auto* entry = static_cast<CMultiParamDef*>(m_Manager.FindParamDef("DetailMappingEntry"));
    void* e = entry->CreateValue();
    EXPECT_EQ(ParamLoad<float>(entry->GetMemberData(e, 2)), 0.0f);
    entry->DeleteValue(e);
}

TEST_F(GroundDetailDefs, MappingElementsAreLabelledWithTheLevelsGroundTypes)
{
    auto* vector =
        dynamic_cast<CMappingVectorParamDef*>(m_Manager.FindParamDef("DetailMappingVector"));
    ASSERT_NE(vector, nullptr);
    std::string label;
    // With no lookup functions set, the label falls back to the bare index.
    vector->AppendMemberLabel(nullptr, 3, label);
    EXPECT_EQ(label, "E3 = ");
    CMappingVectorParamDef::SetLookupFunctions(&ThreeTypes, &TypeName);
    // Labels are appended, so the string is emptied before each new one.
    label.clear();
    vector->AppendMemberLabel(nullptr, 3, label);
    EXPECT_EQ(label, "Out of Range");
    label.clear();
    vector->AppendMemberLabel(nullptr, 1, label);
    EXPECT_EQ(label, "Elem1 = <Grass> mapping");
}

TEST_F(GroundDetailDefs, AFullRecordRoundTripsInTextAndBinary)
{
    void* value = m_Manager.ParseParameterText(m_pDef, kFullRecord, false);
    ASSERT_NE(value, nullptr);
    const GroundDetailConst read = ReadGroundDetailConst(*m_pDef, value);
    ASSERT_EQ(read.m_DetailObjects.size(), 2u);
    EXPECT_EQ(read.m_DetailObjects[0].m_Name, "Tall grass");
    EXPECT_EQ(read.m_DetailObjects[0].m_SourceTexture, "art/grass.tga");
    EXPECT_EQ(read.m_DetailObjects[0].m_AspectRatio, 1.5f);
    EXPECT_FALSE(read.m_DetailObjects[0].m_bScaleSlopeFalloff);
    EXPECT_TRUE(read.m_DetailObjects[0].m_bScaleWeightFalloff);
    EXPECT_EQ(read.m_DetailObjects[0].m_MaxNormalZ, 0.8f); // default kept
    // Elem1 names no size, so this is the default as well.
    EXPECT_EQ(read.m_DetailObjects[1].m_MinSize, 0.8f);
    ASSERT_EQ(read.m_DetailMapping.size(), 1u);
    EXPECT_EQ(read.m_DetailMapping[0].m_Density, 2.5f);
    ASSERT_EQ(read.m_DetailMapping[0].m_Entries.size(), 1u);
    EXPECT_EQ(read.m_DetailMapping[0].m_Entries[0].m_ObjectType, 1);
    EXPECT_EQ(read.m_DetailMapping[0].m_Entries[0].m_SizeScalar, 1.25f);
    EXPECT_EQ(read.m_SectionSize, 8.0f);
    EXPECT_EQ(read.m_MaxQuadsLowDetail, 50);
    EXPECT_TRUE(read.m_bUseSoftAlpha);
    EXPECT_EQ(read.m_HardEdgeThreshold, 128);

    std::string text;
    // Values are compared through their written text. This first text is the reference for the
    // reparsed value and for both binary copies below.
    WriteParameterText(m_pDef, value, text);
    void* fromText = m_Manager.ParseParameterText(m_pDef, text.c_str(), false);
    ASSERT_NE(fromText, nullptr);
    std::string again;
    WriteParameterText(m_pDef, fromText, again);
    EXPECT_EQ(again, text);

    // Runs once in each byte order; the reader must use the writer's setting or multi-byte numbers
    // come back reversed.
    for (bool swap : {false, true})
    {
        CMemoryIOStream out;
        out.SetByteSwap(swap);
        CParamDef* def = m_pDef;
        ASSERT_TRUE(m_Manager.SerializeParameter(out, true, def, value));
        CMemoryIOStream in;
        in.SetMemory(out.GetMemory(), out.GetSize(), false);
        in.SetByteSwap(swap);
        // Reading fills in both the definition and the value, so they start null and the
        // definition found is checked too.
        CParamDef* readDef = nullptr;
        void* fromBinary = nullptr;
        ASSERT_TRUE(m_Manager.SerializeParameter(in, false, readDef, fromBinary));
        EXPECT_EQ(readDef, m_pDef);
        std::string binaryText;
        WriteParameterText(m_pDef, fromBinary, binaryText);
        EXPECT_EQ(binaryText, text);
        m_pDef->DeleteValue(fromBinary);
    }
    m_pDef->DeleteValue(fromText);
    m_pDef->DeleteValue(value);
}
