// The rasterizer's draw operations: screen triangles and lines from vertex
// arrays, 3D lines and quads batched in dynamic pools, the sections of
// instances from the shared static buffers (transparent faces in a sorted
// order through a dynamic index pool), and the fixed-function lights.
#include "core/math/CameraView.h"
#include "core/math/Color.h"
#include "core/math/Vector2.h"
#include "core/math/XForm.h"
#include "lighting/ObjectLighting.h"
#include "mesh/GeometryBuffer.h"
#include "platform/DebugPrint.h"
#include "platform/gfx/GfxDevice.h"
#include "render/BufferInterface.h"
#include "render/D3DDevice.h"
#include "render/D3DRasterizer.h"
#include "render/DynamicVertexPool.h"
#include "render/EnvironmentContext.h"
#include "render/FogState.h"
#include "render/RenderableInstance.h"
#include "render/RenderableSource.h"
#include "render/ShaderInterface.h"
#include "render/VertexBufferManager.h"
#include "render/VertexShaderManager.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

using platform::GfxPrimitiveType;
using platform::GfxRenderState;

namespace
{
constexpr uint32_t kShaderTL = 0;
constexpr uint32_t kShaderTLLightMap = 1;
constexpr uint32_t kShaderLines = 2;
constexpr uint32_t kShaderQuads = 6;
constexpr int32_t kFormatLines = 1;
constexpr int32_t kFormatQuads = 8;
constexpr uint32_t kLinePoolVertices = 1024;
constexpr uint32_t kQuadPoolVertices = 4096;
constexpr uint32_t kQuadPoolIndices = 6144;

// The 20-byte vertex of the line pool.
struct LineVertex
{
    float x, y, z;
    uint32_t diffuse;
    uint32_t specular; // fog factor x 255 in the alpha
};
static_assert(sizeof(LineVertex) == 20, "the line pool's vertex");

platform::GfxMatrix ToDrawGfxMatrix(const CMatrix4& matrix)
{
    platform::GfxMatrix out;
    std::memcpy(out.m, matrix.m, sizeof(out.m));
    return out;
}

platform::GfxColorValue ColorValue(const CVector3& rgb, float alpha)
{
    return {rgb.x, rgb.y, rgb.z, alpha};
}

// A pooled quad's two triangles from its first vertex b, each index stored
// on its own. Built in a small array and copied, two of the indices went to
// the stack one at a time and came back as one word, a load the processor
// cannot forward from two stores: that stall was most of a run's time.
void WriteQuadIndices(uint16_t* out, uint16_t b)
{
    out[0] = b;
    out[1] = uint16_t(b + 1);
    out[2] = uint16_t(b + 2);
    out[3] = b;
    out[4] = uint16_t(b + 2);
    out[5] = uint16_t(b + 3);
}

// WriteQuadIndices of `count` quads from first vertex b, one after another:
// each quad's six indices go as one eight-byte word (b, b + 1, b + 2, b) and
// one four-byte word (b + 2, b + 3), the next quad's words being the last
// ones with 4 added to every index. No index carries into its neighbour: a
// pool holds far fewer than 65536 vertices.
void WriteQuadRunIndices(uint16_t* out, uint16_t b, uint32_t count)
{
    static_assert(std::endian::native == std::endian::little, "indices in the low half first");
    static_assert(kQuadPoolVertices <= 0x10000u, "quad indices fit in 16 bits");
    constexpr uint64_t kEach4 = 0x0001000100010001ull;
    constexpr uint32_t kEach2 = 0x00010001u;
    uint64_t head = b * kEach4 + 0x0000000200010000ull;
    uint32_t tail = b * kEach2 + 0x00030002u;
    for (uint32_t i = 0; i < count; ++i, out += 6)
    {
        std::memcpy(out, &head, sizeof(head));
        std::memcpy(out + 4, &tail, sizeof(tail));
        head += 4 * kEach4;
        tail += 4 * kEach2;
    }
}
} // namespace

