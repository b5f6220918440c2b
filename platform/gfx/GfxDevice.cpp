#include "platform/gfx/GfxDevice.h"

#include "platform/gfx/GfxGl.h"

#include <SDL.h>

#include "platform/DebugPrint.h"
#include "platform/gfx/GfxBuffer.h"
#include "platform/gfx/GfxDisplayModeSource.h"
#include "platform/gfx/GfxFormat.h"
#include "platform/gfx/GfxGlState.h"
#include "platform/gfx/GfxPixels.h"
#include "platform/gfx/GfxProgramCache.h"
#include "platform/gfx/GfxShaderTranslator.h"
#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxTexture.h"
#include "platform/gfx/GfxVertexDeclaration.h"
#include "platform/gfx/GfxVertexShader.h"

#include <cstddef>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace platform
{
namespace
{
// What else a render state change makes stale.
constexpr uint8_t kVertexKey = 1;
constexpr uint8_t kPixelKey = 2;
constexpr uint8_t kPixelBlock = 4;
constexpr uint8_t kLightingBlock = 8;

struct StateEffect
{
    uint32_t Gl;
    uint8_t Other;
};

StateEffect EffectOf(GfxRenderState state)
{
    switch (state)
    {
    case GfxRenderState::ZEnable:
    case GfxRenderState::ZWriteEnable:
    case GfxRenderState::ZFunc:
        return {kGfxDirtyDepth, 0};
    case GfxRenderState::FillMode:
        return {kGfxDirtyFill, 0};
    case GfxRenderState::AlphaTestEnable:
    case GfxRenderState::AlphaFunc:
        return {0, kPixelKey};
    case GfxRenderState::SrcBlend:
    case GfxRenderState::DestBlend:
    case GfxRenderState::AlphaBlendEnable:
    case GfxRenderState::BlendOp:
        return {kGfxDirtyBlend, 0};
    case GfxRenderState::CullMode:
        return {kGfxDirtyCull, 0};
    case GfxRenderState::AlphaRef:
    case GfxRenderState::FogColor:
    case GfxRenderState::FogStart:
    case GfxRenderState::FogEnd:
    case GfxRenderState::FogDensity:
    case GfxRenderState::TextureFactor:
        return {0, kPixelBlock};
    case GfxRenderState::FogEnable:
    case GfxRenderState::FogTableMode:
    case GfxRenderState::SpecularEnable:
        return {0, uint8_t(kPixelKey | kVertexKey)};
    case GfxRenderState::RangeFogEnable:
    case GfxRenderState::Lighting:
    case GfxRenderState::FogVertexMode:
    case GfxRenderState::ColorVertex:
    case GfxRenderState::LocalViewer:
    case GfxRenderState::NormalizeNormals:
    case GfxRenderState::DiffuseMaterialSource:
    case GfxRenderState::SpecularMaterialSource:
    case GfxRenderState::AmbientMaterialSource:
    case GfxRenderState::EmissiveMaterialSource:
        return {0, kVertexKey};
    case GfxRenderState::Ambient:
        return {0, kLightingBlock};
    case GfxRenderState::StencilEnable:
    case GfxRenderState::StencilFail:
    case GfxRenderState::StencilZFail:
    case GfxRenderState::StencilPass:
    case GfxRenderState::StencilFunc:
    case GfxRenderState::StencilRef:
    case GfxRenderState::StencilMask:
    case GfxRenderState::StencilWriteMask:
        return {kGfxDirtyStencil, 0};
    case GfxRenderState::ColorWriteEnable:
        return {kGfxDirtyColorMask, 0};
    case GfxRenderState::ScissorTestEnable:
        return {kGfxDirtyScissor, 0};
    case GfxRenderState::SlopeScaleDepthBias:
    case GfxRenderState::DepthBias:
        return {kGfxDirtyBias, 0};
    default:
        return {0, 0};
    }
}

void Multiply(const float* a, const float* b, float* out)
{
    float result[16];
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            result[r * 4 + c] = a[r * 4 + 0] * b[0 * 4 + c] + a[r * 4 + 1] * b[1 * 4 + c] +
                                a[r * 4 + 2] * b[2 * 4 + c] + a[r * 4 + 3] * b[3 * 4 + c];
        }
    }
    std::memcpy(out, result, sizeof(result));
}

// The matrix that carries normals for row vectors: the inverse transpose of
// the upper 3x3, laid out in a 4x4.
void NormalMatrix(const float* m, float* out)
{
    const float a = m[0], b = m[1], c = m[2];
    const float d = m[4], e = m[5], f = m[6];
    const float g = m[8], h = m[9], i = m[10];
    const float c00 = e * i - f * h, c01 = -(d * i - f * g), c02 = d * h - e * g;
    const float c10 = -(b * i - c * h), c11 = a * i - c * g, c12 = -(a * h - b * g);
    const float c20 = b * f - c * e, c21 = -(a * f - c * d), c22 = a * e - b * d;
    const float det = a * c00 + b * c01 + c * c02;
    const float s = std::fabs(det) > 1e-30f ? 1.0f / det : 0.0f;
    // inverse = adjugate / det, and its transpose is the cofactor matrix / det.
    const float result[16] = {c00 * s, c01 * s, c02 * s, 0, c10 * s, c11 * s, c12 * s, 0,
                              c20 * s, c21 * s, c22 * s, 0, 0,       0,       0,       1};
    std::memcpy(out, result, sizeof(result));
}

void ColorToFloats(uint32_t argb, float* out)
{
    out[0] = float((argb >> 16) & 0xFF) / 255.0f;
    out[1] = float((argb >> 8) & 0xFF) / 255.0f;
    out[2] = float(argb & 0xFF) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}

void CopyColor(const GfxColorValue& c, float* out)
{
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

GLenum GlPrimitive(GfxPrimitiveType type)
{
    switch (type)
    {
    case GfxPrimitiveType::PointList:
        return GL_POINTS;
    case GfxPrimitiveType::LineList:
        return GL_LINES;
    case GfxPrimitiveType::LineStrip:
        return GL_LINE_STRIP;
    case GfxPrimitiveType::TriangleStrip:
        return GL_TRIANGLE_STRIP;
    case GfxPrimitiveType::TriangleFan:
        return GL_TRIANGLE_FAN;
    default:
        return GL_TRIANGLES;
    }
}

uint32_t VertexCount(GfxPrimitiveType type, uint32_t primitives)
{
    switch (type)
    {
    case GfxPrimitiveType::PointList:
        return primitives;
    case GfxPrimitiveType::LineList:
        return primitives * 2;
    case GfxPrimitiveType::LineStrip:
        return primitives + 1;
    case GfxPrimitiveType::TriangleStrip:
    case GfxPrimitiveType::TriangleFan:
        return primitives + 2;
    default:
        return primitives * 3;
    }
}

struct GlAttribType
{
    GLint Size;
    GLenum Type;
    GLboolean Normalized;
};

bool AttribType(GfxDeclType type, GlAttribType& out)
{
    switch (type)
    {
    case GfxDeclType::Float1:
        out = {1, GL_FLOAT, GL_FALSE};
        return true;
    case GfxDeclType::Float2:
        out = {2, GL_FLOAT, GL_FALSE};
        return true;
    case GfxDeclType::Float3:
        out = {3, GL_FLOAT, GL_FALSE};
        return true;
    case GfxDeclType::Float4:
        out = {4, GL_FLOAT, GL_FALSE};
        return true;
    case GfxDeclType::Color:
        out = {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
        return true;
    case GfxDeclType::UByte4:
        out = {4, GL_UNSIGNED_BYTE, GL_FALSE};
        return true;
    case GfxDeclType::Short2:
        out = {2, GL_SHORT, GL_FALSE};
        return true;
    case GfxDeclType::Short4:
        out = {4, GL_SHORT, GL_FALSE};
        return true;
    case GfxDeclType::UByte4N:
        out = {4, GL_UNSIGNED_BYTE, GL_TRUE};
        return true;
    case GfxDeclType::Short2N:
        out = {2, GL_SHORT, GL_TRUE};
        return true;
    case GfxDeclType::Short4N:
        out = {4, GL_SHORT, GL_TRUE};
        return true;
    case GfxDeclType::UShort2N:
        out = {2, GL_UNSIGNED_SHORT, GL_TRUE};
        return true;
    case GfxDeclType::UShort4N:
        out = {4, GL_UNSIGNED_SHORT, GL_TRUE};
        return true;
    case GfxDeclType::UDec3:
        out = {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE};
        return true;
    case GfxDeclType::Dec3N:
        out = {4, GL_INT_2_10_10_10_REV, GL_TRUE};
        return true;
    case GfxDeclType::Float16x2:
        out = {2, GL_HALF_FLOAT, GL_FALSE};
        return true;
    case GfxDeclType::Float16x4:
        out = {4, GL_HALF_FLOAT, GL_FALSE};
        return true;
    default:
        return false;
    }
}

// Inputs of the generated fixed-function vertex programs, by location.
const GfxShaderInput* FixedFunctionInputs()
{
    static GfxShaderInput inputs[kGfxShaderInputs];
    static bool made = false;
    if (!made)
    {
        made = true;
        inputs[kGfxAttribPosition] = {true, GfxDeclUsage::Position, 0};
        inputs[kGfxAttribBlendWeight] = {true, GfxDeclUsage::BlendWeight, 0};
        inputs[kGfxAttribBlendIndices] = {true, GfxDeclUsage::BlendIndices, 0};
        inputs[kGfxAttribNormal] = {true, GfxDeclUsage::Normal, 0};
        inputs[kGfxAttribPSize] = {true, GfxDeclUsage::PSize, 0};
        inputs[kGfxAttribDiffuse] = {true, GfxDeclUsage::Color, 0};
        inputs[kGfxAttribSpecular] = {true, GfxDeclUsage::Color, 1};
        for (uint8_t set = 0; set < 8; ++set)
            inputs[kGfxAttribTexCoord0 + set] = {true, GfxDeclUsage::TexCoord, set};
    }
    return inputs;
}

const char* kPresentVertex = R"(#version 330 core
out vec2 v_Uv;
void main()
{
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    v_Uv = vec2(corner.x, 1.0 - corner.y);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kPresentPixel = R"(#version 330 core
in vec2 v_Uv;
uniform sampler2D u_Image;
uniform sampler2D u_Ramp;
out vec4 o_Color;
void main()
{
    vec3 c = texture(u_Image, v_Uv).rgb;
    vec3 at = (floor(c * 255.0 + 0.5) + 0.5) / 256.0;
    o_Color = vec4(texture(u_Ramp, vec2(at.r, 0.5)).r, texture(u_Ramp, vec2(at.g, 0.5)).g,
                   texture(u_Ramp, vec2(at.b, 0.5)).b, 1.0);
}
)";

constexpr uint32_t kUploadUnit = 8;
constexpr uint32_t kPresentUnit = 9;
constexpr uint32_t kInitialUserBytes = 1u << 20;
} // namespace

// --- Creation ---------------------------------------------------------------------

CGfxDevice::CGfxDevice(void* window, const GfxDeviceOptions& options)
    : m_Window(window), m_Thread(std::this_thread::get_id()), m_Options(options)
{
    for (uint32_t i = 0; i < 256; ++i)
    {
        const uint16_t v = uint16_t(i * 257);
        m_Gamma.Red[i] = m_Gamma.Green[i] = m_Gamma.Blue[i] = v;
    }
}

std::unique_ptr<CGfxDevice> CGfxDevice::Create(void* window, const GfxPresentParams& params,
                                               const GfxDeviceOptions& options, std::string* error)
{
    std::unique_ptr<CGfxDevice> device(new CGfxDevice(window, options));
    std::string reason;
    if (!device->Initialize(params, &reason))
    {
        DebugPrintf("CGfxDevice: %s\n", reason.c_str());
        if (error)
            *error = reason;
        return nullptr;
    }
    return device;
}

bool CGfxDevice::Initialize(const GfxPresentParams& params, std::string* error)
{
    SDL_Window* window = static_cast<SDL_Window*>(m_Window);
    if (!window)
    {
        *error = "no window";
        return false;
    }
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL))
    {
        *error = "the window was not created for OpenGL (SDL_WINDOW_OPENGL)";
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context)
    {
        *error = std::string("cannot create an OpenGL 3.3 core context: ") + SDL_GetError();
        return false;
    }
    m_Context = context;
    if (SDL_GL_MakeCurrent(window, context) != 0)
    {
        *error = std::string("cannot make the OpenGL context current: ") + SDL_GetError();
        return false;
    }
    // The driver may give another version than the one asked for.
    const int version = epoxy_gl_version();
    if (version < 33 || epoxy_is_desktop_gl() == 0)
    {
        *error = "OpenGL 3.3 core is required; the driver offers " + std::to_string(version / 10) +
                 "." + std::to_string(version % 10);
        return false;
    }
    m_Caps.GlVersion = uint32_t(version);
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    GLint maxCube = 0;
    glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &maxCube);
    m_Caps.MaxTextureWidth = m_Caps.MaxTextureHeight = uint32_t(maxTexture);
    m_Caps.MaxCubeEdge = uint32_t(maxCube);
    if (version >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
        epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic"))
    {
        GLfloat maxAnisotropy = 1.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy);
        m_Caps.MaxAnisotropy = uint32_t(std::max(1.0f, maxAnisotropy));
        m_Caps.MinAnisotropic = m_Caps.MagAnisotropic = m_Caps.MaxAnisotropy > 1;
    }
    m_Caps.CompressedTexturesNative = !m_Options.DisableNativeCompression &&
                                      epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    m_MirrorClampToEdge =
        version >= 44 || epoxy_has_gl_extension("GL_ARB_texture_mirror_clamp_to_edge");
    const bool clipControl = !m_Options.DisableClipControl &&
                             (version >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control"));
    if (clipControl)
    {
        // Row 0 of every framebuffer is the top row, and depth runs 0..1.
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    }
    m_Glsl.ManualClipSpace = !clipControl;
    // Which GL winding a triangle has that turns clockwise on the screen:
    // clip control's upper-left origin keeps the screen's sense of turning;
    // our own y flip in the vertex program reverses it.
    m_ClockwiseFront = clipControl ? GL_CW : GL_CCW;

    m_Gl = std::make_unique<CGfxGlState>();
    m_Gl->Invalidate();
    m_Gl->SetCounter(&m_Counters.GlStateCalls);
    m_Programs = std::make_unique<CGfxProgramCache>(m_Glsl);
    m_Programs->SetCounters(&m_Counters);

    glGenVertexArrays(1, &m_Vao);
    glBindVertexArray(m_Vao);
    const GLsizeiptr blockSizes[2] = {sizeof(GfxTransformBlock), sizeof(GfxLightingBlock)};
    glGenBuffers(2, m_Blocks);
    for (uint32_t i = 0; i < 2; ++i)
    {
        m_Gl->BindBuffer(GL_UNIFORM_BUFFER, m_Blocks[i]);
        glBufferData(GL_UNIFORM_BUFFER, blockSizes[i], nullptr, GL_DYNAMIC_DRAW);
        glBindBufferBase(GL_UNIFORM_BUFFER, i, m_Blocks[i]);
    }
    if (!m_Ring.Create(m_Gl.get(), m_Options.UniformRingBytes, m_Options.UniformStreaming))
    {
        *error = "cannot create the uniform buffer";
        return false;
    }
    glGenSamplers(kGfxMaxStages, m_Samplers);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);

    if (!ApplyPresentParams(params, error))
        return false;
    SetDefaultStates();
    return true;
}

