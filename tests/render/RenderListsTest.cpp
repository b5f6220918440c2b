#include "mesh/Material.h"
#include "render/RenderContext.h"
#include "render/RenderableInstance.h"
#include "render/RenderableSource.h"
#include "tests/render/RecordingRasterizer.h"
#include "tests/render/TestGeometry.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <numeric>
#include <tuple>
#include <utility>
#include <vector>

using testing_support::CRecordingRasterizer;
using Log = std::vector<std::string>;
using Item = CRenderContext::RenderItem;

namespace
{
// A context in a pass with a 90-degree camera at the origin looking along x
// (near 1, far 101) over 800 x 600, and instances to queue.
class RenderListsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Context.Init(&m_Rasterizer, nullptr);
        m_Context.SetCameraAndViewport(testing_support::MakeTestCamera(), nullptr);
        m_Context.BeginPass(nullptr, nullptr, true);
        // One opaque batch, given its buffers.
        m_Source.m_pGeometry = new testing_support::CTestGeometry(3, 1);
        m_Source.m_pGeometry->m_VertexBufferHandle = 0;
        for (auto& instance : m_Instances)
        {
            instance = std::make_unique<CRenderableInstance>();
            instance->m_pSource = &m_Source;
        }
        m_Rasterizer.TakeLog();
    }

    CRenderableInstance* Instance(int i) { return m_Instances[size_t(i)].get(); }

    Item& Queue(uint32_t kind, float key, CRenderableInstance* instance = nullptr)
    {
        Item& item = m_Context.AddRenderItem();
        item.m_Kind = kind;
        item.m_Key = key;
        item.m_pInstance = instance;
        return item;
    }

    // The instances drawn, by their number in m_Instances.
    std::vector<int> DrawnNumbers() const
    {
        std::vector<int> numbers;
        for (CRenderableInstance* drawn : m_Rasterizer.m_DrawnInstances)
            for (size_t i = 0; i < m_Instances.size(); ++i)
                if (m_Instances[i].get() == drawn)
                    numbers.push_back(int(i));
        return numbers;
    }

    // A pending triangle at the given depth, straight ahead.
    void PendingTriangle(float depth)
    {
        int32_t corners[3];
        const float yz[3][2] = {{0.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}};
        for (int k = 0; k < 3; ++k)
        {
            corners[k] = m_Context.AddViewVertex();
            m_Context.SetViewVertex(corners[k], {depth, yz[k][0], yz[k][1]}, 0xFF000000u);
            m_Context.CopyToScreenVertex(m_Context.AddScreenVertex(), corners[k]);
        }
        m_Context.AddClippedTriangle(corners[0], corners[1], corners[2]);
    }

    CRecordingRasterizer m_Rasterizer{800, 600};
    CRenderContext m_Context;
    CRenderableSource m_Source;
    std::array<std::unique_ptr<CRenderableInstance>, 8> m_Instances;
};
} // namespace

