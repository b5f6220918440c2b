/*
 * Creates and resets the graphics device and keeps two target descriptions beside it: the default
 * one, which owns references to its surfaces, and the current one, for which no reference is
 * counted here. Both creation calls and Reset end in ReadDefaultTarget, which asks the device for
 * its back buffer, depth surface and viewport and makes them current. Those references are dropped
 * before the device is reset or destroyed. Drawing elsewhere starts with SetRenderTarget and ends
 * with RestoreBackBuffer, and the back buffer's viewport waits in the default target meanwhile.
 */
#include "render/D3DDevice.h"

#include "core/math/Box.h"

#include "platform/DebugPrint.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxDisplayModeSource.h"
#include "platform/gfx/GfxFormat.h"
#include "platform/gfx/GfxProgramBinary.h"
#include "platform/gfx/GfxSurface.h"
#include "render/PixelFormatDesc.h"

using platform::GfxFormat;

namespace
{
void ReleaseSurface(platform::CGfxSurface*& surface)
{
    if (surface)
        surface->Release();
    // Nulling the caller's pointer lets ReleaseDefaultTarget run twice in a row, as it does when
    // Reset calls it and then ReadDefaultTarget calls it again.
    surface = nullptr;
}
} // namespace

void GetDepthFormatOrder(GfxFormat displayFormat, std::vector<GfxFormat>& formats)
{
    static const GfxFormat kShallow[] = {GfxFormat::D16, GfxFormat::D16Lockable, GfxFormat::D15S1};
    static const GfxFormat kDeep[] = {GfxFormat::D32, GfxFormat::D24X8, GfxFormat::D24S8,
                                      GfxFormat::D24X4S4};
    formats.clear();
    // Both groups are listed either way, so this only sets the preference: a 2-byte display format
    // still reaches D32, as its fourth choice.
    const bool deepFirst = DescribePixelFormat(displayFormat).m_BytesPerPixel > 2;
    if (deepFirst)
        formats.insert(formats.end(), std::begin(kDeep), std::end(kDeep));
    formats.insert(formats.end(), std::begin(kShallow), std::end(kShallow));
    if (!deepFirst)
        formats.insert(formats.end(), std::begin(kDeep), std::end(kDeep));
}

GfxFormat ChooseDepthFormat(GfxFormat displayFormat)
{
    std::vector<GfxFormat> formats;
    GetDepthFormatOrder(displayFormat, formats);
    for (GfxFormat format : formats)
    {
        // A format has to pass both tests: it must exist as a depth-stencil surface at all, and it
        // must pair with this display format.
        if (platform::GfxCheckFormat(platform::kGfxUsageDepthStencil,
                                     platform::GfxResourceType::Surface, format) &&
            platform::GfxCheckDepthStencilMatch(displayFormat, format))
            return format;
    }
    return GfxFormat::Unknown;
}

CD3DDevice::CD3DDevice() = default;

CD3DDevice::~CD3DDevice()
{
    Release(true);
}

