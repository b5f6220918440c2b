#pragma once

#include "platform/gfx/GfxGl.h"

#include <cstdint>

namespace platform
{

// The GL state the device last set, so that a value already in place is never
// sent again. Every call that does reach GL is counted. Device thread only.
class CGfxGlState
{
public:
    static constexpr GLuint kUnknownName = 0xFFFFFFFFu;
    static constexpr uint32_t kUnits = 10; // stages plus the upload and present units

    void SetCounter(uint32_t* glCalls) { m_Calls = glCalls; }
    // Forgets everything: the next request of each state goes to GL.
    void Invalidate();

    void Enable(GLenum capability, bool on);
    void BlendFunc(GLenum source, GLenum destination);
    void BlendEquation(GLenum mode);
    void DepthFunc(GLenum func);
    void DepthMask(bool write);
    void ColorMask(uint32_t mask);
    void CullFace(GLenum face);
    void FrontFace(GLenum face);
    void PolygonMode(GLenum mode);
    void PolygonOffset(float factor, float units);
    void Scissor(GLint x, GLint y, GLsizei width, GLsizei height);
    void Viewport(GLint x, GLint y, GLsizei width, GLsizei height);
    void DepthRange(float nearValue, float farValue);
    void StencilFunc(GLenum func, GLint reference, GLuint mask);
    void StencilOp(GLenum fail, GLenum depthFail, GLenum pass);
    void StencilMask(GLuint mask);
    // The binds are asked on every draw and mostly find the object in place:
    // that test is inline.
    void UseProgram(GLuint program)
    {
        if (m_Program != program)
            SendProgram(program);
    }
    void BindTexture(uint32_t unit, GLenum target, GLuint texture)
    {
        GLuint* slot = target == GL_TEXTURE_CUBE_MAP ? &m_TextureCube[unit] : &m_Texture2D[unit];
        if (*slot != texture)
            SendTexture(unit, target, texture, *slot);
    }
    // Makes `unit` the one texture calls without a unit (uploads, mipmap
    // building, parameters) act on; BindTexture of a texture already bound
    // leaves the active unit where it was.
    void ActivateUnit(uint32_t unit);
    void BindSampler(uint32_t unit, GLuint sampler)
    {
        if (m_Sampler[unit] != sampler)
            SendSampler(unit, sampler);
    }
    void BindDrawFramebuffer(GLuint framebuffer);
    void BindReadFramebuffer(GLuint framebuffer);
    void BindBuffer(GLenum target, GLuint buffer)
    {
        GLuint* slot = target == GL_ELEMENT_ARRAY_BUFFER ? &m_ElementBuffer
                       : target == GL_UNIFORM_BUFFER     ? &m_UniformBuffer
                                                         : &m_ArrayBuffer;
        if (*slot != buffer)
            SendBuffer(target, buffer, *slot);
    }
    // A vertex array object holds the element-buffer binding: `elements` is
    // the one bound in `vertexArray` (kUnknownName when not known), which
    // BindBuffer of that target then compares with.
    void BindVertexArray(GLuint vertexArray, GLuint elements)
    {
        if (m_VertexArray != vertexArray)
            SendVertexArray(vertexArray);
        m_ElementBuffer = elements;
    }
    GLuint GetVertexArray() const { return m_VertexArray; }
    GLuint GetElementBuffer() const { return m_ElementBuffer; }
    // A deleted object is no longer bound anywhere.
    void ForgetTexture(GLuint texture);
    void ForgetBuffer(GLuint buffer);
    void ForgetFramebuffer(GLuint framebuffer);

    GLuint GetProgram() const { return m_Program; }

private:
    void Count()
    {
        if (m_Calls)
            ++*m_Calls;
    }
    static int CapabilityIndex(GLenum capability);
    // The GL calls of the binds above, with the slot that remembers them.
    void SendProgram(GLuint program);
    void SendTexture(uint32_t unit, GLenum target, GLuint texture, GLuint& slot);
    void SendSampler(uint32_t unit, GLuint sampler);
    void SendBuffer(GLenum target, GLuint buffer, GLuint& slot);
    void SendVertexArray(GLuint vertexArray);

    uint32_t* m_Calls = nullptr;
    int8_t m_Enabled[8];
    GLenum m_BlendSource, m_BlendDestination, m_BlendEquation;
    GLenum m_DepthFunc;
    int8_t m_DepthMask;
    uint32_t m_ColorMask;
    GLenum m_CullFace, m_FrontFace, m_PolygonMode;
    float m_OffsetFactor, m_OffsetUnits;
    GLint m_Scissor[4];
    GLint m_Viewport[4];
    float m_DepthRange[2];
    GLenum m_StencilFunc;
    GLint m_StencilRef;
    GLuint m_StencilFuncMask;
    GLenum m_StencilOps[3];
    GLuint m_StencilWriteMask;
    GLuint m_Program;
    uint32_t m_ActiveUnit;
    GLuint m_Texture2D[kUnits];
    GLuint m_TextureCube[kUnits];
    GLuint m_Sampler[kUnits];
    GLuint m_DrawFramebuffer, m_ReadFramebuffer;
    GLuint m_ArrayBuffer, m_ElementBuffer, m_UniformBuffer;
    GLuint m_VertexArray;
};

} // namespace platform
