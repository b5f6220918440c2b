/*
 * Plays a movie clip held in memory and shows it either through a texture material or through a
 * frame buffer in main memory. Opening a clip leaves it paused, builds the surface and picks the
 * copy type that matches its pixel format. Update then decodes the frames that are due,
 * UploadFrame copies the decoded frame to the surface and steps the clip on, and Draw puts the
 * surface on the screen. m_bFramePending links the two halves: decoding sets it and uploading
 * clears it. A clip has to be open before frames are decoded, and Play or an unpause only takes
 * effect at the next Update or PrepareFrame.
 */
#include "ui/OMBinkMovie.h"

#include "core/FileIOStream.h"
#include "core/MemoryIOStream.h"
#include "core/Settings.h"
#include "core/math/CameraView.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "platform/DebugPrint.h"
#include "platform/Files.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/movie/MovieClip.h"
#include "render/CustomTextureEntry.h"
#include "render/LockedSurfaceInfo.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "sound/SoundMan.h"
#include "sound/SoundManDX8.h"
#include "ui/ManualTimer.h"
#include "ui/MovieCompanion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace
{

using platform::GfxFormat;
using platform::MoviePixelFormat;

// The bitmap of the dynamic texture and the material flags the renderer
// reads for a movie's picture.
constexpr uint32_t kMovieBitmapRequestFlags = 0x884;
constexpr uint32_t kMovieBitmapFlag = 0x800;
constexpr uint32_t kMovieBlendMode = 512;
constexpr uint32_t kMovieMaterialFlag = 0x200;
constexpr uint32_t kMovieClearedFlags = 0xC0000;
constexpr uint32_t kMovieSetFlags = 0x30000;

// Translates the copy type chosen by SetUpSurfaces into the decoder's format. An unlisted type
// returns false and leaves format unset, so the caller must not use it then.
bool CopyTypeFormat(uint32_t copyType, MoviePixelFormat& format)
{
    switch (copyType)
    {
    case OMBinkMovie::kCopyRGB:
        format = MoviePixelFormat::RGB24;
        return true;
    case OMBinkMovie::kCopyXRGB:
        format = MoviePixelFormat::XRGB32;
        return true;
    case OMBinkMovie::kCopyARGB:
        format = MoviePixelFormat::ARGB32;
        return true;
    case OMBinkMovie::kCopyARGB4444:
        format = MoviePixelFormat::ARGB4444;
        return true;
    case OMBinkMovie::kCopyXRGB1555:
        format = MoviePixelFormat::XRGB1555;
        return true;
    case OMBinkMovie::kCopyRGB565:
        format = MoviePixelFormat::RGB565;
        return true;
    case OMBinkMovie::kCopyYUY2:
        format = MoviePixelFormat::YUY2;
        return true;
    case OMBinkMovie::kCopyUYVY:
        format = MoviePixelFormat::UYVY;
        return true;
    default:
        return false;
    }
}

uint32_t NextPowerOfTwo(uint32_t side)
{
    // Zero and exact powers of two come back unchanged, so 512 stays 512.
    if (side == 0 || (side & (side - 1)) == 0)
        return side;
    // Finds the highest set bit and returns the power above it: 640 has bit 9 set, which gives
    // 1024.
    uint32_t bit = 31;
    while (!(side & (1u << bit)))
        --bit;
    // Above 2^31 the next power does not fit in 32 bits, so the result is 0, which SetUpSurfaces
    // checks for.
    return bit >= 31 ? 0 : 1u << (bit + 1);
}

// The companion of a clip: the path with the extension of its last
// component replaced by ".oma"; empty when the name has no extension.
std::string CompanionPathOf(const std::string& path)
{
    // Both kinds of slash count as separators. A dot before the last slash belongs to a folder, so
    // "clips.v2/intro" has no extension and gives an empty string.
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    return path.substr(0, dot) + ".oma";
}

} // namespace

OMBinkMovie::OMBinkMovie()
{
    // The movie starts with a manual timer of its own, so AdvanceFrames follows the clip's clock
    // until a caller sets another timer.
    SetTimer(new CManualTimer(), true);
}

OMBinkMovie::~OMBinkMovie()
{
    // The clip is paused and closed before the surfaces it was copied to are destroyed.
    Stop();
    CloseBink();
    DeleteCompanion();
    DestroySurfaces();
}

void OMBinkMovie::SetTimer(CBaseMovieTimer* timer, bool owned)
{
    CMovieBase::SetTimer(timer, owned);
    // True only for a manual timer that the movie owns. Update and AdvanceFrames rely on this flag
    // when they cast m_pTimer to CManualTimer without a check, so a timer must be changed through
    // this method.
    m_bManualTiming = owned && dynamic_cast<CManualTimer*>(timer) != nullptr;
}

void OMBinkMovie::GetTextureScale(float& u, float& v)
{
    u = m_UScale;
    v = m_VScale;
}

