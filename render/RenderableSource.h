#pragma once

#include "core/math/Box.h"

#include <cstdint>
#include <vector>

class CGeometryBuffer;
class CMaterial;
class CShaderInterface;

// One entry of a source's shader list: the shader, the distance up to which
// it is used, and the kind of pass it serves.
struct CShaderListEntry
{
    CShaderInterface* m_pShader = nullptr;
    float m_Distance = 0.0f;
    int32_t m_PassKind = 0;
};

// The loaded, shared side of every drawable thing. What the rasterizer reads
// of it so far: the shader list, the render flags (0x01 refraction allowed,
// 0x08 and 0x80 hardware-only, 0x40 default-pool buffers, 0x100, 0x400 alpha
// from distance, 0x1000 unlit), the geometry, the skeleton, the wave-warp
// and refraction parameters, the ramp material, the box and the materials.
class CRenderableSource
{
public:
    CRenderableSource() = default;
    virtual ~CRenderableSource();
    CRenderableSource(const CRenderableSource&) = delete;
    CRenderableSource& operator=(const CRenderableSource&) = delete;

    // The first entry's shader; null for an empty list.
    CShaderInterface* GetShader() const
    {
        return m_ShaderList.empty() ? nullptr : m_ShaderList.front().m_pShader;
    }

    virtual int32_t GetMaterialCount() { return 0; }
    // May be null.
    virtual CMaterial* GetMaterial(int32_t /*index*/) { return nullptr; }
    // Replaces the geometry, deleting the old one when asked.
    void SetGeometryBuffer(CGeometryBuffer* geometry, bool deleteOld);

    std::vector<CShaderListEntry> m_ShaderList;
    uint32_t m_RenderFlags = 0;
    CGeometryBuffer* m_pGeometry = nullptr; // owned
    const void* m_pSkeleton = nullptr;      // only its presence is read here
    float* m_pParams = nullptr;             // wave-warp and refraction values, or null
    CMaterial* m_pRampMaterial = nullptr;
    CBox m_BoundingBox = {};
};
