// The cost of the graphics device layer against plain GL doing the same work,
// each on a context of its own. Two scenes:
// - quads: many small pre-transformed textured quads with texture, blend and
//   colour changes between draws;
// - mesh: lit quads where every draw changes the world transform and the
//   material (what a scene of many small meshes does).
// Each frame ends with glFinish, so the times include the driver's work; each
// side's figure is the median of its frames.
//
// A software rasterizer spends most of its time drawing, which hides the
// layer's own cost; so after the run on the usual driver the program runs
// itself again under Mesa's no-op driver (GALLIUM_NOOP=1: every GL call does
// its CPU work, nothing is drawn) and prints both ratios side by side (aim:
// at most 1.3 under the no-op driver). Set TESSARO_BENCH_SKIP_NOOP=1 to run
// one driver only.

#include <epoxy/gl.h>

#include <SDL.h>

#include "platform/gfx/GfxBuffer.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxTexture.h"

#include "bench/BenchSupport.h"
#include "bench/PlainGL.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace
{
// Side in pixels of the square window, back buffer and GL target. Both scenes place their quads by
// taking a remainder against it, so changing it also moves the quads.
constexpr uint32_t kSize = 512;
constexpr uint32_t kQuads = 2000;
constexpr uint32_t kTextures = 8;
constexpr uint32_t kTexels = 16;

// Both sides read this layout as raw memory: kFvf describes it to the layer, and PlainScene passes
// byte offsets 0 and 16 by hand. Adding or reordering a field means changing all three together.
struct Vertex
{
    float x, y, z, rhw;
    float u, v;
};
constexpr uint32_t kFvf = kGfxFvfXYZRHW | GfxFvfTexCount(1);

// Builds one list that both sides upload, six vertices per quad, so quad i starts at vertex i * 6.
// Both Frame methods compute their draw offsets from that rule.
std::vector<Vertex> SceneVertices()
{
    std::vector<Vertex> vertices;
    for (uint32_t i = 0; i < kQuads; ++i)
    {
        // The remainder against 504 keeps the whole 8-pixel quad inside the 512-pixel target. Quad
        // 20, for example, lands at x = 740 % 504 = 236 and y = 1820 % 504 = 308.
        const float x = float((i * 37) % (kSize - 8));
        const float y = float((i * 91) % (kSize - 8));
        // Two triangles that share the diagonal from top left to bottom right, already in pixels.
        // The fourth value, rhw, is 1, so there is no perspective to undo.
        const Vertex quad[6] = {{x, y, 0, 1, 0, 0},         {x + 8, y, 0, 1, 1, 0},
                                {x + 8, y + 8, 0, 1, 1, 1}, {x, y, 0, 1, 0, 0},
                                {x + 8, y + 8, 0, 1, 1, 1}, {x, y + 8, 0, 1, 0, 1}};
        vertices.insert(vertices.end(), quad, quad + 6);
    }
    return vertices;
}

// Gives an opaque colour packed as 0xAARRGGBB. Red and blue depend on the texture, red and green
// on the texel: texture 1, texel 2 gives red 43, green 26 and blue 71, or 0xFF2B1A47.
uint32_t TexelColor(uint32_t texture, uint32_t i)
{
    return 0xFF000000u | ((texture * 29 + i * 7) & 0xFF) << 16 | ((i * 13) & 0xFF) << 8 |
           ((texture * 71) & 0xFF);
}

// The alpha byte stays at 0x80 while the low 24 bits differ between neighbouring quads, so the
// factor changes on each draw: quad 1 gets 0x801F3D5B, quad 2 gets 0x803E7AB6.
uint32_t FactorOf(uint32_t i)
{
    return 0x80000000u | ((i * 0x1F3D5B) & 0xFFFFFF);
}

// --- Through the layer ----------------------------------------------------------------

struct LayerScene
{
    SDL_Window* Window = nullptr;
    std::unique_ptr<CGfxDevice> Device;
    // The buffer and the textures are raw pointers that this struct must release itself, which
    // Destroy does while the device still exists.
    CGfxBuffer* Vertices = nullptr;
    CGfxTexture* Textures[kTextures] = {};

    // Returns false as soon as the window or the device fails and leaves whatever was made for
    // Destroy to clear up. Everything after the device is set once here, so Frame pays only for
    // what changes between draws.
    bool Create()
    {
        Window =
            SDL_CreateWindow("layer", 0, 0, kSize, kSize, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!Window)
            return false;
        GfxPresentParams params;
        params.BackBufferWidth = params.BackBufferHeight = kSize;
        params.PresentationInterval = kGfxPresentIntervalImmediate;
        // No depth buffer is needed: depth testing is switched off below and Frame clears only the
        // colour target.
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
            // Runs straight through all 256 texels without using a row pitch, so it counts on the
            // locked rows being packed at 16 * 4 = 64 bytes.
            for (uint32_t i = 0; i < kTexels * kTexels; ++i)
                static_cast<uint32_t*>(locked.Bits)[i] = TexelColor(t, i);
            Textures[t]->UnlockRect(0);
        }
        Device->SetRenderState(GfxRenderState::ZEnable, 0);
        // These blend factors must stay the same as the glBlendFunc call in PlainScene::Create, or
        // the two sides no longer do equal work.
        Device->SetRenderState(GfxRenderState::SrcBlend, uint32_t(GfxBlend::SrcAlpha));
        Device->SetRenderState(GfxRenderState::DestBlend, uint32_t(GfxBlend::InvSrcAlpha));
        // Makes the texture factor the second argument for both colour and alpha, the counterpart
        // of "texture * u_Factor" in the plain pixel shader. The colour operation and the first
        // arguments are not set here and stay at the device's defaults.
        Device->SetTextureStageState(0, GfxStageState::ColorArg2, kGfxArgTFactor);
        Device->SetTextureStageState(0, GfxStageState::AlphaOp, uint32_t(GfxTextureOp::Modulate));
        Device->SetTextureStageState(0, GfxStageState::AlphaArg2, kGfxArgTFactor);
        Device->SetSamplerState(0, GfxSamplerState::MinFilter, uint32_t(GfxTextureFilter::Linear));
        Device->SetSamplerState(0, GfxSamplerState::MagFilter, uint32_t(GfxTextureFilter::Linear));
        return true;
    }

    void Frame()
    {
        // The two sides take turns on one thread, each with its own context, so a frame has to
        // take its context back before it issues any call.
        Device->MakeCurrent();
        Device->BeginScene();
        Device->Clear(0, nullptr, kGfxClearTarget, 0xFF000000, 1.0f, 0);
        Device->SetFVF(kFvf);
        Device->SetStreamSource(0, Vertices, 0, sizeof(Vertex));
        for (uint32_t i = 0; i < kQuads; ++i)
        {
            // The three states change at different rates. The texture moves on after three quads,
            // blending flips after four and the factor differs on each draw. Quads 0 to 2 use
            // texture 0, quads 3 to 5 texture 1, and quad 24 is back at texture 0; blending is off
            // for quads 0 to 3 and on for 4 to 7. Many of the calls therefore repeat a value
            // already set.
            Device->SetTexture(0, Textures[(i / 3) % kTextures]);
            Device->SetRenderState(GfxRenderState::AlphaBlendEnable, (i / 4) & 1);
            Device->SetRenderState(GfxRenderState::TextureFactor, FactorOf(i));
            // The last argument counts triangles, not vertices: 2 here equals the 6 vertices that
            // the plain side passes to glDrawArrays.
            Device->DrawPrimitive(GfxPrimitiveType::TriangleList, i * 6, 2);
        }
        Device->EndScene();
        glFinish();
    }

    // Also runs after a failed Create, hence the tests for a missing device or window. The order
    // matters: unbind, release the resources, drop the device, then destroy the window it was
    // created on.
    void Destroy()
    {
        if (Device)
        {
            // Clears the bindings that the last frame left, so the device no longer refers to the
            // texture and the buffer when they are released.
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

// Multiplies all four channels, alpha included, so the factor's alpha of 0x80 also scales what
// blending sees, as the layer's texture stage setup does.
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

// The same quads, texels and factors drawn with direct GL calls as the reference time. Any change
// to what LayerScene draws has to be made here too, or the ratio compares different work.
struct PlainScene
{
    bench_support::PlainGLContext Gl;
    GLuint Vao = 0, Buffer = 0;
    GLuint Textures[kTextures] = {};
    // Looked up once in Create, so the draw loop does not search for the uniform by name.
    GLint FactorLocation = -1;

    bool Create()
    {
        // The program can be linked only once a context exists, which the order of the two tests
        // ensures. The glUniform calls below act on the program in use, so they depend on
        // LinkProgram having made it current.
        if (!Gl.Create("gl", kSize, kSize) || !Gl.LinkProgram(kVertexSource, kPixelSource))
            return false;
        glUniform2f(glGetUniformLocation(Gl.Program, "u_Size"), float(kSize), float(kSize));
        glUniform1i(glGetUniformLocation(Gl.Program, "u_Texture"), 0);
        FactorLocation = glGetUniformLocation(Gl.Program, "u_Factor");
        const std::vector<Vertex> vertices = SceneVertices();
        glGenVertexArrays(1, &Vao);
        glBindVertexArray(Vao);
        glGenBuffers(1, &Buffer);
        glBindBuffer(GL_ARRAY_BUFFER, Buffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(),
                     GL_STATIC_DRAW);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        // Byte 16 is where u starts, after the four floats x, y, z and rhw. The vertex array
        // object records both pointers and the buffer they refer to, so Frame does not set them
        // again.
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
            // Only level 0 is uploaded. Limiting the maximum level and choosing a filter without
            // mipmaps keeps the texture complete, so it can be sampled.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            // A 0xAARRGGBB value lies in memory as blue, green, red, alpha on a little-endian
            // machine, hence GL_BGRA with bytes. The layer side writes the same values into an
            // A8R8G8B8 texture.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTexels, kTexels, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                         texels.data());
        }
        Gl.CreateTarget(false);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        return true;
    }

    // Skips repeated state by hand, as a careful GL program would: 2000 quads need 667 texture
    // binds and 500 blend switches, while the factor is sent for each draw.
    void Frame()
    {
        Gl.MakeCurrent();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Neither start value can match a real one: glGenTextures does not return 0, and blending
        // is 0 or 1. The first quad thus sets both states, which it must, because the previous
        // frame ended with blending on.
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
            // Unpacks 0xAARRGGBB into the red, green, blue, alpha order of the uniform. For
            // 0x801F3D5B, red is 31 / 255, about 0.12, and alpha is 128 / 255, about 0.50.
            glUniform4f(FactorLocation, float((f >> 16) & 0xFF) / 255.0f,
                        float((f >> 8) & 0xFF) / 255.0f, float(f & 0xFF) / 255.0f,
                        float(f >> 24) / 255.0f);
            glDrawArrays(GL_TRIANGLES, GLint(i * 6), 6);
        }
        glFinish();
    }

    void Destroy()
    {
        // The deletions are handed over as a callback because they need this scene's context,
        // which Gl itself takes down. Names still at zero after an early failure are ignored by
        // the glDelete calls.
        Gl.Destroy(
            [&]
            {
                glDeleteTextures(kTextures, Textures);
                glDeleteBuffers(1, &Buffer);
                glDeleteVertexArrays(1, &Vao);
            });
    }
};

// --- Mesh-like scene: world transform and material change on every draw ------------

struct MeshVertex
{
    // Position and normal are tightly packed, 24 bytes in all with the normal at byte 12. kMeshFvf
    // and the attribute pointers in PlainMeshScene::Create must agree with this.
    float x, y, z;
    float nx, ny, nz;
};
constexpr uint32_t kMeshFvf = kGfxFvfXYZ | kGfxFvfNormal;
constexpr uint32_t kMeshDraws = 2000;

// A unit quad facing the viewer; each draw places it with its world matrix.
const MeshVertex kMeshQuad[6] = {{0, 0, 0.5f, 0, 0, -1}, {1, 0, 0.5f, 0, 0, -1},
                                 {1, 1, 0.5f, 0, 0, -1}, {0, 0, 0.5f, 0, 0, -1},
                                 {1, 1, 0.5f, 0, 0, -1}, {0, 1, 0.5f, 0, 0, -1}};

// Row-vector matrices, as the layer takes them: scale and place in pixels.
GfxMatrix MeshWorld(uint32_t i)
{
    // Only four elements are written below, so the result is right only if a new GfxMatrix is the
    // identity; the 1 in the last element keeps w at 1.
    GfxMatrix m;
    // Scales run from 6 to 10 pixels and positions stop at 499, so a quad reaches 509 at most and
    // stays inside the 512-pixel target. Draw 20 has scale 6 and sits at (240, 320).
    const float scale = float(6 + i % 5);
    m.m[0] = m.m[5] = scale;
    // Row-vector matrices keep the translation in elements 12 and 13. That is the same memory
    // order as GL's column-major matrices with column vectors, so the plain side uploads them
    // untransposed.
    m.m[12] = float((i * 37) % (kSize - 12));
    m.m[13] = float((i * 91) % (kSize - 12));
    return m;
}

// Maps pixels to clip space with y pointing down: x = 0 becomes -1, 256 becomes 0 and 512 becomes
// 1, while y = 0 becomes 1 and y = 512 becomes -1.
GfxMatrix PixelProjection()
{
    GfxMatrix m;
    m.m[0] = 2.0f / float(kSize);
    m.m[5] = -2.0f / float(kSize);
    m.m[12] = -1.0f;
    m.m[13] = 1.0f;
    return m;
}

// The remainders change with each step of i, so neighbouring draws never share a material and a
// check for repeated state cannot skip it. Draw 8 gets diffuse (1/7, 8/11, 8/13) and an ambient
// blue of 2/6.
GfxMaterial MeshMaterial(uint32_t i)
{
    GfxMaterial material;
    material.Diffuse = {float(i % 7) / 7.0f, float(i % 11) / 11.0f, float(i % 13) / 13.0f, 1.0f};
    material.Ambient = {0.1f, 0.1f, float(i % 3) / 6.0f, 1.0f};
    return material;
}

// The layer's half of the mesh scene. It has the same life cycle as LayerScene, but its cost lies
// in transform and material updates rather than texture and blend changes.
struct LayerMeshScene
{
    SDL_Window* Window = nullptr;
    std::unique_ptr<CGfxDevice> Device;
    CGfxBuffer* Vertices = nullptr;

    bool Create()
    {
        Window =
            SDL_CreateWindow("mesh", 0, 0, kSize, kSize, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!Window)
            return false;
        GfxPresentParams params;
        params.BackBufferWidth = params.BackBufferHeight = kSize;
        params.PresentationInterval = kGfxPresentIntervalImmediate;
        params.EnableAutoDepthStencil = false;
        Device = CGfxDevice::Create(Window, params, GfxDeviceOptions{}, nullptr);
        if (!Device)
            return false;
        Vertices = Device->CreateVertexBuffer(sizeof(kMeshQuad), kGfxUsageWriteOnly, kMeshFvf,
                                              GfxPool::Managed);
        void* data = nullptr;
        Vertices->Lock(0, 0, &data, 0);
        std::memcpy(data, kMeshQuad, sizeof(kMeshQuad));
        Vertices->Unlock();
        Device->SetRenderState(GfxRenderState::ZEnable, 0);
        // The projection flips y and with it the winding of the triangles. With culling off the
        // winding does not matter, as on the plain side, where GL leaves culling disabled by
        // default.
        Device->SetRenderState(GfxRenderState::CullMode, uint32_t(GfxCull::None));
        Device->SetRenderState(GfxRenderState::Lighting, 1);
        Device->SetRenderState(GfxRenderState::ColorVertex, 0);
        // 0x40 of 255 is about 0.251, the counterpart of the 0.25 in u_GlobalAmbient on the plain
        // side.
        Device->SetRenderState(GfxRenderState::Ambient, 0xFF404040);
        GfxLight light;
        // Only the diffuse colour is set; the light's kind and direction stay at the GfxLight
        // defaults. The plain shader is given the direction (0, 0, 1) for the same light.
        light.Diffuse = {1, 1, 1, 1};
        Device->SetLight(0, light);
        Device->LightEnable(0, true);
        Device->SetTransform(GfxTransform::Projection, PixelProjection());
        // Selecting the second argument passes the lit colour on without a texture, to match the
        // plain pixel shader, which just outputs v_Color.
        Device->SetTextureStageState(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::SelectArg2));
        Device->SetTextureStageState(0, GfxStageState::AlphaOp, uint32_t(GfxTextureOp::SelectArg2));
        Device->SetTextureStageState(0, GfxStageState::AlphaArg2, kGfxArgCurrent);
        return true;
    }

    void Frame()
    {
        Device->MakeCurrent();
        Device->BeginScene();
        Device->Clear(0, nullptr, kGfxClearTarget, 0xFF000000, 1.0f, 0);
        Device->SetFVF(kMeshFvf);
        Device->SetStreamSource(0, Vertices, 0, sizeof(MeshVertex));
        for (uint32_t i = 0; i < kMeshDraws; ++i)
        {
            // World matrix and material differ from the previous draw each time, so both must
            // reach the shader for all 2000 draws. The vertices stay the same six.
            Device->SetTransform(GfxTransform::World, MeshWorld(i));
            Device->SetMaterial(MeshMaterial(i));
            Device->DrawPrimitive(GfxPrimitiveType::TriangleList, 0, 2);
        }
        Device->EndScene();
        glFinish();
    }

    void Destroy()
    {
        if (Device)
        {
            // As in LayerScene, the stream is unbound before the buffer is released, and the
            // device goes before its window.
            Device->SetStreamSource(0, nullptr, 0, 0);
            Vertices->Release();
            Device.reset();
        }
        if (Window)
            SDL_DestroyWindow(Window);
    }
};

