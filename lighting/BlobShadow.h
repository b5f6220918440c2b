#pragma once

#include <cstdint>

class CMeshInstance;
class CRenderContext;
class ITerrainSurface;

// The cheap shadow of a mesh instance: its disc texture (the instance's
// shadow texture) laid flat on the ground below it, sized from the mesh's
// bounding box and tinted with the shadow colour of the first shadow-casting
// light that reaches it. The ground is the terrain's surface under the
// instance (or under attach point `attachIndex`, -1 for the instance
// itself); without a terrain, or where it has no surface there, the
// shadow lies at the position itself, facing up. Nothing without a
// shadow-casting light.
void DrawBlobShadow(CRenderContext& context, ITerrainSurface* terrain, CMeshInstance* instance,
                    int32_t attachIndex);
