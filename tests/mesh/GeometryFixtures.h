#pragma once

#include "mesh/MeshGeometry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace mesh_testing
{
// Two triangles (0, 1, 2) and (0, 2, 3) over the unit square in the z = 0
// plane; with fold set, vertex 3 stands up at (0, 0, 1) so that the second
// face is at 90 degrees to the first along the diagonal 0-2.
std::unique_ptr<CMeshGeometry> MakeQuad(bool fold);
// The quad with two frames, UV sets 0 and 2 (set 1 a hole; set 2's faces on
// maps 4 and 5), face, vertex and corner normals with their directions,
// smoothing groups, colours, skin weights over joints 0..2, one section per
// face, face groups and bone palettes of up to 4 joints.
std::unique_ptr<CMeshGeometry> MakeFullGeometry();
// Skin weights for V vertices, vertex v taking the given weights on joints
// 0, 1, 2, ...
void SetWeights(CMeshGeometry& geometry, const std::vector<std::vector<float>>& weights);
// One section per face.
void SetSectionPerFace(CMeshGeometry& geometry);
// The geometry's stream block.
std::vector<uint8_t> GeometryBytes(CMeshGeometry& geometry);
} // namespace mesh_testing
