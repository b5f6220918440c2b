#pragma once

#include <cstdint>

class CGeometryBuffer;

// The face's set coordinates at the barycentric parameters (u, v) of a hit,
// read through the geometry interface so that geometry in any form (edited,
// or packed for the device) answers alike; (0, 0) when the set is absent.
void InterpolateFaceUV(CGeometryBuffer& geometry, int32_t face, float u, float v, int32_t set,
                       float out[2]);
