/*
 * Exercises parameter definitions directly in memory, with no file format involved: how records
 * lay out their members, how vectors insert, remove, sort and search, and what text they display.
 * A definition describes a type, while a value is a raw block that only its definition can
 * interpret, so the tests create values from a definition and reach members and elements through
 * it. Records get their members before they are registered or used for values. Sorting and
 * searching also need a sort member to be set first.
 */
#include "assets/FileParamDef.h"
#include "assets/NumberParamDef.h"
#include "assets/StringParamDef.h"
#include "tests/assets/ParamTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace param_test;

namespace
{
class ParamDefinitions : public ParamTest
{
protected:
    // A vector of Integers holding the given values.
    void Fill(CVectorParamDef* vector, void* value, std::vector<int32_t> values)
    {
        // Appends, so the value is expected to be empty at the start. The element is looked up
        // only after the insert, which is what creates its slot.
        for (size_t i = 0; i < values.size(); ++i)
        {
            vector->InsertElement(value, static_cast<uint32_t>(i));
            ParamStore(vector->GetElement(value, static_cast<uint32_t>(i)), values[i]);
        }
    }
    std::vector<int32_t> Elements(CVectorParamDef* vector, void* value)
    {
        // Copies the integers out, so the result stays valid when the vector is changed or
        // destroyed.
        std::vector<int32_t> out;
        for (uint32_t i = 0; i < CVectorParamDef::GetCount(value); ++i)
            out.push_back(ParamLoad<int32_t>(vector->GetElement(value, i)));
        return out;
    }
};
} // namespace

TEST_F(ParamDefinitions, RecordWithoutMembersIsEmptyAndShowsItsTypeName)
{
    CMultiParamDef* empty = Record("EmptyRecord", {});
    EXPECT_EQ(empty->GetDataSize(), 0u);
    ScopedValue value(empty);
    EXPECT_EQ(empty->GetNumMembers(value.Get()), 0u);
    // With no member to take a text from, the display falls back to the type name in angle
    // brackets.
    EXPECT_EQ(DisplayText(empty, value.Get()), "<EmptyRecord>");
}

TEST_F(ParamDefinitions, DisplayTextComesFromAFirstPlainStringMember)
{
    struct Case
    {
        const char* firstType;
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"String", "Lamp", "Lamp"},
        {"String", "", "<Shown>"},          // an empty display text falls back
        {"File", "data/a.mesh", "<Shown>"}, // File and StringTableID have codes of their own
        {"StringTableID", "ID_X", "<Shown>"},
        {"Integer", nullptr, "<Shown>"},
    };
    for (const Case& c : cases)
    {
        // A manager per case lets the same name, Shown, be registered with a different first
        // member. It is declared before the value, so the value is destroyed first, while its
        // definition still exists.
        CParamManager manager;
        manager.RegisterBasicTypes();
        CMultiParamDef* record = new CMultiParamDef("Shown");
        record->AddMember(manager.FindParamDef(c.firstType), "First", nullptr, 0);
        record->AddMember(manager.FindParamDef("String"), "Second", nullptr, 0);
        ASSERT_TRUE(manager.RegisterParamDef(record));
        ScopedValue value(record);
        // The Integer case has no text, because its slot holds a number and SetText would treat
        // those bytes as a text.
        if (c.text)
            CStringParamDef::SetText(value.Get(), c.text);
        EXPECT_EQ(DisplayText(record, value.Get()), c.shown) << c.firstType;
    }
}