CGfxDevice::~CGfxDevice()
{
    if (m_Context)
    {
        SDL_GL_MakeCurrent(static_cast<SDL_Window*>(m_Window),
                           static_cast<SDL_GLContext>(m_Context));
    }
    ReleaseBindings();
    for (auto& entry : m_FvfDeclarations)
        entry.second->Release();
    m_FvfDeclarations.clear();
    ReleaseSwapSurfaces();
    if (m_Context)
    {
        Tidy();
        // Objects the caller still holds lose their GL side now.
        std::vector<CGfxResource*> alive;
        {
            std::lock_guard<std::mutex> guard(m_ResourceMutex);
            alive.assign(m_Resources.begin(), m_Resources.end());
            m_Resources.clear();
        }
        for (CGfxResource* resource : alive)
        {
            resource->m_Registered = false;
            resource->DetachFromDevice();
        }
        for (const Framebuffer& framebuffer : m_Framebuffers)
            glDeleteFramebuffers(1, &framebuffer.Name);
        m_Framebuffers.clear();
        if (m_Programs)
            m_Programs->Clear();
        if (m_PresentProgram)
            glDeleteProgram(m_PresentProgram);
        if (m_GammaTexture)
            glDeleteTextures(1, &m_GammaTexture);
        glDeleteBuffers(2, m_Blocks);
        m_Ring.Destroy();
        glDeleteSamplers(kGfxMaxStages, m_Samplers);
        if (m_UserVertices)
            glDeleteBuffers(1, &m_UserVertices);
        if (m_UserIndices)
            glDeleteBuffers(1, &m_UserIndices);
        if (m_Vao)
            glDeleteVertexArrays(1, &m_Vao);
        SDL_GL_MakeCurrent(static_cast<SDL_Window*>(m_Window), nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_Context));
    }
    if (m_Cursor)
        SDL_FreeCursor(static_cast<SDL_Cursor*>(m_Cursor));
}

bool CGfxDevice::ApplyPresentParams(const GfxPresentParams& requested, std::string* error)
{
    SDL_Window* window = static_cast<SDL_Window*>(m_Window);
    GfxPresentParams params = requested;
    if (!params.Windowed)
    {
        SDL_DisplayMode wanted{};
        wanted.w = int(params.BackBufferWidth);
        wanted.h = int(params.BackBufferHeight);
        wanted.refresh_rate = int(params.FullScreenRefreshRate);
        SDL_DisplayMode closest{};
        const int display = std::max(0, SDL_GetWindowDisplayIndex(window));
        if (SDL_GetClosestDisplayMode(display, &wanted, &closest))
            SDL_SetWindowDisplayMode(window, &closest);
        if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0)
            DebugPrintf("CGfxDevice: full screen refused: %s\n", SDL_GetError());
        m_FullScreenMode.Width = params.BackBufferWidth;
        m_FullScreenMode.Height = params.BackBufferHeight;
        m_FullScreenMode.RefreshRate = params.FullScreenRefreshRate;
        m_FullScreenMode.Format = params.BackBufferFormat;
    }
    else if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)
    {
        SDL_SetWindowFullscreen(window, 0);
    }
    int drawableWidth = 0;
    int drawableHeight = 0;
    SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
    if (params.BackBufferWidth == 0)
        params.BackBufferWidth = uint32_t(std::max(drawableWidth, 1));
    if (params.BackBufferHeight == 0)
        params.BackBufferHeight = uint32_t(std::max(drawableHeight, 1));
    if (params.BackBufferFormat == GfxFormat::Unknown)
        params.BackBufferFormat = GfxFormat::X8R8G8B8;
    if (!GfxCheckFormat(kGfxUsageRenderTarget, GfxResourceType::Surface, params.BackBufferFormat))
    {
        *error = std::string("back-buffer format ") + GfxFormatName(params.BackBufferFormat) +
                 " is not supported";
        return false;
    }
    if (params.EnableAutoDepthStencil && !GfxIsDepthFormat(params.AutoDepthStencilFormat))
    {
        *error = std::string("depth format ") + GfxFormatName(params.AutoDepthStencilFormat) +
                 " is not supported";
        return false;
    }
    if (params.BackBufferWidth > m_Caps.MaxTextureWidth ||
        params.BackBufferHeight > m_Caps.MaxTextureHeight)
    {
        *error = "back buffer larger than the device allows";
        return false;
    }

    ReleaseSwapSurfaces();
    Tidy();

    m_BackBuffer =
        new CGfxSurface(this, nullptr, CGfxSurface::Kind::RenderTarget, params.BackBufferFormat,
                        params.BackBufferWidth, params.BackBufferHeight, kGfxUsageRenderTarget,
                        GfxPool::Default, 0, 0);
    m_BackBuffer->EnsureGl();
    if (params.EnableAutoDepthStencil)
    {
        m_AutoDepth =
            new CGfxSurface(this, nullptr, CGfxSurface::Kind::DepthStencil,
                            params.AutoDepthStencilFormat, params.BackBufferWidth,
                            params.BackBufferHeight, kGfxUsageDepthStencil, GfxPool::Default, 0, 0);
        m_AutoDepth->EnsureGl();
    }
    m_RenderTarget = m_BackBuffer;
    m_RenderTarget->AddRef();
    m_DepthStencil = m_AutoDepth;
    if (m_DepthStencil)
        m_DepthStencil->AddRef();

    const int interval = params.PresentationInterval == kGfxPresentIntervalImmediate ? 0 : 1;
    if (SDL_GL_SetSwapInterval(interval) != 0 && interval == 0)
        SDL_GL_SetSwapInterval(1);
    m_Params = params;
    m_Dirty |= kGfxDirtyFramebuffer;
    return true;
}

void CGfxDevice::SetDefaultStates()
{
    // The palette chosen stays: palettes are not part of what a reset clears.
    const uint32_t palette = m_State.CurrentPalette;
    m_State = GfxDeviceState::Defaults(m_Params.BackBufferWidth, m_Params.BackBufferHeight,
                                       m_Params.EnableAutoDepthStencil);
    m_State.CurrentPalette = palette;
    MarkAllDirty();
}

void CGfxDevice::MarkAllDirty()
{
    m_Dirty = kGfxDirtyAll;
    m_Program = 0;
    m_VertexGlShader = m_PixelGlShader = 0;
    m_Inputs = InputSignature{};
}

void CGfxDevice::ReleaseBindings()
{
    for (CGfxTexture*& texture : m_State.Textures)
    {
        if (texture)
            texture->Release();
        texture = nullptr;
    }
    for (GfxStreamSource& stream : m_State.Streams)
    {
        if (stream.Buffer)
            stream.Buffer->Release();
        stream = GfxStreamSource{};
    }
    if (m_State.Indices)
        m_State.Indices->Release();
    m_State.Indices = nullptr;
    if (m_State.Declaration)
        m_State.Declaration->Release();
    m_State.Declaration = nullptr;
    if (m_State.VertexShader)
        m_State.VertexShader->Release();
    m_State.VertexShader = nullptr;
    if (m_RenderTarget != m_BackBuffer && m_BackBuffer)
    {
        m_RenderTarget->Release();
        m_RenderTarget = m_BackBuffer;
        m_RenderTarget->AddRef();
    }
    if (m_DepthStencil != m_AutoDepth)
    {
        if (m_DepthStencil)
            m_DepthStencil->Release();
        m_DepthStencil = m_AutoDepth;
        if (m_DepthStencil)
            m_DepthStencil->AddRef();
    }
    m_Dirty |= kGfxDirtyInput;
    m_Dirty |= kGfxDirtyFramebuffer;
}

void CGfxDevice::ReleaseSwapSurfaces()
{
    if (m_RenderTarget)
        m_RenderTarget->Release();
    if (m_DepthStencil)
        m_DepthStencil->Release();
    m_RenderTarget = m_DepthStencil = nullptr;
    if (m_BackBuffer)
        m_BackBuffer->Release();
    if (m_AutoDepth)
        m_AutoDepth->Release();
    m_BackBuffer = m_AutoDepth = nullptr;
}

bool CGfxDevice::CheckThread(const char* operation) const
{
    if (IsDeviceThread())
        return true;
    DebugPrintf("CGfxDevice: %s called off the device's thread\n", operation);
    return false;
}

// --- Device --------------------------------------------------------------------------

bool CGfxDevice::MakeCurrent()
{
    if (!CheckThread("MakeCurrent"))
        return false;
    return SDL_GL_MakeCurrent(static_cast<SDL_Window*>(m_Window),
                              static_cast<SDL_GLContext>(m_Context)) == 0;
}

bool CGfxDevice::GetDisplayMode(GfxDisplayMode& mode) const
{
    if (!m_Params.Windowed)
    {
        mode = m_FullScreenMode;
        return true;
    }
    return GetGfxDisplayModeSource().GetCurrentMode(m_Options.Adapter, mode);
}

uint64_t CGfxDevice::GetAvailableTextureMem() const
{
    const int64_t used = m_GpuMemory.load();
    const int64_t total = int64_t(m_Options.VideoMemoryBytes);
    return used >= total ? 0 : uint64_t(total - std::max<int64_t>(used, 0));
}

void CGfxDevice::MarkLost()
{
    m_Status = GfxDeviceStatus::Lost;
}

void CGfxDevice::MarkRestorable()
{
    if (m_Status == GfxDeviceStatus::Lost)
        m_Status = GfxDeviceStatus::NotReset;
}

bool CGfxDevice::DefaultPoolResourcesAlive() const
{
    std::lock_guard<std::mutex> guard(m_ResourceMutex);
    uint32_t alive = 0;
    for (CGfxResource* resource : m_Resources)
    {
        if (resource->m_BlocksReset && resource != m_BackBuffer && resource != m_AutoDepth)
            ++alive;
    }
    if (alive)
        DebugPrintf("CGfxDevice: reset refused: %u default-pool resources are still alive\n",
                    alive);
    return alive != 0;
}

bool CGfxDevice::Reset(const GfxPresentParams& params)
{
    if (!CheckThread("Reset"))
        return false;
    m_InScene = false;
    ReleaseBindings();
    Tidy();
    if (DefaultPoolResourcesAlive())
        return false;
    if ((m_BackBuffer && m_BackBuffer->GetRefCount() > 2) ||
        (m_AutoDepth && m_AutoDepth->GetRefCount() > 2))
    {
        // The device holds two references of each: its own and the binding.
        DebugPrintf("CGfxDevice: reset refused: the back buffer or depth surface is still "
                    "referenced\n");
        return false;
    }
    std::string error;
    if (!ApplyPresentParams(params, &error))
    {
        DebugPrintf("CGfxDevice: reset failed: %s\n", error.c_str());
        return false;
    }
    m_Gl->Invalidate();
    glBindVertexArray(m_Vao);
    SetDefaultStates();
    m_Status = GfxDeviceStatus::Ok;
    return true;
}

