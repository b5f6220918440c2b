#include "render/RasterizerInterface.h"

#include "core/BaseOMThreadLock.h"
#include "core/ThreadLockFactory.h"

namespace
{
CRasterizerInterface* g_pRasterizer = nullptr;
}

CRasterizerInterface::CRasterizerInterface() : m_pLock(CreateThreadLock().release())
{
    if (!g_pRasterizer)
        g_pRasterizer = this;
}

CRasterizerInterface::~CRasterizerInterface()
{
    delete m_pLock;
    if (g_pRasterizer == this)
        g_pRasterizer = nullptr;
}

CRasterizerInterface* GetRasterizer()
{
    return g_pRasterizer;
}
