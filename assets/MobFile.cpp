/*
 * Reads, searches and rewrites an archive made of a header, a table of fixed-size records and the
 * entries' data, which the records locate by offset and size. The same serialize functions serve
 * reading and writing, so both directions share one field order. UpdateMobfile loads the old table
 * and data, merges the new entries into them and has WriteMobfile assign fresh offsets and build
 * the result in memory before it is saved.
 */
#include "assets/MobFile.h"

#include "core/FileIOStream.h"
#include "core/Files.h"
#include "core/MemoryIOStream.h"
#include "core/Serialize.h"
#include "platform/DebugPrint.h"

#include <cstring>

uint32_t GetMobfileRecordSize(uint32_t version)
{
    // A version 2 record is 4 bytes of kind, 64 of name and 4 each for index, offset and size, 80
    // in all. Version 1 lacks the kind, which leaves 76. The 0 marks an unknown version.
    return version == 2 ? 80 : version == 1 ? 76 : 0;
}

bool SerializeMobfileHeader(CMobfileHeader& header, CIOStream& stream, bool write)
{
    return SerializeUInt32(&header.version, stream, write) &&
           SerializeUInt32(&header.count, stream, write);
}

bool SerializeMobfileRecord(CMobfileRecord& record, CIOStream& stream, bool write, uint32_t version)
{
    if (version != 1 && version != 2)
        return true;
    // Version 1 stores no kind, so reading such a record leaves the field at the value it already
    // had.
    if (version == 2 && !SerializeInt32(&record.kind, stream, write))
        return false;
    if (!SerializeByteBlock(record.name, CMobfileRecord::kNameSize, stream, write))
        return false;
    // A stored name may fill all 64 bytes; it is cut to 63 characters.
    record.name[CMobfileRecord::kNameSize - 1] = '\0';
    return SerializeInt32(&record.index, stream, write) &&
           SerializeUInt32(&record.offset, stream, write) &&
           SerializeUInt32(&record.size, stream, write);
}

bool ReadMobfileTable(CIOStream& stream, CMobfileHeader& header,
                      std::vector<CMobfileRecord>& records)
{
    records.clear();
    if (!SerializeMobfileHeader(header, stream, false))
    {
        DebugPrintf("CMobfile: %s has no archive header\n", stream.GetName().c_str());
        return false;
    }
    const uint32_t recordSize = GetMobfileRecordSize(header.version);
    if (recordSize == 0)
    {
        DebugPrintf("CMobfile: %s has unknown version %u\n", stream.GetName().c_str(),
                    header.version);
        return false;
    }
    const int64_t remaining = stream.GetRemainingBytes();
    // Dividing avoids a product that could overflow: 200 bytes left hold 200 / 80 = 2 records of
    // version 2, so a count of 3 is refused. A negative remainder skips this test, and a short
    // table is then noticed record by record.
    if (remaining >= 0 && header.count > remaining / recordSize)
    {
        DebugPrintf("CMobfile: %s promises %u records but holds %lld bytes\n",
                    stream.GetName().c_str(), header.count, static_cast<long long>(remaining));
        return false;
    }
    for (uint32_t i = 0; i < header.count; ++i)
    {
        CMobfileRecord record;
        if (!SerializeMobfileRecord(record, stream, false, header.version))
        {
            DebugPrintf("CMobfile: record %u of %s is cut short\n", i, stream.GetName().c_str());
            return false;
        }
        records.push_back(record);
    }
    return true;
}

namespace
{

bool ReadTable(const char* path, CMobfileHeader& header, std::vector<CMobfileRecord>& records)
{
    if (!path || !FileExists(path))
        return false;
    CFileIOStream stream;
    if (!stream.OpenFile(path, false))
        return false;
    const bool ok = ReadMobfileTable(stream, header, records);
    stream.CloseFile();
    return ok;
}

} // namespace

uint32_t CountMobfileRecords(const char* path, int32_t kind)
{
    CMobfileHeader header;
    std::vector<CMobfileRecord> records;
    if (!ReadTable(path, header, records))
        return 0;
    // Here -1 means every kind, so entries whose own kind is -1 cannot be counted separately.
    if (kind == -1)
        return header.count;
    uint32_t count = 0;
    for (const CMobfileRecord& record : records)
        count += record.kind == kind ? 1 : 0;
    return count;
}

bool FindMobfileRecord(const char* path, int32_t n, int32_t kind, uint32_t& offset, uint32_t& size,
                       int32_t& counter)
{
    // The outputs are set before anything can fail, so a miss leaves an offset of 0xFFFFFFFF and a
    // size of 0.
    offset = 0xFFFFFFFFu;
    size = 0;
    counter = 0;
    if (!path || !FileExists(path))
        return false;
    CFileIOStream stream;
    if (!stream.OpenFile(path, false))
        return false;
    CMobfileHeader header;
    bool found = false;
    if (SerializeMobfileHeader(header, stream, false))
    {
        for (uint32_t i = 0; i < header.count && !found; ++i)
        {
            CMobfileRecord record;
            // The record size is tested too because SerializeMobfileRecord reports success without
            // reading anything for an unknown version, which would let the loop run over empty
            // records.
            if (!SerializeMobfileRecord(record, stream, false, header.version) ||
                GetMobfileRecordSize(header.version) == 0)
                break;
            if (kind != -1 && record.kind != kind)
                continue;
            // The counter holds how many matching records came before this one. For n = 2, kind 5
            // and stored kinds 5, 7, 5, 5, it goes to 1, stays, goes to 2, and the fourth record
            // is the answer. On a miss it holds the number of matches seen.
            if (counter == n)
            {
                offset = record.offset;
                size = record.size;
                found = true;
            }
            else
                ++counter;
        }
    }
    stream.CloseFile();
    return found;
}

