#pragma once

#include <cstdint>

class CMaterial;
class CObjectLighting;
class CRenderableSource;

// The placed side of a drawable thing: it points at its source. What the
// rasterizer reads of it so far: the source, the node flags (0x0010: the
// world transform is mirrored) and the change counter, which moves whenever
// what the rasterizer bound for the instance may have become stale.
class CRenderableInstance
{
public:
    static constexpr uint16_t kFlagMirrored = 0x0010;

    CRenderableInstance() = default;
    virtual ~CRenderableInstance() = default;
    CRenderableInstance(const CRenderableInstance&) = delete;
    CRenderableInstance& operator=(const CRenderableInstance&) = delete;

    CRenderableSource* m_pSource = nullptr; // not owned
    uint16_t m_Flags = 0;
    uint32_t m_ChangeCounter = 0;
    // Drawn in the solid pass: alpha-tested with depth writes.
    uint8_t m_bSolidPass = 0;
    // The lights that reach the instance; null when it is not lit by them.
    CObjectLighting* m_pLighting = nullptr; // not owned

    // The material the instance draws a section with: its source's.
    virtual CMaterial* GetSectionMaterial(int32_t section);
};
