/*
 * Carries the renderer's device through start-up, frames, loss and recovery, and serves render
 * targets, captures, the hardware cursor and custom textures. Init creates the device and then its
 * resources; CheckDevice, which BeginFrame and Present both call, releases those resources when
 * the device is lost and rebuilds them after a reset. Drawing belongs between a successful
 * BeginFrame and EndFrame, with Present afterwards. The current target held by CD3DDevice decides
 * what clears, locks and captures act on. With a letterbox the picture sits centred in a larger
 * back buffer, and viewports and colour locks are shifted only while that buffer is the target.
 */
#include "render/D3DRasterizer.h"

#include "lighting/LightModulation.h"

#include "core/BaseOMThreadLock.h"
#include "core/GameClock.h"
#include "core/Settings.h"
#include "core/StringUtil.h"
#include "core/math/CameraView.h"
#include "core/math/Color.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "platform/DebugPrint.h"
#include "platform/Window.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxRedraw.h"
#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxSurfaceUtil.h"
#include "platform/gfx/GfxTexture.h"
#include "render/CustomTextureEntry.h"
#include "render/D3DDevice.h"
#include "render/DisplayModes.h"
#include "render/FixedTextureCache.h"
#include "render/PixelFormatDesc.h"
#include "render/RenderContext.h"
#include "render/RenderableSource.h"
#include "render/ShaderLinker.h"
#include "render/VertexBufferManager.h"
#include "render/VertexShaderManager.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

using platform::GfxRenderState;

namespace
{
// The most recently constructed rasterizer. The destructor clears it only if it still names the
// object being destroyed.
CD3DRasterizer* g_pD3DRasterizer = nullptr;

// Camera stamps are drawn from one count for all rasterizers, 64 bits wide
// so that none comes round again; 0 is never drawn, so it names no camera.
std::atomic<uint64_t> g_CameraStamps{0};

uint64_t NextCameraStamp()
{
    // fetch_add returns the count before the addition, so the first stamp is 1. Relaxed order is
    // enough because only uniqueness matters; no other data is published through the count.
    return g_CameraStamps.fetch_add(1, std::memory_order_relaxed) + 1;
}

constexpr uint32_t kCursorImmediateUpdate = 1;

platform::GfxMatrix ToGfxMatrix(const CMatrix4& matrix)
{
    platform::GfxMatrix out;
    // A plain byte copy, so both matrix types must keep their elements in the same order and with
    // the same element size.
    std::memcpy(out.m, matrix.m, sizeof(out.m));
    return out;
}

void TransposeMatrix4(CMatrix4& matrix)
{
    // Visits only the six pairs above the diagonal. Running c from 0 would swap each pair twice
    // and leave the matrix as it was.
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(matrix.m[r][c], matrix.m[c][r]);
}

// Holds the rasterizer lock (when there is one) for a scope.
class CRasterizerLockHolder
{
public:
    explicit CRasterizerLockHolder(CBaseOMThreadLock* lock) : m_pLock(lock)
    {
        if (m_pLock)
            m_pLock->Lock(true);
    }
    ~CRasterizerLockHolder()
    {
        if (m_pLock)
            m_pLock->Unlock();
    }
    // A copy would unlock a second time for a single Lock.
    CRasterizerLockHolder(const CRasterizerLockHolder&) = delete;
    CRasterizerLockHolder& operator=(const CRasterizerLockHolder&) = delete;

private:
    CBaseOMThreadLock* m_pLock;
};
} // namespace

// Describes a surface and, when asked, locks it. Callers judge a lock by m_Bits alone, and a
// failed lock does not touch that field, so the record must arrive with m_Bits null. The unlock
// methods null it for that reason, and LockCursorSurface clears its record first.
void FillLockedSurfaceInfo(CLockedSurfaceInfo& record, platform::CGfxSurface* surface, bool lock,
                           bool discard)
{
    if (!surface)
    {
        // Only the pointer is reset here; size, format and masks keep what the record held before.
        record.m_Bits = nullptr;
        return;
    }
    const platform::GfxFormat format = surface->GetFormat();
    const CPixelFormatDesc desc = DescribePixelFormat(format);
    record.m_Width = surface->GetWidth();
    record.m_Height = surface->GetHeight();
    record.m_Format = static_cast<uint32_t>(format);
    record.m_BytesPerPixel = desc.m_BytesPerPixel;
    record.m_RedMask = desc.m_RedMask;
    record.m_GreenMask = desc.m_GreenMask;
    record.m_BlueMask = desc.m_BlueMask;
    record.m_AlphaMask = desc.m_AlphaMask;
    record.m_BitCount = desc.GetBitCount();
    if (!lock)
    {
        record.m_Bits = nullptr;
        record.m_Pitch = 0;
        return;
    }
    platform::GfxLockedRect locked;
    if (!surface->LockRect(locked, nullptr, discard ? platform::kGfxLockDiscard : 0u))
    {
        // The record keeps whatever bits pointer it had.
        DebugPrintf("Error in surface lock!\n");
        return;
    }
    record.m_Bits = locked.Bits;
    record.m_Pitch = uint32_t(locked.Pitch);
}

CD3DRasterizer::CD3DRasterizer()
{
    g_pD3DRasterizer = this;
    m_pDevice = new CD3DDevice();
    m_pBufferManager = new CVertexBufferManager();
    m_pShaderManager = new CVertexShaderManager(this);
    m_pTextureCache = new CFixedTextureCache();
    m_WorldMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_ViewMatrix.SetIdentity();
    // Stamped at once, so even before the first SetCamera the value is not 0.
    m_CameraStamp = NextCameraStamp();
}

CD3DRasterizer::~CD3DRasterizer()
{
    // The frame is ended while everything its queued quads and lines need still exists.
    if (m_bInFrame)
        EndFrame();
    ReleaseDeviceResources();
    // Textures and surfaces go while their device is still there.
    delete m_pTextureCache;
    // Nulled because several methods, ReleaseDeviceResources among them, test this pointer before
    // using the cache.
    m_pTextureCache = nullptr;
    ReleaseCursorSurface();
    delete m_pShaderManager;
    m_pShaderManager = nullptr;
    UnloadShaderLinker();
    delete m_pBufferManager;
    m_pBufferManager = nullptr;
    delete m_pDevice;
    m_pDevice = nullptr;
    // A rasterizer constructed later may have taken the global over, and then it must stay.
    if (g_pD3DRasterizer == this)
        g_pD3DRasterizer = nullptr;
}

