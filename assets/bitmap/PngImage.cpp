/*
 * Turns pixel words into a PNG file in memory and back, with zlib doing the deflating and the
 * check sums. The writer filters the rows, packs them and wraps the result in chunks. The reader
 * walks the chunks first and gathers the packed bytes, then inflates them in one go, and last
 * undoes each row's filter from the top down, since a row may depend on the one above. Its
 * failures leave through Refuse, which empties the picture.
 */
#include "assets/bitmap/PngImage.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void PutBig32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

uint32_t GetBig32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The check sum covers the type letters and the data but not the length, so start is taken only
// after the length has been written.
void PutChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data)
{
    PutBig32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, out.data() + start, uInt(out.size() - start));
    PutBig32(out, uint32_t(crc));
}

// Picks whichever of left (a), above (b) and above left (c) lies nearest to a + b - c. Ties go to
// a, then to b, and files decode correctly only with that order. With a = 10, b = 20, c = 12 the
// estimate is 18 and the distances are 8, 2 and 6, so b is returned.
uint8_t Paeth(uint8_t a, uint8_t b, uint8_t c)
{
    const int p = int(a) + int(b) - int(c);
    const int pa = std::abs(p - int(a));
    const int pb = std::abs(p - int(b));
    const int pc = std::abs(p - int(c));
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

EPngReadResult Refuse(EPngReadResult result, const char* why, CPngPixels& out, const char** problem)
{
    out = CPngPixels{};
    if (problem)
        *problem = why;
    return result;
}

} // namespace

std::vector<uint8_t> WritePngImage(uint32_t width, uint32_t height,
                                   const std::vector<uint32_t>& argb)
{
    if (width == 0 || height == 0 || width > kPngMaxSide || height > kPngMaxSide ||
        argb.size() != size_t(width) * height)
        return {};
    // Each row: filter 1 (the difference from the pixel to the left), which
    // flat runs of a screen picture turn into zeros.
    std::vector<uint8_t> rows;
    rows.reserve(size_t(height) * (1 + size_t(width) * 3));
    for (uint32_t y = 0; y < height; ++y)
    {
        rows.push_back(1);
        uint32_t left = 0;
        for (uint32_t x = 0; x < width; ++x)
        {
            const uint32_t pixel = argb[size_t(y) * width + x];
            // The difference wraps modulo 256: a channel of 5 after one of 250 is stored as 11,
            // and adding 250 again gives 5. The shifted words still carry the higher channels, but
            // the cut to a byte drops them.
            for (int shift : {16, 8, 0})
                rows.push_back(uint8_t((pixel >> shift) - (left >> shift)));
            left = pixel;
        }
    }
    // compressBound gives the worst case for the buffer; compress2 then overwrites packedSize with
    // the bytes really used, and the buffer is cut to that.
    uLongf packedSize = compressBound(uLong(rows.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, rows.data(), uLong(rows.size()), 9) != Z_OK)
        return {};
    packed.resize(packedSize);

    std::vector<uint8_t> file(kSignature, kSignature + 8);
    std::vector<uint8_t> header;
    PutBig32(header, width);
    PutBig32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, filters, no interlace
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", packed);
    PutChunk(file, "IEND", {});
    return file;
}