void ClipLineEndpoint(const CScreenVertex& from, CScreenVertex& point, float minX, float minY,
                      float maxX, float maxY)
{
    const float dx = from.x - point.x;
    const float dy = from.y - point.y;
    const float slope = dx != 0.0f ? dy / dx : 0.0f;
    const float inverse = dy != 0.0f ? dx / dy : 0.0f;
    if (point.x < minX && dx != 0.0f)
    {
        point.y += (minX - point.x) * slope;
        point.x = minX;
    }
    if (point.y < minY && dy != 0.0f)
    {
        point.x += (minY - point.y) * inverse;
        point.y = minY;
    }
    if (point.x > maxX && dx != 0.0f)
    {
        point.y += (maxX - point.x) * slope;
        point.x = maxX;
    }
    if (point.y > maxY && dy != 0.0f)
    {
        point.x += (maxY - point.y) * inverse;
        point.y = maxY;
    }
}

// ---------------------------------------------------------------------------
// Pools

void CD3DRasterizer::CreateDrawPools()
{
    ReleaseDrawPools();
    if (!HasDevice())
        return;
    m_pLinePool = new CDynamicVertexPool(this, m_pBufferManager->GetFormat(kFormatLines),
                                         m_pShaderManager->GetShader(kShaderLines),
                                         kLinePoolVertices, 0, GfxPrimitiveType::LineList);
    m_pQuadPool = new CDynamicVertexPool(
        this, m_pBufferManager->GetFormat(kFormatQuads), m_pShaderManager->GetShader(kShaderQuads),
        kQuadPoolVertices, kQuadPoolIndices, GfxPrimitiveType::TriangleList);
    m_IndexPools[0].Reset(2, false);
    m_IndexPools[1].Reset(2, true);
}

void CD3DRasterizer::ReleaseDrawPools()
{
    delete m_pLinePool;
    m_pLinePool = nullptr;
    delete m_pQuadPool;
    m_pQuadPool = nullptr;
    for (CDynamicIndexPool& pool : m_IndexPools)
    {
        ForgetBuffers(nullptr, pool.GetBuffer());
        pool.Reset(2, &pool == &m_IndexPools[1]);
    }
}

void CD3DRasterizer::MarkIndexPoolsForDiscard()
{
    for (CDynamicIndexPool& pool : m_IndexPools)
        pool.MarkDiscard();
}

void CD3DRasterizer::ForgetBuffers(platform::CGfxBuffer* vertexBuffer,
                                   platform::CGfxBuffer* indexBuffer)
{
    // A buffer that goes must not stay in the cache: a new one at the same
    // address would not be bound.
    if ((vertexBuffer && vertexBuffer == m_pCurrentVertexBuffer) ||
        (indexBuffer && indexBuffer == m_pCurrentIndexBuffer))
        SetShaders(nullptr, nullptr, nullptr);
    UnbindKeptBindings();
}

void CD3DRasterizer::BindIndexBuffer(platform::CGfxBuffer* indexBuffer)
{
    UnbindKeptBindings();
    if (indexBuffer == m_pCurrentIndexBuffer)
        return;
    m_pCurrentIndexBuffer = indexBuffer;
    if (platform::CGfxDevice* device = GetGfxDevice())
        device->SetIndices(indexBuffer);
}

// ---------------------------------------------------------------------------
// Screen triangles and lines

void CD3DRasterizer::SetScreenShader(uint32_t id)
{
    if (m_pCurrentShader && m_pCurrentShader->GetShaderId() == id)
        return;
    SetShaders(m_pShaderManager->GetShader(id), nullptr, nullptr);
}

