#include "ui/UIPropertyText.h"
#include "ui/UIElementFactory.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct PropertyCase
{
    const char* m_Text;
    const char* m_Key;
    bool m_Present;
    const char* m_Value;
};

TEST(UIPropertyText, ReadsKeysByTheNodeRules)
{
    const PropertyCase cases[] = {
        // Keys match whole words only, without regard to case.
        {"typeface=Arial\nType=button", "type", true, "button"},
        {"typeface=Arial", "type", false, ""},
        {"ID = Play \r\ntype=button", "id", true, "Play"},
        // Only blanks may stand before a key in its entry.
        {"xtype=button", "type", false, ""},
        {"name=the type=button", "type", false, ""},
        {"  \ttype=button", "type", true, "button"},
        // Quoted and bracketed values keep their commas; plain ones end at
        // the first.
        {"text=\"a, b\",ID=x", "text", true, "a, b"},
        {"list=<1, 2, 3>,ID=x", "list", true, "1, 2, 3"},
        {"list=1, 2, 3", "list", true, "1"},
        {"ID=x,Up=y", "up", true, "y"},
        // A bare key is present; before a comma its value is empty, at the
        // end of its line it reads the next line's text.
        {"opaque,ID=g", "opaque", true, ""},
        {"ID=g\nopaque", "opaque", true, ""},
        {"opaque\nID=g", "opaque", true, "ID=g"},
        {"style = radio", "style", true, "radio"},
        {"quote=\"open", "quote", true, "open"},
        {"", "type", false, ""},
        {"type=", "type", true, ""},
    };
    for (const PropertyCase& c : cases)
    {
        std::string value = "stale";
        EXPECT_EQ(GetProperty(c.m_Text, c.m_Key, &value), c.m_Present) << c.m_Text;
        EXPECT_EQ(value, c.m_Value) << c.m_Text;
        EXPECT_EQ(GetProperty(c.m_Text, c.m_Key, nullptr), c.m_Present) << c.m_Text;
    }
    EXPECT_FALSE(GetProperty(nullptr, "type", nullptr));
    EXPECT_FALSE(GetProperty("type=a", "", nullptr));
}

TEST(UIPropertyText, ReadsFloatListsWithDefaults)
{
    float f[4] = {};
    EXPECT_TRUE(GetPropertyFloats("pos=\"1.5, -2, x\"", "pos", f, 4, 9.0f));
    EXPECT_FLOAT_EQ(f[0], 1.5f);
    EXPECT_FLOAT_EQ(f[1], -2.0f);
    EXPECT_FLOAT_EQ(f[2], 0.0f); // malformed reads as 0
    EXPECT_FLOAT_EQ(f[3], 9.0f);
    EXPECT_TRUE(GetPropertyFloats("pos=", "pos", f, 2, 7.0f));
    EXPECT_FLOAT_EQ(f[0], 7.0f);
    EXPECT_FALSE(GetPropertyFloats("ID=a", "pos", f, 2, 3.0f));
    EXPECT_FLOAT_EQ(f[1], 3.0f);
}

TEST(UIPropertyText, TypeNamesTreatUnderscoresAsSpaces)
{
    const UIElementFactory::TypeInfo* bar = UIElementFactory::FindType("Scroll_Bar");
    ASSERT_NE(bar, nullptr);
    EXPECT_STREQ(bar->m_Type, "scroll bar");
    EXPECT_EQ(bar->m_Pass, UIElementFactory::kFirstPass);
    const UIElementFactory::TypeInfo* field = UIElementFactory::FindType("TEXT FIELD");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->m_Pass, UIElementFactory::kSecondPass);
    EXPECT_EQ(UIElementFactory::FindType("attach to"), nullptr);
}
} // namespace
