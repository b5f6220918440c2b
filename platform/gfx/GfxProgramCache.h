#pragma once

#include "platform/gfx/GfxFixedFunction.h"
#include "platform/gfx/GfxProgramBinary.h"
#include "platform/gfx/GfxRecentAnswers.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform
{

struct GfxFrameCounters;

// Compiles and links the device's GLSL programs and keeps them: generated
// fixed-function vertex and pixel programs by their keys, linked programs by
// the pair of shader objects. Device thread only.
//
// With a binary folder (and a driver that gives program binaries), each
// linked program is also kept on disk (CGfxProgramBinaryCache) and the next
// start loads it instead of compiling and linking its texts: shader objects
// are only compiled when a program built on them has no usable binary.
class CGfxProgramCache
{
public:
    // Needs the device's context current. An empty folder keeps no binaries.
    CGfxProgramCache(const GfxGlslOptions& options, const std::string& binaryFolder);
    ~CGfxProgramCache();
    CGfxProgramCache(const CGfxProgramCache&) = delete;
    CGfxProgramCache& operator=(const CGfxProgramCache&) = delete;

    void SetCounters(GfxFrameCounters* counters) { m_Counters = counters; }

    // GL shader objects holding the program text, compiled when a program
    // needs it; a text that does not compile gives programs that fail.
    uint32_t GetVertexShader(const GfxFfVertexKey& key);
    uint32_t GetPixelShader(const GfxFfPixelKey& key);

    // The program of a vertex and a pixel shader object (either may still be
    // uncompiled); 0 when a text does not compile or the link fails.
    uint32_t GetProgram(uint32_t vertexShader, uint32_t pixelShader);
    // Deletes every program built on this vertex shader object.
    void ForgetVertexShader(uint32_t vertexShader);
    // Deletes everything (the context is about to go).
    void Clear();

    size_t GetProgramCount() const { return m_Programs.size(); }

    bool KeepsBinaries() const { return m_Binaries != nullptr; }

    // A shader object holding the text, not compiled yet.
    static uint32_t CreateShader(uint32_t stage, const std::string& source);
    // Compiles a shader object made by CreateShader unless it already is;
    // false (the log printed) when the text does not compile.
    static bool EnsureCompiled(uint32_t shader);
    // Both at once; 0 when the text does not compile.
    static uint32_t Compile(uint32_t stage, const std::string& source);

private:
    uint64_t TextKey(uint32_t shader);
    uint32_t Link(uint32_t vertexShader, uint32_t pixelShader, uint64_t key);
    uint32_t LoadBinary(uint64_t key);
    void SaveBinary(uint32_t program, uint64_t key);
    static void SetUpProgram(uint32_t program);

    GfxGlslOptions m_Options;
    std::unique_ptr<CGfxProgramBinaryCache> m_Binaries;
    // Hash of each shader object's text, for the binaries' keys.
    std::unordered_map<uint32_t, uint64_t> m_TextKeys;
    GfxFrameCounters* m_Counters = nullptr;
    std::unordered_map<GfxFfVertexKey, uint32_t, GfxKeyHash<GfxFfVertexKey>,
                       GfxKeyEqual<GfxFfVertexKey>>
        m_VertexShaders;
    std::unordered_map<GfxFfPixelKey, uint32_t, GfxKeyHash<GfxFfPixelKey>,
                       GfxKeyEqual<GfxFfPixelKey>>
        m_PixelShaders;
    std::unordered_map<uint64_t, uint32_t> m_Programs;

    // The last few answers of each look-up, searched before the maps: a
    // frame moves among a handful of programs, again and again. Cleared
    // with the maps, and a program's entry when its vertex shader goes.
    CGfxRecentAnswers<GfxFfVertexKey, uint32_t> m_RecentVertex;
    CGfxRecentAnswers<GfxFfPixelKey, uint32_t> m_RecentPixel;
    CGfxRecentAnswers<uint64_t, uint32_t> m_RecentPrograms;
};

} // namespace platform
