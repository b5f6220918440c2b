#pragma once

#include <cstdint>

class CVector3;

// The terrain surface, as shadows and blob shadows evaluate it. The patch
// grid, above lighting, implements it and the level hands it to them, so
// lighting never includes the terrain.
class ITerrainSurface
{
public:
    virtual ~ITerrainSurface() = default;

    // The surface point below a ground position (x and y; z is ignored),
    // with the surface normal there when normal is not null; false where
    // there is no terrain.
    virtual bool GetSurfacePointBelow(const CVector3& ground, CVector3& point,
                                      CVector3* normal) = 0;
    // The surface point of a patch at parameters (u, v), each 0..1 across
    // the patch, as receiver layers cut patch faces; false for a patch the
    // surface does not hold.
    virtual bool EvaluatePatchPoint(uint32_t /*patch*/, float /*u*/, float /*v*/,
                                    CVector3& /*point*/)
    {
        return false;
    }
};
