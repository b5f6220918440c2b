#pragma once

#include "core/math/BoundedObject.h"
#include "core/math/SpacialHeirarchy.h"

#include <cstdint>

class CBox;
class CRenderContext;
class CVisQueryNode;
class GenericIntersection;

// A bounded object that packs many static objects (flag kBoundedBSPContainer).
// The octree stores it like any other object and passes its queries into
// it; the container answers for what it holds. None of these take a query
// stamp: they run inside the octree's query.
class CSBContainerObject : public CBoundedObject
{
public:
    using ObjectList = CSpacialHeirarchy::ObjectList;

    // Appends every held object whose flags share a bit with mask.
    virtual void CollectAll(ObjectList* list, uint32_t mask) = 0;
    // Appends the held objects matching mask whose bounds overlap box.
    virtual void QueryBox(const CBox& box, ObjectList* list, uint32_t mask) = 0;
    // Appends the held objects matching mask that the query tree accepts.
    virtual void QueryVisible(CVisQueryNode* root, ObjectList* list, uint32_t mask) = 0;
    // Containers are not hit by the hierarchy's ray walk: no hit.
    virtual bool IntersectRay(GenericIntersection& /*query*/, CBoundedObject** /*outObject*/,
                              uint32_t /*mask*/, int32_t /*mode*/)
    {
        return false;
    }
    virtual void DebugDraw(CRenderContext& /*context*/) {}
    // Binds an object being inserted to the place kept for it; true when
    // bound (the octree then stores it no further).
    virtual bool TryClaim(CBoundedObject* /*object*/) { return false; }
};
