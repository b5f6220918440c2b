// The renderer's cost per mesh instance against plain GL drawing the same
// prepared buffers, in the same run.
//
// Each frame draws 1,000 instances of the mesh tool's textured quad, placed
// on a grid that fills the window:
// - renderer: every instance goes through the render context inside a pass
//   (level of detail, texture detail, the hardware road's per-batch draw),
//   the pass ends (its lists flushed) and glFinish waits for the frame;
// - plain GL: the packed vertices and faces the mesh was prepared into,
//   uploaded once to buffers of its own, one small shader that unpacks
//   them, the texels of the renderer's own texture (as its cache keeps
//   them, compressed or not) sampled with the renderer's filters, and per
//   instance a world-matrix uniform, a texture bind and one glDrawElements
//   per section; then glFinish.
// Times are the CPU time of the drawing thread per frame (llvmpipe
// rasterises on threads of its own, which both sides share alike) and wall
// time, each the median of its frames; the figures are per instance.
//
// After the run on the usual driver the program runs itself again under
// Mesa's no-op driver (GALLIUM_NOOP=1: every GL call does its CPU work,
// nothing is drawn) and prints both drivers' figures side by side. Set
// TESSARO_BENCH_SKIP_NOOP=1 to run one driver only.
//
// Before timing, one frame of each side is checked: the draw calls the
// renderer made, and (on a drawing driver) how many pixels each side
// covered. A renderer that draws nothing is reported on a line of its own.

#include "bench/BenchSupport.h"
#include "bench/PlainGL.h"
#include "core/Settings.h"
#include "core/math/CameraView.h"
#include "core/math/Matrix4.h"
#include "core/math/XForm.h"
#include "lighting/ObjectLighting.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "platform/Window.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxTexture.h"
#include "render/BufferInterface.h"
#include "render/D3DRasterizer.h"
#include "render/LockedSurfaceInfo.h"
#include "render/RenderContext.h"
#include "render/VBGeometry.h"
#include "tools/meshtool/MeshTool.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <time.h>
#include <vector>

namespace
{
using bench_support::Median;
using bench_support::Seconds;
using bench_support::UnderNoopDriver;

constexpr const char* kTag = "MeshInstances";
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 400;
constexpr uint32_t kBackground = 0xFF183060;

// 40 columns across the screen, 25 rows down: 1,000 instances.
constexpr int kColumns = 40;
constexpr int kRows = 25;
constexpr int kInstances = kColumns * kRows;
constexpr float kSpacing = 1.25f;
// From this far a 90-degree camera sees the whole grid with a margin.
constexpr float kDistance = 26.0f;
constexpr float kNear = 1.0f;
constexpr float kFar = 100.0f;
// Timed frames of each side.
constexpr int kFrames = 400;

// The camera looks along +z; screen left is world +y, screen up world -x.
const CVector3 kForward = {0.0f, 0.0f, 1.0f};
const CVector3 kLeft = {0.0f, 1.0f, 0.0f};
const CVector3 kUp = {-1.0f, 0.0f, 0.0f};
const CVector3 kEye = {0.0f, 0.0f, -kDistance};

// Where instance i stands: its quad (which spans 0 to 1 in x and y) centred
// on its grid cell.
CVector3 InstancePosition(int i)
{
    const int column = i % kColumns;
    const int row = i / kColumns;
    const float across = (float(column) - float(kColumns - 1) * 0.5f) * kSpacing;
    const float down = (float(row) - float(kRows - 1) * 0.5f) * kSpacing;
    // Screen right is world -y, screen down world +x.
    return {down - 0.5f, -across - 0.5f, 0.0f};
}

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Pixels of a frame that are not the background.
uint32_t CountCovered(const uint8_t* bits, uint32_t pitch, uint32_t rows, uint32_t columns)
{
    uint32_t covered = 0;
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < columns; ++x)
        {
            uint32_t pixel = 0;
            std::memcpy(&pixel, bits + size_t(y) * pitch + size_t(x) * 4, 4);
            if ((pixel & 0xFFFFFF) != (kBackground & 0xFFFFFF))
                ++covered;
        }
    return covered;
}