const CScreenVertex* CD3DRasterizer::PlaceScreenVertices(const CScreenVertex* vertices,
                                                         int32_t vertexCount)
{
    // Screen positions are in picture pixels; while letterboxed the picture
    // sits inside the back buffer, and the viewport does not move
    // pre-transformed vertices.
    if (!(m_bLetterbox && IsOnBackBuffer()))
        return vertices;
    const float h = std::trunc((float(m_ScreenWidth) - float(m_ContentWidth)) * 0.5f);
    const float v = std::trunc((float(m_ScreenHeight) - float(m_ContentHeight)) * 0.5f);
    if (m_ShiftedVertices.data() != vertices)
        m_ShiftedVertices.assign(vertices, vertices + vertexCount);
    for (CScreenVertex& vertex : m_ShiftedVertices)
    {
        vertex.x += h;
        vertex.y += v;
    }
    return m_ShiftedVertices.data();
}

void CD3DRasterizer::DrawTriangles(const CScreenVertex* vertices, int32_t vertexCount,
                                   const uint16_t* indices, int32_t triangleCount,
                                   CMaterial* material, CMaterial* secondMaterial, uint32_t word)
{
    if (!vertices || vertexCount <= 0)
        return;
    // Any vertex short of opaque makes the whole call translucent at half
    // fade, whatever its alpha: screen triangles carry their own alpha, and
    // the fade only switches on blending and the raised alpha reference.
    float fade = 1.0f;
    for (int32_t i = 0; i < vertexCount; ++i)
        if ((vertices[i].color >> 24) < 0xFF)
        {
            fade = 0.5f;
            break;
        }
    DrawFadedTriangles(vertices, vertexCount, indices, triangleCount, material, secondMaterial,
                       word, fade);
}

void CD3DRasterizer::DrawFadedTriangles(const CScreenVertex* vertices, int32_t vertexCount,
                                        const uint16_t* indices, int32_t triangleCount,
                                        CMaterial* material, CMaterial* secondMaterial,
                                        uint32_t /*word*/, float fade)
{
    platform::CGfxDevice* device = GetGfxDevice();
    if (!device || !m_bInFrame || !vertices || !indices || vertexCount <= 0 || triangleCount <= 0)
        return;
    fade = std::clamp(fade, 0.0f, 1.0f);
    if (m_Material.Diffuse.a != fade)
    {
        m_Material.Diffuse.a = fade;
        device->SetMaterial(m_Material);
    }
    SetScreenShader(secondMaterial ? kShaderTLLightMap : kShaderTL);
    SetTextures(material, secondMaterial, nullptr);
    if (!m_bDrawingEnabled)
        return;
    const CScreenVertex* drawn = PlaceScreenVertices(vertices, vertexCount);
    device->DrawIndexedPrimitiveUP(GfxPrimitiveType::TriangleList, 0, uint32_t(vertexCount),
                                   uint32_t(triangleCount), indices, platform::GfxFormat::Index16,
                                   drawn, sizeof(CScreenVertex));
    m_FrameStats[0] += uint32_t(triangleCount);
}

void CD3DRasterizer::DrawLines(const CScreenVertex* vertices, int32_t vertexCount,
                               const uint16_t* indices, uint32_t /*word*/)
{
    platform::CGfxDevice* device = GetGfxDevice();
    if (!device || !m_bInFrame || !vertices || !indices || vertexCount < 2)
        return;
    SetScreenShader(kShaderTL);
    SetTextures(nullptr, nullptr, nullptr);
    if (!m_bDrawingEnabled)
        return;
    m_ShiftedVertices.assign(vertices, vertices + vertexCount);
    const float maxX = float(m_BackBufferInfo.m_Width) - 1.0f;
    const float maxY = float(m_BackBufferInfo.m_Height) - 1.0f;
    for (int32_t i = 0; i + 1 < vertexCount; ++i)
    {
        ClipLineEndpoint(m_ShiftedVertices[size_t(i)], m_ShiftedVertices[size_t(i) + 1], 0.0f, 0.0f,
                         maxX, maxY);
        ClipLineEndpoint(m_ShiftedVertices[size_t(i) + 1], m_ShiftedVertices[size_t(i)], 0.0f, 0.0f,
                         maxX, maxY);
    }
    const CScreenVertex* drawn = PlaceScreenVertices(m_ShiftedVertices.data(), vertexCount);
    if (!device->DrawIndexedPrimitiveUP(GfxPrimitiveType::LineList, 0, uint32_t(vertexCount), 1,
                                        indices, platform::GfxFormat::Index16, drawn,
                                        sizeof(CScreenVertex)))
        DebugPrintf("GraphicsContext: Couldn't Draw Line!!!\n");
    m_FrameStats[0] += uint32_t(vertexCount) / 2;
}

