#pragma once

#include "render/BufferInterface.h"

#include <memory>

// The buffer formats of table ids 0, 1, 8 and 9, described by a
// flexible-vertex-format code and filled by their own drawing code:
// transformed vertices, lines, and quads with their software twin.
class CFvfBuffer : public CBufferInterface
{
public:
    CFvfBuffer(int32_t id, uint32_t fvf, uint32_t stride, bool software)
        : m_Id(id), m_Fvf(fvf), m_Stride(stride), m_bSoftware(software)
    {
    }
    int32_t GetFormatId() override { return m_Id; }
    uint32_t GetFVF() override { return m_Fvf; }
    uint32_t GetStride() override { return m_Stride; }
    bool IsSoftware() override { return m_bSoftware; }

private:
    int32_t m_Id;
    uint32_t m_Fvf;
    uint32_t m_Stride;
    bool m_bSoftware;
};

// The format of table id 0 to 9: the code formats above, and for ids 2 to
// 7 the float source layouts (SourceVertexBuffers.h).
std::unique_ptr<CBufferInterface> CreateFvfBuffer(int32_t id);
