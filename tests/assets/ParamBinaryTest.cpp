/*
 * Writes parameter values to memory streams, reads them back through
 * CParamManager::SerializeParameter and compares bytes, values and log messages. A stored record
 * is a check word, the length of the type name with its NUL, the name, and then the value with no
 * member names. On reading, the name finds the definition and the check word must match it before
 * the value is accepted. A failed read may still hand back a partly filled value, which the caller
 * has to free. Later tests damage the data on purpose to pin down how truncation, wrong counts and
 * deep nesting are reported.
 */
#include "assets/PolyParamDef.h"
#include "assets/StringParamDef.h"
#include "core/Crc32.h"
#include "core/MemoryIOStream.h"
#include "core/math/Box.h"
#include "core/math/XForm.h"
#include "tests/assets/ParamTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <strings.h>

using namespace param_test;

namespace
{
// Gives the four bytes lowest first, the order of unswapped streams: Word(7) is 07 00 00 00.
std::vector<uint8_t> Word(uint32_t w)
{
    return {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The count includes the NUL where the format stores one, as in Bytes("ab", 3).
std::vector<uint8_t> Bytes(const char* text, size_t count)
{
    return std::vector<uint8_t>(text, text + count);
}

class ParamBinary : public ParamTest
{
protected:
    // Reads a parameter record from bytes in memory.
    bool ReadBinary(CParamManager& manager, const std::vector<uint8_t>& bytes, CParamDef*& def,
                    void*& value)
    {
        // The stream is given the caller's bytes, so the vector has to outlive the read.
        CMemoryIOStream stream;
        stream.SetMemory(bytes.data(), static_cast<int>(bytes.size()), false);
        return manager.SerializeParameter(stream, false, def, value);
    }
    // Frees what a read produced, whether or not it succeeded.
    static void Release(CParamDef* def, void*& value)
    {
        // With a definition, DeleteValue can also free what the members own. Without one, nothing
        // is known about the contents and only the block itself is released.
        if (def && value)
            def->DeleteValue(value);
        else
            ParamFree(value);
        // The pointer is passed by reference and cleared, so the caller's copy cannot be freed a
        // second time.
        value = nullptr;
    }
};
} // namespace

TEST_F(ParamBinary, ANumberTakesNineteenBytes)
{
    ScopedValue value(Def("Number"));
    ParamStore(value.Get(), 1.0f);
    const std::vector<uint8_t> bytes = WriteBinary(Def("Number"), value.Get());
    // The check word of a basic type is the CRC of this text, taken over its 21 characters without
    // the NUL.
    const uint32_t check = UpdateCrc32(0, "class CNumberParamDef", 21);
    EXPECT_EQ(bytes, Join({Word(check), Word(7), Bytes("Number", 7), Word(0x3F800000u)}));
    // 4 for the check word, 4 for the name length, 7 for "Number" with its NUL and 4 for the float
    // make 19.
    EXPECT_EQ(bytes.size(), 19u);
}

TEST_F(ParamBinary, RecordsCarryNoNames)
{
    CMultiParamDef* record =
        Record("Pair", {{"Integer", "First"}, {"Integer", "Second"}, {"String", "Name"}});
    ScopedValue value(record);
    ParamStore<int32_t>(value.Get(), 1);
    // Members are packed, so the second Integer lies at 4 and the text at 8.
    ParamStore<int32_t>(ParamOffset(value.Get(), 4), -2);
    CStringParamDef::SetText(ParamOffset(value.Get(), 8), "ab");
    const std::vector<uint8_t> bytes = WriteBinary(record, value.Get());
    const size_t header = 4 + 4 + sizeof("Pair");
    // The 15 bytes after the header are two integers, the text length 3, and "ab" with its NUL.
    // None of the member names appear.
    ASSERT_EQ(bytes.size(), header + 4 + 4 + 4 + 3);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + header, bytes.end()),
              Join({Word(1), Word(0xFFFFFFFEu), Word(3), Bytes("ab", 3)}));

    CParamDef* def = nullptr;
    void* read = nullptr;
    ASSERT_TRUE(ReadBinary(m_Manager, bytes, def, read));
    ScopedValue back(def, read);
    // The type name in the data has to lead to the registered definition itself, not to a copy of
    // it.
    EXPECT_EQ(def, record);
    EXPECT_EQ(back.At<int32_t>(4), -2);
    EXPECT_STREQ(ParamTextOf(ParamOffset(back.Get(), 8)), "ab");
}

