#include "render/BuiltInShader.h"

#include "render/RasterizerInterface.h"

namespace
{
// Buffer formats, hardware then software.
constexpr int32_t kFormats[7][2] = {{0, 0}, {0, 0}, {1, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}};
} // namespace

CBuiltInShader::CBuiltInShader(uint32_t id, CRasterizerInterface* rasterizer)
    : m_Id(id < 7 ? id : 0), m_pRasterizer(rasterizer)
{
}

int32_t CBuiltInShader::GetDeclarationIndex()
{
    return kFormats[m_Id][m_bHardware ? 0 : 1];
}

void CBuiltInShader::Create()
{
    const bool transform = m_pRasterizer && m_pRasterizer->HasHardwareTransform();
    const bool twoStages = m_pRasterizer && m_pRasterizer->GetCapsValue() >= 2;
    switch (m_Id)
    {
    case 0:
        m_bValid = 1, m_bHardware = 0;
        break;
    case 1:
        m_bValid = twoStages, m_bHardware = 0;
        break;
    case 5:
    case 6:
        m_bValid = m_bHardware = transform && twoStages;
        break;
    default:
        m_bValid = m_bHardware = transform;
        break;
    }
}