// ---------------------------------------------------------------------------
// Batched lines and quads

void CD3DRasterizer::DrawLine(const CVector3& from, const CVector3& to, const CColor& fromColor,
                              const CColor& toColor)
{
    if (!m_bInFrame || !m_pLinePool)
        return;
    uint8_t* vertices = nullptr;
    uint16_t* indices = nullptr;
    uint32_t base = 0;
    if (!m_pLinePool->Reserve(2, 0, 1, vertices, indices, base, nullptr, nullptr))
        return;
    const CFogState* fog = m_pEnvironmentContext ? m_pEnvironmentContext->m_FogState : nullptr;
    const CVector3* points[2] = {&from, &to};
    const CColor* colors[2] = {&fromColor, &toColor};
    for (int i = 0; i < 2; ++i)
    {
        LineVertex vertex;
        vertex.x = points[i]->x;
        vertex.y = points[i]->y;
        vertex.z = points[i]->z;
        vertex.diffuse = colors[i]->GetWord();
        const float visible = fog ? fog->GetFogFactor(*points[i]) : 1.0f;
        vertex.specular = uint32_t(int32_t(255.0f * std::clamp(visible, 0.0f, 1.0f))) << 24;
        std::memcpy(vertices + i * sizeof(LineVertex), &vertex, sizeof(vertex));
    }
}

void CD3DRasterizer::PreparePoolStates(bool lines)
{
    // The render and stage states are the pool's shader's, set when it
    // becomes current. What is set here changes while that shader stays
    // current: every flush puts the instances' world transform back, and
    // the instances' lights and material colour replace the pool's.
    platform::CGfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    if (lines)
    {
        // Positions are in the world; colours are lit by the ambient term.
        // They arrive in the light multiplier's range, as every colour the
        // render context hands over, and the stage's lighting operation
        // scales them back up: the ambient term passes them whole (at the
        // light scale it would take them down a second time).
        SetupFixedFunctionLights(nullptr, 512);
        SendRenderState(GfxRenderState::Ambient, 0xFFFFFFFFu);
        device->SetTransform(platform::GfxTransform::World, platform::GfxMatrix());
        return;
    }
    // Quads come in world space, as the render context's software road
    // draws them (it carries them by its world transform first); their
    // colours are not lit.
    const float white[3] = {1.0f, 1.0f, 1.0f};
    SetMaterialColor(white, 1.0f);
    m_bWorldMirrored = 0;
    device->SetTransform(platform::GfxTransform::World, platform::GfxMatrix());
}

void CD3DRasterizer::FlushLines()
{
    if (!m_bInFrame || !m_pLinePool)
        return;
    platform::CGfxDevice* device = GetGfxDevice();
    if (!device || m_pLinePool->GetBatches().empty())
        return;
    m_pLinePool->Flush(false);
}

void CD3DRasterizer::DrawQuad(const CQuadVertex* fourVertices, CMaterial* material,
                              CMaterial* secondMaterial)
{
    if (!m_bInFrame || !m_pQuadPool || !fourVertices)
        return;
    uint8_t* vertices = nullptr;
    uint16_t* indices = nullptr;
    uint32_t base = 0;
    if (!m_pQuadPool->Reserve(4, 6, 2, vertices, indices, base, material, secondMaterial))
        return;
    std::memcpy(vertices, fourVertices, 4 * sizeof(CQuadVertex));
    WriteQuadIndices(indices, uint16_t(base));
}

