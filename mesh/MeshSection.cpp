/*
 * Represents each geometry section of a placed mesh as a bounded object with flags and a world
 * box, and records visits to it. Creation walks the instance tree, and Init derives flags from the
 * section's material and the box from stored section boxes or, failing that, from the vertices.
 * The box is computed once from the transform current at that time. Later visits only stamp the
 * section, list its faces if wanted and pass the stamp on.
 */
#include "mesh/MeshSection.h"

#include "core/math/Box.h"
#include "core/math/SpacialHeirarchy.h"
#include "core/math/XForm.h"
#include "mesh/GeometryBuffer.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/MeshInstanceVertexState.h"
#include "mesh/ShadedMesh.h"
#include "mesh/TextureBitmap.h"
#include "render/RenderContext.h"

namespace
{
// A section that has no material or a lit, drawn one receives shadows.
constexpr uint32_t kBoundedLitSection = kBoundedShadowReceiver;
// Material flags read for the section's object flags.
constexpr uint32_t kMaterialUnlit = 0x200;
constexpr uint32_t kMaterialDrawsNothing = 0x800000;
// Render flag of an alpha-tested material.
constexpr uint32_t kRenderAlphaTest = 0x400000;
} // namespace

void CMeshSection::CreateMeshSections(CMeshInstance* instance, uint32_t tag,
                                      CSpacialHeirarchy* hierarchy)
{
    if (!instance)
        return;
    // Init builds its boxes from the instance's world transform, so that must be current first.
    instance->UpdateWorldMatrix();
    CGeometryBuffer* geometry =
        instance->m_pSourceMesh ? instance->m_pSourceMesh->m_pGeometry : nullptr;
    const int32_t count = geometry ? geometry->GetSectionCount() : 0;
    // Marks where the new sections begin, so earlier ones are not inserted again: with three
    // present and two added, only indices 3 and 4 go into the hierarchy.
    const size_t first = instance->m_Sections.size();
    for (int32_t s = 0; s < count; ++s)
    {
        auto* section = new CMeshSection;
        section->Init(instance, s);
        // The instance deletes its sections: the level and the static
        // containers that hold them must not.
        section->SetFlagBits(kBoundedOwnedElsewhere, true);
        instance->m_Sections.push_back(section);
    }
    if (hierarchy)
        for (size_t i = first; i < instance->m_Sections.size(); ++i)
            hierarchy->Insert(instance->m_Sections[i], false);
    // A child that is a level of detail, or has no source mesh, is skipped together with
    // everything below it.
    for (const CMeshInstance::ChildEntry& child : instance->m_Children)
    {
        CMeshInstance* childInstance = child.m_pInstance;
        if (childInstance && childInstance->m_pSourceMesh &&
            (childInstance->m_pSourceMesh->m_nFlags & CShadedMesh::kNodeLODChild) == 0)
            CreateMeshSections(childInstance, tag, hierarchy);
    }
}

void CMeshSection::Init(CMeshInstance* instance, int32_t section)
{
    SetFlagBits(kBoundedDrawAtOnce | kBoundedRenderable | kBoundedStatic, true);
    m_pInstance = instance;
    m_Section = section;
    // The stamp keeps this value until the first visit overwrites it.
    m_VisitStamp = 0xFFFFFFFFu;
    m_Reserved = 0;
    m_bAlphaTest = 0;
    if (!instance)
        return;

    // No material counts as lit and stays renderable. An unlit material stays renderable but gets
    // no lit flag, while one that draws nothing loses both.
    const CMaterial* material = instance->GetBatchMaterial(section);
    if (!material)
    {
        SetFlagBits(kBoundedLitSection, true);
    }
    else
    {
        const CTextureBitmap* bitmap = material->GetTextureBitmap();
        if ((bitmap && (bitmap->GetFlags() & CTextureBitmap::kAllAlphaZero)) ||
            (material->m_MaterialFlags & kMaterialDrawsNothing))
            SetFlagBits(kBoundedRenderable, false);
        m_bAlphaTest = (material->m_RenderFlags & kRenderAlphaTest) ? 1 : 0;
        if ((material->m_MaterialFlags & (kMaterialUnlit | kMaterialDrawsNothing)) == 0)
            SetFlagBits(kBoundedLitSection, true);
    }

    // This initial box is what gets stored if there is neither a section box nor a face to
    // measure.
    CBox box = {};
    const CShadedMesh* source = instance->m_pSourceMesh;
    CGeometryBuffer* geometry = source ? source->m_pGeometry : nullptr;
    const CXForm& world = instance->GetWorldXForm();
    if (source && section >= 0 && size_t(section) < source->m_SectionBoxes.size())
    {
        source->m_SectionBoxes[size_t(section)].TransformToWorld(world, box);
    }
    else if (geometry && section >= 0 && section < geometry->GetSectionCount())
    {
        // Without a stored box, every corner of every face is moved to world space and enclosed.
        const int32_t firstFace = geometry->GetSectionFirstFace(section);
        const int32_t faces = geometry->GetSectionFaceCount(section);
        // The first point must replace the initial box; adding to it would stretch the bounds to
        // include the initial values.
        bool started = false;
        for (int32_t face = firstFace; face < firstFace + faces; ++face)
            for (int32_t corner = 0; corner < 3; ++corner)
            {
                CVector3 local;
                geometry->GetPosition(geometry->GetFaceVertex(face, corner), local);
                const CVector3 point = world.TransformPoint(local);
                if (!started)
                    box = CBox{point, point};
                else
                    box.AddPoint(point);
                started = true;
            }
    }
    SetBounds(box);
}

uint32_t CMeshSection::StampVisit(CRenderContext& context)
{
    m_VisitStamp = context.m_PassCounter;
    CMeshInstance* instance = m_pInstance;
    const CMeshInstanceVertexState* state = instance ? instance->m_pVertexState.get() : nullptr;
    CGeometryBuffer* geometry =
        instance && instance->m_pSourceMesh ? instance->m_pSourceMesh->m_pGeometry : nullptr;
    // Faces are listed only if the vertex state asks for face lists and the section index is valid
    // for the geometry. The stamping happens either way.
    if (state && state->m_bFaceLists && geometry && m_Section >= 0 &&
        m_Section < geometry->GetSectionCount())
    {
        instance->AddPartialRenderFaces(geometry->GetSectionFirstFace(m_Section),
                                        geometry->GetSectionFaceCount(m_Section));
    }
    for (CStampLink* link = GetFirstStampLink(); link; link = link->m_pNext)
        link->m_Value = int32_t(m_VisitStamp);
    return m_VisitStamp;
}