// --- Through the renderer -------------------------------------------------------------

struct RendererScene
{
    CSettings Settings;
    platform::Window Window;
    std::unique_ptr<CD3DRasterizer> Rasterizer;
    std::unique_ptr<CShadedMesh> Mesh;
    std::vector<std::unique_ptr<CMeshInstance>> Instances;
    std::unique_ptr<CRenderContext> Context;

    bool Create(mesh_tool::EShape shape)
    {
        CSettings::SetActive(&Settings);
        platform::WindowDesc desc;
        desc.title = "renderer";
        desc.width = int(kWidth);
        desc.height = int(kHeight);
        if (!Window.Create(desc, platform::DefaultWindowProcedure))
            return false;
        Settings.m_RenderOptions.m_bFullScreen = 0;
        Settings.m_RenderOptions.m_Width = kWidth;
        Settings.m_RenderOptions.m_Height = kHeight;
        Rasterizer = std::make_unique<CD3DRasterizer>();
        if (!Rasterizer->Init(&Window, &Settings.m_RenderOptions, false, true, nullptr) ||
            !Rasterizer->GetGfxDevice())
            return false;

        // The mesh gets its section table first; instancing it while the
        // rasterizer runs prepares it for the hardware road.
        Mesh = mesh_tool::BuildShape(shape);
        Mesh->ProcessGeometryTree(false, -1.0f, 20, -1);
        for (int i = 0; i < kInstances; ++i)
        {
            CXForm place;
            place.SetIdentity();
            place.position = InstancePosition(i);
            auto instance = std::make_unique<CMeshInstance>();
            instance->Init(Mesh.get(), &place, nullptr);
            instance->EnableVertexState(true);
            if (instance->m_pLighting)
                instance->m_pLighting->m_AmbientColor = {1.0f, 1.0f, 1.0f};
            instance->UpdateWorldMatrix();
            Instances.push_back(std::move(instance));
        }

        Context = std::make_unique<CRenderContext>();
        Context->Init(Rasterizer.get(), nullptr);
        CCameraView camera;
        camera.m_XForm.SetIdentity();
        camera.m_XForm.orientation.row[0] = kForward;
        camera.m_XForm.orientation.row[1] = kLeft;
        camera.m_XForm.orientation.row[2] = kUp;
        camera.m_XForm.position = kEye;
        camera.SetFieldOfView(std::numbers::pi_v<float> / 2.0f);
        camera.SetAspectRatio(float(kWidth) / float(kHeight));
        camera.m_Near = kNear;
        camera.m_Far = kFar;
        Context->SetCameraAndViewport(camera, nullptr);
        return true;
    }

    // The prepared geometry, null when the mesh was not prepared.
    CVBGeometry* Packed() const
    {
        return Mesh ? dynamic_cast<CVBGeometry*>(Mesh->m_pGeometry) : nullptr;
    }

    void MakeCurrent() { Rasterizer->GetGfxDevice()->MakeCurrent(); }

    void Frame()
    {
        if (!Context->BeginPass(nullptr, nullptr, true))
            return;
        Context->Clear(true, true, kBackground);
        for (const auto& instance : Instances)
            Context->SubmitMeshInstance(instance.get());
        Context->EndPass();
        glFinish();
    }

    uint32_t Covered()
    {
        Rasterizer->GetGfxDevice()->MakeCurrent();
        CLockedSurfaceInfo* info = Rasterizer->LockBackBuffer();
        if (!info || !info->m_Bits)
            return 0;
        const uint32_t covered =
            CountCovered(static_cast<const uint8_t*>(info->m_Bits), uint32_t(info->m_Pitch),
                         std::min<uint32_t>(kHeight, uint32_t(info->m_Height)),
                         std::min<uint32_t>(kWidth, uint32_t(info->m_Width)));
        Rasterizer->UnlockBackBuffer();
        return covered;
    }

