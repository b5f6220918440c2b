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
#include "mesh/VertexChannelGroups.h"
#include "render/FogState.h"
#include "render/RenderContext.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace
{
// Material flag of a material that is never drawn.
constexpr uint32_t kMaterialNotDrawn = 0x800000;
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
    return (material->m_MaterialFlags & kMaterialNotDrawn) != 0 ||
           (bitmap && (bitmap->GetFlags() & CTextureBitmap::kAllAlphaZero) != 0);
}
} // namespace

void CRenderContext::RenderMeshInstanceSoftware(CMeshInstance* drawn, CMeshInstance* requested)
{
    CShadedMesh* source = drawn ? drawn->m_pSourceMesh : nullptr;
    CMeshGeometry* geometry = source ? source->GetGeometry() : nullptr;
    if (!geometry || geometry->GetFaceCount() <= 0)
        return;
    if (!requested)
        requested = drawn;

    BeginInstance(drawn);
    const CFogState* fog = GetFogState();
    drawn->UpdateFog(fog ? *fog : NoFog());
    if (drawn->m_pLighting)
    {
        std::vector<CLight*> gathered;
        drawn->m_pLighting->GatherLights(kGatheredLightTypes, 0, gathered);
    }

    // Without face groups (or with an empty table) every face forms one
    // group on the material of the first face, so the mesh draws with its
    // own material rather than none.
    const CVertexChannelGroups* groups = geometry->m_pTextureRectGroup.get();
    const int32_t groupCount = groups ? int32_t(groups->m_GroupFaces.size()) : 0;
    const bool wholeGeometry = groupCount == 0;
    const int32_t faceCount = geometry->GetFaceCount();
    if (wholeGeometry && m_AllFaceNumbers.size() < size_t(faceCount))
    {
        m_AllFaceNumbers.resize(size_t(faceCount));
        std::iota(m_AllFaceNumbers.begin(), m_AllFaceNumbers.end(), 0u);
    }

    const bool lightmapped = drawn->HasLightmapUVs();
    const auto pairOf = [&](int32_t group)
    {
        const int32_t number = wholeGeometry ? geometry->GetFaceUVPage(0, 0)
                                             : geometry->GetRectGroupMaterialIndex(group);
        CMaterial* lightmap = nullptr;
        if (lightmapped)
            lightmap = wholeGeometry ? drawn->GetFaceLightmapMaterial(0)
                                     : drawn->GetGroupLightmapMaterial(group);
        return std::pair<CMaterial*, CMaterial*>{drawn->GetMaterial(number), lightmap};
    };

    const float opacity = requested->GetOpacity();
    const bool deferring = (m_ContextFlags & kDeferTranslucent) != 0;
    bool groupOpened = false;
    std::pair<CMaterial*, CMaterial*> current = pairOf(0);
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
            MoveTrianglesToSortedList(material, current.second);
        }
        m_FaceLists.clear();
    };

    const CMeshInstanceVertexState* state = drawn->m_pVertexState.get();
    const bool partial = state && state->m_bFaceLists;
    for (int32_t group = 0; group < std::max(groupCount, 1); ++group)
    {
        const std::pair<CMaterial*, CMaterial*> pair = pairOf(group);
        if (pair != current)
            flush();
        current = pair;
        if (IsInvisible(pair.first))
            continue;

        // With partial rendering only the faces found visible this frame
        // are drawn; a group the lists do not cover draws whole.
        const size_t g = size_t(group);
        if (partial && !wholeGeometry && g < state->m_ActiveFaceCounts.size() &&
            g < state->m_ActiveFaces.size())
        {
            const std::vector<int32_t>& active = state->m_ActiveFaces[g];
            const int32_t count = std::min(state->m_ActiveFaceCounts[g], int32_t(active.size()));
            // Face numbers are never negative: the list reads as unsigned.
            if (count > 0)
                m_FaceLists.push_back({count, reinterpret_cast<const uint32_t*>(active.data())});
            continue;
        }
        if (wholeGeometry)
        {
            m_FaceLists.push_back({faceCount, m_AllFaceNumbers.data()});
            continue;
        }
        const std::vector<uint32_t>* faces = groups->GetGroupFaces(group);
        if (faces && !faces->empty())
            m_FaceLists.push_back({int32_t(faces->size()), faces->data()});
    }
    flush();
    if (groupOpened)
        EndGroup();
}