// Graphics failures at start-up end the program: there is nothing to show
// the game on. The program's entry ends it with this code.
bool CD3DRasterizer::FailInit(const char* caption, const char* text, int exitCode)
{
    DebugPrintf("CD3DRasterizer: %s: %s\n", caption, text);
    m_InitExitCode = exitCode;
    // Returned so that Init can log, set the exit code and leave in one statement.
    return false;
}

// ---------------------------------------------------------------------------
// Device creation

bool CD3DRasterizer::Init(platform::Window* window, CRenderOptions* renderOptions,
                          bool wantExtraTargets, bool acceptInexactMode,
                          const int32_t* requestedSize)
{
    ReleaseDeviceResources();
    // Called separately because ReleaseDeviceResources returns early, before the extra targets,
    // when there is no device.
    ReleaseExtraTargets();

    // The platform's graphics layer lists the machine's displays; none means
    // it has no video to run on.
    if (GetD3DAdapterCount() == 0)
        return FailInit("Could not create D3D",
                        "Could not create D3D, probably because DirectX runtimes need to be "
                        "updated from https://docs.mesa3d.org/",
                        0);

    CRenderOptions defaults;
    const CRenderOptions& options = renderOptions ? *renderOptions : defaults;
    const uint32_t adapter = ChooseAdapter(options.m_Adapter);
    char caption[501];
    // snprintf cuts the text to 500 characters and a terminator, so a long adapter name shortens
    // the caption instead of overrunning it.
    std::snprintf(caption, sizeof(caption), "Error Initializing Graphics for '%s'",
                  GetAdapterDescription(adapter).c_str());

    const bool fullScreen = options.m_bFullScreen != 0;
    platform::GfxDisplayMode mode;
    // Only full screen settles the sizes now. In a window they are read from the back buffer once
    // the device exists.
    if (fullScreen)
    {
        CDisplayModeChoice choice;
        if (!ChooseFullScreenMode(adapter, options.m_ColorDepth, options.m_Width, options.m_Height,
                                  requestedSize, acceptInexactMode, choice))
            return FailInit(caption, choice.m_pErrorText, -1);
        mode = choice.m_Mode;
        m_ScreenWidth = choice.m_ScreenWidth;
        m_ScreenHeight = choice.m_ScreenHeight;
        m_ContentWidth = choice.m_ContentWidth;
        m_ContentHeight = choice.m_ContentHeight;
        m_bLetterbox = choice.m_bLetterbox ? 1 : 0;
    }

    // The secondary statistics describe the texture cache made with the device.
    for (int i = 6; i < 10; ++i)
        m_FrameStats[i] = 0;

    std::string errorText;
    if (!m_pDevice->CreateDevice(window ? window->GetNativeHandle() : nullptr, fullScreen, mode,
                                 adapter, errorText))
    {
        DebugPrintf("Error in D3DRasterizer Init!\n");
        char text[2001];
        std::snprintf(text, sizeof(text),
                      "Error: %s\r\nMake sure Direct3D Hardware Acceleration is enabled! It may be "
                      "necessary to minimize or close other applications that are also using "
                      "Direct3D.",
                      errorText.c_str());
        return FailInit(caption, text, -1);
    }
    // The cache needs the new device before CreateDeviceResources asks it to build its textures.
    m_pTextureCache->Initialize(GetGfxDevice());

    if (!fullScreen)
    {
        // Cleared before DescribeBackBuffer. With a letterbox still set from an earlier
        // full-screen Init, the description would carry the old content size in place of the
        // window's.
        m_bLetterbox = 0;
        DescribeBackBuffer();
        m_ScreenWidth = m_ContentWidth = m_BackBufferInfo.m_Width;
        m_ScreenHeight = m_ContentHeight = m_BackBufferInfo.m_Height;
    }
    DebugPrintf("CD3DRasterizer: %s device %u x %u, picture %u x %u%s\n",
                fullScreen ? "full-screen" : "windowed", m_ScreenWidth, m_ScreenHeight,
                m_ContentWidth, m_ContentHeight, m_bLetterbox ? ", letterboxed" : "");

    platform::GfxCaps& caps = m_pDevice->m_Caps;
    // The low 16 bits hold the version, so 0xFFFF0000 means no pixel shaders. Many vertex
    // constants together with none of those is taken as a false report.
    if (caps.MaxVertexShaderConst > 196 && (caps.PixelShaderVersion & 0xFFFF) == 0)
    {
        DebugPrintf("D3D9Caps Suspicious Contant Value! Disabling Vertex Shaders!\n");
        // Changes our copy of the capabilities, not the device. CanUseHardwareVertexShaders reads
        // this copy, and 0 is below its minimum of 0x0101.
        caps.VertexShaderVersion = 0;
    }

    // Every device resource is made once, before the first frames; then the
    // swap chain is cleared and shown four times over so that no stale
    // picture appears, and the back buffer is left cleared.
    if (wantExtraTargets)
        CreateExtraTargets();
    CreateDeviceResources();
    for (int i = 0; i < 4; ++i)
    {
        Clear(true, true, 0xFF000000);
        Present();
    }
    Clear(true, true, 0xFF000000);

    m_pCurrentVertexBuffer = nullptr;
    m_pCurrentIndexBuffer = nullptr;
    if (!caps.TextureOpModulate4x)
    {
        DebugPrintf("CD3DRasterizer: Voodoo Light Modulate Hack Detected!\n");
        m_bPlainLightModulation = 1;
        ResetLightMultiplier();
    }
    if (const CSettings* settings = CSettings::GetActive())
        SetGamma(settings->m_RenderOptions.m_Gamma);
    SendZCompareFunction(kCompareLessEqual);
    m_BlendModeOverride = -1;
    m_bWorldMirrored = 0;
    return true;
}

bool CD3DRasterizer::CreateProbeDevice(platform::Window* window)
{
    // The cache lets go of the old device before CD3DDevice destroys it. Afterwards it is given
    // the new one, or null when creation failed.
    m_pTextureCache->Initialize(nullptr);
    const bool created = m_pDevice->CreateProbeDevice(window ? window->GetNativeHandle() : nullptr);
    m_pTextureCache->Initialize(GetGfxDevice());
    return created;
}