    void Destroy()
    {
        Context.reset();
        Instances.clear();
        Mesh.reset();
        Rasterizer.reset();
        Window.Destroy();
        CSettings::SetActive(nullptr);
    }
};

// --- Plain GL over the same prepared buffers ------------------------------------------

// The 16-byte packed format: 16-bit position and texture coordinates, a
// normal in bytes. Each word is stored with its bytes 0 and 2 exchanged, so
// that a colour read presents them in order; read as four plain bytes, the
// halves are (b2 + 256 b1, b0 + 256 b3).
const char* kVertexSource = R"(#version 330 core
layout(location = 0) in uvec4 a_Position0;
layout(location = 1) in uvec4 a_Position1;
layout(location = 2) in uvec4 a_TexCoord;
uniform mat4 u_ViewProjection;
uniform mat4 u_World;
uniform vec4 u_Unpack; // position scale and offset, coordinate scale and offset
out vec2 v_Uv;
vec2 Halves(uvec4 b)
{
    return vec2(float(b.z + 256u * b.y), float(b.x + 256u * b.w));
}
void main()
{
    vec3 q = vec3(Halves(a_Position0), Halves(a_Position1).x);
    v_Uv = Halves(a_TexCoord) * u_Unpack.z + u_Unpack.w;
    gl_Position = u_ViewProjection * (u_World * vec4(q * u_Unpack.x + u_Unpack.y, 1.0));
}
)";

const char* kPixelSource = R"(#version 330 core
in vec2 v_Uv;
uniform sampler2D u_Texture;
out vec4 o_Color;
void main()
{
    o_Color = texture(u_Texture, v_Uv);
}
)";

constexpr int32_t kPacked16 = 16;

// Column-major: clip = M x (world point, 1), for the renderer's camera.
void ViewProjection(float out[16])
{
    const float aspect = float(kWidth) / float(kHeight);
    const float halfWidth = 1.0f; // tan(90 degrees / 2)
    const float a = (kFar + kNear) / (kFar - kNear);
    const float b = -2.0f * kFar * kNear / (kFar - kNear);
    const auto dot = [](const CVector3& u, const CVector3& v)
    { return u.x * v.x + u.y * v.y + u.z * v.z; };
    const CVector3 rows[4] = {kLeft, kUp, kForward, kForward};
    const float scales[4] = {-1.0f / halfWidth, aspect / halfWidth, a, 1.0f};
    const float offsets[4] = {0.0f, 0.0f, b, 0.0f};
    for (int r = 0; r < 4; ++r)
    {
        out[0 * 4 + r] = rows[r].x * scales[r];
        out[1 * 4 + r] = rows[r].y * scales[r];
        out[2 * 4 + r] = rows[r].z * scales[r];
        out[3 * 4 + r] = -dot(rows[r], kEye) * scales[r] + offsets[r];
    }
}

// The texture the renderer draws the mesh with, as its GL texture holds it
// (the cache may keep it compressed), and how it samples it.
struct Sampling
{
    bool Mipmaps = false;
    uint32_t Anisotropy = 1;
    struct Level
    {
        GLsizei Width = 0, Height = 0;
        std::vector<uint8_t> Bytes;
    };
    GLint InternalFormat = 0;
    bool Compressed = false;
    std::vector<Level> Levels;

    // Reads the levels of the texture on stage 0; the renderer's context is
    // current. False when there is none.
    bool ReadTexture(const platform::CGfxDevice& device)
    {
        const platform::CGfxTexture* texture = device.GetTexture(0);
        if (!texture || !texture->GetGlTexture())
            return false;
        glBindTexture(GL_TEXTURE_2D, texture->GetGlTexture());
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &InternalFormat);
        GLint compressed = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
        Compressed = compressed != 0;
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        for (uint32_t level = 0; level < texture->GetLevelCount(); ++level)
        {
            Level out;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, GLint(level), GL_TEXTURE_WIDTH, &out.Width);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, GLint(level), GL_TEXTURE_HEIGHT, &out.Height);
            if (Compressed)
            {
                GLint size = 0;
                glGetTexLevelParameteriv(GL_TEXTURE_2D, GLint(level),
                                         GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
                out.Bytes.resize(size_t(size));
                glGetCompressedTexImage(GL_TEXTURE_2D, GLint(level), out.Bytes.data());
            }
            else
            {
                out.Bytes.resize(size_t(out.Width) * size_t(out.Height) * 4);
                glGetTexImage(GL_TEXTURE_2D, GLint(level), GL_BGRA, GL_UNSIGNED_BYTE,
                              out.Bytes.data());
            }
            Levels.push_back(std::move(out));
        }
        return !Levels.empty();
    }
};