bool CGfxDevice::SetGammaRamp(const GfxGammaRamp& ramp)
{
    m_Gamma = ramp;
    m_GammaIdentity = true;
    for (uint32_t i = 0; i < 256 && m_GammaIdentity; ++i)
    {
        const uint16_t v = uint16_t(i * 257);
        m_GammaIdentity = std::abs(int(ramp.Red[i]) - v) <= 1 &&
                          std::abs(int(ramp.Green[i]) - v) <= 1 &&
                          std::abs(int(ramp.Blue[i]) - v) <= 1;
    }
    if (m_GammaTexture && IsDeviceThread())
    {
        glDeleteTextures(1, &m_GammaTexture);
        m_Gl->ForgetTexture(m_GammaTexture);
        m_GammaTexture = 0;
    }
    return true;
}

// --- Resource bookkeeping ------------------------------------------------------------

void CGfxDevice::RegisterResource(CGfxResource* resource)
{
    std::lock_guard<std::mutex> guard(m_ResourceMutex);
    m_Resources.insert(resource);
}

void CGfxDevice::UnregisterResource(CGfxResource* resource)
{
    std::lock_guard<std::mutex> guard(m_ResourceMutex);
    m_Resources.erase(resource);
}

void CGfxDevice::DeleteGlObject(GlObject kind, uint32_t name)
{
    if (IsDeviceThread())
    {
        switch (kind)
        {
        case GlObject::Texture:
        {
            GLuint texture = name;
            m_Gl->ForgetTexture(texture);
            glDeleteTextures(1, &texture);
            break;
        }
        case GlObject::Buffer:
        {
            GLuint buffer = name;
            ForgetBuffer(buffer);
            glDeleteBuffers(1, &buffer);
            break;
        }
        case GlObject::Shader:
            m_Programs->ForgetVertexShader(name);
            if (m_VertexGlShader == name)
            {
                m_VertexGlShader = 0;
                m_Program = 0;
            }
            glDeleteShader(name);
            break;
        case GlObject::SurfaceGone:
            break;
        }
        return;
    }
    std::lock_guard<std::mutex> guard(m_PendingMutex);
    m_PendingDeletes.emplace_back(kind, name);
    m_HasPendingDeletes = true;
}

void CGfxDevice::Tidy()
{
    if (!m_HasPendingDeletes.load())
        return;
    std::vector<std::pair<GlObject, uint64_t>> pending;
    {
        std::lock_guard<std::mutex> guard(m_PendingMutex);
        pending.swap(m_PendingDeletes);
        m_HasPendingDeletes = false;
    }
    for (const auto& entry : pending)
    {
        if (entry.first == GlObject::SurfaceGone)
            DropFramebuffers(entry.second);
        else
            DeleteGlObject(entry.first, uint32_t(entry.second));
    }
}

void CGfxDevice::ForgetSurface(CGfxSurface* surface)
{
    if (IsDeviceThread())
    {
        DropFramebuffers(surface->GetId());
        return;
    }
    std::lock_guard<std::mutex> guard(m_PendingMutex);
    m_PendingDeletes.emplace_back(GlObject::SurfaceGone, surface->GetId());
    m_HasPendingDeletes = true;
}

void CGfxDevice::DropFramebuffers(uint64_t surfaceId)
{
    for (size_t i = 0; i < m_Framebuffers.size();)
    {
        if (m_Framebuffers[i].Color == surfaceId || m_Framebuffers[i].Depth == surfaceId)
        {
            m_Gl->ForgetFramebuffer(m_Framebuffers[i].Name);
            glDeleteFramebuffers(1, &m_Framebuffers[i].Name);
            m_Framebuffers[i] = m_Framebuffers.back();
            m_Framebuffers.pop_back();
            m_Dirty |= kGfxDirtyFramebuffer;
        }
        else
        {
            ++i;
        }
    }
}

void CGfxDevice::ForgetBuffer(uint32_t glBuffer)
{
    m_Gl->ForgetBuffer(glBuffer);
    for (uint32_t i = 0; i < kGfxMaxStreams; ++i)
    {
        if (m_Inputs.Buffers[i] == glBuffer)
            m_Dirty |= kGfxDirtyInput;
    }
    if (m_BoundElements == glBuffer)
        m_BoundElements = 0;
}

void CGfxDevice::BindUploadTexture(uint32_t target, uint32_t texture)
{
    m_Gl->BindTexture(kUploadUnit, target, texture);
}

void CGfxDevice::BindGlBuffer(uint32_t target, uint32_t buffer)
{
    m_Gl->BindBuffer(target, buffer);
    if (target == GL_ELEMENT_ARRAY_BUFFER)
        m_BoundElements = buffer;
}

void CGfxDevice::AddGpuMemory(int64_t bytes)
{
    m_GpuMemory += bytes;
}

void CGfxDevice::CountTextureUpload(uint64_t bytes)
{
    ++m_Counters.TextureUploads;
    m_Counters.UploadBytes += bytes;
}

void CGfxDevice::CountBufferUpload(uint64_t bytes)
{
    ++m_Counters.BufferUploads;
    m_Counters.UploadBytes += bytes;
}

// --- States ---------------------------------------------------------------------------

template <typename T>
bool CGfxDevice::StoreState(T& slot, const T& value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    if (std::memcmp(&slot, &value, sizeof(T)) == 0)
    {
        ++m_Counters.StatesSkipped;
        return false;
    }
    ++m_Counters.StatesSent;
    slot = value;
    return true;
}

template <typename T>
bool CGfxDevice::StoreReference(T*& slot, T* object)
{
    if (slot == object)
    {
        ++m_Counters.StatesSkipped;
        return false;
    }
    ++m_Counters.StatesSent;
    if (object)
        object->AddRef();
    if (slot)
        slot->Release();
    slot = object;
    return true;
}

bool CGfxDevice::SetRenderState(GfxRenderState state, uint32_t value)
{
    const size_t index = size_t(state);
    if (index >= m_State.RenderStates.size())
        return false;
    if (!StoreState(m_State.RenderStates[index], value))
        return true;
    const StateEffect effect = EffectOf(state);
    m_Dirty |= effect.Gl;
    if (effect.Other & kVertexKey)
        m_Dirty |= kGfxDirtyVertexKey;
    if (effect.Other & kPixelKey)
        m_Dirty |= kGfxDirtyPixelKey;
    if (effect.Other & kPixelBlock)
        m_Dirty |= kGfxDirtyPixelBlock;
    if (effect.Other & kLightingBlock)
        m_Dirty |= kGfxDirtyLightBlock;
    return true;
}

bool CGfxDevice::SetSamplerState(uint32_t stage, GfxSamplerState state, uint32_t value)
{
    if (stage >= kGfxMaxStages || size_t(state) >= size_t(GfxSamplerState::Count))
        return false;
    if (StoreState(m_State.SamplerStates[stage][size_t(state)], value))
        m_Dirty |= kGfxDirtySampler0 << stage;
    return true;
}

uint32_t CGfxDevice::GetSamplerState(uint32_t stage, GfxSamplerState state) const
{
    if (stage >= kGfxMaxStages || size_t(state) >= size_t(GfxSamplerState::Count))
        return 0;
    return m_State.SamplerStates[stage][size_t(state)];
}

bool CGfxDevice::SetTextureStageState(uint32_t stage, GfxStageState state, uint32_t value)
{
    if (stage >= kGfxMaxStages || size_t(state) >= size_t(GfxStageState::Count))
        return false;
    if (!StoreState(m_State.StageStates[stage][size_t(state)], value))
        return true;
    if (state == GfxStageState::TexCoordIndex || state == GfxStageState::TextureTransformFlags)
        m_Dirty |= kGfxDirtyVertexKey;
    if (state != GfxStageState::TexCoordIndex)
        m_Dirty |= kGfxDirtyPixelKey;
    return true;
}

uint32_t CGfxDevice::GetTextureStageState(uint32_t stage, GfxStageState state) const
{
    if (stage >= kGfxMaxStages || size_t(state) >= size_t(GfxStageState::Count))
        return 0;
    return m_State.StageStates[stage][size_t(state)];
}

bool CGfxDevice::SetTexture(uint32_t stage, CGfxTexture* texture)
{
    if (stage >= kGfxMaxStages)
        return false;
    CGfxTexture*& slot = m_State.Textures[stage];
    if (slot == texture)
    {
        ++m_Counters.StatesSkipped;
        return true;
    }
    if (texture &&
        (texture->GetPool() == GfxPool::SystemMem || texture->GetPool() == GfxPool::Scratch))
    {
        DebugPrintf("CGfxDevice: a system-memory texture cannot be drawn with\n");
        return false;
    }
    ++m_Counters.StatesSent;
    auto kind = [](CGfxTexture* t) { return t ? (t->IsCube() ? 2 : 1) : 0; };
    if (kind(slot) != kind(texture))
        m_Dirty |= kGfxDirtyPixelKey;
    if (texture)
        texture->AddRef();
    if (slot)
        slot->Release();
    slot = texture;
    return true;
}

CGfxTexture* CGfxDevice::GetTexture(uint32_t stage) const
{
    return stage < kGfxMaxStages ? m_State.Textures[stage] : nullptr;
}

bool CGfxDevice::SetTransform(GfxTransform which, const GfxMatrix& matrix)
{
    const size_t index = size_t(which);
    if (index >= size_t(GfxTransform::Count))
        return false;
    if (!StoreState(m_State.Transforms[index], matrix))
        return true;
    // World and view meet in the per-draw world-view matrix; lights are
    // kept in eye space.
    if (which == GfxTransform::World)
        m_Dirty |= kGfxDirtyDrawBlock;
    else if (which == GfxTransform::View)
        m_Dirty |= kGfxDirtyDrawBlock | kGfxDirtyLightBlock;
    else
        m_Dirty |= kGfxDirtyFrameBlock;
    return true;
}

const GfxMatrix& CGfxDevice::GetTransform(GfxTransform which) const
{
    static const GfxMatrix kIdentity;
    const size_t index = size_t(which);
    return index < size_t(GfxTransform::Count) ? m_State.Transforms[index] : kIdentity;
}

bool CGfxDevice::SetMaterial(const GfxMaterial& material)
{
    if (StoreState(m_State.Material, material))
        m_Dirty |= kGfxDirtyDrawBlock;
    return true;
}

bool CGfxDevice::SetLight(uint32_t index, const GfxLight& light)
{
    if (index >= 4096)
        return false;
    if (index >= m_State.Lights.size())
    {
        m_State.Lights.resize(index + 1);
        m_State.LightEnabled.resize(index + 1, 0);
    }
    const auto previousType = m_State.Lights[index].Type;
    if (!StoreState(m_State.Lights[index], light) || !m_State.LightEnabled[index])
        return true;
    if (previousType != light.Type)
        m_Dirty |= kGfxDirtyVertexKey;
    m_Dirty |= kGfxDirtyLightBlock;
    return true;
}

bool CGfxDevice::GetLight(uint32_t index, GfxLight& light) const
{
    if (index >= m_State.Lights.size())
        return false;
    light = m_State.Lights[index];
    return true;
}

bool CGfxDevice::LightEnable(uint32_t index, bool enable)
{
    if (index >= 4096)
        return false;
    if (index >= m_State.Lights.size())
    {
        // Enabling a light never set gives it the default light.
        m_State.Lights.resize(index + 1);
        m_State.LightEnabled.resize(index + 1, 0);
    }
    if (bool(m_State.LightEnabled[index]) == enable)
    {
        ++m_Counters.StatesSkipped;
        return true;
    }
    if (enable)
    {
        uint32_t active = 0;
        for (uint8_t on : m_State.LightEnabled)
            active += on;
        if (active >= kGfxMaxActiveLights)
        {
            DebugPrintf("CGfxDevice: at most %u lights can be enabled at once\n",
                        kGfxMaxActiveLights);
            return false;
        }
    }
    ++m_Counters.StatesSent;
    m_State.LightEnabled[index] = enable ? 1 : 0;
    m_Dirty |= kGfxDirtyVertexKey | kGfxDirtyLightBlock;
    return true;
}

bool CGfxDevice::GetLightEnable(uint32_t index) const
{
    return index < m_State.LightEnabled.size() && m_State.LightEnabled[index];
}

bool CGfxDevice::SetViewport(const GfxViewport& viewport)
{
    if (std::memcmp(&m_State.Viewport, &viewport, sizeof(viewport)) == 0)
    {
        ++m_Counters.StatesSkipped;
        return true;
    }
    if (viewport.Width == 0 || viewport.Height == 0)
        return false;
    ++m_Counters.StatesSent;
    m_State.Viewport = viewport;
    m_Dirty |= kGfxDirtyViewport | kGfxDirtyFrameBlock;
    return true;
}

bool CGfxDevice::SetScissorRect(const GfxRect& rect)
{
    if (StoreState(m_State.Scissor, rect))
        m_Dirty |= kGfxDirtyScissor;
    return true;
}

bool CGfxDevice::SetSoftwareVertexProcessing(bool software)
{
    m_State.SoftwareProcessing = software;
    return true;
}

// --- Vertex input -----------------------------------------------------------------------

CGfxVertexDeclaration* CGfxDevice::DeclarationForFvf(uint32_t fvf)
{
    auto found = m_FvfDeclarations.find(fvf);
    if (found != m_FvfDeclarations.end())
        return found->second;
    std::vector<GfxVertexElement> elements;
    if (!CGfxVertexDeclaration::ElementsFromFvf(fvf, elements))
        return nullptr;
    auto* declaration = new CGfxVertexDeclaration(this, nullptr, fvf);
    m_FvfDeclarations.emplace(fvf, declaration);
    return declaration;
}

