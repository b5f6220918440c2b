#pragma once

#include "render/ShaderInterface.h"

class CCameraView;
class CFogState;
class CRasterizerInterface;

// One of the seven shaders of the fixed-function pipeline, by its id:
// 0 transformed vertices, 1 transformed with a light map, 2 lines, 3 source
// vertices, 4 with vertex colours, 5 with light maps, 6 quads. It knows the
// buffer format it reads and when the device can use it, and sets the
// render and texture-stage states, world transform and fog it draws with.
class CBuiltInShader : public CShaderInterface
{
public:
    CBuiltInShader(uint32_t id, CRasterizerInterface* rasterizer);

    uint32_t GetShaderId() override { return m_Id; }
    // The hardware format, or its software twin.
    int32_t GetDeclarationIndex() override;
    void Create() override;
    void ApplyStates() override;
    // Every built-in shader sets vertex states only, and the transformed
    // ones (0 and 1) the colour of stages 0 and 1 as well.
    bool GetStateInputs(uint64_t& inputs) override;
    void KeepStates() override;
    // Source-vertex shaders (3 to 6): lights, world transform, material
    // colour and fog.
    void SetInstanceConstants(CRenderableInstance* instance) override;
    // Source-vertex shaders: the lights again when the section's lighting
    // mode differs, and the section's textures.
    void SetSectionConstants(CRenderableInstance* instance, int32_t section,
                             CMaterial* material) override;

    bool UsesReflections() const { return m_bReflections != 0; }
    int32_t GetLastLightingMode() const { return m_LastLightingMode; }

private:
    bool IsSourceShader() const { return m_Id >= 3; }
    // -1: no lights (vertex colours); 512: unlit; else the material's mode.
    int32_t LightingMode(CRenderableInstance* instance, CMaterial* material) const;

    uint32_t m_Id;
    CRasterizerInterface* m_pRasterizer;
    int32_t m_LastLightingMode = -1;
    uint8_t m_bReflections = 0;
};

// Linear range fog of the fixed-function pipeline for an instance: the
// environment's fog distance (or, with layered fog, the distance at which
// the instance's point in the layer is fully fogged), started earlier by the
// fog's offset; without fog, start 500,000 and end 1,000,000.
void SetFixedFunctionFog(const CFogState* fogState, const CCameraView* camera,
                         CRenderableInstance* instance);
