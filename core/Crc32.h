#pragma once

#include <cstdint>

// The engine's CRC-32 for change detection: polynomial 0x04C11DB7, most
// significant bit first, no reflection and no inversion. Callers start from
// 0 and chain calls over several buffers. Stored check values depend on this
// exact form.

void BuildCrc32Table();
uint32_t UpdateCrc32(uint32_t crc, const void* bytes, int count);

// CRC over a file's bytes read in chunks of chunkSize; or, when the path holds
// a '*', over every matching file of its folder in case-insensitive name
// order. 0 when nothing could be read.
uint32_t Crc32OfFiles(const char* path, int chunkSize);
