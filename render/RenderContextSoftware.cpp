// The render context's software road: view and screen vertex arrays, fog
// per vertex, projection, clipping at the near plane and at user planes.
#include "core/math/Color.h"
#include "mesh/Material.h"
#include "render/DDTexture.h"
#include "render/FogState.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"

#include <algorithm>
#include <bit>
#include <cfloat>

namespace
{
// The reciprocal depth ProjectToScreen gives a point behind the camera.
constexpr float kBehindCamera = -FLT_MAX;

// Clipping sorts vertices by this test, so a view vertex must have gone through ProjectToScreen
// first. The exact comparison works because the value is a marker stored as it stands, not a
// computed result.
bool IsBehind(const CRenderContext::ViewVertex& vertex)
{
    return vertex.projected.w == kBehindCamera;
}

// Blends through CColor because interpolating the packed word as one number would carry between
// its channels.
uint32_t LerpColorWord(uint32_t from, uint32_t to, float t)
{
    CColor color = CColor::FromWord(from);
    color.Lerp(CColor::FromWord(to), t);
    return color.GetWord();
}

float LerpFloat(float from, float to, float t)
{
    return from + (to - from) * t;
}

// Texture pairs and both colours of `out` between two screen vertices.
void LerpScreenAttributes(CScreenVertex& out, const CScreenVertex& from, const CScreenVertex& to,
                          float t)
{
    out.u0 = LerpFloat(from.u0, to.u0, t);
    out.v0 = LerpFloat(from.v0, to.v0, t);
    out.u1 = LerpFloat(from.u1, to.u1, t);
    out.v1 = LerpFloat(from.v1, to.v1, t);
    out.color = LerpColorWord(from.color, to.color, t);
    out.fogColor = LerpColorWord(from.fogColor, to.fogColor, t);
}

uint32_t FogByte(float visibility)
{
    return uint32_t(std::clamp(visibility, 0.0f, 1.0f) * 255.0f) << 24;
}
} // namespace

// ---------------------------------------------------------------------------
// Vertices

int32_t CRenderContext::AddViewVertex()
{
    // The count, not the vector's size, says how many vertices are in use. The size grows 0, 1, 3,
    // 7; the + 1 is what lets an empty array grow.
    if (size_t(m_ViewVertexCount) >= m_ViewVertices.size())
        m_ViewVertices.resize(2 * size_t(m_ViewVertexCount) + 1);
    return m_ViewVertexCount++;
}

int32_t CRenderContext::AddScreenVertex()
{
    // Growth may move the array, so a reference from GetScreenVertex must be taken again after
    // adding a vertex.
    if (size_t(m_ScreenVertexCount) >= m_ScreenVertices.size())
        m_ScreenVertices.resize(2 * size_t(m_ScreenVertexCount) + 1);
    return m_ScreenVertexCount++;
}

int32_t CRenderContext::AddTriangleSlot()
{
    // Three indices per triangle: with none stored the array grows to 3 entries, with one stored
    // to 9, room for three triangles. The result is a triangle's number, not an index into the
    // array.
    if (3 * (size_t(m_TriangleCount) + 1) > m_TriangleIndices.size())
        m_TriangleIndices.resize(6 * size_t(m_TriangleCount) + 3);
    return m_TriangleCount++;
}

CScreenVertex& CRenderContext::GetScreenVertex(int32_t index)
{
    return m_ScreenVertices[size_t(index)];
}

uint32_t CRenderContext::ComputeViewFogColor(const CVector3& viewPosition,
                                             float layeredFogFactor) const
{
    const CFogState* fog = GetFogState();
    // Without fog the vertex counts as wholly visible.
    if (!fog)
        return FogByte(1.0f);
    // The camera sits at the origin of view space, so the length of the position is the distance
    // to it.
    return FogByte(fog->ComputeFogFactor(layeredFogFactor, Vec3ApproxLength(viewPosition)));
}

void CRenderContext::SetViewVertex(int32_t index, const CVector3& viewPosition, uint32_t fogColor)
{
    ViewVertex& vertex = m_ViewVertices[size_t(index)];
    vertex.position = viewPosition;
    // -1 means no screen vertex stands for this one yet. Mesh drawing tests it to decide whether
    // to make one, and interpolation to decide whether there are attributes to blend.
    vertex.screenIndex = -1;
    vertex.fogColor = fogColor;
    ProjectToScreen(viewPosition, vertex.projected);
}

