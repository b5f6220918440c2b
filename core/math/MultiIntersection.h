#pragma once

#include "core/math/GenericIntersection.h"

#include <vector>

// A group of queries tested together. Each test visits the sub-queries in
// list order, skipping those whose bounds miss the primitive; without
// kQueryNearest it stops at the first that hits, with it it keeps the
// nearest. m_Hit.m_Part names the sub-query that produced the hit.
class CMultiIntersection : public GenericIntersection
{
public:
    CMultiIntersection() { m_Kind = kQueryMulti; }
    ~CMultiIntersection() override { Clear(true); }
    CMultiIntersection(const CMultiIntersection&) = delete;
    CMultiIntersection& operator=(const CMultiIntersection&) = delete;

    // Takes ownership: the destructor deletes the sub-queries.
    void Add(GenericIntersection* query) { m_Queries.push_back(query); }
    // Empties the list, deleting the sub-queries when asked.
    void Clear(bool deleteQueries);
    int GetCount() const { return int(m_Queries.size()); }
    GenericIntersection* GetQuery(int i) const { return m_Queries[size_t(i)]; }

    // Bounds = union of the sub-queries' bounds (set them up first);
    // direction and lengths from the first.
    void Setup() override;
    bool IntersectBox(const CBox& box) override;
    bool IntersectPolygon(const CVector3& p0, const CVector3& p1, const CVector3& p2,
                          const CVector3& n, uint32_t flags, const CBox* bounds) override;
    bool IntersectTriangle(const CVector3& p0, const CVector3& p1, const CVector3& p2,
                           const CVector3& n, uint32_t flags, const CBox* bounds) override;
    bool IntersectSphere(const CVector3& centre, float radius) override;

private:
    template <typename Test>
    bool Visit(const CBox* region, Test test);

    std::vector<GenericIntersection*> m_Queries;
};
