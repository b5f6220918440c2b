#include "render/RenderContext.h"

void CRenderContext::BindRasterizer(CRasterizerInterface* rasterizer, int /*option*/)
{
    m_pRasterizer = rasterizer;
}

void CRenderContext::DetachRasterizer()
{
    m_pRasterizer = nullptr;
}

void CRenderContext::Clear(bool /*colorTarget*/, bool /*depth*/, uint32_t /*color*/) {}
