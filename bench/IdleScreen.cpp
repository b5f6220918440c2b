// What the main menu costs while nobody plays: the game started as the
// program starts it (its own message loop, the wall clock, the generated
// data set, a window of 800 x 600), left alone on its main menu, against a
// plain SDL + OpenGL loop that shows a still picture of the same size as
// many times a second as the game drew frames. The figure is the share of
// one core the process used over the span (user and system time of all its
// threads, the GL driver's included) against the wall time; our target is
// at most 10 % on Mesa's software driver. After the run on the usual driver
// the program runs itself again under Mesa's no-op driver (GALLIUM_NOOP=1)
// and prints both drivers' figures and the ratio to the plain loop.
// TESSARO_BENCH_SECONDS sets the span (10 s); TESSARO_BENCH_SKIP_NOOP=1
// runs one driver only; TESSARO_BENCH_DATA names a data set written by
// datagen to use instead of writing one.

#include <epoxy/gl.h>

#include <SDL.h>

#include "bench/BenchSupport.h"
#include "core/Settings.h"
#include "platform/Window.h"
#include "render/DynamicShader.h"
#include "tools/datagen/DataGen.h"
#include "world/GameActionLayer.h"
#include "world/GameWorld.h"
#include "world/WinGameApp.h"

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{
constexpr const char* kTag = "IdleScreen";
constexpr int kWidth = 800;
constexpr int kHeight = 600;
// The menu's entrance has played out by then.
constexpr double kSettleSeconds = 3.0;
constexpr double kGiveUpSeconds = 120.0;

double Seconds()
{
    const char* text = std::getenv("TESSARO_BENCH_SECONDS");
    const double seconds = text ? std::atof(text) : 0.0;
    return seconds > 0.0 ? seconds : 10.0;
}

// User and system time of every thread of the process, in seconds.
double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

std::string TopLayerClass()
{
    CGameWorld* world = GetAppWorld();
    if (!world || world->GetLayerCount() == 0)
        return "";
    CGameActionLayer* top = world->GetLayer(world->GetLayerCount() - 1);
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(*top).name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? name.get() : "";
}

// What a measured span gave.
struct CShare
{
    double share = 0.0;           // of one core, 0..n
    double framesPerSecond = 0.0; // frames presented
};

// The game's application in its own message loop: once the main menu is on
// top and has settled, the process's CPU time over the span; then it quits.
class CIdleMenuApp : public CWinGameApp
{
public:
    explicit CIdleMenuApp(double span) : m_Span(span), m_Begun(bench_support::Now()) {}

    int RunFrame() override
    {
        const int keepGoing = CWinGameApp::RunFrame();
        const double now = bench_support::Now();
        if (DidRunWorldFrame())
            ++m_Frames;
        if (m_Settled < 0.0 && TopLayerClass() == "CMainScreen")
            m_Settled = now + kSettleSeconds;
        if (m_Start < 0.0 && m_Settled >= 0.0 && now >= m_Settled)
        {
            m_Start = now;
            m_StartCpu = ProcessCpuSeconds();
            m_StartFrames = m_Frames;
        }
        if (m_Start >= 0.0 && now - m_Start >= m_Span)
        {
            m_Result.share = (ProcessCpuSeconds() - m_StartCpu) / (now - m_Start);
            m_Result.framesPerSecond = double(m_Frames - m_StartFrames) / (now - m_Start);
            m_bMeasured = true;
            platform::PostQuitMessage(0);
        }
        else if (now - m_Begun > kGiveUpSeconds)
        {
            std::printf("%s: the main menu did not settle (top: %s)\n", kTag,
                        TopLayerClass().c_str());
            platform::PostQuitMessage(0);
        }
        return keepGoing;
    }

    double m_Span;
    double m_Begun;
    double m_Settled = -1.0;
    double m_Start = -1.0;
    double m_StartCpu = 0.0;
    int64_t m_Frames = 0;
    int64_t m_StartFrames = 0;
    bool m_bMeasured = false;
    CShare m_Result;
};

// The game on its data set in a scratch folder; false with the reason.
bool MeasureGame(double span, CShare& out, std::string& error)
{
    std::string pattern = "/tmp/tessaro-idle-XXXXXX";
    if (!mkdtemp(pattern.data()))
    {
        error = "no scratch folder";
        return false;
    }
    const std::filesystem::path root = pattern;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::create_directories(root / "home");
    std::filesystem::create_directories(root / "set");
    setenv("XDG_DATA_HOME", (root / "home").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "home").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "home").c_str(), 1);
    std::filesystem::current_path(root / "set");
    bool ok = false;
    const char* written = std::getenv("TESSARO_BENCH_DATA");
    if (written && *written)
    {
        std::error_code failed;
        std::filesystem::copy(written, root / "set", std::filesystem::copy_options::recursive,
                              failed);
        ok = !failed;
        if (failed)
            error = "TESSARO_BENCH_DATA: " + failed.message();
    }
    else
    {
        ok = datagen::Generate((root / "set").string(), error);
    }
    if (ok)
    {
        CDynamicShader::SetDataRoot((root / "home").c_str());
        CDynamicShader::SetCacheFolder((root / "home").c_str());
        auto* app = new CIdleMenuApp(span);
        SetWinGameApp(app);
        app->CreateSettings();
        GetAppSettings()->m_RenderOptions.m_bFullScreen = 0;
        if (!app->RegisterWindowClass() || !app->CreateMainWindow(true))
        {
            error = "the game window could not be made";
            ok = false;
        }
        else
        {
            RunMessageLoop(app, nullptr);
            ok = app->m_bMeasured;
            if (!ok)
                error = "the idle menu was not measured";
            out = app->m_Result;
        }
        app->Quit();
        SetWinGameApp(nullptr);
        delete app;
        CDynamicShader::SetDataRoot(nullptr);
        CDynamicShader::SetCacheFolder(nullptr);
    }
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
    std::filesystem::remove_all(root, ignored);
    return ok;
}