void OMBinkMovie::CloseBink()
{
    // The clip was opened over m_FileData, so it goes first and the bytes after it. The shrink
    // gives the memory back instead of keeping it for the next file.
    m_pClip.reset();
    m_FileData.clear();
    m_FileData.shrink_to_fit();
}

bool OMBinkMovie::Open(const char* path, bool asTexture)
{
    Stop();
    CloseBink();
    m_Name = path ? path : "";
    // The alpha state of the previous clip is kept for the comparison below, since its surfaces
    // may still be around for reuse.
    const bool hadAlpha = m_bHasAlpha;
    m_bHasAlpha = false;
    DebugPrintf("Loading Movie File %s...\n", m_Name.c_str());

    std::string resolved;
    platform::ResolvePath(m_Name.c_str(), resolved);
    // Opening at the end lets tellg give the size; a file that does not open counts as size 0 and
    // fails the check below.
    std::ifstream file(resolved, std::ios::binary | std::ios::ate);
    const std::streamoff size = file ? std::streamoff(file.tellg()) : std::streamoff(0);
    if (path && size > 0 && size <= INT32_MAX)
    {
        m_FileData.resize(size_t(size));
        file.seekg(0);
        if (file.read(reinterpret_cast<char*>(m_FileData.data()), size))
            m_pClip =
                platform::MovieClip::OpenMemory(m_FileData.data(), m_FileData.size(), asTexture);
    }
    if (m_pClip)
    {
        // The clip stays still until a pending resume is carried out in Update or PrepareFrame.
        m_pClip->Pause(true);
        m_bHasAlpha = m_pClip->HasAlpha();
        // SetUpSurfaces compares only the size when it reuses a material, but the alpha state also
        // decides the texture formats. A material made for the other state therefore has to go
        // here.
        if (m_bHasAlpha != hadAlpha && asTexture && m_pTextureMaterial)
            DestroySurfaces();
        SetUpSurfaces(asTexture);
        // Sound is turned on only when the active sound manager is the DX8 one and has a device;
        // otherwise the clip plays silently.
        if (auto* manager = dynamic_cast<CSoundManDX8*>(GetSoundMan()))
            if (manager->HasDevice())
                m_pClip->EnableSound();
    }
    else
    {
        m_FileData.clear();
        DebugPrintf("Error Loading Bink File: %s\n", m_Name.c_str());
        DebugPrintf("The file is missing or holds no clip that can be played.\n");
    }
    // Nothing of the new clip has been decoded yet. m_bFirstFrame keeps UploadFrame and Draw from
    // showing the surface before the first decode, and m_bFullCopy makes the first upload happen.
    m_bFullCopy = true;
    m_bFramePending = false;
    m_bFirstFrame = true;

    // The companion is looked up even when the clip failed to open. Without an extension the null
    // path still replaces the old companion with an empty one.
    const std::string companion = CompanionPathOf(m_Name);
    LoadCompanionFromFile(companion.empty() ? nullptr : companion.c_str());
    return IsOpen();
}

bool OMBinkMovie::OpenFromMemory(const void* data, bool asTexture, bool copy, int32_t size)
{
    // The old clip is closed before SetMemory replaces the block it was opened over.
    Stop();
    CloseBink();
    m_Name.clear();
    SetMemory(data, size, copy);
    // As in Open, a change of the alpha state makes the old texture material unfit for reuse.
    const bool hadAlpha = m_bHasAlpha;
    m_bHasAlpha = false;
    // The clip reads inside the block only, so it needs the block's size.
    if (m_pMemoryData && m_MemorySize > 0)
        m_pClip = platform::MovieClip::OpenMemory(m_pMemoryData, size_t(m_MemorySize), asTexture);
    if (m_pClip)
    {
        m_pClip->Pause(true);
        m_bHasAlpha = m_pClip->HasAlpha();
        if (m_bHasAlpha != hadAlpha && asTexture && m_pTextureMaterial)
            DestroySurfaces();
        SetUpSurfaces(asTexture);
        if (auto* manager = dynamic_cast<CSoundManDX8*>(GetSoundMan()))
            if (manager->HasDevice())
                m_pClip->EnableSound();
    }
    m_bFullCopy = true;
    m_bFramePending = false;
    m_bFirstFrame = true;
    return IsOpen();
}

