#include "platform/gfx/GfxUniformRing.h"

#include "platform/gfx/GfxGl.h"

#include "platform/gfx/GfxGlState.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace platform
{

CGfxUniformRing::~CGfxUniformRing()
{
    Destroy();
}

bool CGfxUniformRing::Create(CGfxGlState* gl, uint32_t bytes, GfxUniformStreaming mode)
{
    Destroy();
    m_Gl = gl;
    m_Mode = mode;
    if (m_Mode == GfxUniformStreaming::Automatic)
    {
        // On Mesa's software rasterizer a ring bound by range measured five
        // times slower than a store per block (about 20 ms against 3.5 ms
        // for 2,000 draws that each change the world matrix and material;
        // the time goes to copies inside the draw), so software
        // rasterizers get a store per block.
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        const std::string name = renderer ? renderer : "";
        const bool software = name.find("llvmpipe") != std::string::npos ||
                              name.find("softpipe") != std::string::npos ||
                              name.find("swrast") != std::string::npos;
        m_Mode = software ? GfxUniformStreaming::Renamed : GfxUniformStreaming::Ranges;
    }
    if (m_Mode == GfxUniformStreaming::Renamed)
        return true;
    GLint alignment = 0;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
    m_Alignment = uint32_t(std::max(alignment, 16));
    // Room for every streamed block of one draw, whatever the alignment.
    m_Size = std::max(bytes, 8192u + m_Alignment * 4);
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
    if (!m_Gl)
        return;
    if (m_Buffer)
        m_Gl->ForgetBuffer(m_Buffer);
    if (m_Buffer)
        glDeleteBuffers(1, &m_Buffer);
    m_Buffer = 0;
    for (Slot& slot : m_Slots)
    {
        if (slot.Buffer)
        {
            m_Gl->ForgetBuffer(slot.Buffer);
            glDeleteBuffers(1, &slot.Buffer);
        }
        slot = Slot{};
    }
    for (uint32_t& bound : m_BoundSlots)
        bound = 0;
}

uint32_t CGfxUniformRing::Push(uint32_t binding, const void* data, uint32_t bytes)
{
    if (bytes == 0 || binding >= kMaxBindings)
        return 0;
    return m_Mode == GfxUniformStreaming::Ranges ? PushRange(binding, data, bytes)
                                                 : PushRenamed(binding, data, bytes);
}

uint32_t CGfxUniformRing::PushRange(uint32_t binding, const void* data, uint32_t bytes)
{
    if (!m_Buffer || bytes > m_Size)
        return 0;
    const uint32_t taken = (bytes + m_Alignment - 1) / m_Alignment * m_Alignment;
    m_Gl->BindBuffer(GL_UNIFORM_BUFFER, m_Buffer);
    if (m_Used + bytes > m_Size)
    {
        glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(m_Size), nullptr, GL_STREAM_DRAW);
        m_Used = 0;
        ++m_Wraps;
    }
    // Nothing reads this range yet, so the driver need not wait for earlier
    // draws (which a plain sub-data write into a buffer in use can make it do).
    void* range = glMapBufferRange(GL_UNIFORM_BUFFER, GLintptr(m_Used), GLsizeiptr(bytes),
                                   GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT |
                                       GL_MAP_INVALIDATE_RANGE_BIT);
    if (range)
    {
        std::memcpy(range, data, bytes);
        glUnmapBuffer(GL_UNIFORM_BUFFER);
    }
    else
    {
        glBufferSubData(GL_UNIFORM_BUFFER, GLintptr(m_Used), GLsizeiptr(bytes), data);
    }
    glBindBufferRange(GL_UNIFORM_BUFFER, binding, m_Buffer, GLintptr(m_Used), GLsizeiptr(bytes));
    m_Used = std::min(m_Size, m_Used + taken);
    return taken;
}

uint32_t CGfxUniformRing::PushRenamed(uint32_t binding, const void* data, uint32_t bytes)
{
    // Each block has a store of its own that is replaced whole, which the
    // driver answers with fresh memory when a draw still reads the old one.
    Slot& slot = m_Slots[binding];
    if (!slot.Buffer)
        glGenBuffers(1, &slot.Buffer);
    m_Gl->BindBuffer(GL_UNIFORM_BUFFER, slot.Buffer);
    if (slot.Size != bytes)
    {
        glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(bytes), data, GL_STREAM_DRAW);
        slot.Size = bytes;
    }
    else
    {
        glBufferSubData(GL_UNIFORM_BUFFER, 0, GLsizeiptr(bytes), data);
    }
    if (m_BoundSlots[binding] != slot.Buffer)
    {
        glBindBufferBase(GL_UNIFORM_BUFFER, binding, slot.Buffer);
        m_BoundSlots[binding] = slot.Buffer;
    }
    return bytes;
}

} // namespace platform
