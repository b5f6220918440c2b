// The cost of the graphics device layer against plain GL: the same scene of
// many small textured quads with texture, blend and colour changes between
// draws, drawn through the layer and through hand-written GL on a context of
// its own. Each frame ends with glFinish, so the times include the driver's
// work. Prints the layer's time as a ratio to plain GL (aim: at most 1.3) and
// the layer's counter block for one frame.

#include <epoxy/gl.h>

#include <SDL.h>

#include "platform/gfx/GfxBuffer.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxTexture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace platform;

namespace
{
constexpr uint32_t kSize = 512;
constexpr uint32_t kQuads = 2000;
constexpr uint32_t kTextures = 8;
constexpr uint32_t kTexels = 16;

struct Vertex
{
    float x, y, z, rhw;
    float u, v;
};
constexpr uint32_t kFvf = kGfxFvfXYZRHW | GfxFvfTexCount(1);

std::vector<Vertex> SceneVertices()
{
    std::vector<Vertex> vertices;
    for (uint32_t i = 0; i < kQuads; ++i)
    {
        const float x = float((i * 37) % (kSize - 8));
        const float y = float((i * 91) % (kSize - 8));
        const Vertex quad[6] = {{x, y, 0, 1, 0, 0},         {x + 8, y, 0, 1, 1, 0},
                                {x + 8, y + 8, 0, 1, 1, 1}, {x, y, 0, 1, 0, 0},
                                {x + 8, y + 8, 0, 1, 1, 1}, {x, y + 8, 0, 1, 0, 1}};
        vertices.insert(vertices.end(), quad, quad + 6);
    }
    return vertices;
}

uint32_t TexelColor(uint32_t texture, uint32_t i)
{
    return 0xFF000000u | ((texture * 29 + i * 7) & 0xFF) << 16 | ((i * 13) & 0xFF) << 8 |
           ((texture * 71) & 0xFF);
}

uint32_t FactorOf(uint32_t i)
{
    return 0x80000000u | ((i * 0x1F3D5B) & 0xFFFFFF);
}

// --- Through the layer ----------------------------------------------------------------

struct LayerScene
{
    SDL_Window* Window = nullptr;
    std::unique_ptr<CGfxDevice> Device;
    CGfxBuffer* Vertices = nullptr;
    CGfxTexture* Textures[kTextures] = {};

    bool Create()
    {
        Window =
            SDL_CreateWindow("layer", 0, 0, kSize, kSize, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!Window)
            return false;
        GfxPresentParams params;
        params.BackBufferWidth = params.BackBufferHeight = kSize;
        params.PresentationInterval = kGfxPresentIntervalImmediate;
        params.EnableAutoDepthStencil = false;
        Device = CGfxDevice::Create(Window, params, GfxDeviceOptions{}, nullptr);
        if (!Device)
            return false;
        const std::vector<Vertex> vertices = SceneVertices();
        Vertices = Device->CreateVertexBuffer(uint32_t(vertices.size() * sizeof(Vertex)),
                                              kGfxUsageWriteOnly, kFvf, GfxPool::Managed);
        void* data = nullptr;
        Vertices->Lock(0, 0, &data, 0);
        std::memcpy(data, vertices.data(), vertices.size() * sizeof(Vertex));
        Vertices->Unlock();
        for (uint32_t t = 0; t < kTextures; ++t)
        {
            Textures[t] = Device->CreateTexture(kTexels, kTexels, 1, 0, GfxFormat::A8R8G8B8,
                                                GfxPool::Managed);
            GfxLockedRect locked;
            Textures[t]->LockRect(0, locked, nullptr, 0);
            for (uint32_t i = 0; i < kTexels * kTexels; ++i)
                static_cast<uint32_t*>(locked.Bits)[i] = TexelColor(t, i);
            Textures[t]->UnlockRect(0);
        }
        Device->SetRenderState(GfxRenderState::ZEnable, 0);
        Device->SetRenderState(GfxRenderState::SrcBlend, uint32_t(GfxBlend::SrcAlpha));
        Device->SetRenderState(GfxRenderState::DestBlend, uint32_t(GfxBlend::InvSrcAlpha));
        Device->SetTextureStageState(0, GfxStageState::ColorArg2, kGfxArgTFactor);
        Device->SetTextureStageState(0, GfxStageState::AlphaOp, uint32_t(GfxTextureOp::Modulate));
        Device->SetTextureStageState(0, GfxStageState::AlphaArg2, kGfxArgTFactor);
        Device->SetSamplerState(0, GfxSamplerState::MinFilter, uint32_t(GfxTextureFilter::Linear));
        Device->SetSamplerState(0, GfxSamplerState::MagFilter, uint32_t(GfxTextureFilter::Linear));
        return true;
    }