TEST_F(RenderListsTest, InstancesAreDrawnFarToNearWhenThePassEnds)
{
    Queue(CRenderContext::kItemInstance, 4.0f, Instance(0));
    Queue(CRenderContext::kItemInstance, 100.0f, Instance(1));
    Queue(CRenderContext::kItemInstance, 25.0f, Instance(2));
    EXPECT_EQ(m_Context.GetRenderList().size(), 3u);
    EXPECT_EQ(m_Context.GetRenderList()[0].m_ClipMask, -1) << "items leave the mask alone";
    EXPECT_TRUE(m_Rasterizer.TakeLog().empty()) << "nothing is drawn before the flush";

    m_Context.EndPass();
    EXPECT_EQ(DrawnNumbers(), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(m_Rasterizer.TakeLog(),
              (Log{"FlushQuads", "FlushLines", "FlushQuads", "DrawInstanceSection 0", "FlushQuads",
                   "DrawInstanceSection 0", "FlushQuads", "DrawInstanceSection 0", "FlushQuads",
                   "FlushLines", "EndFrame"}));
    EXPECT_TRUE(m_Context.GetRenderList().empty());

    // The next pass starts with empty lists, whatever the last one left.
    m_Context.BeginPass(nullptr, nullptr, true);
    Queue(CRenderContext::kItemInstance, 1.0f, Instance(0));
    m_Context.BeginGroup({}, true);
    m_Context.BeginPass(nullptr, nullptr, true);
    EXPECT_TRUE(m_Context.GetRenderList().empty());
    EXPECT_TRUE(m_Context.GetGroupList().empty());
    EXPECT_EQ(m_Context.GetOpenGroup(), -1);
}

TEST_F(RenderListsTest, AFlushOfEmptyListsOnlyFlushesTheQueues)
{
    const uint32_t stamp = m_Context.m_StampCounter;
    m_Context.FlushRenderLists();
    EXPECT_EQ(m_Rasterizer.TakeLog(),
              (Log{"FlushQuads", "FlushLines", "FlushQuads", "FlushLines"}));
    EXPECT_EQ(m_Context.m_StampCounter, stamp + 1);
    EXPECT_EQ(m_Context.m_bFlushing, 0);
}

// Keys that are not numbers sort after all others; the sort stays sound with
// many of them among many items.
TEST_F(RenderListsTest, KeysThatAreNotNumbersAreDrawnLast)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < 48; ++i)
        Queue(CRenderContext::kItemInstance, i % 3 == 0 ? nan : float(i),
              Instance(i % 3 == 0 ? 0 : 1 + i % 2));
    m_Context.FlushRenderLists();
    const std::vector<int> drawn = DrawnNumbers();
    ASSERT_EQ(drawn.size(), 48u);
    for (size_t i = 0; i < 32; ++i)
        EXPECT_NE(drawn[i], 0) << i;
    for (size_t i = 32; i < 48; ++i)
        EXPECT_EQ(drawn[i], 0) << i;
}

// Short lists and long ones, with equal keys, both zeros, infinities, tiny
// numbers and keys that are not numbers among them, come out in the order
// std::sort gives their keys: larger first, not-numbers last.
TEST_F(RenderListsTest, ListsOfEveryLengthDrawInTheOrderOfASortOfTheirKeys)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const float values[] = {1.0f,  2.5f, 1.0f,   nan,     -0.0f, 0.0f,     infinity,
                            -1.0f, 7.0f, 1e-40f, -1e-40f, 2.5f,  -infinity};
    constexpr size_t kValues = std::size(values);
    std::vector<std::unique_ptr<CRenderableInstance>> instances;
    for (int i = 0; i < 24; ++i)
    {
        instances.push_back(std::make_unique<CRenderableInstance>());
        instances.back()->m_pSource = &m_Source;
    }
    uint32_t seed = 12345;
    for (size_t length : {0u, 1u, 2u, 3u, 5u, 8u, 12u, 15u, 16u, 16u, 16u, 17u, 20u, 24u})
        for (int round = 0; round < 4; ++round)
        {
            std::vector<float> keys;
            for (size_t i = 0; i < length; ++i)
            {
                seed = seed * 1103515245u + 12345u;
                keys.push_back(values[(seed >> 16) % kValues]);
            }
            for (size_t i = 0; i < length; ++i)
                Queue(CRenderContext::kItemInstance, keys[i], instances[i].get());
            m_Rasterizer.m_DrawnInstances.clear();
            m_Context.FlushRenderLists();

            std::vector<size_t> expected(length);
            std::iota(expected.begin(), expected.end(), size_t(0));
            std::sort(expected.begin(), expected.end(),
                      [&keys](size_t a, size_t b)
                      {
                          if (std::isnan(keys[a]))
                              return false;
                          return std::isnan(keys[b]) || keys[a] > keys[b];
                      });
            std::vector<size_t> drawn;
            for (CRenderableInstance* instance : m_Rasterizer.m_DrawnInstances)
                for (size_t i = 0; i < instances.size(); ++i)
                    if (instances[i].get() == instance)
                        drawn.push_back(i);
            EXPECT_EQ(drawn, expected) << "length " << length << ", round " << round;
        }
}