// Needs m_InstanceToView to be that of the instance being drawn, as BeginInstance leaves it.
void CRenderContext::SetLitViewVertex(int32_t index, const CVector3& localPosition,
                                      float layeredFogFactor)
{
    CVector3 view;
    TransformPointByMatrix4(view, m_InstanceToView, localPosition);
    SetViewVertex(index, view, ComputeViewFogColor(view, layeredFogFactor));
}

// Fills position and fog alone. Colour and texture coordinates stay as the slot had them, so the
// caller must set them.
void CRenderContext::CopyToScreenVertex(int32_t screenIndex, int32_t viewIndex)
{
    ViewVertex& view = m_ViewVertices[size_t(viewIndex)];
    CScreenVertex& screen = m_ScreenVertices[size_t(screenIndex)];
    screen.x = view.projected.x;
    screen.y = view.projected.y;
    screen.z = view.projected.z;
    screen.rhw = view.projected.w;
    screen.fogColor = view.fogColor;
    // The link back lets triangles that share the view vertex share its screen vertex, and is
    // where AddClippedTriangle finds the index to write.
    view.screenIndex = screenIndex;
}

// ---------------------------------------------------------------------------
// Near-plane clipping

bool CRenderContext::AddClippedTriangle(int32_t first, int32_t second, int32_t third)
{
    // These are view vertex numbers. Each corner in front of the camera must already have its
    // screen vertex, since the triangle is written with screen indices.
    const int32_t indices[3] = {first, second, third};
    int32_t behind = 0;
    for (int32_t index : indices)
        behind += IsBehind(m_ViewVertices[size_t(index)]) ? 1 : 0;
    // Wholly behind the camera, so nothing is added.
    if (behind == 3)
        return true;
    if (behind > 0)
    {
        ClipTriangleAtNearPlane(indices, behind);
        return true;
    }
    const int32_t slot = AddTriangleSlot();
    uint16_t* triangle = GetTriangle(slot);
    // Indices are stored in 16 bits, so the screen vertices of one batch must stay within that
    // range.
    for (int k = 0; k < 3; ++k)
        triangle[k] = uint16_t(m_ViewVertices[size_t(indices[k])].screenIndex);
    return true;
}

void CRenderContext::ClipTriangleAtNearPlane(const int32_t viewIndices[3], int32_t behind)
{
    // The corner that stands alone on its side of the plane, and the two
    // after it in winding order.
    const bool aloneIsBehind = behind == 1;
    // The loop stops at 2 without testing it: if neither corner 0 nor 1 stands alone, corner 2
    // must. With only corner 2 behind, alone is 2, a is 0 and b is 1, which keeps the winding.
    int k = 0;
    while (k < 2 && IsBehind(m_ViewVertices[size_t(viewIndices[k])]) != aloneIsBehind)
        ++k;
    const int32_t alone = viewIndices[k];
    const int32_t a = viewIndices[(k + 1) % 3];
    const int32_t b = viewIndices[(k + 2) % 3];

    // Crossing points are measured from the vertex behind the camera.
    auto crossing = [this](int32_t behindIndex, int32_t frontIndex)
    {
        // View space has its depth along x. With the near plane at 1, a vertex at -1 behind and
        // one at 3 in front, t is (1 + 1) / (3 + 1) = 0.5.
        const float behindDepth = m_ViewVertices[size_t(behindIndex)].position.x;
        const float frontDepth = m_ViewVertices[size_t(frontIndex)].position.x;
        const int32_t screen = AddScreenVertex();
        AddNearPlaneVertex(screen, behindIndex, frontIndex,
                           (m_Near - behindDepth) / (frontDepth - behindDepth));
        return uint16_t(screen);
    };
    // Called here for corners in front only; the crossings stand in for those behind.
    auto screenOf = [this](int32_t viewIndex)
    { return uint16_t(m_ViewVertices[size_t(viewIndex)].screenIndex); };
    auto addTriangle = [this](uint16_t i0, uint16_t i1, uint16_t i2)
    {
        // The slot is added before the pointer is taken, as adding it may move the index array.
        uint16_t* triangle = GetTriangle(AddTriangleSlot());
        triangle[0] = i0;
        triangle[1] = i1;
        triangle[2] = i2;
    };

    // Cutting off one corner leaves the quad e, a, b, f. It is split along the edge from a to f,
    // and both triangles keep the winding of the original.
    if (aloneIsBehind)
    {
        const uint16_t e = crossing(alone, a);
        const uint16_t f = crossing(alone, b);
        addTriangle(screenOf(b), f, screenOf(a));
        addTriangle(screenOf(a), f, e);
        return;
    }
    // With two corners behind, what is left is the tip at the lone corner: one triangle, again in
    // the original winding.
    const uint16_t e = crossing(a, alone);
    const uint16_t f = crossing(b, alone);
    addTriangle(f, screenOf(alone), e);
}

