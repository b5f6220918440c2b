// The render context's simple primitives: lines, quads by corners or by
// centre and axes, beams, screen rectangles and screen polygons.
#include "core/math/Color.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "render/DDTexture.h"
#include "render/FogState.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace
{
// Corner k of a centred quad is centre + kSideA[k] * A + kSideB[k] * B.
constexpr float kSideA[4] = {1.0f, -1.0f, -1.0f, 1.0f};
// With A = (1, 0, 0) and B = (0, 1, 0) the corners are (1, -1), (-1, -1), (-1, 1) and (1, 1) about
// the centre, so they run round the outline. Corner k + 2 lies opposite corner k, and corners 0
// and 1 share the -B side.
constexpr float kSideB[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
// These follow the same corner order as the side tables: u changes between corners 0 and 1, v
// between corners 1 and 2.
const CVector2 kFullUv[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};

// Both triangles of four screen corners stored in zigzag order (0 and 1
// along one edge, 2 and 3 along the opposite one).
constexpr uint16_t kZigzagIndices[6] = {3, 2, 1, 0, 1, 2};

using Float4 = float __attribute__((vector_size(16)));

// The fourth lane is zero. It takes part in the lane arithmetic, but it must not be read as part
// of a position.
Float4 Lanes(const CVector3& v)
{
    return Float4{v.x, v.y, v.z, 0.0f};
}

// The first four floats of a quad vertex are its position's three and the
// colour, which a copy of a position's lanes writes and then overwrites.
static_assert(offsetof(CQuadVertex, color) == 3 * sizeof(float));

// A null material counts as unsorted. A sorted one has its quads saved with a distance key instead
// of drawn at once, unless the saved items are being flushed.
bool IsSorted(const CMaterial* material)
{
    return material && (material->m_RenderFlags & CMaterial::kBlendMode300) != 0;
}

// The expander writes its result through a pointer. The local starts out as the input colour, so
// it holds a defined value before the call.
uint32_t ExpandColor(uint32_t color)
{
    uint32_t out = color;
    g_pColorExpand(&out, color);
    return out;
}
} // namespace

// Without a rasterizer the answer is false, which is why the branches taken on true use
// m_pRasterizer without testing it again.
bool CRenderContext::UsesHardwareTransform() const
{
    return m_pRasterizer && m_pRasterizer->HasHardwareTransform();
}

// Asks for the bitmap's whole width, whatever size the primitive has on screen. A null material,
// or one lacking either the device texture or the bitmap, asks for nothing.
void CRenderContext::RequestFullTextureSize(CMaterial* material) const
{
    if (!material)
        return;
    CDDTexture* texture = material->GetDeviceTexture();
    const CTextureBitmap* bitmap = material->GetTextureBitmap();
    if (texture && bitmap)
        texture->RequestSize(float(bitmap->GetWidth()));
}

// Takes indices of view vertices, not screen vertices. With no clip plane in force the triangle
// passes straight on. Otherwise it is clipped to a polygon and handed on as a fan, so one call can
// add no triangle, one or several.
void CRenderContext::AddPrimitiveTriangle(int32_t first, int32_t second, int32_t third)
{
    if (m_ClipPlaneMask == 0)
    {
        AddClippedTriangle(first, second, third);
        return;
    }
    const uint32_t polygon[3] = {uint32_t(first), uint32_t(second), uint32_t(third)};
    int32_t count = 0;
    const uint32_t* clipped = ClipPolygonAgainstPlanes(polygon, 3, count);
    // The fan turns about the first clipped vertex. Five vertices give (0, 1, 2), (0, 2, 3) and
    // (0, 3, 4), and fewer than three give nothing, which covers a triangle clipped away entirely.
    for (int32_t i = 2; i < count; ++i)
        AddClippedTriangle(int32_t(clipped[0]), int32_t(clipped[i - 1]), int32_t(clipped[i]));
}

// ---------------------------------------------------------------------------
// Lines and triangles

void CRenderContext::DrawLine(const CVector3& from, const CVector3& to, uint32_t color)
{
    // The end points are taken as world positions on both roads, as m_WorldTransform is not
    // applied. The rasterizer gets the compressed colour at both ends, while the software road
    // gets view-space points and the colour as it was passed in.
    if (UsesHardwareTransform())
    {
        const CColor lineColor = CColor::FromWord(g_pColorCompress(color));
        m_pRasterizer->DrawLine(from, to, lineColor, lineColor);
        return;
    }
    CVector3 viewFrom;
    CVector3 viewTo;
    TransformPointByMatrix4(viewFrom, m_ViewMatrix, from);
    TransformPointByMatrix4(viewTo, m_ViewMatrix, to);
    DrawLineSoftware(viewFrom, viewTo, color);
}

// Takes the software road on any rasterizer: each corner goes through the world and view
// transforms into a view vertex and a screen vertex, then the triangle is clipped and drawn at
// once. The texture coordinates are fixed at (0, 0), (1, 0) and (0, 1), in both sets.
void CRenderContext::DrawTriangle(const CVector3& p0, const CVector3& p1, const CVector3& p2,
                                  uint32_t color, CMaterial* material)
{
    const CVector3* corners[3] = {&p0, &p1, &p2};
    static const float kUv[3][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
    const CFogState* fog = GetFogState();
    const uint32_t vertexColor = g_pColorCompress(color);

    NextStamp();
    const int32_t viewStart = m_ViewVertexCount;
    int32_t views[3];
    for (int k = 0; k < 3; ++k)
    {
        // Fog needs the world position for its layers as well as the view depth, so the two
        // transforms are kept as separate steps.
        CVector3 world = *corners[k];
        if (!m_bWorldIsIdentity)
            world = m_WorldTransform.TransformPoint(world);
        CVector3 view;
        TransformPointByMatrix4(view, m_ViewMatrix, world);
        float visibility = 1.0f;
        if (fog)
            visibility = fog->ComputeFogFactor(fog->GetLayeredFogFactor(world), view.x);
        views[k] = AddViewVertex();
        // Visibility goes into the top byte, truncated: 1.0 gives 0xFF000000 and 0.5 gives 127, or
        // 0x7F000000. The clamp keeps the product within 0 to 255, so the shift loses nothing.
        // Without fog the visibility stays at 1.
        SetViewVertex(views[k], view, uint32_t(std::clamp(visibility, 0.0f, 1.0f) * 255.0f) << 24);
        const int32_t screen = AddScreenVertex();
        CopyToScreenVertex(screen, views[k]);
        CScreenVertex& vertex = GetScreenVertex(screen);
        vertex.color = vertexColor;
        vertex.u0 = vertex.u1 = kUv[k][0];
        vertex.v0 = vertex.v1 = kUv[k][1];
    }
    AddPrimitiveTriangle(views[0], views[1], views[2]);
    // The view vertices are released only after the triangle has been added, because
    // AddPrimitiveTriangle refers to them by index.
    m_ViewVertexCount = viewStart;
    DrawPendingTriangles(material, nullptr);
}

// ---------------------------------------------------------------------------
// Quads by corners

void CRenderContext::DrawQuad(const CQuadVertex* vertices, CMaterial* material,
                              CMaterial* secondMaterial, bool hardwareAllowed)
{
    if (!vertices)
        return;
    if (hardwareAllowed && UsesHardwareTransform())
    {
        RequestFullTextureSize(material);
        RequestFullTextureSize(secondMaterial);
        // While flushing, a sorted quad must be drawn and not saved again, or it would only join
        // the saved items once more.
        if (IsSorted(material) && !m_bFlushing)
        {
            // The item keeps an index and not a pointer, since the list may move in memory as
            // later quads are added.
            const auto first = int32_t(m_SavedQuadVertices.size());
            // The four are written in place, the list grown once.
            m_SavedQuadVertices.resize(size_t(first) + 4);
            CQuadVertex* saved = &m_SavedQuadVertices[size_t(first)];
            // The saved copy is in world space, so the item does not depend on which world
            // transform is set when it is finally drawn.
            CarryQuadsForDraw(vertices, 4, saved);
            CVector3 mean = {0.0f, 0.0f, 0.0f};
            for (int k = 0; k < 4; ++k)
                mean += CVector3{saved[k].x, saved[k].y, saved[k].z};
            mean *= 0.25f;
            RenderItem& item = AddRenderItem();
            item.m_Kind = kItemQuad;
            // The key is the squared distance from the camera to the mean of the four corners,
            // which orders items as the distance would but needs no square root. A quad whose mean
            // lies 3 along one axis and 4 along another from the camera gets 25.
            item.m_Key = (mean - m_pCurrentCamera->m_XForm.position).LengthSquared();
            item.m_First = first;
            item.m_pMaterial = material;
            item.m_pSecondMaterial = secondMaterial;
            return;
        }
        if (m_bWorldIsIdentity)
        {
            m_pRasterizer->DrawQuad(vertices, material, secondMaterial);
            return;
        }
        CQuadVertex world[4];
        CarryQuadsIntoWorld(vertices, 4, world);
        m_pRasterizer->DrawQuad(world, material, secondMaterial);
        return;
    }
    // The software road down-converts again, so the colours go back up first.
    CVector3 positions[4];
    uint32_t colors[4];
    CVector2 uv0[4];
    CVector2 uv1[4];
    for (int k = 0; k < 4; ++k)
    {
        positions[k] = {vertices[k].x, vertices[k].y, vertices[k].z};
        colors[k] = ExpandColor(vertices[k].color);
        uv0[k] = {vertices[k].u0, vertices[k].v0};
        uv1[k] = {vertices[k].u1, vertices[k].v1};
    }
    // Positions go on untransformed, because DrawQuadEx applies the world transform itself.
    // Passing false for hardwareAllowed keeps the call on the software road, so the two methods
    // cannot send a quad back and forth.
    DrawQuadEx(positions, colors, material, secondMaterial, uv0, uv1, false);
}

// Here count is a number of vertices, four to a quad. Colour and texture coordinates are copied as
// they are. Each vertex is read in full before its position is overwritten, so out may be the same
// array as vertices.
void CRenderContext::CarryQuadsIntoWorld(const CQuadVertex* vertices, size_t count,
                                         CQuadVertex* out) const
{
    // The rasterizer's quads are in world space.
    for (size_t k = 0; k < count; ++k)
    {
        out[k] = vertices[k];
        const CVector3 p =
            m_WorldTransform.TransformPoint({vertices[k].x, vertices[k].y, vertices[k].z});
        out[k].x = p.x;
        out[k].y = p.y;
        out[k].z = p.z;
    }
}

// True when quads of this material can go to the rasterizer as one run: the hardware road is in
// use and the quads need not be saved for sorting. It also guarantees a rasterizer, which
// DrawCarriedQuads relies on.
bool CRenderContext::DrawsQuadRuns(const CMaterial* material) const
{
    return UsesHardwareTransform() && !(IsSorted(material) && !m_bFlushing);
}

// Unlike CarryQuadsIntoWorld this also serves the identity transform, by a plain copy, so the
// caller gets world-space vertices in its own storage either way. As there, count is in vertices.
void CRenderContext::CarryQuadsForDraw(const CQuadVertex* vertices, size_t count,
                                       CQuadVertex* out) const
{
    if (m_bWorldIsIdentity)
        std::copy(vertices, vertices + count, out);
    else
        CarryQuadsIntoWorld(vertices, count, out);
}

// Here count is a number of quads, so the array holds four times as many vertices. Materials that
// need sorting, and the software road, go through DrawQuad one quad at a time, and the rest are
// carried into world space together and drawn as a run.
void CRenderContext::DrawQuads(const CQuadVertex* vertices, uint32_t count, CMaterial* material,
                               CMaterial* secondMaterial)
{
    if (!vertices)
        return;
    if (!DrawsQuadRuns(material))
    {
        for (uint32_t i = 0; i < count; ++i)
            DrawQuad(vertices + size_t(i) * 4, material, secondMaterial, true);
        return;
    }
    const CQuadVertex* world = vertices;
    if (!m_bWorldIsIdentity)
    {
        // The scratch list is a member, so its storage is reused from call to call. Its contents
        // last only until the next run is carried.
        m_WorldQuadVertices.resize(size_t(count) * 4);
        CarryQuadsIntoWorld(vertices, m_WorldQuadVertices.size(), m_WorldQuadVertices.data());
        world = m_WorldQuadVertices.data();
    }
    DrawCarriedQuads(world, count, material, secondMaterial);
}

// Expects world-space vertices and a material for which DrawsQuadRuns holds, since the rasterizer
// is used unchecked and no quad is saved for sorting.
void CRenderContext::DrawCarriedQuads(const CQuadVertex* world, uint32_t count, CMaterial* material,
                                      CMaterial* secondMaterial)
{
    // Each quad's texture sizes are asked for before it is queued; asking
    // again changes nothing until the rasterizer draws its queue, after
    // which it takes no more quads in the same call.
    for (uint32_t done = 0; done < count;)
    {
        RequestFullTextureSize(material);
        RequestFullTextureSize(secondMaterial);
        // The return value is how many quads were taken. If 10 are given and 6 taken, the next
        // pass starts at vertex 24 with 4 left. Counting at least one per pass makes the loop end
        // even when the rasterizer reports 0.
        done += std::max(m_pRasterizer->DrawQuads(world + size_t(done) * 4, count - done, material,
                                                  secondMaterial),
                         1u);
    }
}

// The shared end of the quad methods that take separate arrays. Colours come in uncompressed,
// unlike those of DrawQuad. Hardware quads go to the rasterizer in world space, or through
// DrawQuad when they must be sorted. Otherwise the corners are transformed here and the quad is
// split into two triangles. Null positions or colours draw nothing, while null texture coordinates
// are allowed.
void CRenderContext::DrawQuadEx(const CVector3* fourPositions, const uint32_t* fourColors,
                                CMaterial* material, CMaterial* secondMaterial,
                                const CVector2* fourUv0, const CVector2* fourUv1,
                                bool hardwareAllowed)
{
    if (!fourPositions || !fourColors)
        return;
    // Missing texture pairs are (0, 0) at every corner.
    static const CVector2 kNoUv[4] = {};
    if (!fourUv0)
        fourUv0 = kNoUv;
    if (!fourUv1)
        fourUv1 = kNoUv;
    RequestFullTextureSize(material);
    RequestFullTextureSize(secondMaterial);
    if (hardwareAllowed && UsesHardwareTransform())
    {
        // DrawQuad tests the same conditions, so it is certain to save the quad and will not fall
        // through to its software road and return here.
        if (IsSorted(material) && !m_bFlushing)
        {
            CQuadVertex quad[4];
            for (int k = 0; k < 4; ++k)
                quad[k] = {fourPositions[k].x, fourPositions[k].y,
                           fourPositions[k].z, g_pColorCompress(fourColors[k]),
                           fourUv0[k].x,       fourUv0[k].y,
                           fourUv1[k].x,       fourUv1[k].y};
            // DrawQuad carries the positions by the world transform.
            DrawQuad(quad, material, secondMaterial, true);
            return;
        }
        CColor colors[4];
        CVector3 world[4];
        for (int k = 0; k < 4; ++k)
        {
            colors[k] = CColor::FromWord(fourColors[k]);
            // The rasterizer's quads are in world space.
            world[k] = m_bWorldIsIdentity ? fourPositions[k]
                                          : m_WorldTransform.TransformPoint(fourPositions[k]);
        }
        m_pRasterizer->DrawQuadEx(world, colors, material, secondMaterial, fourUv0, fourUv1);
        return;
    }

    NextStamp();
    const int32_t viewStart = m_ViewVertexCount;
    int32_t views[4];
    // Counts the corners at or before the near plane. Only when all four are there is the quad
    // left out; with one to three, the triangles are still added and left to the clipping.
    int32_t behind = 0;
    for (int k = 0; k < 4; ++k)
    {
        CVector3 world = fourPositions[k];
        if (!m_bWorldIsIdentity)
            world = m_WorldTransform.TransformPoint(world);
        CVector3 view;
        TransformPointByMatrix4(view, m_ViewMatrix, world);
        views[k] = AddViewVertex();
        // The top byte is full, the value DrawTriangle stores for a visibility of 1. This road
        // computes no fog for its corners.
        SetViewVertex(views[k], view, 0xFF000000u);
        const int32_t screen = AddScreenVertex();
        CopyToScreenVertex(screen, views[k]);
        CScreenVertex& vertex = GetScreenVertex(screen);
        vertex.color = g_pColorCompress(fourColors[k]);
        vertex.u0 = fourUv0[k].x;
        vertex.v0 = fourUv0[k].y;
        vertex.u1 = fourUv1[k].x;
        vertex.v1 = fourUv1[k].y;
        behind += GetViewVertex(views[k]).position.x <= m_Near ? 1 : 0;
    }
    if (behind < 4)
    {
        // The quad is split along the diagonal from corner 1 to corner 3, both triangles going
        // round in the same direction.
        AddPrimitiveTriangle(views[0], views[1], views[3]);
        AddPrimitiveTriangle(views[1], views[2], views[3]);
    }
    m_ViewVertexCount = viewStart;
    // Sorted triangles are moved to the sorted list with both materials, to be drawn later. With
    // all corners behind there is nothing to sort, so that case takes the other branch.
    if (behind < 4 && IsSorted(material) && !m_bFlushing)
        MoveTrianglesToSortedList(material, secondMaterial);
    else
        DrawPendingTriangles(material, secondMaterial);
}

// One colour serves the four corners and one set of coordinates serves both texture stages. A null
// fourUv becomes (0, 0) at each corner in DrawQuadEx.
void CRenderContext::DrawQuadUV(const CVector3* fourPositions, uint32_t color, CMaterial* material,
                                CMaterial* secondMaterial, const CVector2* fourUv,
                                bool hardwareAllowed)
{
    const uint32_t colors[4] = {color, color, color, color};
    DrawQuadEx(fourPositions, colors, material, secondMaterial, fourUv, fourUv, hardwareAllowed);
}

void CRenderContext::DrawQuadColours(const CVector3* fourPositions, const uint32_t* fourColors,
                                     CMaterial* material, CMaterial* secondMaterial,
                                     const CVector2* fourUv, bool hardwareAllowed)
{
    DrawQuadEx(fourPositions, fourColors, material, secondMaterial, fourUv, fourUv,
               hardwareAllowed);
}

void CRenderContext::DrawQuadFullUV(const CVector3* fourPositions, uint32_t color,
                                    CMaterial* material, CMaterial* secondMaterial,
                                    bool hardwareAllowed)
{
    DrawQuadUV(fourPositions, color, material, secondMaterial, kFullUv, hardwareAllowed);
}

void CRenderContext::DrawQuadColoursFullUV(const CVector3* fourPositions,
                                           const uint32_t* fourColors, CMaterial* material,
                                           CMaterial* secondMaterial, bool hardwareAllowed)
{
    DrawQuadEx(fourPositions, fourColors, material, secondMaterial, kFullUv, kFullUv,
               hardwareAllowed);
}

// ---------------------------------------------------------------------------
// Quads by centre and axes

void CRenderContext::DrawAxesQuadHardware(const CVector3& centre, const CVector3& a,
                                          const CVector3& b, CMaterial* material, uint32_t color,
                                          float uA, float vA, float uB, float vB)
{
    const uint32_t vertexColor = g_pColorCompress(color);
    CQuadVertex quad[4];
    for (int k = 0; k < 4; ++k)
    {
        const CVector3 corner = centre + a * kSideA[k] + b * kSideB[k];
        const float u = (k == 0 || k == 3) ? uA : uB;
        const float v = k < 2 ? vA : vB;
        quad[k] = {corner.x, corner.y, corner.z, vertexColor, u, v, 0.0f, 0.0f};
    }
    DrawQuad(quad, material, nullptr, true);
}

// Projects the quad itself instead of going through the view vertices and clipping. A halfSize of
// zero or more gives a square upright on screen, which ignores the axes and the texture
// coordinates passed in. A negative halfSize selects the quad spanned by a and b. Inputs are taken
// as world positions, and fog is worked out once at the centre and shared by the corners.
void CRenderContext::DrawAxesQuadSoftware(const CVector3& centre, const CVector3& a,
                                          const CVector3& b, float halfSize, CMaterial* material,
                                          uint32_t color, float uA, float vA, float uB, float vB)
{
    CVector3 viewCentre;
    TransformPointByMatrix4(viewCentre, m_ViewMatrix, centre);
    // A centre at or before the near plane drops the whole quad, which also keeps the projection
    // below to points in front of the camera.
    if (viewCentre.x <= m_Near)
        return;
    CVector4 projectedCentre;
    ProjectToScreen(viewCentre, projectedCentre);
    const bool orthographic = m_pCurrentCamera->IsOrthographic();
    // Pixels per world unit at the centre's depth. An orthographic view has one scale for every
    // depth, while in perspective it follows the projected w.
    const float scale = orthographic ? m_PixelsPerUnit : m_FocalLength * projectedCentre.w;

    uint32_t fogColor = 0xFF000000u;
    if (const CFogState* fog = GetFogState())
        fogColor = ComputeViewFogColor(viewCentre, fog->GetLayeredFogFactor(centre));
    const uint32_t vertexColor = g_pColorCompress(color);

    // Corners in zigzag order: the corner pattern's 0, 1, 3, 2.
    CScreenVertex corners[4];
    const bool billboard = halfSize >= 0.0f;
    if (billboard)
    {
        // With halfSize 2 and a scale of 50, s is 100, so the square is 200 pixels wide. Screen y
        // grows downwards, so corners 0 and 1 at +s form the lower edge and corners 2 and 3 the
        // upper.
        const float s = halfSize * scale;
        for (int k = 0; k < 4; ++k)
        {
            const bool odd = (k & 1) != 0;
            const bool far = k >= 2;
            corners[k] = {projectedCentre.x + (odd ? s : -s),
                          projectedCentre.y + (far ? -s : s),
                          projectedCentre.z,
                          projectedCentre.w,
                          vertexColor,
                          fogColor,
                          odd ? 1.0f : 0.0f,
                          far ? 1.0f : 0.0f,
                          odd ? 1.0f : 0.0f,
                          far ? 1.0f : 0.0f};
        }
    }
    else
    {
        static const int kPatternCorner[4] = {0, 1, 3, 2};
        for (int k = 0; k < 4; ++k)
        {
            const int p = kPatternCorner[k];
            const CVector3 world = centre + a * kSideA[p] + b * kSideB[p];
            CVector3 view;
            TransformPointByMatrix4(view, m_ViewMatrix, world);
            // Nothing is clipped on this road, so a single corner at or before the near plane
            // drops the whole quad. This happens before any texture request or count is made.
            if (view.x <= m_Near)
                return;
            CVector4 projected;
            ProjectToScreen(view, projected);
            const float u = (p == 0 || p == 3) ? uA : uB;
            const float v = p < 2 ? vA : vB;
            corners[k] = {projected.x, projected.y, projected.z, projected.w, vertexColor,
                          fogColor,    u,           v,           u,           v};
        }
    }

    if (material)
    {
        // The material is made resident first, so that there can be a device texture to take the
        // size request below.
        if (!material->GetDeviceTexture() && m_pRasterizer)
            m_pRasterizer->MakeMaterialResident(material);
        if (CDDTexture* texture = material->GetDeviceTexture())
        {
            const CVector3 sum = a + b;
            // The square asks for its side in pixels. The other quad has only half axes, so it
            // adds up the components of a + b: with a = (2, 0, 0), b = (0, 3, 0) and a scale of 10
            // it asks for 50.
            texture->RequestSize(
                billboard ? 2.0f * halfSize * scale
                          : scale * (std::fabs(sum.x) + std::fabs(sum.y) + std::fabs(sum.z)));
        }
    }

    // A saved quad is counted as a primitive here, but its two triangles are counted only on the
    // road that draws at once.
    ++m_PassStats.m_Primitives;
    if (material && material->GetBlendMode() == 0x300 && !m_bFlushing)
    {
        // The projected corners are saved as they are, so the item draws with the camera of this
        // call. The index stays good when the list grows. The key is the squared distance in view
        // space, where the camera is the origin.
        const auto first = int32_t(m_SavedScreenVertices.size());
        m_SavedScreenVertices.insert(m_SavedScreenVertices.end(), corners, corners + 4);
        RenderItem& item = AddRenderItem();
        item.m_Kind = kItemScreenQuad;
        item.m_First = first;
        item.m_pMaterial = material;
        item.m_Key = viewCentre.LengthSquared();
        return;
    }
    m_PassStats.m_Triangles += 2;
    if (m_pRasterizer)
        m_pRasterizer->DrawTriangles(corners, 4, kZigzagIndices, 2, material, nullptr,
                                     std::bit_cast<uint32_t>(m_DetailScale));
}

void CRenderContext::DrawBillboard(const CVector3& centre, float halfSize, CMaterial* material,
                                   uint32_t color)
{
    const CXForm& camera = m_pCurrentCamera->m_XForm;
    // Rows 1 and 2 are the camera's sideways and vertical axes in world space, so the quad lies
    // parallel to the view plane.
    const CVector3 a = camera.Row(1) * halfSize;
    const CVector3 b = camera.Row(2) * halfSize;
    if (UsesHardwareTransform())
        DrawAxesQuadHardware(centre, a, b, material, color, 0.0f, 0.0f, 1.0f, 1.0f);
    else
        DrawAxesQuadSoftware(centre, a, b, std::max(halfSize, 0.0f), material, color, 0.0f, 0.0f,
                             1.0f, 1.0f);
}

void CRenderContext::DrawBillboards(const BillboardPoint* points, size_t count, CMaterial* material)
{
    // An empty batch must leave here, because the code below takes the address of the first new
    // vertex and the first new item.
    if (count == 0)
        return;
    if (!UsesHardwareTransform() || !IsSorted(material) || m_bFlushing)
    {
        for (size_t i = 0; i < count; ++i)
            DrawBillboard(points[i].centre, points[i].halfSize, material, points[i].color);
        return;
    }
    // The sorted hardware road of DrawBillboard, DrawAxesQuadHardware and
    // DrawQuad for each point, with the same arithmetic: the quads are saved
    // and their items added in the order one call after another would. The
    // texture's size is asked for once: a request keeps the largest size
    // asked for (CCachedTexture::RequestSize), and every quad asks the same.
    RequestFullTextureSize(material);
    const CXForm& camera = m_pCurrentCamera->m_XForm;
    const CVector3& side = camera.Row(1);
    const CVector3& up = camera.Row(2);
    const CVector3& eye = camera.position;
    const size_t firstVertex = m_SavedQuadVertices.size();
    m_SavedQuadVertices.resize(firstVertex + 4 * count);
    // An open group collects its items in its own list. The choice is made once for the batch, so
    // the group must not change during it.
    std::vector<RenderItem>& list = m_OpenGroup >= 0 ? m_GroupList : m_RenderList;
    const size_t firstItem = list.size();
    // Both lists are grown to their final size before any pointer into them is taken. Growing them
    // inside the loops could move the storage and leave saved and item dangling.
    list.resize(firstItem + count);
    for (size_t i = 0; i < count; ++i)
    {
        RenderItem& item = list[firstItem + i];
        item.m_Kind = kItemQuad;
        // Each item owns four consecutive vertices: with firstVertex at 8, the third point's item
        // starts at 16.
        item.m_First = int32_t(firstVertex + 4 * i);
        item.m_pMaterial = material;
    }
    CQuadVertex* saved = &m_SavedQuadVertices[firstVertex];
    RenderItem* item = &list[firstItem];
    if (!m_bWorldIsIdentity)
    {
        for (size_t i = 0; i < count; ++i, saved += 4, ++item)
        {
            const BillboardPoint& point = points[i];
            const CVector3 a = side * point.halfSize;
            const CVector3 b = up * point.halfSize;
            const uint32_t vertexColor = g_pColorCompress(point.color);
            CVector3 mean = {0.0f, 0.0f, 0.0f};
            for (int k = 0; k < 4; ++k)
            {
                const CVector3 corner =
                    m_WorldTransform.TransformPoint(point.centre + a * kSideA[k] + b * kSideB[k]);
                saved[k] = {corner.x,     corner.y,     corner.z, vertexColor,
                            kFullUv[k].x, kFullUv[k].y, 0.0f,     0.0f};
                mean += corner;
            }
            mean *= 0.25f;
            // The key comes from the transformed corners, because the camera position is in world
            // space too.
            item->m_Key = (mean - eye).LengthSquared();
        }
        return;
    }
    // Under the identity the three coordinates go in the lanes of a vector,
    // each lane taking the scalar road's operations in its order.
    const Float4 sideLanes = Lanes(side);
    const Float4 upLanes = Lanes(up);
    const Float4 eyeLanes = Lanes(eye);
    for (size_t i = 0; i < count; ++i, saved += 4, ++item)
    {
        const BillboardPoint& point = points[i];
        // The colour first: the call takes every vector register along.
        const uint32_t vertexColor = g_pColorCompress(point.color);
        const Float4 centre = Lanes(point.centre);
        const Float4 a = sideLanes * point.halfSize;
        const Float4 b = upLanes * point.halfSize;
        // centre + kSideA[k] * a + kSideB[k] * b, with sides of +-1.
        const Float4 corners[4] = {centre + a - b, centre - a - b, centre - a + b, centre + a + b};
        // Starting from zero and adding the corners one at a time repeats the scalar road's
        // additions, so rounding, and with it the sort key, comes out the same.
        Float4 sum = Float4{} + corners[0];
        sum += corners[1];
        sum += corners[2];
        sum += corners[3];
        for (int k = 0; k < 4; ++k)
        {
            // A copy of bytes asks nothing of the alignment of the saved vertex. It also puts the
            // fourth lane into the colour, so the colour has to be written after it.
            std::memcpy(&saved[k], &corners[k], 4 * sizeof(float));
            saved[k].color = vertexColor;
            saved[k].u0 = kFullUv[k].x;
            saved[k].v0 = kFullUv[k].y;
            saved[k].u1 = 0.0f;
            saved[k].v1 = 0.0f;
        }
        const Float4 offset = sum * 0.25f - eyeLanes;
        const Float4 square = offset * offset;
        // Only three lanes are added, as the fourth belongs to no coordinate. A centre 10 units
        // from the eye gives a key of 100, up to rounding.
        item->m_Key = square[0] + square[1] + square[2];
    }
}

// Each axis is given by its components along the camera's rows 1 and 2, so the quad lies parallel
// to the view plane but may be turned or skewed within it.
void CRenderContext::DrawCameraPlaneQuad(const CVector3& centre, const CVector2& a,
                                         const CVector2& b, CMaterial* material, uint32_t color)
{
    const CXForm& camera = m_pCurrentCamera->m_XForm;
    // Negating both axes moves each corner to the opposite one's place. The outline and its
    // direction stay the same, while the texture is turned by half a turn.
    const CVector3 axisA = -(camera.Row(1) * a.x + camera.Row(2) * a.y);
    const CVector3 axisB = -(camera.Row(1) * b.x + camera.Row(2) * b.y);
    if (UsesHardwareTransform())
        DrawAxesQuadHardware(centre, axisA, axisB, material, color, 0.0f, 0.0f, 1.0f, 1.0f);
    else
        DrawAxesQuadSoftware(centre, axisA, axisB, -1.0f, material, color, 0.0f, 0.0f, 1.0f, 1.0f);
}

// The axes are given in camera space and only rotated into world space, as directions must not
// pick up the camera's position. Unlike DrawCameraPlaneQuad, they may have a part along the view
// direction, which tilts the quad out of the view plane.
void CRenderContext::DrawViewAlignedQuad(const CVector3& centre, const CVector3& a,
                                         const CVector3& b, CMaterial* material, uint32_t color)
{
    const CXForm& camera = m_pCurrentCamera->m_XForm;
    const CVector3 axisA = camera.RotateVector(a);
    const CVector3 axisB = camera.RotateVector(b);
    if (UsesHardwareTransform())
        DrawAxesQuadHardware(centre, axisA, axisB, material, color, 0.0f, 0.0f, 1.0f, 1.0f);
    else
        DrawAxesQuadSoftware(centre, axisA, axisB, -1.0f, material, color, 0.0f, 0.0f, 1.0f, 1.0f);
}

// The axes are half extents in the space of the centre, so the quad reaches from centre - a to
// centre + a. The camera plays no part in its orientation.
void CRenderContext::DrawQuadByAxes(const CVector3& centre, const CVector3& a, const CVector3& b,
                                    CMaterial* material, uint32_t color, float uA, float vA,
                                    float uB, float vB)
{
    if (UsesHardwareTransform())
        DrawAxesQuadHardware(centre, a, b, material, color, uA, vA, uB, vB);
    else
        DrawAxesQuadSoftware(centre, a, b, -1.0f, material, color, uA, vA, uB, vB);
}

// Draws a flat strip along the segment, turned about its length to face the camera. Corners are
// placed at plus and minus the side vector, so width is the distance from the centre line to an
// edge and the strip is about twice that across.
void CRenderContext::DrawBeam(const CVector3& from, const CVector3& to, float width,
                              CMaterial* material, uint32_t color1, uint32_t color2, float uA,
                              float vA, float uB, float vB)
{
    const CXForm& camera = m_pCurrentCamera->m_XForm;
    const CVector3 half = (to - from) * 0.5f;
    const CVector3 middle = from + half;
    // The cross product is perpendicular both to the beam and to the line from the camera to its
    // middle, which is what turns the strip towards the viewer.
    CVector3 side = Vec3Cross(middle - camera.position, half);
    float length = Vec3ApproxLength(side);
    // A beam of no length, or one seen end on, has almost no side vector. Using 1 avoids a
    // division by zero and leaves the strip with almost no width.
    if (length < 1e-6f)
        length = 1.0f;
    side *= width / length;

    if (UsesHardwareTransform())
    {
        // Corners 0 and 1 lie at `from`, 2 and 3 at `to`.
        const uint32_t colors[2] = {g_pColorCompress(color2), g_pColorCompress(color1)};
        CQuadVertex quad[4];
        for (int k = 0; k < 4; ++k)
        {
            const CVector3 corner = middle + side * kSideA[k] + half * kSideB[k];
            quad[k] = {corner.x,     corner.y,     corner.z, colors[k < 2 ? 0 : 1],
                       kFullUv[k].x, kFullUv[k].y, 0.0f,     0.0f};
        }
        DrawQuad(quad, material, nullptr, true);
        return;
    }
    // Row 0 is the view direction, so these are the depths of the two ends. The beam is dropped
    // only if both, less the width, are before the near plane: with m_Near 1 and width 0.5, both
    // ends must be nearer than 1.5.
    const float fromDepth = Vec3Dot(from - camera.position, camera.Row(0));
    const float toDepth = Vec3Dot(to - camera.position, camera.Row(0));
    if (fromDepth - width < m_Near && toDepth - width < m_Near)
        return;
    DrawQuadByAxes(middle, side, half, material, color1, uA, vA, uB, vB);
}

// ---------------------------------------------------------------------------
// Screen-space primitives

void CRenderContext::DrawScreenRect(float x0, float y0, float x1, float y1, float uA, float vA,
                                    float uB, float vB, CMaterial* material, uint32_t color)
{
    const CCameraView& camera = *m_pCurrentCamera;
    const float near = m_Near;
    // The width of the view at the near plane, in world units. A perspective view takes it from
    // the tangent of half the field of view.
    const float width = camera.IsOrthographic() ? camera.GetOrthographicWidth()
                                                : 2.0f * camera.GetTanHalfFov() * near;
    // The lower limit of 1 keeps the divisions below defined for a viewport of no size.
    const float viewportWidth = std::max(m_Width, 1.0f);
    const float viewportHeight = std::max(m_Height, 1.0f) * camera.GetAspectRatio();
    const float xs[4] = {x0, x1, x1, x0};
    const float ys[4] = {y0, y0, y1, y1};
    const float us[4] = {uA, uB, uB, uA};
    const float vs[4] = {vA, vA, vB, vB};
    const uint32_t vertexColor = g_pColorCompress(color);
    CQuadVertex quad[4];
    for (int k = 0; k < 4; ++k)
    {
        // The small step past m_Near keeps the corners from counting as behind. The signs are
        // turned because view y grows to the left and view z upwards: with a view width of 2, a
        // viewport of 800 and the centre at 400, x = 800 gives -1, the right edge.
        const CVector3 view = {near + 0.001f, -width / viewportWidth * (xs[k] - m_CentreX),
                               -width / viewportHeight * (ys[k] - m_CentreY)};
        const CVector3 world = camera.m_XForm.TransformPoint(view);
        quad[k] = {world.x, world.y, world.z, vertexColor, us[k], vs[k], 0.0f, 0.0f};
    }
    DrawQuad(quad, material, nullptr, true);
}

// Draws a polygon already in screen coordinates as a fan of count - 2 triangles and returns the
// result of DrawPendingTriangles, or 0 when the input is refused. No projection or clipping is
// done here, and the fan covers the shape properly only if it is convex.
int32_t CRenderContext::DrawScreenPolygon(const ScreenPolygonPoint* points, CMaterial* material,
                                          int32_t count, CMaterial* secondMaterial)
{
    // Triangle indices are 16-bit.
    if (!points || count < 3 || count > 0xFFFF)
        return 0;
    NextStamp();
    // Whatever is pending is drawn first, so the fan's indices start at 0.
    if (m_TriangleCount > 0 || m_ScreenVertexCount > 0)
        DrawPendingTriangles(nullptr, nullptr);

    // The largest ratio of pixels to texture units along the edges: 100 pixels across half a
    // texture give 200, the size at which the texture matches the screen there. The edge from the
    // last point back to the first is not measured.
    float density = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        const ScreenPolygonPoint& point = points[i];
        CScreenVertex& vertex = GetScreenVertex(AddScreenVertex());
        // The same w at each point makes the texture run linearly across the screen, without
        // perspective.
        vertex = {point.x,     point.y,  0.0f,     m_InvNear, g_pColorCompress(point.color),
                  0xFF000000u, point.u0, point.v0, point.u1,  point.v1};
        if (i == 0)
            continue;
        const ScreenPolygonPoint& previous = points[i - 1];
        const float texels = std::fabs(point.u0 - previous.u0) + std::fabs(point.v0 - previous.v0);
        // An edge along which the texture does not change has no ratio and would divide by zero.
        if (texels > 0.0f)
            density = std::max(density,
                               (std::fabs(point.x - previous.x) + std::fabs(point.y - previous.y)) /
                                   texels);
    }
    if (material)
    {
        if (m_pRasterizer && !material->GetDeviceTexture())
            m_pRasterizer->MakeMaterialResident(material);
        if (CDDTexture* texture = material->GetDeviceTexture())
            texture->RequestSize(density);
    }

    const int32_t last = count - 1;
    // The fan turns about the last point and runs backwards. Five points give (4, 2, 3), (4, 1, 2)
    // and (4, 0, 1). These are direct indices into the screen vertices, which is why the list had
    // to be empty before the points were added.
    for (int32_t i = 2; i <= last; ++i)
    {
        uint16_t* triangle = GetTriangle(AddTriangleSlot());
        triangle[0] = uint16_t(last);
        triangle[1] = uint16_t(last - i);
        triangle[2] = uint16_t(last - i + 1);
    }
    ++m_PassStats.m_Primitives;
    return DrawPendingTriangles(material, secondMaterial);
}

// The corners are carried by xform before the edges are drawn, so a rotated box keeps its shape
// instead of growing to an aligned one.
void CRenderContext::DrawDebugOrientedBox(const CBox& box, const CXForm& xform, uint32_t color)
{
    const CVector3& a = box.min;
    const CVector3& b = box.max;
    CVector3 corners[8] = {{a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, b.y, a.z}, {a.x, b.y, a.z},
                           {a.x, a.y, b.z}, {b.x, a.y, b.z}, {b.x, b.y, b.z}, {a.x, b.y, b.z}};
    for (CVector3& corner : corners)
        corner = xform.TransformPoint(corner);
    // Corners 0 to 3 go round the face at the lowest z, and 4 to 7 lie above them in the same
    // order. Each pass draws one edge of either face and the upright between them, twelve lines in
    // total. The remainder closes each loop from corner 3 back to 0.
    for (int i = 0; i < 4; ++i)
    {
        DrawLine(corners[i], corners[(i + 1) % 4], color);
        DrawLine(corners[4 + i], corners[4 + (i + 1) % 4], color);
        DrawLine(corners[i], corners[4 + i], color);
    }
}

// The box is taken as already in world space, with the same corner numbering as
// DrawDebugOrientedBox, so the same three lines per pass give its twelve edges.
void CRenderContext::DrawDebugBox(const CBox& box, uint32_t color)
{
    const CVector3& a = box.min;
    const CVector3& b = box.max;
    const CVector3 corners[8] = {{a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, b.y, a.z},
                                 {a.x, b.y, a.z}, {a.x, a.y, b.z}, {b.x, a.y, b.z},
                                 {b.x, b.y, b.z}, {a.x, b.y, b.z}};
    for (int i = 0; i < 4; ++i)
    {
        DrawLine(corners[i], corners[(i + 1) % 4], color);
        DrawLine(corners[4 + i], corners[4 + (i + 1) % 4], color);
        DrawLine(corners[i], corners[4 + i], color);
    }
}
