#include "physics/ShadowReceivers.h"

#include "core/Profiler.h"
#include "lighting/TerrainSurface.h"
#include "mesh/MeshInstance.h"
#include "physics/CollisionBody.h"
#include "physics/PhysicsWorld.h"
#include "render/RenderableInstance.h"
#include "render/RenderableSource.h"

#include <algorithm>

namespace
{
// Sources whose shadow layers go into the level's hierarchy.
constexpr uint32_t kSourceLayersInHierarchy = 0x100;
constexpr const char* kTrianglesSection = "CreateLayersFromProjection::GetIntersectingComponents";
} // namespace

void CPhysicsShadowReceivers::CollectReceiverFaces(const CBox& box, uint32_t mask,
                                                   std::vector<Face>& out)
{
    // Scratch reused by every call (main thread only).
    static std::vector<CCollisionBody*> bodies;
    static std::vector<OwnerReference> owners;
    bodies.clear();
    m_World.QueryBox(box, bodies, mask);
    for (CCollisionBody* body : bodies)
    {
        // Only a body made of triangles can name the faces it holds.
        if (!(body->GetShapeFlags() & kShapePolygonSoup))
            continue;
        const auto* node = dynamic_cast<CRenderableInstance*>(body->GetNode());
        const bool terrain =
            std::find(m_Terrain.begin(), m_Terrain.end(), body->GetOwner()) != m_Terrain.end() ||
            (node && node->m_pSource &&
             (node->m_pSource->m_RenderFlags & kSourceLayersInHierarchy));
        owners.clear();
        CProfiler::Get().BeginSection(kTrianglesSection, kProfileRender);
        body->CollectOwnersInBox(box, owners, mask);
        CProfiler::Get().EndSection(kTrianglesSection, kProfileRender);
        for (const OwnerReference& owner : owners)
        {
            if (!owner.m_pObject || owner.m_Index < 0)
                continue;
            Face face;
            face.m_Face = uint32_t(owner.m_Index);
            face.m_bTerrain = terrain;
            // A mesh triangle names its instance; a patch-terrain triangle
            // the grid, which is the terrain surface.
            if (auto* instance = dynamic_cast<CMeshInstance*>(owner.m_pObject))
                face.m_pInstance = instance;
            else if (auto* surface = dynamic_cast<ITerrainSurface*>(owner.m_pObject))
                face.m_pTerrain = surface;
            else
                continue;
            out.push_back(face);
        }
    }
}
