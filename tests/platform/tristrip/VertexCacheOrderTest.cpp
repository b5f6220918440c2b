/*
 * Tests the triangle reordering on a badly ordered grid and on input it must refuse. A simulated
 * cache counts the transforms before and after, and sorted triangle lists show that input and
 * output hold the same triangles whatever their order.
 */
#include "platform/tristrip/VertexCacheOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <vector>

namespace
{
// A grid of n x n quads, two triangles each, rows taken in a scattered
// order so that the input reuses the cache poorly.
std::vector<uint16_t> ScatteredGrid(int n)
{
    std::vector<uint16_t> indices;
    const int row = n + 1;
    for (int k = 0; k < n; ++k)
    {
        // Steps of 7 reach each row once unless n is a multiple of 7: for n = 16 the rows run 0,
        // 7, 14, 5, 12 and so on.
        const int y = (k * 7) % n;
        for (int x = 0; x < n; ++x)
        {
            const uint16_t a = uint16_t(y * row + x), b = uint16_t(a + 1),
                           c = uint16_t(a + row + 1), d = uint16_t(a + row);
            indices.insert(indices.end(), {a, b, c, a, c, d});
        }
    }
    return indices;
}

// Vertices transformed by a first-in, first-out cache of the given size.
int CacheMisses(const std::vector<uint16_t>& indices, size_t cacheSize)
{
    std::deque<uint16_t> cache;
    int misses = 0;
    for (uint16_t index : indices)
    {
        // A hit leaves the queue as it is, so an index ages from its loading, not from its last
        // use.
        if (std::find(cache.begin(), cache.end(), index) != cache.end())
            continue;
        ++misses;
        cache.push_back(index);
        if (cache.size() > cacheSize)
            cache.pop_front();
    }
    return misses;
}

// Corners keep their order within a triangle, so a flipped or rotated one no longer matches, and
// repeats stay separate entries.
std::vector<std::array<uint16_t, 3>> SortedTriangles(const std::vector<uint16_t>& indices)
{
    std::vector<std::array<uint16_t, 3>> triangles;
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
        triangles.push_back({indices[i], indices[i + 1], indices[i + 2]});
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}
} // namespace

TEST(VertexCacheOrderTest, KeepsEveryTriangleAndTheirWindingWhileSavingTransforms)
{
    std::vector<uint16_t> input = ScatteredGrid(16);
    // A degenerate and a repeated triangle come out too.
    input.insert(input.end(), {3, 3, 4, 0, 1, 18, 0, 1, 18});
    const size_t vertices = 17 * 17;
    for (uint32_t cacheSize : {24u, 1024u})
    {
        SCOPED_TRACE(cacheSize);
        // The 9 must be gone afterwards, or it would shift the triples.
        std::vector<uint16_t> ordered = {9};
        ASSERT_TRUE(platform::OrderTrianglesForVertexCache(input.data(), input.size(), vertices,
                                                           cacheSize, ordered));
        EXPECT_EQ(SortedTriangles(ordered), SortedTriangles(input));
        EXPECT_LT(CacheMisses(ordered, 24), CacheMisses(input, 24));
    }
}

TEST(VertexCacheOrderTest, RefusesWhatIsNotATriangleList)
{
    const std::vector<uint16_t> indices = {0, 1, 2, 2, 1, 3};
    std::vector<uint16_t> out = {7};
    EXPECT_FALSE(platform::OrderTrianglesForVertexCache(indices.data(), 5, 4, 24, out));
    EXPECT_TRUE(out.empty());
    out = {7};
    // With 3 vertices, index 3 is out of range.
    EXPECT_FALSE(platform::OrderTrianglesForVertexCache(indices.data(), 6, 3, 24, out));
    EXPECT_TRUE(out.empty());
    // An empty list is valid, even from a null pointer.
    EXPECT_TRUE(platform::OrderTrianglesForVertexCache(nullptr, 0, 0, 24, out));
    EXPECT_TRUE(out.empty());
}