uint32_t CD3DRasterizer::DrawQuads(const CQuadVertex* vertices, uint32_t count, CMaterial* material,
                                   CMaterial* secondMaterial)
{
    if (!m_bInFrame || !m_pQuadPool || !vertices || count == 0)
        return std::max(count, 1u);
    // The quads that fit go in one reservation, as one quad after another
    // would extend one batch; a quad that does not fit has the pool drawn
    // and goes alone.
    const uint32_t taken = std::max(m_pQuadPool->CountFitting(4, 6, count), 1u);
    uint8_t* out = nullptr;
    uint16_t* indices = nullptr;
    uint32_t base = 0;
    if (!m_pQuadPool->Reserve(4 * taken, 6 * taken, 2 * taken, out, indices, base, material,
                              secondMaterial))
        return taken;
    std::memcpy(out, vertices, size_t(taken) * 4 * sizeof(CQuadVertex));
    WriteQuadRunIndices(indices, uint16_t(base), taken);
    return taken;
}

void CD3DRasterizer::DrawQuadEx(const CVector3* fourPositions, const CColor* fourColors,
                                CMaterial* material, CMaterial* secondMaterial,
                                const CVector2* fourUv0, const CVector2* fourUv1)
{
    if (!fourPositions || !fourColors)
        return;
    CQuadVertex quad[4];
    for (int i = 0; i < 4; ++i)
    {
        quad[i].x = fourPositions[i].x;
        quad[i].y = fourPositions[i].y;
        quad[i].z = fourPositions[i].z;
        // Colours go into the lighting range the stage scales back.
        quad[i].color =
            g_pColorCompress ? g_pColorCompress(fourColors[i].GetWord()) : fourColors[i].GetWord();
        quad[i].u0 = fourUv0 ? fourUv0[i].x : 0.0f;
        quad[i].v0 = fourUv0 ? fourUv0[i].y : 0.0f;
        quad[i].u1 = fourUv1 ? fourUv1[i].x : 0.0f;
        quad[i].v1 = fourUv1 ? fourUv1[i].y : 0.0f;
    }
    DrawQuad(quad, material, secondMaterial);
}

void CD3DRasterizer::FlushQuads()
{
    if (!m_bInFrame || !m_pQuadPool || !HasHardwareTransform())
        return;
    platform::CGfxDevice* device = GetGfxDevice();
    if (!device || m_pQuadPool->GetBatches().empty())
        return;
    m_pQuadPool->Flush(false);
}

void CD3DRasterizer::RestoreWorldTransform()
{
    UpdateMirrorFromMatrix(m_WorldMatrix);
    if (platform::CGfxDevice* device = GetGfxDevice())
        device->SetTransform(platform::GfxTransform::World, ToDrawGfxMatrix(m_WorldMatrix));
}

void CD3DRasterizer::SetWorldMatrix(const CXForm* transform)
{
    if (HasHardwareTransform())
    {
        // Queued quads belong to the transform they were queued under.
        FlushQuads();
        ClearShadersKeepingBindings();
    }
    LoadWorldTransform(transform);
}

void CD3DRasterizer::LoadWorldTransform(const CXForm* transform)
{
    if (transform)
        m_WorldMatrix = transform->GetMatrix4();
    else
        m_WorldMatrix.SetIdentity();
    UpdateMirrorFromMatrix(m_WorldMatrix);
    // The fixed-function pipeline reads the transform from the device.
    if (platform::CGfxDevice* device = GetGfxDevice())
        device->SetTransform(platform::GfxTransform::World, ToDrawGfxMatrix(m_WorldMatrix));
}

// ---------------------------------------------------------------------------
// Instance sections

