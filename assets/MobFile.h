#pragma once

#include <cstdint>
#include <vector>

class CIOStream;

// A mob archive: a version (2 written, 1 also read), a record count, that
// many fixed-size records, then the entries' data back to back.

struct CMobfileHeader
{
    uint32_t version = 2;
    uint32_t count = 0;
};

struct CMobfileRecord
{
    static constexpr uint32_t kNameSize = 64;
    char name[kNameSize] = {}; // always NUL-terminated once read
    int32_t kind = 0;
    int32_t index = -1;
    uint32_t offset = 0xFFFFFFFFu;
    uint32_t size = 0xFFFFFFFFu;
};

// Bytes of one record of the version (80 for version 2, 76 for version 1,
// 0 for others).
uint32_t GetMobfileRecordSize(uint32_t version);
bool SerializeMobfileHeader(CMobfileHeader& header, CIOStream& stream, bool write);
bool SerializeMobfileRecord(CMobfileRecord& record, CIOStream& stream, bool write,
                            uint32_t version);
// Reads the header and the record table; false when either breaks off or the
// count promises more records than the stream holds.
bool ReadMobfileTable(CIOStream& stream, CMobfileHeader& header,
                      std::vector<CMobfileRecord>& records);

// Records of the kind (all for -1); 0 when the file is missing or broken.
uint32_t CountMobfileRecords(const char* path, int32_t kind);
// The n-th record of the kind (counted in counter): its offset and size.
bool FindMobfileRecord(const char* path, int32_t n, int32_t kind, uint32_t& offset, uint32_t& size,
                       int32_t& counter);

// Writes a whole archive, setting each record's offset.
bool WriteMobfile(CIOStream& stream, std::vector<CMobfileRecord>& records,
                  const std::vector<const uint8_t*>& data);
// Replaces the entries of the same index and kind or adds them (kind -1
// without kinds), keeping every other entry. The archive is replaced whole
// or not at all; an existing archive that cannot be read is left alone.
bool UpdateMobfile(const char* path, const std::vector<const uint8_t*>& data,
                   const std::vector<uint32_t>& sizes, const std::vector<int32_t>& indices,
                   const std::vector<const char*>* names, const std::vector<int32_t>* kinds);
