#include "editors/EditNavigator.h"
#include "assets/ParamDef.h"
#include "assets/ParamManager.h"
#include "assets/StringParamDef.h"

#include <gtest/gtest.h>

TEST(EditNavigator, StringTableIdsStayIdsWhileItIsOpen)
{
    CParamManager manager;
    manager.RegisterBasicTypes();
    const CParamDef* id = manager.FindParamDef("StringTableID");
    ASSERT_NE(id, nullptr);
    void* value = id->CreateValue();
    // No world, no table: outside the editor every entry is missing.
    id->ReadValueText(value, "ID_TITLE");
    EXPECT_STREQ(CStringParamDef::GetText(value), "String Entry Not Found!");
    {
        CEditNavigator navigator;
        EXPECT_EQ(GetEditNavigator(), &navigator);
        id->ReadValueText(value, "ID_TITLE");
        EXPECT_STREQ(CStringParamDef::GetText(value), "ID_TITLE");
    }
    EXPECT_EQ(GetEditNavigator(), nullptr);
    id->ReadValueText(value, "ID_TITLE");
    EXPECT_STREQ(CStringParamDef::GetText(value), "String Entry Not Found!");
    id->DeleteValue(value);
}