bool CGfxDevice::SetFVF(uint32_t fvf)
{
    CGfxVertexDeclaration* declaration = DeclarationForFvf(fvf);
    if (!declaration)
    {
        DebugPrintf("CGfxDevice: vertex format 0x%X has no position\n", fvf);
        return false;
    }
    if (!StoreReference(m_State.Declaration, declaration))
        return true;
    m_Dirty |= kGfxDirtyVertexKey;
    m_Dirty |= kGfxDirtyInput;
    return true;
}

uint32_t CGfxDevice::GetFVF() const
{
    return m_State.Declaration ? m_State.Declaration->GetFvf() : 0;
}

bool CGfxDevice::SetVertexDeclaration(CGfxVertexDeclaration* declaration)
{
    if (!StoreReference(m_State.Declaration, declaration))
        return true;
    m_Dirty |= kGfxDirtyVertexKey;
    m_Dirty |= kGfxDirtyInput;
    return true;
}

bool CGfxDevice::SetStreamSource(uint32_t stream, CGfxBuffer* buffer, uint32_t offset,
                                 uint32_t stride)
{
    if (stream >= kGfxMaxStreams || (buffer && buffer->IsIndexBuffer()))
        return false;
    GfxStreamSource& slot = m_State.Streams[stream];
    if (slot.Buffer == buffer && slot.Offset == offset && slot.Stride == stride)
    {
        ++m_Counters.StatesSkipped;
        return true;
    }
    ++m_Counters.StatesSent;
    if (buffer)
        buffer->AddRef();
    if (slot.Buffer)
        slot.Buffer->Release();
    slot = GfxStreamSource{buffer, offset, stride};
    m_Dirty |= kGfxDirtyInput;
    return true;
}

bool CGfxDevice::SetIndices(CGfxBuffer* buffer)
{
    if (buffer && !buffer->IsIndexBuffer())
        return false;
    StoreReference(m_State.Indices, buffer);
    return true;
}

bool CGfxDevice::SetVertexShader(CGfxVertexShader* shader)
{
    if (!StoreReference(m_State.VertexShader, shader))
        return true;
    m_Dirty |= kGfxDirtyVertexKey;
    m_Dirty |= kGfxDirtyInput;
    return true;
}

bool CGfxDevice::SetVertexShaderConstantF(uint32_t firstRegister, const float* values,
                                          uint32_t registerCount)
{
    if (!values || firstRegister >= kGfxMaxShaderConstants ||
        registerCount > kGfxMaxShaderConstants - firstRegister)
    {
        DebugPrintf("CGfxDevice: constant registers %u..%u are outside 0..%u\n", firstRegister,
                    firstRegister + registerCount, kGfxMaxShaderConstants - 1);
        return false;
    }
    if (std::memcmp(m_State.Constants[firstRegister], values, registerCount * 16) == 0)
    {
        ++m_Counters.StatesSkipped;
        return true;
    }
    ++m_Counters.StatesSent;
    std::memcpy(m_State.Constants[firstRegister], values, registerCount * 16);
    m_Dirty |= kGfxDirtyConstants;
    return true;
}

bool CGfxDevice::GetVertexShaderConstantF(uint32_t firstRegister, float* values,
                                          uint32_t registerCount) const
{
    if (!values || firstRegister >= kGfxMaxShaderConstants ||
        registerCount > kGfxMaxShaderConstants - firstRegister)
        return false;
    std::memcpy(values, m_State.Constants[firstRegister], registerCount * 16);
    return true;
}

// --- Palettes -----------------------------------------------------------------------------

bool CGfxDevice::SetPaletteEntries(uint32_t slot, const GfxPaletteEntry entries[256])
{
    if (!entries || slot >= 65536)
        return false;
    if (slot >= m_Palettes.size())
    {
        m_Palettes.resize(slot + 1);
        m_PaletteVersions.resize(slot + 1, 0);
    }
    std::copy(entries, entries + 256, m_Palettes[slot].begin());
    ++m_PaletteVersions[slot];
    return true;
}

bool CGfxDevice::GetPaletteEntries(uint32_t slot, GfxPaletteEntry entries[256]) const
{
    if (!entries || slot >= m_Palettes.size())
        return false;
    std::copy(m_Palettes[slot].begin(), m_Palettes[slot].end(), entries);
    return true;
}

bool CGfxDevice::SetCurrentTexturePalette(uint32_t slot)
{
    if (slot >= m_Palettes.size())
    {
        DebugPrintf("CGfxDevice: palette %u has no entries\n", slot);
        return false;
    }
    m_State.CurrentPalette = slot;
    return true;
}

uint64_t CGfxDevice::PaletteStamp() const
{
    if (m_State.CurrentPalette >= m_PaletteVersions.size())
        return 1;
    return (uint64_t(m_State.CurrentPalette + 1) << 32) | m_PaletteVersions[m_State.CurrentPalette];
}

// --- Frames -----------------------------------------------------------------------------

bool CGfxDevice::BeginScene()
{
    if (!CheckThread("BeginScene"))
        return false;
    if (m_InScene)
    {
        DebugPrintf("CGfxDevice: BeginScene inside a scene\n");
        return false;
    }
    Tidy();
    m_InScene = true;
    return true;
}

bool CGfxDevice::EndScene()
{
    if (!CheckThread("EndScene"))
        return false;
    if (!m_InScene)
    {
        DebugPrintf("CGfxDevice: EndScene without BeginScene\n");
        return false;
    }
    m_InScene = false;
    return true;
}

bool CGfxDevice::Present()
{
    if (!CheckThread("Present"))
        return false;
    Tidy();
    if (m_Status != GfxDeviceStatus::Ok)
        return false;
    const bool shown = PresentToWindow();
    m_LastCounters = m_Counters;
    m_Counters = GfxFrameCounters{};
    return shown;
}

