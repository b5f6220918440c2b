/*
 * Puts geometry sources through the vertex buffer manager and reads the resulting buffers back
 * byte by byte. Queueing a group only sets it aside; the next flush places its sources in buffers
 * kept by vertex format, and needs the device and the formats to be there first. The outcome
 * stands in each geometry: a handle from 0 up names its buffer, -1 means it is waiting and -2 that
 * it was refused or released. Its vertex base and face base then say where its part begins. The
 * tests cover sharing, growth, refusal, release, device reset and rewriting in place.
 */
#include "render/VertexBufferManager.h"
#include "platform/gfx/GfxBuffer.h"
#include "render/BufferInterface.h"
#include "render/RenderableSource.h"
#include "render/ShaderInterface.h"
#include "tests/render/RasterizerFixture.h"
#include "tests/render/TestGeometry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using testing_support::CTestGeometry;

// A shader that reads the plain float layout (format 2: position, normal,
// texture coordinates; 32 bytes).
class CPlainShader : public CShaderInterface
{
public:
    uint32_t GetShaderId() override { return 3; }
    // Names the vertex format, and with it the set of buffers the sources go into; this is why the
    // tests ask for the buffer count of format 2.
    int32_t GetDeclarationIndex() override { return 2; }
    void Create() override {}
};

// Must match the layout byte for byte, as its size serves as the stride when vertices are read
// back: 3 + 3 + 2 floats make 32 bytes.
struct PlainVertex
{
    float position[3];
    float normal[3];
    float uv[2];
};

class BufferManager : public testing_support::RasterizerFixture
{
protected:
    void SetUp() override
    {
        RasterizerFixture::SetUp();
        // The window comes first because the manager is given the device that starting it creates.
        StartWindowed();
        m_Manager.SetDevice(Device());
        m_Manager.CreateFormats();
    }
    void TearDown() override
    {
        // Releasing writes to the handles of the geometries, so it comes before the sources are
        // destroyed, and before the base class takes the device down.
        m_Manager.ReleaseAllBuffers(false);
        m_Sources.clear();
        RasterizerFixture::TearDown();
    }
    // A prepared source waiting for buffers.
    CRenderableSource* Source(int32_t vertices, int32_t faces)
    {
        auto source = std::make_unique<CRenderableSource>();
        source->m_pGeometry = new CTestGeometry(vertices, faces);
        source->m_ShaderList.push_back({&m_Shader, 1e30f, 0});
        // Marks the geometry as waiting, the same value a device reset puts back.
        source->m_pGeometry->m_VertexBufferHandle = -1;
        m_Sources.push_back(std::move(source));
        // Stays valid while more sources are added, because the vector moves only the unique_ptrs
        // and not the sources.
        return m_Sources.back().get();
    }
    static CTestGeometry& Geometry(CRenderableSource* source)
    {
        // The cast holds for sources made by Source, which gives each one a CTestGeometry.
        return *static_cast<CTestGeometry*>(source->m_pGeometry);
    }
    // Vertex `i` of the source and face `f` as they stand in its buffers.
    PlainVertex ReadVertex(CRenderableSource* source, uint32_t i)
    {
        platform::CGfxBuffer* vb = nullptr;
        platform::CGfxBuffer* ib = nullptr;
        m_Manager.GetSourceBuffers(source, vb, ib);
        PlainVertex v;
        // The base counts vertices, not bytes: vertex 9 of a source based at 100 starts at byte
        // 109 * 32 = 3488. The buffer pointers are used unchecked, so the source must already have
        // been placed.
        std::memcpy(&v,
                    vb->GetData() + (source->m_pGeometry->m_VertexBase + i) * sizeof(PlainVertex),
                    sizeof(v));
        return v;
    }
    std::vector<uint16_t> ReadFace(CRenderableSource* source, uint32_t f)
    {
        platform::CGfxBuffer* vb = nullptr;
        platform::CGfxBuffer* ib = nullptr;
        m_Manager.GetSourceBuffers(source, vb, ib);
        std::vector<uint16_t> face(3);
        // Three 16-bit indices make 6 bytes a face, so face 1 of a source with face base 40 starts
        // at byte 246. The indices come back as stored, with the vertex base already added.
        std::memcpy(face.data(), ib->GetData() + (source->m_pGeometry->m_FaceBase + f) * 6, 6);
        return face;
    }

    CPlainShader m_Shader;
    CVertexBufferManager m_Manager;
    std::vector<std::unique_ptr<CRenderableSource>> m_Sources;
};
} // namespace

