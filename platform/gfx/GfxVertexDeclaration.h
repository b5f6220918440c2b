#pragma once

#include "platform/gfx/GfxResource.h"

#include <cstdint>
#include <vector>

namespace platform
{

// The layout of vertices in the streams: one element per attribute (stream,
// offset, type, usage and usage index). Made from an element list or from a
// flexible vertex-format code.
class CGfxVertexDeclaration final : public CGfxResource
{
public:
    const std::vector<GfxVertexElement>& GetElements() const { return m_Elements; }
    // The element with this usage and index, or null.
    const GfxVertexElement* Find(GfxDeclUsage usage, uint8_t usageIndex) const;
    // The flexible vertex format it was made from (0 for element lists).
    uint32_t GetFvf() const { return m_Fvf; }

    // Elements of a flexible vertex format, without the end marker; false for
    // codes without a position.
    static bool ElementsFromFvf(uint32_t fvf, std::vector<GfxVertexElement>& elements);
    // Bytes per vertex of a flexible vertex format.
    static uint32_t FvfStride(uint32_t fvf);
    static uint32_t TypeSize(GfxDeclType type);

    // --- Used by the device layer ---------------------------------------------
    CGfxVertexDeclaration(CGfxDevice* device, const GfxVertexElement* elements, uint32_t fvf);

protected:
    void DetachFromDevice() override { m_Device = nullptr; }

private:
    std::vector<GfxVertexElement> m_Elements;
    uint32_t m_Fvf;
};

} // namespace platform
