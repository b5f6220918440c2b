#pragma once

#include <cstdint>

class CIOStream;

// One packed block of a movie's companion record: the runs exactly as the
// file holds them (each run code as a 16-bit value in memory order, then its
// payload) and two dimensions. Nothing unpacks it.
class CMovieCompanionBlock
{
public:
    // Bytes a block takes at least in a file: version and two dimensions.
    static constexpr int64_t kMinFileBytes = 9;

    CMovieCompanionBlock() = default;
    ~CMovieCompanionBlock();
    CMovieCompanionBlock(const CMovieCompanionBlock&) = delete;
    CMovieCompanionBlock& operator=(const CMovieCompanionBlock&) = delete;

    // Reads (write false) or writes the block. A read fails on a version
    // other than 0, a missing or zero length, or runs that do not fill the
    // length exactly; a failed length leaves the length 0.
    bool Serialize(CIOStream& stream, bool write);
    // Releases the buffer.
    void Clear();

    const uint8_t* GetData() const { return m_pData; }
    uint32_t GetLength() const { return m_Length; }
    uint32_t GetCapacity() const { return m_Capacity; }
    int32_t GetFirstDimension() const { return m_FirstDimension; }
    int32_t GetSecondDimension() const { return m_SecondDimension; }
    // For writers: the dimensions and the packed runs (copied).
    void Set(int32_t first, int32_t second, const uint8_t* packed, uint32_t length);

private:
    uint8_t* m_pData = nullptr;
    uint32_t m_Length = 0;
    uint32_t m_Capacity = 0;
    int32_t m_FirstDimension = 0;
    int32_t m_SecondDimension = 0;
};
