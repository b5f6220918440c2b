/*
 * Writes saveable elements into a memory stream and reads them back, checking the exact bytes and
 * how a stored class name leads to a new object. A class becomes loadable through a record that
 * ties its name to a creation function. Writing a pointer stores the object's class name before
 * its data; reading looks the name up, creates the object, and hands it to the caller, who owns
 * it.
 */
#include "core/SaveableElement.h"
#include "core/MemoryIOStream.h"
#include "core/SaveableClassRecord.h"
#include "core/Serialize.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
class CTestShape : public CSaveableElement
{
public:
    // The base class handles its header first and the fields follow in one fixed order for both
    // directions. The && chain stops at the first failure, so later fields then keep their old
    // values.
    bool Serialize(CIOStream& stream, bool write) override
    {
        return CSaveableElement::Serialize(stream, write) &&
               SerializeInt32(&m_Size, stream, write) && SerializeString(&m_Label, stream, write);
    }
    const char* GetClassName() const override { return "CTestShape"; }
    void BeginLoad() override { m_bBegun = true; }
    void EndLoad() override { m_bEnded = true; }

    int32_t m_Size = 0;
    std::string m_Label;
    bool m_bBegun = false;
    bool m_bEnded = false;
};

CSaveableElement* CreateTestShape(const char*)
{
    return new CTestShape;
}

CSaveableElement* CreateOther(const char*)
{
    return nullptr;
}

// At namespace scope, so the class is registered before any test starts.
const CSaveableClassRecord g_TestShapeRecord("CTestShape", CreateTestShape);

std::vector<uint8_t> Written(CMemoryIOStream& stream)
{
    return {stream.GetMemory(), stream.GetMemory() + stream.GetSize()};
}
} // namespace

TEST(SaveableElement, WrittenAndReadBackByClassName)
{
    CTestShape shape;
    shape.m_Size = 42;
    shape.m_Label = "case";
    shape.SetElementID(7);
    CSaveableElement* pointer = &shape;
    CMemoryIOStream out;
    ASSERT_TRUE(SerializeSaveablePointer(pointer, out, true));
    const std::vector<uint8_t> bytes = Written(out);
    // Presence, name length and name, header with ID, then the fields.
    ASSERT_EQ(bytes.size(), 1u + 4 + 10 + 5 + 4 + 4 + 4);
    // The layout is byte 0 for presence, 1 to 4 for the length 10, 5 to 14 for the name, 15 for
    // the header flag, 16 to 19 for the ID, 20 to 23 for the size, and 24 to 31 for the label's
    // length and text.
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(std::string(bytes.begin() + 5, bytes.begin() + 15), "CTestShape");
    EXPECT_EQ(bytes[15], 0x00) << "an element with an ID";

    CMemoryIOStream in;
    in.SetMemory(bytes.data(), static_cast<int>(bytes.size()), false);
    CSaveableElement* read = nullptr;
    ASSERT_TRUE(SerializeSaveablePointer(read, in, false));
    // Takes ownership before the next assertion can leave the test, so the object is freed either
    // way.
    std::unique_ptr<CSaveableElement> owned(read);
    auto* copy = dynamic_cast<CTestShape*>(read);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_Size, 42);
    EXPECT_EQ(copy->m_Label, "case");
    EXPECT_EQ(copy->GetElementID(), 7u);
    EXPECT_TRUE(copy->m_bBegun);
    EXPECT_TRUE(copy->m_bEnded);
}

TEST(SaveableElement, NullPointerHeaderAndUnknownClass)
{
    CSaveableElement* none = nullptr;
    CMemoryIOStream out;
    ASSERT_TRUE(SerializeSaveablePointer(none, out, true));
    EXPECT_EQ(Written(out), std::vector<uint8_t>{0});

    CSaveableElement plain;
    CMemoryIOStream header;
    ASSERT_TRUE(plain.Serialize(header, true));
    EXPECT_EQ(Written(header), std::vector<uint8_t>{0x80}) << "no ID: one byte";

    const std::vector<uint8_t> corrupt = {0x81};
    CMemoryIOStream in;
    in.SetMemory(corrupt.data(), 1, false);
    EXPECT_FALSE(plain.Serialize(in, false));

    // A well-formed entry, with presence, length 5, name and header, fails only because no record
    // carries that name.
    const std::vector<uint8_t> unknown = {1, 5, 0, 0, 0, 'N', 'o', 'p', 'e', '!', 0x80};
    in.SetMemory(unknown.data(), static_cast<int>(unknown.size()), false);
    // Starts as non-null to show that the failed read itself sets the pointer to null.
    CSaveableElement* read = &plain;
    EXPECT_FALSE(SerializeSaveablePointer(read, in, false));
    EXPECT_EQ(read, nullptr);
}

TEST(SaveableClassRecord, NamesIgnoreCaseAndFirstRecordStays)
{
    EXPECT_EQ(FindSaveableClass("ctestshape"), &g_TestShapeRecord);
    std::unique_ptr<CSaveableElement> made(CreateSaveableByName("CTESTSHAPE"));
    EXPECT_NE(dynamic_cast<CTestShape*>(made.get()), nullptr);
    {
        CSaveableClassRecord second("CTestShape", CreateOther);
        EXPECT_EQ(FindSaveableClass("CTestShape"), &g_TestShapeRecord);
    }
    EXPECT_EQ(FindSaveableClass("CTestShape"), &g_TestShapeRecord)
        << "a second record going away leaves the first in force";
    {
        CSaveableClassRecord extra("Extra", CreateOther);
        // Leaving this scope destroys the record, which must remove itself from the lookup; a
        // leftover entry would point at a dead object.
        EXPECT_EQ(FindSaveableClass("extra"), &extra);
    }
    EXPECT_EQ(FindSaveableClass("extra"), nullptr);
}
