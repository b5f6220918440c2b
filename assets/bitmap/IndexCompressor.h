#pragma once

#include <cstddef>
#include <cstdint>

// The index compressor of the palettized image format: an order-1 context
// coder. For each previous byte it stores a table of the 2^k - 1 most
// frequent successors (k = 0..4); a successor in the table costs k bits, any
// other value k bits of escape plus 8, and a repeat of the previous byte is
// followed by a run length. The output is a plain bit stream, least
// significant bit first.

// The most bytes CompressIndexData can write for length input bytes: the
// largest model (256 tables of 15 entries) plus 14 bits per byte (a 12-bit
// escape and a 2-bit run of one).
size_t CompressedIndexBound(size_t length);

// Compresses length bytes into out, which must hold CompressedIndexBound
// (length) bytes (they are zeroed first). Returns the number of bits
// written; 0 for empty input.
uint32_t CompressIndexData(const uint8_t* data, size_t length, uint8_t* out);

// Expands the bitCount bits held in the first streamBytes bytes of stream
// into out, which holds capacity bytes. Stored streams may end with a run
// that reaches one byte past the data; that byte is dropped. The count of
// bytes produced (at most capacity) goes to produced. False (with a log
// line) when the stream is cut short, names an impossible table size, or
// would write more than one byte past capacity.
bool DecompressIndexData(const uint8_t* stream, size_t streamBytes, uint32_t bitCount, uint8_t* out,
                         size_t capacity, size_t* produced);