bool CD3DDevice::CreateDevice(void* window, bool fullScreen, const platform::GfxDisplayMode& mode,
                              uint32_t adapter, std::string& errorText)
{
    // An earlier device goes first, so a failure further down leaves no device rather than the old
    // one.
    Release(false);
    m_pWindow = window;
    m_bFullScreen = fullScreen ? 1 : 0;

    // Full screen uses the caller's mode as it is. In a window the desktop's mode replaces it,
    // because the back buffer then takes the desktop's format.
    platform::GfxDisplayMode displayMode = mode;
    if (!fullScreen && !platform::GetGfxDisplayModeSource().GetCurrentMode(adapter, displayMode))
        displayMode.Format = GfxFormat::X8R8G8B8; // no desktop mode known: the usual one

    const GfxFormat depthFormat = ChooseDepthFormat(displayMode.Format);
    if (depthFormat == GfxFormat::Unknown)
    {
        errorText = "No Hardware Z-buffer Support!";
        return false;
    }

    platform::GfxPresentParams params;
    params.Windowed = !fullScreen;
    params.BackBufferWidth = fullScreen ? displayMode.Width : 0; // 0: the client size
    params.BackBufferHeight = fullScreen ? displayMode.Height : 0;
    params.BackBufferFormat = displayMode.Format;
    params.EnableAutoDepthStencil = true;
    params.AutoDepthStencilFormat = depthFormat;
    params.FullScreenRefreshRate = 0;
    params.PresentationInterval = platform::kGfxPresentIntervalDefault;

    platform::GfxDeviceOptions options;
    options.Adapter = adapter;
    options.ProgramBinaryFolder = platform::CGfxProgramBinaryCache::DefaultFolder();
    // On a software rasterizer a frame is mostly the shading of its pixels:
    // screens that change in a small place (a cursor, a sparkle) redraw
    // only that place.
    options.RedrawChanges = platform::GfxRedrawChanges::Software;
    std::string reason;
    m_pDevice = platform::CGfxDevice::Create(window, params, options, &reason);
    if (!m_pDevice)
    {
        errorText = reason;
        return false;
    }
    m_Caps = m_pDevice->GetCaps();
    m_bMixedVertexProcessing = m_Caps.HardwareTransformAndLight ? 1 : 0;

    // A device without hardware transform keeps a single back buffer and
    // presents at once when it can, rather than waiting for the display.
    if (fullScreen && !m_Caps.HardwareTransformAndLight && m_Caps.PresentIntervalImmediate)
    {
        // Starts from what the device reports rather than from the local request, so this second
        // reset changes nothing but the interval.
        params = m_pDevice->GetPresentParams();
        params.PresentationInterval = platform::kGfxPresentIntervalImmediate;
        if (!m_pDevice->Reset(params))
            DebugPrintf("CD3DDevice: could not present without waiting; keeping the default\n");
    }
    // Read after the optional reset above, so that a later Reset applies the interval that is
    // really in force.
    m_PresentParams = m_pDevice->GetPresentParams();
    return ReadDefaultTarget();
}

bool CD3DDevice::CreateProbeDevice(void* window)
{
    Release(false);
    m_pWindow = window;
    m_bFullScreen = 0;
    platform::GfxPresentParams params;
    params.Windowed = true;
    params.BackBufferWidth = 640;
    params.BackBufferHeight = 480;
    platform::GfxDisplayMode desktop;
    // Without a known desktop mode the format keeps the default of GfxPresentParams.
    if (platform::GetGfxDisplayModeSource().GetCurrentMode(0, desktop))
        params.BackBufferFormat = desktop.Format;
    params.EnableAutoDepthStencil = false;
    platform::GfxDeviceOptions options;
    std::string reason;
    m_pDevice = platform::CGfxDevice::Create(window, params, options, &reason);
    if (!m_pDevice)
        return false;
    m_Caps = m_pDevice->GetCaps();
    m_bMixedVertexProcessing = 0;
    m_PresentParams = m_pDevice->GetPresentParams();
    return ReadDefaultTarget();
}

bool CD3DDevice::Release(bool /*releaseDirect3D*/)
{
    // Every surface the device made is detached when it goes, so nothing
    // can be left pointing at it; only our own references are dropped.
    ReleaseDefaultTarget();
    // The current target may name the surfaces just released, so it is emptied with them. m_Caps
    // and m_PresentParams are left alone and keep the last device's values until the next
    // creation.
    m_CurrentTarget = CRenderTargetSetup();
    m_pDevice.reset();
    m_bMixedVertexProcessing = 0;
    return true;
}

bool CD3DDevice::Reset()
{
    if (!m_pDevice)
        return false;
    // Direct3D 9 refuses a reset while references to the back buffer are held, so they are dropped
    // before the call.
    ReleaseDefaultTarget();
    // The default target is empty by now, so this empties the current one. If the reset fails,
    // both stay empty while the device remains for another try.
    m_CurrentTarget = m_DefaultTarget;
    if (!m_pDevice->Reset(m_PresentParams))
        return false;
    m_PresentParams = m_pDevice->GetPresentParams();
    return ReadDefaultTarget();
}

