/*
 * Keeps a vertex program's tokens, GLSL text and input table, and makes its GL shader object only
 * when first asked. The object is released by whichever comes first: the destructor hands it to
 * the device, or DetachFromDevice deletes it directly.
 */
#include "platform/gfx/GfxVertexShader.h"

#include "platform/gfx/GfxGl.h"

#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxProgramCache.h"

namespace platform
{

CGfxVertexShader::CGfxVertexShader(CGfxDevice* device, std::vector<uint32_t> tokens,
                                   std::string glsl, const GfxShaderInput inputs[kGfxShaderInputs],
                                   uint32_t firstConstant, uint32_t constantRegisters)
    : CGfxResource(device, GfxPool::Managed, nullptr), m_Tokens(std::move(tokens)),
      m_Glsl(std::move(glsl)), m_FirstConstant(firstConstant),
      m_ConstantRegisters(constantRegisters)
{
    for (uint32_t i = 0; i < kGfxShaderInputs; ++i)
        m_Inputs[i] = inputs[i];
}

CGfxVertexShader::~CGfxVertexShader()
{
    if (m_Device && m_GlShader)
        m_Device->DeleteGlObject(CGfxDevice::GlObject::Shader, m_GlShader);
}

void CGfxVertexShader::DetachFromDevice()
{
    if (m_GlShader)
        glDeleteShader(m_GlShader);
    // With both fields cleared, the destructor deletes nothing and GetGlShaderObject returns 0
    // instead of creating again.
    m_GlShader = 0;
    m_Device = nullptr;
}

uint32_t CGfxVertexShader::CreateGlShader()
{
    // Set before the attempt, so a creation that gives 0 is not repeated by every draw.
    m_CreateTried = true;
    m_GlShader = CGfxProgramCache::CreateShader(GL_VERTEX_SHADER, m_Glsl);
    return m_GlShader;
}

uint32_t CGfxVertexShader::GetGlShader()
{
    const uint32_t shader = GetGlShaderObject();
    return shader && CGfxProgramCache::EnsureCompiled(shader) ? shader : 0;
}

} // namespace platform
