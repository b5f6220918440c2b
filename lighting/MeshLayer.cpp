/*
 * Builds and draws layers, such as projected shadows, that lie over mesh instances and terrain. A
 * processor layer clips the receiver's faces against a view's frustum, stores the resulting
 * polygons with texture coordinates and colours, and draws them as quads moved slightly towards
 * the camera. A hardware layer instead draws the receiver's own batches again with a projection
 * matrix and its own materials. The two builder functions at the end gather receivers, reuse the
 * layers of the caller's list and delete those left over. A layer is initialised before it is
 * filled, and it must leave its receiver and hierarchy before it is reused or destroyed.
 */
#include "lighting/MeshLayer.h"

#include "core/math/CameraView.h"
#include "core/math/Geometry.h"
#include "core/math/Polyhedron.h"
#include "core/math/SeededRandom.h"
#include "core/math/SpacialHeirarchy.h"
#include "core/math/Vector4.h"
#include "lighting/LightModulation.h"
#include "lighting/TerrainSurface.h"
#include "mesh/GeometryBuffer.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/MeshSection.h"
#include "mesh/ShadedMesh.h"
#include "mesh/VertexFetchInterface.h"
#include "platform/DebugPrint.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "render/RenderableSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Faces of these materials never receive: invisible, unlit-glow and
// additive groups.
constexpr uint32_t kNoReceiveMaterialFlags = 0x301001;
// A vector that held this many entries gives its storage back when cleared.
constexpr size_t kKeepStorageBelow = 40;
// Sizes above these two limits cause a debug message; nothing is cut off.
constexpr size_t kLargeLayer = 200;
constexpr size_t kManyLayers = 20;

// Raised before use, so the first layer gets id 1. The id seeds the layer's depth bias in
// GetBiasFraction.
uint32_t g_NextLayerId = 0;
std::vector<CMeshLayerBase*> g_SpareLayers;

template <class T>
void EmptyKeepingSmallStorage(std::vector<T>& vector)
{
    if (vector.size() >= kKeepStorageBelow)
        std::vector<T>().swap(vector);
    else
        vector.clear();
}

// The three corners of a receiver face in the receiver's local space.
// A layer on a lightmapped receiver's faces takes them from the triangles
// recorded with its lightmaps.
bool GetFaceCorners(CMeshInstance& receiver, uint32_t face, CVector3 corners[3], bool onFaces)
{
    // If no triangle is recorded for the face, the corners come from the mesh as for any other
    // receiver.
    if (onFaces && receiver.GetLightmapTriangle(int32_t(face), corners))
        return true;
    CGeometryBuffer* geometry =
        receiver.m_pSourceMesh ? receiver.m_pSourceMesh->m_pGeometry : nullptr;
    // The face number is unsigned, and one too large for a signed integer turns negative in the
    // cast; both ends are therefore checked.
    if (!geometry || int32_t(face) < 0 || int32_t(face) >= geometry->GetFaceCount())
        return false;
    for (int32_t c = 0; c < 3; ++c)
    {
        // An instance with its own vertex fetch supplies the positions itself; the geometry's
        // stored ones are used otherwise.
        if (receiver.m_pVertexFetch)
            receiver.m_pVertexFetch->GetFaceVertexPosition(int32_t(face), c, corners[c]);
        else
            geometry->GetPosition(geometry->GetFaceVertex(int32_t(face), c), corners[c]);
    }
    return true;
}

// The corners of a patch face: a cell of the 4 x 4 grid over the patch and
// one of its two triangles.
bool GetPatchFaceCorners(ITerrainSurface& terrain, uint32_t face, CVector3 corners[3])
{
    // The face number packs the patch in bits 0-15, the triangle in bit 16, the u cell in bits
    // 17-18 and the v cell from bit 19 up. 0x000B0005 is patch 5, triangle 1, with u and v both
    // starting at 0.25.
    const uint32_t patch = face & 0xFFFFu;
    const float u = float((face >> 17) & 0x3u) * 0.25f;
    const float v = float(face >> 19) * 0.25f;
    const float q = 0.25f;
    // The two triangles share the cell's diagonal and run the same way round, so the facing test
    // in AddPolygonsFromProjection treats them alike.
    const float params[2][3][2] = {{{u, v}, {u, v + q}, {u + q, v}},
                                   {{u + q, v + q}, {u + q, v}, {u, v + q}}};
    const int triangle = (face >> 16) & 1u;
    for (int c = 0; c < 3; ++c)
        if (!terrain.EvaluatePatchPoint(patch, params[triangle][c][0], params[triangle][c][1],
                                        corners[c]))
            return false;
    return true;
}

