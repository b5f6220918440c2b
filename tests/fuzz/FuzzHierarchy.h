#pragma once

// The level's index reduced to a list, for the targets that step bodies: the
// physics step asks it for what overlaps a box, and nothing else there asks
// it anything.

#include "core/math/BoundedObject.h"
#include "core/math/SpacialHeirarchy.h"

#include <vector>

namespace fuzz_support
{

class BoxListHierarchy : public CSpacialHeirarchy
{
public:
    bool IntersectRay(GenericIntersection&, CBoundedObject**, uint32_t, int32_t) override
    {
        return false;
    }
    CBoundedBase* GetRootNode() override { return &m_Root; }
    void Insert(CBoundedObject* object, bool) override
    {
        m_Objects.push_back(object);
        object->SetFlagBits(kBoundedRegistered, true);
    }
    void Move(CBoundedObject* object, const CBox& box) override { object->m_Box = box; }
    void OptimizeStaticObjects() override {}
    void Remove(CBoundedObject* object) override
    {
        std::erase(m_Objects, object);
        object->SetFlagBits(kBoundedRegistered, false);
    }
    void CollectAll(ObjectList*, uint32_t, bool) override {}
    void QueryBox(const CBox& box, ObjectList* list, uint32_t mask) override
    {
        ObjectList& out = list ? *list : m_Results;
        if (!list)
            out.clear();
        for (CBoundedObject* object : m_Objects)
            if ((object->GetFlags() & mask) == mask && object->GetBounds().Overlaps(box))
                out.push_back(object);
    }
    void QueryVisible(CVisQueryNode*, ObjectList*, uint32_t) override {}
    void ReregisterFlags(CBoundedObject*, uint32_t, uint32_t) override {}

private:
    CBoundedBase m_Root;
    std::vector<CBoundedObject*> m_Objects;
};

} // namespace fuzz_support
