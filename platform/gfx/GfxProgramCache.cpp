/*
 * Turns fixed-function keys and pairs of shader objects into linked GL programs, doing the costly
 * work as late as it can. GetVertexShader and GetPixelShader only create shader objects holding
 * generated text; GetProgram takes two objects and tries the recent answers, the map, the binary
 * on disk and at last the compiler and linker. Programs are found by GL object names, which GL may
 * hand out again after a delete, so a vertex shader made elsewhere has to go through
 * ForgetVertexShader before its name can come back.
 */
#include "platform/gfx/GfxProgramCache.h"

#include "platform/gfx/GfxGl.h"

#include "platform/DebugPrint.h"

#include <vector>

#include <algorithm>
#include <cstring>
#include <string>

namespace platform
{
namespace
{
// The vertex shader sits in the high 32 bits, which ForgetVertexShader relies on: shaders 3 and 5
// give 0x0000000300000005.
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
    // Numbers the source lines from 1. A last line without a newline ends at size, start then
    // becomes size + 1 and the loop stops; the empty source of a link failure prints nothing.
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
    // A block the linked program does not use has no index and is passed over.
    const GLuint index = glGetUniformBlockIndex(program, name);
    if (index != GL_INVALID_INDEX)
        glUniformBlockBinding(program, index, binding);
}

std::string GlString(GLenum name)
{
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? text : "";
}
} // namespace

CGfxProgramCache::CGfxProgramCache(const GfxGlslOptions& options, const std::string& binaryFolder)
    : m_Options(options)
{
    GLint formats = 0;
    // Asking for the format count without this feature would be a GL error, so formats stays 0
    // then. A driver that has the feature but offers no format leaves m_Binaries null as well, and
    // programs are then compiled on each start.
    const bool binaries =
        epoxy_gl_version() >= 41 || epoxy_has_gl_extension("GL_ARB_get_program_binary");
    if (binaries)
        glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    if (!binaryFolder.empty() && formats > 0)
    {
        GfxDriverIdentity driver{GlString(GL_VENDOR), GlString(GL_RENDERER), GlString(GL_VERSION)};
        m_Binaries = std::make_unique<CGfxProgramBinaryCache>(binaryFolder, std::move(driver));
    }
}

// Deletes no GL objects; Clear does that and needs the context current.
CGfxProgramCache::~CGfxProgramCache() = default;

uint32_t CGfxProgramCache::CreateShader(uint32_t stage, const std::string& source)
{
    const GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    // GL copies the text here, so the string may go once this returns.
    glShaderSource(shader, 1, &text, nullptr);
    return shader;
}

bool CGfxProgramCache::EnsureCompiled(uint32_t shader)
{
    GLint ok = 0;
    // A shader never compiled reports false, so the status doubles as the mark of work already
    // done. A text that failed reads false too, and is compiled and logged again for the next new
    // pair that uses it.
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok)
        return true;
    glCompileShader(shader);
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok)
        return true;
    GLint type = 0;
    glGetShaderiv(shader, GL_SHADER_TYPE, &type);
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(size_t(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    GLint sourceLength = 0;
    glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &sourceLength);
    std::string source(size_t(std::max(sourceLength, 1)), '\0');
    glGetShaderSource(shader, sourceLength, nullptr, source.data());
    // Cuts the closing zero, which PrintLog could otherwise number as a line of its own.
    source.resize(std::strlen(source.c_str()));
    PrintLog(type == GL_VERTEX_SHADER ? "vertex program" : "pixel program", log, source);
    return false;
}