bool CD3DRasterizer::CreateExtraTargets()
{
    platform::CGfxDevice* device = GetGfxDevice();
    // Sized after the default target, not the current one, so the extra pair matches the back
    // buffer even while a texture is being drawn into.
    const CRenderTargetSetup& target = m_pDevice->m_DefaultTarget;
    // A probe device stops here, because it has no depth surface to copy the size and format from.
    if (!device || !target.m_pColor || !target.m_pDepth)
        return false;
    ReleaseExtraTargets();
    m_pExtraDepth = device->CreateDepthStencilSurface(
        target.m_pDepth->GetWidth(), target.m_pDepth->GetHeight(), target.m_pDepth->GetFormat());
    m_pExtraColor = device->CreateRenderTarget(
        target.m_pColor->GetWidth(), target.m_pColor->GetHeight(), target.m_pColor->GetFormat());
    // When only one of the two could be made it stays held, and ReleaseExtraTargets frees it
    // later.
    return m_pExtraDepth && m_pExtraColor;
}

void CD3DRasterizer::ReleaseExtraTargets()
{
    if (m_pExtraColor)
        m_pExtraColor->Release();
    if (m_pExtraDepth)
        m_pExtraDepth->Release();
    m_pExtraColor = m_pExtraDepth = nullptr;
}

uint64_t CD3DRasterizer::GetAvailableTextureMem() const
{
    const platform::CGfxDevice* device = GetGfxDevice();
    return device ? device->GetAvailableTextureMem() : 0;
}

// ---------------------------------------------------------------------------
// Device life

bool CD3DRasterizer::CheckDevice()
{
    platform::CGfxDevice* device = GetGfxDevice();
    if (!device)
        return false;
    // Tells whether the device can be drawn with now, and repairs it when it can be repaired. A
    // lost device gives false until it reports NotReset; then it is reset, its resources are
    // rebuilt and the answer is true.
    switch (device->TestCooperativeLevel())
    {
    case platform::GfxDeviceStatus::Ok:
        return true;
    case platform::GfxDeviceStatus::Lost:
        ReleaseDeviceResources();
        return false;
    case platform::GfxDeviceStatus::NotReset:
        // The resources must be gone before the reset. If the reset fails they stay released, and
        // the next call tries again.
        ReleaseDeviceResources();
        if (!m_pDevice->Reset())
            return false;
        CreateDeviceResources();
        return true;
    }
    return false;
}

void CD3DRasterizer::ReleaseDeviceResources()
{
    // Comes before the device test and before any release, because EndFrame still draws the queued
    // quads and lines.
    if (m_bInFrame)
        EndFrame();
    if (!HasDevice())
        return;
    // The current instance and the first material stage are unset before the buffers and textures
    // behind them are released.
    SetInstance(nullptr);
    SetMaterialStage(0, nullptr);
    // The locked surface is remembered as a bare pointer, so the lock has to end while the surface
    // still exists.
    if (m_pLockedColorSurface)
        UnlockBackBuffer();
    if (m_pLockedDepthSurface)
        UnlockDepthBuffer();
    ReleaseExtraTargets();
    m_DepthInfo.Clear();
    // Default-pool textures must go before a reset; the cursor comes back
    // when its owner draws it again, and until then the device shows none
    // rather than the image of the released surface.
    if (m_pTextureCache)
        m_pTextureCache->FlushFromHardware();
    if (m_pCursorSurface)
    {
        ReleaseCursorSurface();
        GetGfxDevice()->SetCursorProperties(0, 0, nullptr);
    }
    // Every source that had buffers gets new ones at the next frame start.
    m_pBufferManager->ReleaseAllBuffers(true);
    m_pBufferManager->ClearOutOfMemory();
    m_pShaderManager->ReleaseShaders(true);
    ReleaseDrawPools();
    m_PaletteStore.Clear();
    if (m_pTextureCache)
        DebugPrintf("Rasterizer: Memory Left After Release - %d\n",
                    int32_t(GetAvailableTextureMem()));
}

// Rebuilds what ReleaseDeviceResources took down, for a first start as well as after a reset.
// Without a device it does nothing.
void CD3DRasterizer::CreateDeviceResources()
{
    if (!HasDevice())
        return;
    DescribeBackBuffer();
    SetDefaultRenderStates();
    SetShaders(nullptr, nullptr, nullptr);
    if (m_pTextureCache)
        m_pTextureCache->EnsureBuilt();
    m_pBufferManager->CreateFormats();
    m_pShaderManager->Init();
    CreateDrawPools();
    // Shader 0 can only be asked for after the shader manager's Init, which is why the shaders
    // were set to null above and are set again here.
    SetShaders(m_pShaderManager->GetShader(0), nullptr, nullptr);
}

void CD3DRasterizer::PrepareMeshBatches(std::vector<CRenderableSource*>& sources)
{
    m_pBufferManager->PrepareMeshBatches(sources, *m_pShaderManager);
}

bool CD3DRasterizer::RequiresSoftwareRendering(CRenderableSource* source)
{
    // A source prepared without a shader has no buffers to draw from.
    return !source || CVertexBufferManager::NeedsMeshPreparation(source) || !source->GetShader();
}

void CD3DRasterizer::ReleaseMeshBatches(CRenderableSource* node)
{
    m_pBufferManager->ReleaseSource(node);
}

void CD3DRasterizer::RefreshMeshBatchSections(CRenderableSource* node,
                                              const std::vector<int32_t>& sections)
{
    m_pBufferManager->UpdateSectionBuffers(node, sections);
}

// Rebuilds what hangs on the device while the device itself stays. The result is 0 in every case,
// so it says nothing about success.
uint32_t CD3DRasterizer::RecreateDeviceResources()
{
    ReleaseDeviceResources();
    CreateDeviceResources();
    return 0;
}

void CD3DRasterizer::ClearAndPresent()
{
    if (CheckDevice())
        return;
    if (HasDevice() && BeginFrame())
    {
        Clear(true, true, 0x00000000);
        EndFrame();
        Present();
    }
}

// ---------------------------------------------------------------------------
// Frames and the back buffer

void CD3DRasterizer::DescribeBackBuffer()
{
    // Bits and pitch belong to a lock; a description without one has none.
    FillLockedSurfaceInfo(m_BackBufferInfo, m_pDevice->m_CurrentTarget.m_pColor, false, false);
    // The record describes whatever is being drawn into. A texture keeps its true size; the back
    // buffer is reported with the picture's size.
    if (IsOnBackBuffer())
        AdjustLockedSurfaceForLetterbox(m_BackBufferInfo);
}

