#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class OMGenericDibImpl;

// Readers of the generic image files into a generic bitmap. Every size,
// offset and count in a file is checked against the data before it is used;
// a file the library cannot read (unsupported depth or compression, damaged
// or cut short) gives false with a log line, and the bitmap stays empty.
bool ReadBmpImage(const uint8_t* data, size_t size, OMGenericDibImpl& bitmap);
// Uncompressed (type 2) and run-length (type 10) true-colour Targa, 24 or
// 32 bits; the fourth byte of a 32-bit pixel goes to an alpha plane. Rows are
// placed top first, as the origin bit of the descriptor orders them.
bool ReadTargaImage(const uint8_t* data, size_t size, OMGenericDibImpl& bitmap);

// The pixels of an uncompressed (type 2) or run-length (type 10) true-colour
// Targa of 24 or 32 bits, as the file holds them: rows in file order,
// bytesPerPixel bytes each (blue, green, red, and alpha at 32 bits).
struct CTargaPixels
{
    int32_t width = 0;
    int32_t height = 0;
    uint32_t bytesPerPixel = 0;
    uint8_t imageType = 0;
    uint8_t descriptor = 0;
    std::vector<uint8_t> pixels;
};

// Bit of a Targa's image descriptor (byte 17): the file holds the top row
// first; clear, the bottom row.
constexpr uint8_t kTargaTopOrigin = 0x20;

enum class ETargaDecodeResult
{
    Ok,
    Unsupported, // another image type, a colour map, another depth
    Damaged,     // cut short, sizes out of range, packets past the image
};

// Decodes the pixels shared by the Targa readers. Run-length packets are
// bounded by both the file and width x height pixels. On failure problem (when
// given) names what is wrong, and out is empty.
ETargaDecodeResult DecodeTargaPixels(const uint8_t* data, size_t size, CTargaPixels& out,
                                     const char** problem);
// Uncompressed 8-bit RGB or RGBA TIFF, first image only, either byte order.
bool ReadTiffImage(const uint8_t* data, size_t size, OMGenericDibImpl& bitmap);

// Writers. BMP: a 14-byte file header, the 40-byte info header, six bytes
// of padding, then the rows bottom-up (pixels at offset 60; an 8-bit bitmap
// puts its 256-entry colour table before them). Empty for an empty bitmap.
std::vector<uint8_t> WriteBmpImage(const OMGenericDibImpl& bitmap);
// A 24-bit Targa (32 bits with the bitmap's alpha plane) of a 24-bit
// bitmap, rows bottom-up; with rle the pixels are run-length packets, which
// may run on from one row into the next. Empty for other depths.
std::vector<uint8_t> WriteTargaImage(const OMGenericDibImpl& bitmap, bool rle);
// A little-endian RGB TIFF (RGBA with the alpha plane) of a 24-bit bitmap,
// rowsPerStrip rows to a strip. Empty for other depths.
std::vector<uint8_t> WriteTiffImage(const OMGenericDibImpl& bitmap, int rowsPerStrip);