void CRenderContext::AddNearPlaneVertex(int32_t screenIndex, int32_t firstView, int32_t secondView,
                                        float t)
{
    const ViewVertex& from = m_ViewVertices[size_t(firstView)];
    const ViewVertex& to = m_ViewVertices[size_t(secondView)];
    CVector3 point;
    point.Lerp(from.position, to.position, t);

    // Built aside: the vertex replaced may be one of the two it comes from.
    CScreenVertex out = {};
    // Without screen vertices at both ends there is nothing to blend, and the attributes stay
    // zero.
    if (from.screenIndex >= 0 && to.screenIndex >= 0)
        LerpScreenAttributes(out, m_ScreenVertices[size_t(from.screenIndex)],
                             m_ScreenVertices[size_t(to.screenIndex)], t);
    // The point lies on the near plane, so its depth is known: one fixed scale replaces the
    // division by depth, and z and rhw are constants. This holds only for a t that lands on that
    // plane.
    out.x = m_CentreX - m_NearPlaneScale * point.y;
    out.y = m_CentreY - m_NearPlaneScale * point.z * m_PixelAspect;
    out.z = m_MinDepth;
    out.rhw = m_InvNear;
    // Visibility need not change evenly along an edge, so it is computed again at the crossing.
    // The layered factor is asked for a world position, hence the way back through the camera's
    // transform. The lower 24 bits keep their blended value.
    if (const CFogState* fog = GetFogState())
    {
        const CVector3 world = m_pCurrentCamera->m_XForm.TransformPoint(point);
        const float visibility =
            fog->ComputeFogFactor(fog->GetLayeredFogFactor(world), Vec3ApproxLength(point));
        out.fogColor = (out.fogColor & 0x00FFFFFFu) | FogByte(visibility);
    }
    m_ScreenVertices[size_t(screenIndex)] = out;
}

// ---------------------------------------------------------------------------
// User-plane clipping

void CRenderContext::AddInterpolatedVertex(int32_t newView, int32_t firstView, int32_t secondView,
                                           float t)
{
    // Copies: the vertex may land in the same array.
    const ViewVertex from = m_ViewVertices[size_t(firstView)];
    const ViewVertex to = m_ViewVertices[size_t(secondView)];
    CVector3 position;
    position.Lerp(from.position, to.position, t);
    SetViewVertex(newView, position, LerpColorWord(from.fogColor, to.fogColor, t));
    const int32_t screen = AddScreenVertex();
    // Slots are reused once the count is reset, so old attributes must be cleared: the early
    // return below leaves them as they are.
    m_ScreenVertices[size_t(screen)] = {};
    CopyToScreenVertex(screen, newView);
    if (from.screenIndex < 0 || to.screenIndex < 0)
        return;
    // Taken after AddScreenVertex, which may have moved the array. The projected position set
    // above is kept; the fog word is written again from the two screen vertices.
    LerpScreenAttributes(m_ScreenVertices[size_t(screen)],
                         m_ScreenVertices[size_t(from.screenIndex)],
                         m_ScreenVertices[size_t(to.screenIndex)], t);
}