bool CD3DRasterizer::IsOnBackBuffer() const
{
    // Compares surface pointers. Without a device both are null and this says true, so callers
    // that go on to use the device test for it themselves.
    return m_pDevice->m_CurrentTarget.m_pColor == m_pDevice->m_DefaultTarget.m_pColor;
}

void CD3DRasterizer::AdjustLockedSurfaceForLetterbox(CLockedSurfaceInfo& record) const
{
    if (!m_bLetterbox)
        return;
    // With a 1280 x 1024 screen and a 1280 x 960 picture, horizontal is 0 and vertical is 32. At a
    // pitch of 5120 bytes the pointer moves 163840 bytes, to the picture's first row.
    const float horizontal = (float(m_ScreenWidth) - float(m_ContentWidth)) * 0.5f;
    const float vertical = (float(m_ScreenHeight) - float(m_ContentHeight)) * 0.5f;
    // A mere description has no pointer to move; only its size changes.
    if (record.m_Bits)
    {
        const auto offset = static_cast<intptr_t>(horizontal * float(record.m_BytesPerPixel) +
                                                  vertical * float(record.m_Pitch));
        record.m_Bits = static_cast<uint8_t*>(record.m_Bits) + offset;
    }
    record.m_Width = m_ContentWidth;
    record.m_Height = m_ContentHeight;
}

CLockedSurfaceInfo* CD3DRasterizer::GetLockedSurfaceInfo()
{
    return HasDevice() ? &m_BackBufferInfo : nullptr;
}

CLockedSurfaceInfo* CD3DRasterizer::LockBackBuffer()
{
    if (!HasDevice())
        return nullptr;
    platform::CGfxSurface* surface = m_pDevice->m_CurrentTarget.m_pColor;
    if (m_pLockedColorSurface)
        return nullptr; // one lock at a time
    FillLockedSurfaceInfo(m_BackBufferInfo, surface, true, false);
    // The pointer was null before the attempt, so null here means that there was no surface or
    // that the lock failed.
    if (!m_BackBufferInfo.m_Bits)
        return nullptr;
    // Remembered only after success, and used by the unlock in place of the current target, which
    // may be another one by then.
    m_pLockedColorSurface = surface;
    m_LockedSurface = &m_BackBufferInfo;
    // Shifted after the test above. The shift is never undone, since unlocking goes through the
    // surface and not through this pointer.
    if (IsOnBackBuffer())
        AdjustLockedSurfaceForLetterbox(m_BackBufferInfo);
    return &m_BackBufferInfo;
}

void CD3DRasterizer::UnlockBackBuffer()
{
    // The lock's copy of the pixels goes back to the surface it came from.
    if (m_pLockedColorSurface && !m_pLockedColorSurface->UnlockRect())
        DebugPrintf("CD3DRasterizer: Error in surface unlock!\n");
    // Clears the record even when nothing was locked or the unlock failed, so the next lock
    // attempt starts from a null pointer.
    m_pLockedColorSurface = nullptr;
    m_BackBufferInfo.m_Bits = nullptr;
    m_BackBufferInfo.m_Pitch = 0;
    // The shared pointer is dropped only if it names this record; another surface's record stays
    // in place.
    if (m_LockedSurface == &m_BackBufferInfo)
        m_LockedSurface = nullptr;
}

CLockedSurfaceInfo* CD3DRasterizer::LockDepthBuffer()
{
    if (!HasDevice() || m_pLockedDepthSurface)
        return nullptr;
    platform::CGfxSurface* surface = m_pDevice->m_CurrentTarget.m_pDepth;
    // A target without a depth surface passes null here, which leaves m_Bits null and makes this
    // method return null. Unlike the colour lock, the result is not shifted for the letterbox: it
    // starts at the depth surface's own corner.
    FillLockedSurfaceInfo(m_DepthInfo, surface, true, false);
    if (!m_DepthInfo.m_Bits)
        return nullptr;
    m_pLockedDepthSurface = surface;
    return &m_DepthInfo;
}

void CD3DRasterizer::UnlockDepthBuffer()
{
    if (m_pLockedDepthSurface && !m_pLockedDepthSurface->UnlockRect())
        DebugPrintf("CD3DRasterizer: Error in surface unlock!\n");
    m_pLockedDepthSurface = nullptr;
    m_DepthInfo.m_Bits = nullptr;
    m_DepthInfo.m_Pitch = 0;
}

int32_t* CD3DRasterizer::ScreenToViewport(int32_t result[2], const int32_t point[2], bool toContent)
{
    if (!m_bLetterbox)
        return CRasterizerInterface::ScreenToViewport(result, point, toContent);
    const int32_t x = (int32_t(m_ScreenWidth) - int32_t(m_ContentWidth)) / 2;
    const int32_t y = (int32_t(m_ScreenHeight) - int32_t(m_ContentHeight)) / 2;
    result[0] = toContent ? point[0] - x : point[0] + x;
    result[1] = toContent ? point[1] - y : point[1] + y;
    return result;
}

void CD3DRasterizer::WindowToDisplay(float& x, float& y, bool toDisplay)
{
    const platform::CGfxDevice* device = GetGfxDevice();
    // Without a device the caller's coordinates stay as they were.
    if (!device)
        return;
    if (toDisplay)
        device->WindowToBackBuffer(x, y);
    else
        device->BackBufferToWindow(x, y);
}

const CBox* CD3DRasterizer::LetterboxViewport(const CBox* box)
{
    // The caller's own box comes back when there is nothing to shift, null included, which
    // CD3DDevice::SetViewport takes as the whole target.
    if (!m_bLetterbox || !HasDevice() || !IsOnBackBuffer())
        return box;
    // Half the difference, kept fractional: an odd difference still leaves
    // a viewport of the picture's size.
    const float h = (float(m_ScreenWidth) - float(m_ContentWidth)) * 0.5f;
    const float v = (float(m_ScreenHeight) - float(m_ContentHeight)) * 0.5f;
    if (!box)
    {
        m_LetterboxBox.min = {h, v, 0.0f};
        m_LetterboxBox.max = {float(m_ScreenWidth) - h, float(m_ScreenHeight) - v, 1.0f};
    }
    else
    {
        m_LetterboxBox.min = {h + box->min.x, v + box->min.y, box->min.z};
        // Built from the shifted minimum, so min must be set first. The size and depth range of
        // the caller's box are kept.
        m_LetterboxBox.max = m_LetterboxBox.min + box->GetExtent();
    }
    // Points to a member that the next call overwrites, so the result has to be used at once.
    return &m_LetterboxBox;
}

