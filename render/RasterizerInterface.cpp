#include "render/RasterizerInterface.h"

namespace
{
CRasterizerInterface* g_pRasterizer = nullptr;
}

CRasterizerInterface::CRasterizerInterface()
{
    if (!g_pRasterizer)
        g_pRasterizer = this;
}

CRasterizerInterface::~CRasterizerInterface()
{
    if (g_pRasterizer == this)
        g_pRasterizer = nullptr;
}

CRasterizerInterface* GetRasterizer()
{
    return g_pRasterizer;
}
