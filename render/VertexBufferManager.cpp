#include "render/VertexBufferManager.h"

#include "render/BufferInterface.h"

CVertexBufferManager::CVertexBufferManager() = default;

CVertexBufferManager::~CVertexBufferManager() = default;

void CVertexBufferManager::AddFormat(CBufferInterface* format)
{
    if (!format)
        return;
    format->CreateDeclaration();
    m_Formats.emplace_back(format);
}

CBufferInterface* CVertexBufferManager::GetFormat(int32_t id) const
{
    if (id < 0 || static_cast<size_t>(id) >= m_Formats.size())
        return nullptr;
    return m_Formats[static_cast<size_t>(id)].get();
}

void CVertexBufferManager::GetSourceBuffers(CRenderableSource* /*source*/,
                                            platform::CGfxBuffer*& vertexBuffer,
                                            platform::CGfxBuffer*& indexBuffer) const
{
    // No source owns space in shared buffers until sources are prepared.
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
}