TEST_F(BufferManager, TheFormatTableHasItsTwentyFourFormats)
{
    struct Case
    {
        int32_t id;
        uint32_t fvf, stride;
        bool software;
    } cases[] = {{0, 0x2C4, 40, false}, {3, 0x112, 32, true}, {4, 0x152, 36, false},
                 {7, 0x212, 40, true},  {9, 0x242, 32, true}, {15, 0, 32, true},
                 {19, 0, 32, true},     {22, 0, 16, false}};
    // Stride and FVF code have to agree. Code 0x112 is position, normal and one texture pair, 12 +
    // 12 + 8 = 32 bytes; 0x152 adds a 4-byte diffuse colour and makes 36.
    for (const Case& c : cases)
    {
        CBufferInterface* format = m_Manager.GetFormat(c.id);
        ASSERT_NE(format, nullptr) << c.id;
        EXPECT_EQ(format->GetFormatId(), c.id);
        EXPECT_EQ(format->GetFVF(), c.fvf);
        EXPECT_EQ(format->GetStride(), c.stride);
        EXPECT_EQ(format->IsSoftware(), c.software);
        EXPECT_EQ(format->GetFlag(), 1);
    }
    // The ids run from 0 to 23, so 24 is the first without a format.
    EXPECT_EQ(m_Manager.GetFormat(24), nullptr);
}

TEST_F(BufferManager, LargeSourcesGetBuffersOfTheirOwn)
{
    CRenderableSource* a = Source(40000, 100);
    CRenderableSource* b = Source(40000, 100);
    // Together 80000 vertices, more than 16-bit indices can reach, so even sources of one group
    // are split over two buffers and each starts at vertex 0.
    m_Manager.QueuePendingGroup({a, b});
    m_Manager.FlushPendingBuffers();
    EXPECT_EQ(m_Manager.GetVertexBufferCount(2), 2u);
    EXPECT_EQ(a->m_pGeometry->m_VertexBufferHandle, 0);
    EXPECT_EQ(b->m_pGeometry->m_VertexBufferHandle, 1);
    EXPECT_EQ(b->m_pGeometry->m_VertexBase, 0u);
    EXPECT_EQ(ReadFace(b, 0), (std::vector<uint16_t>{0, 1, 2}));

    // A second group may share the first job's buffers only while the
    // merged job stays within 65535 vertices, whatever its faces.
    CRenderableSource* c = Source(30000, 10);
    m_Manager.QueuePendingGroup({c});
    m_Manager.FlushPendingBuffers();
    EXPECT_EQ(m_Manager.GetVertexBufferCount(2), 3u);
    // 40000 + 30000 is 70000, too many beside either of the first two, so a third buffer is made.
    EXPECT_EQ(c->m_pGeometry->m_VertexBufferHandle, 2);
}

TEST_F(BufferManager, SmallGroupsShareOneBufferAndTheirIndicesPointAtTheirVertices)
{
    CRenderableSource* a = Source(100, 40);
    CRenderableSource* b = Source(50, 20);
    m_Manager.QueuePendingGroup({a});
    m_Manager.QueuePendingGroup({b});
    m_Manager.FlushPendingBuffers();
    EXPECT_EQ(m_Manager.GetVertexBufferCount(2), 1u);
    EXPECT_EQ(b->m_pGeometry->m_VertexBufferHandle, 0);
    EXPECT_EQ(b->m_pGeometry->m_VertexBase, 100u);
    EXPECT_EQ(b->m_pGeometry->m_FaceBase, 40u);
    // Face 1 of the test geometry has corners 1, 2 and 3; moved by b's base of 100 they become
    // 101, 102 and 103.
    EXPECT_EQ(ReadFace(b, 1), (std::vector<uint16_t>{101, 102, 103}));
    const PlainVertex v = ReadVertex(b, 9);
    EXPECT_EQ(v.position[0], 9.0f);
    EXPECT_EQ(v.normal[2], -1.0f);
    EXPECT_EQ(v.uv[0], 4.5f);

    // A later group grows the buffer; what was there is copied along.
    CRenderableSource* c = Source(10, 5);
    m_Manager.QueuePendingGroup({c});
    m_Manager.FlushPendingBuffers();
    EXPECT_EQ(m_Manager.GetVertexBufferCount(2), 1u);
    EXPECT_EQ(c->m_pGeometry->m_VertexBase, 150u);
    // The last vertex of the first source, which would be lost if the growth copied too little.
    EXPECT_EQ(ReadVertex(a, 99).position[0], 99.0f);
    EXPECT_EQ(ReadFace(a, 0), (std::vector<uint16_t>{0, 1, 2}));
}