// Every corner strictly inside every face plane of the volume (a point on a
// plane counts as outside, as the clipping has it).
bool IsTriangleInside(const CPolyhedron& volume, const CVector3 corners[3])
{
    for (int f = 0; f < volume.GetFaceCount(); ++f)
    {
        // A face without a first edge has no outline and sets no limit here.
        const CPolyhedron::Face& face = volume.GetFace(f);
        if (face.m_FirstEdge == CPolyhedron::kNone)
            continue;
        // The negated comparison also sends a distance that is not a number to the outside, so
        // such a triangle takes the clipping path instead of being accepted whole.
        for (int c = 0; c < 3; ++c)
            if (!(PlaneDistance(corners[c], face.m_Plane) < 0.0f))
                return false;
    }
    return true;
}

// Terrain layers have no receiver and keep their points in world space, so the identity stands in
// for a transform.
CXForm ReceiverWorld(CMeshInstance* receiver)
{
    if (receiver)
        return receiver->GetWorldXForm();
    CXForm identity;
    identity.SetIdentity();
    return identity;
}
} // namespace

// ---------------------------------------------------------------------------
// CMeshLayerBase

CMeshLayerBase::CMeshLayerBase()
{
    SetFlags(kBoundedRenderable | kBoundedOwnedElsewhere);
}

CMeshLayerBase::~CMeshLayerBase()
{
    LeaveHierarchyAndReceiver();
}

void CMeshLayerBase::LeaveHierarchyAndReceiver()
{
    // The layer leaves the hierarchy that is current now, so that one must still be the hierarchy
    // it was inserted into.
    if (GetFlags() & kBoundedRegistered)
        if (CSpacialHeirarchy* hierarchy = CSpacialHeirarchy::GetCurrent())
            hierarchy->Remove(this);
    if (m_pReceiver)
        m_pReceiver->RemoveMeshLayer(this);
    // With the pointer cleared, a second call, as when the base destructor follows a derived one,
    // does not go to the receiver again.
    m_pReceiver = nullptr;
}

void CMeshLayerBase::Clear()
{
    LeaveHierarchyAndReceiver();
}

// ---------------------------------------------------------------------------
// CMeshLayer

CMeshLayer::CMeshLayer() : m_LayerId(++g_NextLayerId) {}

CMeshLayer::~CMeshLayer()
{
    // Leaving happens here as well as in the base destructor, because by then the object counts as
    // a plain base object and its overridden methods no longer apply.
    LeaveHierarchyAndReceiver();
}

void CMeshLayer::Clear()
{
    CMeshLayerBase::Clear();
    m_pTerrain = nullptr;
    m_pMaterial = nullptr;
    EmptyKeepingSmallStorage(m_Strips);
    EmptyKeepingSmallStorage(m_Vertices);
    m_Faces.clear();
}

void CMeshLayer::Init(CMeshInstance* receiver, ITerrainSurface* terrain, CMaterial* material,
                      float scale, float extent)
{
    // Layers are reused, so the old receiver has to let go of this one before m_pReceiver is
    // overwritten.
    Clear();
    m_pReceiver = receiver;
    // A receiver takes precedence, and at most one of the two pointers is set; later code tells
    // mesh layers from terrain layers by the receiver alone.
    m_pTerrain = receiver ? nullptr : terrain;
    m_TexelScale = scale;
    m_Extent = extent;
    m_pMaterial = material;
    m_ProjectionDirection = {0.0f, 0.0f, 0.0f};
    // The blend state is changed on the caller's material itself, so whatever else draws with that
    // material sees it too.
    if (material && (material->m_RenderFlags & CMaterial::kBlendModeMask) != 0x200)
        material->SetBlendState(0x200, 0, 0, true);
    // The lightmaps are the root's; the receiver may be any node of its tree.
    const CMeshInstance* root = receiver && receiver->m_pRoot ? receiver->m_pRoot : receiver;
    // The tests run from left to right, and the first one keeps the null root of a terrain layer
    // from being used.
    m_bOnFaces = receiver && receiver->HasLightmapUVs() && !root->m_LightmapMaterials.empty();
    if (receiver)
    {
        receiver->AddMeshLayer(this);
        SetFlagBits(kBoundedDrawAtOnce, true);
    }
    else
        SetFlagBits(kBoundedDrawAtOnce, false);
}

