#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform
{
class CGfxBuffer;
}
class CBufferInterface;
class CRenderableSource;

// Owner of the shared vertex and index buffers that prepared sources are
// drawn from, and of the table of vertex formats they are packed in.
class CVertexBufferManager
{
public:
    CVertexBufferManager();
    ~CVertexBufferManager();
    CVertexBufferManager(const CVertexBufferManager&) = delete;
    CVertexBufferManager& operator=(const CVertexBufferManager&) = delete;

    // Appends a format to the table (taking it) after its declaration is made.
    void AddFormat(CBufferInterface* format);
    // The format with that id, or null.
    CBufferInterface* GetFormat(int32_t id) const;
    // The buffers a prepared source draws from; nulls while it has none.
    void GetSourceBuffers(CRenderableSource* source, platform::CGfxBuffer*& vertexBuffer,
                          platform::CGfxBuffer*& indexBuffer) const;

private:
    std::vector<std::unique_ptr<CBufferInterface>> m_Formats;
};