// A buffer that cannot be read while it grows stays as it is with the
// sources already in it; the new source is refused, with one line.
TEST_F(BufferManager, AGrowthThatCannotCopyKeepsTheBufferAndRefusesTheNewSource)
{
    CRenderableSource* a = Source(100, 40);
    m_Manager.QueuePendingGroup({a});
    m_Manager.FlushPendingBuffers();
    platform::CGfxBuffer* vb = nullptr;
    platform::CGfxBuffer* ib = nullptr;
    m_Manager.GetSourceBuffers(a, vb, ib);
    ASSERT_NE(vb, nullptr);
    // Held locked elsewhere: the growth's lock of it fails.
    void* held = nullptr;
    ASSERT_TRUE(vb->Lock(0, 0, &held, 0));
    // Empties the log, so that the count below covers only this flush.
    m_Log.Take();

    CRenderableSource* b = Source(10, 5);
    m_Manager.QueuePendingGroup({b});
    m_Manager.FlushPendingBuffers();
    vb->Unlock();
    EXPECT_LT(b->m_pGeometry->m_VertexBufferHandle, 0);
    int lines = 0;
    for (const std::string& line : m_Log.Take())
        lines += line.find("CVertexBufferManager: couldn't copy a vertex buffer") == 0 ? 1 : 0;
    EXPECT_EQ(lines, 1);

    platform::CGfxBuffer* after = nullptr;
    m_Manager.GetSourceBuffers(a, after, ib);
    EXPECT_EQ(after, vb) << "the buffer is kept";
    EXPECT_EQ(m_Manager.GetVertexBufferCount(2), 1u);
    // Still exactly the first source's 100 vertices, 3200 bytes: the failed growth left no
    // half-made larger buffer behind.
    EXPECT_EQ(vb->GetSize(), 100u * sizeof(PlainVertex));
    EXPECT_EQ(ReadVertex(a, 99).position[0], 99.0f);
    EXPECT_EQ(ReadFace(a, 0), (std::vector<uint16_t>{0, 1, 2}));
}

// A frame start before the formats are made gives nothing and keeps the
// group waiting; one after them gives it buffers, and later frame starts
// with nothing queued leave the buffers as they are.
TEST_F(BufferManager, AGroupWaitsUntilAFrameStartThatCanPlaceIt)
{
    CVertexBufferManager early;
    early.SetDevice(Device());
    CRenderableSource* a = Source(10, 5);
    early.QueuePendingGroup({a});
    early.FlushPendingBuffers();
    // Still -1 and not -2: the group is waiting, not refused, and the next flush takes it without
    // being queued again.
    EXPECT_EQ(a->m_pGeometry->m_VertexBufferHandle, -1);

    early.CreateFormats();
    early.FlushPendingBuffers();
    EXPECT_EQ(a->m_pGeometry->m_VertexBufferHandle, 0);
    // An unchanged generation shows that flushes with nothing to place don't rebuild anything.
    const uint64_t generation = early.GetGeneration();
    early.FlushPendingBuffers();
    early.FlushPendingBuffers();
    EXPECT_EQ(early.GetGeneration(), generation);
    EXPECT_EQ(early.GetVertexBufferCount(2), 1u);

    CRenderableSource* b = Source(10, 5);
    early.QueuePendingGroup({b});
    early.FlushPendingBuffers();
    EXPECT_EQ(b->m_pGeometry->m_VertexBufferHandle, 0);
    EXPECT_EQ(b->m_pGeometry->m_VertexBase, 10u);
    // TearDown releases only the fixture's own manager, so this one gives up its buffers here,
    // while the sources and the device still exist.
    early.ReleaseAllBuffers(false);
}

TEST_F(BufferManager, ASourceBeyondSixteenBitIndicesIsRefused)
{
    CRenderableSource* huge = Source(70000, 10);
    CRenderableSource* small = Source(20, 5);
    m_Manager.QueuePendingGroup({huge, small});
    m_Manager.FlushPendingBuffers();
    EXPECT_EQ(huge->m_pGeometry->m_VertexBufferHandle, -2);
    EXPECT_TRUE(m_Log.Contains("CVertexBufferManager: a source of 70000 vertices"));
    EXPECT_EQ(small->m_pGeometry->m_VertexBufferHandle, 0);
    // The refused source takes no room: its neighbour in the group starts at vertex 0.
    EXPECT_EQ(small->m_pGeometry->m_VertexBase, 0u);
}

