/*
 * Holds a format's one reference to its vertex declaration.
 */
#include "render/BufferInterface.h"

#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxVertexDeclaration.h"
#include "render/D3DRasterizer.h"

CBufferInterface::~CBufferInterface()
{
    if (m_pDeclaration)
        m_pDeclaration->Release();
}

void CBufferInterface::MakeDeclaration(const platform::GfxVertexElement* elements)
{
    if (m_pDeclaration)
    {
        m_pDeclaration->Release();
        // Cleared at once, so that without a device the format ends up with no declaration, not a
        // released one.
        m_pDeclaration = nullptr;
    }
    platform::CGfxDevice* device = GetD3DDevice();
    if (device)
        m_pDeclaration = device->CreateVertexDeclaration(elements);
}
