#include "platform/gfx/GfxProgramCache.h"

#include "platform/gfx/GfxGl.h"

#include "platform/DebugPrint.h"

#include <algorithm>
#include <string>

namespace platform
{
namespace
{
uint64_t PairKey(uint32_t vertexShader, uint32_t pixelShader)
{
    return (uint64_t(vertexShader) << 32) | pixelShader;
}

void PrintLog(const char* what, const std::string& log, const std::string& source)
{
    DebugPrintf("CGfxProgramCache: %s failed:\n", what);
    // The log can exceed one debug line: print it in pieces.
    for (size_t at = 0; at < log.size(); at += 900)
        DebugPrintf("%s", log.substr(at, 900).c_str());
    DebugPrintf("\n");
    size_t line = 1;
    size_t start = 0;
    while (start < source.size())
    {
        size_t end = source.find('\n', start);
        if (end == std::string::npos)
            end = source.size();
        DebugPrintf("%4zu: %s\n", line++,
                    source.substr(start, std::min<size_t>(end - start, 900)).c_str());
        start = end + 1;
    }
}

void BindBlock(GLuint program, const char* name, GLuint binding)
{
    const GLuint index = glGetUniformBlockIndex(program, name);
    if (index != GL_INVALID_INDEX)
        glUniformBlockBinding(program, index, binding);
}
} // namespace

CGfxProgramCache::CGfxProgramCache(const GfxGlslOptions& options) : m_Options(options) {}

CGfxProgramCache::~CGfxProgramCache() = default;

uint32_t CGfxProgramCache::Compile(uint32_t stage, const std::string& source)
{
    const GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        std::string log(size_t(std::max(length, 1)), '\0');
        glGetShaderInfoLog(shader, length, nullptr, log.data());
        PrintLog(stage == GL_VERTEX_SHADER ? "vertex program" : "pixel program", log, source);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

uint32_t CGfxProgramCache::GetVertexShader(const GfxFfVertexKey& key)
{
    auto found = m_VertexShaders.find(key);
    if (found != m_VertexShaders.end())
        return found->second;
    const uint32_t shader =
        Compile(GL_VERTEX_SHADER, CGfxFixedFunction::VertexProgram(key, m_Options));
    m_VertexShaders.emplace(key, shader);
    return shader;
}

uint32_t CGfxProgramCache::GetPixelShader(const GfxFfPixelKey& key)
{
    auto found = m_PixelShaders.find(key);
    if (found != m_PixelShaders.end())
        return found->second;
    const uint32_t shader = Compile(GL_FRAGMENT_SHADER, CGfxFixedFunction::PixelProgram(key));
    m_PixelShaders.emplace(key, shader);
    return shader;
}

uint32_t CGfxProgramCache::CompileVertexSource(const std::string& source)
{
    return Compile(GL_VERTEX_SHADER, source);
}

uint32_t CGfxProgramCache::GetProgram(uint32_t vertexShader, uint32_t pixelShader)
{
    if (!vertexShader || !pixelShader)
        return 0;
    const uint64_t key = PairKey(vertexShader, pixelShader);
    auto found = m_Programs.find(key);
    if (found != m_Programs.end())
        return found->second;
    if (m_Counters)
        ++m_Counters->ProgramCacheMisses;
    GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, pixelShader);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::string log(size_t(std::max(length, 1)), '\0');
        glGetProgramInfoLog(program, length, nullptr, log.data());
        PrintLog("link", log, std::string());
        glDeleteProgram(program);
        program = 0;
    }
    else
    {
        BindBlock(program, "TsTransform", kGfxBlockTransform);
        BindBlock(program, "TsLighting", kGfxBlockLighting);
        BindBlock(program, "TsPixel", kGfxBlockPixel);
        BindBlock(program, "TsConstants", kGfxBlockConstants);
        BindBlock(program, "TsDraw", kGfxBlockDraw);
        GLint previous = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
        glUseProgram(program);
        for (uint32_t stage = 0; stage < kGfxMaxStages; ++stage)
        {
            const std::string name = "s_Tex" + std::to_string(stage);
            const GLint location = glGetUniformLocation(program, name.c_str());
            if (location >= 0)
                glUniform1i(location, GLint(stage));
        }
        glUseProgram(GLuint(previous));
    }
    m_Programs.emplace(key, program);
    return program;
}

void CGfxProgramCache::ForgetVertexShader(uint32_t vertexShader)
{
    for (auto it = m_Programs.begin(); it != m_Programs.end();)
    {
        if ((it->first >> 32) == vertexShader)
        {
            if (it->second)
                glDeleteProgram(it->second);
            it = m_Programs.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

void CGfxProgramCache::Clear()
{
    for (auto& entry : m_Programs)
    {
        if (entry.second)
            glDeleteProgram(entry.second);
    }
    for (auto& entry : m_VertexShaders)
    {
        if (entry.second)
            glDeleteShader(entry.second);
    }
    for (auto& entry : m_PixelShaders)
    {
        if (entry.second)
            glDeleteShader(entry.second);
    }
    m_Programs.clear();
    m_VertexShaders.clear();
    m_PixelShaders.clear();
}

} // namespace platform