void CMeshLayer::Render(CRenderContext& context)
{
    // The pass number is what IsCurrent compares for a registered layer. A layer with a receiver
    // is just stamped here, not drawn; a terrain layer has nobody to draw it and does so itself.
    m_FrameStamp = context.m_PassCounter;
    if (!m_pReceiver)
        Draw(context);
}

bool CMeshLayer::IsCurrent(const CRenderContext* context) const
{
    // A layer tied to one context is not current in another. Beyond that, a registered layer is
    // current if Render reached it in this pass, and an unregistered one always is.
    if (m_pContext && m_pContext != context)
        return false;
    if (GetFlags() & kBoundedRegistered)
        return context && m_FrameStamp == context->m_PassCounter;
    return true;
}

float CMeshLayer::GetOpacityFactor() const
{
    return m_OpacityFactor * (m_pReceiver ? m_pReceiver->GetOpacity() : 1.0f);
}

void CMeshLayer::Draw(CRenderContext& context)
{
    CRasterizerInterface* rasterizer = context.GetRasterizer();
    // Terrain layers always go out as quads, and so do mesh layers when the rasterizer transforms
    // in hardware. The remaining mesh layers, including those without a rasterizer, are left to
    // the context.
    if (!m_pReceiver || (rasterizer && rasterizer->HasHardwareTransform()))
        RenderAsQuads(context);
    else
        context.DrawMeshLayer(this);
}

CBox CMeshLayer::ComputeBounds()
{
    CBox box;
    // On lightmapped faces the stored positions are relative to a triangle's edges, not points in
    // space, so no real box can be made from them. A small box at the origin is returned instead,
    // as for an empty layer.
    if (m_bOnFaces || m_Vertices.empty())
    {
        box.FromCentreAndRadius({0.0f, 0.0f, 0.0f}, 0.1f);
        return box;
    }
    const CXForm world = ReceiverWorld(m_pReceiver);
    const CVector3 first = world.TransformPoint(m_Vertices[0].m_Position);
    box.FromCorners(first, first);
    for (const Vertex& vertex : m_Vertices)
        box.AddPoint(world.TransformPoint(vertex.m_Position));
    return box;
}

float CMeshLayer::GetBiasFraction() const
{
    // The function works on a copy, so the id stays as it is and each call starts from the same
    // seed. The depth bias of a layer thus does not change from frame to frame.
    uint32_t state = m_LayerId;
    return SeededRandFraction(state);
}