TEST_F(RenderListsTest, AnItemsClipMaskHoldsWhileItDraws)
{
    m_Context.SetClipPlaneMask(1);
    Queue(CRenderContext::kItemInstance, 3.0f, Instance(0)).m_ClipMask = 6;
    Queue(CRenderContext::kItemInstance, 2.0f, Instance(1));                // keeps mask 1
    Queue(CRenderContext::kItemInstance, 1.0f, Instance(2)).m_ClipMask = 1; // already current
    m_Rasterizer.TakeLog();
    m_Context.FlushRenderLists();
    EXPECT_EQ(
        m_Rasterizer.TakeLog(),
        (Log{"FlushQuads", "FlushLines", "FlushQuads", "SetClipPlaneMask 6",
             "DrawInstanceSection 0", "SetClipPlaneMask 1", "FlushQuads", "DrawInstanceSection 0",
             "FlushQuads", "DrawInstanceSection 0", "FlushQuads", "FlushLines"}));
    m_Context.SetClipPlaneMask(0);
}

// Alpha faces of one instance under one mask that follow each other after
// sorting go to the rasterizer together; anything else between them splits
// the call.
TEST_F(RenderListsTest, AdjacentAlphaFacesOfOneInstanceAreDrawnInOneCall)
{
    struct Face
    {
        float key;
        int instance;
        int32_t clipMask;
        int32_t batch;
        int32_t face;
    };
    const Face faces[] = {
        {7.0f, 0, -1, 2, 70}, {10.0f, 0, -1, 1, 100}, {8.0f, 1, -1, 0, 80},
        {9.0f, 0, -1, 1, 90}, {6.0f, 0, -1, 2, 60},   {5.0f, 0, 3, 2, 50},
    };
    for (const Face& face : faces)
    {
        Item& item = Queue(CRenderContext::kItemAlphaFace, face.key, Instance(face.instance));
        item.m_ClipMask = face.clipMask;
        item.m_First = face.batch;
        item.m_End = face.face;
    }
    m_Context.FlushRenderLists();
    EXPECT_EQ(DrawnNumbers(), (std::vector<int>{0, 1, 0, 0}));
    const auto& calls = m_Rasterizer.m_AlphaFaces;
    ASSERT_EQ(calls.size(), 4u);
    ASSERT_EQ(calls[0].size(), 2u);
    EXPECT_EQ(calls[0][0].m_Section, 1);
    EXPECT_EQ(calls[0][0].m_Face, 100);
    EXPECT_EQ(calls[0][0].m_Distance, 10.0f);
    EXPECT_EQ(calls[0][1].m_Face, 90);
    EXPECT_EQ(calls[1].size(), 1u);
    ASSERT_EQ(calls[2].size(), 2u);
    EXPECT_EQ(calls[2][0].m_Face, 70);
    EXPECT_EQ(calls[2][1].m_Face, 60);
    EXPECT_EQ(calls[3].size(), 1u) << "another clip mask splits the call";
    EXPECT_EQ(calls[3][0].m_Face, 50);
}