void CD3DRasterizer::SetViewport(const CBox* viewport)
{
    if (HasDevice())
        m_pDevice->SetViewport(LetterboxViewport(viewport));
}

void CD3DRasterizer::SetCamera(const CCameraView* camera, const CBox* viewport)
{
    platform::CGfxDevice* device = GetGfxDevice();
    if (!device || !camera)
        return;
    SetViewport(viewport);
    // Only the pointer is kept, so the camera must outlive its use in the frame. EndFrame sets it
    // back to null.
    m_pCamera = camera;
    const CMatrix4 projection = camera->GetProjectionMatrix();
    // A camera set again where it was keeps the view it had.
    bool viewChanged = false;
    // The flag covers the first call, when m_ViewMatrixOf holds no transform to compare with.
    // Afterwards equal bytes spare the work of building the view again.
    if (!m_bViewMatrixKept || std::memcmp(&m_ViewMatrixOf, &camera->m_XForm, sizeof(CXForm)) != 0)
    {
        CMatrix4 view;
        camera->m_XForm.GetViewMatrix4(view);
        // Compared before the old matrix is overwritten. Two different transforms may still give
        // the same view, and then the stamp need not change.
        viewChanged = std::memcmp(&view, &m_ViewMatrix, sizeof(view)) != 0;
        m_ViewMatrix = view;
        m_ViewMatrixOf = camera->m_XForm;
        m_bViewMatrixKept = 1;
        // The handedness, like the view, follows from the transform alone.
        m_bCameraMirrored = camera->m_XForm.IsMirrored() ? 1 : 0;
        // Camera-space reflection vectors turn back into world space for
        // cube maps: the view's rotation, transposed, made with the view.
        m_ViewRotation = m_ViewMatrix;
        // The last row holds the translation. Left in place, it would be moved into the last
        // column by the transpose; without it, the transpose of a pure rotation is its inverse.
        m_ViewRotation.m[3][0] = m_ViewRotation.m[3][1] = m_ViewRotation.m[3][2] = 0.0f;
        TransposeMatrix4(m_ViewRotation);
    }
    // Compared by their bytes: equal bytes make equal products.
    if (viewChanged || std::memcmp(&projection, &m_ProjectionMatrix, sizeof(projection)) != 0)
        m_CameraStamp = NextCameraStamp();
    // Zero and minus zero differ in their bytes, so the test above may give a new stamp to an
    // equal camera, but it never keeps an old stamp for a changed one.
    m_ProjectionMatrix = projection;
    // The matrices are sent on every call, even when the stamp stayed the same.
    device->SetTransform(platform::GfxTransform::Projection, ToGfxMatrix(m_ProjectionMatrix));
    device->SetTransform(platform::GfxTransform::View, ToGfxMatrix(m_ViewMatrix));
    device->SetTransform(platform::GfxTransform::Texture1, ToGfxMatrix(m_ViewRotation));
    device->SetTransform(platform::GfxTransform::Texture2, ToGfxMatrix(m_ViewRotation));
}

platform::CGfxSurface* CD3DRasterizer::FindDepthSurfaceFor(platform::CGfxSurface* surface) const
{
    // The cache is asked by width alone; the target's height plays no part here. The result is the
    // cache's own, and SwitchRenderTarget does not release it.
    return surface && m_pTextureCache ? m_pTextureCache->GetDepthSurfaceForSize(surface->GetWidth())
                                      : nullptr;
}

// Chooses between three targets: the material's texture, a face of a cube texture, or the back
// buffer. A material wins over the cube arguments, and an index of -1 or a face outside 0 to 5
// means the back buffer. The exits with false come before the target is changed, so drawing stays
// where it was, though a colour lock has already been ended.
bool CD3DRasterizer::SwitchRenderTarget(CMaterial* targetMaterial, int32_t cubeIndex,
                                        int32_t cubeFace, bool wantDepth, CMaterial* depthMaterial)
{
    if (!HasDevice())
        return false;
    if (m_pLockedColorSurface)
        UnlockBackBuffer(); // a lock never outlives its target

    CTextureBitmap* bitmap = targetMaterial ? targetMaterial->GetTextureBitmap() : nullptr;
    if (targetMaterial && !(bitmap && bitmap->GetTextureLink()))
    {
        // A target that was never made a texture is not the back buffer.
        DebugPrintf("No D3D Texture!\n");
        return false;
    }
    if (targetMaterial)
    {
        platform::CGfxTexture* texture = m_pTextureCache->GetTextureForBitmap(bitmap);
        if (!texture)
        {
            DebugPrintf("No D3D Texture!\n");
            return false;
        }
        // Returns a counted reference, so each way out of this branch from here on has to release
        // it.
        platform::CGfxSurface* color = texture->GetSurfaceLevel(0);
        if (!color)
        {
            DebugPrintf("No Texture Surface!\n");
            return false;
        }
        platform::CGfxSurface* depth = nullptr;
        platform::CGfxSurface* depthTextureSurface = nullptr;
        platform::CGfxTexture* depthTexture = nullptr;
        // wantDepth takes precedence over depthMaterial. A depth surface that cannot be found is
        // only logged, and the target is then set without one.
        if (wantDepth)
        {
            depth = FindDepthSurfaceFor(color);
            if (!depth)
                DebugPrintf("CD3DRasterizer::SwitchRenderTarget:\tNo Z Buffer!\n");
        }
        else if (depthMaterial)
        {
            CTextureBitmap* depthBitmap = depthMaterial->GetTextureBitmap();
            depthTexture = m_pTextureCache->GetTextureForBitmap(depthBitmap);
            // Kept apart from depth because this reference is ours to release, while the one from
            // FindDepthSurfaceFor is not.
            depthTextureSurface = depthTexture ? depthTexture->GetSurfaceLevel(0) : nullptr;
            if (!depthTextureSurface)
                DebugPrintf("No Depth Texture Surface!\n");
            depth = depthTextureSurface;
        }
        auto* entry = dynamic_cast<CCustomTextureEntry*>(bitmap->GetTextureLink());
        // Only a custom entry can be refused as a target. A bitmap linked to another kind of
        // texture is logged and drawn into all the same.
        if (entry)
        {
            entry->m_bContentsValid = 1;
            if (!entry->m_bRenderTarget)
            {
                DebugPrintf("Not A Render Target!\n");
                color->Release();
                if (depthTextureSurface)
                    depthTextureSurface->Release();
                return false;
            }
        }
        else
            DebugPrintf("Not A Custom Texture!\n");
        if (depthMaterial && depthMaterial->GetTextureBitmap())
            if (auto* depthEntry = dynamic_cast<CCustomTextureEntry*>(
                    depthMaterial->GetTextureBitmap()->GetTextureLink()))
                depthEntry->m_bContentsValid = 1;

        CRenderTargetSetup setup;
        setup.m_pColor = color;
        setup.m_pDepth = depth;
        // The viewport covers the whole texture, so no viewport of the previous target carries
        // over.
        setup.m_Viewport.Width = color->GetWidth();
        setup.m_Viewport.Height = color->GetHeight();
        setup.m_pTargetTexture = texture;
        setup.m_pDepthTexture = depthTexture;
        m_pDevice->SetRenderTarget(setup);
        // The texture keeps its levels alive while it is the target.
        color->Release();
        if (depthTextureSurface)
            depthTextureSurface->Release();
    }
    else if (cubeIndex == -1 || cubeFace > 5 || cubeFace < 0)
        m_pDevice->RestoreBackBuffer();
    else
    {
        CCustomTextureEntry* entry = m_pTextureCache->GetCustomEntry(cubeIndex);
        // The index may name an ordinary custom texture, which has no faces to draw into.
        if (!entry || !entry->m_bCube)
            return false;
        platform::CGfxTexture* texture = entry->GetTexture(m_pTextureCache);
        if (!texture)
        {
            DebugPrintf("No Cube Map!\n");
            return false;
        }
        entry->m_bContentsValid = 1;
        platform::CGfxSurface* color =
            texture->GetCubeMapSurface(platform::GfxCubeFace(cubeFace), 0);
        if (!color)
        {
            DebugPrintf("No Cubemap Surface!\n");
            return false;
        }
        CRenderTargetSetup setup;
        setup.m_pColor = color;
        setup.m_pDepth = FindDepthSurfaceFor(color);
        setup.m_Viewport.Width = color->GetWidth();
        setup.m_Viewport.Height = color->GetHeight();
        setup.m_pTargetTexture = texture;
        m_pDevice->SetRenderTarget(setup);
        color->Release();
    }

    // The new target decides the depth test; the cache follows, so a later
    // request for the old function is sent rather than skipped.
    SendZCompareFunction(m_pDevice->m_CurrentTarget.m_pDepth ? kCompareLessEqual : kCompareAlways);
    // After the switch the record must describe the new target, since GetLockedSurfaceInfo hands
    // it out without a lock.
    DescribeBackBuffer();
    return true;
}