TEST_F(ParamBinary, EmptyVectorIsOneZeroWord)
{
    CMultiParamDef* record = Record("Listed", {{"NumberVector", "Values"}});
    ScopedValue value(record);
    const std::vector<uint8_t> bytes = WriteBinary(record, value.Get());
    // With no elements, the value is just its count, so the last four bytes of the record are that
    // count.
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), Word(0));
    CParamDef* def = nullptr;
    void* read = nullptr;
    ASSERT_TRUE(ReadBinary(m_Manager, bytes, def, read));
    ScopedValue back(def, read);
    EXPECT_EQ(CVectorParamDef::GetCount(back.Get()), 0u);
    // An empty vector has no array at all, rather than an allocated one of length zero.
    EXPECT_EQ(CVectorParamDef::GetArray(back.Get()), nullptr);
}

TEST_F(ParamBinary, ValuesRoundTripAndKeepStoredValuesOverDefaults)
{
    CMultiParamDef* all = Record("AllKinds", {{"Boolean", "On"},
                                              {"Color", "Tint"},
                                              {"Box", "Bounds"},
                                              {"Orientation", "Frame"},
                                              {"4DVector", "Wide"},
                                              {"StringVector", "Tags"},
                                              {"Path", "Route"},
                                              {"Sound", "Noise"},
                                              {"StringTableID", "Title"}});
    ScopedValue value(all);
    ParamStore<int32_t>(all->GetMemberData(value.Get(), 0), 1);
    ParamStore<uint32_t>(all->GetMemberData(value.Get(), 1), 0); // default is opaque white
    CXForm frame;
    frame.SetIdentity();
    frame.position = {1, 2, 3};
    ParamStore(all->GetMemberData(value.Get(), 3), frame);
    auto* tags = static_cast<CVectorParamDef*>(Def("StringVector"));
    void* tagValue = all->GetMemberData(value.Get(), 5);
    for (uint32_t i = 0; i < 300; ++i) // beyond the reader's first allocation
    {
        tags->InsertElement(tagValue, i);
        CStringParamDef::SetText(tags->GetElement(tagValue, i), std::to_string(i).c_str());
    }
    CStringParamDef::SetText(all->GetMemberData(value.Get(), 8), "ID_KEPT");

    const std::vector<uint8_t> bytes = WriteBinary(all, value.Get());
    CParamDef* def = nullptr;
    void* read = nullptr;
    ASSERT_TRUE(ReadBinary(m_Manager, bytes, def, read));
    ScopedValue back(def, read);
    // The stored 0 must win. If defaults were applied after reading, the colour would come back as
    // 0xFFFFFFFF.
    EXPECT_EQ(ParamLoad<uint32_t>(all->GetMemberData(back.Get(), 1)), 0u);
    EXPECT_EQ(ParamLoad<CXForm>(all->GetMemberData(back.Get(), 3)).position.z, 3.0f);
    void* backTags = all->GetMemberData(back.Get(), 5);
    ASSERT_EQ(CVectorParamDef::GetCount(backTags), 300u);
    EXPECT_STREQ(CStringParamDef::GetText(tags->GetElement(backTags, 299)), "299");
    // The Sound member was not set above, so this is its default of -1, carried through the file.
    EXPECT_EQ(ParamLoad<int32_t>(all->GetMemberData(back.Get(), 7)), -1);
    // Binary keeps string-table IDs as stored.
    EXPECT_STREQ(CStringParamDef::GetText(all->GetMemberData(back.Get(), 8)), "ID_KEPT");
    // Writing the value again covers the members not compared one by one, such as the box and the
    // path.
    EXPECT_EQ(WriteBinary(all, back.Get()), bytes);

    // Byte-swapped data reads back in the same swapped form.
    CMemoryIOStream swapped;
    // Swapping has to be turned on before writing, and again on the reading stream below; the data
    // itself is not asked which order it uses.
    swapped.SetByteSwap(true);
    CParamDef* writeDef = all;
    void* writeValue = value.Get();
    ASSERT_TRUE(m_Manager.SerializeParameter(swapped, true, writeDef, writeValue));
    std::vector<uint8_t> swappedBytes(swapped.GetMemory(), swapped.GetMemory() + swapped.GetSize());
    // Guards the rest of the test: if the swap did nothing, reading back would prove nothing.
    EXPECT_NE(swappedBytes, bytes);
    CMemoryIOStream in;
    in.SetMemory(swappedBytes.data(), static_cast<int>(swappedBytes.size()), false);
    in.SetByteSwap(true);
    ASSERT_TRUE(m_Manager.SerializeParameter(in, false, def, read));
    ScopedValue swappedBack(def, read);
    // Written without swapping, the value read from swapped data must give the plain bytes, so no
    // word may be left unswapped or swapped twice.
    EXPECT_EQ(WriteBinary(all, swappedBack.Get()), bytes);
}

