#include "core/math/Color.h"
#include "core/math/Geometry.h"
#include "core/math/Vector2.h"
#include "lighting/MeshLayer.h"
#include "lighting/ObjectLighting.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshInstance.h"
#include "mesh/MeshInstanceVertexState.h"
#include "mesh/ShadedMesh.h"
#include "mesh/SkinWeights.h"
#include "mesh/VertexFetchInterface.h"
#include "mesh/XFormNode.h"
#include "render/FogState.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// A copy that may be empty, from or to a buffer not yet allocated.
void CopyBytes(void* to, const void* from, size_t bytes)
{
    if (bytes > 0)
        std::memcpy(to, from, bytes);
}

// A direction carried by the linear part of a matrix.
CVector3 TransformDirection(const CMatrix4& m, const CVector3& d)
{
    return {d.x * m.m[0][0] + d.y * m.m[1][0] + d.z * m.m[2][0],
            d.x * m.m[0][1] + d.y * m.m[1][1] + d.z * m.m[2][1],
            d.x * m.m[0][2] + d.y * m.m[1][2] + d.z * m.m[2][2]};
}

CMatrix4 WorldMatrixOf(const CXForm& world)
{
    CMatrix4 matrix;
    matrix.FromXForm(world.orientation, world.position);
    return matrix;
}

// Whether two values hold the same bits.
template <class T>
bool SameBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The instance's render vector in its own space: a scaled chain keeps the
// length the transformation gives it.
CVector3 LocalRenderVector(const CMatrix4& toLocal, const CVector3& renderVector, bool scaled)
{
    CVector3 local = TransformDirection(toLocal, renderVector);
    if (!scaled)
        local.NormalizeOrKeep();
    return local;
}

// Runs of more faces than this are computed at every draw; so are the
// calls of an instance draw past the first few.
constexpr size_t kMostKeptFaces = 256;
constexpr uint32_t kMostKeptCalls = 8;

// The values of fixed size that decide a kept draw, in the order the key
// holds them. The transformation into the view, the camera in the
// instance's space and the projection are held as the stamps of the values
// they were made from (see
// CRenderContext::m_LocalSpaceStamps), the texture matrix as the six values
// that move coordinates. Every member is a whole number of words, so no byte
// of the record is padding.
struct KeyFixed
{
    const void* pointers[9];
    size_t positions;
    CVector3 renderVector;
    uint32_t stamps[3];
    uint32_t flags;
    float textureRows[6];
    uint32_t switches;
};
static_assert(sizeof(KeyFixed) == sizeof(KeyFixed::pointers) + sizeof(size_t) + sizeof(CVector3) +
                                      sizeof(KeyFixed::stamps) + sizeof(uint32_t) +
                                      sizeof(KeyFixed::textureRows) + sizeof(uint32_t),
              "the key's fixed record has padding");
static_assert(sizeof(KeyFixed) % sizeof(uint32_t) == 0,
              "the face numbers after the key's fixed record start on a word");

// The key of a draw: the fixed record, then each run's size and face numbers
// (`faces` in all).
template <class Runs>
void WriteKey(std::vector<uint8_t>& key, const KeyFixed& fixed, const Runs& runs, int32_t faceCount,
              size_t faces)
{
    key.resize(sizeof(fixed) + sizeof(int32_t) * (size_t(runs.Count()) + faces));
    std::memcpy(key.data(), &fixed, sizeof(fixed));
    uint8_t* out = key.data() + sizeof(fixed);
    for (int32_t r = 0; r < runs.Count(); ++r)
    {
        const int32_t size = std::max(runs.Size(r, faceCount), 0);
        std::memcpy(out, &size, sizeof(size));
        out += sizeof(size);
        for (int32_t i = 0; i < size; ++i, out += sizeof(int32_t))
        {
            const int32_t face = runs.Face(r, i);
            std::memcpy(out, &face, sizeof(face));
        }
    }
}

// Whether the `keySize` bytes at `key` are the key WriteKey would write,
// read in place.
template <class Runs>
bool KeyHolds(const uint8_t* key, size_t keySize, const KeyFixed& fixed, const Runs& runs,
              int32_t faceCount, size_t faces)
{
    if (keySize != sizeof(fixed) + sizeof(int32_t) * (size_t(runs.Count()) + faces) ||
        std::memcmp(key, &fixed, sizeof(fixed)) != 0)
        return false;
    const uint8_t* in = key + sizeof(fixed);
    for (int32_t r = 0; r < runs.Count(); ++r)
    {
        const int32_t size = std::max(runs.Size(r, faceCount), 0);
        int32_t held = 0;
        std::memcpy(&held, in, sizeof(held));
        in += sizeof(held);
        if (held != size)
            return false;
        for (int32_t i = 0; i < size; ++i, in += sizeof(int32_t))
        {
            std::memcpy(&held, in, sizeof(held));
            if (held != runs.Face(r, i))
                return false;
        }
    }
    return true;
}