// On the draw road: marked hot, as CONTRIBUTING.md's benchmark notes say.
[[gnu::hot]] void CD3DRasterizer::DrawInstanceSection(CRenderableInstance* instance,
                                                      int32_t section, CMaterial* texture)
{
    platform::CGfxDevice* device = GetGfxDevice();
    CGeometryBuffer* geometry =
        instance && instance->m_pSource ? instance->m_pSource->m_pGeometry : nullptr;
    if (!device || !m_bInFrame || !geometry)
        return;
    const CGeometryBuffer::SectionRange range = geometry->GetSectionRange(section);
    const int32_t faces = range.m_FaceCount;
    if (faces <= 0)
        return;
    SetInstance(instance);
    SetSectionConstants(texture, section);
    if (!m_bDrawingEnabled)
        return;
    device->DrawIndexedPrimitive(
        GfxPrimitiveType::TriangleList, 0, uint32_t(range.m_FirstVertex) + geometry->m_VertexBase,
        uint32_t(range.m_VertexCount), (uint32_t(range.m_FirstFace) + geometry->m_FaceBase) * 3,
        uint32_t(faces));
    m_FrameStats[0] += uint32_t(faces);
}

[[gnu::hot]] void CD3DRasterizer::DrawInstanceSectionRange(CRenderableInstance* instance,
                                                           int32_t section, int32_t firstFace,
                                                           int32_t faceCount)
{
    platform::CGfxDevice* device = GetGfxDevice();
    CGeometryBuffer* geometry =
        instance && instance->m_pSource ? instance->m_pSource->m_pGeometry : nullptr;
    if (!device || !m_bInFrame || !geometry || faceCount <= 0 || firstFace < 0)
        return;
    SetInstance(instance);
    SetSectionConstants(instance->GetSectionMaterial(section), section);
    if (!m_bDrawingEnabled)
        return;
    device->DrawIndexedPrimitive(
        GfxPrimitiveType::TriangleList, 0,
        uint32_t(geometry->GetSectionFirstVertex(section)) + geometry->m_VertexBase,
        uint32_t(geometry->GetSectionVertexCount(section)),
        (uint32_t(firstFace + geometry->GetSectionFirstFace(section)) + geometry->m_FaceBase) * 3,
        uint32_t(faceCount));
    m_FrameStats[0] += uint32_t(faceCount);
}

void CD3DRasterizer::DrawSortedAlphaFaces(CRenderableInstance* instance,
                                          const std::vector<CSortedAlphaFace>& faces)
{
    platform::CGfxDevice* device = GetGfxDevice();
    CGeometryBuffer* geometry =
        instance && instance->m_pSource ? instance->m_pSource->m_pGeometry : nullptr;
    if (!device || !m_bInFrame || faces.empty() || !geometry)
        return;
    SetInstance(instance);
    CDynamicIndexPool& pool =
        m_IndexPools[m_pCurrentShader && !m_pCurrentShader->IsHardware() ? 1 : 0];
    uint32_t start = 0;
    uint16_t* out = static_cast<uint16_t*>(pool.Lock(this, 3 * uint32_t(faces.size()), start));
    if (!out)
        return;

    std::vector<CSortedRun>& runs = m_SortedRuns;
    runs.clear();
    uint32_t minVertex = UINT32_MAX;
    uint32_t maxVertex = 0;
    uint32_t runStart = 0;
    for (size_t e = 0; e < faces.size(); ++e)
    {
        const CSortedAlphaFace& entry = faces[e];
        uint16_t corners[3];
        geometry->GetFaceVertices(geometry->GetSectionFirstFace(entry.m_Section) + entry.m_Face,
                                  corners);
        for (uint16_t corner : corners)
        {
            const uint32_t vertex = corner + geometry->m_VertexBase;
            *out++ = uint16_t(vertex);
            minVertex = std::min(minVertex, vertex);
            maxVertex = std::max(maxVertex, vertex);
        }
        if (e + 1 == faces.size() || faces[e + 1].m_Section != entry.m_Section)
        {
            runs.push_back({entry.m_Section, minVertex, maxVertex - minVertex + 1, runStart,
                            uint32_t(e + 1) - runStart});
            runStart = uint32_t(e + 1);
            minVertex = UINT32_MAX;
            maxVertex = 0;
        }
    }
    pool.Unlock();
    BindIndexBuffer(pool.GetBuffer());
    for (const CSortedRun& run : runs)
    {
        SetSectionConstants(instance->GetSectionMaterial(run.m_Section), run.m_Section);
        if (m_bDrawingEnabled)
            device->DrawIndexedPrimitive(GfxPrimitiveType::TriangleList, 0, run.m_MinVertex,
                                         run.m_VertexSpan, start + 3 * run.m_FirstEntry,
                                         run.m_Count);
        m_FrameStats[0] += run.m_Count;
    }
    // The instance's own index buffer is bound again by its next use.
    m_pCurrentSource = nullptr;
    m_bInstanceKeyValid = 0;
}

