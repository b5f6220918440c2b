#include "platform/gfx/GfxBuffer.h"
#include "platform/gfx/GfxDevice.h"
#include "tests/support/GfxTestContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace platform;
using testing_support::CGfxTestContext;
using testing_support::kTlFvf;
using testing_support::TlVertex;

namespace
{
// Most GL drivers give a deleted object's name to the next object made;
// Mesa does when asked, before its first context. The test program runs
// with names given again, as a game meets them, so that a test can make a
// buffer under a deleted one's name.
const bool g_NamesGivenAgain = setenv("force_gl_names_reuse", "true", 0) == 0;

// The 64 x 64 back buffer as a grid of 8 x 8 cells, cell c at column c % 8
// and row c / 8; each quad below fills one cell in a colour of its own.
constexpr uint32_t kGridCells = 64;

uint32_t GridCellColor(uint32_t cell)
{
    return 0xFF000000u | ((cell + 1) * 0x030507u);
}

void GridCellCorners(uint32_t cell, TlVertex corners[4])
{
    const float x0 = float(cell % 8) * 8.0f, y0 = float(cell / 8) * 8.0f;
    const float x1 = x0 + 8.0f, y1 = y0 + 8.0f;
    const uint32_t color = GridCellColor(cell);
    corners[0] = {x0, y0, 0.5f, 1, color, 0, 0};
    corners[1] = {x1, y0, 0.5f, 1, color, 0, 0};
    corners[2] = {x1, y1, 0.5f, 1, color, 0, 0};
    corners[3] = {x0, y1, 0.5f, 1, color, 0, 0};
}

class GfxVertexArrayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(m_Context.Device(), nullptr);
        ASSERT_TRUE(m_Context->BeginScene());
        m_Context.SelectStage0(GfxTextureOp::SelectArg2);
        m_Context->SetRenderState(GfxRenderState::CullMode, uint32_t(GfxCull::None));
        ASSERT_TRUE(m_Context->SetFVF(kTlFvf));
    }

    void TearDown() override
    {
        m_Context->SetStreamSource(0, nullptr, 0, 0);
        m_Context->SetIndices(nullptr);
        for (CGfxBuffer* buffer : m_Buffers)
            buffer->Release();
    }

    CGfxBuffer* Filled(bool indices, const void* bytes, uint32_t size)
    {
        CGfxBuffer* buffer =
            indices ? m_Context->CreateIndexBuffer(size, 0, GfxFormat::Index16, GfxPool::Managed)
                    : m_Context->CreateVertexBuffer(size, 0, kTlFvf, GfxPool::Managed);
        EXPECT_NE(buffer, nullptr);
        void* data = nullptr;
        EXPECT_TRUE(buffer->Lock(0, 0, &data, 0));
        std::memcpy(data, bytes, size);
        EXPECT_TRUE(buffer->Unlock());
        m_Buffers.push_back(buffer);
        return buffer;
    }

    // Two triangles for each cell, six vertices a cell.
    CGfxBuffer* TriangleQuads(const std::vector<uint32_t>& cells)
    {
        std::vector<TlVertex> vertices;
        for (uint32_t cell : cells)
        {
            TlVertex c[4];
            GridCellCorners(cell, c);
            vertices.insert(vertices.end(), {c[0], c[1], c[2], c[0], c[2], c[3]});
        }
        return Filled(false, vertices.data(), uint32_t(vertices.size() * sizeof(TlVertex)));
    }

    // Four corners for each cell, for index buffers to pick from.
    CGfxBuffer* Corners(const std::vector<uint32_t>& cells)
    {
        std::vector<TlVertex> vertices(cells.size() * 4);
        for (size_t i = 0; i < cells.size(); ++i)
            GridCellCorners(cells[i], &vertices[i * 4]);
        return Filled(false, vertices.data(), uint32_t(vertices.size() * sizeof(TlVertex)));
    }

    // The two triangles of the quad whose corners start at vertex 4 * quad.
    static std::vector<uint16_t> QuadIndices(uint16_t quad)
    {
        const uint16_t b = uint16_t(quad * 4);
        return {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)};
    }

    CGfxBuffer* Indices(uint16_t quad)
    {
        const std::vector<uint16_t> indices = QuadIndices(quad);
        return Filled(true, indices.data(), uint32_t(indices.size() * sizeof(uint16_t)));
    }

    void Rewrite(CGfxBuffer* indices, uint16_t quad)
    {
        const std::vector<uint16_t> words = QuadIndices(quad);
        void* data = nullptr;
        ASSERT_TRUE(indices->Lock(0, 0, &data, 0));
        std::memcpy(data, words.data(), words.size() * sizeof(uint16_t));
        ASSERT_TRUE(indices->Unlock());
    }

    void Clear()
    {
        ASSERT_TRUE(
            m_Context->Clear(0, nullptr, kGfxClearTarget | kGfxClearZBuffer, 0xFF000000, 1.0f, 0));
    }

    void DrawTriangles(CGfxBuffer* vertices, uint32_t firstQuad)
    {
        ASSERT_TRUE(m_Context->SetStreamSource(0, vertices, firstQuad * 6 * sizeof(TlVertex),
                                               sizeof(TlVertex)));
        ASSERT_TRUE(m_Context->DrawPrimitive(GfxPrimitiveType::TriangleList, 0, 2));
    }

    void DrawIndexed(CGfxBuffer* vertices, CGfxBuffer* indices)
    {
        ASSERT_TRUE(m_Context->SetStreamSource(0, vertices, 0, sizeof(TlVertex)));
        ASSERT_TRUE(m_Context->SetIndices(indices));
        ASSERT_TRUE(
            m_Context->DrawIndexedPrimitive(GfxPrimitiveType::TriangleList, 0, 0, 16, 0, 2));
    }

    // A quad from memory: a layout of its own (the device's stream buffer).
    void DrawFromMemory(uint32_t cell)
    {
        TlVertex c[4];
        GridCellCorners(cell, c);
        const TlVertex v[6] = {c[0], c[1], c[2], c[0], c[2], c[3]};
        ASSERT_TRUE(
            m_Context->DrawPrimitiveUP(GfxPrimitiveType::TriangleList, 2, v, sizeof(TlVertex)));
    }

    // Every cell: its own colour where `lit` says, black elsewhere.
    void ExpectCells(const std::vector<uint32_t>& lit)
    {
        const std::vector<uint32_t> pixels = m_Context.ReadBackBuffer();
        ASSERT_EQ(pixels.size(), size_t(64 * 64));
        for (uint32_t cell = 0; cell < kGridCells; ++cell)
        {
            bool on = false;
            for (uint32_t l : lit)
                on = on || l == cell;
            const uint32_t centre = pixels[(cell / 8 * 8 + 4) * 64 + cell % 8 * 8 + 4];
            EXPECT_EQ(centre, on ? GridCellColor(cell) : 0xFF000000u) << "cell " << cell;
        }
    }

    CGfxTestContext m_Context{64, 64};
    std::vector<CGfxBuffer*> m_Buffers;
};