// The per-vertex record sized for the geometry; new corners start white.
void SizeVertexState(CMeshInstanceVertexState& state, CMeshGeometry& geometry)
{
    const size_t vertices = size_t(std::max(geometry.GetVertexCount(), 0));
    const size_t corners = size_t(std::max(geometry.GetFaceCount(), 0)) * 3;
    const size_t normals = size_t(std::max(geometry.GetNormalCount(), 0));
    if (state.m_Vertices.size() < vertices)
        state.m_Vertices.resize(vertices);
    if (state.m_CornerColours.size() < corners)
        state.m_CornerColours.resize(corners, kWhite);
    if (state.m_NormalStamps.size() < normals)
        state.m_NormalStamps.resize(normals, -3.4028235e38f);
}

// The faces DrawMeshFaces walks, run by run: the ranges [first, end) cut to
// the geometry, or lists of face numbers.
struct RangeRuns
{
    const CRenderContext::FaceRange* ranges;
    int32_t count;
    int32_t Count() const { return count; }
    int32_t FirstFace() const { return ranges[0].first; }
    int32_t Start(int32_t r) const { return std::max(ranges[r].first, 0); }
    int32_t Size(int32_t r, int32_t faceCount) const
    {
        return std::max(std::min(ranges[r].end, faceCount) - Start(r), 0);
    }
    int32_t Face(int32_t r, int32_t i) const { return Start(r) + i; }
};

struct ListRuns
{
    const CRenderContext::FaceList* lists;
    int32_t count;
    int32_t Count() const { return count; }
    int32_t FirstFace() const
    {
        return lists[0].faces && lists[0].count > 0 ? int32_t(lists[0].faces[0]) : 0;
    }
    int32_t Size(int32_t r, int32_t) const { return lists[r].faces ? lists[r].count : 0; }
    // A number too large for a face index turns negative and is skipped.
    int32_t Face(int32_t r, int32_t i) const { return int32_t(lists[r].faces[i]); }
};
} // namespace

void CRenderContext::BeginInstance(CMeshInstance* instance)
{
    if (!instance)
        return;
    instance->UpdateWorldMatrix();
    // The instance stamp is taken when a draw first needs it (InstanceStamp):
    // a draw served from what it kept needs none.
    m_InstanceStamp = 0;
    m_InstanceCall = 0;
    m_bInstanceLightingPrepared = 0;

    // The camera's place and the view matrix stand or change together, under
    // the view's stamp (see m_ViewStamp); a context not given a camera yet
    // takes a fresh one at every instance.
    const uint32_t view = m_bViewMatrixKept ? m_ViewStamp : NextStamp();
    m_LocalSpaceStamps[1] = view;
    const CXForm& world = instance->GetWorldXForm();
    const CVector3& renderVector = instance->m_RenderVector;
    const bool scaled = (instance->m_Flags & CXFormNode::kLocalScaled) != 0;
    CMeshInstanceVertexState* state = instance->m_pVertexState.get();
    // What the instance's vertex state kept serves while the world transform
    // and the view are those it was made for: an instance that stands still
    // under a still camera (every frame of a still menu) computes nothing.
    const bool worldKept = state && state->m_bInverseKept && SameBits(state->m_InverseOf, world);
    if (worldKept && state->m_LocalSpaceView == view)
    {
        m_InstanceToView = state->m_ToView;
        m_LocalCameraPosition = state->m_LocalCamera[0];
        m_LocalCameraForward = state->m_LocalCamera[1];
        m_LocalSpaceStamps[0] = state->m_InverseStamp;
    }
    else
    {
        const CMatrix4 worldMatrix = WorldMatrixOf(world);
        MultiplyMatrix4x4(worldMatrix, m_InstanceToView, m_ViewMatrix);
        // The inverse is made again only for a world transform that
        // changed, and stamped anew then (one of no vertex state, never
        // kept, at every instance).
        static thread_local CMatrix4 scratch;
        CMatrix4& toLocal = state ? state->m_InverseWorld : scratch;
        if (!worldKept)
        {
            toLocal = worldMatrix;
            if (!toLocal.Invert(1e-12))
                toLocal.SetIdentity();
            const uint32_t stamp = NextStamp();
            if (state)
            {
                state->m_InverseOf = world;
                state->m_bInverseKept = true;
                state->m_InverseStamp = stamp;
                state->m_RenderVectorOf = renderVector;
                state->m_bRenderVectorScaled = scaled;
                state->m_LocalRenderVector = LocalRenderVector(toLocal, renderVector, scaled);
            }
            m_LocalSpaceStamps[0] = stamp;
        }
        else
            m_LocalSpaceStamps[0] = state->m_InverseStamp;
        const CXForm& camera = m_pCurrentCamera->m_XForm;
        TransformPointByMatrix4(m_LocalCameraPosition, toLocal, camera.position);
        m_LocalCameraForward = TransformDirection(toLocal, camera.Row(0));
        if (state)
        {
            state->m_LocalSpaceView = view;
            state->m_ToView = m_InstanceToView;
            state->m_LocalCamera[0] = m_LocalCameraPosition;
            state->m_LocalCamera[1] = m_LocalCameraForward;
        }
        else
        {
            m_LocalRenderVector = LocalRenderVector(toLocal, renderVector, scaled);
            return;
        }
    }
    // The render vector follows the inverse and its own value.
    if (!SameBits(state->m_RenderVectorOf, renderVector) || state->m_bRenderVectorScaled != scaled)
    {
        state->m_RenderVectorOf = renderVector;
        state->m_bRenderVectorScaled = scaled;
        state->m_LocalRenderVector = LocalRenderVector(state->m_InverseWorld, renderVector, scaled);
    }
    m_LocalRenderVector = state->m_LocalRenderVector;
}