// Turns the listed faces into clipped, textured polygons and appends them to the layer. The work
// is done in world space: corners are transformed, faces outside the volume or turned away are
// dropped, the rest are clipped and projected. The result is stored in the receiver's local space,
// or relative to the triangle's edges on lightmapped faces, so that it follows the receiver when
// it moves.
void CMeshLayer::AddPolygonsFromProjection(const CCameraView& view, CColor colour,
                                           CColor fadeColour, const std::vector<uint32_t>& faces)
{
    const CPolyhedron* volume = view.GetFrustumPolyhedron();
    if (!volume || (!m_pReceiver && !m_pTerrain))
        return;
    const CVector3 forward = view.m_XForm.Row(0);
    m_ProjectionDirection = forward;
    const CMatrix4& texture = view.GetTextureProjectionMatrix();
    const CXForm world = ReceiverWorld(m_pReceiver);
    CXForm inverse = world;
    inverse.Invert();
    const CBox& volumeBox = volume->GetBounds();

    // One allocation for the usual fill: most faces give a triangle or a
    // quadrilateral.
    m_Vertices.reserve(m_Vertices.size() + faces.size() * 4);
    m_Strips.reserve(m_Strips.size() + faces.size());
    // The scratch vector is shared by all layers and keeps its storage between calls, so two calls
    // must not overlap.
    static std::vector<CVector3> points;
    for (uint32_t face : faces)
    {
        CVector3 corners[3];
        bool twoSided = false;
        if (m_pReceiver)
        {
            CMaterial* material = m_pReceiver->GetFaceMaterial(int32_t(face));
            if (material && (material->m_MaterialFlags & kNoReceiveMaterialFlags))
                continue;
            twoSided = material && (material->m_MaterialFlags & CMaterial::kTwoSided);
            if (!GetFaceCorners(*m_pReceiver, face, corners, m_bOnFaces))
                continue;
            for (CVector3& corner : corners)
                corner = world.TransformPoint(corner);
        }
        else if (!GetPatchFaceCorners(*m_pTerrain, face, corners))
            continue;

        CBox faceBox;
        faceBox.FromTriangle(corners[0], corners[1], corners[2]);
        // The box test is cheap and comes before the normal and the clipping, which cost more.
        if (!faceBox.Overlaps(volumeBox))
            continue;

        CVector3 normal = Vec3Cross(corners[2] - corners[0], corners[1] - corners[0]);
        const float length = Vec3ApproxLength(normal);
        // A degenerate triangle keeps its nearly zero normal instead of being divided by nothing.
        // Its facing value is then close to 0, and the test below drops it.
        normal = normal * (1.0f / (length < 0.000001f ? 1.0f : length));
        float facing = Vec3Dot(normal, forward);
        // Either side of a two-sided face may receive, so its facing value is made negative
        // whichever way it points.
        if (twoSided)
            facing = -std::fabs(facing);
        // A value of -1 means the face looks straight back along the projection. Faces at -0.1 or
        // above are turned away or nearly edge-on, where the picture would be smeared, and are
        // skipped.
        if (facing >= -0.1f)
            continue;
        // Fades the layer in between the two limits instead of letting it appear suddenly: a
        // facing of -0.15 gives (-0.05) / -0.1 = 0.5, and -0.2 or less gives 1.
        const float weight = facing >= -0.2f ? (facing + 0.1f) / -0.1f : 1.0f;

        points.assign(corners, corners + 3);
        // A triangle inside every plane is its own clipped polygon.
        static const std::vector<int> kWhole = {0, 1, 2};
        const std::vector<int>& clipped =
            IsTriangleInside(*volume, corners) ? kWhole : ClipPolygonByPolyhedron(*volume, points);
        // Fewer than three corners means the clipping left no area, although the boxes overlapped.
        if (clipped.size() < 3)
            continue;

        COrientation edgeBasis;
        if (m_bOnFaces)
            edgeBasis = BuildTriangleEdgeBasis(corners[0], corners[1], corners[2]);
        const int32_t first = int32_t(m_Vertices.size());
        // The indices are walked backwards, so the stored polygon runs the opposite way round to
        // the clipped one.
        for (size_t i = clipped.size(); i-- > 0;)
        {
            const CVector3& point = points[size_t(clipped[i])];
            // A layer outside the hierarchy grows its box as points arrive, starting afresh at the
            // first vertex so that no box from an earlier use is carried over. For registered
            // layers CreateLayersFromProjection sets the box once all polygons are made.
            if (!(GetFlags() & kBoundedRegistered))
            {
                CBox bounds = GetBounds();
                if (m_Vertices.empty())
                    bounds.FromCorners(point, point);
                else
                    bounds.AddPoint(point);
                SetBounds(bounds);
            }
            CVector4 projected;
            CVector4{point.x, point.y, point.z, 1.0f}.TransformByMatrix4(texture, projected);
            // A zero w cannot be divided by; the coordinates are then kept undivided.
            if (projected.w != 0.0f)
            {
                const float inv = 1.0f / projected.w;
                projected.x *= inv;
                projected.y *= inv;
                projected.z *= inv;
            }
            Vertex vertex;
            vertex.m_U = projected.x;
            vertex.m_V = projected.y;
            // At full weight the fade is the projected depth, and at weight 0 it is 1, the full
            // fade colour. Depth 0.5 at weight 0.5 gives 0.5 * (0.5 - 1) + 1 = 0.75.
            vertex.m_Fade = weight * (projected.z - 1.0f) + 1.0f;
            CColor tinted = colour;
            tinted.Lerp(fadeColour, vertex.m_Fade);
            vertex.m_Colour = tinted.GetWord();
            vertex.m_Word = face;
            // Lightmapped faces store the offset from corner 0 turned into the triangle's edge
            // basis; RenderAsQuads turns it back into a point with the same three corners.
            vertex.m_Position = m_bOnFaces ? edgeBasis.RotateVector(point - corners[0])
                                           : inverse.TransformPoint(point);
            m_Vertices.push_back(vertex);
        }
        // The end index is one past the strip's last vertex, and the face number is kept so that
        // drawing can fetch its corners again.
        m_Strips.push_back({first, int32_t(m_Vertices.size()), face});
    }
}