bool CD3DRasterizer::BeginFrame()
{
    // Counts attempts: the number goes up even when the device turns out to be unusable.
    ++m_FrameCount;
    if (CRenderContext* context = GetCurrentRenderContext())
        m_WorldFrameStamp = context->m_PassCounter;
    // Comes before any state is sent, because it may reset the device and rebuild its resources.
    if (!CheckDevice())
        return false;
    m_pBufferManager->FlushPendingBuffers();
    SetShaders(nullptr, nullptr, nullptr);
    ClearStageRecords();
    SendRenderState(GfxRenderState::Lighting, 1);
    SendRenderState(GfxRenderState::SpecularEnable, 0);
    SetupFixedFunctionLights(nullptr, 512);
    // With a game clock the cache's frames are stamped in milliseconds: a game time of 12.5
    // seconds gives 12500. Without one the cache advances by itself.
    if (HasGameClock())
        m_pTextureCache->NewFrame(int64_t(GetCurrentGameTime() * 1000.0));
    else
        m_pTextureCache->NextFrame();
    // If the scene cannot begin the flag stays 0, and the EndFrame that follows does nothing.
    // Callers must not draw when this method returns false.
    m_bInFrame = GetGfxDevice()->BeginScene() ? 1 : 0;
    MarkIndexPoolsForDiscard();
    return m_bInFrame != 0;
}

void CD3DRasterizer::EndFrame()
{
    if (!m_bInFrame)
        return;
    // Quads and lines are queued during the frame and have to reach the device before EndScene.
    FlushQuads();
    FlushLines();
    m_pCamera = nullptr;
    if (platform::CGfxDevice* device = GetGfxDevice())
        device->EndScene();
    m_bInFrame = 0;
}

void CD3DRasterizer::Clear(bool depth, bool target, uint32_t color)
{
    platform::CGfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    uint32_t flags =
        (depth ? platform::kGfxClearZBuffer : 0) | (target ? platform::kGfxClearTarget : 0);
    if (IsOnBackBuffer())
    {
        // Present sets the count back to 0, and only back buffer clears raise it. Clearing a
        // texture first therefore does not use up the one clear that reaches the bars.
        if (m_ClearCount == 0 && m_bLetterbox)
        {
            // The first clear after a present also clears the bars around
            // the picture.
            const platform::GfxViewport saved = device->GetViewport();
            platform::GfxViewport whole = saved;
            whole.X = whole.Y = 0;
            whole.Width = m_pDevice->m_DefaultTarget.m_pColor->GetWidth();
            whole.Height = m_pDevice->m_DefaultTarget.m_pColor->GetHeight();
            device->SetViewport(whole);
            // The target flag is forced, so even a first clear that asks for depth alone paints
            // the whole buffer, picture and bars, in this colour.
            device->Clear(0, nullptr, flags | platform::kGfxClearTarget, color, 1.0f, 0);
            // The wider viewport was set on the device directly, so the copy in CD3DDevice still
            // matches once the old one is back.
            device->SetViewport(saved);
            ++m_ClearCount;
            return;
        }
        ++m_ClearCount;
    }
    if (flags)
        device->Clear(0, nullptr, flags, color, 1.0f, 0);
}

void CD3DRasterizer::SetCaptureFileName(const char* fileName)
{
    // The file is written by the next Present. A null or empty name withdraws the request.
    m_CaptureFileName = fileName ? fileName : "";
}

bool CD3DRasterizer::SaveCapture(const std::string& fileName)
{
    const platform::GfxImageFileFormat format = FindSubstringNoCase(fileName.c_str(), ".dds")
                                                    ? platform::GfxImageFileFormat::Dds
                                                    : platform::GfxImageFileFormat::Bmp;
    platform::CGfxSurface* surface = m_pDevice->m_CurrentTarget.m_pColor;
    if (!surface || !platform::GfxSaveSurfaceToFile(fileName, format, surface, nullptr, nullptr))
    {
        DebugPrintf("CD3DRasterizer: could not save the frame to %s\n", fileName.c_str());
        return false;
    }
    return true;
}