bool CGfxDevice::PresentToWindow()
{
    SDL_Window* window = static_cast<SDL_Window*>(m_Window);
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GL_GetDrawableSize(window, &windowWidth, &windowHeight);
    const GLuint source = GetFramebuffer(m_BackBuffer, nullptr);
    if (!source)
        return false;
    m_Gl->BindReadFramebuffer(source);
    m_Gl->BindDrawFramebuffer(0);
    m_Gl->Enable(GL_SCISSOR_TEST, false);
    const GLint width = GLint(m_Params.BackBufferWidth);
    const GLint height = GLint(m_Params.BackBufferHeight);
    if (m_GammaIdentity)
    {
        // Our rows are top first; the window's are bottom first.
        const GLenum filter =
            width == windowWidth && height == windowHeight ? GL_NEAREST : GL_LINEAR;
        glBlitFramebuffer(0, 0, width, height, 0, windowHeight, windowWidth, 0, GL_COLOR_BUFFER_BIT,
                          filter);
    }
    else
    {
        if (!m_PresentProgram)
        {
            const GLuint vertex = CGfxProgramCache::Compile(GL_VERTEX_SHADER, kPresentVertex);
            const GLuint pixel = CGfxProgramCache::Compile(GL_FRAGMENT_SHADER, kPresentPixel);
            m_PresentProgram = glCreateProgram();
            glAttachShader(m_PresentProgram, vertex);
            glAttachShader(m_PresentProgram, pixel);
            glLinkProgram(m_PresentProgram);
            glDeleteShader(vertex);
            glDeleteShader(pixel);
            m_Gl->UseProgram(m_PresentProgram);
            glUniform1i(glGetUniformLocation(m_PresentProgram, "u_Image"), GLint(kUploadUnit));
            glUniform1i(glGetUniformLocation(m_PresentProgram, "u_Ramp"), GLint(kPresentUnit));
        }
        if (!m_GammaTexture)
        {
            std::vector<uint16_t> ramp(256 * 4);
            for (uint32_t i = 0; i < 256; ++i)
            {
                ramp[i * 4 + 0] = m_Gamma.Red[i];
                ramp[i * 4 + 1] = m_Gamma.Green[i];
                ramp[i * 4 + 2] = m_Gamma.Blue[i];
                ramp[i * 4 + 3] = 65535;
            }
            glGenTextures(1, &m_GammaTexture);
            m_Gl->BindTexture(kPresentUnit, GL_TEXTURE_2D, m_GammaTexture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16, 256, 1, 0, GL_RGBA, GL_UNSIGNED_SHORT,
                         ramp.data());
        }
        m_Gl->Enable(GL_BLEND, false);
        m_Gl->Enable(GL_DEPTH_TEST, false);
        m_Gl->Enable(GL_CULL_FACE, false);
        m_Gl->Enable(GL_STENCIL_TEST, false);
        m_Gl->ColorMask(0xF);
        m_Gl->PolygonMode(GL_FILL);
        m_Gl->Viewport(0, 0, windowWidth, windowHeight);
        m_Gl->UseProgram(m_PresentProgram);
        m_Gl->BindTexture(kUploadUnit, GL_TEXTURE_2D, m_BackBuffer->GetGlTexture());
        m_Gl->BindSampler(kUploadUnit, 0);
        m_Gl->BindTexture(kPresentUnit, GL_TEXTURE_2D, m_GammaTexture);
        m_Gl->BindSampler(kPresentUnit, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    SDL_GL_SwapWindow(window);
    m_Dirty |= kGfxDirtyFramebuffer;
    m_Dirty |= kGfxDirtyGlStates;
    return true;
}

bool CGfxDevice::Clear(uint32_t rectCount, const GfxRect* rects, uint32_t flags, uint32_t color,
                       float z, uint32_t stencil)
{
    if (!CheckThread("Clear"))
        return false;
    Tidy();
    if (m_Status != GfxDeviceStatus::Ok)
        return true;
    if (!BindFramebufferForDrawing())
        return false;
    GLbitfield bits = 0;
    if ((flags & kGfxClearTarget) && m_RenderTarget)
    {
        bits |= GL_COLOR_BUFFER_BIT;
        m_Gl->ColorMask(0xF);
        float rgba[4];
        ColorToFloats(color, rgba);
        glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    if ((flags & kGfxClearZBuffer) && m_DepthStencil)
    {
        bits |= GL_DEPTH_BUFFER_BIT;
        m_Gl->DepthMask(true);
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
    }
    if ((flags & kGfxClearStencil) && m_DepthStencil &&
        GfxDescribeFormat(m_DepthStencil->GetFormat()).Stencil)
    {
        bits |= GL_STENCIL_BUFFER_BIT;
        m_Gl->StencilMask(0xFF);
        glClearStencil(GLint(stencil & 0xFF));
    }
    if (!bits)
        return true;
    GfxRect area{int32_t(m_State.Viewport.X), int32_t(m_State.Viewport.Y),
                 int32_t(m_State.Viewport.X + m_State.Viewport.Width),
                 int32_t(m_State.Viewport.Y + m_State.Viewport.Height)};
    if (m_State.RenderStates[size_t(GfxRenderState::ScissorTestEnable)])
    {
        area.Left = std::max(area.Left, m_State.Scissor.Left);
        area.Top = std::max(area.Top, m_State.Scissor.Top);
        area.Right = std::min(area.Right, m_State.Scissor.Right);
        area.Bottom = std::min(area.Bottom, m_State.Scissor.Bottom);
    }
    m_Gl->Enable(GL_SCISSOR_TEST, true);
    auto clearArea = [&](const GfxRect& r)
    {
        if (r.Right <= r.Left || r.Bottom <= r.Top)
            return;
        m_Gl->Scissor(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
        glClear(bits);
    };
    if (rects && rectCount)
    {
        for (uint32_t i = 0; i < rectCount; ++i)
        {
            clearArea(GfxRect{std::max(area.Left, rects[i].Left), std::max(area.Top, rects[i].Top),
                              std::min(area.Right, rects[i].Right),
                              std::min(area.Bottom, rects[i].Bottom)});
        }
    }
    else
    {
        clearArea(area);
    }
    m_Dirty |= kGfxDirtyScissor | kGfxDirtyColorMask | kGfxDirtyDepth | kGfxDirtyStencil;
    if (m_RenderTarget->GetContainer())
        m_RenderTarget->GetContainer()->OnLevelWritten(m_RenderTarget->GetLevel());
    return true;
}

// --- Drawing ------------------------------------------------------------------------------

uint32_t CGfxDevice::GetFramebuffer(CGfxSurface* color, CGfxSurface* depth)
{
    const uint64_t colorId = color ? color->GetId() : 0;
    const uint64_t depthId = depth ? depth->GetId() : 0;
    if (color && color->HasPendingUpload())
        color->UploadPending(nullptr, false);
    if (depth && depth->HasPendingUpload())
        depth->UploadPending(nullptr, false);
    for (const Framebuffer& framebuffer : m_Framebuffers)
    {
        if (framebuffer.Color == colorId && framebuffer.Depth == depthId)
            return framebuffer.Name;
    }
    if ((color && !color->EnsureGl()) || (depth && !depth->EnsureGl()))
    {
        DebugPrintf("CGfxDevice: render target has no GL texture\n");
        return 0;
    }
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    m_Gl->BindDrawFramebuffer(name);
    m_Gl->BindReadFramebuffer(name);
    if (color)
    {
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, color->GetGlTarget(),
                               color->GetGlTexture(), GLint(color->GetLevel()));
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
    }
    else
    {
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    }
    if (depth)
    {
        const GLenum attachment = GfxDescribeFormat(depth->GetFormat()).Stencil
                                      ? GL_DEPTH_STENCIL_ATTACHMENT
                                      : GL_DEPTH_ATTACHMENT;
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, depth->GetGlTarget(),
                               depth->GetGlTexture(), GLint(depth->GetLevel()));
    }
    const GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    m_Dirty |= kGfxDirtyFramebuffer;
    if (status != GL_FRAMEBUFFER_COMPLETE)
    {
        DebugPrintf("CGfxDevice: framebuffer incomplete (0x%X) for %s colour and %s depth\n",
                    status, color ? GfxFormatName(color->GetFormat()) : "no",
                    depth ? GfxFormatName(depth->GetFormat()) : "no");
        m_Gl->ForgetFramebuffer(name);
        glDeleteFramebuffers(1, &name);
        return 0;
    }
    m_Framebuffers.push_back(Framebuffer{colorId, depthId, name});
    return name;
}

bool CGfxDevice::BindFramebufferForDrawing()
{
    if (!(m_Dirty & (kGfxDirtyFramebuffer)))
        return true;
    if (!m_RenderTarget)
        return false;
    const GLuint framebuffer = GetFramebuffer(m_RenderTarget, m_DepthStencil);
    if (!framebuffer)
        return false;
    m_Gl->BindDrawFramebuffer(framebuffer);
    m_Dirty &= ~uint32_t(kGfxDirtyFramebuffer);
    m_Dirty |= kGfxDirtyDepth | kGfxDirtyStencil;
    return true;
}

void CGfxDevice::ApplyRenderStates()
{
    using RS = GfxRenderState;
    const auto& rs = m_State.RenderStates;
    if (m_Dirty & kGfxDirtyBlend)
    {
        m_Gl->Enable(GL_BLEND, rs[size_t(RS::AlphaBlendEnable)] != 0);
        m_Gl->BlendFunc(GfxGlBlend(rs[size_t(RS::SrcBlend)]),
                        GfxGlBlend(rs[size_t(RS::DestBlend)]));
        m_Gl->BlendEquation(GfxGlBlendOp(rs[size_t(RS::BlendOp)]));
    }
    if (m_Dirty & kGfxDirtyDepth)
    {
        const bool test = rs[size_t(RS::ZEnable)] != 0 && m_DepthStencil;
        m_Gl->Enable(GL_DEPTH_TEST, test);
        m_Gl->DepthFunc(GfxGlCompare(rs[size_t(RS::ZFunc)]));
        m_Gl->DepthMask(rs[size_t(RS::ZWriteEnable)] != 0);
    }
    if (m_Dirty & kGfxDirtyCull)
    {
        const auto cull = GfxCull(rs[size_t(RS::CullMode)]);
        m_Gl->Enable(GL_CULL_FACE, cull == GfxCull::CW || cull == GfxCull::CCW);
        if (cull == GfxCull::CW || cull == GfxCull::CCW)
        {
            // What is not culled faces the viewer.
            const GLenum clockwise = m_ClockwiseFront;
            const GLenum counter = clockwise == GL_CCW ? GL_CW : GL_CCW;
            m_Gl->FrontFace(cull == GfxCull::CCW ? clockwise : counter);
            m_Gl->CullFace(GL_BACK);
        }
    }
    if (m_Dirty & kGfxDirtyColorMask)
        m_Gl->ColorMask(rs[size_t(RS::ColorWriteEnable)]);
    if (m_Dirty & kGfxDirtyFill)
    {
        const auto fill = GfxFill(rs[size_t(RS::FillMode)]);
        m_Gl->PolygonMode(fill == GfxFill::Point       ? GL_POINT
                          : fill == GfxFill::Wireframe ? GL_LINE
                                                       : GL_FILL);
    }
    if (m_Dirty & kGfxDirtyScissor)
    {
        const bool on = rs[size_t(RS::ScissorTestEnable)] != 0;
        m_Gl->Enable(GL_SCISSOR_TEST, on);
        if (on)
            m_Gl->Scissor(m_State.Scissor.Left, m_State.Scissor.Top,
                          std::max(0, m_State.Scissor.Right - m_State.Scissor.Left),
                          std::max(0, m_State.Scissor.Bottom - m_State.Scissor.Top));
    }
    if (m_Dirty & kGfxDirtyStencil)
    {
        const bool on = rs[size_t(RS::StencilEnable)] != 0 && m_DepthStencil &&
                        GfxDescribeFormat(m_DepthStencil->GetFormat()).Stencil;
        m_Gl->Enable(GL_STENCIL_TEST, on);
        if (on)
        {
            m_Gl->StencilFunc(GfxGlCompare(rs[size_t(RS::StencilFunc)]),
                              GLint(rs[size_t(RS::StencilRef)]), rs[size_t(RS::StencilMask)]);
            m_Gl->StencilOp(GfxGlStencilOp(rs[size_t(RS::StencilFail)]),
                            GfxGlStencilOp(rs[size_t(RS::StencilZFail)]),
                            GfxGlStencilOp(rs[size_t(RS::StencilPass)]));
            m_Gl->StencilMask(rs[size_t(RS::StencilWriteMask)]);
        }
    }
    if (m_Dirty & kGfxDirtyBias)
    {
        const float bias = GfxBitsFloat(rs[size_t(RS::DepthBias)]);
        const float slope = GfxBitsFloat(rs[size_t(RS::SlopeScaleDepthBias)]);
        const bool on = bias != 0.0f || slope != 0.0f;
        m_Gl->Enable(GL_POLYGON_OFFSET_FILL, on);
        m_Gl->Enable(GL_POLYGON_OFFSET_LINE, on);
        if (on)
        {
            // A bias is given in depth units; GL counts units of depth resolution.
            const uint32_t bits =
                m_DepthStencil && GfxDescribeFormat(m_DepthStencil->GetFormat()).BytesPerPixel == 2
                    ? 16
                    : 24;
            m_Gl->PolygonOffset(slope, bias * float(1u << bits));
        }
    }
    if (m_Dirty & kGfxDirtyViewport)
    {
        m_Gl->Viewport(GLint(m_State.Viewport.X), GLint(m_State.Viewport.Y),
                       GLsizei(m_State.Viewport.Width), GLsizei(m_State.Viewport.Height));
        m_Gl->DepthRange(m_State.Viewport.MinZ, m_State.Viewport.MaxZ);
    }
    m_Dirty &= ~uint32_t(kGfxDirtyGlStates);
}

void CGfxDevice::ApplySamplers(uint32_t stage)
{
    const uint32_t* wanted = m_State.SamplerStates[stage];
    uint32_t* applied = m_SamplerApplied[stage];
    const GLuint sampler = m_Samplers[stage];
    auto changed = [&](GfxSamplerState state)
    { return applied[size_t(state)] != wanted[size_t(state)]; };
    const bool filterChanged =
        changed(GfxSamplerState::MinFilter) || changed(GfxSamplerState::MipFilter) ||
        changed(GfxSamplerState::MagFilter) || changed(GfxSamplerState::MaxAnisotropy);
    if (filterChanged)
    {
        const auto minFilter = GfxTextureFilter(wanted[size_t(GfxSamplerState::MinFilter)]);
        const auto mipFilter = GfxTextureFilter(wanted[size_t(GfxSamplerState::MipFilter)]);
        const auto magFilter = GfxTextureFilter(wanted[size_t(GfxSamplerState::MagFilter)]);
        const bool linear =
            minFilter == GfxTextureFilter::Linear || minFilter == GfxTextureFilter::Anisotropic;
        GLenum minGl;
        if (mipFilter == GfxTextureFilter::None)
            minGl = linear ? GL_LINEAR : GL_NEAREST;
        else if (mipFilter == GfxTextureFilter::Point)
            minGl = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else
            minGl = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        const GLenum magGl =
            magFilter == GfxTextureFilter::Point || magFilter == GfxTextureFilter::None ? GL_NEAREST
                                                                                        : GL_LINEAR;
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(minGl));
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GLint(magGl));
        m_Counters.GlStateCalls += 2;
        if (m_Caps.MaxAnisotropy > 1)
        {
            const bool anisotropic = minFilter == GfxTextureFilter::Anisotropic ||
                                     magFilter == GfxTextureFilter::Anisotropic;
            const uint32_t level = anisotropic
                                       ? std::clamp(wanted[size_t(GfxSamplerState::MaxAnisotropy)],
                                                    1u, m_Caps.MaxAnisotropy)
                                       : 1u;
            glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(level));
            ++m_Counters.GlStateCalls;
        }
    }
    const GfxSamplerState addresses[3] = {GfxSamplerState::AddressU, GfxSamplerState::AddressV,
                                          GfxSamplerState::AddressW};
    const GLenum wraps[3] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};
    for (int i = 0; i < 3; ++i)
    {
        if (!changed(addresses[i]))
            continue;
        GLenum mode = GfxGlAddress(wanted[size_t(addresses[i])]);
        if (mode == GL_MIRROR_CLAMP_TO_EDGE && !m_MirrorClampToEdge)
            mode = GL_CLAMP_TO_EDGE;
        glSamplerParameteri(sampler, wraps[i], GLint(mode));
        ++m_Counters.GlStateCalls;
    }
    if (changed(GfxSamplerState::BorderColor))
    {
        float rgba[4];
        ColorToFloats(wanted[size_t(GfxSamplerState::BorderColor)], rgba);
        glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, rgba);
        ++m_Counters.GlStateCalls;
    }
    if (changed(GfxSamplerState::MipMapLodBias))
    {
        glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS,
                            GfxBitsFloat(wanted[size_t(GfxSamplerState::MipMapLodBias)]));
        ++m_Counters.GlStateCalls;
    }
    if (changed(GfxSamplerState::MaxMipLevel))
    {
        glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD,
                            float(wanted[size_t(GfxSamplerState::MaxMipLevel)]));
        ++m_Counters.GlStateCalls;
    }
    std::memcpy(applied, wanted, sizeof(m_SamplerApplied[0]));
}

void CGfxDevice::BuildPixelKey()
{
    GfxFfPixelKey key{};
    using SS = GfxStageState;
    uint32_t count = 0;
    for (; count < kGfxMaxStages; ++count)
    {
        const uint32_t* t = m_State.StageStates[count];
        if (t[size_t(SS::ColorOp)] == uint32_t(GfxTextureOp::Disable))
            break;
        GfxFfPixelStage& s = key.Stages[count];
        s.ColorOp = uint8_t(t[size_t(SS::ColorOp)]);
        s.ColorArg0 = uint8_t(t[size_t(SS::ColorArg0)]);
        s.ColorArg1 = uint8_t(t[size_t(SS::ColorArg1)]);
        s.ColorArg2 = uint8_t(t[size_t(SS::ColorArg2)]);
        s.AlphaOp = uint8_t(t[size_t(SS::AlphaOp)]);
        s.AlphaArg0 = uint8_t(t[size_t(SS::AlphaArg0)]);
        s.AlphaArg1 = uint8_t(t[size_t(SS::AlphaArg1)]);
        s.AlphaArg2 = uint8_t(t[size_t(SS::AlphaArg2)]);
        s.ResultTemp = (t[size_t(SS::ResultArg)] & kGfxArgSelectMask) == kGfxArgTemp ? 1 : 0;
        CGfxTexture* texture = m_State.Textures[count];
        s.TextureKind = texture ? (texture->IsCube() ? 2 : 1) : 0;
        const uint32_t flags = t[size_t(SS::TextureTransformFlags)];
        s.Projected =
            (flags & kGfxTexTransformProjected) ? uint8_t(std::clamp(flags & 7, 2u, 4u)) : 0;
    }
    key.StageCount = uint8_t(count);
    using RS = GfxRenderState;
    if (m_State.RenderStates[size_t(RS::AlphaTestEnable)])
    {
        const uint32_t func = m_State.RenderStates[size_t(RS::AlphaFunc)];
        key.AlphaFunc = func == uint32_t(GfxCompare::Always) ? 0 : uint8_t(func);
    }
    if (m_State.RenderStates[size_t(RS::FogEnable)])
    {
        const auto table = GfxFogMode(m_State.RenderStates[size_t(RS::FogTableMode)]);
        key.Fog = table == GfxFogMode::None ? 1 : uint8_t(1 + uint32_t(table));
    }
    key.SpecularAdd = m_State.RenderStates[size_t(RS::SpecularEnable)] ? 1 : 0;
    if (key.StageCount != m_PixelKey.StageCount)
        m_Dirty |= kGfxDirtyVertexKey;
    if (!m_PixelGlShader || std::memcmp(&key, &m_PixelKey, sizeof(key)) != 0)
    {
        m_PixelKey = key;
        m_PixelGlShader = m_Programs->GetPixelShader(key);
    }
    m_Dirty &= ~uint32_t(kGfxDirtyPixelKey);
}

