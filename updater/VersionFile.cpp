/*
 * Reads, checks and writes the update server's version file, held wholly in memory.
 * ReadVersionFile checks the 16-byte header, unpacks the bzip2 list behind it, compares the list's
 * CRC-32 and only then lets ParseVersionFileList turn the bytes into entries. Parsing refuses
 * names that IsSafeEntryName rejects and names whose EntryNameKey has already been seen.
 * WriteVersionFile builds the same layout in the other direction, so a change to the format has to
 * be made on both sides.
 */
#include "updater/VersionFile.h"

#include "core/Crc32.h"

#include <bzlib.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <unordered_set>

namespace updater
{
namespace
{

// Puts the number together byte by byte, lowest first, so neither the host's byte order nor the
// alignment of the pointer matters. The bytes 10 B2 01 E7 give 0xE701B210, the magic. The caller
// makes sure that four bytes are there.
uint32_t ReadU32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

void WriteU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

bool Cancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load();
}

// Returns false so that a caller can set the reason and leave in one statement; a null errorText
// drops the reason.
bool Fail(std::string* errorText, const char* text)
{
    if (errorText)
        *errorText = text;
    return false;
}

} // namespace

uint32_t ComputeCrc32(const void* bytes, size_t count)
{
    uint32_t crc = 0;
    const uint8_t* at = static_cast<const uint8_t*>(bytes);
    while (count > 0)
    {
        // The chunk length is an int, so a larger buffer goes through in pieces, each continuing
        // from the CRC of the one before. An empty buffer gives 0.
        const int chunk = int(std::min<size_t>(count, INT_MAX / 2));
        crc = UpdateCrc32(crc, at, chunk);
        at += chunk;
        count -= size_t(chunk);
    }
    return crc;
}

bool IsSafeEntryName(const std::string& name)
{
    if (name.empty() || name.size() > kMaxEntryNameLength || name[0] == '\\' || name[0] == '/')
        return false;
    if (name.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    size_t parts = 0;
    // With <= a name that ends in a separator gets one more pass for its empty last part, which
    // counts towards the bound: "a\" has two parts.
    while (start <= name.size())
    {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string::npos)
            end = name.size();
        // Compares the whole part, so "a\..\b" is refused while "..a" passes.
        if (name.compare(start, end - start, "..") == 0)
            return false;
        if (end - start > kMaxEntryNamePartLength || ++parts > kMaxEntryNameParts)
            return false;
        start = end + 1;
    }
    return true;
}

std::string EntryNameKey(const std::string& name)
{
    std::string key;
    key.reserve(name.size());
    for (char c : name)
    {
        if (c == '\\' || c == '/')
        {
            // A separator is added only after a part, which drops leading ones and folds runs:
            // "Data\\Maps/" becomes "data/maps/" here and loses its last slash after the loop.
            if (!key.empty() && key.back() != '/')
                key += '/';
            continue;
        }
        // The cast matters: std::tolower is undefined for negative values, which a plain char
        // above 127 may have.
        key += char(std::tolower(static_cast<unsigned char>(c)));
    }
    if (!key.empty() && key.back() == '/')
        key.pop_back();
    return key;
}

bool ParseVersionFileList(uint32_t count, const uint8_t* list, size_t listSize,
                          std::vector<CUpdateFileEntry>& entries, std::string* errorText,
                          const std::atomic<bool>* cancel)
{
    // Repeats ReadVersionFile's test because this function can be called on its own. A list of 100
    // bytes can hold at most 11 entries of 9 bytes.
    if (count > listSize / kMinEntryBytes)
        return Fail(errorText, "the entry count is more than the list can hold");
    std::unordered_set<std::string> keys;
    size_t at = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (Cancelled(cancel))
            return Fail(errorText, "cancelled");
        const void* nul = std::memchr(list + at, '\0', listSize - at);
        if (!nul)
            return Fail(errorText, "the list ends inside a name");
        const size_t nameEnd = size_t(static_cast<const uint8_t*>(nul) - list);
        // The NUL lies inside the list, so the subtraction cannot wrap. Eight bytes must follow
        // it, four of size and four of CRC.
        if (listSize - nameEnd - 1 < 8)
            return Fail(errorText, "the list ends inside an entry");
        CUpdateFileEntry entry;
        entry.SetName(reinterpret_cast<const char*>(list + at));
        entry.size = int32_t(ReadU32(list + nameEnd + 1));
        entry.crc = ReadU32(list + nameEnd + 5);
        if (!IsSafeEntryName(entry.name))
            return Fail(errorText, "an entry name leaves the game folder or is past the bounds");
        // The set refuses a key it already holds, so "Data\A.txt" and "data/a.txt" count as one
        // file and fail the whole list.
        if (!keys.insert(EntryNameKey(entry.name)).second)
            return Fail(
                errorText,
                "two entries name the same file (one name twice, or names that differ in case)");
        entries.push_back(std::move(entry));
        // Steps over the NUL and the two numbers. For "a\b" at offset 0 the NUL is at 3, the size
        // at 4, the CRC at 8 and the next name at 12.
        at = nameEnd + 9;
    }
    return true;
}

