/*
 * Gives physics tests a world that runs over a plain list of objects instead of a spatial tree,
 * with small builders for rays and transforms. WorldScope sets the root box, hands its
 * LinearHierarchy to CreatePhysicsWorld and destroys the world when the scope ends. In between,
 * the world registers objects through Insert and Remove and puts its questions through the query
 * methods, while a test reads the same list and its counters through Hierarchy().
 */
#pragma once

#include "core/math/BoundedObject.h"
#include "core/math/GenericIntersection.h"
#include "core/math/RayInfo.h"
#include "core/math/SpacialHeirarchy.h"
#include "core/math/XForm.h"
#include "physics/PhysicsWorld.h"

#include <algorithm>
#include <cfloat>
#include <vector>

namespace physics_test
{

// Setup runs last, once the ends and flags are in place. The flags are added to those a new
// RayInfo already has and do not replace them.
inline RayInfo Segment(const CVector3& from, const CVector3& to, uint32_t flags)
{
    RayInfo ray;
    ray.m_Start = from;
    ray.m_End = to;
    ray.m_Flags |= flags;
    ray.Setup();
    return ray;
}

inline CXForm At(float x, float y, float z)
{
    CXForm xform;
    xform.SetIdentity();
    xform.position = {x, y, z};
    return xform;
}

// A hierarchy that keeps its objects in one list and tests them all, in the
// order they came: enough to see what the world registers and asks.
class LinearHierarchy : public CSpacialHeirarchy
{
public:
    struct Entry
    {
        CBoundedObject* m_pObject;
        bool m_bDynamic;
    };

    // Tests the objects in list order and keeps the lowest rank, fraction minus depth: a hit at
    // 0.5 with depth 0.2 ranks 0.3 and beats one at 0.4 with depth 0. On equal ranks the earlier
    // object stays. On a miss outObject is left as it was, so callers set it beforehand.
    bool IntersectRay(GenericIntersection& query, CBoundedObject** outObject, uint32_t mask,
                      int32_t mode) override
    {
        CHitRecord best;
        float bestRank = FLT_MAX;
        CBoundedObject* bestObject = nullptr;
        for (const Entry& entry : m_Entries)
        {
            CBoundedObject* object = entry.m_pObject;
            // An object must carry all the bits of the mask, so a mask of 0 lets any object
            // through.
            if ((object->GetFlags() & mask) != mask)
                continue;
            // Cleared per object, so that what one test wrote cannot leak into the rank of the
            // next.
            query.m_Hit.Reset();
            if (!object->TestIntersection(query))
                continue;
            const float rank = query.m_Hit.m_Fraction - query.m_Hit.m_Depth;
            if (rank < bestRank)
            {
                best = query.m_Hit;
                bestRank = rank;
                bestObject = object;
                if (mode == kRayFirstHit)
                    break;
            }
        }
        query.m_Hit = best;
        if (bestObject && outObject)
            *outObject = bestObject;
        return bestObject != nullptr;
    }
    CBoundedBase* GetRootNode() override { return &m_Root; }
    // Does not look for duplicates: the same object inserted twice gives two entries, and
    // m_Inserts shows it.
    void Insert(CBoundedObject* object, bool dynamic) override
    {
        m_Entries.push_back({object, dynamic});
        object->SetFlagBits(kBoundedRegistered, true);
        ++m_Inserts;
    }
    void Move(CBoundedObject* object, const CBox& box) override { object->m_Box = box; }
    void OptimizeStaticObjects() override {}
    // Drops every entry of the object, and counts the call even if there was none.
    void Remove(CBoundedObject* object) override
    {
        m_Entries.erase(std::remove_if(m_Entries.begin(), m_Entries.end(),
                                       [&](const Entry& e) { return e.m_pObject == object; }),
                        m_Entries.end());
        object->SetFlagBits(kBoundedRegistered, false);
        ++m_Removes;
    }
    // A caller's list is appended to; only m_Results, used when list is null, is cleared first.
    void CollectAll(ObjectList* list, uint32_t mask, bool) override
    {
        ObjectList& out = list ? *list : m_Results;
        if (!list)
            out.clear();
        for (const Entry& entry : m_Entries)
            if ((entry.m_pObject->GetFlags() & mask) == mask)
                out.push_back(entry.m_pObject);
    }
    void QueryBox(const CBox& box, ObjectList* list, uint32_t mask) override
    {
        ObjectList& out = list ? *list : m_Results;
        if (!list)
            out.clear();
        for (const Entry& entry : m_Entries)
            if ((entry.m_pObject->GetFlags() & mask) == mask &&
                entry.m_pObject->GetBounds().Overlaps(box))
                out.push_back(entry.m_pObject);
    }
    void QueryVisible(CVisQueryNode*, ObjectList*, uint32_t) override {}
    void ReregisterFlags(CBoundedObject*, uint32_t, uint32_t) override {}

    // The result points into m_Entries, so a later Insert or Remove can invalidate it.
    const Entry* Find(const CBoundedObject* object) const
    {
        for (const Entry& entry : m_Entries)
            if (entry.m_pObject == object)
                return &entry;
        return nullptr;
    }

    CBoundedBase m_Root;
    std::vector<Entry> m_Entries;
    int m_Inserts = 0;
    int m_Removes = 0;
};

// A world over a linear hierarchy, made current for the test's life.
class WorldScope
{
public:
    WorldScope()
    {
        m_Hierarchy.m_Root.m_Box = {{-100.0f, -100.0f, -100.0f}, {100.0f, 100.0f, 100.0f}};
        PhysicsWorldSetup setup;
        setup.m_Gravity = {0.0f, 0.0f, -9.8f};
        setup.m_pHierarchy = &m_Hierarchy;
        m_pWorld = CreatePhysicsWorld(setup);
    }
    // The body of the destructor runs before the members go, so the hierarchy outlives the world
    // that was given its address.
    ~WorldScope() { DestroyPhysicsWorld(m_pWorld); }
    WorldScope(const WorldScope&) = delete;
    WorldScope& operator=(const WorldScope&) = delete;

    CPhysicsWorld& World() { return *m_pWorld; }
    LinearHierarchy& Hierarchy() { return m_Hierarchy; }

private:
    LinearHierarchy m_Hierarchy;
    CPhysicsWorld* m_pWorld = nullptr;
};

} // namespace physics_test
