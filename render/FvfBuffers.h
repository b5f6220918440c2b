#pragma once

#include "render/BufferInterface.h"

#include <memory>

// The buffer formats described by a flexible-vertex-format code (table ids
// 0 to 9): transformed vertices, lines, the plain source layouts (position,
// normal, texture coordinates; with vertex colour; with a second texture
// set) with their software twins, and quads. The source layouts write their
// vertices from the geometry; the others are filled by their own drawing
// code.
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
    void AppendShaderDeclarations(std::string& text) override;
    void WriteVertex(CVBTranslator& translator, int32_t section, int32_t vertex,
                     uint8_t* destination) override;

private:
    int32_t m_Id;
    uint32_t m_Fvf;
    uint32_t m_Stride;
    bool m_bSoftware;
};

// The format of table id 0 to 9.
std::unique_ptr<CBufferInterface> CreateFvfBuffer(int32_t id);

// The packed formats (ids 10 to 23) with their declarations and writers
// come with the packed geometry; until then each id has a stand-in with its
// table stride and software flag that declares and writes nothing.
std::unique_ptr<CBufferInterface> CreatePackedBuffer(int32_t id);