void CD3DRasterizer::KeepCapture()
{
    // An empty frame means that there is no capture, which is how TakeCapturedFrame sees it. The
    // old picture therefore goes first, and a failed read clears again.
    m_CapturedFrame.clear();
    platform::CGfxSurface* surface = m_pDevice->m_CurrentTarget.m_pColor;
    if (!surface || !platform::GfxReadSurfaceColors(surface, nullptr, nullptr, m_CapturedSize[0],
                                                    m_CapturedSize[1], m_CapturedFrame))
    {
        m_CapturedFrame.clear();
        DebugPrintf("CD3DRasterizer: could not read the frame back\n");
        return;
    }
    // Makes each pixel opaque whatever alpha the target held: 0x00336699 becomes 0xFF336699.
    for (uint32_t& color : m_CapturedFrame)
        color |= 0xFF000000u;
}

bool CD3DRasterizer::TakeCapturedFrame(uint32_t& width, uint32_t& height,
                                       std::vector<uint32_t>& argb)
{
    // Also withdraws a request that no Present has served yet, even when this call returns false.
    m_bCaptureToMemory = 0;
    if (m_CapturedFrame.empty())
        return false;
    width = m_CapturedSize[0];
    height = m_CapturedSize[1];
    argb = std::move(m_CapturedFrame);
    // A vector that was moved from has no guaranteed content. Clearing it makes sure that the same
    // frame is not handed out twice.
    m_CapturedFrame.clear();
    return true;
}

bool CD3DRasterizer::Present()
{
    // Captures read the current target before it is presented, as its pixels need not survive a
    // present.
    if (!m_CaptureFileName.empty())
    {
        if (HasDevice())
            SaveCapture(m_CaptureFileName);
        // Cleared whether or not the file was written, so one request gives one attempt.
        m_CaptureFileName.clear();
    }
    if (m_bCaptureToMemory)
    {
        if (HasDevice())
            KeepCapture();
        m_bCaptureToMemory = 0;
    }
    // Entries 6 to 9 are left alone here; Init sets those to 0.
    for (int i = 0; i < 6; ++i)
        m_FrameStats[i] = 0;
    m_ClearCount = 0;
    // Set to false first, so that each early return below makes GetLastFrameChange answer -1.
    m_bLastPresentShown = false;
    if (!CheckDevice())
        return false;
    if (!m_pDevice->Present())
        return false;
    ++m_PresentCount;
    m_bLastPresentShown = true;
    return true;
}

float CD3DRasterizer::GetLastFrameChange()
{
    const platform::CGfxDevice* device = GetGfxDevice();
    // The share of the back buffer that the last present redrew, from 0 to 1, or -1 when it is not
    // known: nothing was shown, or the device does not limit itself to changes.
    if (!m_bLastPresentShown || !device || !device->IsRedrawingChangesOnly())
        return -1.0f;
    const platform::GfxPresentParams& params = device->GetPresentParams();
    const platform::GfxRect& redrawn = device->GetLastRedrawnRect();
    if (params.BackBufferWidth == 0 || params.BackBufferHeight == 0)
        return -1.0f;
    // Nothing redrawn is a real answer, 0, and differs from the unknown -1.
    if (platform::GfxRectEmpty(redrawn))
        return 0.0f;
    // Computed in double so that large areas cannot overflow an integer. A 64 x 48 rectangle on
    // 640 x 480 is 3072 / 307200, or 0.01.
    const double area = double(redrawn.Right - redrawn.Left) * double(redrawn.Bottom - redrawn.Top);
    const double whole = double(params.BackBufferWidth) * double(params.BackBufferHeight);
    return float(std::min(1.0, area / whole));
}

// ---------------------------------------------------------------------------
// Hardware cursor

bool CD3DRasterizer::LockCursorSurface(uint32_t size, CLockedSurfaceInfo& record)
{
    // FillLockedSurfaceInfo leaves m_Bits as it was on a failed lock, so the test at the end needs
    // it cleared here.
    record.Clear();
    platform::CGfxDevice* device = GetGfxDevice();
    // The surface is kept between calls and replaced only when the requested size differs in
    // either direction.
    if (m_pCursorSurface &&
        (m_pCursorSurface->GetWidth() != size || m_pCursorSurface->GetHeight() != size))
        ReleaseCursorSurface();
    if (!m_pCursorSurface && device)
        m_pCursorSurface = device->CreateOffscreenPlainSurface(
            size, size, platform::GfxFormat::A8R8G8B8, platform::GfxPool::Scratch);
    if (!m_pCursorSurface)
        return false;
    FillLockedSurfaceInfo(record, m_pCursorSurface, true, false);
    // On success the surface stays locked for the caller to draw the image; SetCursorHotSpot
    // unlocks it and hands it to the device.
    return record.m_Bits != nullptr;
}

void CD3DRasterizer::SetCursorHotSpot(int32_t x, int32_t y)
{
    platform::CGfxDevice* device = GetGfxDevice();
    // Ends the lock from LockCursorSurface before the device is given the image.
    if (m_pCursorSurface && m_pCursorSurface->IsLocked())
        m_pCursorSurface->UnlockRect();
    // Remembered so that RestoreCursor can hand over the same image with the same hot spot.
    m_CursorHotSpot[0] = x;
    m_CursorHotSpot[1] = y;
    if (device && !device->SetCursorProperties(uint32_t(x), uint32_t(y), m_pCursorSurface))
        DebugPrintf("CD3DRasterizer: SetCursorProperties failed\n");
}

void CD3DRasterizer::RestoreCursor()
{
    platform::CGfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    // After ReleaseDeviceResources there is no image until the owner draws one, so the device is
    // told to show none.
    if (!m_pCursorSurface)
    {
        device->SetCursorProperties(0, 0, nullptr);
        return;
    }
    if (!device->SetCursorProperties(uint32_t(m_CursorHotSpot[0]), uint32_t(m_CursorHotSpot[1]),
                                     m_pCursorSurface))
        DebugPrintf("CD3DRasterizer: SetCursorProperties failed\n");
}

void CD3DRasterizer::SetCursorPosition(int32_t x, int32_t y, bool immediate)
{
    if (platform::CGfxDevice* device = GetGfxDevice())
        device->SetCursorPosition(x, y, immediate ? kCursorImmediateUpdate : 0u);
}

