#pragma once

#include "core/math/Vector3.h"

#include <cstdint>
#include <string>

namespace platform
{
class CGfxVertexDeclaration;
struct GfxVertexElement;
} // namespace platform
class CRenderableSource;
class CVBTranslator;

// One vertex format of the buffer manager's table: how its vertices are laid
// out (a flexible-vertex-format code, or a vertex declaration when the code
// is 0), how wide they are, how one render vertex of a source is written in
// it and how the written values are read back. A format holds no per-source
// state: one object writes every source of its format.
class CBufferInterface
{
public:
    CBufferInterface() = default;
    // Releases the declaration.
    virtual ~CBufferInterface();
    CBufferInterface(const CBufferInterface&) = delete;
    CBufferInterface& operator=(const CBufferInterface&) = delete;

    // The format's index in the table.
    virtual int32_t GetFormatId() = 0;
    // 0 for formats read through a declaration.
    virtual uint32_t GetFVF() = 0;
    virtual uint32_t GetStride() = 0;
    // Makes the vertex declaration on the rasterizer's device (again, when
    // called twice); nothing for formats described by their code.
    virtual void CreateDeclaration() {}
    // Appends the input declarations (dcl_ lines) of the format's vertices
    // to vertex-program text.
    virtual void AppendShaderDeclarations(std::string& /*text*/) {}
    // False in every format.
    virtual bool ReservedCheck(uint32_t /*word*/) { return false; }
    // Buffers of the format are made for software vertex processing.
    virtual bool IsSoftware() { return false; }

    // Writes render vertex `vertex` of a section of the translator's source.
    virtual void WriteVertex(CVBTranslator& /*translator*/, int32_t /*section*/, int32_t /*vertex*/,
                             uint8_t* /*destination*/)
    {
    }
    // Writes count consecutive vertices of the owner from their positions
    // and set-0 coordinates (two floats a vertex), as WriteVertex writes
    // them from a source whose set 0 gives these; false, nothing written,
    // for formats that hold more than these two.
    virtual bool WritePositionUVRun(CRenderableSource* /*owner*/, const CVector3* /*positions*/,
                                    const float* /*uvs*/, int32_t /*count*/,
                                    uint8_t* /*destination*/)
    {
        return false;
    }
    // The position of a written vertex; `owner` is the source whose ranges
    // the vertex was written with. A format filled by its own drawing code
    // keeps no position a reader could decode: it answers the origin, as a
    // geometry does for a vertex it lacks, so a reader never sees garbage.
    virtual void ReadPosition(const uint8_t* /*vertex*/, CRenderableSource* /*owner*/,
                              CVector3& out)
    {
        out = {0.0f, 0.0f, 0.0f};
    }
    // Attribute set 0 (first texture coordinates) and 2 (second ones) give
    // two floats; set 1 (the colour) gives the 0xAARRGGBB word's bytes in
    // out[0]. False, output untouched, for a set the format does not hold.
    virtual bool ReadAttribute(const uint8_t* /*vertex*/, CRenderableSource* /*owner*/,
                               int32_t /*set*/, float* /*out*/)
    {
        return false;
    }

    // Null for formats described by their FVF code.
    platform::CGfxVertexDeclaration* GetDeclaration() const { return m_pDeclaration; }
    // Set on every format by the buffer manager; with a flag the packed
    // formats write their fields as colour words (and bone slots times 3).
    void SetFlag(uint8_t flag) { m_Flag = flag; }
    uint8_t GetFlag() const { return m_Flag; }
    bool IsColourPacked() const { return m_Flag != 0; }

protected:
    // Replaces the declaration by one of these elements (ended by
    // GfxDeclEnd) on the rasterizer's device; none without a device.
    void MakeDeclaration(const platform::GfxVertexElement* elements);

    platform::CGfxVertexDeclaration* m_pDeclaration = nullptr;
    uint8_t m_Flag = 0;
};

// The software road's twin of a format: the same layout under its own
// format number, read back by the software drawing instead of the device.
template <class Format, int32_t FormatId>
class CSoftwareTwin : public Format
{
public:
    int32_t GetFormatId() override { return FormatId; }
    bool IsSoftware() override { return true; }
};