// Walks the polygon edge by edge and keeps the side where the distance is negative; a point
// exactly on the plane counts as outside. The output must not be the input's own buffer, as it is
// written while the input is still read.
void CRenderContext::ClipPolygonAgainstPlane(const uint32_t* input, int32_t count,
                                             std::vector<uint32_t>& output, int32_t& outCount,
                                             const ClipPlane& plane)
{
    // Each edge gives at most two vertices.
    if (output.size() < 2 * size_t(count))
        output.resize(2 * size_t(count));
    outCount = 0;
    if (count <= 0)
        return;
    // Looks the vertex up by number each time, because a crossing adds view vertices and may move
    // their array.
    auto distance = [this, &plane](uint32_t viewIndex)
    { return Vec3Dot(plane.normal, m_ViewVertices[viewIndex].position) + plane.distance; };
    auto crossing = [this](uint32_t previous, uint32_t current, float dPrevious, float dCurrent)
    {
        const int32_t made = AddViewVertex();
        // One distance is negative and the other is not, so the divisor cannot be zero. Distances
        // of -1 and 3 give t = -1 / -4 = 0.25, a quarter of the way from the previous vertex.
        AddInterpolatedVertex(made, int32_t(previous), int32_t(current),
                              dPrevious / (dPrevious - dCurrent));
        return uint32_t(made);
    };

    // Starting from the last corner makes the closing edge the first one handled. For corners A
    // and B inside and C outside, the output is the crossing on CA, then A, B and the crossing on
    // BC.
    uint32_t previous = input[count - 1];
    float dPrevious = distance(previous);
    for (int32_t i = 0; i < count; ++i)
    {
        const uint32_t current = input[i];
        const float dCurrent = distance(current);
        const bool previousInside = dPrevious < 0.0f;
        const bool currentInside = dCurrent < 0.0f;
        if (previousInside && currentInside)
            output[size_t(outCount++)] = current;
        else if (previousInside)
            output[size_t(outCount++)] = crossing(previous, current, dPrevious, dCurrent);
        else if (currentInside)
        {
            // Coming back inside, the crossing must precede the corner to keep the winding.
            output[size_t(outCount++)] = crossing(previous, current, dPrevious, dCurrent);
            output[size_t(outCount++)] = current;
        }
        previous = current;
        dPrevious = dCurrent;
    }
}

// Returns null and a count of zero when fewer than three corners remain. Otherwise the result lies
// in m_ClipBuffers and holds until the next call.
const uint32_t* CRenderContext::ClipPolygonAgainstPlanes(const uint32_t* viewIndices, int32_t count,
                                                         int32_t& outCount)
{
    outCount = 0;
    if (count < 3)
        return nullptr;
    // The two buffers swap roles after each plane, so one plane's output is the next one's input.
    std::vector<uint32_t>* current = &m_ClipBuffers[0];
    std::vector<uint32_t>* next = &m_ClipBuffers[1];
    current->assign(viewIndices, viewIndices + count);
    int32_t currentCount = count;
    for (const ClipPlane& plane : m_ClipPlanes)
    {
        if (currentCount < 3)
            return nullptr;
        // The count goes in by value and comes out by reference, so the same variable can serve
        // for both.
        ClipPolygonAgainstPlane(current->data(), currentCount, *next, currentCount, plane);
        std::swap(current, next);
    }
    if (currentCount < 3)
        return nullptr;
    outCount = currentCount;
    return current->data();
}

// ---------------------------------------------------------------------------
// Drawing

int32_t CRenderContext::DrawPendingTriangles(CMaterial* material, CMaterial* secondMaterial,
                                             float fade)
{
    // Read before the reset below, as it is the return value.
    const int32_t triangles = m_TriangleCount;
    DrawTriangleList(m_ScreenVertices.data(), m_ScreenVertexCount, m_TriangleIndices.data(),
                     triangles, material, secondMaterial, fade);
    // View vertices are not reset: later runs of the same instance use them again, after setting
    // their screenIndex back to -1.
    m_TriangleCount = 0;
    m_ScreenVertexCount = 0;
    return triangles;
}

void CRenderContext::DrawTriangleList(const CScreenVertex* vertices, int32_t vertexCount,
                                      const uint16_t* indices, int32_t triangles,
                                      CMaterial* material, CMaterial* secondMaterial, float fade)
{
    if (triangles <= 0 || !m_pRasterizer)
        return;
    // The scale travels as the bits of the float, not as a converted integer.
    const uint32_t word = std::bit_cast<uint32_t>(m_DetailScale);
    // kFadeFromVertices is a marker compared exactly; any other value goes to the rasterizer as
    // the fade of the whole draw.
    if (fade == kFadeFromVertices)
        m_pRasterizer->DrawTriangles(vertices, vertexCount, indices, triangles, material,
                                     secondMaterial, word);
    else
        m_pRasterizer->DrawFadedTriangles(vertices, vertexCount, indices, triangles, material,
                                          secondMaterial, word, fade);
    m_PassStats.m_Triangles += uint32_t(triangles);
}