void CMeshLayer::RenderAsQuads(CRenderContext& context)
{
    const float fade = GetOpacityFactor();
    // Written this way round, the test also rejects a fade that is not a number.
    if (!(fade > 0.0f) || m_Strips.empty())
        return;
    const float r = GetBiasFraction();
    const bool orthographic = context.GetCamera().IsOrthographic();
    // The bias is a fraction of the distance to the camera. In perspective it runs from 0.0015 at
    // r = 0 to 0.002 at r = 1, and differing values of r keep overlapping layers from fighting for
    // the same depth.
    const float bias = orthographic ? r * 0.0001f + 0.001f : r * 0.0005f + 0.0015f;
    const float a = orthographic ? 0.0f : 0.005f;
    const float b = orthographic ? 0.0f : 0.04f;
    const CVector3 camera = context.GetCamera().m_XForm.position;
    const CXForm world = ReceiverWorld(m_pReceiver);
    // The quads are given in world space.
    context.SetWorldTransform(nullptr);

    std::vector<CQuadVertex> polygon;
    for (const Strip& strip : m_Strips)
    {
        // The range is limited to the vertices that exist, and what is left must still form a
        // triangle.
        const int32_t first = std::max(strip.m_First, 0);
        const int32_t end = std::min(strip.m_End, int32_t(m_Vertices.size()));
        const int32_t n = end - first;
        if (n < 3)
            continue;
        CVector3 corners[3];
        const bool onFaces =
            m_bOnFaces && m_pReceiver && GetFaceCorners(*m_pReceiver, strip.m_Face, corners, true);
        polygon.clear();
        for (int32_t i = first; i < end; ++i)
        {
            const Vertex& vertex = m_Vertices[size_t(i)];
            const CVector3 local =
                onFaces ? PointOnTriangleFromParams({vertex.m_Position.x, vertex.m_Position.y},
                                                    corners[0], corners[1], corners[2])
                        : vertex.m_Position;
            const CVector3 position = world.TransformPoint(local);
            const CVector3 toCamera = camera - position;
            // The extra pull of 0.005 fades out with the squared distance: at 2.5 units t is 6.25
            // * 0.04 = 0.25 and s is 0.00375 plus the bias, and from 5 units on the bias alone
            // remains. An orthographic camera has a and b at zero and uses just the bias.
            const float t = std::clamp(Vec3Dot(toCamera, toCamera) * b, 0.0f, 1.0f);
            const float s = (1.0f - t) * a + bias;
            // Moving the point towards the camera puts the layer in front of the surface it
            // covers. In perspective the point slides along its own line of sight, so its place on
            // the screen stays the same.
            const CVector3 drawn = position + toCamera * s;
            const float alpha =
                std::clamp(float(vertex.m_Colour >> 24) / 255.0f * fade * 255.0f, 0.0f, 255.0f);
            // The colour is scaled down for the current light mode at drawing time, so the stored
            // vertices stay valid when the mode changes.
            const uint32_t colour = g_GlobalLightModulate.m_ScaleDown(
                (vertex.m_Colour & 0x00FFFFFFu) | uint32_t(alpha) << 24);
            polygon.push_back({drawn.x, drawn.y, drawn.z, colour, vertex.m_U, vertex.m_V,
                               vertex.m_U, vertex.m_V});
        }
        // Draws the polygon as a fan of quads around its first vertex, two triangles at a time.
        // Five vertices give 0 1 2 3 and 0 3 4 4: the repeated last index closes an odd triangle
        // with an empty one.
        for (int32_t start = 0; start + 2 < n; start += 2)
        {
            CQuadVertex quad[4];
            quad[0] = polygon[0];
            for (int32_t k = 1; k < 4; ++k)
                quad[k] = polygon[size_t(std::min(start + k, n - 1))];
            context.DrawQuad(quad, m_pMaterial, nullptr, true);
        }
    }
}

// ---------------------------------------------------------------------------
// CGPUMeshLayer

CGPUMeshLayer::CGPUMeshLayer()
{
    m_ViewTextureMatrix.SetIdentity();
    m_CachedProjection.SetIdentity();
}

CGPUMeshLayer::~CGPUMeshLayer()
{
    // The layer is a child of its receiver as well as an entry in its layer list, and both ties
    // have to be cut.
    DetachFromParent();
    LeaveHierarchyAndReceiver();
}

bool CGPUMeshLayer::CanDraw(CRasterizerInterface* rasterizer)
{
    return rasterizer && rasterizer->HasHardwareTransform() && rasterizer->GetCapability(12);
}

void CGPUMeshLayer::Clear()
{
    CMeshLayerBase::Clear();
    m_Sections.clear();
    m_bSelectSections = false;
    DetachFromParent();
}

