#pragma once

// Stream helpers shared by the node-record reader and writer and the reader
// of the older node records. Internal to the mesh file code.

#include "core/IOStream.h"
#include "core/Serialize.h"
#include "core/math/Box.h"
#include "core/math/XForm.h"

#include <cstdint>
#include <memory>
#include <vector>

class CAttachPoint;
class CShadedMesh;
struct CWarpParameters;

namespace shaded_mesh_record
{

// Payload bytes a stream that cannot tell its length may be asked to hold
// for one block before anything is allocated for it.
constexpr int64_t kUnknownStreamLimit = int64_t(1) << 28;
// The UV page of a face is 16 bits wide: no mesh can use more materials.
constexpr int64_t kMaxMaterials = 65536;
// Nesting of child records a reader follows before it refuses the file.
constexpr int kMaxTreeDepth = 128;
// The smallest attach-point entry: its matrix, its type and its data size.
constexpr int64_t kAttachEntryBytes = 56;

// True when count elements of each bytes can still come from the stream:
// count is not negative and their size fits what remains (or, for a stream
// that cannot tell, the limit above). Logs the refusal with the field name.
bool StreamFits(CIOStream& stream, int64_t count, int64_t each, const char* what);

bool SerializeFloats(float* values, int count, CIOStream& stream, bool write);
inline bool SerializeFloat(float& value, CIOStream& stream, bool write)
{
    return SerializeInt32(&value, stream, write);
}
// Twelve floats: the orientation's three rows, then the position.
bool SerializeMatrix(CXForm& matrix, CIOStream& stream, bool write);
// Minimum corner, then maximum corner.
bool SerializeBox(CBox& box, CIOStream& stream, bool write);
// Reads count 32-bit values, grown as they arrive.
bool ReadInt32Vector(std::vector<int32_t>& out, int64_t count, CIOStream& stream, const char* what);
// Moves the stream forward by bytes, reading and dropping them when it
// cannot seek.
bool SkipBytes(CIOStream& stream, int64_t bytes);

// One stored attach point: matrix, type, data size and payload. legacy maps
// the older records' payload-only types (type 0 with 64 or 4 bytes) to the
// node-reference and level-of-detail types. out always receives an attach
// point; false when the entry's head could not be read or an unknown type's
// payload could not be skipped. A payload that fails to read does not fail
// the entry.
bool ReadAttachEntry(CIOStream& stream, std::unique_ptr<CAttachPoint>& out, bool legacy);
bool WriteAttachEntry(CIOStream& stream, CAttachPoint& point);

// The warp block: five floats, a block version (0 or 1; 1 is written), the
// first spare value (a double in version 0), the other fourteen floats, and
// in version 0 a trailing word.
bool SerializeWarpBlock(CWarpParameters& warp, CIOStream& stream, bool write);

// Counts nested node records on this thread; the record refuses to go
// deeper than kMaxTreeDepth.
class CDepthGuard
{
public:
    CDepthGuard();
    ~CDepthGuard();
    CDepthGuard(const CDepthGuard&) = delete;
    CDepthGuard& operator=(const CDepthGuard&) = delete;
    bool TooDeep() const;
};

} // namespace shaded_mesh_record
