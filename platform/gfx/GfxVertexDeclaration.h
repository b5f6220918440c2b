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
    // The element with this usage and index (the first, should two have
    // them), or null. Inline and a look-up: the device asks for every input
    // of every program it sets up.
    const GfxVertexElement* Find(GfxDeclUsage usage, uint8_t usageIndex) const
    {
        if (size_t(usage) >= kUsages || usageIndex >= kUsageIndices)
            return FindElement(usage, usageIndex);
        const uint8_t at = m_Index[size_t(usage)][usageIndex];
        if (at < kWalk)
            return &m_Elements[at];
        return at == kNone ? nullptr : FindElement(usage, usageIndex);
    }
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
    static constexpr size_t kUsages = size_t(GfxDeclUsage::Sample) + 1;
    static constexpr size_t kUsageIndices = 16;
    static constexpr uint8_t kNone = 0xFF;
    static constexpr uint8_t kWalk = 0xFE;
    // Find by walking the elements.
    const GfxVertexElement* FindElement(GfxDeclUsage usage, uint8_t usageIndex) const;

    std::vector<GfxVertexElement> m_Elements;
    uint32_t m_Fvf;
    // Where Find's answer stands in m_Elements, by usage and index (kNone:
    // no element; kWalk: one too far along for a byte). Made with the
    // elements, which never change.
    uint8_t m_Index[kUsages][kUsageIndices];
};

} // namespace platform