void CGfxDevice::BuildVertexKey()
{
    GfxFfVertexKey key{};
    using RS = GfxRenderState;
    const CGfxVertexDeclaration* declaration = m_State.Declaration;
    if (declaration)
    {
        key.PositionT = declaration->Find(GfxDeclUsage::PositionT, 0) ? 1 : 0;
        key.HasNormal = declaration->Find(GfxDeclUsage::Normal, 0) ? 1 : 0;
        key.HasDiffuse = declaration->Find(GfxDeclUsage::Color, 0) ? 1 : 0;
        key.HasSpecular = declaration->Find(GfxDeclUsage::Color, 1) ? 1 : 0;
        for (uint8_t set = 0; set < 8; ++set)
        {
            const GfxVertexElement* e = declaration->Find(GfxDeclUsage::TexCoord, set);
            if (!e)
                continue;
            switch (e->Type)
            {
            case GfxDeclType::Float1:
                key.TexSetSize[set] = 1;
                break;
            case GfxDeclType::Float2:
            case GfxDeclType::Short2:
            case GfxDeclType::Short2N:
            case GfxDeclType::UShort2N:
            case GfxDeclType::Float16x2:
                key.TexSetSize[set] = 2;
                break;
            case GfxDeclType::Float3:
                key.TexSetSize[set] = 3;
                break;
            default:
                key.TexSetSize[set] = 4;
                break;
            }
        }
    }
    if (!key.PositionT)
    {
        key.Lighting = m_State.RenderStates[size_t(RS::Lighting)] ? 1 : 0;
        if (key.Lighting)
        {
            uint32_t slot = 0;
            for (size_t i = 0; i < m_State.LightEnabled.size() && slot < kGfxMaxActiveLights; ++i)
            {
                if (m_State.LightEnabled[i])
                    key.LightTypes[slot++] = uint8_t(m_State.Lights[i].Type);
            }
            key.ColorVertex = m_State.RenderStates[size_t(RS::ColorVertex)] ? 1 : 0;
            key.DiffuseSource = uint8_t(m_State.RenderStates[size_t(RS::DiffuseMaterialSource)]);
            key.AmbientSource = uint8_t(m_State.RenderStates[size_t(RS::AmbientMaterialSource)]);
            key.SpecularSource = uint8_t(m_State.RenderStates[size_t(RS::SpecularMaterialSource)]);
            key.EmissiveSource = uint8_t(m_State.RenderStates[size_t(RS::EmissiveMaterialSource)]);
            key.SpecularEnable = m_State.RenderStates[size_t(RS::SpecularEnable)] ? 1 : 0;
        }
        key.LocalViewer = m_State.RenderStates[size_t(RS::LocalViewer)] ? 1 : 0;
        key.NormalizeNormals = m_State.RenderStates[size_t(RS::NormalizeNormals)] ? 1 : 0;
        if (m_State.RenderStates[size_t(RS::FogEnable)] &&
            m_State.RenderStates[size_t(RS::FogTableMode)] == uint32_t(GfxFogMode::None))
        {
            key.FogVertexMode = uint8_t(m_State.RenderStates[size_t(RS::FogVertexMode)]);
            if (key.FogVertexMode)
                key.RangeFog = m_State.RenderStates[size_t(RS::RangeFogEnable)] ? 1 : 0;
        }
    }
    key.StageCount = m_PixelKey.StageCount;
    for (uint32_t stage = 0; stage < key.StageCount; ++stage)
    {
        const uint32_t index = m_State.StageStates[stage][size_t(GfxStageState::TexCoordIndex)];
        const uint32_t flags =
            m_State.StageStates[stage][size_t(GfxStageState::TextureTransformFlags)];
        key.TexCoordIndex[stage] = uint8_t((index & 7) | (((index >> 16) & 0xF) << 4));
        key.TexTransform[stage] =
            uint8_t((flags & 7) | ((flags & kGfxTexTransformProjected) ? 0x80 : 0));
    }
    if (!m_VertexGlShader || std::memcmp(&key, &m_VertexKey, sizeof(key)) != 0)
    {
        m_VertexKey = key;
        m_VertexGlShader = m_Programs->GetVertexShader(key);
    }
    m_Dirty &= ~uint32_t(kGfxDirtyVertexKey);
}

void CGfxDevice::FillTransformBlock()
{
    const GfxViewport& viewport = m_State.Viewport;
    GfxTransformBlock block;
    std::memcpy(block.Projection, m_State.Transforms[size_t(GfxTransform::Projection)].m,
                sizeof(block.Projection));
    for (uint32_t i = 0; i < 8; ++i)
        std::memcpy(block.TexMatrix[i], m_State.Transforms[size_t(GfxTransform::Texture0) + i].m,
                    sizeof(block.TexMatrix[i]));
    block.Viewport[0] = float(viewport.X);
    block.Viewport[1] = float(viewport.Y);
    block.Viewport[2] = float(viewport.Width);
    block.Viewport[3] = float(viewport.Height);
    block.DepthRange[0] = viewport.MinZ;
    block.DepthRange[1] = viewport.MaxZ;
    block.DepthRange[2] =
        viewport.MaxZ > viewport.MinZ ? 1.0f / (viewport.MaxZ - viewport.MinZ) : 0.0f;
    block.DepthRange[3] = 0.0f;
    // Direct3D puts pixel centres on integer coordinates, GL half a pixel
    // further: every vertex moves half a pixel right and down. It stops 1/64
    // pixel short so that an edge lying exactly on a pixel centre covers it
    // when it is a top or left edge and not otherwise, as Direct3D's fill
    // rule says, whatever rule the GL driver applies to our flipped rows.
    constexpr float kHalfPixel = 1.0f - 1.0f / 32.0f;
    block.PixelOffset[0] = kHalfPixel / float(viewport.Width);
    block.PixelOffset[1] = -kHalfPixel / float(viewport.Height);
    block.PixelOffset[2] = block.PixelOffset[3] = 0.0f;
    m_Gl->BindBuffer(GL_UNIFORM_BUFFER, m_Blocks[kGfxBlockTransform]);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(block), &block);
}

void CGfxDevice::FillLightingBlock()
{
    GfxLightingBlock block{};
    ColorToFloats(m_State.RenderStates[size_t(GfxRenderState::Ambient)], block.GlobalAmbient);
    const float* view = m_State.Transforms[size_t(GfxTransform::View)].m;
    uint32_t slot = 0;
    for (size_t i = 0; i < m_State.LightEnabled.size() && slot < kGfxMaxActiveLights; ++i)
    {
        if (!m_State.LightEnabled[i])
            continue;
        const GfxLight& light = m_State.Lights[i];
        GfxLightBlockEntry& e = block.Lights[slot++];
        CopyColor(light.Diffuse, e.Diffuse);
        CopyColor(light.Specular, e.Specular);
        CopyColor(light.Ambient, e.Ambient);
        const float* p = light.Position;
        for (int c = 0; c < 3; ++c)
            e.Position[c] = p[0] * view[c] + p[1] * view[4 + c] + p[2] * view[8 + c] + view[12 + c];
        e.Position[3] = 1.0f;
        const float* d = light.Direction;
        float dir[3];
        for (int c = 0; c < 3; ++c)
            dir[c] = d[0] * view[c] + d[1] * view[4 + c] + d[2] * view[8 + c];
        const float length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
        for (int c = 0; c < 3; ++c)
            e.Direction[c] = length > 0.0f ? dir[c] / length : 0.0f;
        e.Params0[0] = light.Range > 0.0f ? light.Range : 3.0e38f;
        e.Params0[1] = light.Falloff;
        e.Params0[2] = light.Attenuation0;
        e.Params0[3] = light.Attenuation1;
        e.Params1[0] = light.Attenuation2;
        e.Params1[1] = std::cos(light.Theta * 0.5f);
        e.Params1[2] = std::cos(light.Phi * 0.5f);
    }
    // Only the lights in use are sent.
    const size_t bytes = offsetof(GfxLightingBlock, Lights) + slot * sizeof(GfxLightBlockEntry);
    m_Gl->BindBuffer(GL_UNIFORM_BUFFER, m_Blocks[kGfxBlockLighting]);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, GLsizeiptr(bytes), &block);
}

void CGfxDevice::PushDrawBlock()
{
    GfxDrawBlock block;
    Multiply(m_State.Transforms[size_t(GfxTransform::World)].m,
             m_State.Transforms[size_t(GfxTransform::View)].m, block.WorldView);
    NormalMatrix(block.WorldView, block.NormalMatrix);
    const GfxMaterial& material = m_State.Material;
    CopyColor(material.Diffuse, block.MatDiffuse);
    CopyColor(material.Ambient, block.MatAmbient);
    CopyColor(material.Specular, block.MatSpecular);
    CopyColor(material.Emissive, block.MatEmissive);
    block.MatPower[0] = material.Power;
    block.MatPower[1] = block.MatPower[2] = block.MatPower[3] = 0.0f;
    m_Ring.Push(kGfxBlockDraw, &block, sizeof(block));
}

void CGfxDevice::PushPixelBlock()
{
    using RS = GfxRenderState;
    const auto& rs = m_State.RenderStates;
    GfxPixelBlock block{};
    ColorToFloats(rs[size_t(RS::TextureFactor)], block.TextureFactor);
    ColorToFloats(rs[size_t(RS::FogColor)], block.FogColor);
    const float start = GfxBitsFloat(rs[size_t(RS::FogStart)]);
    const float end = GfxBitsFloat(rs[size_t(RS::FogEnd)]);
    block.FogParams[0] = start;
    block.FogParams[1] = end;
    block.FogParams[2] = GfxBitsFloat(rs[size_t(RS::FogDensity)]);
    block.FogParams[3] = end != start ? 1.0f / (end - start) : 1.0e30f;
    block.AlphaRef[0] = float(rs[size_t(RS::AlphaRef)] & 0xFF);
    m_Ring.Push(kGfxBlockPixel, &block, sizeof(block));
}

void CGfxDevice::UpdateBlocks()
{
    if (m_Dirty & kGfxDirtyFrameBlock)
    {
        FillTransformBlock();
        m_Dirty &= ~uint32_t(kGfxDirtyFrameBlock);
    }
    if (m_Dirty & kGfxDirtyLightBlock)
    {
        FillLightingBlock();
        m_Dirty &= ~uint32_t(kGfxDirtyLightBlock);
    }
    // The streamed blocks. A vs.1.1 program reads the constant registers, a
    // generated one the draw block; each waits until a program reads it.
    const uint32_t streamed =
        kGfxDirtyPixelBlock | (m_State.VertexShader ? kGfxDirtyConstants : kGfxDirtyDrawBlock);
    for (int pass = 0; pass < 2 && (m_Dirty & streamed); ++pass)
    {
        const uint64_t wraps = m_Ring.GetWraps();
        if (m_Dirty & kGfxDirtyPixelBlock)
            PushPixelBlock();
        if (m_Dirty & streamed & kGfxDirtyDrawBlock)
            PushDrawBlock();
        if (m_Dirty & streamed & kGfxDirtyConstants)
            m_Ring.Push(kGfxBlockConstants, m_State.Constants, sizeof(m_State.Constants));
        m_Dirty &= ~streamed;
        if (m_Ring.GetWraps() != wraps)
        {
            // The ring started again on a fresh store: ranges bound before
            // that now read the new one, so every streamed block goes again.
            m_Dirty |= kGfxDirtyPixelBlock | kGfxDirtyDrawBlock | kGfxDirtyConstants;
        }
    }
}

bool CGfxDevice::PrepareDraw()
{
    Tidy();
    if (!BindFramebufferForDrawing())
        return false;
    if (m_Dirty & kGfxDirtyGlStates)
        ApplyRenderStates();
    if (m_Dirty & (kGfxDirtyPixelKey))
        BuildPixelKey();
    uint32_t vertexShader;
    if (m_State.VertexShader)
    {
        vertexShader = m_State.VertexShader->GetGlShader();
    }
    else
    {
        if (m_Dirty & (kGfxDirtyVertexKey))
            BuildVertexKey();
        vertexShader = m_VertexGlShader;
    }
    if (!vertexShader || !m_PixelGlShader)
        return false;
    if (vertexShader != m_ProgramVertexShader || m_PixelGlShader != m_ProgramPixelShader ||
        !m_Program)
    {
        m_Program = m_Programs->GetProgram(vertexShader, m_PixelGlShader);
        m_ProgramVertexShader = vertexShader;
        m_ProgramPixelShader = m_PixelGlShader;
    }
    if (!m_Program)
        return false;
    if (m_Gl->GetProgram() != m_Program)
    {
        ++m_Counters.ProgramBinds;
        m_Gl->UseProgram(m_Program);
    }
    UpdateBlocks();
    for (uint32_t stage = 0; stage < m_PixelKey.StageCount; ++stage)
    {
        const GfxFfPixelStage& s = m_PixelKey.Stages[stage];
        if (!s.TextureKind)
            continue;
        CGfxTexture* texture = m_State.Textures[stage];
        const uint32_t name = texture->PrepareForDraw(
            m_State.CurrentPalette < m_Palettes.size() ? m_Palettes[m_State.CurrentPalette].data()
                                                       : nullptr,
            PaletteStamp());
        if (m_BoundTextures[stage] != name)
        {
            m_BoundTextures[stage] = name;
            ++m_Counters.TextureBinds;
        }
        m_Gl->BindTexture(stage, s.TextureKind == 2 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, name);
        if (m_Dirty & (kGfxDirtySampler0 << stage))
        {
            ApplySamplers(stage);
            m_Dirty &= ~(kGfxDirtySampler0 << stage);
        }
        m_Gl->BindSampler(stage, m_Samplers[stage]);
    }
    return true;
}

