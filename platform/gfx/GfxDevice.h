#pragma once

#include "platform/gfx/GfxDeviceState.h"
#include "platform/gfx/GfxFixedFunction.h"
#include "platform/gfx/GfxRecentAnswers.h"
#include "platform/gfx/GfxRedraw.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/GfxUniformRing.h"
#include "platform/gfx/GfxWindowMapping.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform
{

class CGfxBuffer;
class CGfxGlState;
class CGfxProgramCache;
class CGfxResource;
class CGfxSurface;
class CGfxTexture;
class CGfxVertexDeclaration;
class CGfxVertexShader;

// Whether frames drawn into the back buffer are held until they are
// presented, and only the part that differs from the previous frame drawn.
enum class GfxRedrawChanges : uint8_t
{
    Off,
    On,
    // On a software rasterizer, where shading pixels is most of a frame.
    Software,
};

struct GfxDeviceOptions
{
    // What the device reports as texture memory (the budget the texture
    // cache divides); GL does not tell.
    uint64_t VideoMemoryBytes = 256ull * 1024 * 1024;
    uint32_t Adapter = 0;
    // Test switches for the paths taken on drivers without these features.
    bool DisableClipControl = false;
    bool DisableNativeCompression = false;
    // A software rasterizer gets DXT decoded (see Initialize); tests of the
    // S3TC path set this to send it compressed all the same.
    bool NativeCompressionOnSoftware = false;
    // Store of the ring that streams per-draw uniform data; tests make it
    // small to make it wrap.
    uint32_t UniformRingBytes = 1u << 20;
    GfxUniformStreaming UniformStreaming = GfxUniformStreaming::Automatic;
    // Where linked programs are kept between runs, so that a program drawn
    // before is loaded rather than compiled again
    // (CGfxProgramBinaryCache::DefaultFolder() is the user's cache); empty
    // keeps none.
    std::string ProgramBinaryFolder;
    // The back buffer keeps its pixels from one frame to the next, so a
    // frame that begins with a clear of the whole back buffer needs drawing
    // only where its draws differ from the previous frame's (their old and
    // new places): the draws and clears of a frame are held until Present,
    // compared with the previous frame's, and drawn again clipped to that
    // rectangle, or not at all when nothing differs. Every pixel is what
    // drawing the whole frame gives. Whatever cannot be held (another render
    // target, a read of the back buffer, a change of a texture a held draw
    // samples) draws what is held at once and the rest of the frame as it
    // comes, and the next frame is drawn whole.
    GfxRedrawChanges RedrawChanges = GfxRedrawChanges::Off;
};

// The graphics device: a device of the shape the renderer was designed for
// (render, sampler and texture-stage states, transforms, lights, surfaces,
// locks, vertex and index buffers, flexible vertex formats, vs.1.1 programs)
// over an OpenGL 3.3 core context on an SDL window.
//
// Conventions taken care of here, once: depth 0..1 (clip control, or the
// vertex program), pixel centres on integer coordinates (half a pixel moves
// every vertex), texture rows top first (uploaded as they are; everything is
// drawn into framebuffers in that row order and flipped only when presented,
// so reading a target back needs no flip), row-vector matrices uploaded as
// they are, colour words in BGRA byte order, DXT through S3TC.
//
// Where the renderer finds what it needs:
// - device, window mode, back buffer, presentation interval, reset and the
//   lost-device path: Create, Reset, TestCooperativeLevel (MarkLost and
//   MarkRestorable drive it); adapters and display modes: the display-mode
//   source (GfxDisplayModeSource.h); capability record: GetCaps, GfxCheckFormat;
//   gamma: SetGammaRamp; texture memory: GetAvailableTextureMem;
// - render, sampler and texture-stage states, transforms, material, lights,
//   viewport: Set...; repeats are counted and cost nothing (GetFrameCounters);
// - vertex input: SetFVF or vertex declarations, streams, indices; draws from
//   buffers or memory; vs.1.1 programs: CGfxShaderAssembler (text to tokens),
//   CreateVertexShader (tokens, as the compiled-shader cache stores them),
//   SetVertexShaderConstantF; HLSL: GfxCompileHlsl reports it unavailable;
// - textures (2D, cube, levels, locks), palettes, render targets and depth
//   surfaces, UpdateSurface/UpdateTexture, render-target read-back, surface
//   conversion and BMP/DDS images (GfxSurfaceUtil.h), hardware cursor.
//
// Threads: the device belongs to the thread that created it (the GL context
// is current there). Every state, draw, clear, present and render-target call
// happens on that thread. Resource creation (textures, surfaces, buffers,
// declarations, vertex programs), locks of memory-backed resources,
// UpdateSurface into textures and Release may come from any thread: they only
// touch memory, and the GL objects are created, filled and deleted on the
// device's thread the next time it uses or tidies them.
class CGfxDevice
{
public:
    // Creates the GL context on `window` (an SDL_Window* created with
    // SDL_WINDOW_OPENGL). Null on failure with the reason in `error`.
    static std::unique_ptr<CGfxDevice> Create(void* window, const GfxPresentParams& params,
                                              const GfxDeviceOptions& options, std::string* error);
    ~CGfxDevice();
    CGfxDevice(const CGfxDevice&) = delete;
    CGfxDevice& operator=(const CGfxDevice&) = delete;

    // --- Device --------------------------------------------------------------------
    const GfxCaps& GetCaps() const { return m_Caps; }
    const GfxPresentParams& GetPresentParams() const { return m_Params; }
    bool IsDeviceThread() const { return ThisThread() == m_Thread; }
    // Makes the device's GL context current again on its thread (after other
    // code made another context current).
    bool MakeCurrent();
    // The mode the device shows: the full-screen mode, or the desktop's.
    bool GetDisplayMode(GfxDisplayMode& mode) const;
    // Texture memory not yet taken by device resources.
    uint64_t GetAvailableTextureMem() const;

    // Ok, Lost or NotReset. A device becomes lost by MarkLost (a full-screen
    // window losing the screen, or a test) and may be reset after
    // MarkRestorable.
    GfxDeviceStatus TestCooperativeLevel() const { return m_Status; }
    void MarkLost();
    void MarkRestorable();
    // Applies new presentation parameters: back buffer, window mode,
    // presentation interval. Refused (false) while default-pool resources
    // other than the device's own are alive, as their contents would be
    // lost; every state returns to its default.
    bool Reset(const GfxPresentParams& params);

    bool SetGammaRamp(const GfxGammaRamp& ramp);
    void GetGammaRamp(GfxGammaRamp& ramp) const { ramp = m_Gamma; }

    // --- Frames --------------------------------------------------------------------
    bool BeginScene();
    bool EndScene();
    bool IsInScene() const { return m_InScene; }
    // Shows the back buffer; false while the device is lost. The picture
    // fills the window's drawable area with its shape kept, centred between
    // black bars when the shapes differ (GfxPlacePicture).
    bool Present();
    // Where Present puts the back buffer in the drawable area.
    GfxRect GetPresentPlacement() const;
    // A point in window coordinates (as the window's mouse messages give
    // them) in back-buffer pixels through that placement, and back.
    void WindowToBackBuffer(float& x, float& y) const;
    void BackBufferToWindow(float& x, float& y) const;
    // Clears the viewport (and the rectangles when given) of the current
    // targets: colour to `color` (0xAARRGGBB), depth to z, stencil.
    bool Clear(uint32_t rectCount, const GfxRect* rects, uint32_t flags, uint32_t color, float z,
               uint32_t stencil);

    // --- States --------------------------------------------------------------------
    // Everything set below, in one record.
    const GfxDeviceState& GetState() const { return m_State; }
    // Most calls of this setter and SetTextureStageState find the value in
    // place: that test is inline, and a change goes on out of line.
    bool SetRenderState(GfxRenderState state, uint32_t value)
    {
        const size_t index = size_t(state);
        if (index < m_State.RenderStates.size() && m_State.RenderStates[index] == value)
        {
            ++m_Counters.StatesSkipped;
            return true;
        }
        return ChangeRenderState(state, value);
    }
    uint32_t GetRenderState(GfxRenderState state) const
    {
        return m_State.RenderStates[size_t(state)];
    }
    bool SetSamplerState(uint32_t stage, GfxSamplerState state, uint32_t value);
    uint32_t GetSamplerState(uint32_t stage, GfxSamplerState state) const;
    bool SetTextureStageState(uint32_t stage, GfxStageState state, uint32_t value)
    {
        if (stage < kGfxMaxStages && size_t(state) < size_t(GfxStageState::Count) &&
            m_State.StageStates[stage][size_t(state)] == value)
        {
            ++m_Counters.StatesSkipped;
            return true;
        }
        return ChangeTextureStageState(stage, state, value);
    }
    uint32_t GetTextureStageState(uint32_t stage, GfxStageState state) const;
    // The device keeps a reference to the bound texture.
    bool SetTexture(uint32_t stage, CGfxTexture* texture);
    CGfxTexture* GetTexture(uint32_t stage) const;
    // Changes whenever the stage's texture, one of its stage or sampler
    // states, or a render state that decides what becomes of the stages'
    // colour (blending, alpha test and reference, texture factor, fog,
    // culling, depth writes) changes, and when a reset or a release puts
    // the state back: a caller that keeps this number beside what it last
    // sent knows the device still holds that while the number is the same.
    // No two devices ever answer the same number.
    uint64_t GetStageVersion(uint32_t stage) const
    {
        return m_StageVersions[stage < kGfxMaxStages ? stage : 0] + m_StageOutputVersion;
    }
    // Changes whenever a state that decides how the fixed-function vertex
    // stage treats vertices changes: a render state of the lighting, vertex
    // colours and material sources, specular or fog modes, the fog's range,
    // a stage's texture-coordinate index or transform flags, or a light's
    // enable; and when a reset or a release puts the state back. Lights,
    // the material and the transforms, which change with every draw, are
    // not counted. No two devices ever answer the same number.
    uint64_t GetVertexStateVersion() const { return m_VertexStateVersion; }
    bool SetTransform(GfxTransform which, const GfxMatrix& matrix);
    const GfxMatrix& GetTransform(GfxTransform which) const;
    bool SetMaterial(const GfxMaterial& material);
    const GfxMaterial& GetMaterial() const { return m_State.Material; }
    bool SetLight(uint32_t index, const GfxLight& light);
    bool GetLight(uint32_t index, GfxLight& light) const;
    // At most eight lights are enabled at once.
    bool LightEnable(uint32_t index, bool enable);
    bool GetLightEnable(uint32_t index) const;
    bool SetViewport(const GfxViewport& viewport);
    const GfxViewport& GetViewport() const { return m_State.Viewport; }
    bool SetScissorRect(const GfxRect& rect);
    // Software vertex processing is the same as hardware here; the flag is kept.
    bool SetSoftwareVertexProcessing(bool software);
    bool GetSoftwareVertexProcessing() const { return m_State.SoftwareProcessing; }

    // --- Vertex input ----------------------------------------------------------------
    bool SetFVF(uint32_t fvf);
    uint32_t GetFVF() const; // the bound declaration's, 0 for none or an explicit one
    bool SetVertexDeclaration(CGfxVertexDeclaration* declaration);
    CGfxVertexDeclaration* GetVertexDeclaration() const { return m_State.Declaration; }
    bool SetStreamSource(uint32_t stream, CGfxBuffer* buffer, uint32_t offset, uint32_t stride);
    bool SetIndices(CGfxBuffer* buffer);
    bool SetVertexShader(CGfxVertexShader* shader);
    CGfxVertexShader* GetVertexShader() const { return m_State.VertexShader; }
    bool SetVertexShaderConstantF(uint32_t firstRegister, const float* values,
                                  uint32_t registerCount);
    bool GetVertexShaderConstantF(uint32_t firstRegister, float* values,
                                  uint32_t registerCount) const;

    // --- Palettes --------------------------------------------------------------------
    bool SetPaletteEntries(uint32_t slot, const GfxPaletteEntry entries[256]);
    bool GetPaletteEntries(uint32_t slot, GfxPaletteEntry entries[256]) const;
    bool SetCurrentTexturePalette(uint32_t slot);
    uint32_t GetCurrentTexturePalette() const { return m_State.CurrentPalette; }

    // --- Drawing --------------------------------------------------------------------
    bool DrawPrimitive(GfxPrimitiveType type, uint32_t startVertex, uint32_t primitiveCount);
    bool DrawIndexedPrimitive(GfxPrimitiveType type, int32_t baseVertex, uint32_t minIndex,
                              uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount);
    // Draws from memory; stream 0 (and the indices) are unset afterwards.
    bool DrawPrimitiveUP(GfxPrimitiveType type, uint32_t primitiveCount, const void* vertices,
                         uint32_t stride);
    bool DrawIndexedPrimitiveUP(GfxPrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                uint32_t primitiveCount, const void* indices, GfxFormat indexFormat,
                                const void* vertices, uint32_t stride);

    // --- Resources (any thread; each starts with one reference) ------------------------
    CGfxTexture* CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                               GfxFormat format, GfxPool pool);
    CGfxTexture* CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, GfxFormat format,
                                   GfxPool pool);
    CGfxBuffer* CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t fvf, GfxPool pool);
    CGfxBuffer* CreateIndexBuffer(uint32_t bytes, uint32_t usage, GfxFormat format, GfxPool pool);
    CGfxVertexDeclaration* CreateVertexDeclaration(const GfxVertexElement* elements);
    // Makes a program of a vs.1.1 token stream; null when it cannot be
    // translated (the reason is printed).
    CGfxVertexShader* CreateVertexShader(const uint32_t* tokens, size_t tokenCount);
    CGfxSurface* CreateRenderTarget(uint32_t width, uint32_t height, GfxFormat format);
    CGfxSurface* CreateDepthStencilSurface(uint32_t width, uint32_t height, GfxFormat format);
    CGfxSurface* CreateOffscreenPlainSurface(uint32_t width, uint32_t height, GfxFormat format,
                                             GfxPool pool);

    // --- Surfaces and targets (device thread) ---------------------------------------
    // With a reference for the caller.
    CGfxSurface* GetBackBuffer();
    CGfxSurface* GetRenderTarget(uint32_t index);
    CGfxSurface* GetDepthStencilSurface();
    // Index 0 only. Resets the viewport to the whole target.
    bool SetRenderTarget(uint32_t index, CGfxSurface* surface);
    bool SetDepthStencilSurface(CGfxSurface* surface);
    // Copies a system-memory surface into a surface of the same format
    // (usually a default-pool texture level). Any thread.
    bool UpdateSurface(CGfxSurface* source, const GfxRect* sourceRect, CGfxSurface* destination,
                       const int32_t* destinationPoint);
    // Copies every level of a system-memory texture into a texture.
    bool UpdateTexture(CGfxTexture* source, CGfxTexture* destination);
    // Copies a render target into a system-memory surface of its size.
    bool GetRenderTargetData(CGfxSurface* renderTarget, CGfxSurface* destination);
    // Copies between render targets, stretching (linear or point filter).
    bool StretchRect(CGfxSurface* source, const GfxRect* sourceRect, CGfxSurface* destination,
                     const GfxRect* destinationRect, GfxTextureFilter filter);
    bool ColorFill(CGfxSurface* surface, const GfxRect* rect, uint32_t color);

    // --- Hardware cursor ---------------------------------------------------------------
    // The image comes from an A8R8G8B8 surface; hot spot in its pixels.
    bool SetCursorProperties(uint32_t hotSpotX, uint32_t hotSpotY, CGfxSurface* image);
    void SetCursorPosition(int32_t x, int32_t y, uint32_t flags);
    bool ShowCursor(bool show);

    // --- Frames nobody looks at -------------------------------------------------------
    // While on, draws, clears and presents reach no pixel (what GALLIUM_NOOP
    // does to a whole run, for the frames chosen): every other call, uploads,
    // copies and reads included, works as ever and the counters still count.
    // A headless test turns it on for the frames whose picture no check
    // reads, since rasterizing them in software is most of their cost.
    void SetDrawsDiscarded(bool discard)
    {
        if (discard != m_DrawsDiscarded)
            DamageBarrier();
        m_DrawsDiscarded = discard;
    }
    bool AreDrawsDiscarded() const { return m_DrawsDiscarded; }

    // --- Counters ------------------------------------------------------------------------
    // The frame in progress, and the last one Present closed.
    const GfxFrameCounters& GetFrameCounters() const { return m_Counters; }
    const GfxFrameCounters& GetLastFrameCounters() const { return m_LastCounters; }
    void ResetFrameCounters() { m_Counters = GfxFrameCounters{}; }

    // --- Used by the device's resources -------------------------------------------------
    enum class GlObject : uint8_t
    {
        Texture,
        Buffer,
        Shader,
        SurfaceGone, // a surface's framebuffers are to be dropped (name = none)
    };
    void RegisterResource(CGfxResource* resource);
    void UnregisterResource(CGfxResource* resource);
    // Deletes now on the device thread, else at its next tidy-up.
    void DeleteGlObject(GlObject kind, uint32_t name);
    void ForgetSurface(CGfxSurface* surface);
    void ForgetBuffer(uint32_t glBuffer);
    bool ReadGlSurface(CGfxSurface* surface, const GfxRect& rect, uint8_t* destination,
                       uint32_t pitch);
    void BindUploadTexture(uint32_t target, uint32_t texture);
    // Inline, defined in GfxDeviceInternal.h: every user-pointer draw binds
    // twice and a changed buffer's upload once.
    inline void BindGlBuffer(uint32_t target, uint32_t buffer);
    void AddGpuMemory(int64_t bytes);
    void CountTextureUpload(uint64_t bytes);
    void CountBufferUpload(uint64_t bytes)
    {
        ++m_Counters.BufferUploads;
        m_Counters.UploadBytes += bytes;
    }
    // A surface's pixels are about to change from the CPU side (any thread).
    void BeforeSurfaceWrite(CGfxSurface* surface);
    // Whether frames are held and drawn where they changed (RedrawChanges),
    // and what the last Present drew of its frame: the whole back buffer,
    // a part of it, or nothing when the frame drew what the back buffer
    // held already.
    bool IsRedrawingChangesOnly() const { return m_RedrawChanges; }
    // Turns holding on or off from the next draw (what is held is drawn).
    void SetRedrawChanges(bool on)
    {
        DamageBarrier();
        m_RedrawChanges = on;
        m_Recording = on;
        m_PreviousValid = false;
        m_HeldTooMuch = false;
        m_SkippedTooMany = false;
    }
    const GfxRect& GetLastRedrawnRect() const { return m_LastRedrawn; }