struct PlainScene
{
    bench_support::PlainGLContext Gl;
    GLuint Vao = 0, Vertices = 0, Indices = 0, Texture = 0;
    GLint WorldLocation = -1;
    struct Section
    {
        GLsizei Count;
        uintptr_t Offset;
    };
    std::vector<Section> Sections;
    std::vector<float> Worlds; // 16 per instance

    // False, with the reason, when the prepared geometry is not one this
    // shader unpacks.
    bool Create(CVBGeometry& packed, CRenderableSource& source, const Sampling& sampling,
                std::string& why)
    {
        if (!packed.GetSourceBuffer() || packed.GetSourceBuffer()->GetFormatId() != kPacked16)
        {
            why = "the mesh was prepared into format " +
                  std::to_string(packed.GetSourceBuffer() ? packed.GetSourceBuffer()->GetFormatId()
                                                          : -1) +
                  ", which the plain GL side does not unpack";
            return false;
        }
        if (!Gl.Create("gl", kWidth, kHeight))
            return false;
        if (!Gl.LinkProgram(kVertexSource, kPixelSource))
        {
            why = "the plain GL shader did not link";
            return false;
        }
        float viewProjection[16];
        ViewProjection(viewProjection);
        glUniformMatrix4fv(glGetUniformLocation(Gl.Program, "u_ViewProjection"), 1, GL_FALSE,
                           viewProjection);
        const float r = source.m_PositionRange;
        const float a = source.m_AttributeRange;
        glUniform4f(glGetUniformLocation(Gl.Program, "u_Unpack"), 2.0f * r / 65535.0f, -r,
                    2.0f * a / 65535.0f, -a);
        glUniform1i(glGetUniformLocation(Gl.Program, "u_Texture"), 0);
        WorldLocation = glGetUniformLocation(Gl.Program, "u_World");

        // The very bytes the renderer's buffers hold, and its faces.
        const std::vector<uint8_t>& bytes = packed.GetVertexData();
        const GLsizei stride = packed.GetVertexSize();
        std::vector<uint16_t> faces(size_t(packed.GetFaceCount()) * 3);
        for (int32_t f = 0; f < packed.GetFaceCount(); ++f)
            packed.GetFaceVertices(f, &faces[size_t(f) * 3]);
        for (int32_t s = 0; s < packed.GetSectionCount(); ++s)
            Sections.push_back({GLsizei(packed.GetSectionFaceCount(s) * 3),
                                uintptr_t(packed.GetSectionFirstFace(s)) * 3 * 2});
        glGenVertexArrays(1, &Vao);
        glBindVertexArray(Vao);
        glGenBuffers(1, &Vertices);
        glBindBuffer(GL_ARRAY_BUFFER, Vertices);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes.size()), bytes.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &Indices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, Indices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(faces.size() * 2), faces.data(),
                     GL_STATIC_DRAW);
        for (GLuint input = 0; input < 3; ++input)
        {
            glVertexAttribIPointer(input, 4, GL_UNSIGNED_BYTE, stride,
                                   reinterpret_cast<const void*>(uintptr_t(input) * 4));
            glEnableVertexAttribArray(input);
        }

        // The renderer's very texture (its levels, compressed or not), sampled
        // as the renderer samples it (the filters its detail setting chose),
        // so that both sides shade alike and the ratio is the renderer's own
        // cost.
        glGenTextures(1, &Texture);
        glBindTexture(GL_TEXTURE_2D, Texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (size_t level = 0; level < sampling.Levels.size(); ++level)
        {
            const Sampling::Level& l = sampling.Levels[level];
            if (sampling.Compressed)
                glCompressedTexImage2D(GL_TEXTURE_2D, GLint(level), GLenum(sampling.InternalFormat),
                                       l.Width, l.Height, 0, GLsizei(l.Bytes.size()),
                                       l.Bytes.data());
            else
                glTexImage2D(GL_TEXTURE_2D, GLint(level), sampling.InternalFormat, l.Width,
                             l.Height, 0, GL_BGRA, GL_UNSIGNED_BYTE, l.Bytes.data());
        }
        const bool mipmaps = sampling.Mipmaps && sampling.Levels.size() > 1;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL,
                        mipmaps ? GLint(sampling.Levels.size()) - 1 : 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        if (sampling.Anisotropy > 1)
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                            float(sampling.Anisotropy));

        Gl.CreateTarget(true);
        glEnable(GL_DEPTH_TEST);

        Worlds.resize(size_t(kInstances) * 16);
        for (int i = 0; i < kInstances; ++i)
        {
            float* m = &Worlds[size_t(i) * 16];
            const CVector3 p = InstancePosition(i);
            const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, p.x, p.y, p.z, 1};
            std::memcpy(m, world, sizeof(world));
        }
        return true;
    }

    void MakeCurrent() { Gl.MakeCurrent(); }

    void Frame()
    {
        glClearColor(float((kBackground >> 16) & 0xFF) / 255.0f,
                     float((kBackground >> 8) & 0xFF) / 255.0f, float(kBackground & 0xFF) / 255.0f,
                     1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (int i = 0; i < kInstances; ++i)
        {
            glUniformMatrix4fv(WorldLocation, 1, GL_FALSE, &Worlds[size_t(i) * 16]);
            glBindTexture(GL_TEXTURE_2D, Texture);
            for (const Section& section : Sections)
                glDrawElements(GL_TRIANGLES, section.Count, GL_UNSIGNED_SHORT,
                               reinterpret_cast<const void*>(section.Offset));
        }
        glFinish();
    }

    uint32_t Covered()
    {
        Gl.MakeCurrent();
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        return CountCovered(pixels.data(), kWidth * 4, kHeight, kWidth);
    }

    void Destroy()
    {
        Gl.Destroy(
            [&]
            {
                glDeleteTextures(1, &Texture);
                glDeleteBuffers(1, &Vertices);
                glDeleteBuffers(1, &Indices);
                glDeleteVertexArrays(1, &Vao);
            });
    }
};