bool ReadVersionFile(const uint8_t* bytes, size_t size, std::vector<CUpdateFileEntry>& entries,
                     std::string* errorText, const std::atomic<bool>* cancel)
{
    entries.clear();
    if (!bytes || size < kVersionHeaderSize)
        return Fail(errorText, "the file is shorter than its header");
    if (ReadU32(bytes) != kVersionFileMagic)
        return Fail(errorText, "wrong magic");
    const uint32_t count = ReadU32(bytes + 4);
    const uint32_t listSize = ReadU32(bytes + 8);
    const uint32_t listCrc = ReadU32(bytes + 12);
    // Both header bounds are tested before the buffer is allocated, so a damaged header cannot ask
    // for more than kMaxVersionListSize.
    if (listSize > kMaxVersionListSize)
        return Fail(errorText, "the stated list size is past the bound");
    if (count > listSize / kMinEntryBytes)
        return Fail(errorText, "the entry count is more than the list can hold");

    std::vector<uint8_t> list(listSize);
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
        return Fail(errorText, "no bzip2 decompressor");
    stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(bytes + kVersionHeaderSize));
    stream.avail_in = unsigned(std::min<size_t>(size - kVersionHeaderSize, UINT_MAX));
    // Decompressed a slice at a time, so that a cancel is seen between them.
    constexpr size_t kSlice = 1024 * 1024;
    size_t produced = 0;
    int status = BZ_OK;
    bool cancelled = false;
    while (status == BZ_OK && produced < listSize)
    {
        if (Cancelled(cancel))
        {
            cancelled = true;
            break;
        }
        stream.next_out = reinterpret_cast<char*>(list.data() + produced);
        stream.avail_out = unsigned(std::min<size_t>(kSlice, listSize - produced));
        const unsigned before = stream.avail_in + stream.avail_out;
        const unsigned slice = stream.avail_out;
        status = BZ2_bzDecompress(&stream);
        // What is left of avail_out shows how much of the slice was filled; a call may produce
        // less than it was offered.
        produced += slice - stream.avail_out;
        if (status == BZ_OK && stream.avail_in + stream.avail_out == before)
            break; // no progress: the input ran out
    }
    if (cancelled)
    {
        BZ2_bzDecompressEnd(&stream);
        return Fail(errorText, "cancelled");
    }
    // The list must be the whole stream: it has to end right here.
    if (status == BZ_OK && produced == listSize)
    {
        // The buffer can be full before bzip2 has read its end mark and checksums. Offering one
        // spare byte makes it go on: a proper stream ends without filling it, a longer one writes
        // into it and pushes produced past listSize.
        char extra = 0;
        for (;;)
        {
            stream.next_out = &extra;
            stream.avail_out = 1;
            const unsigned before = stream.avail_in;
            status = BZ2_bzDecompress(&stream);
            if (stream.avail_out == 0)
            {
                ++produced;
                break;
            }
            if (status != BZ_OK || stream.avail_in == before)
                break;
        }
        // BZ_OK here means that the end of the stream was not reached, either because more data
        // came or because the input ran out. It must not pass the status test below.
        if (status == BZ_OK)
            status = BZ_UNEXPECTED_EOF;
    }
    BZ2_bzDecompressEnd(&stream);
    if (status != BZ_OK && status != BZ_STREAM_END)
        return Fail(errorText, "the list's bzip2 stream is damaged");
    if (produced != listSize)
        return Fail(errorText, "the list is shorter or longer than stated");
    if (ComputeCrc32(list.data(), list.size()) != listCrc)
        return Fail(errorText, "the list's CRC-32 does not match");
    if (!ParseVersionFileList(count, list.data(), list.size(), entries, errorText, cancel))
    {
        // Parsing appends as it goes, so entries read before the failure are removed and the
        // caller never gets a partial list.
        entries.clear();
        return false;
    }
    return true;
}

std::vector<uint8_t> CompressBzip2(const void* bytes, size_t count)
{
    // bzip2's bound: 1% plus 600 bytes over the input.
    unsigned capacity = unsigned(count + count / 100 + 600);
    std::vector<uint8_t> out(capacity);
    // capacity goes in as the room available and comes back as the length written. For 10000 bytes
    // of input the room is 10700.
    if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &capacity,
                                 const_cast<char*>(static_cast<const char*>(bytes)),
                                 unsigned(count), 9, 0, 0) != BZ_OK)
        return {};
    out.resize(capacity);
    return out;
}

std::vector<uint8_t> WriteVersionFile(const std::vector<CUpdateFileEntry>& entries)
{
    std::vector<uint8_t> list;
    for (const CUpdateFileEntry& entry : entries)
    {
        list.insert(list.end(), entry.name.begin(), entry.name.end());
        list.push_back(0);
        // A folder's negative size survives the cast: -1 is stored as 0xFFFFFFFF and read back as
        // -1 through int32_t.
        WriteU32(list, uint32_t(entry.size));
        WriteU32(list, entry.crc);
    }
    std::vector<uint8_t> out;
    WriteU32(out, kVersionFileMagic);
    WriteU32(out, uint32_t(entries.size()));
    WriteU32(out, uint32_t(list.size()));
    // The size and CRC describe the unpacked list, since the reader checks them after
    // decompression.
    WriteU32(out, ComputeCrc32(list.data(), list.size()));
    const std::vector<uint8_t> packed = CompressBzip2(list.data(), list.size());
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

} // namespace updater