// ---------------------------------------------------------------------------
// Fixed-function lights

int32_t CD3DRasterizer::SetupFixedFunctionLights(CRenderableInstance* instance, int32_t mode)
{
    platform::CGfxDevice* device = GetGfxDevice();
    if (!device)
        return 0;
    const float scale = g_ColorLightScale;
    CVector3 ambient = {0.0f, 0.0f, 0.0f};
    uint32_t count = 0;
    CObjectLighting* lighting = instance ? instance->m_pLighting : nullptr;
    if (mode != -1)
    {
        if (!lighting || mode == 512)
        {
            ambient = {scale, scale, scale};
        }
        else
        {
            std::vector<CLight*>& lights = m_FixedFunctionLights;
            lighting->GatherLights(8, 8, lights);
            const uint32_t limit = device->GetCaps().MaxActiveLights;
            for (CLight* light : lights)
            {
                if (light->m_Attenuation == 0.0f)
                    continue;
                const int32_t type = light->m_Type;
                if ((light->m_Flags & CLight::kFlagAmbientOnly) || type == 1 || count >= limit)
                {
                    ambient += light->GetColor() * (light->m_Attenuation * scale);
                    continue;
                }
                if (type < 2 || type > 4)
                    continue;
                if (mode == 1024)
                {
                    ambient += light->GetContributionAt(lighting->m_Position) * scale;
                    continue;
                }
                platform::GfxLight out;
                out.Type = type == 2   ? platform::GfxLightType::Directional
                           : type == 3 ? platform::GfxLightType::Point
                                       : platform::GfxLightType::Spot;
                const CVector3 color = light->GetColor() * (light->m_Attenuation * scale);
                out.Diffuse = ColorValue(color, 1.0f);
                out.Specular = ColorValue(color, 0.0f);
                const CXForm& transform = light->GetWorldXForm();
                for (int i = 0; i < 3; ++i)
                {
                    out.Position[i] = transform.position[i];
                    out.Direction[i] = transform.Row(0)[i];
                }
                out.Range = light->m_Range;
                out.Falloff = 1.0f;
                if (type == 4)
                {
                    // The device takes whole cone angles; the light keeps
                    // half-angles.
                    out.Theta = 2.0f * light->m_Theta;
                    out.Phi = 2.0f * light->m_Phi;
                }
                if (type != 2)
                {
                    out.Attenuation0 =
                        light->m_AttenuationMode == 2 || light->m_AttenuationMode == 3 ? 0.0f
                                                                                       : 1.0f;
                    out.Attenuation1 = light->m_AttenuationMode == 2 ? 1.0f : 0.0f;
                    out.Attenuation2 = light->m_AttenuationMode == 3 ? 1.0f : 0.0f;
                }
                device->SetLight(count, out);
                device->LightEnable(count, true);
                ++count;
            }
            lights.clear();
        }
    }
    if (lighting)
    {
        const CVector3 own = lighting->m_AmbientColor * scale;
        ambient = {std::max(ambient.x, own.x), std::max(ambient.y, own.y),
                   std::max(ambient.z, own.z)};
    }
    SendRenderState(GfxRenderState::Ambient, ColorFromVector3(ambient).GetWord());
    for (uint32_t i = count; i < m_LightCount; ++i)
        device->LightEnable(i, false);
    m_LightCount = count;
    return int32_t(count);
}
