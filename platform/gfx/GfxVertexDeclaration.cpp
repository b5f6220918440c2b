/*
 * Describes how the bytes of a vertex are laid out, as a list of elements with an offset, a type
 * and a usage. The list is either copied from the caller's array or built from a packed FVF code
 * by appending elements in memory order while a running offset grows. The constructor then derives
 * from it a table keyed by usage and usage index, which must agree with the list. Stride is
 * computed by expanding the code the same way and looking at where the last element ends.
 */
#include "platform/gfx/GfxVertexDeclaration.h"

#include <algorithm>
#include <cstring>

namespace platform
{
namespace
{
GfxVertexElement Element(uint16_t offset, GfxDeclType type, GfxDeclUsage usage, uint8_t index)
{
    GfxVertexElement element;
    element.Stream = 0;
    element.Offset = offset;
    element.Type = type;
    element.Method = 0;
    element.Usage = usage;
    element.UsageIndex = index;
    return element;
}
} // namespace

// A non-null `elements` takes precedence over `fvf` and must end with an entry whose Stream is
// 0xFF, since nothing else stops the copy; that end marker is not stored. If the FVF code cannot
// be expanded, the declaration simply has no elements.
CGfxVertexDeclaration::CGfxVertexDeclaration(CGfxDevice* device, const GfxVertexElement* elements,
                                             uint32_t fvf)
    : CGfxResource(device, GfxPool::Managed, nullptr), m_Fvf(fvf)
{
    if (elements)
    {
        for (const GfxVertexElement* e = elements; e->Stream != 0xFF; ++e)
            m_Elements.push_back(*e);
    }
    else
    {
        ElementsFromFvf(fvf, m_Elements);
    }
    std::memset(m_Index, kNone, sizeof(m_Index));
    // Runs from back to front so that among duplicates the earliest element is written last and
    // wins, the same one FindElement returns.
    for (size_t i = m_Elements.size(); i-- > 0;)
    {
        const GfxVertexElement& e = m_Elements[i];
        // Positions from kWalk up are all stored as kWalk, so that value tells only that the
        // element exists, not where it is.
        if (size_t(e.Usage) < kUsages && e.UsageIndex < kUsageIndices)
            m_Index[size_t(e.Usage)][e.UsageIndex] = i < kWalk ? uint8_t(i) : kWalk;
    }
}

// Returns the first match or null. The pointer leads into m_Elements, so it must not outlive the
// declaration.
const GfxVertexElement* CGfxVertexDeclaration::FindElement(GfxDeclUsage usage,
                                                           uint8_t usageIndex) const
{
    for (const GfxVertexElement& e : m_Elements)
    {
        if (e.Usage == usage && e.UsageIndex == usageIndex)
            return &e;
    }
    return nullptr;
}

uint32_t CGfxVertexDeclaration::TypeSize(GfxDeclType type)
{
    switch (type)
    {
    case GfxDeclType::Float1:
        return 4;
    case GfxDeclType::Float2:
        return 8;
    case GfxDeclType::Float3:
        return 12;
    case GfxDeclType::Float4:
        return 16;
    case GfxDeclType::Color:
    case GfxDeclType::UByte4:
    case GfxDeclType::Short2:
    case GfxDeclType::UByte4N:
    case GfxDeclType::Short2N:
    case GfxDeclType::UShort2N:
    case GfxDeclType::UDec3:
    case GfxDeclType::Dec3N:
    case GfxDeclType::Float16x2:
        return 4;
    case GfxDeclType::Short4:
    case GfxDeclType::Short4N:
    case GfxDeclType::UShort4N:
    case GfxDeclType::Float16x4:
        return 8;
    default:
        return 0;
    }
}

// Returns false, with `out` left empty, when the position bits match no known form.
bool CGfxVertexDeclaration::ElementsFromFvf(uint32_t fvf, std::vector<GfxVertexElement>& out)
{
    out.clear();
    uint16_t offset = 0;
    // Each call places an element right after the previous one, so the order of calls below is the
    // vertex layout.
    auto add = [&](GfxDeclType type, GfxDeclUsage usage, uint8_t index)
    {
        out.push_back(Element(offset, type, usage, index));
        offset = uint16_t(offset + TypeSize(type));
    };
    const uint32_t position = fvf & kGfxFvfPositionMask;
    if (position == kGfxFvfXYZRHW)
    {
        add(GfxDeclType::Float4, GfxDeclUsage::PositionT, 0);
    }
    else if (position == kGfxFvfXYZW)
    {
        add(GfxDeclType::Float4, GfxDeclUsage::Position, 0);
    }
    else if (position >= kGfxFvfXYZ && position <= kGfxFvfXYZB5 && (position & 1) == 0)
    {
        add(GfxDeclType::Float3, GfxDeclUsage::Position, 0);
        uint32_t betas = (position - kGfxFvfXYZ) / 2; // XYZB1 .. XYZB5
        const bool lastIsIndices = fvf & (kGfxFvfLastBetaUByte4 | kGfxFvfLastBetaColor);
        uint32_t weights = lastIsIndices && betas > 0 ? betas - 1 : betas;
        if (weights > 0)
        {
            static const GfxDeclType kWeights[] = {GfxDeclType::Float1, GfxDeclType::Float2,
                                                   GfxDeclType::Float3, GfxDeclType::Float4};
            // The clamp keeps the lookup inside the four-entry table.
            add(kWeights[std::min(weights, 4u) - 1], GfxDeclUsage::BlendWeight, 0);
        }
        if (lastIsIndices && betas > 0)
            add((fvf & kGfxFvfLastBetaUByte4) ? GfxDeclType::UByte4 : GfxDeclType::Color,
                GfxDeclUsage::BlendIndices, 0);
    }
    else
    {
        return false;
    }
    if (fvf & kGfxFvfNormal)
        add(GfxDeclType::Float3, GfxDeclUsage::Normal, 0);
    if (fvf & kGfxFvfPSize)
        add(GfxDeclType::Float1, GfxDeclUsage::PSize, 0);
    if (fvf & kGfxFvfDiffuse)
        add(GfxDeclType::Color, GfxDeclUsage::Color, 0);
    if (fvf & kGfxFvfSpecular)
        add(GfxDeclType::Color, GfxDeclUsage::Color, 1);
    // Capping at 8 keeps the shift below at 30 or less, within the 32-bit code.
    const uint32_t sets =
        std::min<uint32_t>((fvf & kGfxFvfTexCountMask) >> kGfxFvfTexCountShift, 8);
    for (uint32_t set = 0; set < sets; ++set)
    {
        // Indexed by a two-bit code per set, where 0 means two floats and 3 means one.
        static const GfxDeclType kSizes[] = {GfxDeclType::Float2, GfxDeclType::Float3,
                                             GfxDeclType::Float4, GfxDeclType::Float1};
        add(kSizes[(fvf >> (16 + 2 * set)) & 3], GfxDeclUsage::TexCoord, uint8_t(set));
    }
    return true;
}

uint32_t CGfxVertexDeclaration::FvfStride(uint32_t fvf)
{
    std::vector<GfxVertexElement> elements;
    if (!ElementsFromFvf(fvf, elements) || elements.empty())
        return 0;
    // Elements are packed without gaps, so the end of the last is the stride: position (12),
    // normal (12) and one two-float set give 24 + 8 = 32.
    const GfxVertexElement& last = elements.back();
    return last.Offset + TypeSize(last.Type);
}

} // namespace platform
