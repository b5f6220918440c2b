#pragma once

#include <cstdint>
#include <memory>

class CIOStream;
class CMovieCompanionBlock;

// A movie's ".oma" companion record: a display size, a pixel offset for
// every frame and packed blocks kept with the movie.
class CMovieCompanion
{
public:
    // The version the writer puts.
    static constexpr uint8_t kVersion = 1;

    CMovieCompanion();
    ~CMovieCompanion();
    CMovieCompanion(const CMovieCompanion&) = delete;
    CMovieCompanion& operator=(const CMovieCompanion&) = delete;

    // Reads (write false) or writes the record. Reading stops at the first
    // field that fails and answers false; what was read stays. A frame or
    // block count that is negative or needs more bytes than the stream has
    // left fails with that count left 0.
    bool Serialize(CIOStream& stream, bool write);
    // The (x, y) offset of a frame (0-based), or null past the frame count.
    const int32_t* GetFrameOffset(uint32_t frame) const;
    void Clear();
    // Replaces the blocks with count new empty ones.
    void SetBlockCount(uint32_t count);
    // Replaces the offsets with count pairs of zeros.
    void SetFrameCount(uint32_t count);

    uint32_t GetBlockCount() const { return m_BlockCount; }
    uint32_t GetFrameCount() const { return m_FrameCount; }
    CMovieCompanionBlock* GetBlock(uint32_t index) const;
    // Writable offset pair of a frame, or null past the frame count.
    int32_t* GetFrameOffset(uint32_t frame);

    // -1 when the file gives no display size.
    int32_t m_DisplayWidth = -1;
    int32_t m_DisplayHeight = -1;

private:
    std::unique_ptr<CMovieCompanionBlock[]> m_Blocks;
    std::unique_ptr<int32_t[]> m_FrameOffsets; // two values per frame
    uint32_t m_BlockCount = 0;
    uint32_t m_FrameCount = 0;
};