// Does the layer's lighting by hand for one directional light. The light direction points away
// from the light, hence the minus sign: with normal (0, 0, -1) and direction (0, 0, 1) the dot
// product is 1, so the quads get their full diffuse colour plus a quarter of the material's
// ambient.
const char* kMeshVertexSource = R"(#version 330 core
layout(location = 0) in vec3 a_Position;
layout(location = 1) in vec3 a_Normal;
uniform mat4 u_World;
uniform mat4 u_Projection;
uniform vec4 u_Diffuse;
uniform vec4 u_Ambient;
uniform vec4 u_GlobalAmbient;
uniform vec3 u_LightDirection;
out vec4 v_Color;
void main()
{
    vec4 position = u_World * vec4(a_Position, 1.0);
    vec3 normal = normalize(mat3(u_World) * a_Normal);
    float lit = max(dot(normal, -u_LightDirection), 0.0);
    v_Color = vec4(u_Diffuse.rgb * lit + u_Ambient.rgb * u_GlobalAmbient.rgb, u_Diffuse.a);
    gl_Position = u_Projection * position;
}
)";

const char* kMeshPixelSource = R"(#version 330 core
in vec4 v_Color;
out vec4 o_Color;
void main()
{
    o_Color = v_Color;
}
)";

// The reference for LayerMeshScene: it takes its matrices and materials from the same functions,
// so both sides compute and send equal values and the helpers' cost falls on both.
struct PlainMeshScene
{
    bench_support::PlainGLContext Gl;
    GLuint Vao = 0, Buffer = 0;
    GLint WorldLocation = -1, DiffuseLocation = -1, AmbientLocation = -1;

