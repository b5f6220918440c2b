/*
 * Shadows the state of the GL context so that a repeated setting costs a comparison instead of a
 * driver call. Most setters return early on an equal value, and otherwise store it, send it and
 * run Count() once per GL call; the Send methods bind without comparing the object name.
 * Invalidate marks the whole cache unknown, and the Forget methods do so for one object. The cache
 * holds true only while changes to this state go through the class, so after direct GL calls
 * Invalidate has to run.
 */
#include "platform/gfx/GfxGlState.h"

#include <cstring>

namespace platform
{
namespace
{
constexpr GLenum kUnknownEnum = 0xFFFFFFFFu;
} // namespace

// Sends nothing itself; it only makes sure that the next setter calls are not skipped.
void CGfxGlState::Invalidate()
{
    // Filling with -1 makes each entry -1, while Enable compares against 0 or 1, so the next call
    // is sent whether it turns the capability on or off.
    std::memset(m_Enabled, -1, sizeof(m_Enabled));
    m_BlendSource = m_BlendDestination = m_BlendEquation = kUnknownEnum;
    m_DepthFunc = kUnknownEnum;
    m_DepthMask = -1;
    // ColorMask cuts its argument to four bits, so this value can never match.
    m_ColorMask = 0xFFFFFFFFu;
    m_CullFace = m_FrontFace = m_PolygonMode = kUnknownEnum;
    m_OffsetFactor = m_OffsetUnits = -1.0e30f;
    // An x or y of -1 is legal, but GL rejects negative sizes, so no valid rectangle matches all
    // four entries.
    for (int i = 0; i < 4; ++i)
        m_Scissor[i] = m_Viewport[i] = -1;
    m_DepthRange[0] = m_DepthRange[1] = -1.0f;
    m_StencilFunc = kUnknownEnum;
    // A real reference could be -1 too; StencilFunc also compares the function, whose unknown
    // value keeps the match from succeeding.
    m_StencilRef = -1;
    m_StencilFuncMask = kUnknownName;
    m_StencilOps[0] = m_StencilOps[1] = m_StencilOps[2] = kUnknownEnum;
    m_StencilWriteMask = kUnknownName;
    m_Program = kUnknownName;
    m_ActiveUnit = kUnknownName;
    for (uint32_t i = 0; i < kUnits; ++i)
        m_Texture2D[i] = m_TextureCube[i] = m_Sampler[i] = kUnknownName;
    m_DrawFramebuffer = m_ReadFramebuffer = kUnknownName;
    m_ArrayBuffer = m_ElementBuffer = m_UniformBuffer = kUnknownName;
    m_VertexArray = kUnknownName;
}

// On the draw road: marked hot, as CONTRIBUTING.md's benchmark notes say.
[[gnu::hot]] int CGfxGlState::CapabilityIndex(GLenum capability)
{
    // Indexes 0 to 6 each track one capability. Index 7 is shared by all others, so its stored
    // value says nothing about a particular one.
    switch (capability)
    {
    case GL_BLEND:
        return 0;
    case GL_DEPTH_TEST:
        return 1;
    case GL_CULL_FACE:
        return 2;
    case GL_SCISSOR_TEST:
        return 3;
    case GL_STENCIL_TEST:
        return 4;
    case GL_POLYGON_OFFSET_FILL:
        return 5;
    case GL_POLYGON_OFFSET_LINE:
        return 6;
    default:
        return 7;
    }
}

[[gnu::hot]] void CGfxGlState::Enable(GLenum capability, bool on)
{
    const int index = CapabilityIndex(capability);
    // The shared index 7 is written below but never compared; otherwise enabling one untracked
    // capability could suppress enabling another.
    if (index < 7 && m_Enabled[index] == int8_t(on))
        return;
    m_Enabled[index] = int8_t(on);
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
    Count();
}

[[gnu::hot]] void CGfxGlState::BlendFunc(GLenum source, GLenum destination)
{
    // GL takes the factors as a pair, so a change in either one resends both.
    if (m_BlendSource == source && m_BlendDestination == destination)
        return;
    m_BlendSource = source;
    m_BlendDestination = destination;
    glBlendFunc(source, destination);
    Count();
}

[[gnu::hot]] void CGfxGlState::BlendEquation(GLenum mode)
{
    if (m_BlendEquation == mode)
        return;
    m_BlendEquation = mode;
    glBlendEquation(mode);
    Count();
}

[[gnu::hot]] void CGfxGlState::DepthFunc(GLenum func)
{
    if (m_DepthFunc == func)
        return;
    m_DepthFunc = func;
    glDepthFunc(func);
    Count();
}

[[gnu::hot]] void CGfxGlState::DepthMask(bool write)
{
    if (m_DepthMask == int8_t(write))
        return;
    m_DepthMask = int8_t(write);
    // GL applies this mask to depth clears as well, so a clear has no effect on depth while writes
    // are off.
    glDepthMask(write ? GL_TRUE : GL_FALSE);
    Count();
}

[[gnu::hot]] void CGfxGlState::ColorMask(uint32_t mask)
{
    // Cutting the mask before the comparison makes 0x17 and 0x07 the same setting: red, green and
    // blue on, alpha off.
    mask &= 0xF;
    if (m_ColorMask == mask)
        return;
    m_ColorMask = mask;
    glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
    Count();
}

[[gnu::hot]] void CGfxGlState::CullFace(GLenum face)
{
    if (m_CullFace == face)
        return;
    m_CullFace = face;
    glCullFace(face);
    Count();
}

[[gnu::hot]] void CGfxGlState::FrontFace(GLenum face)
{
    if (m_FrontFace == face)
        return;
    m_FrontFace = face;
    glFrontFace(face);
    Count();
}

[[gnu::hot]] void CGfxGlState::PolygonMode(GLenum mode)
{
    if (m_PolygonMode == mode)
        return;
    m_PolygonMode = mode;
    // Core profile GL accepts only GL_FRONT_AND_BACK, so one cached mode covers both faces.
    glPolygonMode(GL_FRONT_AND_BACK, mode);
    Count();
}

[[gnu::hot]] void CGfxGlState::PolygonOffset(float factor, float units)
{
    // Exact float comparison is enough, since it only has to notice a repeated value; a NaN never
    // equals itself and would be sent each time.
    if (m_OffsetFactor == factor && m_OffsetUnits == units)
        return;
    m_OffsetFactor = factor;
    m_OffsetUnits = units;
    glPolygonOffset(factor, units);
    Count();
}

[[gnu::hot]] void CGfxGlState::Scissor(GLint x, GLint y, GLsizei width, GLsizei height)
{
    // Values are compared and sent as given. GL counts y from the bottom, so any flip has to be
    // done before the call.
    if (m_Scissor[0] == x && m_Scissor[1] == y && m_Scissor[2] == width && m_Scissor[3] == height)
        return;
    m_Scissor[0] = x;
    m_Scissor[1] = y;
    m_Scissor[2] = width;
    m_Scissor[3] = height;
    glScissor(x, y, width, height);
    Count();
}

[[gnu::hot]] void CGfxGlState::Viewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    if (m_Viewport[0] == x && m_Viewport[1] == y && m_Viewport[2] == width &&
        m_Viewport[3] == height)
        return;
    m_Viewport[0] = x;
    m_Viewport[1] = y;
    m_Viewport[2] = width;
    m_Viewport[3] = height;
    glViewport(x, y, width, height);
    Count();
}

