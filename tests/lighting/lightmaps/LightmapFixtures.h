#pragma once

#include "core/math/Vector3.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CMaterial;
class CMeshInstance;
class CShadedMesh;

namespace lightmap_testing
{
using Triangle = std::array<uint16_t, 3>;
using UV = std::array<float, 2>;

// A one-node mesh of the triangles over the positions, its faces on one
// plain material (white 2 x 2 texels, material flags as given), smooth
// normals per vertex; with lightmap set given, set 2 takes one element per
// corner from it (three per face) on map 0 and the texture count.
std::unique_ptr<CShadedMesh> MakeMesh(const std::vector<CVector3>& positions,
                                      const std::vector<Triangle>& faces,
                                      uint32_t materialFlags = 0,
                                      const std::vector<UV>* lightmapCorners = nullptr,
                                      int32_t lightmapTextures = 1);
// An axis-aligned box from lo to hi: six sides of two faces, each side on
// vertices of its own, facing out.
std::unique_ptr<CShadedMesh> MakeBox(const CVector3& lo, const CVector3& hi);
// A flat strip in z = 0 from (0, 0) to (length, width), as `quads` quads.
std::unique_ptr<CShadedMesh> MakeStrip(float length, float width, int quads);
// A root instance of the mesh at the identity.
std::unique_ptr<CMeshInstance> Instance(CShadedMesh& mesh);
// A 32-bit material of one colour (0xAARRGGBB), size x size.
CMaterial* SolidMaterial(uint32_t colour, uint32_t size, const char* name = "LightMap");
// The top-level texel as 0xAARRGGBB.
uint32_t Texel(CMaterial* material, uint32_t x, uint32_t y);
// The light multiplier of the given number for the scope; the default after.
struct MultiplierScope
{
    explicit MultiplierScope(int32_t n);
    ~MultiplierScope();
};
} // namespace lightmap_testing