TEST_F(ParamBinary, PolymorphicValuesStoreTheirTypeIndex)
{
    CMultiParamDef* wait = Record("WaitTime", {{"Number", "Seconds"}});
    // A type's position in this list is what gets stored, 0 for Wait and 1 for Stop. Stop has no
    // definition and so carries no data.
    auto* poly = new CListPolyParamDef("Action", {{"Wait", wait}, {"Stop", nullptr}});
    ASSERT_TRUE(m_Manager.RegisterParamDef(poly));
    CMultiParamDef* holder = Record("Actions", {{"Action", "First"}, {"Action", "Second"}});
    ScopedValue value(holder);
    // The type is set first, because it is what gives the value data to store the number into.
    poly->SetType(value.Get(), 0);
    ParamStore(CPolyParamDef::GetData(value.Get()), 2.5f);
    // The two polymorphic members lie next to each other, so the second starts kDataSize bytes
    // after the first.
    void* second = ParamOffset(value.Get(), CPolyParamDef::kDataSize);
    CPolyParamDef::SetValue(second, 7, nullptr); // beyond the type list

    const std::vector<uint8_t> bytes = WriteBinary(holder, value.Get());
    // The out-of-range type is stored as none, and the value is normalised.
    EXPECT_EQ(CPolyParamDef::GetTypeIndex(second), -1);
    const uint32_t check = poly->GetCheckValue();
    // The payload is checked from byte 16 on: 4 + 4 + 8 for "Actions" with its NUL. Both members
    // then bring their own check word and type index, and only the first brings data, 2.5 as
    // 0x40200000.
    const size_t header = 4 + 4 + sizeof("Actions");
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + header, bytes.end()),
              Join({Word(check), Word(0), Word(0x40200000u), Word(check), Word(0xFFFFFFFFu)}));

    CParamDef* def = nullptr;
    void* read = nullptr;
    ASSERT_TRUE(ReadBinary(m_Manager, bytes, def, read));
    ScopedValue back(def, read);
    EXPECT_EQ(CPolyParamDef::GetTypeIndex(back.Get()), 0);
    EXPECT_EQ(ParamLoad<float>(CPolyParamDef::GetData(back.Get())), 2.5f);
    EXPECT_EQ(DisplayText(poly, back.Get()), "Wait");
    EXPECT_EQ(CPolyParamDef::GetTypeIndex(ParamOffset(back.Get(), CPolyParamDef::kDataSize)), -1);

    // The text form names the type.
    EXPECT_EQ(ValueText(poly, back.Get()),
              "{\r\n\ttype = \"Wait\"\r\n\tdata = {\r\n\t\tSeconds = 2.50000000\r\n\t}\r\n}");

    // A changed type list is refused, not misread.
    std::vector<uint8_t> other = bytes;
    // Flips a bit in the check word of the first Action. The check word of the outer record, at
    // byte 0, stays right, so the refusal has to come from the nested check.
    other[header] ^= 1;
    ASSERT_FALSE(ReadBinary(m_Manager, other, def, read));
    Release(def, read);
    EXPECT_EQ(TakeLog().front(),
              "Polymorphic Parameter Action has a CRC mismatch -- aborting load!\n");
}

