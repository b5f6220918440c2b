/*
 * Reads and writes the stored block of a node's collision data: version, face count, face order,
 * inverse order and one flag byte per face. On reading, the count is first weighed against what
 * the stream has left, then the lists are read into temporaries and swapped into the record
 * together at the end. A block of the old version is passed over and reported as not read. Writing
 * refuses a record whose version or list lengths do not fit the layout.
 */
#include "mesh/MeshBSPData.h"

#include "core/IOStream.h"
#include "core/Serialize.h"
#include "platform/DebugPrint.h"

#include <algorithm>

namespace
{
// Version 1 stored five bytes per face in a layout nothing reads any more.
constexpr int32_t kOldVersion = 1;
constexpr int64_t kOldFaceBytes = 5;
// Order, inverse order and flags.
constexpr int64_t kFaceBytes = 4 + 4 + 1;

// A negative remaining count is taken as a length the stream cannot tell, and passes; the reads
// themselves must then notice the end.
bool StreamHolds(CIOStream& stream, int64_t bytes)
{
    const int64_t remaining = stream.GetRemainingBytes();
    return bytes >= 0 && (remaining < 0 || bytes <= remaining);
}

// The list grows entry by entry instead of being sized from count, so a false count on a stream of
// unknown length costs only as much memory as was really read.
bool ReadIndices(std::vector<int32_t>& out, int32_t count, CIOStream& stream)
{
    out.clear();
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t value = 0;
        if (!SerializeInt32(&value, stream, false))
            return false;
        // Every entry names one of the block's faces.
        if (value < 0 || value >= count)
        {
            DebugPrintf("CMeshBSPData: face %d outside %d faces\n", int(value), int(count));
            return false;
        }
        out.push_back(value);
    }
    return true;
}

// Tries one seek and confirms it by the new position. If that fails, it returns to the start and
// reads the bytes away in pieces: 1300 bytes go as 512, 512 and 276.
bool SkipOldBlock(CIOStream& stream, int64_t bytes)
{
    const int start = stream.Tell();
    if (bytes <= 0x7fffffff && stream.Seek(int(bytes), CIOStream::kSeekCurrent) &&
        stream.Tell() == start + int(bytes))
        return true;
    if (!stream.Seek(start, CIOStream::kSeekStart))
        return false;
    uint8_t scratch[512];
    while (bytes > 0)
    {
        const int step = int(std::min<int64_t>(bytes, sizeof(scratch)));
        if (stream.ReadFromStream(scratch, 1, step) != step)
            return false;
        bytes -= step;
    }
    return true;
}
} // namespace

bool CMeshBSPData::Serialize(CIOStream& stream, bool write)
{
    int32_t version = int32_t(m_nVersion);
    if (!SerializeInt32(&version, stream, write))
        return false;
    if (write)
    {
        if (version != 2 && version != 3)
        {
            DebugPrintf("CMeshBSPData: collision data of version %d cannot be written\n",
                        int(version));
            return false;
        }
        int32_t count = int32_t(m_nFaceCount);
        // The count is stored once for all three lists, so a list of another length would shift
        // everything read after it.
        if (m_FaceOrder.size() != m_nFaceCount || m_InverseOrder.size() != m_nFaceCount ||
            m_FaceFlags.size() != m_nFaceCount)
        {
            DebugPrintf("CMeshBSPData: lists do not match the %u faces\n", m_nFaceCount);
            return false;
        }
        return SerializeInt32(&count, stream, true) &&
               SerializeInt32Array(m_FaceOrder.data(), count, stream, true) &&
               SerializeInt32Array(m_InverseOrder.data(), count, stream, true) &&
               SerializeByteBlock(m_FaceFlags.data(), count, stream, true);
    }

    if (version == kOldVersion)
    {
        // The old layout is passed over and reported as not read; the
        // record keeps its own version and no faces.
        int32_t count = 0;
        if (!SerializeInt32(&count, stream, false))
            return false;
        DebugPrintf("Loading old version of BSP data.\n");
        if (count < 0 || !StreamHolds(stream, count * kOldFaceBytes))
            return false;
        // False is returned even after a successful skip, but the stream then stands behind the
        // old block, so what follows it can still be read.
        SkipOldBlock(stream, count * kOldFaceBytes);
        return false;
    }
    if (version != 2 && version != 3)
    {
        DebugPrintf("CMeshBSPData: unknown collision data version %d\n", int(version));
        return false;
    }
    int32_t count = 0;
    if (!SerializeInt32(&count, stream, false))
        return false;
    // The product is formed in 64 bits: 2147483647 faces of 9 bytes would overflow 32 bits and
    // could look small enough to fit.
    if (count < 0 || !StreamHolds(stream, count * kFaceBytes))
    {
        DebugPrintf("CMeshBSPData: %d faces cannot fit the rest of %s\n", int(count),
                    stream.GetName().c_str());
        return false;
    }
    // Read into scratch lists so that a failed read keeps the record whole.
    std::vector<int32_t> order, inverse;
    if (!ReadIndices(order, count, stream) || !ReadIndices(inverse, count, stream))
        return false;
    std::vector<uint8_t> flags;
    for (int32_t i = 0; i < count; ++i)
    {
        uint8_t flag = 0;
        if (!SerializeByteBlock(&flag, 1, stream, false))
            return false;
        flags.push_back(flag);
    }
    // Nothing can fail from here on, so version, count and lists always change together. A count
    // of 0 is valid and leaves empty lists.
    m_nVersion = uint32_t(version);
    m_nFaceCount = uint32_t(count);
    m_FaceOrder.swap(order);
    m_InverseOrder.swap(inverse);
    m_FaceFlags.swap(flags);
    return true;
}
