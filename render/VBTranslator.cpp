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

void CVBTranslator::GetUV(int32_t section, int32_t vertex, int32_t set, float out[2])
{
    out[0] = out[1] = 0.0f;
    if (!m_pGeometry->GetUV(Index(section, vertex), out, set))
        out[0] = out[1] = 0.0f;
}

uint32_t CVBTranslator::GetColour(int32_t section, int32_t vertex)
{
    return m_pGeometry->GetVertexColour(Index(section, vertex));
}