TEST_F(ParamBinary, TypeNamesAreLookedUpIgnoringCase)
{
    ScopedValue value(Def("Integer"));
    ParamStore<int32_t>(value.Get(), 5);
    std::vector<uint8_t> bytes = WriteBinary(Def("Integer"), value.Get());
    // The name starts at 8, after the check word and the length, and has 7 letters. The NUL at 15
    // and the check word are left alone, so only the case differs.
    for (size_t i = 8; i < 8 + 7; ++i)
        bytes[i] = static_cast<uint8_t>(std::tolower(bytes[i]));
    CParamDef* def = nullptr;
    void* read = nullptr;
    ASSERT_TRUE(ReadBinary(m_Manager, bytes, def, read));
    ScopedValue back(def, read);
    EXPECT_EQ(def, Def("Integer"));
    EXPECT_EQ(back.At<int32_t>(0), 5);
}

TEST_F(ParamBinary, ChangedDefinitionsAreRefused)
{
    // Builds the record in a manager of its own, so a differing "Tuning" can exist beside the one
    // in m_Manager. The result is a copy of the bytes and needs nothing from that manager
    // afterwards.
    auto writeWith = [](const char* memberName, const char* help)
    {
        CParamManager writer;
        writer.RegisterBasicTypes();
        CMultiParamDef* record = new CMultiParamDef("Tuning");
        record->AddMember(writer.FindParamDef("Integer"), memberName, help, 0);
        writer.RegisterParamDef(record);
        void* value = record->CreateValue();
        CMemoryIOStream stream;
        CParamDef* def = record;
        EXPECT_TRUE(writer.SerializeParameter(stream, true, def, value));
        // The value is freed while its definition still exists; the manager goes away when the
        // lambda returns.
        record->DeleteValue(value);
        return std::vector<uint8_t>(stream.GetMemory(), stream.GetMemory() + stream.GetSize());
    };
    // The reading side knows Tuning with a member named Gain, which is what the cases are measured
    // against.
    Record("Tuning", {{"Integer", "Gain"}});
    struct Case
    {
        const char* memberName;
        const char* help;
        bool accepted;
    };
    // Renaming a member changes the check word even though its type and size stay the same;
    // changing the help text does not.
    const Case cases[] = {
        {"Gain", nullptr, true},
        {"Gain", "a help text is no part of the structure", true},
        {"Level", nullptr, false},
    };
    for (const Case& c : cases)
    {
        CParamDef* def = nullptr;
        void* read = nullptr;
        EXPECT_EQ(ReadBinary(m_Manager, writeWith(c.memberName, c.help), def, read), c.accepted);
        Release(def, read);
        // Taking the log in each round also empties it, so a message cannot be counted against the
        // next case.
        const std::vector<std::string> log = TakeLog();
        if (!c.accepted)
            EXPECT_EQ(log,
                      std::vector<std::string>{"CParamManager::SerializeParameter -- "
                                               "Parameter Tuning has definition out of date!\n"});
        else
            EXPECT_TRUE(log.empty());
    }

    // A manager with nothing registered cannot find the name, so no value is created and both
    // outputs stay null.
    CParamManager bare;
    CParamDef* def = nullptr;
    void* read = nullptr;
    EXPECT_FALSE(ReadBinary(bare, writeWith("Gain", nullptr), def, read));
    EXPECT_EQ(def, nullptr);
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"CParamManager::SerializeParameter -- "
                                                  "Parameter Tuning Not Registered!\n"});
}