// --- Running and reporting ------------------------------------------------------------

struct FrameTimes
{
    std::vector<double> Cpu, Wall;
};

// Each side's context is made current before its clocks start: switching
// contexts makes the driver flush the other side's work and set up this
// side's window again, costs of the two contexts this comparison keeps side
// by side that a program drawing through one context never pays. Kept out
// of line, so that a profile (callgrind) shows each side's frames apart.
template <typename Scene>
[[gnu::noinline]] void TimeFrame(Scene& scene, FrameTimes& times)
{
    scene.MakeCurrent();
    const auto start = std::chrono::steady_clock::now();
    const double cpu = ThreadCpuSeconds();
    scene.Frame();
    times.Cpu.push_back(ThreadCpuSeconds() - cpu);
    times.Wall.push_back(Seconds(std::chrono::steady_clock::now() - start));
}

void RunScene(benchmark::State& state, const char* name, mesh_tool::EShape shape)
{
    const char* driver = UnderNoopDriver() ? "no-op driver" : "drawing driver";
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        state.SkipWithError("no SDL video");
        return;
    }
    RendererScene renderer;
    PlainScene plain;
    std::string why;
    const auto finish = [&]
    {
        plain.Destroy();
        renderer.Destroy();
    };
    if (!renderer.Create(shape))
    {
        state.SkipWithError("the rasterizer did not start");
        finish();
        return;
    }
    CVBGeometry* packed = renderer.Packed();
    if (!packed)
    {
        state.SkipWithError("the mesh was not prepared for the hardware road");
        finish();
        return;
    }
    // One frame draws the texture, which sets the sampler states.
    renderer.Frame();
    Sampling sampling;
    {
        using platform::GfxSamplerState;
        using platform::GfxTextureFilter;
        const platform::CGfxDevice* device = renderer.Rasterizer->GetGfxDevice();
        sampling.Mipmaps = device->GetSamplerState(0, GfxSamplerState::MipFilter) !=
                           uint32_t(GfxTextureFilter::None);
        const bool anisotropic = device->GetSamplerState(0, GfxSamplerState::MinFilter) ==
                                     uint32_t(GfxTextureFilter::Anisotropic) ||
                                 device->GetSamplerState(0, GfxSamplerState::MagFilter) ==
                                     uint32_t(GfxTextureFilter::Anisotropic);
        if (anisotropic)
            sampling.Anisotropy =
                std::max<uint32_t>(1, device->GetSamplerState(0, GfxSamplerState::MaxAnisotropy));
    }
    renderer.Rasterizer->GetGfxDevice()->MakeCurrent();
    if (!sampling.ReadTexture(*renderer.Rasterizer->GetGfxDevice()))
    {
        state.SkipWithError("the renderer drew the mesh without a texture");
        finish();
        return;
    }
    std::printf("%s %s (%s): the renderer samples a %dx%d texture of %zu levels (GL format "
                "0x%x), %s, anisotropy %u; the plain GL side samples the same texels alike\n",
                kTag, name, UnderNoopDriver() ? "no-op driver" : "drawing driver",
                sampling.Levels[0].Width, sampling.Levels[0].Height, sampling.Levels.size(),
                unsigned(sampling.InternalFormat), sampling.Mipmaps ? "mipmapped" : "one level",
                sampling.Anisotropy);
    if (!plain.Create(*packed, *renderer.Mesh, sampling, why))
    {
        state.SkipWithError(why.empty() ? "no GL 3.3 context" : why.c_str());
        finish();
        return;
    }

    // Warm up both: programs, uploads, driver caches.
    for (int i = 0; i < 3; ++i)
    {
        renderer.MakeCurrent();
        renderer.Frame();
        plain.MakeCurrent();
        plain.Frame();
    }
    // One frame of each, checked.
    platform::CGfxDevice* device = renderer.Rasterizer->GetGfxDevice();
    const uint32_t trianglesBefore = renderer.Rasterizer->GetFrameStats()[0];
    renderer.MakeCurrent();
    device->ResetFrameCounters();
    renderer.Frame();
    const platform::GfxFrameCounters counters = device->GetFrameCounters();
    const uint32_t triangles = renderer.Rasterizer->GetFrameStats()[0] - trianglesBefore;
    plain.MakeCurrent();
    plain.Frame();
    std::printf("%s %s (%s): one renderer frame: %u draw calls, %u triangles, %u GL state "
                "calls, %u program binds, %u texture binds, %u buffer uploads\n",
                kTag, name, driver, counters.DrawCalls, triangles, counters.GlStateCalls,
                counters.ProgramBinds, counters.TextureBinds, counters.BufferUploads);
    const uint32_t expectedTriangles = uint32_t(packed->GetFaceCount()) * kInstances;
    bool drew = counters.DrawCalls >= uint32_t(kInstances) && triangles >= expectedTriangles;
    if (!UnderNoopDriver())
    {
        const uint32_t rendererCovered = renderer.Covered();
        const uint32_t plainCovered = plain.Covered();
        std::printf("%s %s: pixels covered: renderer %u, plain GL %u\n", kTag, name,
                    rendererCovered, plainCovered);
        // Both draw the same quads at the same places; edges may differ.
        if (rendererCovered < plainCovered / 2)
            drew = false;
    }
    if (!drew)
    {
        std::printf("%s %s: THE RENDERER DOES NOT DRAW ITS %d INSTANCES (expected at least %d "
                    "draw calls and %u triangles, and the plain side's pixels): its times "
                    "below measure a renderer that draws nothing\n",
                    kTag, name, kInstances, kInstances, expectedTriangles);
        // Where the generated shaders place an instance.
        CMeshInstance& instance = *renderer.Instances.back();
        const CMatrix4 world = instance.GetWorldXForm().GetMatrix4();
        if (std::memcmp(&world, &instance.m_WorldMatrix, sizeof(world)) != 0)
            std::printf("%s %s: hint: an instance's shader world matrix (m_WorldMatrix) is not "
                        "its node's world transform\n",
                        kTag, name);
    }

    // Frames alternate between the two; each side's figure is the median of
    // its frames.
    FrameTimes rendererTimes, plainTimes;
    for (auto _ : state)
    {
        TimeFrame(renderer, rendererTimes);
        TimeFrame(plain, plainTimes);
    }
    const double perInstance = 1e6 / double(kInstances); // seconds per frame to us per instance
    const double rendererCpu = Median(rendererTimes.Cpu) * perInstance;
    const double plainCpu = Median(plainTimes.Cpu) * perInstance;
    const double rendererWall = Median(rendererTimes.Wall) * perInstance;
    const double plainWall = Median(plainTimes.Wall) * perInstance;
    const double ratio = plainCpu > 0.0 ? rendererCpu / plainCpu : 0.0;
    const double wallRatio = plainWall > 0.0 ? rendererWall / plainWall : 0.0;
    bench_support::Record("renderer_us", name, rendererCpu);
    bench_support::Record("plain_us", name, plainCpu);
    bench_support::Record("ratio", name, ratio);
    bench_support::Record("wall_ratio", name, wallRatio);
    bench_support::Record("draws", name, drew ? 1.0 : 0.0);
    state.counters["renderer_us"] = rendererCpu;
    state.counters["gl_us"] = plainCpu;
    state.counters["ratio"] = ratio;
    std::printf("%s %s (%s): per instance, CPU time of the drawing thread: renderer %.2f us, "
                "plain GL %.2f us, ratio %.2f; wall time: renderer %.2f us, plain GL %.2f us, "
                "ratio %.2f (medians of %zu frames of %d instances)\n",
                kTag, name, driver, rendererCpu, plainCpu, ratio, rendererWall, plainWall,
                wallRatio, rendererTimes.Cpu.size(), kInstances);
    finish();
}

