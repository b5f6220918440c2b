#pragma once

#include "core/math/BoundedObject.h"

#include <cstdint>

class CMeshInstance;
class CRenderContext;
class CSpacialHeirarchy;

// One geometry section of a placed mesh as an object of a level's spatial
// structures. The visibility code stamps it with the frame in which it was
// found visible and keeps the clip planes that cut it.
class CMeshSection : public CBoundedObject
{
public:
    // One section object for every geometry section of the instance, bound
    // to its current world transform, appended to the instance's section
    // list and inserted into the hierarchy as static objects, flagged as owned
    // elsewhere: the instance deletes them with itself; then the same for
    // every child instance that is not a level of detail. The tag is
    // carried down the tree and not otherwise read.
    static void CreateMeshSections(CMeshInstance* instance, uint32_t tag,
                                   CSpacialHeirarchy* hierarchy);

    // Binds the object to section `section` of the instance: its flags from
    // the section's material and its box in the world.
    void Init(CMeshInstance* instance, int32_t section);
    // The visit of a traversal: the section takes the context's frame
    // stamp, lists its faces for a partially rendered instance and passes
    // the stamp to its stamp links. Answers the stamp.
    uint32_t StampVisit(CRenderContext& context);
    // Found visible by the render's traversal: a visit.
    void Render(CRenderContext& context) override { StampVisit(context); }

    CMeshInstance* m_pInstance = nullptr;
    int32_t m_Section = 0;
    uint32_t m_VisitStamp = 0xFFFFFFFFu;
    uint32_t m_Reserved = 0;
    uint8_t m_bAlphaTest = 0;
    uint8_t m_ClipMask = 0;
};