TEST_F(ParamBinary, TruncatedAndCorruptDataGiveAClearFailure)
{
    CMultiParamDef* wait = Record("Pause", {{"Number", "Seconds"}, {"String", "Why"}});
    // Makes the data hold a polymorphic value inside a record, with a text of its own, so cuts
    // also fall inside nested data that owns memory.
    auto* poly = new CListPolyParamDef("Step", {{"Pause", wait}, {"Halt", nullptr}});
    ASSERT_TRUE(m_Manager.RegisterParamDef(poly));
    CMultiParamDef* record = Record("Plan", {{"String", "Name"},
                                             {"IntegerVector", "Ids"},
                                             {"Step", "Next"},
                                             {"3DVectorVector", "Points"},
                                             {"Integer", "Last"}});
    ScopedValue value(record);
    CStringParamDef::SetText(value.Get(), "plan");
    auto* ids = static_cast<CVectorParamDef*>(Def("IntegerVector"));
    void* idValue = record->GetMemberData(value.Get(), 1);
    ids->InsertElement(idValue, 0);
    ids->InsertElement(idValue, 1);
    poly->SetType(record->GetMemberData(value.Get(), 2), 0);
    const std::vector<uint8_t> bytes = WriteBinary(record, value.Get());

    // Every truncation fails; what was read can always be destroyed.
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        // Lengths run from 0 to one byte less than the full record. The last ones cut only the
        // final Integer, so even a record missing a single byte has to fail.
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + length);
        CParamDef* def = nullptr;
        void* read = nullptr;
        EXPECT_FALSE(ReadBinary(m_Manager, cut, def, read)) << length;
        Release(def, read);
    }
    // Drops the messages of the truncation loop, because the cases below look at the first line of
    // the log.
    TakeLog();

    // The offsets follow from the sizes before them: header 13, so name is 13, idCount 22,
    // stepType 38 and points 51. The whole record has 59 bytes, which explains the numbers in the
    // messages: after the type name's length 59 - 8 = 51 bytes remain, after the text's length 59
    // - 17 = 42.
    const size_t header = 4 + 4 + sizeof("Plan");
    const size_t name = header;                     // the Name text's length
    const size_t idCount = name + 4 + 5;            // the Ids count
    const size_t stepType = idCount + 12 + 4;       // the Next type index
    const size_t points = stepType + 4 + 4 + 4 + 1; // the Points count (after Pause data)
    struct Case
    {
        const char* what;
        size_t offset;
        uint32_t word;
        bool ok;
        const char* message; // the first log line
    };
    // A huge element count is followed by 33 bytes, enough for 8 integers, so reading breaks at
    // element 8. The point count 0x40000000 times 12 bytes wraps to 0 in 32 bits; only 4 bytes
    // follow it, so it breaks at element 0. With the type read as none, the zero Seconds becomes
    // the point count and the length of Why, 1, becomes Last, so the read succeeds with nine bytes
    // left over.
    const Case cases[] = {
        {"name length of zero", 4, 0, false,
         "CParamManager::SerializeParameter: Text length 0 "
         "in binary data is not valid\n"},
        {"huge name length", 4, 0x7FFFFFF0u, false,
         "CParamManager::SerializeParameter: Text of 2147483632 bytes cut short after 51\n"},
        {"negative name length", 4, 0xFFFFFFFFu, false,
         "CParamManager::SerializeParameter: Text length 4294967295 in binary data is not "
         "valid\n"},
        {"text length of zero", name, 0, false,
         "CStringParamDef: Text length 0 in binary data is not "
         "valid\n"},
        {"text longer than the data", name, 1000, false,
         "CStringParamDef: Text of 1000 bytes cut short after 42\n"},
        {"huge element count", idCount, 0xFFFFFFFFu, false,
         "CVectorParamDef: IntegerVector data ends or breaks at element 8 of 4294967295\n"},
        // A type the list does not hold reads as none; the bytes that follow
        // are then read as what comes next, which the format cannot detect.
        {"type index beyond the list", stepType, 9, true, nullptr},
        {"type index of none", stepType, 0xFFFFFFFFu, true, nullptr},
        {"huge point count", points, 0x40000000u, false,
         "CVectorParamDef: 3DVectorVector data ends or breaks at element 0 of 1073741824\n"},
    };
    for (const Case& c : cases)
    {
        // Starts from the good bytes again, so only one word is wrong at a time.
        std::vector<uint8_t> bad = bytes;
        const std::vector<uint8_t> word = Word(c.word);
        std::copy(word.begin(), word.end(), bad.begin() + static_cast<long>(c.offset));
        CParamDef* def = nullptr;
        void* read = nullptr;
        EXPECT_EQ(ReadBinary(m_Manager, bad, def, read), c.ok) << c.what;
        // Checked even when the read failed, since a partly read value may be handed back and must
        // be as usable as a complete one.
        if (read)
        {
            // A defined value: it can be shown, written and destroyed.
            std::string text;
            def->WriteValueText(read, text, 0);
            def->AppendDisplayText(read, text);
        }
        Release(def, read);
        const std::vector<std::string> log = TakeLog();
        // The cases without a message are the ones that succeed; their log is not examined.
        if (!c.message)
            continue;
        // Has to be an ASSERT, since front() on an empty vector is undefined.
        ASSERT_FALSE(log.empty()) << c.what;
        EXPECT_EQ(log.front(), c.message) << c.what;
    }

    // A text without its NUL is terminated where it ends.
    std::vector<uint8_t> unterminated = bytes;
    // The text starts at name + 4 and its fifth byte is the NUL. The stored length stays 5, so all
    // five bytes are text and the terminator needs a sixth.
    unterminated[name + 4 + 4] = 'X';
    CParamDef* def = nullptr;
    void* read = nullptr;
    ASSERT_TRUE(ReadBinary(m_Manager, unterminated, def, read));
    ScopedValue back(def, read);
    EXPECT_STREQ(CStringParamDef::GetText(back.Get()), "planX");
}