void OMBinkMovie::SetUpSurfaces(bool asTexture)
{
    CRasterizerInterface* rasterizer = GetRasterizer();
    if (!rasterizer || !m_pClip)
        return;
    const uint32_t width = m_pClip->GetWidth();
    const uint32_t height = m_pClip->GetHeight();
    // Half the time one frame is shown, in seconds: 25 frames per second gives 1 / (2 * 25) =
    // 0.02. AdvanceFrames and GotoTime use it to find the middle of a frame.
    m_HalfFrameTime =
        float(m_pClip->GetFrameRateDivisor()) / (2.0f * float(m_pClip->GetFrameRateNumerator()));

    // The surfaces of the last clip serve again when they fit.
    if (m_pFrameBuffer)
    {
        // The frame buffer is kept only when its size, its tightly packed rows and its format
        // still match. The format is compared with the back buffer because Draw copies pixels
        // across without converting them.
        const CLockedSurfaceInfo* back = rasterizer->GetLockedSurfaceInfo();
        if (!asTexture && m_pFrameBuffer->m_Width == width && m_pFrameBuffer->m_Height == height &&
            m_pFrameBuffer->m_Pitch == m_pFrameBuffer->m_BytesPerPixel * width && back &&
            back->m_Format == m_pFrameBuffer->m_Format)
            return;
    }
    else if (m_pTextureMaterial)
    {
        // A matching material is kept together with its texture, copy type and scales; the alpha
        // state was already compared by the caller.
        const CTextureBitmap* bitmap = m_pTextureMaterial->GetTextureBitmap();
        if (asTexture && bitmap && bitmap->GetWidth() == width && bitmap->GetHeight() == height)
            return;
    }
    DestroySurfaces();

    if (asTexture)
    {
        m_pTextureMaterial = new CMaterial();
        m_pTextureMaterial->InitFromPixels(nullptr, 2, width, height, 0, 0, 0,
                                           m_bHasAlpha ? 0xFF000000u : 0u, kMovieBitmapRequestFlags,
                                           "Video Buff");
        if (CTextureBitmap* bitmap = m_pTextureMaterial->GetTextureBitmap())
            bitmap->SetFlags(kMovieBitmapFlag);
    }
    else if (const CLockedSurfaceInfo* back = rasterizer->GetLockedSurfaceInfo())
    {
        // Starting from the back buffer's description gives the frame buffer the same pixel
        // layout, which Draw needs. Size, pitch and bits are then replaced, so that writes go to
        // m_FramePixels and not to the back buffer.
        m_pFrameBuffer = new CLockedSurfaceInfo(*back);
        m_pFrameBuffer->m_Width = width;
        m_pFrameBuffer->m_Height = height;
        // Rows are packed without padding: 640 pixels of 4 bytes give a pitch of 2560.
        m_pFrameBuffer->m_Pitch = back->m_BytesPerPixel * width;
        m_FramePixels.assign(size_t(m_pFrameBuffer->m_Pitch) * height, 0);
        m_pFrameBuffer->m_Bits = m_FramePixels.empty() ? nullptr : m_FramePixels.data();
    }

    uint32_t format = 0;
    if (m_pTextureMaterial)
    {
        // Low video memory changes only the order of the candidates, not the set: the 16-bit
        // formats move ahead of the 24-bit and 32-bit ones. Clips with alpha get only formats that
        // have an alpha channel. Each candidate has a case in the switch at the end, so a new one
        // needs a copy type there as well.
        const CSettings* settings = CSettings::GetActive();
        const bool lowMemory = settings && settings->m_RenderOptions.m_bLowVideoMemory;
        auto code = [](GfxFormat f) { return uint32_t(f); };
        std::vector<uint32_t> candidates;
        if (!m_bHasAlpha && !lowMemory)
            candidates = {code(GfxFormat::UYVY),     code(GfxFormat::YUY2),
                          code(GfxFormat::R5G6B5),   code(GfxFormat::R8G8B8),
                          code(GfxFormat::X8R8G8B8), code(GfxFormat::X1R5G5B5)};
        else if (!m_bHasAlpha)
            candidates = {code(GfxFormat::UYVY),   code(GfxFormat::YUY2),
                          code(GfxFormat::R5G6B5), code(GfxFormat::X1R5G5B5),
                          code(GfxFormat::R8G8B8), code(GfxFormat::X8R8G8B8)};
        else if (!lowMemory)
            candidates = {code(GfxFormat::A8R8G8B8), code(GfxFormat::A4R4G4B4)};
        else
            candidates = {code(GfxFormat::A4R4G4B4), code(GfxFormat::A8R8G8B8)};

        m_pTextureMaterial->SetBlendState(kMovieBlendMode, 0, 0, false);
        m_pTextureMaterial->m_MaterialFlags |= kMovieMaterialFlag;
        m_pTextureMaterial->UpdateDerivedFlags();
        // Done after UpdateDerivedFlags, so that these bits end up cleared and set whatever that
        // call leaves in them.
        m_pTextureMaterial->m_MaterialFlags =
            (m_pTextureMaterial->m_MaterialFlags & ~kMovieClearedFlags) | kMovieSetFlags;

        CTextureBitmap* bitmap = m_pTextureMaterial->GetTextureBitmap();
        if (bitmap && !bitmap->GetTextureLink())
        {
            // A texture of exactly the clip's size is tried first; the picture then fills it and
            // both scales are 1.
            m_UScale = m_VScale = 1.0f;
            m_TextureWidth = width;
            m_TextureHeight = height;
            if (rasterizer->CreateCustomTextureWithFormats(bitmap, candidates, width, height, 1,
                                                           false, false, true, false, false) < 0)
            {
                // Devices without textures of any size get the next powers of two.
                m_TextureWidth = NextPowerOfTwo(width);
                m_TextureHeight = NextPowerOfTwo(height);
                if (rasterizer->CreateCustomTextureWithFormats(bitmap, candidates, m_TextureWidth,
                                                               m_TextureHeight, 1, false, false,
                                                               true, false, false) >= 0 &&
                    m_TextureWidth && m_TextureHeight)
                {
                    // The scales are the part of the larger texture that the picture covers. A
                    // clip of 640 by 360 in a texture of 1024 by 512 gives 0.625 and 0.703125.
                    m_UScale = float(width) / float(m_TextureWidth);
                    m_VScale = float(height) / float(m_TextureHeight);
                }
            }
        }
        auto* entry =
            bitmap ? dynamic_cast<CCustomTextureEntry*>(bitmap->GetTextureLink()) : nullptr;
        if (entry)
        {
            format = uint32_t(entry->m_Format);
        }
        else
        {
            // Without a custom texture there is nothing to copy into, so the material is given up.
            // LockTarget then finds no surface and no frame is uploaded.
            rasterizer->ReleaseMaterialTextures(m_pTextureMaterial);
            delete m_pTextureMaterial;
            m_pTextureMaterial = nullptr;
        }
    }
    else if (m_pFrameBuffer)
    {
        format = m_pFrameBuffer->m_Format;
    }

    // The copy type must describe the surface exactly, because the decoder writes its pixels
    // straight into it. The formats X1R5G5B5 and A1R5G5B5 share one copy type, as they differ only
    // in the use of the top bit.
    switch (GfxFormat(format))
    {
    case GfxFormat::R8G8B8:
        m_CopyType = kCopyRGB;
        DebugPrintf("Using RGB Texture\n");
        break;
    case GfxFormat::A8R8G8B8:
        m_CopyType = kCopyARGB;
        DebugPrintf("Using ARGB Texture\n");
        break;
    case GfxFormat::X8R8G8B8:
        m_CopyType = kCopyXRGB;
        DebugPrintf("Using XRGB Texture\n");
        break;
    case GfxFormat::R5G6B5:
        m_CopyType = kCopyRGB565;
        DebugPrintf("Using R5G6B5 Texture\n");
        break;
    case GfxFormat::X1R5G5B5:
    case GfxFormat::A1R5G5B5:
        m_CopyType = kCopyXRGB1555;
        DebugPrintf("Using XR5G5B5 Texture\n");
        break;
    case GfxFormat::A4R4G4B4:
        m_CopyType = kCopyARGB4444;
        DebugPrintf("Using 4444 Texture\n");
        break;
    case GfxFormat::YUY2:
        m_CopyType = kCopyYUY2;
        DebugPrintf("Using YUY2 Texture\n");
        break;
    case GfxFormat::UYVY:
        m_CopyType = kCopyUYVY;
        DebugPrintf("Using UYVY Texture\n");
        break;
    default:
        DebugPrintf("Warning: Unknown Texture Format!!!!\n");
        break;
    }
}

