#pragma once

#include "platform/gfx/GfxResource.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform
{

// An input register of a vertex program and the vertex element it reads.
struct GfxShaderInput
{
    bool Used = false;
    GfxDeclUsage Usage = GfxDeclUsage::Position;
    uint8_t UsageIndex = 0;
};

constexpr uint32_t kGfxShaderInputs = 16;

// A vs.1.1 vertex program: its token stream (the assembler's output, as the
// compiled-shader cache stores it) and the GLSL our translator made of it.
// Constant registers are the device's SetVertexShaderConstantF values.
class CGfxVertexShader final : public CGfxResource
{
public:
    const std::vector<uint32_t>& GetTokens() const { return m_Tokens; }
    const std::string& GetGlsl() const { return m_Glsl; }
    const GfxShaderInput* GetInputs() const { return m_Inputs; }
    // The constant registers the program reads (its block): what a draw
    // sends.
    uint32_t GetFirstConstantRegister() const { return m_FirstConstant; }
    uint32_t GetConstantRegisterCount() const { return m_ConstantRegisters; }

    // --- Used by the device layer ---------------------------------------------
    CGfxVertexShader(CGfxDevice* device, std::vector<uint32_t> tokens, std::string glsl,
                     const GfxShaderInput inputs[kGfxShaderInputs], uint32_t firstConstant,
                     uint32_t constantRegisters);
    ~CGfxVertexShader() override;
    // Device thread: the GL shader object holding the text, compiled only
    // when a program built on it has no kept binary (CGfxProgramCache).
    // Inline: every draw with the program asks.
    uint32_t GetGlShaderObject()
    {
        if (m_CreateTried || !m_Device)
            return m_GlShader;
        return CreateGlShader();
    }
    // Device thread: the same object compiled (0 when it does not compile).
    uint32_t GetGlShader();

protected:
    void DetachFromDevice() override;

private:
    // GetGlShaderObject's first time.
    uint32_t CreateGlShader();

    std::vector<uint32_t> m_Tokens;
    std::string m_Glsl;
    GfxShaderInput m_Inputs[kGfxShaderInputs];
    uint32_t m_FirstConstant = 0;
    uint32_t m_ConstantRegisters = 0;
    uint32_t m_GlShader = 0;
    bool m_CreateTried = false;
};

} // namespace platform
