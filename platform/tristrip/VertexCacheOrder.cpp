/*
 * Checks a 16-bit triangle list, widens it for meshoptimizer, picks the FIFO or the general
 * ordering by cache size and narrows the result again.
 */
#include "platform/tristrip/VertexCacheOrder.h"

#include <meshoptimizer.h>

#include <cassert>

namespace platform
{
bool OrderTrianglesForVertexCache(const uint16_t* indices, size_t indexCount, size_t vertexCount,
                                  uint32_t cacheSize, std::vector<uint16_t>& out)
{
    out.clear();
    if (indexCount % 3 != 0)
        return false;
    std::vector<unsigned int> source(indexCount);
    for (size_t i = 0; i < indexCount; ++i)
    {
        if (indices[i] >= vertexCount)
            return false;
        source[i] = indices[i];
    }
    if (indexCount == 0)
        return true;
    std::vector<unsigned int> ordered(indexCount);
    // Size 64 still takes the FIFO ordering, while 65 and also 0 take the general one.
    if (cacheSize > 0 && cacheSize <= kFifoCacheOrderLimit)
        meshopt_optimizeVertexCacheFifo(ordered.data(), source.data(), indexCount, vertexCount,
                                        cacheSize);
    else
        meshopt_optimizeVertexCache(ordered.data(), source.data(), indexCount, vertexCount);
    // The optimiser only permutes whole triangles; it never drops one.
    assert(ordered.size() == indexCount);
    // Narrowing loses nothing, because every ordered index came from a 16-bit one.
    out.assign(ordered.begin(), ordered.end());
    return true;
}
} // namespace platform
