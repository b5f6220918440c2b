#pragma once

// Small helpers shared by the fuzz targets. Targets keep their own helpers
// in an unnamed namespace: the replay program links every target together,
// so two targets' helpers of the same name must not meet.

#include "core/MemoryIOStream.h"
#include "platform/DebugPrint.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fuzz_support
{

// A folder of this process's own under the system's temporary folder,
// created on first use and removed when the process ends.
inline const std::filesystem::path& TempFolder()
{
    struct Folder
    {
        std::filesystem::path path;
        Folder()
        {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "tessaro-fuzz-XXXXXX").string();
            if (!mkdtemp(pattern.data()))
                std::abort();
            path = pattern;
        }
        ~Folder()
        {
            std::error_code error;
            std::filesystem::remove_all(path, error);
        }
    };
    static Folder folder;
    return folder.path;
}

// The input as a NUL-terminated text (bytes after an embedded NUL are then
// invisible to text readers, as they would be in a file loaded as text).
inline std::string Text(const uint8_t* data, size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

// Notes whether the engine logged a line holding `word` while it lives (the
// fuzz programs' log is otherwise dropped).
class LogWatch
{
public:
    explicit LogWatch(const char* word) : m_Previous(SetDebugPrintSink(&Keep))
    {
        s_Word = word;
        s_Seen = false;
    }
    ~LogWatch() { SetDebugPrintSink(m_Previous); }
    LogWatch(const LogWatch&) = delete;
    LogWatch& operator=(const LogWatch&) = delete;
    bool Seen() const { return s_Seen; }

private:
    static void Keep(const char* text)
    {
        if (std::strstr(text, s_Word))
            s_Seen = true;
    }
    DebugPrintSink m_Previous;
    static inline const char* s_Word = "";
    static inline bool s_Seen = false;
};

// Every line holds no double quote or a pair of them. A lone carriage
// return ends a line too, as it ends a quoted value for the readers.
inline bool QuotesPaired(const std::string& text)
{
    int quotes = 0;
    for (char c : text)
    {
        if (c == '"')
            ++quotes;
        else if (c == '\n' || c == '\r')
        {
            if (quotes != 0 && quotes != 2)
                return false;
            quotes = 0;
        }
    }
    return quotes == 0 || quotes == 2;
}

// True when every quoted text in written parameter text holds as many "{"
// as "}". Braces count for a block's extent even inside quotes, so a text
// value with an unbalanced brace moves the end of its block when read back.
inline bool QuotedBracesBalanced(const std::string& text)
{
    bool quoted = false;
    int depth = 0;
    for (char c : text)
    {
        if (c == '"')
        {
            if (quoted && depth != 0)
                return false;
            quoted = !quoted;
            depth = 0;
        }
        else if (quoted && c == '{')
            ++depth;
        else if (quoted && c == '}')
            --depth;
    }
    return !quoted || depth == 0;
}

// Runs read(stream, swap) over the bytes once in each byte order, each time
// on a fresh memory stream, as the engine's readers meet stored data from
// either kind of machine.
template <typename Read>
void ForEachByteOrder(const uint8_t* data, size_t size, Read read)
{
    for (bool swap : {false, true})
    {
        CMemoryIOStream stream;
        stream.SetMemory(data, int(size), false);
        stream.SetByteSwap(swap);
        read(stream, swap);
    }
}

// Readers that tell the player about a broken file through a message box
// answer it at once during a run.
inline void AnswerMessageBoxes()
{
    platform::SetMessageBoxHandler([](const char*, const char*, platform::MessageBoxButtons)
                                   { return platform::MessageBoxAnswer::Ok; });
}

// Fails the run: a reader broke a promise the target checks.
[[noreturn]] inline void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

// The bytes a record read from the data writes in the given byte order;
// failing to write what was read fails the run.
template <typename Record>
std::vector<uint8_t> WrittenBytes(Record& record, bool swap, const char* what)
{
    CMemoryIOStream out;
    out.SetByteSwap(swap);
    if (!record.Serialize(out, true))
        Fail(what);
    const uint8_t* bytes = out.GetMemory();
    return std::vector<uint8_t>(bytes, bytes + out.GetSize());
}

// A record read from the data writes bytes that read back into a fresh
// record, which writes the same bytes again.
template <typename Record>
void ExpectStableRewrite(Record& record, bool swap, const char* notWritten, const char* notRead,
                         const char* differs)
{
    const std::vector<uint8_t> first = WrittenBytes(record, swap, notWritten);
    Record again;
    CMemoryIOStream reread;
    reread.SetMemory(first.data(), int(first.size()), false);
    reread.SetByteSwap(swap);
    if (!again.Serialize(reread, false))
        Fail(notRead);
    if (WrittenBytes(again, swap, notWritten) != first)
        Fail(differs);
}

// Reads the stream to its end in reads of `piece` bytes, stopping once
// `most` bytes have arrived (decompression bombs are cut off here; the
// readers hold no limit of their own). A read must never answer more than
// it was asked.
template <typename Stream>
std::vector<uint8_t> ReadInPieces(Stream& in, int piece, size_t most)
{
    std::vector<uint8_t> all;
    std::vector<uint8_t> buffer(static_cast<size_t>(piece));
    while (all.size() < most)
    {
        const int got = in.ReadFromStream(buffer.data(), 1, piece);
        if (got < 0 || got > piece)
            Fail("read answered more than asked");
        if (got == 0)
            break;
        all.insert(all.end(), buffer.begin(), buffer.begin() + got);
    }
    return all;
}

// Reading in pieces and a byte at a time give the same bytes. A read that
// meets damage answers nothing, so the bytes before the damage arrive only
// where they come in reads of their own; and past the cut-off the two may
// stop at different places. Otherwise the lengths agree too.
inline void ExpectSameReads(const std::vector<uint8_t>& inPieces,
                            const std::vector<uint8_t>& byBytes, bool damaged, size_t most)
{
    const size_t common = std::min(inPieces.size(), byBytes.size());
    if (!damaged && common < most && inPieces.size() != byBytes.size())
        Fail("reading in pieces gives another length than byte by byte");
    if (!std::equal(inPieces.begin(), inPieces.begin() + common, byBytes.begin()))
        Fail("reading in pieces gives other bytes than byte by byte");
}

// Reads every byte of each row an image reader claims to have made, so that
// the sanitizers see any row it made too short.
template <typename Image>
void TouchImageRows(const Image& image)
{
    volatile uint8_t sum = 0;
    for (int y = 0; y < image.m_Height; ++y)
    {
        for (int x = 0; x < image.m_Pitch; ++x)
            sum = uint8_t(sum + image.GetRow(y)[x]);
    }
    (void)sum;
}

} // namespace fuzz_support
