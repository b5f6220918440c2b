// The first draws of a new screen: the GL programs a draw needs are compiled
// and linked inside that draw the first time, so a screen whose programs are
// new hitches. This compares, on the programs the device generates for a
// set of known keys (fixed-function vertex and pixel keys, and vs.1.1
// programs made by the shader generator), the first draw of each program:
//   cold        compiled and linked inside the draw, as without any help
//   warm link   compiled and linked at start, before the screen
//   warm draw   compiled, linked and drawn once at start (1x1 target)
//   binaries    loaded with glProgramBinary from blobs an earlier run kept
//   driver      compiled inside the draw, but with the Mesa shader cache an
//               earlier run filled (what a second start gets from Mesa alone)
// Times are wall time and the process's CPU time (every thread: llvmpipe
// compiles on the drawing thread and rasterises on its own), the latter
// being what to compare on a loaded machine; the ratio is of CPU time.
// Each pass runs in a fresh process whose Mesa shader cache is an empty
// folder of its own (but for "driver"), so nothing one pass compiled helps
// another. "warm draw" draws with the very states of the timed draws, which
// a real warm-up cannot know (llvmpipe compiles a program again for each
// new blend, depth and texture format): it is the bound of warming up. Figures are
// medians over the runs; the ratio is the pass's first draws to the cold
// ones. Plain GL over the device's own program texts, so the passes differ
// only in when the programs are built.
//   bench_ProgramWarmUp [runs [programs]]   (default 3 runs, every program)