TEST_F(ParamDefinitions, MembersArePackedWithoutGaps)
{
    CMultiParamDef* inner = Record("Inner", {{"Boolean", "Flag"}, {"3DVector", "Where"}});
    // The Boolean takes a full 4 bytes and the vector 12.
    EXPECT_EQ(inner->GetDataSize(), 16u);
    CMultiParamDef* outer = Record("Outer", {{"Integer", "Count"},
                                             {"3DVector", "Where"},
                                             {"Number", "Scale"},
                                             {"Inner", "Nested"},
                                             {"NumberVector", "Values"},
                                             {"String", "Name"},
                                             {"Color", "Tint"}});
    const uint32_t p = CParamDef::kPointerSize;
    // Running sums of the member sizes: 4 for Count, 12 for Where, 4 for Scale and 16 for Nested
    // lead to 36, where the vector starts. Packing leaves it at an offset that is no multiple of
    // 8, so code must not count on pointer alignment inside a record.
    const uint32_t expected[] = {
        0, 4, 16, 20, 36, 36 + CVectorParamDef::kDataSize, 36 + CVectorParamDef::kDataSize + p};
    ScopedValue value(outer);
    for (uint32_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ(outer->GetMemberOffset(i), expected[i]) << i;
        EXPECT_EQ(outer->GetMemberData(value.Get(), i), ParamOffset(value.Get(), expected[i]));
    }
    // Tint is the last member and takes 4 bytes; the record gets no padding at its end either.
    EXPECT_EQ(outer->GetDataSize(), expected[6] + 4);
    // The nested record lies inline: its vector at 4 from its own start.
    void* nested = outer->GetMemberData(value.Get(), 3);
    // Nested starts at 20 and Where lies 4 bytes into it, hence 24.
    EXPECT_EQ(inner->GetMemberData(nested, 1), ParamOffset(value.Get(), 24));
    // Defaults reach every member, nested ones included.
    EXPECT_EQ(value.At<uint32_t>(expected[6]), 0xFFFFFFFFu);
    EXPECT_STREQ(ParamTextOf(ParamOffset(value.Get(), expected[5])), "");
}

TEST_F(ParamDefinitions, MemberQueriesAndMissingDefinitions)
{
    CMultiParamDef* record = new CMultiParamDef("Queried");
    record->AddMember(Def("Number"), "Speed", "metres per second", 0);
    record->AddMember(Def("Number"), "Derived", nullptr, 1);
    // The misspelt name is deliberate: it has no registered type, so this member comes without a
    // definition. The record must still register with the other two.
    record->AddMember(m_Manager.FindParamDef("Nmuber"), "Misspelt", nullptr, 0);
    ASSERT_TRUE(m_Manager.RegisterParamDef(record));

    // A member without a definition is left out, with a message.
    EXPECT_EQ(record->GetNumMembers(nullptr), 2u);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{
                             "CMultiParamDef: Member Misspelt of Queried has no definition!\n"});
    // The queries pass null for the value, since a record answers them from its definition alone.
    EXPECT_STREQ(record->GetMemberHelp(nullptr, 0), "metres per second");
    // A null help text comes back as an empty string, so callers need not test for null.
    EXPECT_STREQ(record->GetMemberHelp(nullptr, 1), "");
    EXPECT_EQ(record->GetMemberFlags(nullptr, 1), 1);
    std::string label;
    record->AppendMemberLabel(nullptr, 0, label);
    EXPECT_EQ(label, "Speed: ");
    // Member names are found ignoring case, and an unknown name gives -1.
    EXPECT_EQ(record->FindMember("speed"), 0);
    EXPECT_EQ(record->FindMember("Other"), -1);
}

TEST_F(ParamDefinitions, VectorInsertAndRemove)
{
    auto* vector = static_cast<CVectorParamDef*>(Def("IntegerVector"));
    struct Case
    {
        const char* what;
        std::vector<int32_t> start;
        bool insert;
        uint32_t position;
        std::vector<int32_t> result;
    };
    // A new element starts at its default, 0, which marks where it landed. A position past the end
    // is taken as the end: 10 in a vector of three inserts at 3. Removing at or past the count
    // does nothing.
    const Case cases[] = {
        {"insert at the front", {1, 2, 3}, true, 0, {0, 1, 2, 3}},
        {"insert in the middle", {1, 2, 3}, true, 2, {1, 2, 0, 3}},
        {"insert beyond the end appends", {1, 2, 3}, true, 10, {1, 2, 3, 0}},
        {"insert into an empty vector", {}, true, 5, {0}},
        {"remove the first", {1, 2, 3}, false, 0, {2, 3}},
        {"remove the last", {1, 2, 3}, false, 2, {1, 2}},
        {"remove at the count changes nothing", {1, 2, 3}, false, 3, {1, 2, 3}},
        {"remove the only element", {7}, false, 0, {}},
        {"remove from an empty vector", {}, false, 0, {}},
    };
    for (const Case& c : cases)
    {
        ScopedValue value(vector);
        Fill(vector, value.Get(), c.start);
        if (c.insert)
            vector->InsertElement(value.Get(), c.position);
        else
            vector->RemoveElement(value.Get(), c.position);
        EXPECT_EQ(Elements(vector, value.Get()), c.result) << c.what;
        if (c.result.empty())
        {
            // Removing the last remaining element must also drop the array, so an emptied vector
            // looks like one that was never filled.
            EXPECT_EQ(CVectorParamDef::GetArray(value.Get()), nullptr) << c.what;
        }
    }
}

