/*
 * Loads a UI mesh, reads from it where it should hang in a UI already present, and draws it.
 * InitFromMesh also removes distance-based thinning from the particle definitions its effects use,
 * then has the effects reread them. Render culls the main instance and each cross-reference node
 * separately, submits the trees that remain node by node, and finishes with the attached effects.
 */
#include "ui/UIMeshCarrier.h"

#include "assets/MultiParamDef.h"
#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "core/math/Box.h"
#include "core/math/Polyhedron.h"
#include "mesh/AttachObject.h"
#include "mesh/AttachPoint.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "render/RenderContext.h"
#include "ui/UIPropertyText.h"

#include <strings.h>

namespace
{
constexpr const char* kParticleSystemType = "ParticleSystem";
constexpr const char* kSpawnSettingsMember = "SpawnSettings";
constexpr const char* kDistanceLODMembers[3] = {"ZeroGenerateRatePixelSize",
                                                "FullGenerateRatePixelSize", "OneOverDeltaPixels"};

// The renderer draws one node per submission (with the children that draw
// with their parent): the tree's other nodes go one by one.
void SubmitCarriedTree(CRenderContext& context, CMeshInstance& node)
{
    context.SubmitMeshInstance(&node);
    for (const CMeshInstance::ChildEntry& entry : node.m_Children)
    {
        CMeshInstance* child = entry.m_pInstance;
        // A child without a source mesh has no flags to read and is submitted by itself. A child
        // drawn by its parent ends the walk here, so nothing below it is submitted by this
        // function.
        if (child && !(child->m_pSourceMesh &&
                       (child->m_pSourceMesh->m_nFlags & CShadedMesh::kNodeDrawnByParent)))
            SubmitCarriedTree(context, *child);
    }
}

CSourceDataSet* CarrierDataSet()
{
    // The world's data set comes first. The default can be null as well, which the caller checks.
    if (CSourceDataSet* current = GetWorldDataSet())
        return current;
    return CSourceDataSet::GetDefault();
}
} // namespace

CUIMeshCarrier::CUIMeshCarrier()
{
    m_AttachToTransform.SetIdentity();
}

bool CUIMeshCarrier::InitFromMesh(CShadedMesh* mesh)
{
    // Reset before the base class can fail, so a carrier used again never keeps the location or
    // matrix of its previous mesh.
    m_AttachLocation.clear();
    m_AttachToTransform.SetIdentity();
    if (!CAttachObjectCarrier::InitFromMesh(mesh))
        return false;
    mesh->SetFlagsTree(kUIMeshNodeFlag, true, true);

    std::string type;
    for (int32_t i = 0; i < mesh->GetAttachPointCount(); ++i)
    {
        const CAttachPoint* point = mesh->GetAttachPoint(i);
        // The type check is what makes the static_cast below valid: only string attach points
        // carry a text.
        if (!point || point->m_AttachType != AttachTypes::kString)
            continue;
        const char* text = static_cast<const CStringAttach*>(point)->m_Text.c_str();
        if (!GetProperty(text, "type", &type))
            continue;
        if (strcasecmp(type.c_str(), "attach to") != 0 &&
            strcasecmp(type.c_str(), "attach_to") != 0)
            continue;
        m_AttachToTransform = point->m_Matrix;
        GetProperty(text, "location", &m_AttachLocation);
        // The first matching point decides; later "attach to" points are ignored.
        break;
    }
    // UI effects are seen at one distance: their definitions' distance
    // level of detail would thin them out for nothing. The effects started
    // with the values as they were: they read them again.
    for (CAttachObject* effect : GetAttachedObjects())
        if (const char* definition = effect ? effect->GetParticleSystemName() : nullptr)
            ZeroParticleDistanceLOD(definition);
    for (CAttachObject* effect : GetAttachedObjects())
        if (effect)
            effect->RereadDistanceDetail();
    // Zeroing is best effort: its result is not tested, so an effect whose definition cannot be
    // changed does not fail the load.
    return true;
}

int32_t CUIMeshCarrier::CullNode(CMeshInstance& node, const CPolyhedron* cull)
{
    if (!cull)
        return 0;
    switch (cull->ClassifyBox(node.GetWorldBounds(true), false, nullptr))
    {
    case -1:
        return -1;
    case 1:
        return 0;
    default:
        return int32_t(kStraddlingClipMask);
    }
}

void CUIMeshCarrier::Render(CRenderContext& context, const CPolyhedron* cull)
{
    const auto draw = [&](CMeshInstance* node)
    {
        if (!node)
            return;
        // One test covers the whole tree, since the bounds include the children. All nodes of the
        // tree are then submitted under the same mask.
        const int32_t mask = CullNode(*node, cull);
        if (mask < 0)
            return;
        // Set for each tree, also when it is 0, so that the mask of a straddling tree does not
        // carry over to the next one.
        context.SetClipPlaneMask(uint32_t(mask));
        SubmitCarriedTree(context, *node);
    };
    draw(m_pMeshInstance);
    for (CMeshInstance* xref : m_XRefNodes)
        draw(xref);
    RenderAttachedObjects(context);
}

void CUIMeshCarrier::Release()
{
    m_bAttached = false;
    CAttachObjectCarrier::Release();
}

bool CUIMeshCarrier::ZeroParticleDistanceLOD(const char* definition)
{
    // The cast gives null both for an unregistered type and for one that is not a record, so the
    // single check below covers both.
    const auto* record =
        dynamic_cast<const CMultiParamDef*>(FindParamDefByName(kParticleSystemType));
    CSourceDataSet* dataSet = CarrierDataSet();
    if (!record || !dataSet || !definition)
        return false;
    const int32_t spawn = record->FindMember(kSpawnSettingsMember);
    if (spawn < 0)
        return false;
    const auto* settings =
        dynamic_cast<const CMultiParamDef*>(record->GetMember(uint32_t(spawn)).m_pDef);
    if (!settings)
        return false;
    // All three offsets are found before anything is written, so a missing member leaves the
    // definition untouched instead of half zeroed.
    uint32_t offsets[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        const int32_t member = settings->FindMember(kDistanceLODMembers[i]);
        const CParamDef* def = member >= 0 ? settings->GetMember(uint32_t(member)).m_pDef : nullptr;
        // The store below writes a float, so a member of another type must be refused.
        if (!def || def->GetTypeCode() != CParamDef::kTypeNumber)
            return false;
        offsets[i] = settings->GetMemberOffset(uint32_t(member));
    }
    void* value = dataSet->GetParameterData(definition, record);
    if (!value)
        return false;
    // Member offsets count from the start of their own record, so the two levels add up: with
    // SpawnSettings at 16 and a member at 8, the write lands at 24. It changes the definition
    // itself, which other effects may share.
    void* spawnSettings = ParamOffset(value, record->GetMemberOffset(uint32_t(spawn)));
    for (uint32_t offset : offsets)
        ParamStore(ParamOffset(spawnSettings, offset), 0.0f);
    return true;
}