#include "mesh/GeometryBuffer.h"
#include "platform/gfx/GfxFixedFunction.h"
#include "platform/gfx/GfxShaderTranslator.h"
#include "render/DynamicShader.h"
#include "render/ShaderFeatures.h"
#include "render/ShaderLinker.h"
#include "render/VertexShaderManager.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace
{
using platform::GfxFfPixelKey;
using platform::GfxFfVertexKey;
using Clock = std::chrono::steady_clock;

struct ProgramText
{
    std::string Vertex;
    std::string Pixel;
};

// --- The known keys ---------------------------------------------------------------

GfxFfPixelKey PixelKey(uint32_t stages, uint32_t fog, bool alphaTest)
{
    GfxFfPixelKey key{};
    for (uint32_t s = 0; s < stages; ++s)
    {
        auto& stage = key.Stages[s];
        stage.ColorOp = s == 0 ? 4 : (s == 1 ? 7 : 10); // modulate, add, blend texture alpha
        stage.ColorArg1 = 2;                            // texture
        stage.ColorArg2 = s == 0 ? 0 : 1;               // diffuse, current
        stage.AlphaOp = 4;
        stage.AlphaArg1 = 2;
        stage.AlphaArg2 = 0;
        stage.TextureKind = 1;
    }
    key.StageCount = uint8_t(stages);
    key.Fog = uint8_t(fog);
    key.AlphaFunc = alphaTest ? 7 : 0; // greater or equal
    return key;
}

GfxFfVertexKey VertexKey(uint32_t lights, uint32_t stages, bool fog, bool specular)
{
    GfxFfVertexKey key{};
    key.HasNormal = 1;
    key.HasDiffuse = 1;
    key.TexSetSize[0] = 2;
    key.TexSetSize[1] = stages > 1 ? 2 : 0;
    key.Lighting = lights > 0;
    for (uint32_t l = 0; l < lights; ++l)
        key.LightTypes[l] = uint8_t(1 + l % 3); // point, spot, directional
    key.DiffuseSource = 1;
    key.SpecularEnable = specular;
    key.NormalizeNormals = 1;
    key.FogVertexMode = fog ? 3 : 0; // linear
    key.StageCount = uint8_t(stages);
    for (uint32_t s = 0; s < stages; ++s)
        key.TexCoordIndex[s] = uint8_t(s);
    return key;
}

class CSkinnedGeometry : public CGeometryBuffer
{
public:
    void GetPosition(int32_t, CVector3& out) override { out = {0, 0, 0}; }
    void GetNormal(int32_t, CVector3& out) override { out = {0, 0, 1}; }
    int32_t GetFaceCount() override { return 1; }
    int32_t GetVertexCount() override { return 3; }
    int32_t GetFaceVertex(int32_t, int32_t corner) override { return corner; }
    int32_t GetUVCount(int32_t set) override { return set == 0 ? 3 : 0; }
    int32_t GetMaxInfluences() override { return 2; }
};

// The programs of a screen: fixed-function pairs as the shell and effects
// draw them, and generated vs.1.1 programs as meshes draw them.
std::vector<ProgramText> KnownPrograms(const std::filesystem::path& scratch)
{
    const platform::GfxGlslOptions options{};
    std::vector<ProgramText> programs;
    for (uint32_t lights : {0u, 1u, 3u})
        for (uint32_t stages : {1u, 2u, 3u})
            for (bool fog : {false, true})
                programs.push_back({platform::CGfxFixedFunction::VertexProgram(
                                        VertexKey(lights, stages, fog, lights == 3), options),
                                    platform::CGfxFixedFunction::PixelProgram(
                                        PixelKey(stages, fog ? 1 : 0, stages == 3))});

    CDynamicShader::SetDataRoot(scratch.c_str());
    CDynamicShader::SetCacheFolder(scratch.c_str());
    {
        CVertexShaderManager manager(nullptr);
        manager.Init();
        for (uint8_t bones : {uint8_t(0), uint8_t(2), uint8_t(4)})
            for (uint8_t lights : {uint8_t(0), uint8_t(1), uint8_t(2)})
                for (uint8_t second : {uint8_t(0), uint8_t(1)})
                {
                    CShaderFeatures features;
                    features.Clear();
                    features[CShaderFeatures::kBones] = bones;
                    features[CShaderFeatures::kPointLights] = lights;
                    features[CShaderFeatures::kDirLights] = lights;
                    features[CShaderFeatures::kFog] = 1;
                    features[CShaderFeatures::kSecondUV] = second;
                    features[CShaderFeatures::kVertexKind] = uint8_t(ComputeVertexKind(features));
                    auto* shader =
                        static_cast<CDynamicShader*>(manager.FindOrCreateShader(features, {}));
                    if (!shader)
                        continue;
                    std::string glsl;
                    platform::GfxShaderInput inputs[platform::kGfxShaderInputs];
                    const auto& code = shader->GetCode();
                    if (!platform::CGfxShaderTranslator::Translate(code.data(), code.size(),
                                                                   options, glsl, inputs, nullptr))
                        continue;
                    programs.push_back({glsl, platform::CGfxFixedFunction::PixelProgram(
                                                  PixelKey(second ? 2 : 1, 1, false))});
                }
    }
    UnloadShaderLinker();
    CDynamicShader::SetDataRoot(nullptr);
    CDynamicShader::SetCacheFolder(nullptr);
    return programs;
}

// --- One pass, in its own process ------------------------------------------------

enum class Pass
{
    Cold,
    WarmLink,
    WarmDraw,
    SaveBinaries,
    Binaries,
};

struct PassResult
{
    double StartMs = 0; // work done before the screen (warm-up, loading blobs)
    double StartCpuMs = 0;
    double FirstDrawMs = 0; // the first draw of every program, summed
    double FirstDrawCpuMs = 0;
    double WorstDrawMs = 0;  // the longest single first draw
    double SecondDrawMs = 0; // a second draw of every program, summed
    int Failures = 0;
};

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double CpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

GLuint Compile(GLenum stage, const std::string& text)
{
    const GLuint shader = glCreateShader(stage);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

void SetUpProgram(GLuint program)
{
    const char* blocks[] = {"TsTransform", "TsLighting", "TsPixel", "TsConstants", "TsDraw"};
    for (GLuint b = 0; b < 5; ++b)
    {
        const GLuint index = glGetUniformBlockIndex(program, blocks[b]);
        if (index != GL_INVALID_INDEX)
            glUniformBlockBinding(program, index, b);
    }
    glUseProgram(program);
    for (GLint stage = 0; stage < 8; ++stage)
    {
        const std::string name = "s_Tex" + std::to_string(stage);
        const GLint location = glGetUniformLocation(program, name.c_str());
        if (location >= 0)
            glUniform1i(location, stage);
    }
}

GLuint Link(const ProgramText& text, bool retrievable)
{
    const GLuint vertex = Compile(GL_VERTEX_SHADER, text.Vertex);
    const GLuint pixel = Compile(GL_FRAGMENT_SHADER, text.Pixel);
    const GLuint program = glCreateProgram();
    if (retrievable)
        glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    glAttachShader(program, vertex);
    glAttachShader(program, pixel);
    glLinkProgram(program);
    glDetachShader(program, vertex);
    glDetachShader(program, pixel);
    glDeleteShader(vertex);
    glDeleteShader(pixel);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        glDeleteProgram(program);
        return 0;
    }
    SetUpProgram(program);
    return program;
}

GLuint LoadBinary(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < sizeof(GLenum))
        return 0;
    GLenum format = 0;
    std::memcpy(&format, bytes.data(), sizeof(format));
    const GLuint program = glCreateProgram();
    glProgramBinary(program, format, bytes.data() + sizeof(format),
                    GLsizei(bytes.size() - sizeof(format)));
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        glDeleteProgram(program);
        return 0;
    }
    SetUpProgram(program);
    return program;
}