EPngReadResult ReadPngImage(const uint8_t* data, size_t size, CPngPixels& out, const char** problem)
{
    out = CPngPixels{};
    if (!data || size < 8 || std::memcmp(data, kSignature, 8) != 0)
        return Refuse(EPngReadResult::Damaged, "not a PNG file", out, problem);

    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels = 0;
    bool seenHeader = false;
    bool seenEnd = false;
    std::vector<uint8_t> packed;
    size_t at = 8;
    while (!seenEnd)
    {
        // Twelve bytes are the smallest chunk: length, type and check sum around no data. This
        // test must come before the next one, whose size - at - 12 would otherwise wrap round to a
        // huge number.
        if (size - at < 12)
            return Refuse(EPngReadResult::Damaged, "the file ends inside a chunk", out, problem);
        const uint32_t length = GetBig32(data + at);
        if (length > size - at - 12)
            return Refuse(EPngReadResult::Damaged, "a chunk runs past the file's end", out,
                          problem);
        const uint8_t* type = data + at + 4;
        const uint8_t* body = data + at + 8;
        uLong crc = crc32(0L, Z_NULL, 0);
        crc = crc32(crc, type, uInt(length + 4));
        if (uint32_t(crc) != GetBig32(body + length))
            return Refuse(EPngReadResult::Damaged, "a chunk's check sum does not match", out,
                          problem);
        at += 12 + size_t(length);

        // Several IDAT chunks are joined in file order into one deflate stream. An upper case
        // first letter (bit 0x20 clear) marks a chunk that a reader must understand, so an unknown
        // one is refused. Other unknown chunks are skipped, and so is PLTE, which true colour
        // pictures do not need.
        const std::string name(reinterpret_cast<const char*>(type), 4);
        if (!seenHeader && name != "IHDR")
            return Refuse(EPngReadResult::Damaged, "the header chunk does not come first", out,
                          problem);
        if (name == "IHDR")
        {
            if (seenHeader || length != 13)
                return Refuse(EPngReadResult::Damaged, "a second or misshapen header", out,
                              problem);
            seenHeader = true;
            width = GetBig32(body);
            height = GetBig32(body + 4);
            // These limits are tested before any buffer is sized from them, with the product taken
            // in 64 bits. A picture of 16384 x 16384 passes the side limit but has 2^28 pixels,
            // over the limit of 2^26.
            if (width == 0 || height == 0 || width > kPngMaxSide || height > kPngMaxSide ||
                uint64_t(width) * height > kPngMaxPixels)
                return Refuse(EPngReadResult::Damaged, "the picture's size is out of range", out,
                              problem);
            if (body[10] != 0 || body[11] != 0)
                return Refuse(EPngReadResult::Damaged, "an unknown compression or filter method",
                              out, problem);
            if (body[8] != 8 || (body[9] != 2 && body[9] != 6))
                return Refuse(EPngReadResult::Unsupported,
                              "only 8-bit RGB and RGBA pictures are read", out, problem);
            if (body[12] != 0)
                return Refuse(EPngReadResult::Unsupported, "interlaced pictures are not read", out,
                              problem);
            channels = body[9] == 6 ? 4 : 3;
        }
        else if (name == "IDAT")
            packed.insert(packed.end(), body, body + length);
        else if (name == "IEND")
            seenEnd = true;
        else if ((type[0] & 0x20) == 0 && name != "PLTE")
            return Refuse(EPngReadResult::Unsupported, "an unknown critical chunk", out, problem);
    }
    if (packed.empty())
        return Refuse(EPngReadResult::Damaged, "no picture data", out, problem);

    // The stride counts pixel bytes only; each inflated row has one filter byte more. An RGB row
    // 100 pixels wide has a stride of 300 and takes 301 bytes.
    const size_t stride = size_t(width) * channels;
    std::vector<uint8_t> rows(size_t(height) * (stride + 1));
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return Refuse(EPngReadResult::Damaged, "the inflater did not start", out, problem);
    stream.next_in = packed.data();
    stream.avail_in = uInt(packed.size());
    stream.next_out = rows.data();
    stream.avail_out = uInt(rows.size());
    // The output buffer holds exactly the expected rows. Data that is too long does not reach
    // Z_STREAM_END, and data that is too short leaves produced below the buffer's size.
    const int inflated = inflate(&stream, Z_FINISH);
    const size_t produced = rows.size() - stream.avail_out;
    inflateEnd(&stream);
    if (inflated != Z_STREAM_END || produced != rows.size())
        return Refuse(EPngReadResult::Damaged,
                      "the picture data does not inflate to the header's rows", out, problem);

    // A row of zeros takes the place of the row above the first one.
    std::vector<uint8_t> previous(stride, 0);
    out.width = width;
    out.height = height;
    out.argb.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
    {
        uint8_t* row = rows.data() + size_t(y) * (stride + 1);
        const uint8_t filter = row[0];
        uint8_t* line = row + 1;
        // The filters work on bytes, not pixels: a is the same channel of the pixel to the left,
        // already restored because the line is decoded in place. The first pixel has no left
        // neighbour and uses 0.
        for (size_t i = 0; i < stride; ++i)
        {
            const uint8_t a = i >= channels ? line[i - channels] : 0;
            const uint8_t b = previous[i];
            const uint8_t c = i >= channels ? previous[i - channels] : 0;
            switch (filter)
            {
            case 0:
                break;
            case 1:
                line[i] = uint8_t(line[i] + a);
                break;
            case 2:
                line[i] = uint8_t(line[i] + b);
                break;
            case 3:
                // The sum needs more than 8 bits: 200 and 100 must average to 150, not to half of
                // a wrapped 44.
                line[i] = uint8_t(line[i] + (int(a) + int(b)) / 2);
                break;
            case 4:
                line[i] = uint8_t(line[i] + Paeth(a, b, c));
                break;
            default:
                return Refuse(EPngReadResult::Damaged, "a row's filter is unknown", out, problem);
            }
        }
        for (uint32_t x = 0; x < width; ++x)
        {
            const uint8_t* p = line + size_t(x) * channels;
            const uint32_t alpha = channels == 4 ? p[3] : 0xFFu;
            out.argb[size_t(y) * width + x] =
                alpha << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
        // The next row's filter refers to restored bytes, so the copy is taken only after the
        // whole line is decoded.
        previous.assign(line, line + stride);
    }
    return EPngReadResult::Ok;
}