// Pulls all pending screen vertices towards the viewer, so it must run after they are added and
// before DrawPendingTriangles clears them. A second call would shift them again.
void CRenderContext::ApplyDepthBias(float amount)
{
    // Perspective depth crowds towards 1 in the distance, so the shift shrinks with it: an amount
    // of 0.0036 moves a depth of 0.5 by 0.0018, and one of 0.9 by 0.00036. Orthographic depth is
    // even and takes a constant shift.
    const bool orthographic = m_pCurrentCamera->IsOrthographic();
    for (int32_t i = 0; i < m_ScreenVertexCount; ++i)
    {
        float& depth = m_ScreenVertices[size_t(i)].z;
        if (orthographic)
            depth -= amount * 0.01f;
        else
            depth -= (1.0f - depth) * amount;
    }
}

void CRenderContext::RequestSoftwareTextureSize(CMaterial* material, float texelScale,
                                                float minReciprocalDepth)
{
    if (!material)
        return;
    // Asked again only after making the material resident.
    CDDTexture* texture = material->GetDeviceTexture();
    if (!texture && m_pRasterizer)
    {
        m_pRasterizer->MakeMaterialResident(material);
        texture = material->GetDeviceTexture();
    }
    if (!texture)
        return;
    // Size on screen does not depend on depth here, so the vertices need not be looked at.
    if (m_pCurrentCamera->IsOrthographic())
    {
        texture->RequestSize(texelScale * m_SizeScale);
        return;
    }
    // The largest reciprocal depth belongs to the nearest vertex: depths 10 and 2 give 0.1 and
    // 0.5, and 0.5 decides. Vertices behind the camera hold -FLT_MAX and cannot win. With nothing
    // pending the caller's value stands, so ask before drawing empties the array.
    float nearest = minReciprocalDepth;
    for (int32_t i = 0; i < m_ScreenVertexCount; ++i)
        nearest = std::max(nearest, m_ScreenVertices[size_t(i)].rhw);
    texture->RequestSize(texelScale * m_SizeScale * nearest);
}

void CRenderContext::DrawLineSoftware(const CVector3& viewFrom, const CVector3& viewTo,
                                      uint32_t color)
{
    // The line's vertices go after whatever the arrays hold, and are taken
    // out again afterwards, so pending triangles stay as they are.
    const int32_t viewStart = m_ViewVertexCount;
    const int32_t screenStart = m_ScreenVertexCount;
    const uint32_t lineColor = g_pColorCompress(color);
    int32_t views[2];
    const CVector3* ends[2] = {&viewFrom, &viewTo};
    for (int k = 0; k < 2; ++k)
    {
        views[k] = AddViewVertex();
        SetViewVertex(views[k], *ends[k], 0xFF000000u);
        const int32_t screen = AddScreenVertex();
        CopyToScreenVertex(screen, views[k]);
        // Taken anew for each end, as adding the second screen vertex may move the first.
        CScreenVertex& vertex = m_ScreenVertices[size_t(screen)];
        vertex.color = lineColor;
        vertex.u0 = vertex.v0 = vertex.u1 = vertex.v1 = 0.0f;
    }
    const bool fromBehind = IsBehind(m_ViewVertices[size_t(views[0])]);
    const bool toBehind = IsBehind(m_ViewVertices[size_t(views[1])]);
    // With both ends behind there is nothing to draw, but the counts below are still restored.
    if (!(fromBehind && toBehind))
    {
        for (int k = 0; k < 2; ++k)
        {
            if (!IsBehind(m_ViewVertices[size_t(views[k])]))
                continue;
            const int32_t behind = views[k];
            const int32_t front = views[1 - k];
            const float behindDepth = m_ViewVertices[size_t(behind)].position.x;
            const float frontDepth = m_ViewVertices[size_t(front)].position.x;
            // The crossing replaces the hidden end in its own slot, so the line still has exactly
            // two vertices, side by side.
            AddNearPlaneVertex(m_ViewVertices[size_t(behind)].screenIndex, behind, front,
                               (m_Near - behindDepth) / (frontDepth - behindDepth));
        }
        // Counted from the line's first vertex, which is where the pointer passed below starts.
        static const uint16_t kLine[2] = {0, 1};
        if (m_pRasterizer)
            m_pRasterizer->DrawLines(&m_ScreenVertices[size_t(screenStart)], 2, kLine,
                                     std::bit_cast<uint32_t>(m_DetailScale));
    }
    // Lowering the counts is enough to remove the line; the arrays keep their size for later use.
    m_ViewVertexCount = viewStart;
    m_ScreenVertexCount = screenStart;
}