void SaveBinary(GLuint program, const std::filesystem::path& file)
{
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    std::vector<char> bytes(sizeof(GLenum) + size_t(std::max(length, 0)));
    GLenum format = 0;
    glGetProgramBinary(program, length, nullptr, &format, bytes.data() + sizeof(GLenum));
    std::memcpy(bytes.data(), &format, sizeof(format));
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

void Draw(GLuint program)
{
    glUseProgram(program);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glFinish();
}

PassResult RunPass(Pass pass, const std::vector<ProgramText>& programs,
                   const std::filesystem::path& binaries)
{
    PassResult result;
    SDL_Window* window =
        SDL_CreateWindow("warm", 0, 0, 256, 256, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context)
    {
        result.Failures = int(programs.size());
        return result;
    }
    SDL_GL_MakeCurrent(window, context);

    // Every input a program may read, every block it may read, a texture
    // on every stage: the draws are real.
    GLuint vao = 0;
    GLuint vbo = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    std::vector<float> vertices(3 * 16 * 4, 0.5f);
    const float corners[3][4] = {{-1, -1, 0.5f, 1}, {3, -1, 0.5f, 1}, {-1, 3, 0.5f, 1}};
    for (int v = 0; v < 3; ++v)
        std::memcpy(&vertices[size_t(v) * 64], corners[v], sizeof(corners[v]));
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(),
                 GL_STATIC_DRAW);
    for (GLuint a = 0; a < 16; ++a)
    {
        glEnableVertexAttribArray(a);
        glVertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, 64 * sizeof(float),
                              reinterpret_cast<const void*>(uintptr_t(a * 4 * sizeof(float))));
    }
    GLuint ubo[5];
    glGenBuffers(5, ubo);
    const std::vector<float> zeros(4096, 0.25f);
    for (GLuint b = 0; b < 5; ++b)
    {
        glBindBuffer(GL_UNIFORM_BUFFER, ubo[b]);
        glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(zeros.size() * sizeof(float)), zeros.data(),
                     GL_STATIC_DRAW);
        glBindBufferBase(GL_UNIFORM_BUFFER, b, ubo[b]);
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    const uint32_t texel = 0xff808080u;
    for (GLenum unit = 0; unit < 8; ++unit)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, texture);
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &texel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glViewport(0, 0, 256, 256);
    glFinish();

    std::vector<GLuint> built(programs.size(), 0);
    const auto blob = [&](size_t i) { return binaries / ("program" + std::to_string(i) + ".bin"); };
    const Clock::time_point start = Clock::now();
    const double startCpu = CpuMs();
    if (pass == Pass::WarmLink || pass == Pass::WarmDraw)
    {
        for (size_t i = 0; i < programs.size(); ++i)
        {
            built[i] = Link(programs[i], false);
            if (pass == Pass::WarmDraw && built[i])
            {
                glViewport(0, 0, 1, 1);
                Draw(built[i]);
                glViewport(0, 0, 256, 256);
            }
        }
        glFinish();
    }
    result.StartMs = Ms(Clock::now() - start);
    result.StartCpuMs = CpuMs() - startCpu;

    const double firstCpu = CpuMs();
    for (size_t i = 0; i < programs.size(); ++i)
    {
        const Clock::time_point before = Clock::now();
        if (pass == Pass::Cold || pass == Pass::SaveBinaries)
            built[i] = Link(programs[i], pass == Pass::SaveBinaries);
        else if (pass == Pass::Binaries)
            built[i] = LoadBinary(blob(i));
        if (!built[i])
        {
            ++result.Failures;
            continue;
        }
        Draw(built[i]);
        const double ms = Ms(Clock::now() - before);
        result.FirstDrawMs += ms;
        result.WorstDrawMs = std::max(result.WorstDrawMs, ms);
    }
    result.FirstDrawCpuMs = CpuMs() - firstCpu;
    for (size_t i = 0; i < programs.size(); ++i)
    {
        if (!built[i])
            continue;
        const Clock::time_point before = Clock::now();
        Draw(built[i]);
        result.SecondDrawMs += Ms(Clock::now() - before);
        if (pass == Pass::SaveBinaries)
            SaveBinary(built[i], blob(i));
        glDeleteProgram(built[i]);
    }

    glDeleteTextures(1, &texture);
    glDeleteBuffers(5, ubo);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    return result;
}