void CGPUMeshLayer::Init(CMeshInstance* receiver, CMaterial* material, CMaterial* ramp,
                         CColor colour)
{
    // Clearing comes first so that a reused layer is detached from its old receiver while the
    // pointer to it is still known.
    Clear();
    m_pReceiver = receiver;
    CXForm identity;
    identity.SetIdentity();
    SetLocalMatrix(identity);
    // Attached with an identity transform, the layer takes the receiver's place in the world and
    // follows it. It joins the receiver's layer list later, in FinishSections.
    if (receiver)
        receiver->AddChild(this, &identity);
    m_ViewTextureMatrix.SetIdentity();
    m_bProjectionValid = false;
    m_pMaterial = material;
    m_pRamp = ramp;
    m_bSelectSections = false;
    SetTint(colour);
    SetSource(receiver ? receiver->m_pSource : nullptr);
    m_pCurrentLOD = receiver ? receiver->m_pCurrentLOD : nullptr;
}

void CGPUMeshLayer::SetTint(CColor colour)
{
    m_Colour[0] = float(colour.r) / 255.0f;
    m_Colour[1] = float(colour.g) / 255.0f;
    m_Colour[2] = float(colour.b) / 255.0f;
    m_Colour[3] = float(colour.a) / 255.0f;
}

void CGPUMeshLayer::SetViewTextureMatrix(const CMatrix4& matrix)
{
    m_ViewTextureMatrix = matrix;
    // The cached product was made with the old matrix, and GetPassMatrix would go on returning it
    // as long as the world transform stayed the same.
    m_bProjectionValid = false;
}

// Completes a layer once its sections have been gathered: they are put in ascending order, and the
// layer is entered with its receiver. Sections added afterwards would be out of order.
void CGPUMeshLayer::FinishSections()
{
    if (m_bSelectSections)
        std::sort(m_Sections.begin(), m_Sections.end());
    if (m_pReceiver)
    {
        m_pReceiver->AddMeshLayer(this);
        SetFlagBits(kBoundedDrawAtOnce, true);
    }
    else
        SetFlagBits(kBoundedDrawAtOnce, false);
}

void CGPUMeshLayer::Draw(CRenderContext& context)
{
    // A receiver whose source has no projected variant (it is drawn on the
    // processor) takes no hardware layer.
    if (!m_pSource || !m_pSource->GetShaderForPass(GetShaderPassKind()))
        return;
    context.RenderInstance(this, 3);
}

int32_t CGPUMeshLayer::GetBatchCount()
{
    // With section selection the batches are the chosen sections; without it they are all those of
    // the receiver.
    if (m_bSelectSections)
        return int32_t(m_Sections.size());
    return m_pReceiver ? m_pReceiver->GetBatchCount() : 0;
}

int32_t CGPUMeshLayer::GetBatch(int32_t index)
{
    // A negative index becomes a very large unsigned one, so this single comparison rejects it as
    // well.
    if (m_bSelectSections)
        return size_t(index) < m_Sections.size() ? int32_t(m_Sections[size_t(index)]) : 0;
    return m_pReceiver ? m_pReceiver->GetBatch(index) : index;
}

CMaterial* CGPUMeshLayer::GetBatchMaterial(int32_t batch)
{
    return m_pReceiver ? m_pReceiver->GetBatchMaterial(batch) : nullptr;
}

CMaterial* CGPUMeshLayer::GetPassMaterial(int32_t batch, int32_t kind)
{
    // The two projection channels get the layer's own materials. Other channels ask the receiver,
    // so the layer sees the same surface textures as the mesh below it.
    if (kind == kProjectedChannel)
        return m_pMaterial;
    if (kind == kRampChannel)
        return m_pRamp;
    return m_pReceiver ? m_pReceiver->GetPassMaterial(batch, kind) : nullptr;
}

bool CGPUMeshLayer::GetPassMatrix(int32_t batch, int32_t kind, CMatrix4& out)
{
    if (kind == kProjectedChannel || kind == kRampChannel)
    {
        const CMatrix4 world = GetWorldXForm().GetMatrix4();
        // The product is rebuilt when the layer has moved or the projection was replaced.
        // Comparing bytes can at worst cause a needless rebuild, for instance when 0 turns into
        // -0.
        if (!m_bProjectionValid || std::memcmp(world.m, m_CachedWorld.m, sizeof(world.m)) != 0)
        {
            MultiplyMatrix4x4(world, m_CachedProjection, m_ViewTextureMatrix);
            m_CachedWorld = world;
            m_bProjectionValid = true;
        }
        out = m_CachedProjection;
        return true;
    }
    return m_pReceiver ? m_pReceiver->GetPassMatrix(batch, kind, out) : false;
}

