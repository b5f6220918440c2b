/*
 * Looks up contact materials by name and by index and checks that a failed lookup falls back to
 * entry 0. The first two tests fill the table with InitContactMaterials before they read it. The
 * last one builds the "Material" enumeration, whose value numbers match the table's indices, in a
 * parameter manager of its own.
 */
#include "assets/ContactMaterials.h"

#include "assets/EnumParamDef.h"
#include "assets/ParamManager.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

TEST(ContactMaterials, LookupByNameAndIndex)
{
    InitContactMaterials();
    ASSERT_EQ(GetContactMaterialCount(), 26);
    const struct
    {
        const char* name;
        int32_t index;
    } names[] = {{"ice", 10}, {"Granite", 2}, {"CUSTOM_3", 25}, {"no such", 0}, {"", 0}};
    // Unknown, empty and null names all give 0, which is also the index of CONCRETE, so a caller
    // can't tell a miss from a match.
    for (const auto& c : names)
        EXPECT_EQ(FindContactMaterial(c.name), c.index) << c.name;
    EXPECT_EQ(FindContactMaterial(nullptr), 0);

    // The id carries the index in its upper 16 bits: 22 gives 1441792.
    EXPECT_EQ(GetContactMaterial(22).m_Id, 22u << 16);
    EXPECT_STREQ(GetContactMaterialName(22), "RUBBER");
    EXPECT_FLOAT_EQ(GetContactMaterial(10).m_Coefficients[0], 0.1f);
    EXPECT_FLOAT_EQ(GetContactMaterial(3).m_Coefficients[6], 0.05f);
    ContactMaterial copy = {};
    CopyContactMaterial(copy, 19);
    EXPECT_FLOAT_EQ(copy.m_Coefficients[0], 10.0f);
    EXPECT_EQ(copy.m_Id, 19u << 16);
}

TEST(ContactMaterials, IndicesOutsideTheTableGiveTheFirstMaterial)
{
    // Negative indices are refused like those past the end, never read
    // before the table.
    InitContactMaterials();
    for (int32_t index : {26, 1000, -1, -26})
    {
        testing_support::LogCapture log;
        EXPECT_STREQ(GetContactMaterialName(index), "CONCRETE") << index;
        EXPECT_EQ(&GetContactMaterial(index), &GetContactMaterial(0)) << index;
        EXPECT_TRUE(log.Contains("Invalid Contact Type: " + std::to_string(index))) << index;
    }
}

TEST(ContactMaterials, MaterialEnumerationIsRegisteredOnce)
{
    CParamManager manager;
    manager.RegisterBasicTypes();
    SetParamManager(&manager);
    CEnumParamDef* def = GetMaterialEnumDef();
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(manager.FindParamDef("Material"), def);
    EXPECT_EQ(def->GetNumValues(), 26);
    EXPECT_STREQ(def->GetValueName(0), "CONCRETE");
    EXPECT_STREQ(def->GetValueName(25), "CUSTOM_3");
    EXPECT_EQ(GetMaterialEnumDef(), def);
    // The manager is a local, so the global pointer to it must be cleared before the test ends.
    SetParamManager(nullptr);
    EXPECT_EQ(GetMaterialEnumDef(), nullptr);
}