// Groups sort as one unit by the camera's distance to their box, and their
// members among themselves when asked; a group left open is not drawn.
TEST_F(RenderListsTest, GroupsKeepTheirMembersTogether)
{
    // 10 ahead: key 100; members sorted.
    EXPECT_TRUE(m_Context.BeginGroup({{10.0f, -1.0f, -1.0f}, {12.0f, 1.0f, 1.0f}}, true));
    EXPECT_EQ(m_Context.GetOpenGroup(), 0);
    Queue(CRenderContext::kItemInstance, 1.0f, Instance(1));
    Queue(CRenderContext::kItemInstance, 3.0f, Instance(3));
    Queue(CRenderContext::kItemInstance, 2.0f, Instance(2));
    EXPECT_EQ(m_Context.GetGroupList().size(), 3u);
    EXPECT_EQ(m_Context.GetRenderList().size(), 1u);
    // Opening the next group closes this one at the group list's size.
    EXPECT_TRUE(m_Context.BeginGroup({{-5.0f, -1.0f, -1.0f}, {-3.0f, 1.0f, 1.0f}}, false));
    EXPECT_EQ(m_Context.GetRenderList()[0].m_Kind, uint32_t(CRenderContext::kItemGroup));
    EXPECT_FLOAT_EQ(m_Context.GetRenderList()[0].m_Key, 100.0f);
    EXPECT_EQ(m_Context.GetRenderList()[0].m_First, 0);
    EXPECT_EQ(m_Context.GetRenderList()[0].m_End, 3);
    // 3 behind: key 9; members in the order they came.
    Queue(CRenderContext::kItemInstance, 1.0f, Instance(4));
    Queue(CRenderContext::kItemInstance, 3.0f, Instance(5));
    m_Context.EndGroup();
    EXPECT_EQ(m_Context.GetOpenGroup(), -1);
    EXPECT_FLOAT_EQ(m_Context.GetRenderList()[1].m_Key, 9.0f);
    EXPECT_EQ(m_Context.GetRenderList()[1].m_End, 5);

    Queue(CRenderContext::kItemInstance, 50.0f, Instance(0));
    // An empty group draws nothing.
    m_Context.BeginGroup({}, true);
    m_Context.EndGroup();
    // Around the camera: key 0, and never closed.
    m_Context.BeginGroup({{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}}, true);
    EXPECT_FLOAT_EQ(m_Context.GetRenderList()[4].m_Key, 0.0f);
    Queue(CRenderContext::kItemInstance, 9.0f, Instance(6));

    m_Context.FlushRenderLists();
    EXPECT_EQ(DrawnNumbers(), (std::vector<int>{3, 2, 1, 0, 4, 5}));
    EXPECT_TRUE(m_Context.GetGroupList().empty());
}

// Pending software triangles move into the sorted list with copies of their
// vertices, keyed by the square of their mean depth, and are drawn from the
// copies far to near.
TEST_F(RenderListsTest, TrianglesMovedToTheSortedListAreDrawnFarToNear)
{
    PendingTriangle(10.0f);
    PendingTriangle(40.0f);
    m_Context.MoveTrianglesToSortedList(nullptr, nullptr);
    EXPECT_EQ(m_Context.GetTriangleCount(), 0);
    EXPECT_EQ(m_Context.GetScreenVertexCount(), 0);
    EXPECT_EQ(m_Context.GetSavedScreenVertices().size(), 6u);
    const auto& list = m_Context.GetRenderList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].m_Kind, uint32_t(CRenderContext::kItemScreenTriangle));
    // The mean of the reciprocal depths, inverted (with the factor 0.3333).
    EXPECT_NEAR(list[0].m_Key, std::pow(1.0f / (0.3f * 0.3333f), 2.0f), 1e-2f);
    EXPECT_NEAR(list[1].m_Key, std::pow(1.0f / (0.075f * 0.3333f), 2.0f), 1e-1f);
    EXPECT_EQ(list[1].m_Vertex[0], 3u);

    // A triangle drawn in the meantime keeps its own vertices.
    PendingTriangle(20.0f);
    m_Rasterizer.TakeLog();
    m_Context.FlushRenderLists();
    EXPECT_EQ(m_Rasterizer.TakeLog(),
              (Log{"FlushQuads", "FlushLines", "FlushQuads", "DrawTriangles 1", "FlushQuads",
                   "DrawTriangles 1", "FlushQuads", "FlushLines"}));
    ASSERT_EQ(m_Rasterizer.m_Vertices.size(), 3u);
    EXPECT_FLOAT_EQ(m_Rasterizer.m_Vertices[0].rhw, 0.1f) << "the near one last";
    EXPECT_FLOAT_EQ(m_Context.GetScreenVertex(0).rhw, 1.0f / 20.0f);
    EXPECT_EQ(m_Context.DrawPendingTriangles(nullptr, nullptr), 1);

    // Orthographic depths are linear: the key is the square of the mean.
    CCameraView ortho = m_Context.GetCamera();
    ortho.EnableOrthographic();
    ortho.SetOrthographicWidth(100.0f);
    m_Context.SetCameraAndViewport(ortho, nullptr);
    PendingTriangle(51.0f);
    const float depth = m_Context.GetScreenVertex(0).z;
    m_Context.MoveTrianglesToSortedList(nullptr, nullptr);
    EXPECT_NEAR(m_Context.GetRenderList()[0].m_Key, std::pow(3.0f * depth * 0.3333f, 2.0f), 1e-5f);
}

