#pragma once

#include "core/math/ByteStream.h"

class CIOStream;

// Lets the binary serialisers written against IByteStream (splines and other
// math records) read from and write to the engine's streams. The stream is
// the caller's and must outlive the adapter. Streams that decompress as they
// read cannot tell how much is left: the adapter then reports the size as
// unknown, so that counts read from the data are not trusted for reserving.
class CIOByteStream : public IByteStream
{
public:
    explicit CIOByteStream(CIOStream& stream) : m_Stream(stream) {}

    size_t ReadBytes(void* dest, size_t count) override;
    bool WriteBytes(const void* src, size_t count) override;
    size_t GetRemainingBytes() const override;
    bool IsSizeKnown() const override;
    bool IsByteSwapped() const override;

private:
    CIOStream& m_Stream;
};