void CRenderContext::SetInstanceToViewMatrix(const CMatrix4& matrix)
{
    if (SameBits(matrix, m_InstanceToView))
        return;
    m_InstanceToView = matrix;
    m_LocalSpaceStamps[0] = NextStamp();
}

uint32_t CRenderContext::InstanceStamp()
{
    // Taken after every stamp the instance's last draw left, and never 0,
    // which stands for none taken yet.
    while (m_InstanceStamp == 0)
        m_InstanceStamp = NextStamp();
    return m_InstanceStamp;
}

bool CRenderContext::InstanceHasLightmapUVs(const CMeshInstance* instance)
{
    const uint32_t stamp = InstanceStamp();
    if (instance != m_LightmapUVsOf || stamp != m_LightmapUVsStamp)
    {
        m_LightmapUVsOf = instance;
        m_LightmapUVsStamp = stamp;
        m_bLightmapUVs = instance->HasLightmapUVs();
    }
    return m_bLightmapUVs;
}

void CRenderContext::RelightVertex(CMeshInstance* instance, int32_t normal, bool useRenderVector)
{
    CShadedMesh* source = instance ? instance->m_pSourceMesh : nullptr;
    CMeshGeometry* geometry = source ? CMeshGeometry::FromBuffer(source->m_pGeometry) : nullptr;
    CMeshInstanceVertexState* state = instance ? instance->m_pVertexState.get() : nullptr;
    // A corner without a normal has nothing to light.
    if (!geometry || !state || normal < 0 || normal >= geometry->GetNormalCount() ||
        size_t(normal) >= geometry->m_NormalRecords.size())
        return;
    CObjectLighting* lighting = instance->m_pLighting;
    if (lighting && !m_bInstanceLightingPrepared)
    {
        lighting->PrepareLightsForInstance(instance);
        m_bInstanceLightingPrepared = 1;
    }

    CColor colour = kColorOpaqueWhite;
    if (!InstanceHasLightmapUVs(instance))
    {
        const MeshNormalRecord& record = geometry->m_NormalRecords[size_t(normal)];
        CVector3 direction;
        if (useRenderVector)
            direction = m_LocalRenderVector;
        else
            geometry->GetNormal(normal, direction);
        CVector3 point = {0.0f, 0.0f, 0.0f};
        if (record.m_Vertex >= 0 && record.m_Vertex < geometry->GetVertexCount())
            geometry->GetPosition(record.m_Vertex, point);
        // Lit in the instance's own space, where the normals are.
        CVector3 light = {1.0f, 1.0f, 1.0f};
        if (lighting)
            lighting->ComputeLightColour(light, point, direction);
        // Stored in the light multiplier's range, as the rasterizer expects.
        const float scale = g_ColorLightScale;
        light = {light.x * scale * instance->m_Colour[0], light.y * scale * instance->m_Colour[1],
                 light.z * scale * instance->m_Colour[2]};
        colour = ColorFromVector3(light);
    }
    colour.a = uint8_t(std::clamp(instance->m_Colour[3], 0.0f, 1.0f) * 255.0f);

    const uint32_t word = colour.GetWord();
    const MeshNormalRecord& record = geometry->m_NormalRecords[size_t(normal)];
    for (int32_t i = record.m_First; i < record.m_End; ++i)
    {
        if (i < 0 || size_t(i) >= geometry->m_CornerRefs.size())
            break;
        const int32_t ref = geometry->m_CornerRefs[size_t(i)];
        const size_t corner = size_t(ref / 4) * 3 + size_t(ref % 4);
        if (ref >= 0 && ref % 4 < 3 && corner < state->m_CornerColours.size())
            state->m_CornerColours[corner] = word;
    }
}