    void Frame()
    {
        Device->MakeCurrent();
        Device->BeginScene();
        Device->Clear(0, nullptr, kGfxClearTarget, 0xFF000000, 1.0f, 0);
        Device->SetFVF(kFvf);
        Device->SetStreamSource(0, Vertices, 0, sizeof(Vertex));
        for (uint32_t i = 0; i < kQuads; ++i)
        {
            Device->SetTexture(0, Textures[(i / 3) % kTextures]);
            Device->SetRenderState(GfxRenderState::AlphaBlendEnable, (i / 4) & 1);
            Device->SetRenderState(GfxRenderState::TextureFactor, FactorOf(i));
            Device->DrawPrimitive(GfxPrimitiveType::TriangleList, i * 6, 2);
        }
        Device->EndScene();
        glFinish();
    }

    void Destroy()
    {
        if (Device)
        {
            Device->SetTexture(0, nullptr);
            Device->SetStreamSource(0, nullptr, 0, 0);
            for (CGfxTexture* texture : Textures)
                texture->Release();
            Vertices->Release();
            Device.reset();
        }
        if (Window)
            SDL_DestroyWindow(Window);
    }
};

// --- Plain GL -------------------------------------------------------------------------

const char* kVertexSource = R"(#version 330 core
layout(location = 0) in vec4 a_Position;
layout(location = 1) in vec2 a_Uv;
uniform vec2 u_Size;
out vec2 v_Uv;
void main()
{
    v_Uv = a_Uv;
    gl_Position = vec4(a_Position.x / u_Size.x * 2.0 - 1.0, 1.0 - a_Position.y / u_Size.y * 2.0,
                       0.0, 1.0);
}
)";

const char* kPixelSource = R"(#version 330 core
in vec2 v_Uv;
uniform sampler2D u_Texture;
uniform vec4 u_Factor;
out vec4 o_Color;
void main()
{
    o_Color = texture(u_Texture, v_Uv) * u_Factor;
}
)";

struct PlainScene
{
    SDL_Window* Window = nullptr;
    SDL_GLContext Context = nullptr;
    GLuint Program = 0, Vao = 0, Buffer = 0, Framebuffer = 0, Target = 0;
    GLuint Textures[kTextures] = {};
    GLint FactorLocation = -1;

    static GLuint Compile(GLenum stage, const char* source)
    {
        const GLuint shader = glCreateShader(stage);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    }