TEST_F(ParamDefinitions, VectorElementsOwnTheirTexts)
{
    auto* vector = static_cast<CVectorParamDef*>(Def("StringVector"));
    ScopedValue value(vector);
    for (const char* text : {"b", "c"})
    {
        // Position 99 is past the end, so the new element is appended and then found at count - 1.
        vector->InsertElement(value.Get(), 99);
        CStringParamDef::SetText(
            vector->GetElement(value.Get(), CVectorParamDef::GetCount(value.Get()) - 1), text);
    }
    vector->InsertElement(value.Get(), 0);
    CStringParamDef::SetText(vector->GetElement(value.Get(), 0), "a");
    // The vector holds a, b, c at this point, and removing index 1 has to free b while the text of
    // c moves down intact.
    vector->RemoveElement(value.Get(), 1);
    ASSERT_EQ(CVectorParamDef::GetCount(value.Get()), 2u);
    EXPECT_STREQ(CStringParamDef::GetText(vector->GetElement(value.Get(), 0)), "a");
    EXPECT_STREQ(CStringParamDef::GetText(vector->GetElement(value.Get(), 1)), "c");
    EXPECT_EQ(DisplayText(vector, value.Get()), "String Vector, Count = 2");
    std::string label;
    vector->AppendMemberLabel(value.Get(), 1, label);
    EXPECT_EQ(label, "E1 = ");
    // Sanitizers check that every text was freed exactly once.
}

TEST_F(ParamDefinitions, VectorNamesFollowTheirElements)
{
    EXPECT_STREQ(Def("NumberVector")->GetTypeName(), "NumberVector");
    EXPECT_STREQ(Def("3DVectorVector")->GetTypeName(), "3DVectorVector");
    // This vector type is not registered, so its name is built from the element type, whose own
    // name already ends in Vector.
    CVectorParamDef nested(Def("NumberVector"));
    EXPECT_STREQ(nested.GetTypeName(), "NumberVectorVector");
    EXPECT_EQ(nested.GetTypeCode(), CParamDef::kTypeVector);
    EXPECT_STREQ(nested.GetEditorPanelName(), "VectorEdit");
}

TEST_F(ParamDefinitions, CollectValuesWalksDepthFirstFromTheRoot)
{
    CMultiParamDef* record = Record("Holder", {{"Number", "Single"}, {"NumberVector", "Many"}});
    auto* numbers = static_cast<CVectorParamDef*>(Def("NumberVector"));
    ScopedValue value(record);
    // The inner vector lies inside the record, so filling it through this pointer fills the
    // record's member.
    void* many = record->GetMemberData(value.Get(), 1);
    numbers->InsertElement(many, 0);
    numbers->InsertElement(many, 1);

    std::vector<void*> found;
    record->CollectValuesOfDef(value.Get(), Def("Number"), found);
    // The expected order is member order, with the elements of a vector at the vector's place. The
    // results are addresses inside the value, not copies.
    const std::vector<void*> expected = {record->GetMemberData(value.Get(), 0),
                                         numbers->GetElement(many, 0),
                                         numbers->GetElement(many, 1)};
    EXPECT_EQ(found, expected);

    found.clear();
    record->CollectValuesOfDef(value.Get(), record, found);
    // A value that matches is reported itself, so the root can be its own only result.
    EXPECT_EQ(found, std::vector<void*>{value.Get()});
}