// Runs the pass in a child process with an empty Mesa shader cache.
PassResult RunInChild(Pass pass, const std::vector<ProgramText>& programs,
                      const std::filesystem::path& scratch, const std::filesystem::path& binaries,
                      const std::string& mesaCache)
{
    int fds[2];
    if (pipe(fds) != 0)
    {
        PassResult failed;
        failed.Failures = int(programs.size());
        return failed;
    }
    const pid_t child = fork();
    if (child == 0)
    {
        close(fds[0]);
        const std::filesystem::path cache = scratch / mesaCache;
        std::filesystem::create_directories(cache);
        setenv("MESA_SHADER_CACHE_DIR", cache.c_str(), 1);
        PassResult result;
        if (SDL_Init(SDL_INIT_VIDEO) == 0)
        {
            result = RunPass(pass, programs, binaries);
            SDL_Quit();
        }
        else
        {
            result.Failures = int(programs.size());
        }
        const ssize_t written = write(fds[1], &result, sizeof(result));
        _exit(written == ssize_t(sizeof(result)) ? 0 : 1);
    }
    close(fds[1]);
    PassResult result;
    if (read(fds[0], &result, sizeof(result)) != ssize_t(sizeof(result)))
        result.Failures = int(programs.size());
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return result;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (!std::getenv("SDL_VIDEODRIVER"))
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    char pattern[] = "/tmp/tessaro-warmup-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::filesystem::path scratch = pattern;
    std::vector<ProgramText> programs = KnownPrograms(scratch / "shaders");
    // A smaller set, taken evenly from both kinds, for a quick look.
    if (argc > 2 && std::atoi(argv[2]) > 0 && size_t(std::atoi(argv[2])) < programs.size())
    {
        const size_t wanted = size_t(std::atoi(argv[2]));
        std::vector<ProgramText> some;
        for (size_t i = 0; i < wanted; ++i)
            some.push_back(programs[i * programs.size() / wanted]);
        programs.swap(some);
    }
    const std::filesystem::path binaries = scratch / "binaries";
    std::filesystem::create_directories(binaries);

    struct Row
    {
        const char* Name;
        Pass Kind;
        bool DriverCache;
        std::vector<double> Start, StartCpu, First, FirstCpu, Worst, Second;
        int Failures = 0;
    };
    Row rows[] = {{"cold", Pass::Cold, false, {}, {}, {}, {}, {}, {}},
                  {"warm link", Pass::WarmLink, false, {}, {}, {}, {}, {}, {}},
                  {"warm draw", Pass::WarmDraw, false, {}, {}, {}, {}, {}, {}},
                  {"binaries", Pass::Binaries, false, {}, {}, {}, {}, {}, {}},
                  {"driver", Pass::Cold, true, {}, {}, {}, {}, {}, {}}};
    int serial = 0;
    for (int run = 0; run < runs; ++run)
    {
        // Blobs of this run's own making, from a process of its own.
        const std::string filled = "mesa" + std::to_string(serial++);
        const PassResult saved =
            RunInChild(Pass::SaveBinaries, programs, scratch, binaries, filled);
        if (saved.Failures)
            std::fprintf(stderr, "saving binaries: %d programs failed\n", saved.Failures);
        // Each run starts with another pass, so that a machine growing busier
        // does not always weigh on the same one.
        const size_t count = std::size(rows);
        for (size_t n = 0; n < count; ++n)
        {
            Row& row = rows[(n + size_t(run)) % count];
            const PassResult r =
                RunInChild(row.Kind, programs, scratch, binaries,
                           row.DriverCache ? filled : "mesa" + std::to_string(serial++));
            row.Start.push_back(r.StartMs);
            row.StartCpu.push_back(r.StartCpuMs);
            row.First.push_back(r.FirstDrawMs);
            row.FirstCpu.push_back(r.FirstDrawCpuMs);
            row.Worst.push_back(r.WorstDrawMs);
            row.Second.push_back(r.SecondDrawMs);
            row.Failures += r.Failures;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);

    const double cold = Median(rows[0].FirstCpu);
    std::printf("%zu programs (%d runs, medians in ms; cpu = the process's CPU time)\n",
                programs.size(), runs);
    std::printf("%-10s %9s %9s %12s %12s %9s %12s %7s %8s\n", "pass", "at start", "start cpu",
                "first draws", "first cpu", "worst", "second draws", "ratio", "failures");
    for (const Row& row : rows)
    {
        const double first = Median(row.FirstCpu);
        std::printf("%-10s %9.1f %9.1f %12.1f %12.1f %9.2f %12.1f %6.2fx %8d\n", row.Name,
                    Median(row.Start), Median(row.StartCpu), Median(row.First), first,
                    Median(row.Worst), Median(row.Second), cold > 0 ? first / cold : 0.0,
                    row.Failures);
    }
    return 0;
}