void OMBinkMovie::DestroySurfaces()
{
    delete m_pFrameBuffer;
    m_pFrameBuffer = nullptr;
    m_FramePixels.clear();
    m_FramePixels.shrink_to_fit();
    if (m_pTextureMaterial)
    {
        // The renderer lets go of the material's textures while the material still exists; only
        // then is it deleted.
        if (CRasterizerInterface* rasterizer = GetRasterizer())
            rasterizer->ReleaseMaterialTextures(m_pTextureMaterial);
        delete m_pTextureMaterial;
        m_pTextureMaterial = nullptr;
    }
}

void OMBinkMovie::UpdateVolume()
{
    CSoundMan* manager = GetSoundMan();
    if (!manager || !m_pClip)
        return;
    // The category volume is a factor on kFullVolume, so 0.5 gives half of it, cut to a whole
    // number. Update calls this every time, also while paused, so a changed setting reaches the
    // clip without a new Play.
    const float volume = manager->GetCategoryVolume(m_SoundCategory);
    m_pClip->SetVolume(int32_t(volume * float(kFullVolume)));
}

void OMBinkMovie::SetSoundCategory(int32_t index)
{
    CMovieBase::SetSoundCategory(index);
    UpdateVolume();
}

int32_t OMBinkMovie::GetClipVolume() const
{
    // -1 tells "no clip" apart from a clip at volume 0.
    return m_pClip ? m_pClip->GetVolume() : -1;
}

