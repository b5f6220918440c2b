/*
 * Splits a coded row into its codes, one per call: NextRowCode reads a code byte, works out the
 * pixel count, asks RowCodePayloadSize how many bytes follow and steps over them.
 */
#include "assets/bitmap/PalettizedRows.h"

#include "assets/bitmap/OMPalettizedImpl.h"

size_t RowCodePayloadSize(uint8_t kind, int count)
{
    using namespace palettized;
    switch (kind)
    {
    case kShortRun:
    case kShadowRun:
    case kStipple:
        return 1;
    case kShortLiteral:
    case kLiteral:
    case kShadow:
        return size_t(count);
    case kTranslucent:
        return 2 * size_t(count);
    default:
        return 0;
    }
}

bool NextRowCode(const uint8_t*& p, const uint8_t* end, CRowCode& code)
{
    using namespace palettized;
    if (p >= end)
    {
        return false;
    }
    const uint8_t c = *p++;
    if (c == kEndOfRow)
    {
        return false;
    }
    if (c >= kShortRun)
    {
        code.kind = c >= kShortLiteral ? kShortLiteral : kShortRun;
        // The low six bits are the count, so a short code covers at most 63 pixels: 0xC5 is a
        // short literal of 5 pixels with 5 payload bytes.
        code.count = c & 0x3F;
    }
    else if (c <= kStipple)
    {
        if (end - p < 2)
        {
            return false;
        }
        code.kind = c;
        code.count = p[0] | p[1] << 8;
        p += 2;
    }
    else
    {
        return false;
    }
    const size_t payload = RowCodePayloadSize(code.kind, code.count);
    if (size_t(end - p) < payload)
    {
        return false;
    }
    code.data = p;
    p += payload;
    return true;
}