TEST_F(ParamBinary, NestingAndEmptyElementCountsAreBounded)
{
    // A step that may hold another step: data could nest without end.
    auto* step = new CListPolyParamDef("Step", {});
    // Step and Nest refer to each other, so Step is created with an empty list first and gets its
    // type only once Nest exists.
    CMultiParamDef* nest = new CMultiParamDef("Nest");
    nest->AddMember(step, "Next", nullptr, 0);
    nest->AddMember(Def("Number"), "Delay", nullptr, 0);
    step->m_Types = {{"Nest", nest}};
    ASSERT_TRUE(m_Manager.RegisterParamDef(step));
    ASSERT_TRUE(m_Manager.RegisterParamDef(nest));

    // The header of a Step value, then `depth` nested steps, the innermost
    // none, and their delays: depth + 1 levels.
    ScopedValue none(step);
    const std::vector<uint8_t> empty = WriteBinary(step, none.Get());
    const std::vector<uint8_t> check = Word(step->GetCheckValue());
    // Next comes before Delay in Nest, so the step headers come first, then the innermost none,
    // and the delays follow on the way out. A depth of 1 gives check word and 0, check word and
    // -1, then one delay of 1.0 (0x3F800000).
    auto nested = [&](int depth)
    {
        // Drops the check word and the type index of the empty value, keeping only the record
        // header.
        std::vector<uint8_t> bytes(empty.begin(), empty.end() - 8);
        for (int i = 0; i < depth; ++i)
            bytes.insert(bytes.end(), {check[0], check[1], check[2], check[3], 0, 0, 0, 0});
        bytes.insert(bytes.end(), {check[0], check[1], check[2], check[3], 0xFF, 0xFF, 0xFF, 0xFF});
        for (int i = 0; i < depth; ++i)
            bytes.insert(bytes.end(), {0, 0, 0x80, 0x3F});
        return bytes;
    };
    // The depths sit on both sides of the limit of 256. The 20000 levels stand for data that would
    // otherwise drive the recursion as deep as the file asks.
    for (const auto& [depth, readable] : {std::pair{200, true},
                                          {kMaxParamNesting - 1, true},
                                          // The none past the limit nests nothing.
                                          {kMaxParamNesting, true},
                                          {kMaxParamNesting + 1, false},
                                          {20000, false}})
    {
        CParamDef* def = nullptr;
        void* read = nullptr;
        EXPECT_EQ(ReadBinary(m_Manager, nested(depth), def, read), readable) << depth;
        if (readable)
        {
            // Writing must reach the same depth as reading: a value that could be read has to give
            // back its exact bytes.
            EXPECT_EQ(WriteBinary(def, read), nested(depth)) << depth;
        }
        Release(def, read);
    }
    EXPECT_TRUE(
        m_Log.Contains("CPolyParamDef: Step data nests deeper than 256 levels; refusing it\n"));

    // Member-less records take no bytes: their count is bounded on its own.
    CMultiParamDef* marker = Record("Marker", {});
    auto* markers = new CVectorParamDef(marker);
    ASSERT_TRUE(m_Manager.RegisterParamDef(markers));
    ScopedValue noMarkers(markers);
    // The last four bytes are the count of the empty vector; the loop cuts them off and puts its
    // own count there.
    const std::vector<uint8_t> header = WriteBinary(markers, noMarkers.Get());
    // The 3u makes the pairs unsigned, so 0xFFFFFFFF keeps its value. With elements of no size the
    // data never runs out, so only the limit of 65536 can stop such a count.
    for (const auto& [count, readable] :
         {std::pair{3u, true}, {65536u, true}, {65537u, false}, {0xFFFFFFFFu, false}})
    {
        std::vector<uint8_t> bytes(header.begin(), header.end() - 4);
        const std::vector<uint8_t> word = Word(count);
        bytes.insert(bytes.end(), word.begin(), word.end());
        CParamDef* def = nullptr;
        void* read = nullptr;
        EXPECT_EQ(ReadBinary(m_Manager, bytes, def, read), readable) << count;
        if (readable)
        {
            EXPECT_EQ(CVectorParamDef::GetCount(read), count);
        }
        Release(def, read);
    }
    EXPECT_TRUE(m_Log.Contains("CVectorParamDef: MarkerVector claims 4294967295 elements without "
                               "data (at most 65536); refusing it\n"));
}