bool WriteMobfile(CIOStream& stream, std::vector<CMobfileRecord>& records,
                  const std::vector<const uint8_t*>& data)
{
    // Data starts right after the 8-byte header and the table: two entries of 10 and 5 bytes get
    // the offsets 8 + 160 = 168 and 178.
    uint32_t running = 8 + 80 * uint32_t(records.size());
    for (CMobfileRecord& record : records)
    {
        record.offset = running;
        running += record.size;
    }
    // The offsets above are already stored in the caller's records, even when this returns false.
    if (!stream.IsOpen())
        return false;
    CMobfileHeader header;
    header.count = uint32_t(records.size());
    if (!SerializeMobfileHeader(header, stream, true))
        return false;
    for (CMobfileRecord& record : records)
        if (!SerializeMobfileRecord(record, stream, true, 2))
            return false;
    // The data must follow in record order without gaps, since the offsets were added up that way.
    // An empty entry writes nothing, so its pointer may be null.
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].size &&
            !stream.WriteToStream(i < data.size() ? data[i] : nullptr, 1, int(records[i].size)))
            return false;
    return true;
}

bool UpdateMobfile(const char* path, const std::vector<const uint8_t*>& data,
                   const std::vector<uint32_t>& sizes, const std::vector<int32_t>& indices,
                   const std::vector<const char*>* names, const std::vector<int32_t>* kinds)
{
    // The lists run in parallel, one element per entry, so differing lengths are refused before
    // the file is touched.
    if (!path || data.size() != sizes.size() || data.size() != indices.size() ||
        (names && names->size() != data.size()) || (kinds && kinds->size() != data.size()))
        return false;

    std::vector<CMobfileRecord> records;
    std::vector<std::vector<uint8_t>> kept; // the existing entries' data
    if (FileExists(path))
    {
        CMobfileHeader header;
        if (!ReadTable(path, header, records))
        {
            DebugPrintf("UpdateMobfile: %s cannot be read; it is left as it is\n", path);
            return false;
        }
        const uint32_t fileSize = GetFileSizeByName(path);
        for (const CMobfileRecord& record : records)
        {
            // The first test keeps the subtraction from wrapping. Adding offset and size instead
            // could wrap: 100 + 0xFFFFFFFF gives 99 in 32 bits and would pass.
            if (record.offset > fileSize || record.size > fileSize - record.offset)
            {
                DebugPrintf("UpdateMobfile: an entry of %s lies past its end; it is left as it "
                            "is\n",
                            path);
                return false;
            }
            uint32_t got = 0;
            uint8_t* block =
                record.size ? LoadFile(path, &got, record.offset, int(record.size)) : nullptr;
            if (record.size && (!block || got != record.size))
            {
                FreeFileBuffer(block);
                DebugPrintf("UpdateMobfile: an entry of %s cannot be read\n", path);
                return false;
            }
            // An empty entry still adds an empty block, which keeps this list in step with the
            // records.
            kept.emplace_back(block, block + got);
            FreeFileBuffer(block);
        }
    }

    // This list runs parallel to the records and only borrows its pointers, from the kept blocks
    // for old entries and from the caller for new ones, so both must live until WriteMobfile is
    // done.
    std::vector<const uint8_t*> blocks;
    for (const std::vector<uint8_t>& block : kept)
        blocks.push_back(block.data());
    for (size_t j = 0; j < data.size(); ++j)
    {
        const int32_t kind = kinds ? (*kinds)[j] : -1;
        size_t at = 0;
        // An entry is identified by index and kind together, and -1 is compared like any other
        // kind here. The search also covers entries added earlier in this loop, so when the input
        // repeats a pair, the last one wins.
        while (at < records.size() &&
               !(records[at].index == indices[j] && records[at].kind == kind))
            ++at;
        if (at == records.size())
        {
            records.emplace_back();
            blocks.push_back(nullptr);
        }
        CMobfileRecord& record = records[at];
        record.size = sizes[j];
        record.index = indices[j];
        record.kind = kind;
        // Without a name list a replaced entry keeps its old name. With one, the field is cleared
        // first so that no tail of a longer old name remains, and the last byte stays zero.
        if (names)
        {
            std::memset(record.name, 0, sizeof(record.name));
            std::strncpy(record.name, (*names)[j] ? (*names)[j] : "", sizeof(record.name) - 1);
        }
        blocks[at] = data[j];
    }

    // The new archive is built whole and then replaces the old one, so an
    // interrupted write leaves the old archive.
    CMemoryIOStream memory;
    if (!WriteMobfile(memory, records, blocks))
        return false;
    return SaveFile(path, memory.GetMemory(), uint32_t(memory.GetSize()), 0, true, true);
}
