// Time to the first presented frame: the game's graphics start (window,
// rasterizer and device, first frame cleared and presented) against a bare
// SDL + OpenGL 3.3 program that opens a window of the same size, clears it
// and presents once. Each start is a fresh process (driver loading and
// shader compiling are part of a start), the two kinds taking turns; the
// program prints each one's median and the ratio (aim: at most 1.8).
//
//   bench_StartUp [runs]      both kinds, `runs` times each (default 7)
//   bench_StartUp game|gl     one start of that kind (what the runs spawn)

#include <epoxy/gl.h>

#include <SDL.h>

#include "core/Settings.h"
#include "platform/Window.h"
#include "render/D3DRasterizer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr const char* kPresented = "presented";

void ReportPresented()
{
    std::printf("%s\n", kPresented);
    std::fflush(stdout);
}

int StartBareGl()
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_Window* window = SDL_CreateWindow("gl", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          kWidth, kHeight, SDL_WINDOW_OPENGL);
    if (!window)
        return 1;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context)
        return 1;
    SDL_GL_MakeCurrent(window, context);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    glFinish();
    ReportPresented();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

int StartGame()
{
    CSettings settings;
    CSettings::SetActive(&settings);
    settings.m_RenderOptions.m_bFullScreen = 0;
    settings.m_RenderOptions.m_Width = kWidth;
    settings.m_RenderOptions.m_Height = kHeight;
    platform::Window window;
    platform::WindowDesc desc;
    desc.title = "game";
    desc.width = kWidth;
    desc.height = kHeight;
    if (!window.Create(desc, platform::DefaultWindowProcedure))
        return 1;
    int result = 1;
    {
        CD3DRasterizer rasterizer;
        if (rasterizer.Init(&window, &settings.m_RenderOptions, false, true, nullptr) &&
            rasterizer.BeginFrame())
        {
            rasterizer.Clear(true, true, 0xFF000000);
            rasterizer.EndFrame();
            if (rasterizer.Present())
            {
                glFinish();
                ReportPresented();
                result = 0;
            }
        }
    }
    window.Destroy();
    CSettings::SetActive(nullptr);
    return result;
}

// Spawns this program for one start and answers the milliseconds from the
// spawn to its report of the first presented frame; negative on failure.
double TimeOneStart(const std::string& self, const char* kind)
{
    const std::string command = "'" + self + "' " + kind + " 2>/dev/null";
    const auto start = std::chrono::steady_clock::now();
    FILE* child = popen(command.c_str(), "r");
    if (!child)
        return -1.0;
    double milliseconds = -1.0;
    char line[256];
    while (std::fgets(line, sizeof(line), child))
    {
        if (milliseconds < 0.0 && std::strncmp(line, kPresented, std::strlen(kPresented)) == 0)
            milliseconds =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
    }
    return pclose(child) == 0 ? milliseconds : -1.0;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (argc > 1 && std::strcmp(argv[1], "gl") == 0)
        return StartBareGl();
    if (argc > 1 && std::strcmp(argv[1], "game") == 0)
        return StartGame();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
        return 1;
    self[length] = 0;
    std::vector<double> game;
    std::vector<double> gl;
    for (int i = 0; i < runs; ++i)
    {
        const double g = TimeOneStart(self, "game");
        const double b = TimeOneStart(self, "gl");
        if (g < 0.0 || b < 0.0)
        {
            std::printf("StartUp: a start failed (game %.1f ms, gl %.1f ms)\n", g, b);
            return 1;
        }
        game.push_back(g);
        gl.push_back(b);
    }
    const double gameMs = Median(game);
    const double glMs = Median(gl);
    std::printf("StartUp: to the first presented frame, median of %d starts each: game %.1f ms, "
                "bare SDL + GL 3.3 %.1f ms: ratio %.2f (aim <= 1.80)\n",
                runs, gameMs, glMs, glMs > 0.0 ? gameMs / glMs : 0.0);
    return 0;
}