TEST_F(GfxVertexArrayTest, ADrawWhoseLayoutWasDrawnBeforeBindsItsArrayAgain)
{
    CGfxBuffer* quads = TriangleQuads({0, 1});
    Clear();
    DrawTriangles(quads, 0);
    DrawTriangles(quads, 1);
    m_Context->ResetFrameCounters();
    DrawTriangles(quads, 0);
    // The array of the first draw's layout, bound again: nothing else sent.
    EXPECT_EQ(m_Context->GetFrameCounters().GlStateCalls, 1u);
    ExpectCells({0, 1});
}

TEST_F(GfxVertexArrayTest, ABufferMadeUnderADeletedBuffersNameIsTheOneDrawn)
{
    // Which buffer goes and comes back under its GL name: the vertices, or
    // the indices.
    for (const bool indices : {false, true})
    {
        SCOPED_TRACE(indices ? "index buffer" : "vertex buffer");
        CGfxBuffer* corners = Corners({0, 1, 2, 3});
        CGfxBuffer* first = indices ? Indices(0) : TriangleQuads({8});
        Clear();
        if (indices)
            DrawIndexed(corners, first);
        else
            DrawTriangles(first, 0);
        // Another layout is bound when the buffer goes: the array that read
        // it is not the one GL takes it out of.
        DrawFromMemory(20);
        const uint32_t name = first->PrepareForDraw();
        m_Context->SetStreamSource(0, nullptr, 0, 0);
        m_Context->SetIndices(nullptr);
        m_Buffers.pop_back();
        first->Release();
        CGfxBuffer* second = indices ? Indices(2) : TriangleQuads({9});
        ASSERT_TRUE(g_NamesGivenAgain);
        ASSERT_EQ(second->PrepareForDraw(), name);
        Clear();
        if (indices)
            DrawIndexed(corners, second);
        else
            DrawTriangles(second, 0);
        ExpectCells({indices ? 2u : 9u});
    }
}