[[gnu::hot]] void CGfxGlState::DepthRange(float nearValue, float farValue)
{
    if (m_DepthRange[0] == nearValue && m_DepthRange[1] == farValue)
        return;
    m_DepthRange[0] = nearValue;
    m_DepthRange[1] = farValue;
    glDepthRange(nearValue, farValue);
    Count();
}

[[gnu::hot]] void CGfxGlState::StencilFunc(GLenum func, GLint reference, GLuint mask)
{
    // glStencilFunc sets front and back faces together, as do the calls in StencilOp and
    // StencilMask, so one cached copy covers both.
    if (m_StencilFunc == func && m_StencilRef == reference && m_StencilFuncMask == mask)
        return;
    m_StencilFunc = func;
    m_StencilRef = reference;
    m_StencilFuncMask = mask;
    glStencilFunc(func, reference, mask);
    Count();
}

[[gnu::hot]] void CGfxGlState::StencilOp(GLenum fail, GLenum depthFail, GLenum pass)
{
    // The order is that of glStencilOp: stencil fails, stencil passes but depth fails, both pass.
    if (m_StencilOps[0] == fail && m_StencilOps[1] == depthFail && m_StencilOps[2] == pass)
        return;
    m_StencilOps[0] = fail;
    m_StencilOps[1] = depthFail;
    m_StencilOps[2] = pass;
    glStencilOp(fail, depthFail, pass);
    Count();
}