TEST_F(BufferManager, ReleasingAPendingSourceKeepsTheOthers)
{
    CRenderableSource* a = Source(10, 5);
    CRenderableSource* b = Source(10, 5);
    m_Manager.QueuePendingGroup({a, b});
    m_Manager.ReleaseSource(a);
    m_Manager.FlushPendingBuffers();
    EXPECT_EQ(a->m_pGeometry->m_VertexBufferHandle, -2);
    EXPECT_EQ(b->m_pGeometry->m_VertexBufferHandle, 0);
    // The released source leaves no gap of ten vertices before b.
    EXPECT_EQ(b->m_pGeometry->m_VertexBase, 0u);
}

TEST_F(BufferManager, ADeviceResetQueuesEverySourceAgain)
{
    CRenderableSource* a = Source(10, 5);
    CRenderableSource* b = Source(12, 6);
    m_Manager.QueuePendingGroup({a, b});
    m_Manager.FlushPendingBuffers();
    ASSERT_EQ(b->m_pGeometry->m_VertexBufferHandle, 0);

    // With true the sources go back to waiting and need no new queueing; with false, as at the
    // end, they are let go with -2.
    m_Manager.ReleaseAllBuffers(true);
    EXPECT_EQ(a->m_pGeometry->m_VertexBufferHandle, -1);
    EXPECT_EQ(b->m_pGeometry->m_VertexBufferHandle, -1);
    EXPECT_EQ(m_Manager.GetVertexBufferCount(2), 0u);
    m_Manager.FlushPendingBuffers();
    EXPECT_EQ(a->m_pGeometry->m_VertexBufferHandle, 0);
    EXPECT_EQ(b->m_pGeometry->m_VertexBufferHandle, 0);
    EXPECT_EQ(ReadVertex(b, 11).position[0], 11.0f);
    // Compared with b's own base and not with a fixed number, so the test does not depend on the
    // order in which the sources are placed again.
    EXPECT_EQ(ReadFace(b, 0)[0], b->m_pGeometry->m_VertexBase);

    m_Manager.ReleaseAllBuffers(false);
    EXPECT_EQ(a->m_pGeometry->m_VertexBufferHandle, -2);
}

TEST_F(BufferManager, SectionsAreWrittenAgainInPlace)
{
    CRenderableSource* a = Source(10, 4);
    CRenderableSource* b = Source(20, 8);
    // Each entry is first face, face count, first vertex and vertex count, so section 1 has faces
    // 4 to 7 and vertices 10 to 19.
    Geometry(b).m_Sections = {{0, 4, 0, 10}, {4, 4, 10, 10}};
    m_Manager.QueuePendingGroup({a, b});
    m_Manager.FlushPendingBuffers();

    // Changes only the geometry's copy. A vertex read from the buffer shows the extra 100 once it
    // has been written again, which tells rewritten vertices from untouched ones.
    for (CVector3& p : Geometry(b).m_Positions)
        p.x += 100.0f;
    // The range is a start and a count within the section: 2 and 3 mean vertices 12, 13 and 14 of
    // the source. Vertices 11 and 15 on either side keep their old values.
    m_Manager.UpdateSectionVertices(b, 1, {{2, 3}});
    EXPECT_EQ(ReadVertex(b, 11).position[0], 11.0f);
    EXPECT_EQ(ReadVertex(b, 12).position[0], 112.0f);
    EXPECT_EQ(ReadVertex(b, 14).position[0], 114.0f);
    EXPECT_EQ(ReadVertex(b, 15).position[0], 15.0f);

    // Rewrites the whole section, up to its last vertex 19, but neither section 0 nor the other
    // source in the same buffer.
    m_Manager.UpdateSectionBuffers(b, {1});
    EXPECT_EQ(ReadVertex(b, 19).position[0], 119.0f);
    EXPECT_EQ(ReadVertex(b, 9).position[0], 9.0f);
    EXPECT_EQ(ReadVertex(a, 9).position[0], 9.0f);
    // Indices count from the source's first vertex and not from the section's, so only the vertex
    // base is added to corner 4.
    EXPECT_EQ(ReadFace(b, 4)[0], 4u + b->m_pGeometry->m_VertexBase);
}
