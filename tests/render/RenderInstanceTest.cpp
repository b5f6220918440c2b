#include "mesh/Material.h"
#include "render/RenderContext.h"
#include "render/RenderableInstance.h"
#include "render/RenderableSource.h"
#include "tests/render/RecordingRasterizer.h"
#include "tests/render/TestGeometry.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using testing_support::CRecordingRasterizer;
using Log = std::vector<std::string>;

namespace
{
// Every face of the geometry lies in a plane x = depth across the view of
// the test camera (at the origin, looking along x).
testing_support::CTestGeometry* MakeBatches(const std::vector<std::vector<float>>& depths)
{
    auto* geometry = new testing_support::CTestGeometry(0, 0);
    geometry->m_Sections.clear();
    for (const std::vector<float>& batch : depths)
    {
        const int32_t firstFace = int32_t(geometry->m_Faces.size());
        const int32_t firstVertex = int32_t(geometry->m_Positions.size());
        for (float depth : batch)
        {
            const uint16_t v = uint16_t(geometry->m_Positions.size());
            geometry->m_Positions.push_back({depth, 0.0f, 0.0f});
            geometry->m_Positions.push_back({depth, 1.0f, 0.0f});
            geometry->m_Positions.push_back({depth, 0.0f, 1.0f});
            geometry->m_Faces.push_back({v, uint16_t(v + 1), uint16_t(v + 2)});
        }
        geometry->m_Sections.push_back({firstFace, int32_t(batch.size()), firstVertex,
                                        int32_t(geometry->m_Positions.size()) - firstVertex});
    }
    geometry->m_VertexBufferHandle = 0;
    return geometry;
}

// An instance whose batches take their material, visibility and clip mask
// from the test; it writes down the frames it is asked about.
class CBatchInstance : public CRenderableInstance
{
public:
    CMaterial* GetBatchMaterial(int32_t batch) override
    {
        return size_t(batch) < m_Materials.size() ? m_Materials[size_t(batch)] : nullptr;
    }
    bool IsBatchVisible(int32_t batch, int32_t frame) override
    {
        m_Frames.push_back(frame);
        return m_Hidden.count(batch) == 0;
    }
    int32_t GetBatchClipMask(int32_t batch) override
    {
        return size_t(batch) < m_Masks.size() ? m_Masks[size_t(batch)] : -1;
    }

    std::vector<CMaterial*> m_Materials;
    std::map<int32_t, bool> m_Hidden;
    std::vector<int32_t> m_Masks;
    std::vector<int32_t> m_Frames;
};

class RenderInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Context.Init(&m_Rasterizer, nullptr);
        m_Context.SetCameraAndViewport(testing_support::MakeTestCamera(), nullptr);
        m_Context.BeginPass(nullptr, nullptr, true);
        m_Sorted.m_RenderFlags = CMaterial::kBlendMode300;
        m_NotDrawn.m_MaterialFlags |= 0x800000;
        m_Instance.m_pSource = &m_Source;
        m_Rasterizer.TakeLog();
    }

    // Batch 0 opaque at depth 5; batch 1 sorted, faces at depths 4, 9 and 6.
    void OpaqueAndAlpha()
    {
        m_Source.m_pGeometry = MakeBatches({{5.0f}, {4.0f, 9.0f, 6.0f}});
        m_Instance.m_Materials = {&m_Plain, &m_Sorted};
    }
    std::vector<int32_t> Faces(const std::vector<CSortedAlphaFace>& entries)
    {
        std::vector<int32_t> faces;
        for (const CSortedAlphaFace& entry : entries)
            faces.push_back(entry.m_Section * 10 + entry.m_Face);
        return faces;
    }

    CRecordingRasterizer m_Rasterizer{800, 600};
    CRenderContext m_Context;
    CRenderableSource m_Source;
    CBatchInstance m_Instance;
    CMaterial m_Plain;
    CMaterial m_Sorted;
    CMaterial m_NotDrawn;
};
} // namespace