template <class Runs>
int32_t CRenderContext::DrawMeshFaceRuns(CMeshInstance* instance, const Runs& runs, bool drawNow)
{
    CShadedMesh* source = instance ? instance->m_pSourceMesh : nullptr;
    CMeshGeometry* geometry = source ? CMeshGeometry::FromBuffer(source->m_pGeometry) : nullptr;
    CMeshInstanceVertexState* state = instance ? instance->m_pVertexState.get() : nullptr;
    if (!geometry || !state || runs.Count() <= 0)
        return m_TriangleCount;
    SizeVertexState(*state, *geometry);
    const int32_t faceCount = geometry->GetFaceCount();
    const int32_t vertexCount = geometry->GetVertexCount();

    // Material, texture matrix and lightmap from the first face.
    const int32_t firstFace = std::clamp(runs.FirstFace(), 0, std::max(faceCount - 1, 0));
    const int32_t page = faceCount > 0 ? geometry->GetFaceUVPage(firstFace, 0) : -1;
    CMaterial* material = instance->GetMaterial(page);
    CXForm textureMatrix;
    textureMatrix.SetIdentity();
    if (const CXForm* matrix = material ? instance->GetTextureMatrix(page) : nullptr)
        textureMatrix = *matrix;
    const bool lightmapSet = geometry->HasUVSet(2);
    CMaterial* lightmap = nullptr;
    if (lightmapSet && faceCount > 0 && instance->m_pRoot)
        lightmap =
            instance->m_pRoot->GetRootLightmapMaterial(geometry->GetFaceUVPage(firstFace, 2));

    const bool hasFaceNormals =
        geometry->m_FaceNormals.size() >= size_t(faceCount) && faceCount > 0;
    bool cull = hasFaceNormals;
    if (material)
        cull = (material->m_MaterialFlags & CMaterial::kTwoSided) == 0 && hasFaceNormals &&
               m_pRasterizer && m_pRasterizer->GetCullMode();
    const uint32_t flags = material ? material->m_MaterialFlags : 0;
    // A vertex normal due for its lighting refresh is relit when the
    // material is lit and the instance has lighting, unless its mesh tree has
    // lightmap coordinates (its lightmaps light it). That last question walks
    // the tree: it is asked only once a normal is due.
    const bool lit = (flags & 0x200u) == 0 && instance->m_pLighting;
    const auto relights = [&] { return lit && !InstanceHasLightmapUVs(instance); };
    const bool useRenderVector = (flags & 0x400u) != 0 && (flags & 0x200u) == 0;
    const bool skinned = source->m_pSkeleton && instance->m_ppBones;
    // Skinned vertices take their joints' pose here; the vertex fetch
    // answers the rest pose.
    const CSkinWeights* skin = skinned ? geometry->GetSkinWeightsRecord() : nullptr;
    const bool skinnable = skin && geometry->m_Positions.size() >= size_t(std::max(vertexCount, 0));
    const bool orthographic = m_pCurrentCamera->IsOrthographic();

    // The output is kept from one draw to the next while it depends only on
    // what the key holds: the faces with their material, lightmap, texture
    // matrix and culling, the transformation and projection of the vertices
    // and the camera in the instance's space (as stamps of what they were
    // made from). That is so without fog (every vertex is then wholly
    // visible), user clip planes, skinning or morphing
    // (without a morph record the instance's vertex fetch, rigid or one for
    // joints this draw does not skin, reads the stored positions; the record
    // is asked of the instance, beside the joints, not of the fetch, which
    // would cost a cache line), and with nothing pending before. The
    // geometry's stored data is the loaded mesh's, never changed in place
    // while it is drawn; its arrays' places are in the key.
    // Corner colours are read again at every draw, and a draw that would
    // relight a vertex computes everything; whether a due vertex is relit
    // or only stamped leaves the kept output as it is.
    const uint32_t call = m_InstanceCall++;
    CVertexFetchInterface* fetch = instance->m_pVertexFetch.get();
    CMeshInstanceVertexState::KeptFaces* kept = nullptr;
    bool keyHeld = false;
    if (call < kMostKeptCalls && m_TriangleCount == 0 && m_ScreenVertexCount == 0 &&
        m_ClipPlaneMask == 0 && !(GetFogState() && GetFogState()->IsEnabled()) && !skinned &&
        !state->m_bFaceLists && !instance->m_pMorph)
    {
        // The values of fixed size in one record, laid out without padding
        // (every byte is compared), then each run's size and face numbers.
        // Each member is written in its place: built in a local array and
        // copied over, the array's pieces went to the stack one store at a
        // time and came back as wider loads, which the processor cannot
        // forward from the stores, a stall at every draw.
        KeyFixed fixed;
        fixed.pointers[0] = this;
        fixed.pointers[1] = geometry;
        fixed.pointers[2] = geometry->m_Positions.data();
        fixed.pointers[3] = geometry->m_FaceIndices.data();
        fixed.pointers[4] = geometry->GetUVSet(0);
        fixed.pointers[5] = geometry->GetUVSet(2);
        fixed.pointers[6] = fetch;
        fixed.pointers[7] = material;
        fixed.pointers[8] = lightmap;
        fixed.positions = geometry->m_Positions.size();
        fixed.renderVector = m_LocalRenderVector;
        fixed.stamps[0] = m_LocalSpaceStamps[0];
        fixed.stamps[1] = m_LocalSpaceStamps[1];
        fixed.stamps[2] = m_KeyProjectionStamp;
        fixed.flags = flags;
        const CXForm& t = textureMatrix;
        fixed.textureRows[0] = t.Row(0).x;
        fixed.textureRows[1] = t.Row(0).y;
        fixed.textureRows[2] = t.position.x;
        fixed.textureRows[3] = t.Row(1).x;
        fixed.textureRows[4] = t.Row(1).y;
        fixed.textureRows[5] = t.position.y;
        fixed.switches = uint32_t(orthographic) | uint32_t(cull) << 1 | uint32_t(lit) << 2 |
                         uint32_t(useRenderVector) << 3 | uint32_t(instance->m_bHideAttached) << 4;

        size_t faces = 0;
        for (int32_t r = 0; r < runs.Count(); ++r)
            faces += size_t(std::max(runs.Size(r, faceCount), 0));
        if (faces <= kMostKeptFaces)
        {
            kept = &state->Kept(call);
            // The key is written out only when it differs from the kept one,
            // to be kept in its place after the computation.
            keyHeld = KeyHolds(kept->Key(), kept->m_KeySize, fixed, runs, faceCount, faces);
            if (!keyHeld)
                WriteKey(m_KeptKey, fixed, runs, faceCount, faces);
        }
    }
    // What was kept serves unless a vertex normal it looks at is due for a
    // lighting refresh that relights; one that only stamps is stamped.
    bool fromKept = kept && keyHeld;
    if (fromKept)
    {
        std::vector<float>& stamps = state->m_NormalStamps;
        const float level = state->m_CurrentLevel;
        const uint8_t* normals = kept->NormalBytes();
        const auto normal = [normals](size_t i)
        {
            uint16_t n = 0;
            std::memcpy(&n, normals + i * sizeof(n), sizeof(n));
            return n;
        };
        bool due = false;
        for (size_t i = 0; i < kept->m_Normals; ++i)
            if (stamps[normal(i)] + level <= m_LightingTime)
                due = true;
        // Mostly none is due: the stamps are walked again only for one.
        if (due && relights())
            fromKept = false;
        else if (due)
            for (size_t i = 0; i < kept->m_Normals; ++i)
                if (stamps[normal(i)] + level <= m_LightingTime)
                    stamps[normal(i)] = m_LightingTime;
    }
    // A kept draw drawn now goes to the rasterizer from where it is kept.
    bool keptDrawn = false;
    if (fromKept)
    {
        // The corner colours are read into the kept screen vertices. The
        // arrays are held in locals, as a byte copy may write anywhere and
        // would have them read again.
        const size_t screens = kept->m_Screens;
        CScreenVertex* held = kept->Screens();
        const uint32_t* colours = state->m_CornerColours.data();
        const uint8_t* corners = kept->CornerBytes();
        for (size_t i = 0; i < screens; ++i)
        {
            uint32_t corner = 0;
            std::memcpy(&corner, corners + i * sizeof(corner), sizeof(corner));
            held[i].color = colours[corner];
        }
        const size_t indices = kept->m_Indices;
        keptDrawn = drawNow;
        if (!keptDrawn)
        {
            // Left pending, as a computed draw leaves them.
            if (m_ScreenVertices.size() < screens)
                m_ScreenVertices.resize(screens);
            CopyBytes(m_ScreenVertices.data(), held, screens * sizeof(CScreenVertex));
            m_ScreenVertexCount = int32_t(screens);
            if (m_TriangleIndices.size() < indices)
                m_TriangleIndices.resize(indices);
            CopyBytes(m_TriangleIndices.data(), kept->TriangleBytes(), indices * sizeof(uint16_t));
            m_TriangleCount = int32_t(indices / 3);
        }
    }
    else if (kept)
    {
        m_KeptCorners.clear();
        m_KeptNormals.clear();
    }

    // Vertices stamped before the instance stamp are this instance draw's
    // to compute again; it is taken before any range stamp of the draw.
    const uint32_t instanceStamp = fromKept ? 0 : InstanceStamp();
    for (int32_t r = 0; !fromKept && r < runs.Count(); ++r)
    {
        const uint32_t rangeStamp = NextStamp();
        const int32_t size = runs.Size(r, faceCount);
        for (int32_t i = 0; i < size; ++i)
        {
            const int32_t face = runs.Face(r, i);
            if (face < 0 || face >= faceCount)
                continue;
            if (cull && !skinned)
            {
                const CVector3& normal = geometry->m_FaceNormals[size_t(face)];
                CVector3 corner0;
                geometry->GetPosition(geometry->GetFaceVertex(face, 0), corner0);
                const float facing = orthographic
                                         ? Vec3Dot(normal, m_LocalCameraForward)
                                         : Vec3Dot(normal, corner0 - m_LocalCameraPosition);
                if (facing > 0.0f)
                    continue;
            }

            int32_t views[3];
            bool valid = true;
            for (int32_t c = 0; c < 3; ++c)
            {
                const int32_t vertex = geometry->GetFaceVertex(face, c);
                if (vertex < 0 || vertex >= vertexCount)
                {
                    valid = false;
                    break;
                }
                CMeshInstanceVertexState::VertexEntry& entry = state->m_Vertices[size_t(vertex)];
                if (entry.m_Stamp < instanceStamp)
                {
                    CVector3 local;
                    if (skinnable)
                        skin->SkinVertex(vertex, instance->m_ppBones, instance->GetJointCount(),
                                         geometry->m_Positions.data(), local);
                    else if (instance->m_pVertexFetch)
                        instance->m_pVertexFetch->GetVertexPosition(vertex, local);
                    else
                        geometry->GetPosition(vertex, local);
                    entry.m_ViewVertex = AddViewVertex();
                    SetLitViewVertex(entry.m_ViewVertex, local, entry.m_FogFactor);
                    entry.m_Stamp = rangeStamp;
                }
                else if (entry.m_Stamp != rangeStamp)
                {
                    m_ViewVertices[size_t(entry.m_ViewVertex)].screenIndex = -1;
                    entry.m_Stamp = rangeStamp;
                }
                views[c] = entry.m_ViewVertex;
            }
            if (!valid)
                continue;

            if (cull && skinned)
            {
                const CVector3& p0 = m_ViewVertices[size_t(views[0])].position;
                CVector3 normal;
                (m_ViewVertices[size_t(views[2])].position - p0)
                    .Cross(m_ViewVertices[size_t(views[1])].position - p0, normal);
                const float facing = orthographic ? normal.x : Vec3Dot(normal, p0);
                if (facing > 0.0f)
                    continue;
            }

            for (int32_t c = 0; c < 3; ++c)
            {
                ViewVertex& view = m_ViewVertices[size_t(views[c])];
                if (view.screenIndex >= 0)
                    continue;
                const int32_t screen = AddScreenVertex();
                CopyToScreenVertex(screen, views[c]);
                // Re-read: adding the screen vertex never moves view vertices.
                CScreenVertex& out = GetScreenVertex(screen);
                float uv[2] = {0.0f, 0.0f};
                geometry->GetUV(geometry->GetFaceUV(face, c, 0), uv, 0);
                const CXForm& t = textureMatrix;
                out.u0 = uv[0] * t.Row(0).x + uv[1] * t.Row(0).y + t.position.x;
                out.v0 = uv[0] * t.Row(1).x + uv[1] * t.Row(1).y + t.position.y;
                float second[2] = {0.0f, 0.0f};
                if (lightmap)
                    geometry->GetUV(geometry->GetFaceUV(face, c, 2), second, 2);
                out.u1 = second[0];
                out.v1 = second[1];

                const size_t cornerIndex = size_t(face) * 3 + size_t(c);
                if (kept)
                    m_KeptCorners.push_back(uint32_t(cornerIndex));
                if (!instance->m_bHideAttached && cornerIndex < geometry->m_CornerNormals.size())
                {
                    const uint16_t n = geometry->m_CornerNormals[cornerIndex];
                    // A corner without a normal keeps the colour it has.
                    if (kept && n != CMeshGeometry::kNoNormal && n < state->m_NormalStamps.size())
                        m_KeptNormals.push_back(n);
                    if (n != CMeshGeometry::kNoNormal && n < state->m_NormalStamps.size() &&
                        state->m_NormalStamps[n] + state->m_CurrentLevel <= m_LightingTime)
                    {
                        state->m_NormalStamps[n] = m_LightingTime;
                        if (relights())
                            RelightVertex(instance, n, useRenderVector);
                    }
                }
                GetScreenVertex(screen).color = state->m_CornerColours[cornerIndex];
            }

            if (m_ClipPlaneMask != 0)
            {
                const uint32_t polygon[3] = {uint32_t(views[0]), uint32_t(views[1]),
                                             uint32_t(views[2])};
                int32_t count = 0;
                const uint32_t* clipped = ClipPolygonAgainstPlanes(polygon, 3, count);
                for (int32_t k = 2; clipped && k < count; ++k)
                    AddClippedTriangle(int32_t(clipped[0]), int32_t(clipped[k - 1]),
                                       int32_t(clipped[k]));
            }
            else
            {
                AddClippedTriangle(views[0], views[1], views[2]);
            }
        }
    }

    // Kept when every screen vertex came from a corner (none from clipping
    // at the near plane).
    if (kept && !fromKept)
    {
        if (m_KeptCorners.size() == size_t(m_ScreenVertexCount))
        {
            // A held key stays in its place: only a due relighting passed it
            // by. Growing the block keeps what it holds.
            if (!keyHeld)
                kept->m_KeySize = uint32_t(m_KeptKey.size());
            kept->m_Normals = uint32_t(m_KeptNormals.size());
            kept->m_Screens = uint32_t(m_ScreenVertexCount);
            kept->m_Indices = uint32_t(3 * m_TriangleCount);
            float nearest = -std::numeric_limits<float>::infinity();
            for (int32_t i = 0; i < m_ScreenVertexCount; ++i)
                nearest = std::max(nearest, m_ScreenVertices[size_t(i)].rhw);
            kept->m_NearestRhw = nearest;
            const size_t screenBytes = kept->m_Screens * sizeof(CScreenVertex);
            const size_t normalBytes =
                CMeshInstanceVertexState::KeptFaces::NormalSpan(kept->m_Normals);
            const size_t cornerBytes = kept->m_Screens * sizeof(uint32_t);
            const size_t indexBytes = kept->m_Indices * sizeof(uint16_t);
            kept->m_Block.resize(kept->m_KeySize + normalBytes + screenBytes + cornerBytes +
                                 indexBytes);
            if (!keyHeld)
                std::memcpy(kept->m_Block.data(), m_KeptKey.data(), kept->m_KeySize);
            uint8_t* out = kept->m_Block.data() + kept->m_KeySize;
            CopyBytes(out, m_KeptNormals.data(), kept->m_Normals * sizeof(uint16_t));
            CopyBytes(out += normalBytes, m_ScreenVertices.data(), screenBytes);
            CopyBytes(out += screenBytes, m_KeptCorners.data(), cornerBytes);
            CopyBytes(out += cornerBytes, m_TriangleIndices.data(), indexBytes);
        }
        else
            kept->m_KeySize = 0;
    }

    if (material)
    {
        CShadedMesh* root = source->GetRoot() ? source->GetRoot() : source;
        const size_t index = size_t(std::max(page, 0));
        const float coverage =
            index < root->m_TextureCoverage.size() ? root->m_TextureCoverage[index] : 1.0f;
        // A kept draw drawn now leaves nothing pending: the size follows
        // its own vertices, which the request would have looked at.
        const float nearest = keptDrawn ? std::max(m_InvFar, kept->m_NearestRhw) : m_InvFar;
        RequestSoftwareTextureSize(material, coverage, nearest);
    }
    if (keptDrawn)
    {
        const int32_t triangles = int32_t(kept->m_Indices / 3);
        if (triangles > 0)
            DrawTriangleList(kept->Screens(), int32_t(kept->m_Screens), kept->Triangles(),
                             triangles, material, lightmap, instance->GetAlpha());
        return 0;
    }
    if (drawNow && m_TriangleCount > 0)
    {
        DrawPendingTriangles(material, lightmap, instance->GetAlpha());
        return 0;
    }
    return m_TriangleCount;
}

