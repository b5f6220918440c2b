#pragma once

#include <cstdint>
#include <vector>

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
// of it so far: the shader list and the render flags.
class CRenderableSource
{
public:
    CRenderableSource() = default;
    virtual ~CRenderableSource() = default;
    CRenderableSource(const CRenderableSource&) = delete;
    CRenderableSource& operator=(const CRenderableSource&) = delete;

    // The first entry's shader; null for an empty list.
    CShaderInterface* GetShader() const
    {
        return m_ShaderList.empty() ? nullptr : m_ShaderList.front().m_pShader;
    }

    std::vector<CShaderListEntry> m_ShaderList;
    uint32_t m_RenderFlags = 0;
};
