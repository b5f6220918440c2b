// Meshes drawn the way the game draws them: prepared into packed
// vertex-buffer geometry, given buffers at the frame start and drawn with
// the generated vertex shaders, on Mesa's software GL.
#include "mesh/TextureBitmap.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxGlDebug.h"
#include "platform/gfx/GfxVertexDeclaration.h"
#include "render/BufferInterface.h"
#include "render/D3DRasterizer.h"
#include "render/DynamicShader.h"
#include "render/LockedSurfaceInfo.h"
#include "render/RenderableInstance.h"
#include "render/TextureFormatCodes.h"
#include "render/VBGeometry.h"
#include "render/VertexBufferManager.h"
#include "tests/render/PackedMeshFixture.h"
#include "tests/render/RasterizerFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using testing_support::CMaterialSource;
using testing_support::MakeQuadMesh;
using testing_support::MeshOptions;
using testing_support::MeshQuad;

// At this size a pixel is 2 / 320 = 0.00625 wide and 2 / 200 = 0.01 high in clip space, the
// measure for the distances of the edge probes below.
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 200;
constexpr uint32_t kBackground = 0xFF000000;

// An instance whose shader unpacks the source's 16-bit values: q x 2R /
// 65535 - R for positions, the same with A for texture coordinates.
class CPackedInstance : public CRenderableInstance
{
public:
    const float* GetDecompressScale() override { return m_Scale; }
    float m_Scale[4] = {};
};

int PackedChannel(uint32_t color, int shift)
{
    return int((color >> shift) & 0xFF);
}

// Compares red, green and blue and ignores alpha. Each may be off by 3, which leaves room for
// rounding in the shader: 0xC38040 passes for 0xC08040, 0xC48040 does not.
testing::AssertionResult NearPacked(uint32_t actual, uint32_t expected)
{
    for (int shift : {0, 8, 16})
        if (std::abs(PackedChannel(actual, shift) - PackedChannel(expected, shift)) > 3)
            return testing::AssertionFailure() << std::hex << "0x" << (actual & 0xFFFFFF)
                                               << " is not 0x" << (expected & 0xFFFFFF);
    return testing::AssertionSuccess();
}

class PackedMeshDraw : public testing_support::RasterizerFixture
{
protected:
    // GL debugging, the error count and the shader folders are set before the window starts, so
    // that start-up is counted too and the shaders use this test's own folder.
    void SetUp() override
    {
        platform::GfxEnableGlDebug(true);
        platform::GfxResetGlDebugErrorCount();
        CDynamicShader::SetDataRoot(m_Dir.Path().c_str());
        CDynamicShader::SetCacheFolder(m_Dir.Path().c_str());
        RasterizerFixture::SetUp();
        StartWindowed();
    }
    // The source goes before the material it points to, and both go before the rasterizer. The
    // error count is read last, so GL errors raised during the teardown fail the test as well. The
    // shader folders are static settings and are cleared because the temporary folder ends with
    // the fixture.
    void TearDown() override
    {
        m_Source.reset();
        m_Material.reset();
        RasterizerFixture::TearDown();
        CDynamicShader::SetDataRoot(nullptr);
        CDynamicShader::SetCacheFolder(nullptr);
        EXPECT_EQ(platform::GfxGlDebugErrorCount(), 0u);
        platform::GfxEnableGlDebug(false);
    }

    // Makes a 4 x 4 texture without pixels and only remembers its colour; FillTexture writes it
    // once a frame has begun.
    void MakeMaterial(uint32_t color)
    {
        m_Material = std::make_unique<CMaterial>();
        m_Material->InitFromPixels(nullptr, 4, 4, 4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, "t");
        m_Material->m_MaterialFlags = CMaterial::kTwoSided;
        m_Material->m_RenderFlags = CMaterial::kOpaque;
        m_TextureColor = color;
        ASSERT_GE(m_Rasterizer->CreateCustomTexture(m_Material->GetTextureBitmap(), kFormatA8R8G8B8,
                                                    4, 4, 1, false, false, true, false, false),
                  0);
    }
    // Rows are stepped by the surface's pitch in bytes, which may be more than the 16 bytes that
    // four texels take.
    void FillTexture()
    {
        CTextureBitmap* bitmap = m_Material->GetTextureBitmap();
        CLockedSurfaceInfo info;
        ASSERT_TRUE(m_Rasterizer->LockTextureSurface(bitmap, 0, &info, 0));
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(info.m_Bits) +
                                            y * info.m_Pitch)[x] = m_TextureColor;
        m_Rasterizer->UnlockTextureSurface(bitmap, 0);
    }
    // Returns an empty frame if the frame cannot begin, which the caller catches by checking the
    // pixel count. The texture is filled before the first section is drawn with it, and the
    // picture is read after the frame has ended.
    std::vector<uint32_t> DrawFrame(CRenderableInstance& instance)
    {
        if (!BeginClipSpaceFrame(kBackground))
            return {};
        FillTexture();
        for (int32_t s = 0; s < m_Source->m_pGeometry->GetSectionCount(); ++s)
            m_Rasterizer->DrawInstanceSection(&instance, s, m_Material.get());
        m_Rasterizer->EndFrame();
        return ReadBackBuffer();
    }

    testing_support::TempDir m_Dir;
    std::unique_ptr<CMaterial> m_Material;
    uint32_t m_TextureColor = 0;
    std::unique_ptr<CMaterialSource> m_Source;
};
} // namespace