// Only records what is wanted: m_bResumePending makes the next Update or PrepareFrame unpause the
// clip. The clip is not rewound here, and the result is true even when no clip is open.
bool OMBinkMovie::Play(bool loop)
{
    UpdateVolume();
    m_bLooping = loop;
    m_bFinished = false;
    m_bFirstFrame = true;
    m_bResumePending = true;
    m_LoopsCompleted = 0;
    // Only a timer owned by the movie is reset; an outside clock belongs to someone else and keeps
    // its time.
    if (m_bOwnsTimer && m_pTimer)
        m_pTimer->Reset();
    return true;
}

bool OMBinkMovie::SetPaused(bool paused)
{
    m_bPaused = paused;
    // Pausing acts on the clip at once, while resuming waits for the next Update or PrepareFrame.
    if (paused && m_pClip)
        m_pClip->Pause(true);
    else
        m_bResumePending = true;
    return IsOpen();
}

bool OMBinkMovie::Stop()
{
    // The clip is only paused: it stays open and keeps its position. The result is false in every
    // case.
    if (m_pClip)
        m_pClip->Pause(true);
    return false;
}

uint32_t OMBinkMovie::GetFrameCount()
{
    return m_pClip ? m_pClip->GetFrameCount() : 0;
}

float OMBinkMovie::GetDuration()
{
    if (!m_pClip)
        return 0.0f;
    // The rate is a fraction, and the sum is done in double before the result is narrowed. For
    // example, 300 frames at 30000/1001 last 10.01 seconds.
    return float(double(m_pClip->GetFrameCount()) * m_pClip->GetFrameRateDivisor() /
                 m_pClip->GetFrameRateNumerator());
}

float OMBinkMovie::GetCurrentTime()
{
    if (!m_pClip)
        return 0.0f;
    // Frames count from 1, so this is the time at which the current frame ends: frame 1 at 25
    // frames per second gives 0.04.
    return float(double(m_pClip->GetCurrentFrame()) * m_pClip->GetFrameRateDivisor() /
                 m_pClip->GetFrameRateNumerator());
}

uint32_t OMBinkMovie::GetCurrentFrame()
{
    return m_pClip ? m_pClip->GetCurrentFrame() : 0;
}

bool OMBinkMovie::IsOnLastFrame() const
{
    // A looping clip has no last frame here, so it neither finishes nor stops stepping.
    return m_pClip && !m_bLooping && m_pClip->GetCurrentFrame() >= m_pClip->GetFrameCount();
}

void OMBinkMovie::DecodeFrame()
{
    // Callers must have checked m_pClip. The frame stays pending until UploadFrame has copied it
    // or a later frame replaces it.
    m_pClip->DoFrame();
    m_bFramePending = true;
}

void OMBinkMovie::StepToNextFrame()
{
    m_pClip->NextFrame();
    // Arriving at frame 1 means the clip has wrapped around. The count of loops keeps the frame
    // times in AdvanceFrames rising from one loop to the next.
    if (m_pClip->GetCurrentFrame() == 1 && !m_bFirstFrame)
        ++m_LoopsCompleted;
}

void OMBinkMovie::Update(float seconds)
{
    if (!m_pClip)
        return;
    UpdateVolume();
    if (m_bPaused)
        return;
    if (m_bResumePending)
    {
        m_bResumePending = false;
        m_pClip->Pause(false);
    }
    // Once the clip has finished, AdvanceFrames returns early and no longer sets the manual timer,
    // so its time is moved on here instead.
    if (m_bFinished && m_bManualTiming)
        static_cast<CManualTimer*>(m_pTimer)->m_Time += seconds;
    AdvanceFrames();
}

// Decodes the frames that are due and returns whether there was one. A timer from outside decides
// by its time; with the movie's own manual timer the clip's clock decides, and the timer is set to
// follow it.
bool OMBinkMovie::AdvanceFrames()
{
    if (m_bFinished || !m_pClip)
        return false;
    const uint32_t frameCount = m_pClip->GetFrameCount();
    if (m_pTimer && !m_bManualTiming)
    {
        // An outside clock: every frame whose middle has passed is decoded.
        uint64_t index = uint64_t(frameCount) * m_LoopsCompleted + m_pClip->GetCurrentFrame();
        bool decoded = false;
        // Frame n, counted over all loops, is due at (2n - 1) half frames. At 25 frames per second
        // these are 0.02, 0.06 and 0.10 seconds. If nothing is pending at frame 1 and the clock
        // shows 0.07, frames 1 and 2 are decoded and only frame 2 is left to show.
        while (m_pTimer->GetTime() >= float(2 * index - 1) * m_HalfFrameTime)
        {
            if (m_bFramePending)
            {
                // Checked before stepping, so that a clip that does not loop is never moved past
                // its end.
                if (IsOnLastFrame())
                    return decoded;
                m_bFullCopy = true;
                StepToNextFrame();
            }
            DecodeFrame();
            decoded = true;
            ++index;
            m_bFirstFrame = false;
            if (IsOnLastFrame())
                break;
        }
        return decoded;
    }

    // The clip's own clock.
    if (m_pClip->Wait())
        return false;
    // A decoded frame that was never uploaded is dropped: the clip steps past it before the next
    // decode.
    if (m_bFramePending)
    {
        if (IsOnLastFrame())
            return false;
        m_bFullCopy = true;
        StepToNextFrame();
    }
    DecodeFrame();
    // When the clip is behind, frames are decoded without being shown. The limit makes sure the
    // call returns with a frame to show even if decoding never catches up.
    for (int skipped = 0; skipped < kMaxSkippedFrames && m_pClip->ShouldSkip(); ++skipped)
    {
        if (IsOnLastFrame())
            break;
        m_bFullCopy = true;
        StepToNextFrame();
        DecodeFrame();
    }
    // An outside clock has returned above, so this timer is the manual one and the cast holds. It
    // is set to the end of the decoded frame: frame 3 at 25 frames per second gives 3 * 2 * 0.02 =
    // 0.12 seconds.
    if (m_pTimer)
        static_cast<CManualTimer*>(m_pTimer)->m_Time =
            float(uint64_t(frameCount) * m_LoopsCompleted + m_pClip->GetCurrentFrame()) * 2.0f *
            m_HalfFrameTime;
    m_bFirstFrame = false;
    return true;
}