bool CGfxDevice::SetupInputs(const StreamBinding* streams)
{
    const GfxShaderInput* inputs =
        m_State.VertexShader ? m_State.VertexShader->GetInputs() : FixedFunctionInputs();
    InputSignature signature;
    signature.Declaration = m_State.Declaration;
    signature.InputMap = inputs;
    for (uint32_t i = 0; i < kGfxMaxStreams; ++i)
    {
        signature.Buffers[i] = streams[i].Name;
        signature.Offsets[i] = streams[i].Offset;
        signature.Strides[i] = streams[i].Stride;
    }
    if (!(m_Dirty & (kGfxDirtyInput)) && std::memcmp(&signature, &m_Inputs, sizeof(signature)) == 0)
        return true;
    if (!m_State.Declaration)
    {
        DebugPrintf("CGfxDevice: draw without a vertex format\n");
        return false;
    }
    m_Inputs = signature;
    m_Dirty &= ~uint32_t(kGfxDirtyInput);
    uint32_t enabled = 0;
    for (uint32_t location = 0; location < kGfxShaderInputs; ++location)
    {
        if (!inputs[location].Used)
            continue;
        const GfxVertexElement* e =
            m_State.Declaration->Find(inputs[location].Usage, inputs[location].UsageIndex);
        if (!e && inputs[location].Usage == GfxDeclUsage::Position &&
            inputs[location].UsageIndex == 0)
            e = m_State.Declaration->Find(GfxDeclUsage::PositionT, 0);
        GlAttribType type;
        if (!e || e->Stream >= kGfxMaxStreams || !streams[e->Stream].Name ||
            !AttribType(e->Type, type))
            continue;
        const StreamBinding& stream = streams[e->Stream];
        m_Gl->BindBuffer(GL_ARRAY_BUFFER, stream.Name);
        glVertexAttribPointer(location, type.Size, type.Type, type.Normalized,
                              GLsizei(stream.Stride),
                              reinterpret_cast<const void*>(uintptr_t(stream.Offset + e->Offset)));
        ++m_Counters.GlStateCalls;
        enabled |= 1u << location;
    }
    const uint32_t changes = enabled ^ m_EnabledAttribs;
    for (uint32_t location = 0; location < kGfxShaderInputs; ++location)
    {
        if (!(changes & (1u << location)))
            continue;
        if (enabled & (1u << location))
            glEnableVertexAttribArray(location);
        else
            glDisableVertexAttribArray(location);
        ++m_Counters.GlStateCalls;
    }
    m_EnabledAttribs = enabled;
    return true;
}

bool CGfxDevice::IssueDraw(GfxPrimitiveType type, uint32_t primitiveCount, bool indexed,
                           uint32_t indexSize, size_t indexOffset, int32_t baseVertex,
                           uint32_t firstVertex)
{
    const GLenum mode = GlPrimitive(type);
    const GLsizei count = GLsizei(VertexCount(type, primitiveCount));
    if (indexed)
        glDrawElementsBaseVertex(mode, count, indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(indexOffset), baseVertex);
    else
        glDrawArrays(mode, GLint(firstVertex), count);
    ++m_Counters.DrawCalls;
    m_Counters.Primitives += primitiveCount;
    if (m_RenderTarget->GetContainer())
        m_RenderTarget->GetContainer()->OnLevelWritten(m_RenderTarget->GetLevel());
    return true;
}

bool CGfxDevice::SetupBoundStreams()
{
    StreamBinding streams[kGfxMaxStreams];
    for (uint32_t i = 0; i < kGfxMaxStreams; ++i)
    {
        if (m_State.Streams[i].Buffer)
            streams[i] = {m_State.Streams[i].Buffer->PrepareForDraw(), m_State.Streams[i].Offset,
                          m_State.Streams[i].Stride};
    }
    return SetupInputs(streams);
}

bool CGfxDevice::DrawPrimitive(GfxPrimitiveType type, uint32_t startVertex, uint32_t primitiveCount)
{
    if (!CheckThread("DrawPrimitive"))
        return false;
    if (primitiveCount == 0 || m_Status != GfxDeviceStatus::Ok)
        return true;
    if (!PrepareDraw())
        return false;
    if (!SetupBoundStreams())
        return false;
    return IssueDraw(type, primitiveCount, false, 0, 0, 0, startVertex);
}

bool CGfxDevice::DrawIndexedPrimitive(GfxPrimitiveType type, int32_t baseVertex,
                                      uint32_t /*minIndex*/, uint32_t /*vertexCount*/,
                                      uint32_t startIndex, uint32_t primitiveCount)
{
    if (!CheckThread("DrawIndexedPrimitive"))
        return false;
    if (primitiveCount == 0 || m_Status != GfxDeviceStatus::Ok)
        return true;
    if (!m_State.Indices)
    {
        DebugPrintf("CGfxDevice: indexed draw without an index buffer\n");
        return false;
    }
    if (!PrepareDraw())
        return false;
    if (!SetupBoundStreams())
        return false;
    const uint32_t elements = m_State.Indices->PrepareForDraw();
    BindGlBuffer(GL_ELEMENT_ARRAY_BUFFER, elements);
    const uint32_t indexSize = m_State.Indices->GetIndexFormat() == GfxFormat::Index32 ? 4 : 2;
    return IssueDraw(type, primitiveCount, true, indexSize, size_t(startIndex) * indexSize,
                     baseVertex, 0);
}

bool CGfxDevice::StreamUserData(uint32_t& buffer, uint32_t& used, uint32_t& size, uint32_t target,
                                const void* data, uint32_t bytes, uint32_t alignment,
                                uint32_t& offset)
{
    if (!buffer)
        glGenBuffers(1, &buffer);
    BindGlBuffer(target, buffer);
    if (bytes > size || size == 0)
    {
        size = std::max(kInitialUserBytes, bytes * 2);
        glBufferData(target, GLsizeiptr(size), nullptr, GL_STREAM_DRAW);
        used = 0;
    }
    used = (used + alignment - 1) / alignment * alignment;
    if (used + bytes > size)
    {
        // A fresh store: draws still reading the old one keep it.
        glBufferData(target, GLsizeiptr(size), nullptr, GL_STREAM_DRAW);
        used = 0;
    }
    glBufferSubData(target, GLintptr(used), GLsizeiptr(bytes), data);
    CountBufferUpload(bytes);
    offset = used;
    used += bytes;
    return true;
}

bool CGfxDevice::DrawPrimitiveUP(GfxPrimitiveType type, uint32_t primitiveCount,
                                 const void* vertices, uint32_t stride)
{
    if (!CheckThread("DrawPrimitiveUP"))
        return false;
    if (primitiveCount == 0 || m_Status != GfxDeviceStatus::Ok)
        return true;
    if (!vertices || stride == 0)
        return false;
    if (!PrepareDraw())
        return false;
    const uint32_t bytes = VertexCount(type, primitiveCount) * stride;
    StreamBinding streams[kGfxMaxStreams];
    StreamUserData(m_UserVertices, m_UserVertexUsed, m_UserVertexSize, GL_ARRAY_BUFFER, vertices,
                   bytes, 4, streams[0].Offset);
    streams[0].Name = m_UserVertices;
    streams[0].Stride = stride;
    bool drawn = SetupInputs(streams) && IssueDraw(type, primitiveCount, false, 0, 0, 0, 0);
    SetStreamSource(0, nullptr, 0, 0);
    return drawn;
}

bool CGfxDevice::DrawIndexedPrimitiveUP(GfxPrimitiveType type, uint32_t minIndex,
                                        uint32_t vertexCount, uint32_t primitiveCount,
                                        const void* indices, GfxFormat indexFormat,
                                        const void* vertices, uint32_t stride)
{
    if (!CheckThread("DrawIndexedPrimitiveUP"))
        return false;
    if (primitiveCount == 0 || m_Status != GfxDeviceStatus::Ok)
        return true;
    if (!vertices || !indices || stride == 0 || vertexCount == 0)
        return false;
    if (!PrepareDraw())
        return false;
    const uint32_t indexSize = indexFormat == GfxFormat::Index32 ? 4 : 2;
    StreamBinding streams[kGfxMaxStreams];
    StreamUserData(m_UserVertices, m_UserVertexUsed, m_UserVertexSize, GL_ARRAY_BUFFER,
                   static_cast<const uint8_t*>(vertices) + size_t(minIndex) * stride,
                   vertexCount * stride, 4, streams[0].Offset);
    streams[0].Name = m_UserVertices;
    streams[0].Stride = stride;
    bool drawn = SetupInputs(streams);
    uint32_t indexOffset = 0;
    if (drawn)
    {
        StreamUserData(m_UserIndices, m_UserIndexUsed, m_UserIndexSize, GL_ELEMENT_ARRAY_BUFFER,
                       indices, VertexCount(type, primitiveCount) * indexSize, indexSize,
                       indexOffset);
        drawn =
            IssueDraw(type, primitiveCount, true, indexSize, indexOffset, -int32_t(minIndex), 0);
    }
    SetStreamSource(0, nullptr, 0, 0);
    SetIndices(nullptr);
    return drawn;
}

// --- Resources ---------------------------------------------------------------------------

CGfxTexture* CGfxDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                       uint32_t usage, GfxFormat format, GfxPool pool)
{
    const uint32_t kind = usage & (kGfxUsageRenderTarget | kGfxUsageDepthStencil);
    if (width == 0 || height == 0 || width > m_Caps.MaxTextureWidth ||
        height > m_Caps.MaxTextureHeight)
    {
        DebugPrintf("CGfxDevice: texture size %ux%u is not possible\n", width, height);
        return nullptr;
    }
    if (!GfxCheckFormat(kind, GfxResourceType::Texture, format))
    {
        DebugPrintf("CGfxDevice: texture format %s (usage 0x%X) is not supported\n",
                    GfxFormatName(format), usage);
        return nullptr;
    }
    if ((kind || (usage & kGfxUsageDynamic)) && pool != GfxPool::Default)
    {
        DebugPrintf("CGfxDevice: render-target, depth and dynamic textures live in the default "
                    "pool\n");
        return nullptr;
    }
    return new CGfxTexture(this, false, width, height, levels, usage, format, pool);
}

CGfxTexture* CGfxDevice::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage,
                                           GfxFormat format, GfxPool pool)
{
    const uint32_t kind = usage & (kGfxUsageRenderTarget | kGfxUsageDepthStencil);
    if (edge == 0 || edge > m_Caps.MaxCubeEdge)
    {
        DebugPrintf("CGfxDevice: cube edge %u is not possible\n", edge);
        return nullptr;
    }
    if (!GfxCheckFormat(kind, GfxResourceType::CubeTexture, format) ||
        (usage & kGfxUsageDepthStencil))
    {
        DebugPrintf("CGfxDevice: cube format %s (usage 0x%X) is not supported\n",
                    GfxFormatName(format), usage);
        return nullptr;
    }
    if ((kind || (usage & kGfxUsageDynamic)) && pool != GfxPool::Default)
        return nullptr;
    return new CGfxTexture(this, true, edge, edge, levels, usage, format, pool);
}

CGfxBuffer* CGfxDevice::CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t fvf,
                                           GfxPool pool)
{
    if (bytes == 0)
        return nullptr;
    return new CGfxBuffer(this, false, bytes, usage, pool, fvf, GfxFormat::Unknown);
}

CGfxBuffer* CGfxDevice::CreateIndexBuffer(uint32_t bytes, uint32_t usage, GfxFormat format,
                                          GfxPool pool)
{
    if (bytes == 0 || (format != GfxFormat::Index16 && format != GfxFormat::Index32))
        return nullptr;
    return new CGfxBuffer(this, true, bytes, usage, pool, 0, format);
}

CGfxVertexDeclaration* CGfxDevice::CreateVertexDeclaration(const GfxVertexElement* elements)
{
    if (!elements)
        return nullptr;
    for (const GfxVertexElement* e = elements; e->Stream != 0xFF; ++e)
    {
        if (e->Stream >= kGfxMaxStreams || CGfxVertexDeclaration::TypeSize(e->Type) == 0)
        {
            DebugPrintf("CGfxDevice: bad vertex element (stream %u, type %u)\n", e->Stream,
                        unsigned(e->Type));
            return nullptr;
        }
    }
    return new CGfxVertexDeclaration(this, elements, 0);
}

CGfxVertexShader* CGfxDevice::CreateVertexShader(const uint32_t* tokens, size_t tokenCount)
{
    std::string glsl;
    std::string error;
    GfxShaderInput inputs[kGfxShaderInputs];
    if (!tokens ||
        !CGfxShaderTranslator::Translate(tokens, tokenCount, m_Glsl, glsl, inputs, &error))
    {
        DebugPrintf("CGfxDevice: vertex program refused: %s\n", error.c_str());
        return nullptr;
    }
    return new CGfxVertexShader(this, std::vector<uint32_t>(tokens, tokens + tokenCount),
                                std::move(glsl), inputs);
}

CGfxSurface* CGfxDevice::CreateRenderTarget(uint32_t width, uint32_t height, GfxFormat format)
{
    if (width == 0 || height == 0 || width > m_Caps.MaxTextureWidth ||
        height > m_Caps.MaxTextureHeight ||
        !GfxCheckFormat(kGfxUsageRenderTarget, GfxResourceType::Surface, format))
        return nullptr;
    return new CGfxSurface(this, nullptr, CGfxSurface::Kind::RenderTarget, format, width, height,
                           kGfxUsageRenderTarget, GfxPool::Default, 0, 0);
}

