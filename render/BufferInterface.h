#pragma once

#include <cstdint>
#include <string>

namespace platform
{
class CGfxVertexDeclaration;
}
class CVBTranslator;

// One vertex format of the buffer manager's table: how its vertices are laid
// out (a flexible-vertex-format code, or a vertex declaration when the code
// is 0) and how wide they are.
class CBufferInterface
{
public:
    CBufferInterface() = default;
    virtual ~CBufferInterface() = default;
    CBufferInterface(const CBufferInterface&) = delete;
    CBufferInterface& operator=(const CBufferInterface&) = delete;

    // The format's index in the table.
    virtual int32_t GetFormatId() = 0;
    // 0 for formats read through a declaration.
    virtual uint32_t GetFVF() = 0;
    virtual uint32_t GetStride() = 0;
    // Makes the vertex declaration; called once when the format is added.
    virtual void CreateDeclaration() {}
    // Appends the input declarations (dcl_ lines) of the format's vertices
    // to vertex-program text.
    virtual void AppendShaderDeclarations(std::string& /*text*/) {}
    // Buffers of the format are made for software vertex processing.
    virtual bool IsSoftware() { return false; }

    // Writes render vertex `vertex` of a section of the translator's source.
    virtual void WriteVertex(CVBTranslator& /*translator*/, int32_t /*section*/, int32_t /*vertex*/,
                             uint8_t* /*destination*/)
    {
    }

    // Null for formats described by their FVF code.
    platform::CGfxVertexDeclaration* GetDeclaration() const { return m_pDeclaration; }
    // Set on every format by the buffer manager; the packed writers read it.
    void SetFlag(uint8_t flag) { m_Flag = flag; }
    uint8_t GetFlag() const { return m_Flag; }

protected:
    platform::CGfxVertexDeclaration* m_pDeclaration = nullptr;
    uint8_t m_Flag = 0;
};