    bool Create()
    {
        Window = SDL_CreateWindow("gl", 0, 0, kSize, kSize, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!Window)
            return false;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        Context = SDL_GL_CreateContext(Window);
        if (!Context)
            return false;
        SDL_GL_MakeCurrent(Window, Context);
        Program = glCreateProgram();
        const GLuint vertex = Compile(GL_VERTEX_SHADER, kVertexSource);
        const GLuint pixel = Compile(GL_FRAGMENT_SHADER, kPixelSource);
        glAttachShader(Program, vertex);
        glAttachShader(Program, pixel);
        glLinkProgram(Program);
        glDeleteShader(vertex);
        glDeleteShader(pixel);
        glUseProgram(Program);
        glUniform2f(glGetUniformLocation(Program, "u_Size"), float(kSize), float(kSize));
        glUniform1i(glGetUniformLocation(Program, "u_Texture"), 0);
        FactorLocation = glGetUniformLocation(Program, "u_Factor");
        const std::vector<Vertex> vertices = SceneVertices();
        glGenVertexArrays(1, &Vao);
        glBindVertexArray(Vao);
        glGenBuffers(1, &Buffer);
        glBindBuffer(GL_ARRAY_BUFFER, Buffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(),
                     GL_STATIC_DRAW);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<const void*>(16));
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glGenTextures(kTextures, Textures);
        std::vector<uint32_t> texels(kTexels * kTexels);
        for (uint32_t t = 0; t < kTextures; ++t)
        {
            for (uint32_t i = 0; i < texels.size(); ++i)
                texels[i] = TexelColor(t, i);
            glBindTexture(GL_TEXTURE_2D, Textures[t]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTexels, kTexels, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                         texels.data());
        }
        glGenTextures(1, &Target);
        glBindTexture(GL_TEXTURE_2D, Target);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     nullptr);
        glGenFramebuffers(1, &Framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, Framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, Target, 0);
        glViewport(0, 0, kSize, kSize);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        return true;
    }

    void Frame()
    {
        SDL_GL_MakeCurrent(Window, Context);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        GLuint bound = 0;
        int blend = -1;
        for (uint32_t i = 0; i < kQuads; ++i)
        {
            const GLuint texture = Textures[(i / 3) % kTextures];
            if (texture != bound)
            {
                glBindTexture(GL_TEXTURE_2D, texture);
                bound = texture;
            }
            const int wantBlend = int((i / 4) & 1);
            if (wantBlend != blend)
            {
                if (wantBlend)
                    glEnable(GL_BLEND);
                else
                    glDisable(GL_BLEND);
                blend = wantBlend;
            }
            const uint32_t f = FactorOf(i);
            glUniform4f(FactorLocation, float((f >> 16) & 0xFF) / 255.0f,
                        float((f >> 8) & 0xFF) / 255.0f, float(f & 0xFF) / 255.0f,
                        float(f >> 24) / 255.0f);
            glDrawArrays(GL_TRIANGLES, GLint(i * 6), 6);
        }
        glFinish();
    }

    void Destroy()
    {
        if (Context)
        {
            SDL_GL_MakeCurrent(Window, Context);
            glDeleteTextures(kTextures, Textures);
            glDeleteTextures(1, &Target);
            glDeleteFramebuffers(1, &Framebuffer);
            glDeleteBuffers(1, &Buffer);
            glDeleteVertexArrays(1, &Vao);
            glDeleteProgram(Program);
            SDL_GL_MakeCurrent(Window, nullptr);
            SDL_GL_DeleteContext(Context);
        }
        if (Window)
            SDL_DestroyWindow(Window);
    }
};

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void BM_GfxDeviceAgainstPlainGl(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        state.SkipWithError("no SDL video");
        return;
    }
    LayerScene layer;
    PlainScene plain;
    if (!layer.Create() || !plain.Create())
    {
        state.SkipWithError("no GL 3.3 context");
        layer.Destroy();
        plain.Destroy();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    // Warm up both: programs, uploads, driver caches.
    for (int i = 0; i < 3; ++i)
    {
        layer.Frame();
        plain.Frame();
    }
    layer.Device->ResetFrameCounters();
    layer.Frame();
    const GfxFrameCounters counters = layer.Device->GetFrameCounters();
    double layerTime = 0.0;
    double plainTime = 0.0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        layer.Frame();
        layerTime += Seconds(std::chrono::steady_clock::now() - start);
        start = std::chrono::steady_clock::now();
        plain.Frame();
        plainTime += Seconds(std::chrono::steady_clock::now() - start);
    }
    const double frames = double(state.iterations());
    state.counters["layer_ms"] = layerTime / frames * 1000.0;
    state.counters["gl_ms"] = plainTime / frames * 1000.0;
    state.counters["ratio"] = plainTime > 0.0 ? layerTime / plainTime : 0.0;
    state.counters["draws"] = counters.DrawCalls;
    state.counters["states_sent"] = counters.StatesSent;
    state.counters["states_skipped"] = counters.StatesSkipped;
    state.counters["gl_state_calls"] = counters.GlStateCalls;
    state.counters["program_misses"] = counters.ProgramCacheMisses;
    state.counters["texture_uploads"] = counters.TextureUploads;
    std::printf("GfxDevice: layer %.3f ms, plain GL %.3f ms per frame of %u quads: ratio %.2f "
                "(aim <= 1.30)\n",
                layerTime / frames * 1000.0, plainTime / frames * 1000.0, kQuads,
                plainTime > 0.0 ? layerTime / plainTime : 0.0);
    std::printf("GfxDevice: one frame: %u draws, %u states sent, %u skipped, %u GL state calls, "
                "%u program binds, %u program cache misses, %u texture binds, %u texture "
                "uploads, %u buffer uploads\n",
                counters.DrawCalls, counters.StatesSent, counters.StatesSkipped,
                counters.GlStateCalls, counters.ProgramBinds, counters.ProgramCacheMisses,
                counters.TextureBinds, counters.TextureUploads, counters.BufferUploads);
    layer.Destroy();
    plain.Destroy();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_GfxDeviceAgainstPlainGl)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
