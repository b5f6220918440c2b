#pragma once

#include <cstddef>
#include <cstdint>

// One code of a coded palettized row: its code byte (0x80 for every short
// run, 0xC0 for every short literal), its pixel count and its payload.
struct CRowCode
{
    uint8_t kind = 0;
    int count = 0;
    const uint8_t* data = nullptr;
};

// Reads the code at p (never past end) and moves p past it. False at the
// end of the row, at an invalid code byte or where the payload would run
// past end.
bool NextRowCode(const uint8_t*& p, const uint8_t* end, CRowCode& code);

// The bytes of a code's payload.
size_t RowCodePayloadSize(uint8_t kind, int count);
