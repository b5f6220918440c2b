/*
 * Moves numbers, byte blocks, strings and vectors between variables and a CIOStream, in the
 * direction given by one flag. The typed number functions forward to two templates,
 * SerializeScalar and SerializeArray, which do the byte swapping. Strings and vectors first store
 * a 32-bit length or count through those functions, then their contents. A failure ends the call
 * at once and nothing is rolled back, so the stream stays where it stopped.
 */
#include "core/Serialize.h"

#include "core/IOStream.h"
#include "core/math/Color.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace
{
// Works on a byte copy made with memcpy, so float and double can be reversed as well as integers:
// 0x11223344 becomes 0x44332211.
template <typename T>
T Reversed(T value)
{
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    std::reverse(bytes, bytes + sizeof(T));
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

// A read fills the caller's variable directly and swaps it afterwards, and only once all its bytes
// have arrived.
template <typename T>
bool SerializeScalar(T* value, CIOStream& stream, bool write)
{
    if (write)
    {
        if (stream.IsByteSwapped())
        {
            const T swapped = Reversed(*value);
            return stream.WriteToStream(&swapped, sizeof(T), 1);
        }
        return stream.WriteToStream(value, sizeof(T), 1);
    }
    if (stream.ReadElements(value, sizeof(T), 1) != 1)
        return false;
    if (stream.IsByteSwapped())
        *value = Reversed(*value);
    return true;
}

// Without swapping the whole array moves in one stream call. A swapped write goes element by
// element through a local copy, which needs no second buffer, while a swapped read fills the array
// and then reverses each element in place.
template <typename T>
bool SerializeArray(T* values, int count, CIOStream& stream, bool write)
{
    if (count < 0)
        return false;
    if (write)
    {
        if (!stream.IsByteSwapped())
            return stream.WriteToStream(values, sizeof(T), count);
        for (int i = 0; i < count; ++i)
        {
            const T swapped = Reversed(values[i]);
            if (!stream.WriteToStream(&swapped, sizeof(T), 1))
                return false;
        }
        return true;
    }
    // After a short read, the elements that did arrive stay in the array with their bytes not yet
    // reversed.
    if (stream.ReadElements(values, sizeof(T), count) != count)
        return false;
    if (stream.IsByteSwapped())
        for (int i = 0; i < count; ++i)
            values[i] = Reversed(values[i]);
    return true;
}
} // namespace

bool SerializeInt32(int32_t* value, CIOStream& stream, bool write)
{
    return SerializeScalar(value, stream, write);
}

// Chosen by the pointer type. The float's bits move unchanged, with no conversion to an integer:
// 1.0f is stored as 0x3F800000.
bool SerializeInt32(float* value, CIOStream& stream, bool write)
{
    return SerializeScalar(value, stream, write);
}

bool SerializeUInt32(uint32_t* value, CIOStream& stream, bool write)
{
    return SerializeScalar(value, stream, write);
}

bool SerializeDouble(double* value, CIOStream& stream, bool write)
{
    return SerializeScalar(value, stream, write);
}

bool SerializeUInt16(uint16_t* value, CIOStream& stream, bool write)
{
    return SerializeScalar(value, stream, write);
}

bool SerializeUInt32Array(uint32_t* values, int count, CIOStream& stream, bool write)
{
    return SerializeArray(values, count, stream, write);
}

bool SerializeInt32Array(int32_t* values, int count, CIOStream& stream, bool write)
{
    return SerializeArray(values, count, stream, write);
}

bool SerializeUInt16Array(uint16_t* values, int count, CIOStream& stream, bool write)
{
    return SerializeArray(values, count, stream, write);
}

// The bytes are never swapped, whatever the stream asks for, so multi-byte numbers must go through
// the typed functions instead.
bool SerializeByteBlock(void* bytes, int count, CIOStream& stream, bool write)
{
    if (count < 0)
        return false;
    if (write)
        return stream.WriteToStream(bytes, 1, count);
    return stream.ReadElements(bytes, 1, count) == count;
}

bool SerializeColorBytes(CColor* color, CIOStream& stream, bool write)
{
    // Walks four bytes on from b, which relies on the four colour members lying next to each other
    // with b first.
    uint8_t* bytes = &color->b;
    for (int i = 0; i < 4; ++i)
    {
        const bool ok = write ? stream.WriteToStream(bytes + i, 1, 1)
                              : stream.ReadElements(bytes + i, 1, 1) == 1;
        if (!ok)
            return false;
    }
    return true;
}

bool SerializeFourInts(int32_t* values, CIOStream& stream, bool write)
{
    for (int i = 0; i < 4; ++i)
        if (!SerializeInt32(values + i, stream, write))
            return false;
    return true;
}

bool SerializeZString(std::string* text, CIOStream& stream, bool write)
{
    if (write)
    {
        const char* characters = text->c_str();
        // The extra one writes the terminator, so "abc" takes 4 bytes. Measuring with strlen keeps
        // writer and reader in step, because the reader stops at the first NUL.
        return stream.WriteToStream(characters, 1, static_cast<int>(std::strlen(characters) + 1));
    }
    text->clear();
    char c;
    while (stream.ReadElements(&c, 1, 1) == 1)
    {
        if (c == '\0')
            return true;
        text->push_back(c);
    }
    // The stream ended before a terminator; the characters read so far remain in the text.
    return false;
}

bool SerializeString(std::string* text, CIOStream& stream, bool write)
{
    if (write)
    {
        const char* characters = text->c_str();
        uint32_t length = static_cast<uint32_t>(std::strlen(characters));
        if (!SerializeUInt32(&length, stream, true))
            return false;
        return stream.WriteToStream(characters, 1, static_cast<int>(length));
    }
    uint32_t length = 0;
    if (!SerializeUInt32(&length, stream, false))
        return false;
    // The length comes from the data: read in bounded pieces, so a damaged
    // length fails at the end of the data instead of allocating its size.
    constexpr uint32_t kPiece = 64 * 1024;
    // Collected apart from the caller's string, which keeps its old text if any piece fails.
    std::string read;
    uint32_t remaining = length;
    // A length of 150000 is read as 65536, 65536 and 18928 bytes.
    while (remaining > 0)
    {
        const uint32_t piece = std::min(remaining, kPiece);
        const size_t start = read.size();
        read.resize(start + piece);
        if (stream.ReadElements(read.data() + start, 1, static_cast<int>(piece)) !=
            static_cast<int>(piece))
            return false;
        remaining -= piece;
    }
    // Assigning from c_str() cuts the text at an embedded NUL, although the stream has already
    // moved past all the stored characters.
    text->assign(read.c_str());
    return true;
}

namespace
{
// The element count of a vector: reading takes it from the data and refuses
// a negative one; writing refuses a vector too long for the 32-bit field.
bool SerializeCount(size_t size, int32_t* count, CIOStream& stream, bool write)
{
    if (write)
    {
        if (size > size_t(INT32_MAX))
            return false;
        *count = static_cast<int32_t>(size);
    }
    // The sign test matters on reading: it keeps a negative count from turning into a huge size
    // when the caller casts it to size_t.
    return SerializeInt32(count, stream, write) && *count >= 0;
}

// Room reserved ahead of a read: enough for small vectors in one step, never
// more than this whatever count the data claims.
constexpr size_t kMaxReserveAhead = 4096;
} // namespace

bool SerializeByteVector(std::vector<uint8_t>* bytes, CIOStream& stream, bool write,
                         bool clearFirst)
{
    int32_t count = 0;
    if (!SerializeCount(bytes->size(), &count, stream, write))
        return false;
    if (write)
    {
        for (uint8_t& byte : *bytes)
            if (!stream.WriteToStream(&byte, 1, 1))
                return false;
        return true;
    }
    // The vector is cleared only after the count was accepted, so a missing or negative count
    // leaves the old contents in place.
    if (clearFirst)
        bytes->clear();
    // Appending to 10 bytes with a claimed count of 1000000 reserves room for 4106.
    bytes->reserve(bytes->size() + std::min(size_t(count), kMaxReserveAhead));
    for (int32_t i = 0; i < count; ++i)
    {
        uint8_t byte = 0;
        if (stream.ReadElements(&byte, 1, 1) != 1)
            return false;
        bytes->push_back(byte);
    }
    return true;
}

bool SerializeStringVector(std::vector<std::string>* texts, CIOStream& stream, bool write,
                           bool clearFirst)
{
    int32_t count = 0;
    if (!SerializeCount(texts->size(), &count, stream, write))
        return false;
    if (write)
    {
        for (std::string& text : *texts)
            if (!SerializeString(&text, stream, true))
                return false;
        return true;
    }
    if (clearFirst)
        texts->clear();
    for (int32_t i = 0; i < count; ++i)
    {
        // A new string for each element, so one that fails part way is dropped instead of being
        // appended.
        std::string text;
        if (!SerializeString(&text, stream, false))
            return false;
        texts->push_back(std::move(text));
    }
    return true;
}

bool ReadByteRun(CIOStream& stream, uint64_t count, std::vector<uint8_t>& out)
{
    out.clear();
    constexpr uint64_t kChunk = 1 << 16;
    // The size of out serves as the progress counter: a count of 100000 is read as 65536 and then
    // 34464 bytes.
    while (out.size() < count)
    {
        const size_t at = out.size();
        const size_t step = size_t(std::min<uint64_t>(kChunk, count - at));
        // The vector grows before the read, so after a failure its size includes the piece that
        // was not completely read and does not tell how many bytes arrived.
        out.resize(at + step);
        if (stream.ReadElements(out.data() + at, 1, int(step)) != int(step))
            return false;
    }
    return true;
}