void BM_MeshInstancesQuad(benchmark::State& state)
{
    RunScene(state, "quad", mesh_tool::EShape::kTexturedQuad);
}
// A fixed count of frames: the scene is set up once per run.
BENCHMARK(BM_MeshInstancesQuad)->Unit(benchmark::kMillisecond)->Iterations(kFrames);

} // namespace

int main(int argc, char** argv)
{
    // Nothing the run compiles is kept: not in the working directory, not
    // in the user's cache.
    return bench_support::RunGLBenchmarks(
        argc, argv,
        {.tag = kTag,
         .scratch = true,
         .headline = "CPU time of the drawing thread per instance, renderer against plain GL "
                     "drawing the same prepared buffers",
         .summary = [](const bench_support::Figures& noop)
         {
             std::printf("  %-6s %-15s %12s %12s %8s %s\n", "scene", "driver", "renderer",
                         "plain GL", "ratio", "");
             for (const auto& entry : bench_support::Recorded()["ratio"])
             {
                 const std::string& scene = entry.first;
                 bench_support::ForEachDriver(
                     noop,
                     [&](const char* driver, const bench_support::Figures& figures)
                     {
                         const double draws = bench_support::Find(figures, "draws", scene);
                         std::printf("  %-6s %-15s %10.2fus %10.2fus %7.2fx%s\n", scene.c_str(),
                                     driver, bench_support::Find(figures, "renderer_us", scene),
                                     bench_support::Find(figures, "plain_us", scene),
                                     bench_support::Find(figures, "ratio", scene),
                                     draws == 1.0 ? "" : "  (the renderer did not draw)");
                     });
             }
         }});
}
