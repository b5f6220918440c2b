/*
 * Holds a movie's frame offsets and packed blocks and moves them to or from a stream. One routine
 * serves both directions, so the field order is the same for reading and writing: version, display
 * size, frame count, offsets, block count, blocks. When reading, each count is checked against the
 * bytes left before SetFrameCount or SetBlockCount allocates for it.
 */
#include "ui/MovieCompanion.h"

#include "core/IOStream.h"
#include "core/Serialize.h"
#include "platform/DebugPrint.h"
#include "ui/MovieCompanionBlock.h"

CMovieCompanion::CMovieCompanion() = default;
CMovieCompanion::~CMovieCompanion() = default;

void CMovieCompanion::Clear()
{
    m_Blocks.reset();
    m_FrameOffsets.reset();
    m_BlockCount = 0;
    m_FrameCount = 0;
}

void CMovieCompanion::SetBlockCount(uint32_t count)
{
    m_Blocks.reset();
    // The count is zeroed before the allocation, so if new throws, the object is left empty rather
    // than with a count that has no array.
    m_BlockCount = 0;
    if (count == 0)
        return;
    m_Blocks.reset(new CMovieCompanionBlock[count]);
    m_BlockCount = count;
}

void CMovieCompanion::SetFrameCount(uint32_t count)
{
    m_FrameOffsets.reset();
    m_FrameCount = 0;
    if (count == 0)
        return;
    // The trailing parentheses zero the values. Frame 3 has its x at index 6 and its y at index 7.
    m_FrameOffsets.reset(new int32_t[size_t(count) * 2]());
    m_FrameCount = count;
}

CMovieCompanionBlock* CMovieCompanion::GetBlock(uint32_t index) const
{
    return index < m_BlockCount ? &m_Blocks[index] : nullptr;
}

const int32_t* CMovieCompanion::GetFrameOffset(uint32_t frame) const
{
    return frame < m_FrameCount ? &m_FrameOffsets[size_t(frame) * 2] : nullptr;
}

int32_t* CMovieCompanion::GetFrameOffset(uint32_t frame)
{
    return frame < m_FrameCount ? &m_FrameOffsets[size_t(frame) * 2] : nullptr;
}

namespace
{

// Whether count records of at least recordBytes each fit what the stream
// still holds; a stream that cannot tell holds no companion.
bool CompanionCountFits(CIOStream& stream, int32_t count, int64_t recordBytes)
{
    if (count < 0)
        return false;
    const int64_t remaining = stream.RemainingBytes();
    // Multiplied in 64 bits, so a huge count cannot wrap round to a small size. Ten frames of 8
    // bytes need 80 bytes left.
    return remaining >= 0 && int64_t(count) * recordBytes <= remaining;
}

} // namespace

bool CMovieCompanion::Serialize(CIOStream& stream, bool write)
{
    uint8_t version = kVersion;
    if (!SerializeByteBlock(&version, 1, stream, write))
        return false;
    // Version 0 has no display size in the stream, so both fields keep the values they had.
    if (version != 0)
    {
        if (!SerializeInt32(&m_DisplayWidth, stream, write) ||
            !SerializeInt32(&m_DisplayHeight, stream, write))
            return false;
    }

    int32_t frameCount = int32_t(m_FrameCount);
    if (!SerializeInt32(&frameCount, stream, write))
        return false;
    if (!write)
    {
        if (!CompanionCountFits(stream, frameCount, 8))
        {
            DebugPrintf("CMovieCompanion: frame count %d does not fit the file\n", frameCount);
            SetFrameCount(0);
            return false;
        }
        SetFrameCount(uint32_t(frameCount));
    }
    // With no frames there is no array to pass, so the call is skipped.
    if (frameCount > 0 && !SerializeInt32Array(m_FrameOffsets.get(), frameCount * 2, stream, write))
        return false;

    int32_t blockCount = int32_t(m_BlockCount);
    if (!SerializeInt32(&blockCount, stream, write))
        return false;
    if (!write)
    {
        // This checks only the smallest possible size, as blocks vary in length; each block tests
        // its own runs against the stream when it is read.
        if (!CompanionCountFits(stream, blockCount, CMovieCompanionBlock::kMinFileBytes))
        {
            DebugPrintf("CMovieCompanion: block count %d does not fit the file\n", blockCount);
            SetBlockCount(0);
            return false;
        }
        SetBlockCount(uint32_t(blockCount));
    }
    // A failure here leaves the blocks before it filled and the later ones empty, with the full
    // block count still set.
    for (uint32_t i = 0; i < uint32_t(blockCount); ++i)
        if (!m_Blocks[i].Serialize(stream, write))
            return false;
    return true;
}
