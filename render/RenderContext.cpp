#include "render/RenderContext.h"

#include "render/RasterizerInterface.h"

void CRenderContext::BindRasterizer(CRasterizerInterface* rasterizer, int /*option*/)
{
    m_pRasterizer = rasterizer;
}

void CRenderContext::DetachRasterizer()
{
    m_pRasterizer = nullptr;
}

void CRenderContext::Clear(bool colorTarget, bool depth, uint32_t color)
{
    if (m_pRasterizer)
        m_pRasterizer->Clear(depth, colorTarget, color);
}
