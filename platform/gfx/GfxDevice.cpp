// The device: creation, the lost-device path and reset, resource bookkeeping.
#include "platform/gfx/GfxDevice.h"

#include "platform/gfx/GfxGl.h"

#include <SDL.h>

#include "platform/DebugPrint.h"
#include "platform/gfx/GfxBuffer.h"
#include "platform/gfx/GfxDeviceInternal.h"
#include "platform/gfx/GfxDisplayModeSource.h"
#include "platform/gfx/GfxFormat.h"
#include "platform/gfx/GfxGlDebug.h"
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
// --- Creation ---------------------------------------------------------------------

CGfxDevice::CGfxDevice(void* window, const GfxDeviceOptions& options)
    : m_Window(window), m_Thread(ThisThread()), m_Options(options)
{
    // The ramp starts as the identity: multiplying by 257 spreads 0..255 over the whole 16-bit
    // range, so 0 gives 0, 128 gives 32896 and 255 gives 65535. SetGammaRamp measures later ramps
    // against the same formula.
    for (uint32_t i = 0; i < 256; ++i)
    {
        const uint16_t v = uint16_t(i * 257);
        m_Gamma.Red[i] = m_Gamma.Green[i] = m_Gamma.Blue[i] = v;
    }
}

// The constructor only stores its arguments; everything that can fail is in Initialize. When that
// fails, the unique_ptr destroys a half-built device on the way out, so the destructor has to cope
// with members that were never made. `error` may be null here, though Initialize always gets a
// real string.
std::unique_ptr<CGfxDevice> CGfxDevice::Create(void* window, const GfxPresentParams& params,
                                               const GfxDeviceOptions& options, std::string* error)
{
    // Plain new, because the constructor is private and std::make_unique could not reach it.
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

// Runs once, in a fixed order: context, capabilities, the GL state cache, the objects that use it,
// then the swap surfaces and the default states. Each failure writes its reason through `error`
// without testing the pointer and leaves the cleaning up to the destructor.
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
    // SDL reads these attributes when the context is created, so they have to be set before
    // SDL_GL_CreateContext; setting them later would not change this context.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    GfxPrepareGlDebugContext();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context)
    {
        *error = std::string("cannot create an OpenGL 3.3 core context: ") + SDL_GetError();
        return false;
    }
    // Stored before the next check that can fail, so that the destructor finds the context and
    // deletes it when a later step returns false.
    m_Context = context;
    if (SDL_GL_MakeCurrent(window, context) != 0)
    {
        *error = std::string("cannot make the OpenGL context current: ") + SDL_GetError();
        return false;
    }
    // The driver may give another version than the one asked for.
    const int version = epoxy_gl_version();
    // epoxy gives the version as ten times the major number plus the minor: 3.3 is 33 and passes,
    // 3.2 is 32 and is refused. An OpenGL ES context is refused whatever its number.
    if (version < 33 || epoxy_is_desktop_gl() == 0)
    {
        *error = "OpenGL 3.3 core is required; the driver offers " + std::to_string(version / 10) +
                 "." + std::to_string(version % 10);
        return false;
    }
    m_Caps.GlVersion = uint32_t(version);
    GfxInstallGlDebugOutput();
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    GLint maxCube = 0;
    glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &maxCube);
    m_Caps.MaxTextureWidth = m_Caps.MaxTextureHeight = uint32_t(maxTexture);
    m_Caps.MaxCubeEdge = uint32_t(maxCube);
    // A software rasterizer offers no anisotropic filtering: it takes every
    // tap on the CPU, and measured on Mesa's llvmpipe a 4x filter made the
    // main menu's frame (a few screen-aligned quads) cost 2.5 times as much
    // as trilinear filtering, for no visible gain on 2D screens.
    if (!GfxIsSoftwareRasterizer() &&
        (version >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
         epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic")))
    {
        // The value stays 1 if the query writes nothing, and the max keeps the conversion to
        // unsigned at 1 or above. A driver answering 16 gets MaxAnisotropy 16 and both filter
        // flags; one answering 1 gets neither flag.
        GLfloat maxAnisotropy = 1.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy);
        m_Caps.MaxAnisotropy = uint32_t(std::max(1.0f, maxAnisotropy));
        m_Caps.MinAnisotropic = m_Caps.MagAnisotropic = m_Caps.MaxAnisotropy > 1;
    }
    // A software rasterizer decodes a compressed block on every texture
    // fetch: on Mesa's llvmpipe DXT panels made the main menu's frame cost
    // about a quarter more than the same texels sent decoded.
    m_Caps.CompressedTexturesNative =
        !m_Options.DisableNativeCompression &&
        (m_Options.NativeCompressionOnSoftware || !GfxIsSoftwareRasterizer()) &&
        epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    // On holds frames everywhere, Software only when the driver turns out to be a software
    // rasterizer, which is why this waits for a context. Holding starts with the very first frame;
    // m_PreviousValid is still false then, so that frame has no earlier one to be compared with.
    m_RedrawChanges =
        m_Options.RedrawChanges == GfxRedrawChanges::On ||
        (m_Options.RedrawChanges == GfxRedrawChanges::Software && GfxIsSoftwareRasterizer());
    m_Recording = m_RedrawChanges;
    m_MirrorClampToEdge =
        version >= 44 || epoxy_has_gl_extension("GL_ARB_texture_mirror_clamp_to_edge");
    const bool clipControl = !m_Options.DisableClipControl &&
                             (version >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control"));
    if (clipControl)
    {
        // Row 0 of every framebuffer is the top row, and depth runs 0..1.
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    }
    // Has to be settled before the program cache is made from m_Glsl below: without clip control
    // the vertex programs do the y flip and the depth range themselves.
    m_Glsl.ManualClipSpace = !clipControl;
    // Which GL winding a triangle has that turns clockwise on the screen:
    // clip control's upper-left origin keeps the screen's sense of turning;
    // our own y flip in the vertex program reverses it.
    m_ClockwiseFront = clipControl ? GL_CW : GL_CCW;

    m_Gl = std::make_unique<CGfxGlState>();
    m_Gl->Invalidate();
    m_Gl->SetCounter(&m_Counters.GlStateCalls);
    m_Programs = std::make_unique<CGfxProgramCache>(m_Glsl, m_Options.ProgramBinaryFolder);
    m_Programs->SetCounters(&m_Counters);

    glGenVertexArrays(1, &m_Vao);
    m_Gl->BindVertexArray(m_Vao, 0);
    const GLsizeiptr blockSizes[2] = {sizeof(GfxTransformBlock), sizeof(GfxLightingBlock)};
    glGenBuffers(2, m_Blocks);
    // The index is also the uniform binding point: 0 for the transform block, 1 for the lighting
    // block. Only storage is allocated here; its contents are undefined until a block is written.
    for (uint32_t i = 0; i < 2; ++i)
    {
        m_Gl->BindBuffer(GL_UNIFORM_BUFFER, m_Blocks[i]);
        glBufferData(GL_UNIFORM_BUFFER, blockSizes[i], nullptr, GL_DYNAMIC_DRAW);
        glBindBufferBase(GL_UNIFORM_BUFFER, i, m_Blocks[i]);
    }
    // The ring is handed the raw m_Gl pointer, so the state cache has to exist first and must not
    // be replaced while the ring is in use.
    if (!m_Ring.Create(m_Gl.get(), m_Options.UniformRingBytes, m_Options.UniformStreaming))
    {
        *error = "cannot create the uniform buffer";
        return false;
    }
    glGenSamplers(kGfxMaxStages, m_Samplers);
    // Rows are taken as tightly packed. GL's default alignment of 4 would make it read a row of
    // five one-byte texels as eight bytes and shear every row after the first.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);

    if (!ApplyPresentParams(params, error))
        return false;
    // Comes after ApplyPresentParams because the defaults take the back buffer's size and the
    // depth setting from m_Params, which that call fills in only on success.
    SetDefaultStates();
    return true;
}

// Also runs for a device whose Initialize failed, so the context, the caches and the surfaces may
// each be missing. References are dropped first, while the GL context still exists, then the GL
// objects go, and the context goes after them.
CGfxDevice::~CGfxDevice()
{
    if (m_Context)
    {
        // GL deletes act on whichever context is current; with another one current, the names
        // below would be deleted from that one instead.
        SDL_GL_MakeCurrent(static_cast<SDL_Window*>(m_Window),
                           static_cast<SDL_GLContext>(m_Context));
    }
    DropHeld();
    ReleaseBindings();
    // The map owns a reference to each of these declarations. ReleaseBindings has already unbound
    // the current one, so nothing in m_State points at a declaration released here.
    for (auto& entry : m_FvfDeclarations)
        entry.second->Release();
    m_FvfDeclarations.clear();
    // It holds plain pointers to the declarations just released, so it must not outlive them.
    m_RecentFvfs.Clear();
    ReleaseSwapSurfaces();
    if (m_Context)
    {
        // Carries out the deletes that other threads queued, while there is still a context to
        // make them in.
        Tidy();
        // Objects the caller still holds lose their GL side now.
        std::vector<CGfxResource*> alive;
        {
            // The set is copied and emptied under the lock but walked outside it: the mutex is not
            // recursive, so a detach that came back to UnregisterResource with the lock held would
            // block for good. Clearing m_Registered records that the resource is no longer in the
            // set.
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
        // These names are zero until they are generated, and GL ignores zero in a delete, so no
        // test is needed for a device that failed early.
        glDeleteBuffers(2, m_Blocks);
        m_Ring.Destroy();
        glDeleteSamplers(kGfxMaxStages, m_Samplers);
        if (m_UserVertices)
            glDeleteBuffers(1, &m_UserVertices);
        if (m_UserIndices)
            glDeleteBuffers(1, &m_UserIndices);
        DropVertexArrays();
        if (m_Vao)
            glDeleteVertexArrays(1, &m_Vao);
        SDL_GL_MakeCurrent(static_cast<SDL_Window*>(m_Window), nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_Context));
    }
    if (m_Cursor)
        SDL_FreeCursor(static_cast<SDL_Cursor*>(m_Cursor));
}

// Shared by Initialize and Reset. The format and size checks all come before ReleaseSwapSurfaces,
// so parameters refused by them leave the old surfaces and m_Params in place. The window mode is
// changed before those checks, since the drawable size depends on it.
bool CGfxDevice::ApplyPresentParams(const GfxPresentParams& requested, std::string* error)
{
    SDL_Window* window = static_cast<SDL_Window*>(m_Window);
    GfxPresentParams params = requested;
    if (!params.Windowed)
    {
        // A size the display has as a mode of its own is switched to; any
        // other (the display offers the common sizes besides its own,
        // GfxAddScaledModes) covers the display at its desktop mode, and
        // presenting scales the picture to fill it with its shape kept.
        // SDL's closest mode may be the wanted size itself where the display
        // lists none of it, so the display's own list decides.
        const int display = std::max(0, SDL_GetWindowDisplayIndex(window));
        SDL_DisplayMode own{};
        bool ownMode = false;
        // With 1920x1080 listed at 60 and then 144 Hz, a request for 144 first takes the 60 Hz
        // mode and then replaces it; a request for 75 keeps the 60 Hz one. A mode that cannot be
        // read is passed over, and an empty or failed list leaves ownMode false.
        for (int i = 0, count = SDL_GetNumDisplayModes(display); i < count; ++i)
        {
            SDL_DisplayMode mode{};
            if (SDL_GetDisplayMode(display, i, &mode) != 0 ||
                mode.w != int(params.BackBufferWidth) || mode.h != int(params.BackBufferHeight))
                continue;
            // The wanted rate when the display has it, else the first listed.
            if (!ownMode || mode.refresh_rate == int(params.FullScreenRefreshRate))
                own = mode;
            ownMode = true;
        }
        // Set before the switch, so that the window goes full screen in this mode and not in one
        // chosen earlier.
        if (ownMode)
            SDL_SetWindowDisplayMode(window, &own);
        if (SDL_SetWindowFullscreen(window, ownMode ? SDL_WINDOW_FULLSCREEN
                                                    : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
            DebugPrintf("CGfxDevice: full screen refused: %s\n", SDL_GetError());
        m_FullScreenMode.Width = params.BackBufferWidth;
        m_FullScreenMode.Height = params.BackBufferHeight;
        m_FullScreenMode.RefreshRate = params.FullScreenRefreshRate;
        m_FullScreenMode.Format = params.BackBufferFormat;
    }
    else if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)
    {
        // SDL's desktop full-screen flag contains the plain full-screen bit, so the one test above
        // catches both kinds.
        SDL_SetWindowFullscreen(window, 0);
    }
    int drawableWidth = 0;
    int drawableHeight = 0;
    // Asked after the mode change, and in pixels, which on a high-density display can be more than
    // the window's own units. A zero width or height in the parameters means this size; the floor
    // of 1 keeps a window without area from asking for an empty surface.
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
    m_BackBufferCleared = false;
    if (params.EnableAutoDepthStencil)
    {
        m_AutoDepth =
            new CGfxSurface(this, nullptr, CGfxSurface::Kind::DepthStencil,
                            params.AutoDepthStencilFormat, params.BackBufferWidth,
                            params.BackBufferHeight, kGfxUsageDepthStencil, GfxPool::Default, 0, 0);
        m_AutoDepth->EnsureGl();
    }
    // The binding takes a reference of its own beside the one from creation. Reset counts on
    // exactly these two when it looks for outside holders.
    m_RenderTarget = m_BackBuffer;
    m_RenderTarget->AddRef();
    m_DepthStencil = m_AutoDepth;
    if (m_DepthStencil)
        m_DepthStencil->AddRef();

    // Every interval other than immediate becomes 1, one vertical blank. If the driver refuses to
    // present without waiting, the interval is set to 1 explicitly; a refusal of 1 itself is not
    // an error.
    const int interval = params.PresentationInterval == kGfxPresentIntervalImmediate ? 0 : 1;
    if (SDL_GL_SetSwapInterval(interval) != 0 && interval == 0)
        SDL_GL_SetSwapInterval(1);
    // What is kept is the filled-in copy, with zero sizes and an unknown format already replaced,
    // so GetPresentParams tells what the back buffer really has.
    m_Params = params;
    m_Dirty |= kGfxDirtyFramebuffer;
    return true;
}

// m_State is overwritten whole, without releasing the pointers in it. Callers must therefore have
// nothing bound: Initialize has bound nothing yet, and Reset calls ReleaseBindings first.
void CGfxDevice::SetDefaultStates()
{
    // The palette chosen stays: palettes are not part of what a reset clears.
    const uint32_t palette = m_State.CurrentPalette;
    m_State = GfxDeviceState::Defaults(m_Params.BackBufferWidth, m_Params.BackBufferHeight,
                                       m_Params.EnableAutoDepthStencil);
    m_State.CurrentPalette = palette;
    MarkAllDirty();
    ChangeEveryStage();
    ++m_VertexStateVersion;
}

// Besides setting every dirty bit it forgets the remembered program and shader names; zero names
// no GL object, so none of the old ones is taken for the current one.
void CGfxDevice::MarkAllDirty()
{
    m_Dirty = kGfxDirtyAll;
    m_Program = 0;
    m_VertexGlShader = m_PixelGlShader = 0;
}

void CGfxDevice::DropVertexArrays()
{
    // Taken from the end, and relying on DropVertexArray to remove its entry from the list,
    // without which this would not stop.
    while (!m_VertexArrays.empty())
        DropVertexArray(m_VertexArrays.size() - 1);
}

// Gives up the references held by the binding slots and puts the device's own back buffer and
// depth surface back as targets. Each slot is cleared after its release, so a second call releases
// nothing twice.
void CGfxDevice::ReleaseBindings()
{
    for (CGfxTexture*& texture : m_State.Textures)
    {
        if (texture)
            texture->Release();
        texture = nullptr;
    }
    ChangeEveryStage();
    for (GfxStreamSource& stream : m_State.Streams)
    {
        if (stream.Buffer)
            stream.Buffer->Release();
        stream = GfxStreamSource{};
    }
    if (m_State.Indices)
        m_State.Indices->Release();
    m_State.Indices = nullptr;
    ReleaseBoundDeclaration();
    if (m_State.VertexShader)
        m_State.VertexShader->Release();
    m_State.VertexShader = nullptr;
    // Afterwards the back buffer again has the device's two references. Before the first back
    // buffer exists there is nothing to go back to, and the whole step is skipped.
    if (m_RenderTarget != m_BackBuffer && m_BackBuffer)
    {
        m_RenderTarget->Release();
        m_RenderTarget = m_BackBuffer;
        m_RenderTarget->AddRef();
    }
    // m_AutoDepth is null when the device was made without a depth surface; a depth surface the
    // caller had bound is then replaced by none.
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

// Drops both references to each of the device's surfaces, the binding's and its own, and accepts
// null for any of them. Afterwards there is no target at all until ApplyPresentParams makes new
// ones.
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

// Always answers false, so that CheckThread can return it directly as its own result.
bool CGfxDevice::ReportOffThread(const char* operation) const
{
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
    // The count is signed, and a value below zero is taken as nothing used. Of a 256 MiB budget
    // with 100 taken 156 remain; with 300 taken the answer is 0, where an unsigned subtraction
    // would wrap to a huge number.
    const int64_t used = m_GpuMemory.load();
    const int64_t total = int64_t(m_Options.VideoMemoryBytes);
    return used >= total ? 0 : uint64_t(total - std::max<int64_t>(used, 0));
}

// Held draws are drawn out first, but only on the device's thread, since that makes GL calls. From
// another thread only the status changes.
void CGfxDevice::MarkLost()
{
    if (IsDeviceThread())
        DamageBarrier();
    m_Status = GfxDeviceStatus::Lost;
}

void CGfxDevice::MarkRestorable()
{
    // Only a lost device moves on to NotReset; on a working one the call does nothing.
    if (m_Status == GfxDeviceStatus::Lost)
        m_Status = GfxDeviceStatus::NotReset;
}

// Counts the registered resources flagged as blocking a reset and answers true when there are
// some. The device's own two surfaces are left out because the reset replaces them.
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

// Works from any status, not only from NotReset. By the time a reset is refused, the scene has
// ended, holding is off and the bindings are gone, so a caller that tries again has to set its
// state anew.
bool CGfxDevice::Reset(const GfxPresentParams& params)
{
    if (!CheckThread("Reset"))
        return false;
    // The held draws still refer to the old state and targets, so they are drawn before either is
    // touched.
    DamageBarrier();
    m_Recording = false;
    m_PreviousValid = false;
    m_InScene = false;
    // Done before the count below: a default-pool texture that only a binding kept alive goes away
    // here and no longer blocks the reset.
    ReleaseBindings();
    Tidy();
    if (DefaultPoolResourcesAlive())
        return false;
    // A caller that has not released what GetBackBuffer gave it makes the count three, and its
    // pointer would be left with a surface the device no longer uses.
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
    DropVertexArrays();
    m_Gl->BindVertexArray(m_Vao, CGfxGlState::kUnknownName);
    SetDefaultStates();
    // Set last, so that a reset failing at any earlier step leaves the device as lost or not reset
    // as it was.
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
        // One step either way is allowed for rounding: at entry 128 the values 32895 to 32897 all
        // pass as identity. The subtraction is done in int, so a value below the identity gives a
        // small negative number and does not wrap. The first entry outside the tolerance ends the
        // loop.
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
    // Resources are created and released on any thread, so the set is touched only under this
    // mutex.
    std::lock_guard<std::mutex> guard(m_ResourceMutex);
    m_Resources.insert(resource);
}

void CGfxDevice::UnregisterResource(CGfxResource* resource)
{
    std::lock_guard<std::mutex> guard(m_ResourceMutex);
    m_Resources.erase(resource);
}

// On the device's thread the object goes at once; on any other the name is queued for Tidy,
// because the GL context is not current there. What the caches remember under the name is dropped
// before the GL delete, as GL may give the name out again.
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
            // A shader made later may get this name: nothing remembered
            // under it may answer for that one.
            if (m_VertexGlShader == name)
            {
                m_VertexGlShader = 0;
                m_Program = 0;
            }
            if (m_ProgramVertexShader == name)
            {
                m_ProgramVertexShader = 0;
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
    // Raised inside the lock, after the entry is in the list, so that whoever clears the flag
    // under the same lock has also taken the entry.
    m_HasPendingDeletes = true;
}

// For the device's thread only: elsewhere DeleteGlObject would put the entries straight back in
// the queue. The flag is tested without the lock to keep the usual empty case cheap; an entry
// added just after the test waits for the next call.
void CGfxDevice::Tidy()
{
    if (!m_HasPendingDeletes.load())
        return;
    std::vector<std::pair<GlObject, uint64_t>> pending;
    {
        std::lock_guard<std::mutex> guard(m_PendingMutex);
        // Swapped out so that the GL work below runs without the lock, and threads releasing
        // resources do not wait for it.
        pending.swap(m_PendingDeletes);
        m_HasPendingDeletes = false;
    }
    for (const auto& entry : pending)
    {
        // This kind carries a 64-bit surface id and not a GL name, which is why the queue stores
        // 64 bits; the other kinds are narrowed back to the 32-bit name they came from.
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
    // The id is queued and not the pointer, since the surface may be gone by the time Tidy runs.
    m_PendingDeletes.emplace_back(GlObject::SurfaceGone, surface->GetId());
    m_HasPendingDeletes = true;
}

// One surface can be in several framebuffers, as colour in some or depth in others, so the whole
// list is searched. The dirty bit makes the next draw choose its framebuffer again in case the
// bound one was dropped.
void CGfxDevice::DropFramebuffers(uint64_t surfaceId)
{
    for (size_t i = 0; i < m_Framebuffers.size();)
    {
        if (m_Framebuffers[i].Color == surfaceId || m_Framebuffers[i].Depth == surfaceId)
        {
            m_Gl->ForgetFramebuffer(m_Framebuffers[i].Name);
            glDeleteFramebuffers(1, &m_Framebuffers[i].Name);
            // The last entry fills the gap, and `i` stays put so that this entry is tested too:
            // with three entries and a match at 0, entry 2 moves to 0 and is looked at next.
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
    // GL gives the name again to a buffer made later; no array may still
    // read the old one under it. (GL takes a deleted buffer out of the bound
    // array only, and the others would keep it alive.)
    for (size_t i = m_VertexArrays.size(); i-- > 0;)
    {
        const VertexArray& array = m_VertexArrays[i];
        bool names = array.Elements == glBuffer;
        for (uint32_t stream = 0; stream < kGfxMaxStreams; ++stream)
            names = names || array.Inputs.Buffers[stream] == glBuffer;
        // `array` refers into the vector that the drop changes, so it must not be read after this
        // call.
        if (names)
            DropVertexArray(i);
    }
}

void CGfxDevice::BindUploadTexture(uint32_t target, uint32_t texture)
{
    // The upload acts on the active unit's texture: with the texture bound
    // there already BindTexture alone would leave another unit active, and
    // the upload would land in that unit's texture.
    m_Gl->ActivateUnit(kGfxUploadUnit);
    m_Gl->BindTexture(kGfxUploadUnit, target, texture);
}

void CGfxDevice::AddGpuMemory(int64_t bytes)
{
    // Signed, so a negative count gives memory back; the total is atomic because resources may
    // come and go on any thread.
    m_GpuMemory += bytes;
}

void CGfxDevice::CountTextureUpload(uint64_t bytes)
{
    ++m_Counters.TextureUploads;
    m_Counters.UploadBytes += bytes;
}

} // namespace platform
