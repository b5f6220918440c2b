#pragma once

#include "render/ShaderInterface.h"

class CRasterizerInterface;

// One of the seven shaders of the fixed-function pipeline, by its id:
// 0 transformed vertices, 1 transformed with a light map, 2 lines, 3 source
// vertices, 4 with vertex colours, 5 with light maps, 6 quads. It knows the
// buffer format it reads and when the device can use it; the states and
// constants it sets per draw belong to the drawing code.
class CBuiltInShader : public CShaderInterface
{
public:
    CBuiltInShader(uint32_t id, CRasterizerInterface* rasterizer);

    uint32_t GetShaderId() override { return m_Id; }
    // The hardware format, or its software twin.
    int32_t GetDeclarationIndex() override;
    void Create() override;

private:
    uint32_t m_Id;
    CRasterizerInterface* m_pRasterizer;
};