TEST_F(RenderListsTest, QuadItemsDrawTheirSavedVertices)
{
    // Quad items come from, and go back to, the rasterizer's own transform.
    m_Rasterizer.m_bHardwareTransform = true;
    auto& screen = m_Context.GetSavedScreenVertices();
    for (int i = 0; i < 4; ++i)
        screen.push_back({float(i), 0.0f, 0.5f, 1.0f, 0xFF000000u + uint32_t(i), 0, 0, 0, 0, 0});
    auto& quads = m_Context.GetSavedQuadVertices();
    for (int i = 0; i < 4; ++i)
        quads.push_back({float(i), 1.0f, 2.0f, 0xFF000000u, 0, 0, 0, 0});

    Item& screenQuad = Queue(CRenderContext::kItemScreenQuad, 2.0f);
    screenQuad.m_First = 0;
    Item& quad = Queue(CRenderContext::kItemQuad, 1.0f);
    quad.m_First = 0;
    // Items whose vertices are not there draw nothing.
    Queue(CRenderContext::kItemQuad, 3.0f).m_First = 1;
    Queue(CRenderContext::kItemScreenQuad, 4.0f).m_First = 2;
    Item& broken = Queue(CRenderContext::kItemScreenTriangle, 5.0f);
    broken.m_Vertex[2] = 4;

    testing_support::LogCapture log;
    m_Context.FlushRenderLists();
    EXPECT_EQ(m_Rasterizer.TakeLog(),
              (Log{"FlushQuads", "FlushLines", "FlushQuads", "FlushQuads", "FlushQuads",
                   "DrawTriangles 2", "DrawQuad", "FlushQuads", "FlushLines"}));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Vertex Buffer not ready yet.\n"}));
    ASSERT_EQ(m_Rasterizer.m_Vertices.size(), 4u);
    EXPECT_EQ(m_Rasterizer.m_Vertices[3].color, 0xFF000003u);
    ASSERT_EQ(m_Rasterizer.m_QuadVertices.size(), 4u);
    EXPECT_EQ(m_Rasterizer.m_QuadVertices[3].x, 3.0f);
    EXPECT_TRUE(m_Context.GetSavedScreenVertices().empty());
    EXPECT_TRUE(m_Context.GetSavedQuadVertices().empty());
}