uint32_t CGfxProgramCache::Compile(uint32_t stage, const std::string& source)
{
    const GLuint shader = CreateShader(stage, source);
    if (!EnsureCompiled(shader))
    {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

uint32_t CGfxProgramCache::GetVertexShader(const GfxFfVertexKey& key)
{
    uint32_t shader = 0;
    if (m_RecentVertex.Find(key, shader))
        return shader;
    auto found = m_VertexShaders.find(key);
    if (found != m_VertexShaders.end())
    {
        shader = found->second;
    }
    else
    {
        const std::string text = CGfxFixedFunction::VertexProgram(key, m_Options);
        shader = CreateShader(GL_VERTEX_SHADER, text);
        // Assigned rather than emplaced, so a hash left under a reused shader name is replaced.
        m_TextKeys[shader] = CGfxProgramBinaryCache::HashText(text.data(), text.size());
        m_VertexShaders.emplace(key, shader);
    }
    m_RecentVertex.Keep(key, shader);
    return shader;
}

uint32_t CGfxProgramCache::GetPixelShader(const GfxFfPixelKey& key)
{
    uint32_t shader = 0;
    if (m_RecentPixel.Find(key, shader))
        return shader;
    auto found = m_PixelShaders.find(key);
    if (found != m_PixelShaders.end())
    {
        shader = found->second;
    }
    else
    {
        const std::string text = CGfxFixedFunction::PixelProgram(key);
        shader = CreateShader(GL_FRAGMENT_SHADER, text);
        m_TextKeys[shader] = CGfxProgramBinaryCache::HashText(text.data(), text.size());
        m_PixelShaders.emplace(key, shader);
    }
    m_RecentPixel.Keep(key, shader);
    return shader;
}

uint64_t CGfxProgramCache::TextKey(uint32_t shader)
{
    auto found = m_TextKeys.find(shader);
    if (found != m_TextKeys.end())
        return found->second;
    // A shader object made elsewhere (a vs.1.1 program): its text from GL.
    GLint length = 0;
    glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
    std::vector<char> text(size_t(std::max(length, 1)), '\0');
    GLsizei written = 0;
    glGetShaderSource(shader, GLsizei(text.size()), &written, text.data());
    // The written count leaves out the closing zero, so this hashes the same characters as for a
    // generated shader of the same text.
    const uint64_t key =
        CGfxProgramBinaryCache::HashText(text.data(), size_t(std::max(written, 0)));
    m_TextKeys.emplace(shader, key);
    return key;
}

void CGfxProgramCache::SetUpProgram(uint32_t program)
{
    BindBlock(program, "TsTransform", kGfxBlockTransform);
    BindBlock(program, "TsLighting", kGfxBlockLighting);
    BindBlock(program, "TsPixel", kGfxBlockPixel);
    BindBlock(program, "TsConstants", kGfxBlockConstants);
    BindBlock(program, "TsDraw", kGfxBlockDraw);
    GLint previous = 0;
    // glUniform1i sets the program in use, so this one is put in use for a moment and the earlier
    // one restored. Linking and loading a binary both reset uniforms and block bindings, so
    // GetProgram calls this after either.
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    glUseProgram(program);
    for (uint32_t stage = 0; stage < kGfxMaxStages; ++stage)
    {
        const std::string name = "s_Tex" + std::to_string(stage);
        const GLint location = glGetUniformLocation(program, name.c_str());
        // The unit equals the stage, so s_Tex3 reads unit 3. A sampler the program does not use
        // has location -1.
        if (location >= 0)
            glUniform1i(location, GLint(stage));
    }
    glUseProgram(GLuint(previous));
}

uint32_t CGfxProgramCache::LoadBinary(uint64_t key)
{
    GfxProgramBinary binary;
    if (!m_Binaries->Load(key, binary))
        return 0;
    GLuint program = glCreateProgram();
    glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    glProgramBinary(program, binary.Format, binary.Bytes.data(), GLsizei(binary.Bytes.size()));
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        // The driver changed in a way its strings do not show: build from
        // the texts and keep a new binary.
        DebugPrintf("CGfxProgramCache: the driver refused a kept program; building it again\n");
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

void CGfxProgramCache::SaveBinary(uint32_t program, uint64_t key)
{
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0 || size_t(length) > CGfxProgramBinaryFile::kMostBinaryBytes)
        return;
    GfxProgramBinary binary;
    binary.Key = key;
    binary.Bytes.resize(size_t(length));
    GLsizei written = 0;
    GLenum format = 0;
    glGetProgramBinary(program, length, &written, &format, binary.Bytes.data());
    if (written <= 0)
        return;
    // The driver may write fewer bytes than it announced. The format it names has to go back to
    // glProgramBinary along with them.
    binary.Bytes.resize(size_t(written));
    binary.Format = format;
    m_Binaries->Save(binary);
}

uint32_t CGfxProgramCache::Link(uint32_t vertexShader, uint32_t pixelShader, uint64_t key)
{
    // Here the texts are compiled at last. A failed vertex text returns before the pixel text is
    // tried, so one call logs only one of them.
    if (!EnsureCompiled(vertexShader) || !EnsureCompiled(pixelShader))
        return 0;
    GLuint program = glCreateProgram();
    // The hint takes effect at the next link, so it is set before glLinkProgram.
    if (m_Binaries)
        glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    glAttachShader(program, vertexShader);
    glAttachShader(program, pixelShader);
    glLinkProgram(program);
    // The program keeps what it linked; the shader objects stay for the
    // other programs built on them.
    glDetachShader(program, vertexShader);
    glDetachShader(program, pixelShader);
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
        return 0;
    }
    if (m_Binaries)
        SaveBinary(program, key);
    return program;
}

uint32_t CGfxProgramCache::GetProgram(uint32_t vertexShader, uint32_t pixelShader)
{
    if (!vertexShader || !pixelShader)
        return 0;
    const uint64_t pair = PairKey(vertexShader, pixelShader);
    uint32_t program = 0;
    // A hit may carry 0: a pair that failed is remembered as failed until its vertex shader is
    // forgotten or Clear runs, which spares a compile on each draw.
    if (m_RecentPrograms.Find(pair, program))
        return program;
    auto found = m_Programs.find(pair);
    if (found != m_Programs.end())
    {
        m_RecentPrograms.Keep(pair, found->second);
        return found->second;
    }
    // Counted even when the disk has the program; ProgramBinaryLoads tells how many of these
    // misses it served.
    if (m_Counters)
        ++m_Counters->ProgramCacheMisses;
    uint64_t key = 0;
    if (m_Binaries)
    {
        // Object names can differ from run to run, so the key on disk is made from the texts and
        // the option instead.
        const uint64_t texts[2] = {TextKey(vertexShader), TextKey(pixelShader)};
        key =
            CGfxProgramBinaryCache::KeyOf(texts[0], texts[1], m_Options.ManualClipSpace ? 1u : 0u);
        program = LoadBinary(key);
        if (program && m_Counters)
            ++m_Counters->ProgramBinaryLoads;
    }
    if (!program)
        program = Link(vertexShader, pixelShader, key);
    if (program)
        SetUpProgram(program);
    m_Programs.emplace(pair, program);
    m_RecentPrograms.Keep(pair, program);
    return program;
}

// Leaves the shader object itself and m_VertexShaders alone; only programs and the text hash go.
void CGfxProgramCache::ForgetVertexShader(uint32_t vertexShader)
{
    m_TextKeys.erase(vertexShader);
    // The recent answers go along with the map, or Find would still hand out a program deleted
    // below.
    m_RecentPrograms.Forget([vertexShader](uint64_t pair, uint32_t)
                            { return (pair >> 32) == vertexShader; });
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

// Shader objects made elsewhere are known here only by their text hash and are not deleted.
// m_Binaries and the counters stay, so the cache can be filled again afterwards.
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
    m_TextKeys.clear();
    m_RecentVertex.Clear();
    m_RecentPixel.Clear();
    m_RecentPrograms.Clear();
}

} // namespace platform
