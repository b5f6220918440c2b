/*
 * Tracks the current hierarchy and holds the queries that need no knowledge of the tree itself.
 * IntersectsObject prepares a query and sends long ones to the derived class's IntersectRay, while
 * short ones test the candidates in m_Results one by one. That list is shared state: with boxQuery
 * false it must still hold the candidates of an earlier query.
 */
#include "core/math/SpacialHeirarchy.h"

#include "core/math/BoundedObject.h"
#include "core/math/GenericIntersection.h"
#include "core/math/Polyhedron.h"
#include "platform/DebugPrint.h"

#include <cfloat>

namespace
{
CSpacialHeirarchy* g_pCurrentHierarchy = nullptr;
} // namespace

CSpacialHeirarchy::CSpacialHeirarchy()
{
    g_pCurrentHierarchy = this;
}

CSpacialHeirarchy::~CSpacialHeirarchy()
{
    if (g_pCurrentHierarchy == this)
        g_pCurrentHierarchy = nullptr;
}

void CSpacialHeirarchy::QueryPolyhedron(const CPolyhedron& polyhedron, ObjectList* list,
                                        uint32_t mask)
{
    // A list of its own keeps the box candidates apart from the caller's entries, which are only
    // appended to.
    ObjectList found;
    QueryBox(polyhedron.GetBounds(), &found, mask);
    ObjectList& out = list ? *list : m_Results;
    if (!list)
        out.clear();
    for (CBoundedObject* object : found)
        if (polyhedron.ClassifyBox(object->GetBounds(), false, nullptr) != -1)
            out.push_back(object);
}

CSpacialHeirarchy* CSpacialHeirarchy::GetCurrent()
{
    return g_pCurrentHierarchy;
}

bool CSpacialHeirarchy::IntersectsObject(GenericIntersection& query, CBoundedObject** outObject,
                                         uint32_t mask, bool boxQuery)
{
    query.Setup();
    query.m_Hit.m_Fraction = FLT_MAX;
    if (query.m_Length > kShortQueryLength && (query.m_Flags & kQueryLong) == 0)
    {
        DebugPrintf("CSpacialHeirarchy::IntersectsObject - Intersection Test should be set to "
                    "Long!\n");
        query.m_Flags |= kQueryLong;
    }
    const bool nearest = (query.m_Flags & kQueryNearest) != 0;
    if (query.m_Flags & kQueryLong)
        return IntersectRay(query, outObject, mask, nearest ? kRayNearest : kRayFirstHit);

    if (boxQuery)
        QueryBox(query.m_Bounds, nullptr, mask);
    float bestRank = FLT_MAX;
    CBoundedObject* best = nullptr;
    CHitRecord bestHit;
    // By index: an object's own test may run a query that refills the list.
    for (size_t i = 0; i < m_Results.size(); ++i)
    {
        CBoundedObject* object = m_Results[i];
        query.m_Hit.m_Fraction = FLT_MAX;
        if (!object->TestIntersection(query))
            continue;
        // Depth lowers the rank, so deeper overlaps win: fraction 0 with depth 0.3 ranks -0.3,
        // ahead of fraction 0 with depth 0.1.
        const float rank = query.m_Hit.m_Fraction - query.m_Hit.m_Depth;
        if (rank < bestRank)
        {
            bestHit = query.m_Hit;
            best = object;
            bestRank = rank;
            if (!nearest)
                break;
        }
    }
    if (!best)
    {
        // The last test may have left its own values in the record, so a miss is marked again.
        query.m_Hit.m_Fraction = FLT_MAX;
        return false;
    }
    query.m_Hit = bestHit;
    if (outObject)
        *outObject = best;
    return true;
}