// Lets a movie be drawn before its first Update: it carries out a pending resume and decodes the
// first frame itself. Later frames are left to Update, and only the upload happens here.
bool OMBinkMovie::PrepareFrame()
{
    if (!m_pClip)
        return false;
    if (m_bResumePending)
    {
        m_bResumePending = false;
        m_pClip->Pause(false);
    }
    if (m_bFirstFrame)
        AdvanceFrames();
    return UploadFrame();
}

// Gives the pixels to write to: the locked texture when there is a material, else the frame
// buffer. After a true result the caller has to call UnlockTarget.
bool OMBinkMovie::LockTarget(CLockedSurfaceInfo& target)
{
    if (m_pTextureMaterial)
    {
        CRasterizerInterface* rasterizer = GetRasterizer();
        CTextureBitmap* bitmap = m_pTextureMaterial->GetTextureBitmap();
        return rasterizer && bitmap && rasterizer->LockTextureSurface(bitmap, 0, &target, 0) &&
               target.m_Bits;
    }
    if (!m_pFrameBuffer || !m_pFrameBuffer->m_Bits)
        return false;
    // Copies the description only; its m_Bits still points into m_FramePixels, so writes reach the
    // frame buffer.
    target = *m_pFrameBuffer;
    return true;
}

void OMBinkMovie::UnlockTarget()
{
    // The frame buffer is plain memory and was never locked.
    if (!m_pTextureMaterial)
        return;
    if (CRasterizerInterface* rasterizer = GetRasterizer())
        rasterizer->UnlockTextureSurface(m_pTextureMaterial->GetTextureBitmap(), 0);
}

bool OMBinkMovie::UploadFrame()
{
    if (!m_pClip)
        return false;
    bool clear = false;
    CRasterizerInterface* rasterizer = GetRasterizer();
    if (m_pTextureMaterial && rasterizer)
    {
        // Both states ask for a new copy even when no new frame is pending; state 1 also has the
        // whole texture cleared first.
        const uint32_t state = rasterizer->GetTextureState(m_pTextureMaterial->GetTextureBitmap());
        if (state == 1)
            clear = m_bFullCopy = true;
        else if (state == 2)
            m_bFullCopy = true;
    }
    if (!(m_bFramePending || m_bFullCopy) || m_bFirstFrame)
        return false;
    MoviePixelFormat format;
    if (!CopyTypeFormat(m_CopyType, format))
        return false;
    CLockedSurfaceInfo target;
    if (!LockTarget(target))
        return false;

    // The copy is held to the smaller of clip and surface, so it never writes beyond the surface.
    const uint32_t copyWidth = std::min(m_pClip->GetWidth(), target.m_Width);
    const uint32_t copyHeight = std::min(m_pClip->GetHeight(), target.m_Height);
    if (clear)
    {
        // Only the pixels of a row are cleared, and never more than the pitch, so the last row
        // does not run past the surface.
        const size_t row =
            std::min<size_t>(size_t(target.m_BytesPerPixel) * target.m_Width, target.m_Pitch);
        for (uint32_t y = 0; y < target.m_Height; ++y)
            std::memset(static_cast<uint8_t*>(target.m_Bits) + size_t(y) * target.m_Pitch, 0, row);
    }
    if (target.m_Width && target.m_Height)
    {
        // The scales follow from the surface actually locked: 640 columns copied into a width of
        // 1024 give 0.625. Draw uses them for both the size and the texture coordinates.
        m_UScale = float(copyWidth) / float(target.m_Width);
        m_VScale = float(copyHeight) / float(target.m_Height);
    }
    // Every copy is a whole one: the decoder reports no changed areas.
    m_bFullCopy = false;
    // The clip counts frames from 1 and the companion's offsets from 0. This has to be taken
    // before the step below moves the clip on.
    m_ShownFrameIndex = m_pClip->GetCurrentFrame() - 1;
    const platform::MovieSurface surface{target.m_Bits, target.m_Width, target.m_Height,
                                         target.m_Pitch};
    const bool copied = m_pClip->CopyToSurface(surface, format, copyWidth, copyHeight);
    // After the copy the clip moves on at once, so the next decode needs no step. On the last
    // frame it stays where it is, and m_bFinished stops AdvanceFrames from then on.
    if (m_bFramePending)
    {
        if (IsOnLastFrame())
            m_bFinished = true;
        else
            StepToNextFrame();
        m_bFramePending = false;
    }
    UnlockTarget();
    return copied;
}

