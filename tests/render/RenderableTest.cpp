/*
 * Exercises a renderable source and its instances on stack objects, using small subclasses that
 * count calls or return fixed answers. The source tests cover the values derived by its range
 * setters, level-of-detail lookup, and what its destruction asks of the rasterizer. The instance
 * tests point an instance at a source and read back opacity, sort key, pass data and world centre.
 * Source settings such as the rounding mode and the centre therefore show up in the instance's
 * results.
 */
#include "render/RenderableInstance.h"
#include "render/RenderableSource.h"

#include "core/math/Matrix4.h"
#include "core/math/XForm.h"
#include "mesh/AnimTrack.h"
#include "mesh/SkeletonData.h"
#include "tests/render/RecordingRasterizer.h"
#include "tests/render/TestGeometry.h"

#include <gtest/gtest.h>

namespace
{
// An instance that counts its opacity notifications and answers a batch
// transform for batch 1.
class CCountingInstance : public CRenderableInstance
{
public:
    void OnOpacityChanged() override { ++m_Changes; }
    const CXForm* GetBatchTransform(int32_t batch) override
    {
        return batch == 1 ? &m_Transform : nullptr;
    }
    CMaterial* GetBatchMaterial(int32_t batch) override
    {
        // Encodes the batch number in a made-up address, so batch 3 gives 0x103. The pointer
        // serves only for comparison and must not be dereferenced.
        return reinterpret_cast<CMaterial*>(uintptr_t(0x100 + batch));
    }
    int m_Changes = 0;
    CXForm m_Transform;
};

// An operation whose scalar channel holds a fixed value.
class CFixedScalar : public CXFormControlOp
{
public:
    explicit CFixedScalar(float value) : CXFormControlOp(kManualXForm, 0), m_Value(value) {}
    void EvalMatrix(CXForm& out, CXFormNode*, int) override { out.SetIdentity(); }
    float EvalScalar(CXFormNode*, int, CXFormScalarParam*) override { return m_Value; }
    float m_Value;
};

// Counts requests to release a source's batches and remembers the last source. No test hands it to
// a source: being alive while the source is destroyed is enough to receive the call.
class CReleaseCounter : public testing_support::CRecordingRasterizer
{
public:
    void ReleaseMeshBatches(CRenderableSource* node) override
    {
        ++m_Releases;
        m_pLast = node;
    }
    int m_Releases = 0;
    CRenderableSource* m_pLast = nullptr;
};
} // namespace

TEST(RenderableSource, RangesStepsAndReciprocals)
{
    CRenderableSource source;
    EXPECT_EQ(source.m_BoundingBox.max.x, 0.0f);
    source.SetPositionRange(2.57f);
    // The step is twice the range divided by 257: 2 * 2.57 / 257 = 0.02. The attribute range of
    // 257 below gives exactly 2 in the same way.
    EXPECT_NEAR(source.m_PositionStep, 0.02f, 1e-7f);
    EXPECT_FLOAT_EQ(source.m_InvPositionRange, 1.0f / 2.57f);
    // Zero and negative radii are stored unchanged, but their reciprocal becomes 0 instead of
    // infinity or a negative number.
    const float radii[] = {0.0f, -2.0f};
    for (float radius : radii)
    {
        source.SetBoundingRadius(radius);
        EXPECT_EQ(source.m_BoundingRadius, radius);
        EXPECT_EQ(source.m_InvBoundingRadius, 0.0f);
    }
    source.SetBoundingRadius(4.0f);
    EXPECT_EQ(source.m_InvBoundingRadius, 0.25f);
    source.SetAttributeRange(257.0f);
    EXPECT_EQ(source.m_AttributeStep, 2.0f);
    source.SetExtraRange(0.0f);
    EXPECT_EQ(source.m_InvExtraRange, 0.0f);
}

