#pragma once

#include "core/math/Color.h"
#include "core/math/Vector3.h"

#include <cfloat>
#include <cstdint>

// Kinds of contact written into CHitRecord::m_Kind.
enum : uint16_t
{
    kHitNone = 0,
    kHitFace = 1,
    kHitEdge = 2,
    kHitSphere = 3,
};

// The result of one intersection query. The tests fill the geometric part;
// the caller that walks the geometry fills object, id and colour.
class CHitRecord
{
public:
    CVector3 m_Point;
    // Along the query segment: 0 at the start, 1 at the end; the largest
    // float when nothing was hit.
    float m_Fraction;
    // Barycentric weights of the second and third vertex for faces, the
    // parameter along the edge for edge hits.
    float m_U, m_V;
    CVector3 m_Normal;
    // Not written by the tests; carried with the record.
    float m_Extra[3];
    void* m_pObject;
    int32_t m_Id;
    CColor m_Color;
    uint16_t m_Kind;
    // Within a CMultiIntersection, the index of the sub-query that hit.
    uint16_t m_Part;
    // Penetration depth of hits that start inside the primitive.
    float m_Depth;

    CHitRecord() { Reset(); }

    void Reset()
    {
        m_Point = {0.0f, 0.0f, 0.0f};
        m_Fraction = FLT_MAX;
        m_U = m_V = 0.0f;
        m_Normal = {0.0f, 0.0f, 0.0f};
        m_Extra[0] = m_Extra[1] = m_Extra[2] = 0.0f;
        m_pObject = nullptr;
        m_Id = -1;
        m_Color = kColorOpaqueWhite;
        m_Kind = kHitNone;
        m_Part = 0;
        m_Depth = 0.0f;
    }
    void CopyFrom(const CHitRecord& other) { *this = other; }
};