bool OMBinkMovie::GotoFrame(uint32_t frame, bool quick)
{
    if (!m_pClip)
        return false;
    // Frames count from 1, so 0 is taken as the first frame.
    if (frame == 0)
        frame = 1;
    m_pClip->Goto(frame);
    m_bFramePending = true;
    m_bFullCopy = true;
    if (!quick)
    {
        m_pClip->DoFrame();
        UploadFrame();
    }
    // Tells whether the requested frame lies inside the clip; the clip has been asked to go there
    // either way.
    return frame <= m_pClip->GetFrameCount();
}

bool OMBinkMovie::GotoTime(float seconds, bool quick)
{
    if (!m_pClip)
        return false;
    // Adding half a frame before rounding down picks the nearest frame. At 25 frames per second,
    // 0.99 seconds gives (0.99 + 0.02) * 25 = 25.25, so frame 25, while 0.97 gives 24.75, so frame
    // 24.
    const double frame =
        std::floor((double(seconds) + m_HalfFrameTime) * m_pClip->GetFrameRateNumerator() /
                   m_pClip->GetFrameRateDivisor());
    // The limits keep the conversion to 32 bits in range; a negative time ends up at frame 1
    // through GotoFrame.
    return GotoFrame(frame <= 0.0            ? 0u
                     : frame >= 4294967295.0 ? 0xFFFFFFFFu
                                             : uint32_t(frame),
                     quick);
}