TEST(RenderableSource, FindLODTakesTheCoarsestLevelThatCoversTheSize)
{
    CRenderableSource source;
    EXPECT_EQ(source.GetFirstLOD(), nullptr);
    int levels[4];
    // Each entry holds a level, its size limit and a group, which FindLOD takes as its second
    // argument. Within group 0 the limits descend, and the last one not below the size wins: 30
    // fits 100 and 50 but not 20, so it gets levels[1]. A size equal to a limit still fits, while
    // 200 exceeds them all and gets null.
    source.m_LODList = {{&levels[3], 500.0f, 1},
                        {&levels[0], 100.0f, 0},
                        {&levels[1], 50.0f, 0},
                        {&levels[2], 20.0f, 0}};
    const struct
    {
        float size;
        void* level;
    } cases[] = {
        {60, &levels[0]}, {30, &levels[1]}, {10, &levels[2]}, {200, nullptr}, {100, &levels[0]}};
    for (const auto& c : cases)
        EXPECT_EQ(source.FindLOD(c.size, 0), c.level) << c.size;
    EXPECT_EQ(source.FindLOD(200, 1), &levels[3]);
    EXPECT_EQ(source.FindLOD(1, 7), nullptr);
    // The first level is simply the head of the list, whatever its group.
    EXPECT_EQ(source.GetFirstLOD(), &levels[3]);
}

TEST(RenderableSource, BatchesAreReleasedOnlyWhenBuiltAndARasterizerRemains)
{
    // Without a rasterizer (shut down already) the source just goes.
    {
        CRenderableSource source;
        source.m_pGeometry = new testing_support::CTestGeometry(3, 1);
        source.m_pGeometry->m_VertexBufferHandle = 5;
        source.m_pSkeleton = new CSkeletonData();
    }
    // Declared after the block above, so that block runs with no rasterizer, and before the loop,
    // so it outlives each source destroyed there.
    CReleaseCounter rasterizer;
    // Only -2 means there is nothing to release; -1 already counts as built, just as 3 does.
    const struct
    {
        int32_t handle;
        int releases;
    } cases[] = {{-2, 0}, {-1, 1}, {3, 1}};
    for (const auto& c : cases)
    {
        rasterizer.m_Releases = 0;
        auto source = std::make_unique<CRenderableSource>();
        source->SetGeometryBuffer(new testing_support::CTestGeometry(3, 1), true);
        source->m_pGeometry->m_VertexBufferHandle = c.handle;
        // Saved before the reset, since afterwards only the address can be compared.
        CRenderableSource* address = source.get();
        source.reset();
        EXPECT_EQ(rasterizer.m_Releases, c.releases) << c.handle;
        if (c.releases)
        {
            EXPECT_EQ(rasterizer.m_pLast, address);
        }
    }
}

TEST(RenderableInstance, OpacityClampsAndNotifiesOnChange)
{
    CCountingInstance instance;
    EXPECT_EQ(instance.GetOpacity(), 1.0f);
    // Clamping 2 gives 1, which the instance already has, so no notification is expected.
    instance.SetOpacity(2.0f);
    EXPECT_EQ(instance.m_Colour[3], 1.0f);
    EXPECT_EQ(instance.m_Changes, 0);
    instance.SetOpacity(0.25f);
    instance.SetOpacity(0.25f);
    EXPECT_EQ(instance.m_Changes, 1);
    EXPECT_EQ(instance.m_BaseOpacity, 0.25f);
}

