#include "platform/gfx/GfxUniformRing.h"

#include "platform/gfx/GfxGl.h"

#include "platform/gfx/GfxGlState.h"

#include <algorithm>

namespace platform
{

CGfxUniformRing::~CGfxUniformRing()
{
    Destroy();
}

bool CGfxUniformRing::Create(CGfxGlState* gl, uint32_t bytes)
{
    Destroy();
    m_Gl = gl;
    GLint alignment = 0;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
    m_Alignment = uint32_t(std::max(alignment, 16));
    m_Size = std::max(bytes, m_Alignment * 4);
    glGenBuffers(1, &m_Buffer);
    if (!m_Buffer)
        return false;
    m_Gl->BindBuffer(GL_UNIFORM_BUFFER, m_Buffer);
    glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(m_Size), nullptr, GL_STREAM_DRAW);
    m_Used = 0;
    return true;
}

void CGfxUniformRing::Destroy()
{
    if (!m_Buffer)
        return;
    m_Gl->ForgetBuffer(m_Buffer);
    glDeleteBuffers(1, &m_Buffer);
    m_Buffer = 0;
}

uint32_t CGfxUniformRing::Push(uint32_t binding, const void* data, uint32_t bytes)
{
    if (!m_Buffer || bytes == 0 || bytes > m_Size)
        return 0;
    const uint32_t taken = (bytes + m_Alignment - 1) / m_Alignment * m_Alignment;
    m_Gl->BindBuffer(GL_UNIFORM_BUFFER, m_Buffer);
    if (m_Used + bytes > m_Size)
    {
        glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(m_Size), nullptr, GL_STREAM_DRAW);
        m_Used = 0;
        ++m_Wraps;
    }
    glBufferSubData(GL_UNIFORM_BUFFER, GLintptr(m_Used), GLsizeiptr(bytes), data);
    glBindBufferRange(GL_UNIFORM_BUFFER, binding, m_Buffer, GLintptr(m_Used), GLsizeiptr(bytes));
    m_Used = std::min(m_Size, m_Used + taken);
    return taken;
}

} // namespace platform
