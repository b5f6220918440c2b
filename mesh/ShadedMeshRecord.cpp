/*
 * Holds the reading and writing steps that node records share, from plain floats up to attach
 * points and warp blocks. Counts taken from a stream are held against the bytes left in it before
 * an array grows or bytes are skipped. Most steps work in both directions, chosen by a write flag,
 * so one field order serves reading and writing. Failures are reported as false and leave behind
 * what was read so far. An attach point that cannot be understood is replaced by a plain marker
 * and, where its size is known, passed over so the record stays in step. A per-thread counter
 * limits how deep nested records may go.
 */
#include "mesh/ShadedMeshRecord.h"

#include "mesh/AttachPoint.h"
#include "mesh/WarpParameters.h"
#include "platform/DebugPrint.h"

#include <algorithm>

namespace shaded_mesh_record
{
namespace
{
// One counter per thread, so trees loaded on different threads do not add to each other's depth.
thread_local int t_Depth = 0;
} // namespace

// Dividing the room instead of multiplying the count avoids overflow: with 100 bytes left and 12
// each, 100 / 12 = 8, so a count of 9 is refused. The value of each must be above zero. Nothing is
// read, and a count of 0 fits.
bool StreamFits(CIOStream& stream, int64_t count, int64_t each, const char* what)
{
    if (count < 0)
    {
        DebugPrintf("CShadedMesh: negative %s count %lld in %s\n", what,
                    static_cast<long long>(count), stream.GetName().c_str());
        return false;
    }
    const int64_t remaining = stream.GetRemainingBytes();
    // A negative remainder means the stream does not know its length; a fixed limit then bounds
    // the count.
    const int64_t room = remaining >= 0 ? remaining : kUnknownStreamLimit;
    if (count > room / each)
    {
        DebugPrintf("CShadedMesh: %lld %s cannot fit the %lld bytes left in %s\n",
                    static_cast<long long>(count), what, static_cast<long long>(room),
                    stream.GetName().c_str());
        return false;
    }
    return true;
}

bool SerializeFloats(float* values, int count, CIOStream& stream, bool write)
{
    for (int i = 0; i < count; ++i)
    {
        if (!SerializeInt32(&values[i], stream, write))
            return false;
    }
    return true;
}

// Twelve floats: the three orientation rows, then the position.
bool SerializeMatrix(CXForm& matrix, CIOStream& stream, bool write)
{
    for (CVector3& row : matrix.orientation.row)
    {
        if (!SerializeFloats(&row.x, 3, stream, write))
            return false;
    }
    return SerializeFloats(&matrix.position.x, 3, stream, write);
}

bool SerializeBox(CBox& box, CIOStream& stream, bool write)
{
    return SerializeFloats(&box.min.x, 3, stream, write) &&
           SerializeFloats(&box.max.x, 3, stream, write);
}

// The vector holds only values that were really read, so after a failure it may be shorter than
// count; callers that need a full array must fill it up.
bool ReadInt32Vector(std::vector<int32_t>& out, int64_t count, CIOStream& stream, const char* what)
{
    out.clear();
    if (!StreamFits(stream, count, 4, what))
        return false;
    for (int64_t i = 0; i < count; ++i)
    {
        int32_t value = 0;
        if (!SerializeInt32(&value, stream, false))
            return false;
        out.push_back(value);
    }
    return true;
}

bool SkipBytes(CIOStream& stream, int64_t bytes)
{
    if (bytes < 0 || !StreamFits(stream, bytes, 1, "skipped bytes"))
        return false;
    if (bytes == 0)
        return true;
    const int start = stream.Tell();
    // A seek counts only if the stream really stands where it should afterwards. Otherwise the
    // position is restored and the bytes are read through instead.
    if (stream.Seek(int(bytes), CIOStream::kSeekCurrent) && stream.Tell() == start + int(bytes))
        return true;
    if (!stream.Seek(start, CIOStream::kSeekStart))
        return false;
    uint8_t scratch[512];
    while (bytes > 0)
    {
        // The last step is cut to what remains: 1200 bytes go as 512, 512 and 176. A short read
        // means the stream ended early.
        const int step = int(std::min<int64_t>(bytes, sizeof(scratch)));
        if (stream.ReadFromStream(scratch, 1, step) != step)
            return false;
        bytes -= step;
    }
    return true;
}

// On every return, failed or not, out holds an attach point, so callers need not test it for null.
bool ReadAttachEntry(CIOStream& stream, std::unique_ptr<CAttachPoint>& out, bool legacy)
{
    CXForm matrix;
    matrix.SetIdentity();
    int32_t type = 0, dataSize = 0;
    if (!SerializeMatrix(matrix, stream, false) || !SerializeInt32(&type, stream, false) ||
        !SerializeInt32(&dataSize, stream, false))
    {
        out = std::make_unique<CGenericAttachPoint>();
        return false;
    }
    // Older records stored two further kinds under the generic type, and only the payload size
    // tells them apart. The type must be settled before CreateAttachPoint picks the class.
    if (legacy && type == AttachTypes::kGeneric)
    {
        if (dataSize == 64)
            type = AttachTypes::kNodeRef;
        else if (dataSize == 4)
            type = AttachTypes::kLODPixel;
    }
    CAttachPoint* made = CreateAttachPoint(type);
    if (made == nullptr)
    {
        // An unknown type keeps its place as a plain marker; its payload is
        // skipped when its size says how far. A payload that describes
        // itself cannot be passed over.
        out = std::make_unique<CGenericAttachPoint>();
        out->m_Matrix = matrix;
        if (dataSize < 0)
        {
            DebugPrintf("CShadedMesh: attach type %d with a payload of unknown size in %s\n",
                        int(type), stream.GetName().c_str());
            return false;
        }
        return SkipBytes(stream, dataSize);
    }
    out.reset(made);
    out->m_Matrix = matrix;
    out->m_AttachType = type;
    const int start = stream.Tell();
    if (out->Serialize(stream, false, dataSize))
        return true;
    // A payload that cannot be read (of a kind this program does not make,
    // or damaged) is passed over by its stored size, so that the rest of
    // the node record is read in step; its place is kept by a plain marker.
    out = std::make_unique<CGenericAttachPoint>();
    out->m_Matrix = matrix;
    if (dataSize < 0)
    {
        DebugPrintf("CShadedMesh: the payload of attach type %d in %s cannot be read or "
                    "passed over\n",
                    int(type), stream.GetName().c_str());
        return false;
    }
    DebugPrintf("CShadedMesh: attach type %d in %s: payload not read, %d bytes passed over\n",
                int(type), stream.GetName().c_str(), int(dataSize));
    // If 20 bytes of a 64-byte payload were consumed before the failure, the remaining 44 are
    // skipped. A read that ran past the stored size goes back to the start and skips the whole
    // payload.
    const int consumed = stream.Tell() - start;
    if (consumed >= 0 && consumed <= dataSize)
        return SkipBytes(stream, dataSize - consumed);
    return stream.Seek(start, CIOStream::kSeekStart) && SkipBytes(stream, dataSize);
}

// The size goes out ahead of the payload, and ReadAttachEntry relies on it to pass over what it
// cannot read, so GetDataSize must agree with what Serialize writes. A negative size makes such a
// payload impossible to skip.
bool WriteAttachEntry(CIOStream& stream, CAttachPoint& point)
{
    int32_t type = point.m_AttachType;
    int32_t dataSize = point.GetDataSize();
    if (!SerializeMatrix(point.m_Matrix, stream, true) || !SerializeInt32(&type, stream, true) ||
        !SerializeInt32(&dataSize, stream, true))
        return false;
    return point.Serialize(stream, true, dataSize);
}

// The warp block: five floats, a block version, the first spare value (a
// double in version 0), the rest of the floats, and in version 0 a trailing
// word.
bool SerializeWarpBlock(CWarpParameters& warp, CIOStream& stream, bool write)
{
    // Reads five floats starting at m_WaveSpeed, so these members must stay adjacent and in order
    // in CWarpParameters.
    if (!SerializeFloats(&warp.m_WaveSpeed, 5, stream, write))
        return false;
    // Writing always stores version 1, so the version 0 branches below run only when reading and
    // can pass false.
    int32_t version = 1;
    if (!SerializeInt32(&version, stream, write))
        return false;
    if (version != 0 && version != 1)
    {
        DebugPrintf("CShadedMesh: warp block of version %d in %s\n", int(version),
                    stream.GetName().c_str());
        return false;
    }
    if (version == 0)
    {
        double spare = 0.0;
        if (!SerializeDouble(&spare, stream, false))
            return false;
        warp.m_Spare[0] = float(spare);
    }
    else if (!SerializeFloat(warp.m_Spare[0], stream, write))
        return false;
    if (!SerializeFloats(&warp.m_Spare[1], 2, stream, write) ||
        !SerializeFloat(warp.m_ColourScale, stream, write) ||
        !SerializeFloat(warp.m_InvColourScale, stream, write) ||
        !SerializeFloats(warp.m_ChannelScale, 3, stream, write) ||
        !SerializeFloats(&warp.m_Direction1.x, 3, stream, write) ||
        !SerializeFloats(&warp.m_Direction2.x, 3, stream, write))
        return false;
    if (version == 0)
    {
        int32_t trailing = 0;
        return SerializeInt32(&trailing, stream, false);
    }
    return true;
}

// Each living guard stands for one level of nesting, so a recursive reader keeps one on its stack
// and asks TooDeep after making it.
CDepthGuard::CDepthGuard()
{
    ++t_Depth;
}

CDepthGuard::~CDepthGuard()
{
    --t_Depth;
}

bool CDepthGuard::TooDeep() const
{
    // The guard's own level is included: a depth equal to kMaxTreeDepth still passes, and the next
    // one is refused.
    return t_Depth > kMaxTreeDepth;
}

} // namespace shaded_mesh_record