// Quad items are drawn far to near whatever runs of materials they make,
// each from its own saved vertices; an item whose vertices are not there
// draws nothing and ends no run.
TEST_F(RenderListsTest, QuadItemsOnRunsOfMaterialsAreDrawnFarToNear)
{
    struct CQuadRecorder : CRecordingRasterizer
    {
        using CRecordingRasterizer::CRecordingRasterizer;
        void DrawQuad(const CQuadVertex* fourVertices, CMaterial* material, CMaterial*) override
        {
            CRecordingRasterizer::DrawQuad(fourVertices, material, nullptr);
            m_Drawn.emplace_back(material, fourVertices[0].x);
        }
        std::vector<std::pair<CMaterial*, float>> m_Drawn;
    } rasterizer{800, 600};
    rasterizer.m_bHardwareTransform = true;
    CRenderContext context;
    context.Init(&rasterizer, nullptr);
    context.SetCameraAndViewport(testing_support::MakeTestCamera(), nullptr);
    context.BeginPass(nullptr, nullptr, true);
    CMaterial a;
    CMaterial b;
    auto& quads = context.GetSavedQuadVertices();
    for (int q = 0; q < 6; ++q)
        for (int i = 0; i < 4; ++i)
            quads.push_back({float(q), float(i), 2.0f, 0xFF000000u, 0, 0, 0, 0});
    // Quad, material and key (larger first); quad 9 is not there.
    const std::tuple<int, CMaterial*, float> queued[] = {
        {0, &a, 1.0f}, {1, &a, 7.0f}, {2, &b, 5.0f}, {3, &a, 6.0f},
        {9, &a, 4.5f}, {4, &a, 4.0f}, {5, &b, 3.0f}};
    for (const auto& [quad, material, key] : queued)
    {
        Item& item = context.AddRenderItem();
        item.m_Kind = CRenderContext::kItemQuad;
        item.m_Key = key;
        item.m_First = quad * 4;
        item.m_pMaterial = material;
    }
    context.FlushRenderLists();
    EXPECT_EQ(rasterizer.m_Drawn,
              (std::vector<std::pair<CMaterial*, float>>{
                  {&a, 1.0f}, {&a, 3.0f}, {&b, 2.0f}, {&a, 4.0f}, {&b, 5.0f}, {&a, 0.0f}}));
    context.EndPass();
}

// Quad items are saved in world space: a world transform current at the
// flush does not move them again, and stays current afterwards.
TEST_F(RenderListsTest, QuadItemsIgnoreTheWorldTransformOfTheFlush)
{
    m_Rasterizer.m_bHardwareTransform = true;
    auto& quads = m_Context.GetSavedQuadVertices();
    for (int i = 0; i < 4; ++i)
        quads.push_back({float(i), 1.0f, 2.0f, 0xFF000000u, 0, 0, 0, 0});
    Queue(CRenderContext::kItemQuad, 1.0f).m_First = 0;
    CXForm moved;
    moved.SetIdentity();
    moved.position = {5.0f, 0.0f, 0.0f};
    m_Context.SetWorldTransform(&moved);

    m_Context.FlushRenderLists();
    ASSERT_EQ(m_Rasterizer.m_QuadVertices.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(m_Rasterizer.m_QuadVertices[size_t(i)].x, float(i)) << i;
    EXPECT_EQ(m_Context.GetWorldTransform().position.x, 5.0f);

    // A quad drawn directly under that transform is carried into the world.
    const CQuadVertex direct[4] = {};
    m_Context.DrawQuad(direct, nullptr, nullptr, true);
    ASSERT_EQ(m_Rasterizer.m_QuadVertices.size(), 4u);
    EXPECT_EQ(m_Rasterizer.m_QuadVertices[0].x, 5.0f);
}

TEST_F(RenderListsTest, APassWithoutRasterizerKeepsAndResetsItsLists)
{
    m_Context.EndPass();
    m_Rasterizer.TakeLog();
    m_Context.BeginPass(nullptr, nullptr, false);
    Queue(CRenderContext::kItemInstance, 1.0f, Instance(0));
    PendingTriangle(5.0f);
    m_Context.MoveTrianglesToSortedList(nullptr, nullptr);
    EXPECT_EQ(m_Context.GetRenderList().size(), 2u);
    m_Context.EndPass();
    EXPECT_TRUE(m_Rasterizer.TakeLog().empty());
    EXPECT_TRUE(m_Context.GetRenderList().empty());
    m_Context.BeginPass(nullptr, nullptr, true);
}
