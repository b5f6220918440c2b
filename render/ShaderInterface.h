#pragma once

#include <cstdint>

namespace platform
{
class CGfxVertexShader;
}
class CMaterial;
class CRenderableInstance;
struct CShaderFeatures;

// A vertex-shader object through which the rasterizer draws: a built-in
// fixed-function shader or one generated from its feature record. The
// rasterizer makes one current with SetShaders, and calls ApplyStates then,
// SetInstanceConstants per bound instance and SetSectionConstants per section.
class CShaderInterface
{
public:
    CShaderInterface() = default;
    virtual ~CShaderInterface() = default;
    CShaderInterface(const CShaderInterface&) = delete;
    CShaderInterface& operator=(const CShaderInterface&) = delete;

    // The built-in index (0-6) or the packed key of a generated shader.
    virtual uint32_t GetShaderId() = 0;
    // Null for the fixed-function pipeline.
    virtual platform::CGfxVertexShader* GetVertexShader() { return nullptr; }
    // The device has no pixel programs; every shader answers null.
    virtual void* GetPixelShader() { return nullptr; }
    // The buffer format whose vertices the shader reads; -1 for none.
    virtual int32_t GetDeclarationIndex() { return -1; }
    virtual int32_t GetVertexKind() { return -1; }
    virtual const CShaderFeatures* GetFeatures() { return nullptr; }
    // Builds or loads the device objects and sets the valid flag.
    virtual void Create() = 0;
    virtual void ReleaseDeviceObjects() {}
    // Called when the shader becomes current. A shader whose states the
    // device may keep records the values it worked them out from
    // (RecordStateInputs).
    virtual void ApplyStates() {}
    // Whether the device may keep what the shader's last ApplyStates set
    // while none of it changed: true when ApplyStates sets only the device's
    // vertex states (GetVertexStateVersion) and the colour states of the
    // stages GetColorStages names, from `inputs`, every other value they are
    // worked out from, as they are now (packed whole, not hashed). False
    // (the default): the shader is applied each time it becomes current.
    virtual bool GetStateInputs(uint64_t& /*inputs*/) { return false; }
    // In place of ApplyStates while the device still holds its states: what
    // ApplyStates does besides them (constant registers other shaders'
    // draws overwrite, the shader's own records).
    virtual void KeepStates() {}
    // The texture stages whose colour states ApplyStates sets, a bit each.
    uint32_t GetColorStages() const { return m_ColorStages; }

    // What the device and the inputs held when the shader's states were
    // last applied, for the rasterizer to compare (version 0: never).
    struct CAppliedStates
    {
        uint64_t m_VertexVersion = 0;
        uint64_t m_StageVersions = 0;
        uint64_t m_Inputs = 0;
    };
    CAppliedStates& GetAppliedStates() { return m_AppliedStates; }
    virtual void SetInstanceConstants(CRenderableInstance* /*instance*/) {}
    virtual void SetSectionConstants(CRenderableInstance* /*instance*/, int32_t /*section*/,
                                     CMaterial* /*material*/)
    {
    }

    bool IsValid() const { return m_bValid != 0; }
    bool IsHardware() const { return m_bHardware != 0; }
    // The device objects are gone (device loss); Create makes it valid again.
    void MarkInvalid() { m_bValid = 0; }

protected:
    uint8_t m_bValid = 0;
    uint8_t m_bHardware = 0;   // its vertex processing runs in hardware
    uint8_t m_ColorStages = 0; // GetColorStages
    // What ApplyStates worked its states out from, as GetStateInputs packs it.
    void RecordStateInputs(uint64_t inputs) { m_AppliedStates.m_Inputs = inputs; }

private:
    CAppliedStates m_AppliedStates;
};
