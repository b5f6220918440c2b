#pragma once

#include <cstddef>

// The least a binary serialiser needs of a stream: bytes in or out, the bytes
// still to read (so that counts read from data can be checked before
// anything is allocated) and the byte-swap mode for big-endian data. The
// engine's streams feed serialisers through it.
class IByteStream
{
public:
    virtual ~IByteStream() = default;

    // Reads up to count bytes; returns how many were read.
    virtual size_t ReadBytes(void* dest, size_t count) = 0;
    // True when all count bytes were written.
    virtual bool WriteBytes(const void* src, size_t count) = 0;
    // Bytes left to read when IsSizeKnown(); otherwise SIZE_MAX, an upper
    // bound that is no ground for reserving anything.
    virtual size_t GetRemainingBytes() const = 0;
    // False for streams that cannot tell how much data is left (compressed
    // data): serialisers then grow with what they actually read.
    virtual bool IsSizeKnown() const { return true; }
    // Multi-byte values are stored with their bytes reversed.
    virtual bool IsByteSwapped() const = 0;
};