bool CGPUMeshLayer::GetTextureGenMatrix(int32_t textureSet, CMatrix4& out)
{
    return textureSet == kProjectedChannel && GetPassMatrix(0, kProjectedChannel, out);
}

// ---------------------------------------------------------------------------
// Builders

namespace
{
float ViewExtent(const CCameraView& view)
{
    // The width covered by the view: an orthographic view has a fixed one, a perspective view is
    // measured at its far plane, so a far distance of 100 with a half-angle tangent of 0.5 gives
    // 100.
    return view.IsOrthographic() ? view.GetOrthographicWidth()
                                 : view.m_Far * view.GetTanHalfFov() * 2.0f;
}

// The list's layer at index as the wanted kind, made (or remade) when the
// entry is missing or of the other kind.
template <class Layer>
Layer* TakeLayer(std::vector<CMeshLayerBase*>& layers, size_t index)
{
    // Callers count the index up from 0, so it is at most the size of the list, and appending puts
    // the new layer exactly at that index. The list owns its layers, hence the delete when one of
    // the other kind is replaced.
    if (index < layers.size())
    {
        if (auto* layer = dynamic_cast<Layer*>(layers[index]))
            return layer;
        delete layers[index];
        layers[index] = new Layer();
        return static_cast<Layer*>(layers[index]);
    }
    auto* layer = new Layer();
    layers.push_back(layer);
    return layer;
}

void DropLayersFrom(std::vector<CMeshLayerBase*>& layers, size_t used)
{
    // The layers are deleted before the list is shortened, since it holds plain pointers and
    // resizing frees nothing.
    for (size_t i = used; i < layers.size(); ++i)
        delete layers[i];
    layers.resize(std::min(used, layers.size()));
}
} // namespace

void CreateLayersFromProjection(const CCameraView& view, IShadowReceiverSource* source,
                                uint32_t mask, CMaterial* material, CColor colour,
                                CColor fadeColour, float scale,
                                std::vector<CMeshLayerBase*>& layers, bool registerLayers,
                                CSpacialHeirarchy* hierarchy)
{
    const CPolyhedron* volume = view.GetFrustumPolyhedron();
    size_t used = 0;
    if (volume && source)
    {
        const float extent = ViewExtent(view);
        // Scratch reused by every call (main thread only).
        static std::vector<IShadowReceiverSource::Face> faces;
        faces.clear();
        source->CollectReceiverFaces(volume->GetBounds(), mask, faces);
        std::vector<CMeshLayer*> made;
        for (const IShadowReceiverSource::Face& face : faces)
        {
            CMeshLayer* layer = nullptr;
            // Faces of the same instance or terrain share a layer. Just the layers made in this
            // call are searched, because older ones in the list may still name a receiver from
            // their last use.
            for (CMeshLayer* candidate : made)
                if (face.m_pInstance
                        ? candidate->m_pReceiver == face.m_pInstance
                        : (!candidate->m_pReceiver && candidate->m_pTerrain == face.m_pTerrain))
                {
                    layer = candidate;
                    break;
                }
            if (!layer)
            {
                layer = TakeLayer<CMeshLayer>(layers, used++);
                layer->Init(face.m_pInstance, face.m_pTerrain, material, scale, extent);
                made.push_back(layer);
                // Terrain layers alone are put in the hierarchy; mesh layers are reached through
                // their receiver.
                if (face.m_bTerrain && registerLayers && hierarchy)
                {
                    // The layer needs some box to be inserted with, but its polygons do not exist
                    // yet. This small one at the view's position holds the place until the real
                    // bounds are computed below.
                    CBox bounds;
                    bounds.FromCentreAndRadius(view.m_XForm.position, 0.1f);
                    layer->SetBounds(bounds);
                    hierarchy->Insert(layer, true);
                }
            }
            layer->m_Faces.push_back(face.m_Face);
        }
        for (CMeshLayer* layer : made)
        {
            layer->AddPolygonsFromProjection(view, colour, fadeColour, layer->m_Faces);
            if (layer->m_Vertices.size() > kLargeLayer || layer->m_Strips.size() > kLargeLayer)
                DebugPrintf("AddPolygonsFromProjection: Large Vert Count - %d!\n",
                            int(layer->m_Vertices.size()));
            // A registered layer without polygons keeps its small placeholder box.
            if ((layer->GetFlags() & kBoundedRegistered) && !layer->m_Strips.empty())
                layer->SetBounds(layer->ComputeBounds());
        }
    }
    if (layers.size() > kManyLayers)
        DebugPrintf("AddPolygonsFromProjection: Large Layer Count - %d!\n", int(layers.size()));
    // This also runs without a volume or source; nothing was used then, and the whole list is
    // deleted.
    DropLayersFrom(layers, used);
}