bool OMBinkMovie::Draw(CRenderContext* context, CLockedSurfaceInfo** backBufferLock,
                       const int32_t* position)
{
    if (!m_pClip)
        return false;
    // The result is not needed: without a new frame the surface still holds the last one. Only a
    // clip that has decoded nothing yet is turned away.
    PrepareFrame();
    if (m_bFirstFrame)
        return false;
    CRasterizerInterface* rasterizer = GetRasterizer();
    if (!rasterizer)
        return false;
    // A back buffer the caller still holds locked is released first, and the caller's pointer is
    // cleared so that it is not used any more. The frame buffer path below takes a new lock.
    if (backBufferLock && *backBufferLock && (*backBufferLock)->m_Bits)
    {
        *backBufferLock = nullptr;
        rasterizer->UnlockBackBuffer();
    }
    // A companion can shift single frames; the offset belongs to the frame last uploaded, not to
    // the one the clip stands on now.
    const int32_t* offset =
        m_pCompanion ? m_pCompanion->GetFrameOffset(m_ShownFrameIndex) : nullptr;

    if (m_pTextureMaterial)
    {
        if (!context)
            return false;
        CCameraView camera;
        camera.m_XForm.position = CVector3{-1.0f, 0.0f, 0.0f};
        camera.m_XForm.LookAt(CVector3{0.0f, 0.0f, 0.0f}, CVector3{0.0f, 0.0f, 1.0f});
        camera.SetFieldOfViewFromExtent(1.0f, 0.5f);
        camera.m_Near = 0.5f;
        camera.m_Far = 10.0f;
        context->SetCameraAndViewport(camera, nullptr);
        if (!context->BeginPass(nullptr, rasterizer, true))
            return false;
        // Texture size times scale gives back the size of the picture: 1024 * 0.625 = 640.
        const float w = float(m_TextureWidth) * m_UScale;
        const float h = float(m_TextureHeight) * m_VScale;
        int32_t x = 0;
        int32_t y = 0;
        // A given position wins. Otherwise the picture is centred, unless the companion has a
        // negative display size, in which case it starts at 0, 0.
        if (position)
        {
            x = position[0];
            y = position[1];
        }
        else if (!m_pCompanion ||
                 (m_pCompanion->m_DisplayWidth >= 0 && m_pCompanion->m_DisplayHeight >= 0))
        {
            int32_t screenWidth = 0;
            int32_t screenHeight = 0;
            if (const CLockedSurfaceInfo* back = rasterizer->GetLockedSurfaceInfo())
            {
                screenWidth = int32_t(back->m_Width);
                screenHeight = int32_t(back->m_Height);
            }
            const int32_t shownWidth =
                m_pCompanion ? m_pCompanion->m_DisplayWidth : int32_t(m_pClip->GetWidth());
            const int32_t shownHeight =
                m_pCompanion ? m_pCompanion->m_DisplayHeight : int32_t(m_pClip->GetHeight());
            // Centring uses the companion's display size where there is one, but the rectangle is
            // still drawn at the picture's own size. A shown width of 640 on a screen of 1920
            // gives x = 640.
            x = (screenWidth - shownWidth) / 2;
            y = (screenHeight - shownHeight) / 2;
        }
        if (offset)
        {
            x += offset[0];
            y += offset[1];
        }
        // The texture coordinates end at the scales, so the unused border of a larger texture is
        // not shown.
        context->DrawScreenRect(float(x), float(y), float(x) + w, float(y) + h, 0.0f, 0.0f,
                                m_UScale, m_VScale, m_pTextureMaterial, 0xFFFFFFFFu);
        context->FlushRenderLists();
        context->EndPass();
        return true;
    }

    // This path needs backBufferLock, because the lock taken below is handed to the caller through
    // it.
    if (!m_pFrameBuffer || !backBufferLock)
        return false;
    // The back buffer is still locked when this method returns; the caller gets it in
    // *backBufferLock, and a later Draw given the same pointer unlocks it.
    CLockedSurfaceInfo* back = rasterizer->LockBackBuffer();
    *backBufferLock = back;
    if (!back || !back->m_Bits)
        return false;
    // Signed 64-bit values let a frame larger than the back buffer start outside it: a width of
    // 800 on 640 gives x = -80.
    int64_t x = position ? position[0] : (int64_t(back->m_Width) - m_pFrameBuffer->m_Width) / 2;
    int64_t y = position ? position[1] : (int64_t(back->m_Height) - m_pFrameBuffer->m_Height) / 2;
    if (offset)
    {
        x += offset[0];
        y += offset[1];
    }
    // Only the part of the frame inside the back buffer is copied; both
    // must share the pixel layout.
    const uint32_t bytes = m_pFrameBuffer->m_BytesPerPixel;
    // Nothing is converted here, so a different pixel size leaves the back buffer as it is, and
    // the call still returns true.
    if (bytes == 0 || bytes != back->m_BytesPerPixel)
        return true;
    // Cuts away what lies left of or above the back buffer. With x = -80, a frame width of 800 and
    // a back buffer of 640, 80 columns are skipped and min(720, 640) = 640 are copied.
    const int64_t skipColumns = x < 0 ? -x : 0;
    const int64_t skipRows = y < 0 ? -y : 0;
    const int64_t columns = std::min<int64_t>(int64_t(m_pFrameBuffer->m_Width) - skipColumns,
                                              int64_t(back->m_Width) - std::max<int64_t>(x, 0));
    const int64_t rows = std::min<int64_t>(int64_t(m_pFrameBuffer->m_Height) - skipRows,
                                           int64_t(back->m_Height) - std::max<int64_t>(y, 0));
    // A frame entirely outside the back buffer gives zero or negative counts, and the loop copies
    // nothing.
    for (int64_t row = 0; row < rows && columns > 0; ++row)
    {
        // Source and target rows use their own pitch, since the frame buffer is packed and the
        // back buffer may have padding.
        const uint8_t* from = static_cast<const uint8_t*>(m_pFrameBuffer->m_Bits) +
                              (skipRows + row) * m_pFrameBuffer->m_Pitch + skipColumns * bytes;
        uint8_t* to = static_cast<uint8_t*>(back->m_Bits) +
                      (std::max<int64_t>(y, 0) + row) * back->m_Pitch +
                      std::max<int64_t>(x, 0) * bytes;
        std::memcpy(to, from, size_t(columns) * bytes);
    }
    return true;
}

void OMBinkMovie::DeleteCompanion()
{
    delete m_pCompanion;
    m_pCompanion = nullptr;
}

void OMBinkMovie::LoadCompanionFromFile(const char* path)
{
    // The old companion is replaced even when the path is null or the file does not open, so the
    // offsets of an earlier clip do not carry over to this one.
    DeleteCompanion();
    m_pCompanion = new CMovieCompanion();
    if (!path)
        return;
    CFileIOStream stream;
    if (stream.OpenFile(path, false) && stream.IsOpen())
        m_pCompanion->Serialize(stream, false);
    stream.CloseFile();
}

void OMBinkMovie::LoadCompanionFromMemory(const void* data, uint32_t size)
{
    DeleteCompanion();
    m_pCompanion = new CMovieCompanion();
    // The size is passed on as an int, so larger blocks are refused; the new companion then stays
    // as constructed.
    if (!data || size == 0 || size > uint32_t(INT32_MAX))
        return;
    CMemoryIOStream stream;
    stream.SetMemory(data, int(size), false);
    m_pCompanion->Serialize(stream, false);
}
