#pragma once

#include <cstddef>
#include <cstdint>

// Unsigned 32-bit values in base-128 groups, least significant group first,
// bit 7 of a byte set when another byte follows (unsigned LEB128): 1 to 5
// bytes. Used by the session's join record and by terrain data.

constexpr size_t kVarUInt32MaxBytes = 5;

// Writes the groups of `value` to `out` and returns how many (1..5).
size_t EncodeVarUInt32(uint32_t value, uint8_t (&out)[kVarUInt32MaxBytes]);

// Reads one value from `data` (at most `size` bytes) and returns the count of
// bytes it took, or 0 when the data ends first or a sixth byte would be needed.
// Bits of the fifth byte above bit 31 are dropped, as the stream reader does.
size_t DecodeVarUInt32(const uint8_t* data, size_t size, uint32_t& value);

// One function reads and writes: with `write` it writes `value` to `stream`,
// otherwise it reads `value` from it one byte at a time, so the stream is left
// just past the value. False when a byte could not be transferred or a value
// read would need a sixth byte. Works with any stream that has the engine
// stream's ReadFromStream(dest, elementSize, count) -> elements read and
// WriteToStream(src, elementSize, count) -> bool.
template <class Stream>
bool SerializeVarUInt32(uint32_t& value, Stream& stream, bool write)
{
    if (write)
    {
        uint8_t bytes[kVarUInt32MaxBytes];
        const size_t count = EncodeVarUInt32(value, bytes);
        for (size_t i = 0; i < count; ++i)
        {
            if (!stream.WriteToStream(&bytes[i], 1, 1))
                return false;
        }
        return true;
    }
    uint32_t result = 0;
    for (unsigned shift = 0; shift < 35; shift += 7)
    {
        uint8_t byte = 0;
        if (stream.ReadFromStream(&byte, 1, 1) != 1)
            return false;
        result |= static_cast<uint32_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
        {
            value = result;
            return true;
        }
    }
    return false;
}
