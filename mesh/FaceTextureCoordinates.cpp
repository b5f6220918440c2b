/*
 * Blends a face's three corner coordinates by interpolating along two edges, then between them.
 */
#include "mesh/FaceTextureCoordinates.h"
#include "mesh/GeometryBuffer.h"

void InterpolateFaceUV(CGeometryBuffer& geometry, int32_t face, float u, float v, int32_t set,
                       float out[2])
{
    out[0] = out[1] = 0.0f;
    if (!geometry.HasUVSet(set))
        return;
    float uv[3][2] = {};
    for (int32_t c = 0; c < 3; ++c)
        geometry.GetUV(geometry.GetFaceUV(face, c, set), uv[c], set);
    // The corner weights come to 1 - u - v, u and v; at u = 1 both edges meet in corner 1.
    const float w = u == 1.0f ? 0.0f : v / (1.0f - u);
    for (int i = 0; i < 2; ++i)
    {
        const float r = uv[0][i] + (uv[1][i] - uv[0][i]) * u;
        const float s = uv[2][i] + (uv[1][i] - uv[2][i]) * u;
        out[i] = r + (s - r) * w;
    }
}