// The plain loop: a window of the same size, a still picture drawn whole
// and swapped `framesPerSecond` times a second, the loop asleep on SDL's
// event queue in between, as a plain program that waits for input would.
bool MeasurePlain(double span, double framesPerSecond, CShare& out, std::string& error)
{
    SDL_Window* window = SDL_CreateWindow("idle", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
    if (!window)
    {
        error = "no window for the plain loop";
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context)
    {
        SDL_DestroyWindow(window);
        error = "no GL context for the plain loop";
        return false;
    }
    SDL_GL_MakeCurrent(window, context);
    SDL_GL_SetSwapInterval(0);

    // The picture: bands of colour, uploaded once.
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels[size_t(y) * kWidth + size_t(x)] =
                0xFF000000u | (uint32_t(x * 255 / kWidth) << 16) |
                (uint32_t(y * 255 / kHeight) << 8) | uint32_t((x / 40 + y / 40) % 2 ? 0x60 : 0x20);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 pixels.data());
    const char* vertexSource =
        "#version 330 core\n"
        "out vec2 uv;\n"
        "void main() {\n"
        "  vec2 p = vec2((gl_VertexID & 1) * 4 - 1, (gl_VertexID & 2) * 2 - 1);\n"
        "  uv = p * 0.5 + 0.5;\n"
        "  gl_Position = vec4(p, 0.0, 1.0);\n"
        "}\n";
    const char* pixelSource = "#version 330 core\n"
                              "in vec2 uv;\n"
                              "uniform sampler2D picture;\n"
                              "out vec4 colour;\n"
                              "void main() { colour = texture(picture, uv); }\n";
    const GLuint program = glCreateProgram();
    for (const auto& [stage, source] : {std::pair{GLenum(GL_VERTEX_SHADER), vertexSource},
                                        {GLenum(GL_FRAGMENT_SHADER), pixelSource}})
    {
        const GLuint shader = glCreateShader(stage);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    glUseProgram(program);
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glViewport(0, 0, kWidth, kHeight);

    const double period = framesPerSecond > 0.0 ? 1.0 / framesPerSecond : 1.0;
    const auto frame = [&]
    {
        glClear(GL_COLOR_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        SDL_GL_SwapWindow(window);
    };
    for (int i = 0; i < 3; ++i)
        frame(); // warm
    const double start = bench_support::Now();
    const double startCpu = ProcessCpuSeconds();
    int64_t frames = 0;
    double next = start;
    for (;;)
    {
        const double now = bench_support::Now();
        if (now - start >= span)
            break;
        if (now >= next)
        {
            frame();
            ++frames;
            next += period;
            continue;
        }
        SDL_WaitEventTimeout(nullptr, int((next - now) * 1000.0) + 1);
        SDL_Event event;
        while (SDL_PollEvent(&event))
            continue;
    }
    const double end = bench_support::Now();
    out.share = (ProcessCpuSeconds() - startCpu) / (end - start);
    out.framesPerSecond = double(frames) / (end - start);

    glDeleteVertexArrays(1, &vertexArray);
    glDeleteProgram(program);
    glDeleteTextures(1, &texture);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    const double span = Seconds();
    const char* driver = bench_support::UnderNoopDriver() ? "no-op driver" : "drawing driver";

    CShare game;
    std::string error;
    if (!MeasureGame(span, game, error))
    {
        std::printf("%s: %s\n", kTag, error.c_str());
        return 1;
    }
    CShare plain;
    if (!MeasurePlain(span, game.framesPerSecond, plain, error))
    {
        std::printf("%s: %s\n", kTag, error.c_str());
        return 1;
    }
    const double ratio = plain.share > 0.0 ? game.share / plain.share : 0.0;
    std::printf("%s (%s): the idle main menu used %.1f %% of a core at %.1f frames a second; "
                "the plain loop %.1f %% at %.1f; ratio %.2f (over %.0f s)\n",
                kTag, driver, game.share * 100.0, game.framesPerSecond, plain.share * 100.0,
                plain.framesPerSecond, ratio, span);
    bench_support::Record("share_percent", "game", game.share * 100.0);
    bench_support::Record("share_percent", "plain", plain.share * 100.0);
    bench_support::Record("frames_per_second", "game", game.framesPerSecond);
    bench_support::Record("frames_per_second", "plain", plain.framesPerSecond);
    bench_support::Record("ratio", "menu", ratio);
    bench_support::PrintFigures(kTag);
    if (bench_support::SkipNoopRun())
        return 0;

    const bench_support::Figures noop = bench_support::RunUnderNoopDriver(kTag, arguments);
    std::printf("\n%s: share of one core used by the idle main menu (target: at most 10 %% on "
                "the drawing driver) against a plain loop showing a still picture as often\n",
                kTag);
    std::printf("  %-15s %10s %10s %10s %10s %8s\n", "driver", "game", "frames/s", "plain",
                "frames/s", "ratio");
    bench_support::ForEachDriver(noop,
                                 [](const char* name, const bench_support::Figures& figures)
                                 {
                                     std::printf(
                                         "  %-15s %9.1f%% %10.1f %9.1f%% %10.1f %7.2fx\n", name,
                                         bench_support::Find(figures, "share_percent", "game"),
                                         bench_support::Find(figures, "frames_per_second", "game"),
                                         bench_support::Find(figures, "share_percent", "plain"),
                                         bench_support::Find(figures, "frames_per_second", "plain"),
                                         bench_support::Find(figures, "ratio", "menu"));
                                 });
    return 0;
}