[[gnu::hot]] void CGfxGlState::StencilMask(GLuint mask)
{
    if (m_StencilWriteMask == mask)
        return;
    m_StencilWriteMask = mask;
    glStencilMask(mask);
    Count();
}

// Does not look at the old value, so a caller that wants to skip a repeated bind has to compare
// with m_Program first.
[[gnu::hot]] void CGfxGlState::SendProgram(GLuint program)
{
    m_Program = program;
    glUseProgram(program);
    Count();
}

// GL keeps one binding per target on each unit, so slot must be the cache entry for exactly this
// unit and target; a wrong one would leave the cache disagreeing with GL.
[[gnu::hot]] void CGfxGlState::SendTexture(uint32_t unit, GLenum target, GLuint texture,
                                           GLuint& slot)
{
    // glBindTexture acts on the active unit, so the switch has to come before the bind.
    if (m_ActiveUnit != unit)
    {
        m_ActiveUnit = unit;
        glActiveTexture(GL_TEXTURE0 + unit);
        Count();
    }
    slot = texture;
    glBindTexture(target, texture);
    Count();
}

// Switches the unit without binding, for GL calls that act on the texture already bound there.
[[gnu::hot]] void CGfxGlState::ActivateUnit(uint32_t unit)
{
    if (m_ActiveUnit == unit)
        return;
    m_ActiveUnit = unit;
    glActiveTexture(GL_TEXTURE0 + unit);
    Count();
}

[[gnu::hot]] void CGfxGlState::SendSampler(uint32_t unit, GLuint sampler)
{
    m_Sampler[unit] = sampler;
    // glBindSampler takes the plain unit index, without GL_TEXTURE0, and ignores the active unit,
    // so no switch is needed.
    glBindSampler(unit, sampler);
    Count();
}

// Draw and read bindings are cached separately. Binding to GL_FRAMEBUFFER directly would change
// both behind the cache.
[[gnu::hot]] void CGfxGlState::BindDrawFramebuffer(GLuint framebuffer)
{
    if (m_DrawFramebuffer == framebuffer)
        return;
    m_DrawFramebuffer = framebuffer;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    Count();
}

[[gnu::hot]] void CGfxGlState::BindReadFramebuffer(GLuint framebuffer)
{
    if (m_ReadFramebuffer == framebuffer)
        return;
    m_ReadFramebuffer = framebuffer;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    Count();
}

// slot has to be the member that caches this target, such as m_ArrayBuffer for GL_ARRAY_BUFFER.
[[gnu::hot]] void CGfxGlState::SendBuffer(GLenum target, GLuint buffer, GLuint& slot)
{
    slot = buffer;
    glBindBuffer(target, buffer);
    Count();
}

[[gnu::hot]] void CGfxGlState::SendVertexArray(GLuint vertexArray)
{
    m_VertexArray = vertexArray;
    glBindVertexArray(vertexArray);
    Count();
}

// GL unbinds a deleted texture and may hand its name out again. If texture 7 were deleted and a
// new one also got the name 7, a stale entry would make the new texture look bound while the unit
// holds 0.
void CGfxGlState::ForgetTexture(GLuint texture)
{
    for (uint32_t i = 0; i < kUnits; ++i)
    {
        if (m_Texture2D[i] == texture)
            m_Texture2D[i] = kUnknownName;
        if (m_TextureCube[i] == texture)
            m_TextureCube[i] = kUnknownName;
    }
}

// One buffer can sit in several bindings at once, so each is checked on its own.
void CGfxGlState::ForgetBuffer(GLuint buffer)
{
    if (m_ArrayBuffer == buffer)
        m_ArrayBuffer = kUnknownName;
    if (m_ElementBuffer == buffer)
        m_ElementBuffer = kUnknownName;
    if (m_UniformBuffer == buffer)
        m_UniformBuffer = kUnknownName;
}

// Deleting a bound framebuffer makes GL fall back to framebuffer 0, so the cached name no longer
// holds for either binding.
void CGfxGlState::ForgetFramebuffer(GLuint framebuffer)
{
    if (m_DrawFramebuffer == framebuffer)
        m_DrawFramebuffer = kUnknownName;
    if (m_ReadFramebuffer == framebuffer)
        m_ReadFramebuffer = kUnknownName;
}

} // namespace platform
