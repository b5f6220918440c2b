/*
 * Presents a list of queries as a single one: each primitive offered is passed on to the
 * sub-queries, and the winning hit is copied into the shared m_Hit. The sub-queries must be set up
 * before Setup runs here, because it reads their bounds and direction without preparing them.
 */
#include "core/math/MultiIntersection.h"

void CMultiIntersection::Clear(bool deleteQueries)
{
    // Pass true only when this list owns the queries; otherwise they stay alive and just leave the
    // list.
    if (deleteQueries)
    {
        for (GenericIntersection* q : m_Queries)
            delete q;
    }
    m_Queries.clear();
}

void CMultiIntersection::Setup()
{
    if (m_Queries.empty())
        return;
    m_Bounds = m_Queries[0]->m_Bounds;
    for (size_t i = 1; i < m_Queries.size(); ++i)
        m_Bounds.AddBox(m_Queries[i]->m_Bounds);
    // Direction and lengths come from the first query alone, while the bounds cover all of them.
    m_Direction = m_Queries[0]->m_Direction;
    m_Length = m_Queries[0]->m_Length;
    m_InvLength = m_Queries[0]->m_InvLength;
    m_Flags |= kQueryDirectionValid | kQueryBoundsValid;
}

template <typename Test>
bool CMultiIntersection::Visit(const CBox* region, Test test)
{
    // Every primitive starts afresh, so m_Hit does not hold the nearest hit across calls. After a
    // miss only the fraction is reset.
    m_Hit.m_Fraction = FLT_MAX;
    for (size_t i = 0; i < m_Queries.size(); ++i)
    {
        GenericIntersection& q = *m_Queries[i];
        // A null region skips this rejection and every query is tested.
        if (region && !q.m_Bounds.Overlaps(*region))
            continue;
        if (test(q) && q.m_Hit.m_Fraction < m_Hit.m_Fraction)
        {
            m_Hit = q.m_Hit;
            // Set after the copy, which would overwrite it. With fractions 0.6 and 0.3, a nearest
            // search ends with part 1; otherwise the loop stops at part 0.
            m_Hit.m_Part = uint16_t(i);
            if (!(m_Flags & kQueryNearest))
                break;
        }
    }
    return m_Hit.m_Fraction != FLT_MAX;
}

bool CMultiIntersection::IntersectBox(const CBox& box)
{
    return Visit(&box, [&](GenericIntersection& q) { return q.IntersectBox(box); });
}

bool CMultiIntersection::IntersectPolygon(const CVector3& p0, const CVector3& p1,
                                          const CVector3& p2, const CVector3& n, uint32_t flags,
                                          const CBox* bounds)
{
    return Visit(bounds, [&](GenericIntersection& q)
                 { return q.IntersectPolygon(p0, p1, p2, n, flags, bounds); });
}

bool CMultiIntersection::IntersectTriangle(const CVector3& p0, const CVector3& p1,
                                           const CVector3& p2, const CVector3& n, uint32_t flags,
                                           const CBox* bounds)
{
    return Visit(bounds, [&](GenericIntersection& q)
                 { return q.IntersectTriangle(p0, p1, p2, n, flags, bounds); });
}

bool CMultiIntersection::IntersectSphere(const CVector3& centre, float radius)
{
    CBox region;
    region.FromCentreAndRadius(centre, radius);
    return Visit(&region,
                 [&](GenericIntersection& q) { return q.IntersectSphere(centre, radius); });
}