TEST_F(GfxVertexArrayTest, EachIndexedDrawReadsItsOwnIndexBuffer)
{
    CGfxBuffer* left = Corners({0, 1, 2, 3});
    CGfxBuffer* right = Corners({8, 9, 10, 11});
    CGfxBuffer* pickFirst = Indices(0);
    CGfxBuffer* pickSecond = Indices(1);
    struct Step
    {
        CGfxBuffer* Vertices;
        CGfxBuffer* Indices;
        uint16_t RewriteTo; // the index buffer is given this quad first (0xFFFF: left alone)
        uint32_t Cell;
    };
    const Step steps[] = {
        {left, pickFirst, 0xFFFF, 0},
        {right, pickSecond, 0xFFFF, 9},
        {left, pickSecond, 0xFFFF, 1},
        {right, pickFirst, 0xFFFF, 8},
        {right, pickSecond, 0xFFFF, 9},
        {left, pickFirst, 0xFFFF, 0},
        // Rewritten while the other layout's array is bound: the upload
        // binds the buffer there, and the draw still reads it.
        {right, pickFirst, 3, 11},
        {left, pickSecond, 2, 2},
        {right, pickFirst, 0xFFFF, 11},
        {left, pickFirst, 0xFFFF, 3},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(testing::Message() << "cell " << step.Cell);
        if (step.RewriteTo != 0xFFFF)
            Rewrite(step.Indices, step.RewriteTo);
        Clear();
        DrawIndexed(step.Vertices, step.Indices);
        ExpectCells({step.Cell});
    }
}

TEST_F(GfxVertexArrayTest, MoreLayoutsThanArraysKeptAllDrawRight)
{
    constexpr uint32_t kLayouts = kGfxMaxVertexArrays + 8;
    static_assert(kLayouts <= kGridCells);
    std::vector<uint32_t> cells;
    for (uint32_t cell = 0; cell < kLayouts; ++cell)
        cells.push_back(cell);
    // One buffer, each quad read from its own offset: a layout each.
    CGfxBuffer* quads = TriangleQuads(cells);
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass);
        Clear();
        for (uint32_t quad = 0; quad < kLayouts; ++quad)
            DrawTriangles(quads, quad);
        ExpectCells(cells);
    }
    // The layouts drawn last are kept; the first ones made way for them and
    // are set up again.
    m_Context->ResetFrameCounters();
    DrawTriangles(quads, kLayouts - 2);
    EXPECT_EQ(m_Context->GetFrameCounters().GlStateCalls, 1u);
    m_Context->ResetFrameCounters();
    DrawTriangles(quads, 0);
    EXPECT_GT(m_Context->GetFrameCounters().GlStateCalls, 1u);
}

} // namespace
