#pragma once

#include "platform/gfx/GfxFixedFunction.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform
{

struct GfxFrameCounters;

// Compiles and links the device's GLSL programs and keeps them: generated
// fixed-function vertex and pixel programs by their keys, linked programs by
// the pair of shader objects. Device thread only.
class CGfxProgramCache
{
public:
    explicit CGfxProgramCache(const GfxGlslOptions& options);
    ~CGfxProgramCache();
    CGfxProgramCache(const CGfxProgramCache&) = delete;
    CGfxProgramCache& operator=(const CGfxProgramCache&) = delete;

    void SetCounters(GfxFrameCounters* counters) { m_Counters = counters; }

    // GL shader objects; 0 when the source does not compile.
    uint32_t GetVertexShader(const GfxFfVertexKey& key);
    uint32_t GetPixelShader(const GfxFfPixelKey& key);
    // Compiles any vertex source (translated programs own the result).
    uint32_t CompileVertexSource(const std::string& source);

    // The program of a vertex and a pixel shader object; 0 on link failure.
    uint32_t GetProgram(uint32_t vertexShader, uint32_t pixelShader);
    // Deletes every program built on this vertex shader object.
    void ForgetVertexShader(uint32_t vertexShader);
    // Deletes everything (the context is about to go).
    void Clear();

    size_t GetProgramCount() const { return m_Programs.size(); }

    static uint32_t Compile(uint32_t stage, const std::string& source);

private:
    GfxGlslOptions m_Options;
    GfxFrameCounters* m_Counters = nullptr;
    std::unordered_map<GfxFfVertexKey, uint32_t, GfxKeyHash<GfxFfVertexKey>,
                       GfxKeyEqual<GfxFfVertexKey>>
        m_VertexShaders;
    std::unordered_map<GfxFfPixelKey, uint32_t, GfxKeyHash<GfxFfPixelKey>,
                       GfxKeyEqual<GfxFfPixelKey>>
        m_PixelShaders;
    std::unordered_map<uint64_t, uint32_t> m_Programs;
};

} // namespace platform
