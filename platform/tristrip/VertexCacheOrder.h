#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform
{
// Caches at most this large are ordered for a first-in, first-out cache of
// exactly that size; larger ones for the cache of a modern GPU, whose size
// the ordering does not need.
constexpr uint32_t kFifoCacheOrderLimit = 64;

// Reorders a triangle list (three indices per triangle, each below
// vertexCount) so that consecutive triangles reuse the post-transform vertex
// cache of the given size. Every input triangle comes out exactly once, with
// its corners in their own order. False, and out empty, for an index count
// that is not a multiple of three or an index not below vertexCount.
bool OrderTrianglesForVertexCache(const uint16_t* indices, size_t indexCount, size_t vertexCount,
                                  uint32_t cacheSize, std::vector<uint16_t>& out);
} // namespace platform
