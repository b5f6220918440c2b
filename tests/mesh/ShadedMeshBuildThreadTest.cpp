// ctest-labels: threads
#include "mesh/MeshGeometry.h"
#include "mesh/ShadedMesh.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace
{
// A wavy sheet of w x w quads whose face boxes differ in every direction,
// so that two builds sorting at once would disturb each other's order if
// they shared any state.
std::unique_ptr<CShadedMesh> Sheet(int32_t w, float tilt)
{
    // A sheet of 24 has 25 x 25 = 625 vertices and 1152 faces; indices are 16 bits wide, so w may
    // not exceed 255.
    const int32_t side = w + 1;
    auto g = std::make_unique<CMeshGeometry>(nullptr, side * side, 2 * w * w, 1, 0);
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x)
            g->m_Positions[size_t(y * side + x)] = {float(x), float(y) * tilt,
                                                    float((x * 7 + y * 3) % 5) * 0.3f};
    for (int32_t y = 0; y < w; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            // The corners run a, b, c, d around the quad and both triangles share the diagonal
            // from a to c: for w = 1 they are 0, 1, 3, 2.
            const uint16_t a = uint16_t(y * side + x), b = uint16_t(a + 1),
                           c = uint16_t(a + side + 1), d = uint16_t(a + side);
            const uint16_t quad[6] = {a, b, c, a, c, d};
            for (int i = 0; i < 6; ++i)
                g->m_FaceIndices[size_t(6 * (y * w + x)) + size_t(i)] = quad[i];
        }
    auto node = std::make_unique<CShadedMesh>();
    node->SetGeometryBuffer(g.release(), true);
    return node;
}
} // namespace

TEST(ShadedMeshBSPThreads, BuildsOnTwoThreadsMatchOneThread)
{
    testing_support::LogCapture log;
    const float tilts[2] = {1.0f, 2.5f};
    CMeshBSPData expected[2];
    // The node is a temporary that dies at the end of the statement, so its data is copied out.
    for (int i = 0; i < 2; ++i)
        expected[i] = *Sheet(24, tilts[i])->GetBSPData();

    CMeshBSPData built[2][4];
    std::vector<std::thread> threads;
    // i is captured by value because the loop goes on changing it. Each thread writes only its own
    // built[i], so the results need no lock.
    for (int i = 0; i < 2; ++i)
        threads.emplace_back(
            [&, i]
            {
                for (int round = 0; round < 4; ++round)
                    built[i][round] = *Sheet(24, tilts[i])->GetBSPData();
            });
    // Both threads must be done before built is read and before the locals they refer to go away.
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < 2; ++i)
        for (int round = 0; round < 4; ++round)
        {
            EXPECT_EQ(built[i][round].m_FaceOrder, expected[i].m_FaceOrder);
            EXPECT_EQ(built[i][round].m_FaceFlags, expected[i].m_FaceFlags);
        }
}