    bool Create()
    {
        if (!Gl.Create("gl-mesh", kSize, kSize) ||
            !Gl.LinkProgram(kMeshVertexSource, kMeshPixelSource))
            return false;
        const GfxMatrix projection = PixelProjection();
        // Projection and light stay the same for the whole run, and a program keeps its uniform
        // values, so they are sent once here and not in Frame.
        glUniformMatrix4fv(glGetUniformLocation(Gl.Program, "u_Projection"), 1, GL_FALSE,
                           projection.m);
        glUniform4f(glGetUniformLocation(Gl.Program, "u_GlobalAmbient"), 0.25f, 0.25f, 0.25f, 1.0f);
        glUniform3f(glGetUniformLocation(Gl.Program, "u_LightDirection"), 0.0f, 0.0f, 1.0f);
        WorldLocation = glGetUniformLocation(Gl.Program, "u_World");
        DiffuseLocation = glGetUniformLocation(Gl.Program, "u_Diffuse");
        AmbientLocation = glGetUniformLocation(Gl.Program, "u_Ambient");
        glGenVertexArrays(1, &Vao);
        glBindVertexArray(Vao);
        glGenBuffers(1, &Buffer);
        glBindBuffer(GL_ARRAY_BUFFER, Buffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof(kMeshQuad), kMeshQuad, GL_STATIC_DRAW);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), nullptr);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<const void*>(12));
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        Gl.CreateTarget(false);
        return true;
    }

    void Frame()
    {
        Gl.MakeCurrent();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // No check for repeated values here, unlike PlainScene::Frame: the world matrix and the
        // diffuse colour change on each draw, so a check would find nothing to skip there.
        for (uint32_t i = 0; i < kMeshDraws; ++i)
        {
            const GfxMatrix world = MeshWorld(i);
            const GfxMaterial material = MeshMaterial(i);
            glUniformMatrix4fv(WorldLocation, 1, GL_FALSE, world.m);
            // Passes the address of the first channel and lets GL read four floats from it, so r,
            // g, b and a must stay adjacent and in that order in the colour type.
            glUniform4fv(DiffuseLocation, 1, &material.Diffuse.r);
            glUniform4fv(AmbientLocation, 1, &material.Ambient.r);
            glDrawArrays(GL_TRIANGLES, 0, 6);
        }
        glFinish();
    }

    void Destroy()
    {
        Gl.Destroy(
            [&]
            {
                glDeleteBuffers(1, &Buffer);
                glDeleteVertexArrays(1, &Vao);
            });
    }
};

