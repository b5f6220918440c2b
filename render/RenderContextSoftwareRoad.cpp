// Mesh instances whose source has no hardware batches: drawn face group by
// face group through the software vertex road, translucent groups deferred
// into the sorted render list.
#include "core/math/Box.h"
#include "lighting/Light.h"
#include "lighting/ObjectLighting.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshInstance.h"
#include "mesh/MeshInstanceVertexState.h"
#include "mesh/ShadedMesh.h"
#include "mesh/TextureBitmap.h"
#include "mesh/UVSet.h"
#include "mesh/VertexChannelGroups.h"
#include "render/FogState.h"
#include "render/RenderContext.h"

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

namespace
{
// The light types the software road gathers: all but type bit 0x2.
constexpr uint32_t kGatheredLightTypes = 0x7FFD;

// What an instance is fogged with when the environment has no fog.
const CFogState& NoFog()
{
    static const CFogState none;
    return none;
}

// A material whose faces draw nothing: flagged so, or with a texture whose
// every pixel is fully transparent.
bool IsInvisible(const CMaterial* material)
{
    if (!material)
        return false;
    const CTextureBitmap* bitmap = material->GetTextureBitmap();
    return (material->m_MaterialFlags & CMaterial::kNotDrawn) != 0 ||
           (bitmap && (bitmap->GetFlags() & CTextureBitmap::kAllAlphaZero) != 0);
}
} // namespace

void CRenderContext::RenderMeshInstanceSoftware(CMeshInstance* drawn, CMeshInstance* requested)
{
    CShadedMesh* source = drawn ? drawn->m_pSourceMesh : nullptr;
    CMeshGeometry* geometry = source ? CMeshGeometry::FromBuffer(source->m_pGeometry) : nullptr;
    if (!geometry || geometry->GetFaceCount() <= 0)
        return;
    if (!requested)
        requested = drawn;

    BeginInstance(drawn);
    const CFogState* fog = GetFogState();
    drawn->UpdateFog(fog ? *fog : NoFog());
    if (drawn->m_pLighting)
        drawn->m_pLighting->GatherLights(kGatheredLightTypes);

    const CVertexChannelGroups* groups = geometry->m_pTextureRectGroup.get();
    const int32_t groupCount = groups ? int32_t(groups->m_GroupFaces.size()) : 0;
    const int32_t faceCount = geometry->GetFaceCount();
    // A face's lightmap material is looked up by its page of the geometry's
    // own lightmap coordinates: a geometry without them draws every face
    // without a lightmap, whatever the rest of its mesh tree holds.
    const CUVSet* lightmaps = geometry->GetUVSet(2);
    const float opacity = requested->GetOpacity();
    const bool deferring = (m_ContextFlags & kDeferTranslucent) != 0;

    // The current pair (material, lightmap material) and the faces gathered
    // under it; a change of pair draws what was gathered.
    using MaterialPair = std::pair<CMaterial*, CMaterial*>;
    MaterialPair current = {nullptr, nullptr};
    bool groupOpened = false;
    m_FaceLists.clear();
    const auto flush = [&]
    {
        if (m_FaceLists.empty())
            return;
        CMaterial* material = current.first;
        const uint32_t blendMode = material ? material->GetBlendMode() : 0;
        const bool sorted =
            deferring && ((material && (material->m_RenderFlags & CMaterial::kBlendMode300)) ||
                          (opacity < 1.0f && blendMode != 0x200));
        DrawMeshFaces(drawn, m_FaceLists.data(), int32_t(m_FaceLists.size()), !sorted);
        if (sorted)
        {
            if (!groupOpened)
            {
                CVector3 centre;
                drawn->GetWorldCentre(centre);
                BeginGroup(CBox{centre, centre}, true);
                groupOpened = true;
            }
            MoveTrianglesToSortedList(material, current.second, drawn->GetAlpha());
        }
        m_FaceLists.clear();
    };
    // One group: its pair becomes current; its faces are gathered unless
    // its material draws nothing.
    const auto addGroup = [&](const MaterialPair& pair, FaceList faces)
    {
        if (pair != current)
            flush();
        current = pair;
        if (!IsInvisible(pair.first) && faces.count > 0)
            m_FaceLists.push_back(faces);
    };

    if (groupCount == 0)
    {
        // Without face groups (or with an empty table) the faces are taken
        // in order, each run of faces on one material (and lightmap) as one
        // group, so that every face draws with its own material; a mesh on
        // one material is a single group.
        if (m_AllFaceNumbers.size() < size_t(faceCount))
        {
            m_AllFaceNumbers.resize(size_t(faceCount));
            std::iota(m_AllFaceNumbers.begin(), m_AllFaceNumbers.end(), 0u);
        }
        // A face's pair follows from its texture and lightmap pages (what
        // GetFaceMaterial and GetFaceLightmapMaterial look up for a face of
        // the geometry): a face on the pages of the face before it has that
        // face's pair.
        const CUVSet* textures = geometry->GetUVSet(0);
        const auto page = [](const CUVSet* uv, int32_t face)
        { return uv && uv->IsValidFace(face) ? uv->m_Faces[size_t(face)].m_MapIndex : -1; };
        const auto facePages = [&](int32_t face) {
            return std::pair{page(textures, face), page(lightmaps, face)};
        };
        const auto pagesPair = [&](const std::pair<int32_t, int32_t>& pages)
        {
            return MaterialPair{drawn->GetMaterial(pages.first),
                                lightmaps ? drawn->GetRootLightmapMaterial(pages.second) : nullptr};
        };
        for (int32_t first = 0; first < faceCount;)
        {
            std::pair<int32_t, int32_t> pages = facePages(first);
            const MaterialPair pair = pagesPair(pages);
            int32_t end = first + 1;
            for (; end < faceCount; ++end)
            {
                const std::pair<int32_t, int32_t> next = facePages(end);
                if (next == pages)
                    continue;
                if (pagesPair(next) != pair)
                    break;
                pages = next;
            }
            addGroup(pair, {end - first, &m_AllFaceNumbers[size_t(first)]});
            first = end;
        }
    }

    const CMeshInstanceVertexState* state = drawn->m_pVertexState.get();
    const bool partial = state && state->m_bFaceLists;
    for (int32_t group = 0; group < groupCount; ++group)
    {
        const MaterialPair pair = {drawn->GetMaterial(geometry->GetRectGroupMaterialIndex(group)),
                                   lightmaps ? drawn->GetGroupLightmapMaterial(group) : nullptr};
        // With partial rendering only the faces found visible this frame
        // are drawn; a group the lists do not cover draws whole.
        const size_t g = size_t(group);
        if (partial && g < state->m_ActiveFaceCounts.size() && g < state->m_ActiveFaces.size())
        {
            const std::vector<int32_t>& active = state->m_ActiveFaces[g];
            const int32_t count = std::min(state->m_ActiveFaceCounts[g], int32_t(active.size()));
            // Face numbers are never negative: the list reads as unsigned.
            addGroup(pair, {count, reinterpret_cast<const uint32_t*>(active.data())});
            continue;
        }
        const std::vector<uint32_t>* faces = groups->GetGroupFaces(group);
        addGroup(pair, {faces ? int32_t(faces->size()) : 0, faces ? faces->data() : nullptr});
    }
    flush();
    if (groupOpened)
        EndGroup();
}
