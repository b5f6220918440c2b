// ctest-labels: threads
#include "core/Random.h"
#include "mesh/GeometrySections.h"
#include "mesh/MeshGeometry.h"
#include "mesh/UVSet.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// A random geometry of several materials, made from its own generator state
// so that threads can make theirs at once.
std::unique_ptr<CMeshGeometry> MakeRandomGeometry(uint32_t seed)
{
    uint32_t state = seed;
    const int32_t vertices = 40, faces = 150;
    auto geometry = std::make_unique<CMeshGeometry>(nullptr, vertices, faces, 1, 0);
    for (CVector3& p : geometry->m_Positions)
        p = {float(EngineRandStep(state) % 50), float(EngineRandStep(state) % 50),
             float(EngineRandStep(state) % 50)};
    for (uint16_t& index : geometry->m_FaceIndices)
        index = uint16_t(EngineRandStep(state) % vertices);
    geometry->AddUVSet(0, CUVSet::kFormatFloat, 2, 1);
    for (CUVFace& face : geometry->GetUVSet(0)->m_Faces)
        face.m_MapIndex = uint16_t(EngineRandStep(state) % 5);
    return geometry;
}

std::vector<int32_t> Order(CMeshGeometry& geometry)
{
    std::vector<int32_t> order;
    geometry.CalculateIdealElementOrdering(std::numeric_limits<float>::max(), 4, true, &order, 30);
    return order;
}
} // namespace

// Builds on a loader thread and on the main thread at the same time give
// what each gives alone: the ordering keeps no state outside its geometry.
TEST(GeometryProcessingThreadTest, TwoBuildsAtOnceMatchBuildsAlone)
{
    const uint32_t seeds[2] = {11, 29};
    std::vector<int32_t> alone[2];
    for (int i = 0; i < 2; ++i)
    {
        auto geometry = MakeRandomGeometry(seeds[i]);
        alone[i] = Order(*geometry);
    }
    for (int round = 0; round < 4; ++round)
    {
        std::vector<int32_t> together[2];
        auto first = MakeRandomGeometry(seeds[0]);
        auto second = MakeRandomGeometry(seeds[1]);
        std::thread loader([&] { together[1] = Order(*second); });
        together[0] = Order(*first);
        loader.join();
        EXPECT_EQ(together[0], alone[0]);
        EXPECT_EQ(together[1], alone[1]);
    }
}