// --- Running and reporting -------------------------------------------------------------

using bench_support::Median;
using bench_support::Seconds;
using bench_support::UnderNoopDriver;

// Layer and Plain need Create, Frame and Destroy, and Layer also a Device member for the counters.
// The benchmark library may call this several times while it looks for an iteration count that
// fills the minimum time, so each call builds and tears down everything itself and prints its own
// lines.
template <typename Layer, typename Plain>
void RunAgainstPlainGl(benchmark::State& state, const char* scene, uint32_t draws)
{
    // SDL counts subsystem starts, so each return after this point needs its own
    // SDL_QuitSubSystem.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        state.SkipWithError("no SDL video");
        return;
    }
    Layer layer;
    Plain plain;
    // If the layer fails, plain.Create is not called at all, yet both are destroyed below. Destroy
    // must therefore cope with a scene that was partly made or never made.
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
    // Resetting after the warm-up makes the counters describe exactly one settled frame, without
    // the first uploads and program builds. They are copied before the timed loop, so later frames
    // do not alter them.
    layer.Device->ResetFrameCounters();
    layer.Frame();
    const GfxFrameCounters counters = layer.Device->GetFrameCounters();
    // Frames alternate between the two, and each side's time is the median
    // of its frames: a frame that lost the processor to another program on
    // a shared machine moves a sum, not a median.
    std::vector<double> layerFrames, plainFrames;
    // One iteration draws a frame on each side, so the library's own time is the sum of both. The
    // comparison rests on the separate clock readings taken here.
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        layer.Frame();
        layerFrames.push_back(Seconds(std::chrono::steady_clock::now() - start));
        start = std::chrono::steady_clock::now();
        plain.Frame();
        plainFrames.push_back(Seconds(std::chrono::steady_clock::now() - start));
    }
    const double layerTime = Median(layerFrames);
    const double plainTime = Median(plainFrames);
    // Guards the division: a plain time of zero gives a ratio of 0. Otherwise 2.6 ms against 2.0
    // ms gives 1.30, and values above 1 mean that the layer is slower.
    const double ratio = plainTime > 0.0 ? layerTime / plainTime : 0.0;
    // Stored under "ratio" with the scene's name as key; the summary in main looks up both
    // drivers' figures by these two names.
    bench_support::Record("ratio", scene, ratio);
    state.counters["layer_ms"] = layerTime * 1000.0;
    state.counters["gl_ms"] = plainTime * 1000.0;
    state.counters["ratio"] = ratio;
    state.counters["draws"] = counters.DrawCalls;
    state.counters["gl_state_calls"] = counters.GlStateCalls;
    state.counters["buffer_uploads"] = counters.BufferUploads;
    std::printf("GfxDevice %s (%s): layer %.3f ms, plain GL %.3f ms per frame of %u draws "
                "(medians of %zu frames): ratio %.2f\n",
                scene, UnderNoopDriver() ? "no-op driver" : "drawing driver", layerTime * 1000.0,
                plainTime * 1000.0, draws, layerFrames.size(), ratio);
    std::printf("GfxDevice %s: one frame: %u draws, %u states sent, %u skipped, %u GL state "
                "calls, %u program binds, %u program cache misses, %u texture binds, %u texture "
                "uploads, %u buffer uploads, %llu bytes uploaded\n",
                scene, counters.DrawCalls, counters.StatesSent, counters.StatesSkipped,
                counters.GlStateCalls, counters.ProgramBinds, counters.ProgramCacheMisses,
                counters.TextureBinds, counters.TextureUploads, counters.BufferUploads,
                static_cast<unsigned long long>(counters.UploadBytes));
    layer.Destroy();
    plain.Destroy();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void BM_GfxDeviceQuads(benchmark::State& state)
{
    RunAgainstPlainGl<LayerScene, PlainScene>(state, "quads", kQuads);
}
// The two seconds cover the frames of both sides together, since each iteration runs one of each.
BENCHMARK(BM_GfxDeviceQuads)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_GfxDeviceMesh(benchmark::State& state)
{
    RunAgainstPlainGl<LayerMeshScene, PlainMeshScene>(state, "mesh", kMeshDraws);
}
BENCHMARK(BM_GfxDeviceMesh)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The child run under the no-op driver prints its ratios on lines of the
// shape "GfxDevice ratio: <scene> <ratio>"; the parent reads them back.
constexpr const char* kTag = "GfxDevice";

} // namespace

int main(int argc, char** argv)
{
    return bench_support::RunGLBenchmarks(
        argc, argv,
        {.tag = kTag,
         .headline = "layer time as a ratio to plain GL doing the same work",
         .summary = [](const bench_support::Figures& noop)
         {
             std::printf("  %-8s %16s %16s\n", "scene", "drawing driver", "no-op driver");
             // Walks the ratios recorded in this process and looks up the same scene among the
             // figures from the no-op run, so each row shows one scene under both drivers.
             for (const auto& [scene, ratio] : bench_support::Recorded()["ratio"])
             {
                 const double noopRatio = bench_support::Find(noop, "ratio", scene);
                 // Exceeding the aim only adds a note to the row. A ratio of 1.31 is marked and
                 // 1.30 is not; nothing here turns it into a failure.
                 std::printf("  %-8s %15.2fx %15.2fx%s\n", scene.c_str(), ratio, noopRatio,
                             noopRatio <= 1.3 ? "" : "  (aim under the no-op driver: <= 1.30)");
             }
         }});
}
