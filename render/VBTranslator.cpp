/*
 * Turns a section and a vertex within it into the geometry's own vertex number and passes the
 * question on. Format writers can thus work section by section: vertex 4 of a section that starts
 * at 100 is read as vertex 104.
 */
#include "render/VBTranslator.h"

#include "mesh/GeometryBuffer.h"

int32_t CVBTranslator::Index(int32_t section, int32_t vertex)
{
    return m_pGeometry->GetSectionFirstVertex(section) + vertex;
}

void CVBTranslator::GetPosition(int32_t section, int32_t vertex, CVector3& out)
{
    m_pGeometry->GetPosition(Index(section, vertex), out);
}

void CVBTranslator::GetNormal(int32_t section, int32_t vertex, CVector3& out)
{
    m_pGeometry->GetNormal(Index(section, vertex), out);
}

void CVBTranslator::GetAuxVector(int32_t section, int32_t vertex, CVector3& out)
{
    m_pGeometry->GetVertexAuxVector(Index(section, vertex), out);
}

bool CVBTranslator::GetAttribute(int32_t section, int32_t vertex, int32_t set, float* out)
{
    if (!m_pGeometry->HasUVSet(set))
        return false;
    // The set exists but this vertex could not be read: it gets zeros and still counts as
    // answered, so the writer never sees stale floats.
    if (!m_pGeometry->GetUV(Index(section, vertex), out, set))
        out[0] = out[1] = 0.0f;
    return true;
}

uint32_t CVBTranslator::GetColour(int32_t section, int32_t vertex)
{
    return m_pGeometry->GetVertexColour(Index(section, vertex));
}

void CVBTranslator::GetSkinWeights(int32_t section, int32_t vertex, uint32_t& weights,
                                   uint32_t& slots)
{
    m_pGeometry->GetSkinWeights(Index(section, vertex), section, weights, slots);
}
