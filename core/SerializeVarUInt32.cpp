/*
 * Converts 32-bit numbers to and from a byte buffer, seven bits at a time.
 */
#include "core/SerializeVarUInt32.h"

size_t EncodeVarUInt32(uint32_t value, uint8_t (&out)[kVarUInt32MaxBytes])
{
    size_t count = 0;
    // 300 gives 0xAC (its low seven bits, 0x2C, with bit 7 set), then 0x02.
    while (value > 0x7F)
    {
        out[count++] = static_cast<uint8_t>(value & 0x7F) | 0x80;
        value >>= 7;
    }
    out[count++] = static_cast<uint8_t>(value);
    return count;
}

size_t DecodeVarUInt32(const uint8_t* data, size_t size, uint32_t& value)
{
    uint32_t result = 0;
    for (size_t i = 0; i < kVarUInt32MaxBytes && i < size; ++i)
    {
        result |= static_cast<uint32_t>(data[i] & 0x7F) << (7 * i);
        if ((data[i] & 0x80) == 0)
        {
            value = result;
            return i + 1;
        }
    }
    // The caller's value stays unchanged here.
    return 0;
}
