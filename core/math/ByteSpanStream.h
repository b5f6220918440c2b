#pragma once

#include "core/math/ByteStream.h"

#include <cstdint>
#include <span>
#include <vector>

// A byte stream over memory: reads a caller's block in place, or appends
// what is written to its own byte vector.
class CByteSpanStream : public IByteStream
{
public:
    // Writing into the stream's own bytes.
    CByteSpanStream() = default;
    // Reading the caller's bytes, which must outlive the stream.
    explicit CByteSpanStream(std::span<const uint8_t> bytes) : m_Read(bytes) {}

    size_t ReadBytes(void* dest, size_t count) override;
    bool WriteBytes(const void* src, size_t count) override;
    size_t GetRemainingBytes() const override { return m_Read.size() - m_Position; }
    bool IsByteSwapped() const override { return m_bByteSwapped; }

    void SetByteSwapped(bool swapped) { m_bByteSwapped = swapped; }
    const std::vector<uint8_t>& GetWritten() const { return m_Written; }

private:
    std::span<const uint8_t> m_Read;
    size_t m_Position = 0;
    std::vector<uint8_t> m_Written;
    bool m_bByteSwapped = false;
};
