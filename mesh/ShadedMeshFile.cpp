#include "mesh/ShadedMesh.h"

#include "platform/DebugPrint.h"

// Node records are not read or written yet: every request is refused, so
// nothing half-read is ever taken for a mesh.
bool CShadedMesh::Serialize(CIOStream& /*stream*/, bool write)
{
    DebugPrintf("CShadedMesh: node records cannot be %s yet\n", write ? "written" : "read");
    return false;
}