int32_t CRenderContext::DrawMeshFaces(CMeshInstance* instance, const FaceRange* ranges,
                                      int32_t rangeCount, bool drawNow)
{
    return DrawMeshFaceRuns(instance, RangeRuns{ranges, ranges ? rangeCount : 0}, drawNow);
}

int32_t CRenderContext::DrawMeshFaces(CMeshInstance* instance, const FaceList* lists,
                                      int32_t listCount, bool drawNow)
{
    return DrawMeshFaceRuns(instance, ListRuns{lists, lists ? listCount : 0}, drawNow);
}

void CRenderContext::DrawMeshLayer(CMeshLayer* layer)
{
    if (!layer || !layer->m_pReceiver)
        return;
    const float factor = layer->GetOpacityFactor();
    if (factor == 0.0f || !layer->IsCurrent(this))
        return;
    CMeshInstance* owner = layer->m_pReceiver;
    BeginInstance(owner);
    NextStamp();

    const CXForm& world = owner->GetWorldXForm();
    const CFogState* fog = GetFogState();
    CMeshGeometry* geometry = owner->m_pSourceMesh ? owner->m_pSourceMesh->GetGeometry() : nullptr;
    const int32_t faceCount = geometry ? geometry->GetFaceCount() : 0;
    const int32_t vertexCount = int32_t(layer->m_Vertices.size());
    for (const CMeshLayer::Strip& strip : layer->m_Strips)
    {
        const int32_t first = std::max(strip.m_First, 0);
        const int32_t end = std::min(strip.m_End, vertexCount);
        if (end - first < 3)
            continue;
        const int32_t firstView = m_ViewVertexCount;
        for (int32_t i = first; i < end; ++i)
        {
            const CMeshLayer::Vertex& vertex = layer->m_Vertices[size_t(i)];
            CVector3 local = vertex.m_Position;
            if (layer->m_bOnFaces)
            {
                const int32_t face = int32_t(vertex.m_Word);
                CVector3 corners[3];
                if (owner->GetLightmapTriangle(face, corners))
                    local = PointOnTriangleFromParams(
                        CVector2{vertex.m_Position.x, vertex.m_Position.y}, corners[0], corners[1],
                        corners[2]);
                else if (face < 0 || face >= faceCount)
                    local = {0.0f, 0.0f, 0.0f};
                else
                {
                    for (int32_t c = 0; c < 3; ++c)
                    {
                        if (owner->m_pVertexFetch)
                            owner->m_pVertexFetch->GetFaceVertexPosition(face, c, corners[c]);
                        else
                            geometry->GetPosition(geometry->GetFaceVertex(face, c), corners[c]);
                    }
                    local = PointOnTriangleFromParams(
                        CVector2{vertex.m_Position.x, vertex.m_Position.y}, corners[0], corners[1],
                        corners[2]);
                }
            }
            const float layered =
                fog ? fog->GetLayeredFogFactor(world.TransformPoint(local)) : 1.0f;
            const int32_t view = AddViewVertex();
            SetLitViewVertex(view, local, layered);
            const int32_t screen = AddScreenVertex();
            CopyToScreenVertex(screen, view);
            CScreenVertex& out = GetScreenVertex(screen);
            out.u0 = out.u1 = vertex.m_U;
            out.v0 = out.v1 = vertex.m_V;
            const float alpha = std::clamp(float(vertex.m_Colour >> 24) * factor, 0.0f, 255.0f);
            out.color = g_pColorCompress((vertex.m_Colour & 0x00FFFFFFu) | uint32_t(alpha) << 24);
        }
        for (int32_t k = 2; k < end - first; ++k)
            AddClippedTriangle(firstView, firstView + k - 1, firstView + k);
    }

    ApplyDepthBias(0.0036f);
    if (layer->m_pMaterial)
        RequestSoftwareTextureSize(layer->m_pMaterial, layer->m_TexelScale, m_InvFar);
    if (m_TriangleCount > 0 && m_pRasterizer)
        DrawPendingTriangles(layer->m_pMaterial, nullptr);
    m_TriangleCount = 0;
    m_ScreenVertexCount = 0;
}