void CD3DRasterizer::ReleaseCursorSurface()
{
    if (!m_pCursorSurface)
        return;
    if (m_pCursorSurface->IsLocked())
        m_pCursorSurface->UnlockRect();
    m_pCursorSurface->Release();
    m_pCursorSurface = nullptr;
}

void CD3DRasterizer::ShowCursor(bool show)
{
    if (platform::CGfxDevice* device = GetGfxDevice())
        device->ShowCursor(show);
}

bool CD3DRasterizer::IsWindowed()
{
    return !m_pDevice->IsFullScreen();
}

// ---------------------------------------------------------------------------
// Custom textures

int32_t CD3DRasterizer::CreateCustomTexture(CTextureBitmap* bitmap, uint32_t format, uint32_t width,
                                            uint32_t height, uint32_t depth, bool renderTarget,
                                            bool mipMapped, bool lockable, bool cube, bool managed)
{
    if (!m_pTextureCache)
        return -1;
    if (bitmap)
    {
        // A bitmap that already has a custom entry gets that entry's index back, and the requested
        // format, size and flags are then ignored.
        if (auto* entry = dynamic_cast<CCustomTextureEntry*>(bitmap->GetTextureLink()))
            return entry->m_Index;
        // A link of another kind is released to make room for the custom entry attached below.
        if (CDDTexture* other = bitmap->GetTextureLink())
            other->Release();
    }
    // Held until the method returns, so creating the entry and attaching the bitmap happen under
    // one lock.
    CRasterizerLockHolder hold(GetLock());
    const int32_t index = m_pTextureCache->CreateCustomTextureEntry(
        platform::GfxFormat(format), this, width, height, depth, renderTarget, mipMapped, lockable,
        cube, managed);
    if (index >= 0 && bitmap)
        m_pTextureCache->AttachBitmapToEntry(bitmap, index);
    return index;
}

int32_t CD3DRasterizer::CreateCustomTextureWithFormats(
    CTextureBitmap* bitmap, std::vector<uint32_t> formats, uint32_t width, uint32_t height,
    uint32_t depth, bool renderTarget, bool mipMapped, bool lockable, bool cube, bool managed)
{
    return CreateEntryWithFormats(bitmap, formats, width, height, depth, renderTarget, mipMapped,
                                  lockable, cube, managed);
}

int32_t CD3DRasterizer::CreateEntryWithFormats(CBitmapBase* bitmap,
                                               const std::vector<uint32_t>& formats, uint32_t width,
                                               uint32_t height, uint32_t depth, bool renderTarget,
                                               bool mipMapped, bool lockable, bool cube,
                                               bool managed)
{
    if (!m_pTextureCache)
        return -1;
    CRasterizerLockHolder hold(GetLock());
    // The formats are tried in the caller's order and the first that yields an entry wins. An
    // empty list falls through to -1.
    for (uint32_t format : formats)
    {
        const int32_t index = m_pTextureCache->CreateCustomTextureEntry(
            platform::GfxFormat(format), this, width, height, depth, renderTarget, mipMapped,
            lockable, cube, managed);
        if (index < 0)
            continue;
        if (bitmap)
            m_pTextureCache->AttachBitmapToEntry(bitmap, index);
        return index;
    }
    return -1;
}

uint32_t CD3DRasterizer::GetTextureCacheFrame()
{
    // Only the low 32 bits of the stamp are returned.
    return uint32_t(m_pTextureCache->GetCurrentStamp());
}

void CD3DRasterizer::ReleaseCustomTexture(int32_t index)
{
    if (index != -1 && m_pTextureCache)
        m_pTextureCache->ReleaseCustomTexture(index);
}

uint32_t CD3DRasterizer::GetCustomTextureInfo(int32_t index)
{
    // Without a cache the answer is 2, the value GetTextureState gives for a bitmap that has no
    // texture.
    return m_pTextureCache ? m_pTextureCache->GetCustomTextureState(index) : 2;
}

uint32_t CD3DRasterizer::GetTextureState(CTextureBitmap* bitmap)
{
    auto* entry = bitmap ? dynamic_cast<CCustomTextureEntry*>(bitmap->GetTextureLink()) : nullptr;
    if (!entry || !entry->m_pTexture)
        return 2;
    // 0 means that the contents are valid, which SwitchRenderTarget records when it picks the
    // texture as a target. 1 means that the texture exists but has not been marked so.
    return entry->m_bContentsValid ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Capabilities

bool CD3DRasterizer::GetCapability(int32_t index)
{
    // Reads the stored copy, so a correction made by Init shows here as well.
    const platform::GfxCaps& caps = m_pDevice->m_Caps;
    switch (index)
    {
    case 0:
        return HasHardwareTransform();
    case 1:
        return caps.CubeTextures;
    case 2:
        return caps.VolumeTextures;
    case 3:
    case 12:
        return CanUseHardwareVertexShaders();
    case 4:
        // The mask drops the high half of the version word: 0xFFFF0101 becomes 0x0101, which is
        // version 1.1, the lowest accepted.
        return (caps.PixelShaderVersion & 0xFFFF) >= 0x0101;
    case 5:
        return caps.ColorWriteEnable;
    case 6:
        return caps.MaxUserClipPlanes > 0;
    case 8:
    case 10:
        return true;
    case 13: // an effect library is installed
        return m_pShaderManager && m_pShaderManager->GetEffectLibrary();
    default:
        return false;
    }
}

uint32_t CD3DRasterizer::GetCapsValue()
{
    return m_pDevice->m_Caps.MaxSimultaneousTextures;
}

bool CD3DRasterizer::HasHardwareTransform()
{
    // Forced software overrides whatever the device can do, here and in
    // CanUseHardwareVertexShaders.
    return !m_bForceSoftware && m_pDevice->m_Caps.HardwareTransformAndLight;
}

bool CD3DRasterizer::CanUseHardwareVertexShaders()
{
    return !m_bForceSoftware && (m_pDevice->m_Caps.VertexShaderVersion & 0xFFFF) >= 0x0101;
}

// ---------------------------------------------------------------------------

// On the draw road: marked hot, as CONTRIBUTING.md's benchmark notes say.
[[gnu::hot]] CD3DRasterizer* GetD3DRasterizer()
{
    return g_pD3DRasterizer;
}

platform::CGfxDevice* GetD3DDevice()
{
    // Null both before a rasterizer exists and while the rasterizer has no device, so one test
    // covers both for the caller.
    return g_pD3DRasterizer ? g_pD3DRasterizer->GetGfxDevice() : nullptr;
}