// Bit 0 draws batches straight away, bit 1 sorts and draws the alpha faces
// now, bit 3 queues each alpha face; sorting takes precedence over queueing.
TEST_F(RenderInstanceTest, FlagBitsChooseHowEachBatchIsDrawn)
{
    OpaqueAndAlpha();
    struct Case
    {
        uint32_t flags;
        bool sortFaces;
        Log log;
        size_t queued;
    } const cases[] = {
        {1, true, {"DrawInstanceSection 0"}, 0},
        {2, true, {"DrawSortedAlphaFaces 3"}, 0},
        {3, true, {"DrawInstanceSection 0", "DrawSortedAlphaFaces 3"}, 0},
        {8, true, {}, 3},
        {9, true, {"DrawInstanceSection 0"}, 3},
        {10, true, {"DrawSortedAlphaFaces 3"}, 0},
        // With face sorting off in the context, alpha batches draw whole.
        {3, false, {"DrawInstanceSection 0", "DrawInstanceSection 1"}, 0},
        {8, false, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " sorting " << c.sortFaces);
        m_Context.m_bSortAlphaFaces = c.sortFaces ? 1 : 0;
        m_Context.ResetRenderLists();
        EXPECT_TRUE(m_Context.RenderInstance(&m_Instance, c.flags));
        EXPECT_EQ(m_Rasterizer.TakeLog(), c.log);
        EXPECT_EQ(m_Context.GetRenderList().size(), c.queued);
    }

    // The queued faces: batch 1, each face once, keyed by its squared
    // distance from the camera.
    m_Context.m_bSortAlphaFaces = 1;
    m_Context.ResetRenderLists();
    m_Context.RenderInstance(&m_Instance, 8);
    const auto& list = m_Context.GetRenderList();
    ASSERT_EQ(list.size(), 3u);
    const float depths[] = {4.0f, 9.0f, 6.0f};
    for (int32_t f = 0; f < 3; ++f)
    {
        const CRenderContext::RenderItem& item = list[size_t(f)];
        EXPECT_EQ(item.m_Kind, uint32_t(CRenderContext::kItemAlphaFace));
        EXPECT_EQ(item.m_pInstance, &m_Instance);
        EXPECT_EQ(item.m_First, 1);
        EXPECT_EQ(item.m_End, f);
        EXPECT_EQ(item.m_ClipMask, 0);
        // The corner mean (scaled by 0.3333) of (d, 0, 0), (d, 1, 0), (d, 0, 1).
        const float x = 3.0f * depths[f] * 0.3333f;
        EXPECT_NEAR(item.m_Key, x * x + 2.0f * 0.3333f * 0.3333f, 1e-3f);
    }
    // Drawn from the list, far to near, in one call.
    m_Rasterizer.m_AlphaFaces.clear();
    m_Context.FlushRenderLists();
    ASSERT_EQ(m_Rasterizer.m_AlphaFaces.size(), 1u);
    EXPECT_EQ(Faces(m_Rasterizer.m_AlphaFaces[0]), (std::vector<int32_t>{11, 12, 10}));
}