void CreateGPULayersFromProjection(const CCameraView& view, CSpacialHeirarchy* hierarchy,
                                   CMaterial* material, CColor colour, CMaterial* ramp,
                                   std::vector<CMeshLayerBase*>& layers, uint32_t mask,
                                   CMeshInstance* excluded, bool registerLayers)
{
    const CPolyhedron* volume = view.GetFrustumPolyhedron();
    size_t used = 0;
    if (volume && hierarchy)
    {
        CSpacialHeirarchy::ObjectList found;
        hierarchy->QueryPolyhedron(*volume, &found, mask);
        for (CBoundedObject* object : found)
        {
            // An object flagged for drawing at once may be a mesh section, and then just that
            // section receives. For other objects the owning instance is taken whole.
            auto* section = (object->GetFlags() & kBoundedDrawAtOnce)
                                ? dynamic_cast<CMeshSection*>(object)
                                : nullptr;
            CMeshInstance* instance = section ? section->m_pInstance : object->GetOwner();
            if (!instance || instance == excluded)
                continue;
            CGPUMeshLayer* existing = nullptr;
            // The entries below the used count were all taken as hardware layers in this call,
            // which is what makes the static cast valid.
            for (size_t i = 0; i < used; ++i)
            {
                auto* layer = static_cast<CGPUMeshLayer*>(layers[i]);
                if (layer->m_pReceiver == instance)
                {
                    existing = layer;
                    break;
                }
            }
            if (existing)
            {
                // A layer draws either chosen sections or the whole receiver. When both kinds turn
                // up for one instance, the layer stays as it was first made and a message is
                // printed.
                if (!existing->m_bSelectSections)
                    DebugPrintf("CMeshLayer::Waring! Mixed Section Select and Whole Meshes 1!\n");
                else if (!section)
                    DebugPrintf("CMeshLayer::Waring! Mixed Section Select and Whole Meshes 2!\n");
                else
                {
                    existing->m_Sections.push_back(uint32_t(section->m_Section));
                    CBox bounds = existing->GetBounds();
                    bounds.AddBox(object->GetBounds());
                    existing->SetBounds(bounds);
                }
                continue;
            }
            std::vector<CMeshInstance*> targets;
            if (section)
                targets.push_back(instance);
            else
                instance->CollectNodesByName("", targets, false);
            // A whole instance can yield several nodes, and each gets a layer of its own, taken
            // from last to first.
            for (size_t t = targets.size(); t-- > 0;)
            {
                auto* layer = TakeLayer<CGPUMeshLayer>(layers, used++);
                // Init empties the layer and resets its matrix, so the matrix, box and sections
                // have to be set after it.
                layer->Init(targets[t], material, ramp, colour);
                layer->SetViewTextureMatrix(view.GetTextureProjectionMatrix());
                layer->SetBounds(object->GetBounds());
                if (section)
                {
                    layer->m_bSelectSections = true;
                    layer->m_Sections.push_back(uint32_t(section->m_Section));
                }
            }
        }
        const CBox& volumeBox = volume->GetBounds();
        for (size_t i = 0; i < used; ++i)
        {
            auto* layer = static_cast<CGPUMeshLayer*>(layers[i]);
            CBox clipped;
            // The box is cut down to the part the projection can reach; if the two do not overlap,
            // it stays unchanged.
            if (layer->GetBounds().Intersect(volumeBox, clipped))
                layer->SetBounds(clipped);
            // Finishing waits until all found objects have been handled, because a later one may
            // still add a section to an earlier layer.
            layer->FinishSections();
            // Layers with chosen sections alone enter the hierarchy; whole-mesh layers depend on
            // their receiver for drawing.
            if (layer->m_bSelectSections && registerLayers)
                hierarchy->Insert(layer, true);
        }
    }
    if (layers.size() > kManyLayers)
        DebugPrintf("CGPUMeshLayer: Large Layer Count - %d!\n", int(layers.size()));
    DropLayersFrom(layers, used);
}

void ReleaseMeshLayerPool()
{
    for (CMeshLayerBase* layer : g_SpareLayers)
        delete layer;
    g_SpareLayers.clear();
}