TEST_F(ParamBinary, WordMembersAndWordVectorsReadAtOnceKeepWholeMembers)
{
    // Consecutive word members (numbers, vectors, a nested record of words)
    // and a vector of vectors are read in runs, plain and byte-swapped.
    Record("Span", {{"Number", "From"}, {"Number", "To"}});
    // Count, Where and Span are 4 + 12 + 8 bytes of plain words in a row. Name ends that run, as a
    // text has a length of its own, and Bounds comes after the Points vector.
    CMultiParamDef* record = Record("Runs", {{"Integer", "Count"},
                                             {"3DVector", "Where"},
                                             {"Span", "Span"},
                                             {"String", "Name"},
                                             {"3DVectorVector", "Points"},
                                             {"Box", "Bounds"}});
    ScopedValue value(record);
    ParamStore<int32_t>(record->GetMemberData(value.Get(), 0), -7);
    ParamStore(record->GetMemberData(value.Get(), 1), CVector3{1.0f, 2.0f, 3.0f});
    ParamStore(record->GetMemberData(value.Get(), 2), 0.5f);
    // Span lies inline in the record, with To four bytes after From.
    ParamStore(ParamOffset(record->GetMemberData(value.Get(), 2), 4), 1.5f);
    CStringParamDef::SetText(record->GetMemberData(value.Get(), 3), "runs");
    auto* points = static_cast<CVectorParamDef*>(Def("3DVectorVector"));
    void* pointValue = record->GetMemberData(value.Get(), 4);
    for (uint32_t i = 0; i < 300; ++i)
    {
        points->InsertElement(pointValue, i);
        ParamStore(points->GetElement(pointValue, i), CVector3{float(i), -float(i), 0.25f});
    }
    ParamStore(record->GetMemberData(value.Get(), 5), CBox{{-1, -2, -3}, {4, 5, 6}});
    // The text form is the yardstick for both rounds, as it shows the members by value and does
    // not depend on byte order.
    const std::string text = ValueText(record, value.Get());

    for (const bool swap : {false, true})
    {
        CMemoryIOStream out;
        out.SetByteSwap(swap);
        CParamDef* writeDef = record;
        void* writeValue = value.Get();
        ASSERT_TRUE(m_Manager.SerializeParameter(out, true, writeDef, writeValue));
        const std::vector<uint8_t> bytes(out.GetMemory(), out.GetMemory() + out.GetSize());
        CMemoryIOStream in;
        in.SetMemory(bytes.data(), static_cast<int>(bytes.size()), false);
        in.SetByteSwap(swap);
        CParamDef* def = nullptr;
        void* read = nullptr;
        ASSERT_TRUE(m_Manager.SerializeParameter(in, false, def, read)) << swap;
        ScopedValue back(def, read);
        EXPECT_EQ(ValueText(record, back.Get()), text) << swap;
    }

    // Cut inside the first run (after Count and one float of Where): the
    // member read whole keeps its data, the rest of the run stays zero.
    const std::vector<uint8_t> bytes = WriteBinary(record, value.Get());
    const size_t header = 4 + 4 + sizeof("Runs");
    // Leaves 8 bytes of payload: Count, and 4 of the 12 bytes of Where.
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(header + 4 + 4));
    CParamDef* def = nullptr;
    void* read = nullptr;
    EXPECT_FALSE(ReadBinary(m_Manager, cut, def, read));
    // The failed read still has to hand over its value, which is what makes the next two checks
    // and the release possible.
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(ParamLoad<int32_t>(record->GetMemberData(read, 0)), -7);
    // The first float was in the data as 1.0, but a member that is cut counts as not read, so it
    // must be 0 here.
    EXPECT_EQ(ParamLoad<float>(record->GetMemberData(read, 1)), 0.0f);
    Release(def, read);
}