// Alpha faces are drawn far to near, measured along the camera's forward
// axis in the instance's own space: per batch when the source asks for it,
// otherwise all batches' faces together in one call.
TEST_F(RenderInstanceTest, AlphaFacesAreDrawnFarToNear)
{
    m_Source.m_pGeometry = MakeBatches({{3.0f, 8.0f}, {5.0f}, {7.0f, 2.0f, 9.0f}});
    m_Instance.m_Materials = {&m_Sorted, &m_Plain, &m_Sorted};
    CXForm turned;
    turned.SetIdentity();
    // Turned half round about z and placed 20 ahead: local depth d is world
    // depth 20 - d, so the order reverses.
    turned.orientation.row[0] = {-1.0f, 0.0f, 0.0f};
    turned.orientation.row[1] = {0.0f, -1.0f, 0.0f};
    turned.position = {20.0f, 0.0f, 0.0f};

    struct Case
    {
        const char* what;
        uint32_t sourceFlags;
        bool turned;
        std::vector<std::vector<int32_t>> calls; // batch * 10 + face, in drawing order
    } const cases[] = {
        {"together", 0, false, {{22, 1, 20, 0, 21}}},
        {"per batch", 0x800, false, {{1, 0}, {22, 20, 21}}},
        {"turned", 0, true, {{21, 0, 20, 1, 22}}},
        {"turned per batch", 0x800, true, {{0, 1}, {21, 20, 22}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Source.m_RenderFlags = c.sourceFlags;
        if (c.turned)
            m_Instance.SetLocalMatrix(turned);
        m_Rasterizer.m_AlphaFaces.clear();
        EXPECT_TRUE(m_Context.RenderInstance(&m_Instance, 3));
        ASSERT_EQ(m_Rasterizer.m_AlphaFaces.size(), c.calls.size());
        for (size_t call = 0; call < c.calls.size(); ++call)
        {
            const std::vector<CSortedAlphaFace>& entries = m_Rasterizer.m_AlphaFaces[call];
            EXPECT_EQ(Faces(entries), c.calls[call]) << call;
            for (size_t e = 1; e < entries.size(); ++e)
                EXPECT_GT(entries[e - 1].m_Distance, entries[e].m_Distance);
        }
        // The opaque batch is drawn before the faces gathered from all
        // batches, between those sorted batch by batch.
        const Log log = m_Rasterizer.TakeLog();
        ASSERT_FALSE(log.empty());
        if (c.sourceFlags == 0)
            EXPECT_EQ(log.front(), "DrawInstanceSection 1");
        else
            EXPECT_EQ(log[1], "DrawInstanceSection 1");
    }
    // The shaders place the instance by the world matrix it was drawn with.
    EXPECT_EQ(m_Instance.m_WorldMatrix.m[3][0], 20.0f);
    EXPECT_EQ(m_Instance.m_WorldMatrix.m[0][0], -1.0f);
    const std::vector<CSortedAlphaFace>& last = m_Rasterizer.m_AlphaFaces.back();
    // The key is the depth in front of the camera: 20 - 0.9999 d.
    EXPECT_NEAR(last[0].m_Distance, 20.0f - 3.0f * 2.0f * 0.3333f, 1e-4f);
}

// A batch the instance reports invisible for the context's frame, or whose
// material is never drawn, is skipped on every road.
TEST_F(RenderInstanceTest, InvisibleBatchesAndMaterialsNotDrawnAreSkipped)
{
    m_Source.m_pGeometry = MakeBatches({{5.0f}, {4.0f}, {6.0f}, {7.0f}});
    m_Instance.m_Materials = {&m_Plain, &m_NotDrawn, &m_Sorted, &m_Plain};
    m_Instance.m_Hidden[3] = true;
    struct Case
    {
        uint32_t flags;
        Log log;
        size_t queued;
    } const cases[] = {
        {3, {"DrawInstanceSection 0", "DrawSortedAlphaFaces 1"}, 0},
        {9, {"DrawInstanceSection 0"}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        m_Context.ResetRenderLists();
        m_Instance.m_Frames.clear();
        EXPECT_TRUE(m_Context.RenderInstance(&m_Instance, c.flags));
        EXPECT_EQ(m_Rasterizer.TakeLog(), c.log);
        EXPECT_EQ(m_Context.GetRenderList().size(), c.queued);
        EXPECT_EQ(m_Instance.m_Frames, std::vector<int32_t>(4, int32_t(m_Context.m_PassCounter)));
    }
    // A not-drawn material is skipped even when its batch is not sorted.
    m_Context.m_bSortAlphaFaces = 0;
    m_Context.RenderInstance(&m_Instance, 1);
    EXPECT_EQ(m_Rasterizer.TakeLog(), (Log{"DrawInstanceSection 0", "DrawInstanceSection 2"}));
}

// While any clip plane is enabled, each batch draws under its own mask (-1:
// the one enabled before the instance), and the earlier mask comes back at
// the end. Without enabled planes the batches' masks are not applied.
TEST_F(RenderInstanceTest, BatchClipMasksHoldWhileTheirBatchDraws)
{
    m_Source.m_pGeometry = MakeBatches({{5.0f}, {6.0f}, {7.0f}, {8.0f}});
    m_Instance.m_Materials = {&m_Plain, &m_Plain, &m_Sorted, &m_Plain};
    m_Instance.m_Masks = {-1, 6, 4, -1};
    struct Case
    {
        uint32_t enabled;
        Log log;
        int32_t queuedMask;
    } const cases[] = {
        {1,
         {"DrawInstanceSection 0", "SetClipPlaneMask 6", "DrawInstanceSection 1",
          "SetClipPlaneMask 4", "SetClipPlaneMask 1", "DrawInstanceSection 3"},
         4},
        {0, {"DrawInstanceSection 0", "DrawInstanceSection 1", "DrawInstanceSection 3"}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.enabled);
        m_Context.SetClipPlaneMask(c.enabled);
        m_Context.ResetRenderLists();
        m_Rasterizer.TakeLog();
        EXPECT_TRUE(m_Context.RenderInstance(&m_Instance, 9));
        EXPECT_EQ(m_Rasterizer.TakeLog(), c.log);
        ASSERT_EQ(m_Context.GetRenderList().size(), 1u);
        EXPECT_EQ(m_Context.GetRenderList()[0].m_ClipMask, c.queuedMask) << "the batch's mask";
    }

    // A last batch under its own mask: the enabled one is restored after it.
    m_Instance.m_Masks = {-1, -1, -1, 2};
    m_Context.SetClipPlaneMask(1);
    m_Rasterizer.TakeLog();
    m_Context.RenderInstance(&m_Instance, 1);
    EXPECT_EQ(m_Rasterizer.TakeLog(),
              (Log{"DrawInstanceSection 0", "DrawInstanceSection 1", "SetClipPlaneMask 2",
                   "DrawInstanceSection 3", "SetClipPlaneMask 1"}));
    m_Context.SetClipPlaneMask(0);
}

// A source whose geometry has no batches is refused before anything else:
// nothing drawn, nothing queued, the instance's random seed left alone.
TEST_F(RenderInstanceTest, SourcesWithoutBatchesAreNotDrawn)
{
    OpaqueAndAlpha();
    m_Source.m_RenderFlags = CRenderableSource::kFlagTranslucent;
    for (int32_t handle : {-2, -1})
        for (uint32_t flags : {3u, 5u, 21u, 9u})
        {
            SCOPED_TRACE(testing::Message() << "handle " << handle << " flags " << flags);
            m_Source.m_pGeometry->m_VertexBufferHandle = handle;
            const uint32_t seed = m_Instance.m_RandomSeed;
            EXPECT_FALSE(m_Context.RenderInstance(&m_Instance, flags));
            EXPECT_TRUE(m_Rasterizer.TakeLog().empty());
            EXPECT_TRUE(m_Context.GetRenderList().empty());
            EXPECT_EQ(m_Instance.m_RandomSeed, seed);
        }
    // Handle 0 draws.
    m_Source.m_pGeometry->m_VertexBufferHandle = 0;
    EXPECT_TRUE(m_Context.RenderInstance(&m_Instance, 3));
    EXPECT_FALSE(m_Rasterizer.TakeLog().empty());
}

// An instance see-through only because it fades (neither translucent nor
// opaque-when-faded, whatever else its source says) is only queued whole
// with flags 21; drawn from the list, every batch goes straight to the
// rasterizer without sorting its faces. A translucent source sorts its
// alpha faces when drawn from the list.
TEST_F(RenderInstanceTest, AFadingInstanceIsQueuedAndDrawnWholeFromTheList)
{
    OpaqueAndAlpha();
    m_Instance.SetOpacity(0.5f);
    struct Case
    {
        uint32_t sourceFlags;
        Log drawnAtOnce;
        size_t queued;
        Log drawnFromList;
    } const cases[] = {
        {0, {}, 1, {"DrawInstanceSection 0", "DrawInstanceSection 1"}},
        {0x10000, {}, 1, {"DrawInstanceSection 0", "DrawInstanceSection 1"}},
        {CRenderableSource::kFlagTranslucent,
         {},
         1,
         {"DrawInstanceSection 0", "DrawSortedAlphaFaces 3"}},
        // Opaque when faded: drawn at once, its alpha faces left to the
        // flags that sort or queue them.
        {CRenderableSource::kFlagOpaqueBelowFullOpacity, {"DrawInstanceSection 0"}, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sourceFlags);
        m_Source.m_RenderFlags = c.sourceFlags;
        m_Context.ResetRenderLists();
        EXPECT_EQ(m_Context.RenderInstance(&m_Instance, 21), c.queued == 0);
        EXPECT_EQ(m_Rasterizer.TakeLog(), c.drawnAtOnce);
        ASSERT_EQ(m_Context.GetRenderList().size(), c.queued);
        if (c.queued)
        {
            EXPECT_EQ(m_Context.GetRenderList()[0].m_Kind, uint32_t(CRenderContext::kItemInstance));
            EXPECT_EQ(m_Context.GetRenderList()[0].m_pInstance, &m_Instance);
        }
        m_Context.FlushRenderLists();
        Log drawn;
        for (const std::string& line : m_Rasterizer.TakeLog())
            if (line.rfind("Draw", 0) == 0)
                drawn.push_back(line);
        EXPECT_EQ(drawn, c.drawnFromList);
    }
}

// The world matrix the shaders read is the node's world transform as it
// stands at each draw, whichever node of its chain moved since the last,
// and stays as it was while none did.
TEST_F(RenderInstanceTest, WorldMatrixFollowsTheNodeFromDrawToDraw)
{
    OpaqueAndAlpha();
    CXFormNode parent;
    parent.AddChild(&m_Instance, nullptr);
    const auto place = [](CXFormNode& node, float x)
    {
        CXForm xform;
        xform.SetIdentity();
        xform.position = {x, 0.0f, 0.0f};
        node.SetLocalMatrix(xform);
    };
    struct Case
    {
        const char* what;
        float parentX;
        float ownX;
    } const cases[] = {
        {"first draw", 1.0f, 0.0f},    {"own moved", 1.0f, 2.0f},   {"parent moved", 5.0f, 2.0f},
        {"neither moved", 5.0f, 2.0f}, {"both moved", 3.0f, -1.0f}, {"own moved back", 3.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (parent.GetLocalMatrix().position.x != c.parentX)
            place(parent, c.parentX);
        if (m_Instance.GetLocalMatrix().position.x != c.ownX)
            place(m_Instance, c.ownX);
        EXPECT_TRUE(m_Context.RenderInstance(&m_Instance, 1));
        EXPECT_EQ(m_Instance.m_WorldMatrix.m[3][0], c.parentX + c.ownX);
        EXPECT_EQ(m_Instance.m_WorldMatrix.m[0][0], 1.0f);
        EXPECT_EQ(m_Instance.m_WorldMatrix.m[3][3], 1.0f);
    }
}