bool CD3DDevice::SetRenderTarget(const CRenderTargetSetup& setup)
{
    if (!m_pDevice)
        return false;
    // Must run before the switch, while the device still has the back buffer's viewport. Going
    // from one texture to another fails this test, so the saved viewport survives a chain of
    // targets.
    if (m_CurrentTarget.m_pColor == m_DefaultTarget.m_pColor)
        m_DefaultTarget.m_Viewport = m_pDevice->GetViewport();
    m_CurrentTarget = setup;
    bool ok = m_pDevice->SetRenderTarget(0, setup.m_pColor);
    // The call stands before "&& ok" so that it is made even when an earlier one failed.
    ok = m_pDevice->SetDepthStencilSurface(setup.m_pDepth) && ok;
    // The viewport comes last because setting a render target in Direct3D 9 resets the viewport to
    // the whole target.
    ok = m_pDevice->SetViewport(setup.m_Viewport) && ok;
    return ok;
}

bool CD3DDevice::SetViewport(const CBox* box)
{
    if (!m_pDevice)
        return false;
    platform::GfxViewport viewport;
    if (box)
    {
        // Goes through a signed integer because converting a negative float straight to unsigned
        // is undefined in C++.
        viewport.X = uint32_t(int32_t(box->min.x));
        viewport.Y = uint32_t(int32_t(box->min.y));
        // The size is cut from the difference, not from two cut edges: 0.5 to 640.5 gives X 0 and
        // width 640.
        viewport.Width = uint32_t(int32_t(box->max.x - box->min.x));
        viewport.Height = uint32_t(int32_t(box->max.y - box->min.y));
        viewport.MinZ = box->min.z;
        viewport.MaxZ = box->max.z;
    }
    else if (m_CurrentTarget.m_pColor)
    {
        viewport.Width = m_CurrentTarget.m_pColor->GetWidth();
        viewport.Height = m_CurrentTarget.m_pColor->GetHeight();
    }
    m_CurrentTarget.m_Viewport = viewport;
    return m_pDevice->SetViewport(viewport);
}

void CD3DDevice::GetViewport(CBox& box) const
{
    // Answers from the stored copy, so after a fractional box the caller gets the whole numbers
    // that were set, not the box it passed.
    const platform::GfxViewport& v = m_CurrentTarget.m_Viewport;
    box.min = {float(v.X), float(v.Y), v.MinZ};
    box.max = {float(v.X + v.Width), float(v.Y + v.Height), v.MaxZ};
}

bool CD3DDevice::Present()
{
    return m_pDevice && m_pDevice->Present();
}

bool CD3DDevice::RestoreBackBuffer()
{
    // The viewport is the one last stored in the default target, either by ReadDefaultTarget or
    // when SetRenderTarget left the back buffer.
    m_CurrentTarget = m_DefaultTarget;
    if (!m_pDevice)
        return false;
    bool ok = m_pDevice->SetRenderTarget(0, m_CurrentTarget.m_pColor);
    ok = m_pDevice->SetDepthStencilSurface(m_CurrentTarget.m_pDepth) && ok;
    ok = m_pDevice->SetViewport(m_CurrentTarget.m_Viewport) && ok;
    return ok;
}

bool CD3DDevice::ReadDefaultTarget()
{
    ReleaseDefaultTarget();
    m_DefaultTarget.m_pColor = m_pDevice->GetBackBuffer();
    m_DefaultTarget.m_pDepth = m_pDevice->GetDepthStencilSurface();
    m_DefaultTarget.m_Viewport = m_pDevice->GetViewport();
    m_CurrentTarget = m_DefaultTarget;
    // Only the colour surface decides success: a probe device is created without a depth surface.
    return m_DefaultTarget.m_pColor != nullptr;
}

void CD3DDevice::ReleaseDefaultTarget()
{
    ReleaseSurface(m_DefaultTarget.m_pDepth);
    ReleaseSurface(m_DefaultTarget.m_pColor);
    m_DefaultTarget = CRenderTargetSetup();
}