private:
    CGfxDevice(void* window, const GfxDeviceOptions& options);
    bool Initialize(const GfxPresentParams& params, std::string* error);
    bool ApplyPresentParams(const GfxPresentParams& params, std::string* error);
    void SetDefaultStates();
    void ReleaseBindings();
    // Drops the bound render target and depth surface and the device's own
    // back buffer and depth surface.
    void ReleaseSwapSurfaces();
    void Tidy();
    // Every call that needs the device's thread asks, each draw several
    // times: the test is inline, and prints only when it fails.
    bool CheckThread(const char* operation) const
    {
        return IsDeviceThread() || ReportOffThread(operation);
    }
    bool ReportOffThread(const char* operation) const;
    // The calling thread, told apart by one compare: the address of a
    // thread-local object, which no two running threads share (where
    // asking the thread library for the thread's id is a call).
    static const void* ThisThread()
    {
        static thread_local const char marker = 0;
        return &marker;
    }
    // The cache test of the state setters: false when the slot already holds
    // the value (counted as skipped: nothing to send); otherwise stores it,
    // counts it as sent and answers true so the caller marks what it affects.
    // Values compare byte for byte.
    template <typename T>
    bool StoreState(T& slot, const T& value);
    // The same for a reference-counted object: the new one is referenced and
    // the one it replaces released.
    template <typename T>
    bool StoreReference(T*& slot, T* object);
    // The setters' road for a value that is not in place yet.
    bool ChangeRenderState(GfxRenderState state, uint32_t value);
    bool ChangeTextureStageState(uint32_t stage, GfxStageState state, uint32_t value);

    bool PrepareDraw();
    void ApplyRenderStates();
    void ApplySamplers(uint32_t stage);
    bool BindFramebufferForDrawing();
    uint32_t GetFramebuffer(CGfxSurface* color, CGfxSurface* depth);
    void BuildPixelKey();
    void BuildVertexKey();
    struct StreamBinding
    {
        uint32_t Name = 0;
        uint32_t Offset = 0;
        uint32_t Stride = 0;
    };
    // Binds a vertex array reading `streams` as the declaration and the
    // program's inputs say; one whose element buffer is `elements` is
    // preferred (0: any, for a draw without indices).
    bool SetupInputs(const StreamBinding* streams, uint32_t elements);
    // SetupInputs over the vertex buffers set as streams.
    bool SetupBoundStreams(uint32_t elements);
    void UpdateBlocks();
    void FillTransformBlock();
    void FillLightingBlock();
    void PushDrawBlock();
    void PushPixelBlock();
    bool IssueDraw(GfxPrimitiveType type, uint32_t primitiveCount, bool indexed, uint32_t indexSize,
                   size_t indexOffset, int32_t baseVertex, uint32_t firstVertex);
    bool StreamUserData(uint32_t& buffer, uint32_t& used, uint32_t& size, uint32_t target,
                        const void* data, uint32_t bytes, uint32_t alignment, uint32_t& offset);
    bool PresentToWindow();
    bool PresentClearedBackBuffer(int windowWidth, int windowHeight);
    // A draw, copy or fill into `surface` is about to happen.
    void NoteTargetWrite(const CGfxSurface* surface)
    {
        DamageBarrier();
        if (surface && surface == m_BackBuffer)
            m_BackBufferCleared = false;
    }
    // Holding frames (GfxRedraw.cpp). Record... answer false when the
    // call cannot be held: it is then made at once.
    bool RecordDraw(GfxPrimitiveType type, uint32_t primitiveCount, const void* vertices,
                    uint32_t stride, const void* indices, GfxFormat indexFormat, int32_t baseVertex,
                    uint32_t startVertex, uint32_t startIndex);
    bool RecordClear(uint32_t rectCount, const GfxRect* rects, uint32_t flags, uint32_t color,
                     float z, uint32_t stencil);
    bool IsHolding() const { return m_Recording && !m_Replaying; }
    // Draws what is held, whole, and the rest of the frame as it comes.
    void DamageBarrier()
    {
        if (IsHolding())
            StopHolding();
    }
    void StopHolding();
    // Present: draws the held frame where it differs from the previous one.
    void FinishHeldFrame();
    // Present: whether the next frame is held.
    void StartHoldingNextFrame();
    void ReplayHeld(const GfxRect* clip);
    void ApplyHeldState(const GfxDeviceState& state);
    void DropHeld();
    GfxRect BackBufferRect() const;
    CGfxVertexDeclaration* DeclarationForFvf(uint32_t fvf);
    // Unbinds the declaration, dropping the binding's reference if it took one.
    void ReleaseBoundDeclaration();
    void MarkAllDirty();
    // Drops every kept vertex array (reset, and the device's end).
    void DropVertexArrays();
    // What P8 textures were expanded with: the current palette and its
    // version.
    uint64_t PaletteStamp() const
    {
        if (m_State.CurrentPalette >= m_PaletteVersions.size())
            return 1;
        return (uint64_t(m_State.CurrentPalette + 1) << 32) |
               m_PaletteVersions[m_State.CurrentPalette];
    }
    bool DefaultPoolResourcesAlive() const;

    // Device
    void* m_Window;
    void* m_Context = nullptr;
    const void* m_Thread; // ThisThread() of the thread that created the device
    GfxDeviceOptions m_Options;
    GfxPresentParams m_Params;
    GfxCaps m_Caps;
    GfxGlslOptions m_Glsl;
    GfxDeviceStatus m_Status = GfxDeviceStatus::Ok;
    bool m_InScene = false;
    GfxGammaRamp m_Gamma;
    bool m_GammaIdentity = true;
    // The back buffer is one colour everywhere: fully cleared, and nothing
    // drawn, copied or written into it since. Presenting it then clears the
    // window to that colour instead of copying the picture, which spares a
    // software rasterizer compiling its copy program for the first frames
    // of a start, which are cleared and shown before anything is drawn.
    bool m_BackBufferCleared = false;
    uint32_t m_BackBufferClearColor = 0;
    bool m_DrawsDiscarded = false;
    uint32_t m_BackBufferClearWrites = 0;
    // Holding frames (RedrawChanges).
    bool m_RedrawChanges = false;
    bool m_Recording = false;
    bool m_Replaying = false;
    // The back buffer holds exactly what the previous frame's traces draw
    // over a clear.
    bool m_PreviousValid = false;
    // The frame had more draws or bytes than can be held; the frame is not
    // held for that reason (StartHoldingNextFrame).
    bool m_HeldTooMuch = false;
    bool m_SkippedTooMany = false;
    std::atomic<bool> m_ForeignWrite{false};
    std::vector<GfxRecordedDraw> m_Held;
    size_t m_HeldBytes = 0;
    std::vector<GfxDrawTrace> m_PreviousTraces;
    GfxRect m_LastRedrawn;
    GfxDisplayMode m_FullScreenMode;

    std::unique_ptr<CGfxGlState> m_Gl;
    std::unique_ptr<CGfxProgramCache> m_Programs;
    GfxFrameCounters m_Counters;
    GfxFrameCounters m_LastCounters;

    // Resources
    mutable std::mutex m_ResourceMutex;
    std::unordered_set<CGfxResource*> m_Resources;
    std::atomic<int64_t> m_GpuMemory{0};
    std::mutex m_PendingMutex;
    std::vector<std::pair<GlObject, uint64_t>> m_PendingDeletes;
    std::atomic<bool> m_HasPendingDeletes{false};

    // States
    GfxDeviceState m_State;
    std::unordered_map<uint32_t, CGfxVertexDeclaration*> m_FvfDeclarations;
    // The entries DeclarationForFvf answered last.
    CGfxRecentAnswers<uint32_t, CGfxVertexDeclaration*> m_RecentFvfs;
    std::vector<std::array<GfxPaletteEntry, 256>> m_Palettes;
    std::vector<uint32_t> m_PaletteVersions;

    // Targets
    CGfxSurface* m_BackBuffer = nullptr;
    CGfxSurface* m_AutoDepth = nullptr;
    CGfxSurface* m_RenderTarget = nullptr;
    CGfxSurface* m_DepthStencil = nullptr;
    struct Framebuffer
    {
        uint64_t Color;
        uint64_t Depth;
        uint32_t Name;
    };
    std::vector<Framebuffer> m_Framebuffers;
    void DropFramebuffers(uint64_t surfaceId);

    // What is to be sent again (GfxDirty bits).
    uint32_t m_Dirty = kGfxDirtyAll;
    GfxFfVertexKey m_VertexKey;
    GfxFfPixelKey m_PixelKey;
    uint32_t m_VertexGlShader = 0;
    uint32_t m_PixelGlShader = 0;
    uint32_t m_Program = 0;
    uint32_t m_ProgramVertexShader = 0;
    uint32_t m_ProgramPixelShader = 0;
    uint32_t m_SamplerApplied[kGfxMaxStages][size_t(GfxSamplerState::Count)] = {};
    uint32_t m_BoundTextures[kGfxMaxStages] = {};

    // GL objects
    // Bound while no kept vertex array is (before the first draw, after the
    // bound one was dropped): a core context draws nothing without one.
    uint32_t m_Vao = 0;
    uint32_t m_Blocks[2] = {}; // transform and lighting blocks
    CGfxUniformRing m_Ring;
    // The constant registers in the block last sent: the first, how many.
    uint32_t m_PushedFirstConstant = 0;
    uint32_t m_PushedConstants = 0;
    uint32_t m_Samplers[kGfxMaxStages] = {};
    uint32_t m_UserVertices = 0;
    uint32_t m_UserIndices = 0;
    uint32_t m_UserVertexUsed = 0;
    uint32_t m_UserIndexUsed = 0;
    uint32_t m_UserVertexSize = 0;
    uint32_t m_UserIndexSize = 0;
    uint32_t m_PresentProgram = 0;
    uint32_t m_GammaTexture = 0;
    void* m_Cursor = nullptr;
    // Everything that decides a vertex array's attributes: the declaration
    // and the vs.1.1 program (0: the generated programs, which all read the
    // same inputs) by their ids, which no later object takes, and the
    // streams' GL buffers, which a deleted buffer's array never outlives
    // (ForgetBuffer), so that a name GL gives again names the new buffer.
    struct InputSignature
    {
        uint64_t Declaration = 0;
        uint64_t Program = 0;
        uint32_t Buffers[kGfxMaxStreams] = {};
        uint32_t Offsets[kGfxMaxStreams] = {};
        uint32_t Strides[kGfxMaxStreams] = {};
    };
    // A vertex array kept for one signature. Its attributes never change;
    // its element buffer is what BindGlBuffer last bound while it was bound.
    struct VertexArray
    {
        InputSignature Inputs;
        uint32_t Name = 0;
        uint32_t Elements = 0;
        uint64_t LastUse = 0;
    };
    static constexpr size_t kNoVertexArray = ~size_t(0);
    // Binds the kept array of `signature` (made when there is none, in the
    // place of the one used longest ago once kGfxMaxVertexArrays are kept).
    void BindVertexArrayFor(const InputSignature& signature, const StreamBinding* streams,
                            uint32_t elements);
    void MakeVertexArray(VertexArray& array, const StreamBinding* streams);
    void DropVertexArray(size_t index);
    // The bound array's signature (all zero while none is bound).
    InputSignature m_Inputs;
    uint32_t m_ClockwiseFront = 0; // GL front-face value of a clockwise triangle on screen
    bool m_MirrorClampToEdge = false;
    // Whether the bound declaration holds a reference of the binding: one
    // given by SetVertexDeclaration does; one SetFVF took from the device's
    // map does not, the map keeping it until the device goes. Here, where
    // it takes padding and moves no other member.
    bool m_DeclarationReferenced = false;
    std::vector<VertexArray> m_VertexArrays;
    size_t m_BoundArray = kNoVertexArray;
    uint64_t m_VertexArrayUses = 0;
    // What the generated vertex programs' key takes from a declaration, by
    // the declaration's id, for the last few drawn with: a declaration
    // never changes and no other takes its id, and the key is built at
    // every change of format or lighting without reading the declaration's
    // elements again.
    struct DeclarationShape
    {
        uint8_t PositionT = 0;
        uint8_t HasNormal = 0;
        uint8_t HasDiffuse = 0;
        uint8_t HasSpecular = 0;
        uint8_t TexSetSize[8] = {};
    };
    CGfxRecentAnswers<uint64_t, DeclarationShape> m_RecentShapes;
    // The bound declaration's id in the two above (0: none), set wherever
    // the declaration is, so that the key and the inputs of a draw after a
    // change of format read no declaration. SetFVF names the device's own
    // declaration of a format by the format (FvfDeclarationId), which no
    // other declaration of the device's life takes; SetVertexDeclaration
    // names a declaration by its resource id.
    uint64_t m_DeclarationId = 0;
    static constexpr uint64_t FvfDeclarationId(uint32_t fvf)
    {
        // Above every resource id: those count up from 1.
        return (uint64_t(1) << 63) | fvf;
    }
    // GetStageVersion's parts: each stage's own changes, and those of the
    // render states every stage's colour passes through. Both only grow,
    // from a start no other device takes. After the members the draws read,
    // where they move none of them.
    uint64_t m_StageVersions[kGfxMaxStages] = {};
    uint64_t m_StageOutputVersion = FirstStageVersion();
    static uint64_t FirstStageVersion();
    void ChangeEveryStage();
    // The window's area for WindowToBackBuffer and BackBufferToWindow, kept
    // while no window event came (the cursor is converted several times a
    // frame). Last, so that it moves none of the members a draw reads.
    mutable CGfxWindowMapping m_WindowMapping;
    // GetVertexStateVersion's count, which only grows from a start no other
    // device takes. After every other member, so that it moves none of
    // them, and apart from the stage output version: beside it, the two adds
    // of a render state's change would be made one wide add.
    uint64_t m_VertexStateVersion = FirstStageVersion();
};

} // namespace platform
