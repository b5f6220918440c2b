#pragma once

#include "core/math/BoundedObject.h"
#include "core/math/Box.h"
#include "core/math/GenericIntersection.h"
#include "core/math/Polyhedron.h"
#include "level/visibility/SBContainerObject.h"
#include "level/visibility/VisQueryNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace level_testing
{
inline CBox Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return {{x0, y0, z0}, {x1, y1, z1}};
}

// A bounded object with a chosen box and flags that counts its own
// intersection tests.
class CTestObject : public CBoundedObject
{
public:
    explicit CTestObject(const CBox& box, uint32_t flags = 0)
    {
        m_Box = box;
        SetFlags(flags);
    }
    bool TestIntersection(GenericIntersection& query) override
    {
        ++m_Tests;
        return CBoundedObject::TestIntersection(query);
    }
    int m_Tests = 0;
};

// Stands in for a static BSP container: holds objects in a plain list and
// answers the container's queries by scanning it.
class CTestContainer : public CSBContainerObject
{
public:
    explicit CTestContainer(const CBox& box)
    {
        m_Box = box;
        SetFlags(kBoundedStatic | kBoundedBSPContainer);
    }
    // Holds the object as a container does: flagged held and registered.
    void Hold(CBoundedObject* object)
    {
        object->SetFlagBits(kBoundedInBSPContainer | kBoundedRegistered, true);
        SetFlags(GetFlags() | (object->GetFlags() & ~kBoundedRegistered));
        m_Held.push_back(object);
    }
    void CollectAll(ObjectList* list, uint32_t mask) override
    {
        for (CBoundedObject* object : m_Held)
            if (object->GetFlags() & mask)
                list->push_back(object);
    }
    void QueryBox(const CBox& box, ObjectList* list, uint32_t mask) override
    {
        for (CBoundedObject* object : m_Held)
            if ((mask == 0 || (object->GetFlags() & mask)) && object->GetBounds().Overlaps(box))
                list->push_back(object);
    }
    void QueryVisible(CVisQueryNode* root, ObjectList* list, uint32_t) override
    {
        const size_t scope = PushQueryCacheScope();
        for (CBoundedObject* object : m_Held)
        {
            SetQueryTestBox(object);
            SetQueryCacheFlags(false, true);
            if (root->Evaluate())
                list->push_back(object);
        }
        PopQueryCacheScope(scope);
    }
    bool TryClaim(CBoundedObject* object) override
    {
        if (std::find(m_Claimable.begin(), m_Claimable.end(), object) == m_Claimable.end())
            return false;
        Hold(object);
        return true;
    }
    std::vector<CBoundedObject*> m_Held;
    std::vector<CBoundedObject*> m_Claimable;
};

// The convex hull of a box's corners.
inline CPolyhedron BoxHull(const CBox& box)
{
    CVector3 corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = box.GetCorner(i);
    CPolyhedron hull;
    EXPECT_TRUE(hull.BuildConvexHull(corners, 8));
    return hull;
}
} // namespace level_testing