CGfxSurface* CGfxDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height,
                                                   GfxFormat format)
{
    if (width == 0 || height == 0 || width > m_Caps.MaxTextureWidth ||
        height > m_Caps.MaxTextureHeight || !GfxIsDepthFormat(format))
        return nullptr;
    return new CGfxSurface(this, nullptr, CGfxSurface::Kind::DepthStencil, format, width, height,
                           kGfxUsageDepthStencil, GfxPool::Default, 0, 0);
}

CGfxSurface* CGfxDevice::CreateOffscreenPlainSurface(uint32_t width, uint32_t height,
                                                     GfxFormat format, GfxPool pool)
{
    if (width == 0 || height == 0 || !GfxDescribeFormat(format).Known || GfxIsDepthFormat(format) ||
        pool == GfxPool::Managed)
        return nullptr;
    return new CGfxSurface(this, nullptr, CGfxSurface::Kind::OffscreenPlain, format, width, height,
                           0, pool, 0, 0);
}

// --- Surfaces and targets -----------------------------------------------------------------

CGfxSurface* CGfxDevice::GetBackBuffer()
{
    if (m_BackBuffer)
        m_BackBuffer->AddRef();
    return m_BackBuffer;
}

CGfxSurface* CGfxDevice::GetRenderTarget(uint32_t index)
{
    if (index != 0 || !m_RenderTarget)
        return nullptr;
    m_RenderTarget->AddRef();
    return m_RenderTarget;
}

CGfxSurface* CGfxDevice::GetDepthStencilSurface()
{
    if (m_DepthStencil)
        m_DepthStencil->AddRef();
    return m_DepthStencil;
}

bool CGfxDevice::SetRenderTarget(uint32_t index, CGfxSurface* surface)
{
    if (!CheckThread("SetRenderTarget"))
        return false;
    if (index != 0 || !surface || GfxIsDepthFormat(surface->GetFormat()) ||
        !surface->IsRenderable())
    {
        DebugPrintf("CGfxDevice: not a render target\n");
        return false;
    }
    if (surface != m_RenderTarget)
    {
        surface->AddRef();
        if (m_RenderTarget)
            m_RenderTarget->Release();
        m_RenderTarget = surface;
        m_Dirty |= kGfxDirtyFramebuffer;
    }
    // A new target is drawn whole.
    SetViewport(GfxViewport{0, 0, surface->GetWidth(), surface->GetHeight(), 0.0f, 1.0f});
    SetScissorRect(surface->GetRect());
    return true;
}

bool CGfxDevice::SetDepthStencilSurface(CGfxSurface* surface)
{
    if (!CheckThread("SetDepthStencilSurface"))
        return false;
    if (surface && !GfxIsDepthFormat(surface->GetFormat()))
    {
        DebugPrintf("CGfxDevice: not a depth surface\n");
        return false;
    }
    if (surface == m_DepthStencil)
        return true;
    if (surface)
        surface->AddRef();
    if (m_DepthStencil)
        m_DepthStencil->Release();
    m_DepthStencil = surface;
    m_Dirty |= kGfxDirtyFramebuffer;
    m_Dirty |= kGfxDirtyDepth | kGfxDirtyStencil | kGfxDirtyBias;
    return true;
}

bool CGfxDevice::UpdateSurface(CGfxSurface* source, const GfxRect* sourceRect,
                               CGfxSurface* destination, const int32_t* destinationPoint)
{
    if (!source || !destination || source->GetFormat() != destination->GetFormat())
    {
        DebugPrintf("CGfxDevice: UpdateSurface needs two surfaces of one format\n");
        return false;
    }
    const GfxRect from = sourceRect ? *sourceRect : source->GetRect();
    const int32_t x = destinationPoint ? destinationPoint[0] : from.Left;
    const int32_t y = destinationPoint ? destinationPoint[1] : from.Top;
    const GfxRect to{x, y, x + (from.Right - from.Left), y + (from.Bottom - from.Top)};
    // Memory-backed sources (the usual system-memory staging surface) go
    // straight from their memory; surfaces kept in GL are read out first.
    if (source->GetStorage() != CGfxSurface::Storage::Gpu)
        return destination->CopyRectFrom(*source, from, to);
    const uint32_t width = uint32_t(std::max(0, from.Right - from.Left));
    const uint32_t height = uint32_t(std::max(0, from.Bottom - from.Top));
    const uint32_t pitch = GfxRowPitch(source->GetFormat(), width);
    std::vector<uint8_t> pixels(size_t(pitch) * GfxRowCount(source->GetFormat(), height));
    return source->ReadPixels(from, pixels.data(), pitch) &&
           destination->WritePixels(to, pixels.data(), pitch);
}

bool CGfxDevice::UpdateTexture(CGfxTexture* source, CGfxTexture* destination)
{
    if (!source || !destination || source->GetFormat() != destination->GetFormat() ||
        source->IsCube() != destination->IsCube())
        return false;
    const uint32_t faces = source->IsCube() ? 6 : 1;
    for (uint32_t face = 0; face < faces; ++face)
    {
        for (uint32_t level = 0; level < destination->GetLevelCount(); ++level)
        {
            CGfxSurface* to = destination->Surface(face, level);
            // Levels pair up by size: the source may have more, larger levels.
            CGfxSurface* from = nullptr;
            for (uint32_t s = 0; s < source->GetLevelCount() && !from; ++s)
            {
                CGfxSurface* candidate = source->Surface(face, s);
                if (candidate->GetWidth() == to->GetWidth() &&
                    candidate->GetHeight() == to->GetHeight())
                    from = candidate;
            }
            if (from && !UpdateSurface(from, nullptr, to, nullptr))
                return false;
        }
    }
    return true;
}

bool CGfxDevice::GetRenderTargetData(CGfxSurface* renderTarget, CGfxSurface* destination)
{
    if (!CheckThread("GetRenderTargetData"))
        return false;
    if (!renderTarget || !destination || !renderTarget->IsRenderable() ||
        renderTarget->GetWidth() != destination->GetWidth() ||
        renderTarget->GetHeight() != destination->GetHeight() ||
        renderTarget->GetFormat() != destination->GetFormat())
    {
        DebugPrintf("CGfxDevice: GetRenderTargetData needs a render target and a surface of its "
                    "size and format\n");
        return false;
    }
    return UpdateSurface(renderTarget, nullptr, destination, nullptr);
}

bool CGfxDevice::StretchRect(CGfxSurface* source, const GfxRect* sourceRect,
                             CGfxSurface* destination, const GfxRect* destinationRect,
                             GfxTextureFilter filter)
{
    if (!CheckThread("StretchRect"))
        return false;
    if (!source || !destination || !destination->IsRenderable() ||
        GfxIsDepthFormat(source->GetFormat()) || GfxIsDepthFormat(destination->GetFormat()))
        return false;
    const GfxRect from = sourceRect ? *sourceRect : source->GetRect();
    const GfxRect to = destinationRect ? *destinationRect : destination->GetRect();
    if (!source->IsRenderable())
    {
        // A memory surface of the same size and format is copied as it is.
        if (source->GetFormat() != destination->GetFormat() ||
            from.Right - from.Left != to.Right - to.Left ||
            from.Bottom - from.Top != to.Bottom - to.Top)
            return false;
        const int32_t point[2] = {to.Left, to.Top};
        return UpdateSurface(source, &from, destination, point);
    }
    const GLuint read = GetFramebuffer(source, nullptr);
    const GLuint draw = GetFramebuffer(destination, nullptr);
    if (!read || !draw)
        return false;
    m_Gl->BindReadFramebuffer(read);
    m_Gl->BindDrawFramebuffer(draw);
    m_Gl->Enable(GL_SCISSOR_TEST, false);
    glBlitFramebuffer(from.Left, from.Top, from.Right, from.Bottom, to.Left, to.Top, to.Right,
                      to.Bottom, GL_COLOR_BUFFER_BIT,
                      filter == GfxTextureFilter::Point ? GL_NEAREST : GL_LINEAR);
    m_Dirty |= kGfxDirtyFramebuffer;
    m_Dirty |= kGfxDirtyScissor;
    if (destination->GetContainer())
        destination->GetContainer()->OnLevelWritten(destination->GetLevel());
    return true;
}

bool CGfxDevice::ColorFill(CGfxSurface* surface, const GfxRect* rect, uint32_t color)
{
    if (!surface || GfxIsDepthFormat(surface->GetFormat()))
        return false;
    const GfxRect area = rect ? *rect : surface->GetRect();
    if (area.Right <= area.Left || area.Bottom <= area.Top)
        return false;
    if (surface->IsRenderable())
    {
        if (!CheckThread("ColorFill"))
            return false;
        const GLuint framebuffer = GetFramebuffer(surface, nullptr);
        if (!framebuffer)
            return false;
        m_Gl->BindDrawFramebuffer(framebuffer);
        m_Gl->Enable(GL_SCISSOR_TEST, true);
        m_Gl->Scissor(area.Left, area.Top, area.Right - area.Left, area.Bottom - area.Top);
        m_Gl->ColorMask(0xF);
        float rgba[4];
        ColorToFloats(color, rgba);
        glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        m_Dirty |= kGfxDirtyFramebuffer;
        m_Dirty |= kGfxDirtyScissor | kGfxDirtyColorMask;
        return true;
    }
    const uint32_t width = uint32_t(area.Right - area.Left);
    const uint32_t height = uint32_t(area.Bottom - area.Top);
    std::vector<uint32_t> argb(size_t(width) * height, color);
    const uint32_t pitch = GfxRowPitch(surface->GetFormat(), width);
    std::vector<uint8_t> pixels(size_t(pitch) * GfxRowCount(surface->GetFormat(), height));
    return GfxEncodePixels(surface->GetFormat(), argb.data(), width, width, height, nullptr,
                           pixels.data(), pitch) &&
           surface->WritePixels(area, pixels.data(), pitch);
}

bool CGfxDevice::ReadGlSurface(CGfxSurface* surface, const GfxRect& rect, uint8_t* destination,
                               uint32_t pitch)
{
    if (!IsDeviceThread())
        return false;
    Tidy();
    const bool depth = GfxIsDepthFormat(surface->GetFormat());
    const GLuint framebuffer =
        depth ? GetFramebuffer(nullptr, surface) : GetFramebuffer(surface, nullptr);
    if (!framebuffer)
        return false;
    m_Gl->BindReadFramebuffer(framebuffer);
    GfxGlFormat gl;
    if (!GfxGetGlFormat(surface->GetFormat(), false, gl))
        return false;
    const GLsizei width = rect.Right - rect.Left;
    const GLsizei height = rect.Bottom - rect.Top;
    if (gl.Expand)
    {
        std::vector<uint32_t> argb(size_t(width) * size_t(height));
        glReadPixels(rect.Left, rect.Top, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     argb.data());
        return GfxEncodePixels(surface->GetFormat(), argb.data(), uint32_t(width), uint32_t(width),
                               uint32_t(height), nullptr, destination, pitch);
    }
    const uint32_t bytesPerPixel = GfxDescribeFormat(surface->GetFormat()).BytesPerPixel;
    glPixelStorei(GL_PACK_ROW_LENGTH, GLint(pitch / bytesPerPixel));
    glReadPixels(rect.Left, rect.Top, width, height, gl.Format, gl.Type, destination);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    return true;
}

// --- Hardware cursor ------------------------------------------------------------------------

bool CGfxDevice::SetCursorProperties(uint32_t hotSpotX, uint32_t hotSpotY, CGfxSurface* image)
{
    if (!CheckThread("SetCursorProperties"))
        return false;
    SDL_Cursor* cursor = nullptr;
    if (image)
    {
        if (image->GetFormat() != GfxFormat::A8R8G8B8 || hotSpotX >= image->GetWidth() ||
            hotSpotY >= image->GetHeight())
        {
            DebugPrintf("CGfxDevice: a cursor is an A8R8G8B8 image with its hot spot inside\n");
            return false;
        }
        const uint32_t width = image->GetWidth();
        const uint32_t height = image->GetHeight();
        std::vector<uint8_t> pixels(size_t(width) * height * 4);
        if (!image->ReadPixels(image->GetRect(), pixels.data(), width * 4))
            return false;
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            pixels.data(), int(width), int(height), 32, int(width * 4), SDL_PIXELFORMAT_ARGB8888);
        if (surface)
        {
            cursor = SDL_CreateColorCursor(surface, int(hotSpotX), int(hotSpotY));
            SDL_FreeSurface(surface);
        }
        if (!cursor)
        {
            DebugPrintf("CGfxDevice: cursor refused: %s\n", SDL_GetError());
            return false;
        }
        SDL_SetCursor(cursor);
    }
    else
    {
        SDL_SetCursor(SDL_GetDefaultCursor());
    }
    if (m_Cursor)
        SDL_FreeCursor(static_cast<SDL_Cursor*>(m_Cursor));
    m_Cursor = cursor;
    return true;
}

void CGfxDevice::SetCursorPosition(int32_t, int32_t, uint32_t)
{
    // The system draws the pointer where the mouse is; nothing to move.
}

bool CGfxDevice::ShowCursor(bool show)
{
    const int previous = SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    return previous == SDL_ENABLE;
}

} // namespace platform
