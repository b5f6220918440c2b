// Seeds for the core readers: streams, serialisers, LEB128, settings,
// messages, splines, saveable elements and the text readers.

#include "core/CompressIOStream.h"
#include "core/MemoryIOStream.h"
#include "core/NetworkSerialize.h"
#include "core/ObjectMessage.h"
#include "core/SaveableClassRecord.h"
#include "core/SaveableElement.h"
#include "core/Serialize.h"
#include "core/SerializeVarUInt32.h"
#include "core/Settings.h"
#include "core/math/BezierSpline.h"
#include "core/math/ByteSpanStream.h"
#include "core/math/Color.h"
#include "game/rules/GameSettings.h"
#include "tests/fuzz/FuzzShape.h"
#include "tests/fuzz/seeds/SeedWriter.h"

#include <algorithm>
#include <memory>
#include <tuple>

using fuzz_seeds::Bytes;

namespace
{

// Copies the stream's bytes into a vector of their own, so a seed doesn't depend on the stream
// living on. The const_cast lets GetSize be called while callers still pass the stream by const
// reference.
std::vector<uint8_t> Memory(const CMemoryIOStream& stream)
{
    return std::vector<uint8_t>(
        stream.GetMemory(), stream.GetMemory() + const_cast<CMemoryIOStream&>(stream).GetSize());
}

// Puts one choosing byte in front of the data. Each target gives that byte its own meaning, so the
// number passed has to fit the target: Settings, for instance, passes 1 for the game's settings
// and 0 for the engine's.
std::vector<uint8_t> Prefixed(uint8_t first, const std::vector<uint8_t>& rest)
{
    std::vector<uint8_t> bytes{first};
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

// Lays out one message as header, then payload. The length handed to the header counts both parts
// and is cut to 16 bits, so header and payload together must stay below 65,536 bytes for the
// length to match the vector.
std::vector<uint8_t> Message(uint32_t id, uint8_t type, std::vector<uint8_t> payload)
{
    std::vector<uint8_t> bytes(ObjectMessage::kHeaderSize + payload.size());
    InitObjectMessage(bytes.data(), uint16_t(bytes.size()), id, type);
    std::copy(payload.begin(), payload.end(), bytes.begin() + ObjectMessage::kHeaderSize);
    return bytes;
}

} // namespace

FUZZ_SEEDS(VarUInt32)
{
    // The values sit at the edges of the encoding, which holds seven bits a byte: 0 and 127 fit in
    // one byte, 300 takes two (0xAC 0x02), and 0xFFFFFFFF needs the full five.
    for (uint32_t value : {0u, 127u, 300u, 0xFFFFFFFFu})
    {
        uint8_t bytes[kVarUInt32MaxBytes];
        const size_t count = EncodeVarUInt32(value, bytes);
        // Just the count bytes that were encoded are copied, as the rest of the array is
        // uninitialised.
        seeds.push_back({"value-" + std::to_string(value), {bytes, bytes + count}});
    }
}

FUZZ_SEEDS(Settings)
{
    for (const bool game : {false, true})
    {
        std::unique_ptr<CSettings> settings(game ? new CGameSettings : new CSettings);
        // The version field is filled from the object's own GetVersion before Write, so the seed
        // doesn't depend on what the constructor left there.
        settings->m_Version = settings->GetVersion();
        settings->SetDefaultBindings();
        CMemoryIOStream out;
        settings->Write(&out);
        seeds.push_back({game ? "game" : "engine", Prefixed(game ? 1 : 0, Memory(out))});
    }
}

FUZZ_SEEDS(IniReader)
{
    seeds.push_back({"sections", Bytes("[Display]\nWidth=1024\nHeight = 768  \n\n[Sound]\n"
                                       "; a comment\nVolume=0.5\nName=Big Hall\n")});
    seeds.push_back({"crlf", Bytes("[A]\r\nKey=Value\r\n[B]\r\nOther=\r\n")});
}

FUZZ_SEEDS(PropertyText)
{
    seeds.push_back(
        {"entries", Bytes("Width = 1024\nName = \"Big Hall\" // the hall\n"
                          "Tint = 255, 128, 0\nOn = true\n"
                          "Block = { Inner = { X = 1 } Y = 2 }\nWords = alpha beta\n")});
    // After C++ escaping, the quoted text holds a backslash directly before a line break, so the
    // value runs over two lines. The second entry puts two pairs inside parentheses.
    seeds.push_back({"continued", Bytes("Text = \"one \\\n two\"\n(Key = 3, Other = 4)\n")});
}

FUZZ_SEEDS(PropertyTokenizer)
{
    seeds.push_back({"plain", Prefixed(0, Bytes("Key = { a, b } // note\n  Other=\"x y\"\n"))});
    seeds.push_back({"small", Prefixed(18, Bytes("averyveryverylongword ; comment\n#!x\n"))});
    // One word of 60,000 characters, split into tokens of one character.
    seeds.push_back({"long-word", Prefixed(9, Bytes(std::string(60000, 'w') + " // end\n"))});
    // The first marker stands inside a closed pair of quotes, while the second follows a quote
    // that is not closed on its line.
    seeds.push_back(
        {"quoted-marker", Prefixed(0, Bytes("Name = \"a//b\" Count = 1\n\"open // x\nNext\n"))});
}

FUZZ_SEEDS(DisplaySize)
{
    seeds.push_back({"size", Bytes("Width = 1280\r\nHeight = 1024\r\n")});
    // One size is below a whole pixel, and the other is above 65,535, the most that 16 bits can
    // hold.
    seeds.push_back({"tiny", Bytes("Width = 0.5\nHeight = 70000\n")});
}

FUZZ_SEEDS(CompressedStream)
{
    std::vector<uint8_t> payload;
    // The bytes repeat every 13 steps (0, 7, 1, 8, 2, ...), which gives the two compressors
    // something to shorten.
    for (int i = 0; i < 3000; ++i)
        payload.push_back(uint8_t(i * 7 % 13));
    const std::pair<const char*, int> kinds[] = {{"zlib", CCompressIOStream::kKindZlib},
                                                 {"bzip2", CCompressIOStream::kKindBzip2},
                                                 {"raw", CCompressIOStream::kKindNone}};
    uint8_t piece = 0;
    for (const auto& [name, kind] : kinds)
    {
        auto* inner = new CMemoryIOStream;
        CCompressIOStream out(inner, kind);
        out.OpenFile("seed", true);
        out.WriteToStream(payload.data(), 1, int(payload.size()));
        // Compression has to be ended before the bytes are copied, since zlib and bzip2 hold back
        // output until they are finished. CloseFile comes after both copies, the last uses of
        // inner.
        out.EndCompression();
        // The choosing byte counts up with the kinds: 0 for zlib, 1 for bzip2 and 2 for raw.
        seeds.push_back({name, Prefixed(piece++, Memory(*inner))});
        // One read of 64 KB crosses the end of the data.
        seeds.push_back({std::string(name) + "-one-read", Prefixed(6, Memory(*inner))});
        out.CloseFile();
    }
}

FUZZ_SEEDS(MemoryStream)
{
    CMemoryIOStream out;
    int32_t i = -5;
    float f = 2.5f;
    std::string text = "hello";
    std::vector<uint8_t> bytes = {1, 2, 3};
    std::vector<std::string> texts = {"a", "bc"};
    // The order of these six writes must match the order of the choosers below, as the body holds
    // the values one after another. The float goes through the 32-bit integer call as well.
    SerializeInt32(&i, out, true);
    SerializeInt32(&f, out, true);
    SerializeString(&text, out, true);
    SerializeZString(&text, out, true);
    SerializeByteVector(&bytes, out, true, false);
    SerializeStringVector(&texts, out, true, false);
    // Choosers: count 6, then int, float, string, zstring, byte vector, string vector.
    std::vector<uint8_t> seed = {0, 5, 0, 1, 12, 11, 13, 14};
    const std::vector<uint8_t> body = Memory(out);
    seed.insert(seed.end(), body.begin(), body.end());
    seeds.push_back({"chain", seed});
    // Just the first byte changes. The body keeps the bytes written above, so its values are not
    // written again in the other order.
    seed[0] = 1;
    seeds.push_back({"chain-swapped", seed});
}

FUZZ_SEEDS(BezierSpline)
{
    CByteSpanStream out;
    const uint32_t identifier = 7, value = 3;
    const uint8_t flag = 1;
    const float bounds[6] = {-1, -1, -1, 1, 1, 1};
    // The fields ahead of the keys are written by hand and take 4 + 1 + 4 + 24 = 33 bytes.
    // SerializeKeys then appends the keys to the same stream.
    out.WriteBytes(&identifier, 4);
    out.WriteBytes(&flag, 1);
    out.WriteBytes(&value, 4);
    out.WriteBytes(bounds, sizeof(bounds));
    CBezierSpline spline;
    for (int k = 0; k < 3; ++k)
    {
        CBezierKey key;
        // Anchors lie one unit apart with handles half a unit to each side, so neighbours meet:
        // the second handle of key 0 and the first of key 1 are both at x = 0.5.
        key.m_Anchor = {float(k), 0.0f, 1.0f};
        key.m_Handle1 = {float(k) - 0.5f, 0.0f, 1.0f};
        key.m_Handle2 = {float(k) + 0.5f, 0.0f, 1.0f};
        spline.AddKey(key);
    }
    spline.SerializeKeys(out, true, false);
    seeds.push_back({"three-keys", out.GetWritten()});
}

FUZZ_SEEDS(ObjectMessage)
{
    seeds.push_back({"to-object", Message(2, 50, {1, 2, 3, 4})});
    // Eight leading bytes, the last of them 2 for the two whole messages, each with a header of
    // its own, appended below.
    std::vector<uint8_t> bundle = {0, 0, 0, 0, 0, 0, kObjectMessageBundle, 2};
    for (const auto& inner : {Message(2, 50, {9}), Message(2, 51, {8, 7})})
        bundle.insert(bundle.end(), inner.begin(), inner.end());
    // The size is known only after the inner messages are in. Writing one byte is enough while the
    // bundle stays below 256 bytes, with the next byte left at zero.
    bundle[0] = uint8_t(bundle.size());
    seeds.push_back({"bundle", bundle});
    // Create: tick, object type 42 (the target's factory), owner.
    seeds.push_back({"create", Message(kWorldObjectId, kObjectMessageCreate,
                                       {1, 0, 0, 0, 42, 2, 0, 0, 0, 5, 6})});
    seeds.push_back({"destroy", Message(2, kObjectMessageDestroy, {})});
}

FUZZ_SEEDS(NetworkSerialize)
{
    // 600 equal bytes suit the compressed form. The 40 others are all different, because 31 is odd
    // and its multiples don't repeat modulo 256 that soon.
    std::vector<uint8_t> repeated(600, 'a');
    std::vector<uint8_t> varied;
    for (int i = 0; i < 40; ++i)
        varied.push_back(uint8_t(i * 31));
    uint8_t piece = 0;
    for (const auto& [name, payload, compress] :
         {std::tuple{"compressed", repeated, true}, std::tuple{"raw", varied, false}})
    {
        CNetworkSerialize out(compress);
        out.OpenFile("seed", true);
        out.WriteToStream(payload.data(), 1, int(payload.size()));
        out.CloseFile();
        seeds.push_back({name, Prefixed(piece++, out.GetMessageBytes())});
        // One read of 60,000 bytes crosses the end of the payload.
        seeds.push_back({std::string(name) + "-one-read", Prefixed(6, out.GetMessageBytes())});
    }
}

FUZZ_SEEDS(SaveableElement)
{
    // The two shapes differ in size, and the outer one alone is given a label, so the levels can
    // be told apart in the written bytes.
    auto* child = new CFuzzShape;
    child->m_Size = 2;
    CFuzzShape shape;
    shape.m_Size = 1;
    shape.m_Label = "outer";
    shape.m_pChild = child;
    CSaveableElement* pointer = &shape;
    CMemoryIOStream out;
    SerializeSaveablePointer(pointer, out, true);
    seeds.push_back({"nested", Memory(out)});
}