TEST_F(PackedMeshDraw, MeshesDrawThroughPackedGeometryAndTheGeneratedShaders)
{
    struct Case
    {
        const char* what;
        bool colours;
        uint32_t texture;
        int32_t kind, format;
        // The colour on screen is texture times vertex colour. The first case has no vertex
        // colours and shows the texture; the second has a white texture and shows the vertex
        // colour.
        uint32_t expected;
    } cases[] = {
        // 16-bit positions and coordinates, normal bytes; the unlit
        // ambient term leaves the texture's colour.
        {"16-byte packed vertices", false, 0xFFC08040u, 1, 16, 0xFFC08040u},
        // Float positions and the colour word of the colour set.
        {"24-byte vertices with colours", true, 0xFFFFFFFFu, 6, 20, 0xFF4080C0u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MakeMaterial(c.texture);
        MeshOptions options;
        options.colours = c.colours;
        options.colour = 0xFF4080C0u;
        // A range of 1.5 and texture coordinates within 1: the quads' edges
        // land between the 16-bit steps' pixels.
        m_Source = std::make_unique<CMaterialSource>();
        // The source takes the geometry as a raw pointer, hence the release, while the material
        // stays with the fixture and is only pointed to.
        m_Source->m_pGeometry =
            MakeQuadMesh({{-0.6f, -0.5f, 0.2f, 0.5f, 0.5f, 0}, {0.4f, -0.8f, 0.8f, -0.2f, 0.5f, 0}},
                         options)
                .release();
        m_Source->m_Materials = {m_Material.get()};
        m_Source->m_RenderFlags = 0x1000; // unlit
        m_Source->SetPositionRange(1.5f);
        m_Source->SetAttributeRange(1.0f);

        std::vector<CRenderableSource*> sources = {m_Source.get()};
        m_Rasterizer->PrepareMeshBatches(sources);
        // Preparing the batches puts another object in the source's geometry pointer, so it must
        // be read again here; a pointer kept from before would be stale.
        auto* packed = dynamic_cast<CVBGeometry*>(m_Source->m_pGeometry);
        ASSERT_NE(packed, nullptr) << "the mesh geometry was replaced";
        CShaderInterface* shader = m_Source->GetShader();
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(shader->GetVertexKind(), c.kind);
        EXPECT_EQ(shader->GetDeclarationIndex(), c.format);
        EXPECT_EQ(packed->GetSourceBuffer(), m_Rasterizer->GetBufferManager()->GetFormat(c.format));
        EXPECT_NE(packed->GetSourceBuffer()->GetDeclaration(), nullptr);

        CPackedInstance instance;
        instance.m_pSource = m_Source.get();
        instance.m_WorldMatrix.SetIdentity();
        const float r = m_Source->m_PositionRange;
        const float a = m_Source->m_AttributeRange;
        // With a range of 1.5 the factor is 3 / 65535, about 0.0000458: word 0 unpacks to -1.5 and
        // word 65535 to 1.5. A pixel is some 136 such steps wide, so packing cannot visibly move
        // an edge.
        instance.m_Scale[0] = 2.0f * r / 65535.0f;
        instance.m_Scale[1] = -r;
        instance.m_Scale[2] = 2.0f * a / 65535.0f;
        instance.m_Scale[3] = -a;

        const std::vector<uint32_t> frame = DrawFrame(instance);
        ASSERT_EQ(frame.size(), size_t(kWidth) * kHeight);
        EXPECT_EQ(packed->m_VertexBufferHandle, 0) << "buffers given at the frame start";
        EXPECT_TRUE(NearPacked(AtClip(frame, -0.2f, 0.0f), c.expected)) << "section 0";
        EXPECT_TRUE(NearPacked(AtClip(frame, 0.6f, -0.5f), c.expected)) << "section 1";
        // The edges stand where the mesh put them.
        EXPECT_TRUE(NearPacked(AtClip(frame, -0.57f, 0.0f), c.expected));
        EXPECT_TRUE(NearPacked(AtClip(frame, -0.63f, 0.0f), kBackground));
        EXPECT_TRUE(NearPacked(AtClip(frame, 0.17f, 0.45f), c.expected));
        EXPECT_TRUE(NearPacked(AtClip(frame, 0.23f, 0.0f), kBackground));
        EXPECT_TRUE(NearPacked(AtClip(frame, 0.0f, 0.55f), kBackground));
        EXPECT_TRUE(NearPacked(AtClip(frame, 0.6f, -0.1f), kBackground));
        EXPECT_TRUE(NearPacked(AtClip(frame, 0.6f, 0.0f), kBackground));

        // Every draw found its vertex layout and its program.
        EXPECT_FALSE(m_Log.Contains("CGfxDevice"));
        EXPECT_FALSE(m_Log.Contains("CDynamicShader"));
        // The log is emptied so that the next case is judged by its own messages. Buffers, source
        // and material are dropped too, the source before the material it points to.
        m_Log.Clear();
        m_Rasterizer->GetBufferManager()->ReleaseAllBuffers(false);
        m_Source.reset();
        m_Material.reset();
    }
}

// Every input a format declares to the generated shaders is an element of
// its device declaration: the device hands a program only the attributes
// whose usage the declaration names.
TEST_F(PackedMeshDraw, EveryShaderInputHasItsDeclarationElement)
{
    struct Usage
    {
        const char* name;
        platform::GfxDeclUsage usage;
    } const usages[] = {
        {"position", platform::GfxDeclUsage::Position},
        {"normal", platform::GfxDeclUsage::Normal},
        {"texcoord", platform::GfxDeclUsage::TexCoord},
        {"tangent", platform::GfxDeclUsage::Tangent},
        {"binormal", platform::GfxDeclUsage::Binormal},
        {"blendweight", platform::GfxDeclUsage::BlendWeight},
        {"blendindices", platform::GfxDeclUsage::BlendIndices},
        {"color", platform::GfxDeclUsage::Color},
    };
    CVertexBufferManager* manager = m_Rasterizer->GetBufferManager();
    for (int32_t id = 2; id < 24; ++id)
    {
        CBufferInterface* format = manager->GetFormat(id);
        ASSERT_NE(format, nullptr) << id;
        std::string text;
        format->AppendShaderDeclarations(text);
        // Formats 4 to 9 have no device declaration and must then give no shader text either.
        const bool declared = (id >= 2 && id <= 3) || id >= 10;
        EXPECT_EQ(format->GetDeclaration() != nullptr, declared) << id;
        if (!declared)
        {
            EXPECT_TRUE(text.empty()) << id;
            continue;
        }
        size_t lines = 0;
        // Each input is the word between "dcl_" and the next space: "dcl_texcoord0 v1" gives
        // "texcoord0".
        for (size_t at = text.find("dcl_"); at != std::string::npos;
             at = text.find("dcl_", at + 1), ++lines)
        {
            const std::string input = text.substr(at + 4, text.find(' ', at) - at - 4);
            const Usage* usage = nullptr;
            for (const Usage& u : usages)
                if (input.compare(0, std::strlen(u.name), u.name) == 0 &&
                    input.size() == std::strlen(u.name) + 1)
                    usage = &u;
            ASSERT_NE(usage, nullptr) << input;
            const uint8_t index = uint8_t(input.back() - '0');
            EXPECT_NE(format->GetDeclaration()->Find(usage->usage, index), nullptr)
                << "format " << id << " declares no " << input;
        }
        // Without this, a format whose text holds no inputs would pass with nothing checked.
        EXPECT_GT(lines, 0u) << id;
    }

    // The colour-word layout of the 16-byte format, element by element.
    using platform::GfxDeclType;
    using platform::GfxDeclUsage;
    const auto& elements = manager->GetFormat(16)->GetDeclaration()->GetElements();
    const platform::GfxVertexElement expected[] = {
        {0, 0, GfxDeclType::Color, 0, GfxDeclUsage::Position, 0},
        {0, 4, GfxDeclType::Color, 0, GfxDeclUsage::Position, 1},
        {0, 8, GfxDeclType::Color, 0, GfxDeclUsage::TexCoord, 0},
        {0, 12, GfxDeclType::Color, 0, GfxDeclUsage::Normal, 0},
    };
    // The count is fatal because the loop indexes four elements. Offsets 0, 4, 8 and 12 with four
    // bytes each fill the 16-byte vertex without a gap.
    ASSERT_EQ(elements.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(elements[i].Offset, expected[i].Offset) << i;
        EXPECT_EQ(elements[i].Type, expected[i].Type) << i;
        EXPECT_EQ(elements[i].Usage, expected[i].Usage) << i;
        EXPECT_EQ(elements[i].UsageIndex, expected[i].UsageIndex) << i;
    }
}