TEST_F(ParamDefinitions, SortedSearchFindsRecordsByTheirSortMember)
{
    CMultiParamDef* cue = Record("Cue", {{"String", "Name"}, {"Integer", "Volume"}});
    // Has to be set before sorting, since records without a sort member compare as equal.
    cue->SetSortMember(0);
    CVectorParamDef cues(cue);
    ScopedValue value(&cues);
    for (const char* name : {"delta", "Alpha", "charlie", "bravo"})
    {
        // Inserting at the front reverses the list to bravo, charlie, Alpha, delta, so Sort has
        // real work to do.
        cues.InsertElement(value.Get(), 0);
        CStringParamDef::SetText(cues.GetElement(value.Get(), 0), name);
    }
    cues.Sort(value.Get());
    std::vector<std::string> order;
    for (uint32_t i = 0; i < 4; ++i)
        order.push_back(CStringParamDef::GetText(cues.GetElement(value.Get(), i)));
    EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "bravo", "charlie", "delta"}));

    struct Case
    {
        const char* key;
        int32_t index, below, above;
    };
    // For a key that is missing, the bounds are its neighbours: "bz" falls between bravo at 1 and
    // charlie at 2. A side without a neighbour gives -1, and a hit gives its own index for both.
    // Case is ignored; by byte value "aardvark" would sort after "Alpha".
    const Case cases[] = {
        {"alpha", 0, 0, 0},      {"CHARLIE", 2, 2, 2}, {"delta", 3, 3, 3},
        {"aardvark", -1, -1, 0}, {"bz", -1, 1, 2},     {"zulu", -1, 3, -1},
    };
    for (const Case& c : cases)
    {
        // The key is laid out like an element; only the sort member is read.
        const char* key = c.key;
        int32_t below = 0, above = 0;
        // The address of the pointer is passed, because a String member is stored as a pointer to
        // its text. Name is the first member, so the key needs nothing in front of it.
        EXPECT_EQ(cues.FindSorted(value.Get(), &key), c.index) << c.key;
        // Returns true for keys that are not in the list too; the index from FindSorted tells
        // whether there was a hit.
        EXPECT_TRUE(cues.FindSortedBounds(value.Get(), &key, below, above));
        EXPECT_EQ(below, c.below) << c.key;
        EXPECT_EQ(above, c.above) << c.key;
    }

    ScopedValue empty(&cues);
    const char* key = "alpha";
    // Starting from 0 shows that both bounds are written even when the search returns false.
    int32_t below = 0, above = 0;
    EXPECT_FALSE(cues.FindSortedBounds(empty.Get(), &key, below, above));
    EXPECT_EQ(below, -1);
    EXPECT_EQ(above, -1);
    EXPECT_EQ(cues.FindSorted(empty.Get(), &key), -1);
}

TEST_F(ParamDefinitions, RecordCompareTakesARecordOrAKey)
{
    CMultiParamDef* record = Record("Ranked", {{"Integer", "Id"}, {"Number", "Rank"}});
    ScopedValue a(record), b(record);
    // Only Rank is set; Id stays equal in both records, so the order can come from Rank alone.
    ParamStore(record->GetMemberData(a.Get(), 1), 1.0f);
    ParamStore(record->GetMemberData(b.Get(), 1), 2.0f);
    // Without a sort member every record is equal.
    EXPECT_EQ(record->Compare(a.Get(), b.Get(), record), 0);
    record->SetSortMember(1);
    EXPECT_EQ(record->Compare(a.Get(), b.Get(), record), -1);
    EXPECT_EQ(record->Compare(b.Get(), a.Get(), record), 1);
    // Outside a sort of this record type the second argument is a key.
    const float key = 0.5f;
    // The key is a bare float and not a record, so it is compared as it stands, without adding the
    // offset of Rank: 1.0 against 0.5 gives 1.
    EXPECT_EQ(record->Compare(a.Get(), &key, nullptr), 1);
}
