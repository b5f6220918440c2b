#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CColor;
class CIOStream;

// Bidirectional serialisation: each helper writes the value to the stream
// when write is set and fills it from the stream otherwise, answering true
// when the whole value was transferred. Record serialisers chain them and
// stop at the first failure. Values are little-endian; when the stream asks
// for byte swapping every multi-byte value is stored with its bytes
// reversed, and a written value is never changed in the caller's variable.

bool SerializeInt32(int32_t* value, CIOStream& stream, bool write);
bool SerializeInt32(float* value, CIOStream& stream, bool write);
bool SerializeUInt32(uint32_t* value, CIOStream& stream, bool write);
bool SerializeDouble(double* value, CIOStream& stream, bool write);
bool SerializeUInt16(uint16_t* value, CIOStream& stream, bool write);
bool SerializeUInt32Array(uint32_t* values, int count, CIOStream& stream, bool write);
bool SerializeInt32Array(int32_t* values, int count, CIOStream& stream, bool write);
bool SerializeUInt16Array(uint16_t* values, int count, CIOStream& stream, bool write);
bool SerializeByteBlock(void* bytes, int count, CIOStream& stream, bool write);
// The four colour bytes in memory order (blue, green, red, alpha).
bool SerializeColorBytes(CColor* color, CIOStream& stream, bool write);
bool SerializeFourInts(int32_t* values, CIOStream& stream, bool write);
// NUL-terminated characters. Text after an embedded NUL is not written.
bool SerializeZString(std::string* text, CIOStream& stream, bool write);
// A u32 length and the characters, no terminator. Text after an embedded NUL
// is not written.
bool SerializeString(std::string* text, CIOStream& stream, bool write);
// A 32-bit element count, then the bytes one at a time. Reading empties the
// vector first when clearFirst is set and appends each byte read, stopping
// at the first that fails (the bytes before it stay appended). The count
// comes from the data: a negative one fails, and the vector grows with the
// bytes actually read rather than being reserved for the count.
bool SerializeByteVector(std::vector<uint8_t>* bytes, CIOStream& stream, bool write,
                         bool clearFirst);
// A 32-bit count, then each string as SerializeString stores it. Reading
// empties the vector first when clearFirst is set and appends each string
// read, stopping at the first failure; a negative count fails.
bool SerializeStringVector(std::vector<std::string>* texts, CIOStream& stream, bool write,
                           bool clearFirst);

// Reads count bytes into out (emptied first), growing it with what arrives,
// so a short stream fails at its first missing byte without a buffer sized
// from a stored count.
bool ReadByteRun(CIOStream& stream, uint64_t count, std::vector<uint8_t>& out);