TEST(RenderableInstance, AnimatedOpacityIsRoundedBySourceMode)
{
    const struct
    {
        int32_t mode;
        float effective;
    } cases[] = {{CRenderableSource::kRoundNone, 0.5f},
                 {CRenderableSource::kRoundNearest, 1.0f},
                 {CRenderableSource::kRoundDown, 0.0f},
                 {CRenderableSource::kRoundUp, 1.0f}};
    for (const auto& c : cases)
    {
        CRenderableSource source;
        source.m_OpacityRounding = c.mode;
        CCountingInstance instance;
        instance.SetSource(&source);
        // The instance takes ownership through AddOwnedOperation, so the test does not delete the
        // operation; PushOperation then puts it to use.
        auto* op = new CFixedScalar(0.5f);
        instance.AddOwnedOperation(op);
        instance.PushOperation(op, -1, false, false);
        CAnimTrack track;
        track.m_ScalarKeys.push_back({0.0f, 0.0f, 0.5f, 0.5f});
        instance.SetAnimTrack(&track);
        EXPECT_EQ(instance.GetOpacity(), c.effective) << c.mode;
        // Opacity starts at 1, so the modes that turn 0.5 into 1 change nothing and must not
        // notify; results of 0.5 and 0 notify once.
        EXPECT_EQ(instance.m_Changes, c.effective != 1.0f ? 1 : 0);
        // The track is declared after the instance and so is destroyed first; detaching it keeps
        // the instance from holding a dangling pointer.
        instance.SetAnimTrack(nullptr);
    }
}

TEST(RenderableInstance, VisibilityRandomSortKeyAndPasses)
{
    CCountingInstance instance;
    EXPECT_TRUE(instance.IsVisible());
    instance.SetVisible(true);
    EXPECT_TRUE(instance.IsVisible());
    instance.SetVisible(false);
    EXPECT_FALSE(instance.IsVisible());

    instance.m_RandomSeed = 1;
    EXPECT_EQ(instance.NextRandom(), 1664525u + 1013904223u);

    // Bits 20..31 from the level, 12..19 from the batch handle, 0..11 from
    // the source.
    CRenderableSource source;
    source.m_pGeometry = new testing_support::CTestGeometry(3, 1);
    source.m_pGeometry->m_VertexBufferHandle = 0x01020304;
    instance.SetSource(&source);
    // Without a level, bits 20 to 31 of the key are expected to be zero.
    instance.m_pCurrentLOD = nullptr;
    const uint32_t s = uint32_t(reinterpret_cast<uintptr_t>(&source));
    // The handle's four bytes are folded by exclusive or: 1 ^ 2 ^ 3 ^ 4 = 4, which lands in the
    // key as 0x4000. The source's address varies between runs, so its part is computed here.
    EXPECT_EQ(instance.GetSortKey(),
              (0x01u ^ 0x02u ^ 0x03u ^ 0x04u) << 12 | ((s ^ (s >> 11) ^ (s >> 20)) & 0xFFFu));
    EXPECT_EQ(instance.GetBatchCount(), 1);
    EXPECT_EQ(instance.GetBatch(4), 4);
    EXPECT_EQ(instance.GetBatchClipMask(0), -1);

    // Pass 0 uses the batch's own material; the later passes asked for have none.
    EXPECT_EQ(instance.GetPassMaterial(3, 0), reinterpret_cast<CMaterial*>(uintptr_t(0x103)));
    EXPECT_EQ(instance.GetPassMaterial(3, 2), nullptr);
    EXPECT_EQ(instance.GetPassMaterial(3, 1), nullptr);
    CMatrix4 m;
    // Batch 0 fails because it has no transform, and batch 1 fails here because the pass is not 0.
    EXPECT_FALSE(instance.GetPassMatrix(0, 0, m));
    EXPECT_FALSE(instance.GetPassMatrix(1, 1, m));
    instance.m_Transform.SetIdentity();
    instance.m_Transform.position = {1, 2, 3};
    ASSERT_TRUE(instance.GetPassMatrix(1, 0, m));
    // Translation sits in row 3 of the matrix, so column 1 holds the y of 2.
    EXPECT_EQ(m.m[3][1], 2.0f);

    // The placement has no rotation, so the centre is just shifted: (1, 0, 0) + (0, 5, 0) = (1, 5,
    // 0).
    source.m_Centre = {1, 0, 0};
    CXForm place;
    place.SetIdentity();
    place.position = {0, 5, 0};
    instance.SetLocalMatrix(place);
    CVector3 centre;
    instance.GetWorldCentre(centre);
    EXPECT_EQ(centre.x, 1.0f);
    EXPECT_EQ(centre.y, 5.0f);
}
