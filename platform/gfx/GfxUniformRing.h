#pragma once

#include <cstdint>

namespace platform
{

class CGfxGlState;

// Uniform data that changes from draw to draw (world-view and normal matrix,
// material, vs.1.1 constant registers) is streamed through one buffer: each
// upload takes the next aligned range and is bound to its block by range, so
// no draw still in flight ever reads a range being rewritten. When the ring is
// full its store is orphaned (the driver keeps the old one for the draws that
// read it) and writing starts again at the front. Device thread only.
class CGfxUniformRing
{
public:
    CGfxUniformRing() = default;
    ~CGfxUniformRing();
    CGfxUniformRing(const CGfxUniformRing&) = delete;
    CGfxUniformRing& operator=(const CGfxUniformRing&) = delete;

    // `bytes` of store; ranges start on GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT.
    bool Create(CGfxGlState* gl, uint32_t bytes);
    void Destroy();
    // Copies `bytes` of data into the next range and binds that range to
    // uniform block binding `binding`. Returns the bytes the range took
    // (with its alignment), 0 when it cannot be done.
    uint32_t Push(uint32_t binding, const void* data, uint32_t bytes);

    // How often the ring started again at the front.
    uint64_t GetWraps() const { return m_Wraps; }
    uint32_t GetAlignment() const { return m_Alignment; }

private:
    CGfxGlState* m_Gl = nullptr;
    uint32_t m_Buffer = 0;
    uint32_t m_Size = 0;
    uint32_t m_Used = 0;
    uint32_t m_Alignment = 256;
    uint64_t m_Wraps = 0;
};

} // namespace platform
