#pragma once

#include "ui/MovieBase.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform
{
class MovieClip;
}
class CMovieCompanion;
struct CLockedSurfaceInfo;

// A movie over the platform's clip decoder. Frames are copied whole into a
// dynamic texture of a material named "Video Buff" (or into a frame buffer
// in system memory); the clip's sound plays through a stream voice on the
// sound manager's device at the volume of the movie's sound category.
class OMBinkMovie : public CMovieBase
{
public:
    // Copy types: how a frame is written into the texture.
    static constexpr uint32_t kCopyRGB = 1;
    static constexpr uint32_t kCopyXRGB = 3;
    static constexpr uint32_t kCopyARGB = 5;
    static constexpr uint32_t kCopyARGB4444 = 7;
    static constexpr uint32_t kCopyXRGB1555 = 8;
    static constexpr uint32_t kCopyRGB565 = 10;
    static constexpr uint32_t kCopyYUY2 = 13;
    static constexpr uint32_t kCopyUYVY = 14;
    // Full volume of a clip's sound.
    static constexpr int32_t kFullVolume = 32768;
    // Frames skipped at most per update while playback is behind.
    static constexpr int kMaxSkippedFrames = 8;

    OMBinkMovie();
    ~OMBinkMovie() override;

    void SetTimer(CBaseMovieTimer* timer, bool owned) override;
    void GetTextureScale(float& u, float& v) override;
    void Update(float seconds) override;
    bool Open(const char* path, bool asTexture) override;
    bool OpenFromMemory(const void* data, bool asTexture, bool copy, int32_t size) override;
    bool Play(bool loop) override;
    bool SetPaused(bool paused) override;
    bool Stop() override;
    uint32_t GetFrameCount() override;
    float GetDuration() override;
    bool GotoFrame(uint32_t frame, bool quick) override;
    bool GotoTime(float seconds, bool quick) override;
    float GetCurrentTime() override;
    uint32_t GetCurrentFrame() override;
    bool PrepareFrame() override;
    CMaterial* GetMaterial() override { return m_pTextureMaterial; }
    bool Draw(CRenderContext* context, CLockedSurfaceInfo** backBufferLock,
              const int32_t* position) override;
    bool IsFinished() override { return m_bFinished; }
    void SetSoundCategory(int32_t index) override;

    // Sets the clip's volume from the sound manager's category volume.
    void UpdateVolume();
    // Decodes the frames that are due; true when one was decoded.
    bool AdvanceFrames();
    // Copies a decoded frame into the texture or frame buffer; true when one
    // was copied.
    bool UploadFrame();
    void SetUpSurfaces(bool asTexture);
    void DestroySurfaces();
    // Closes the clip (its sound too).
    void CloseBink();
    void LoadCompanionFromFile(const char* path);
    // Reads the companion record from a block of size bytes.
    void LoadCompanionFromMemory(const void* data, uint32_t size);
    void DeleteCompanion();

    bool IsOpen() const { return m_pClip != nullptr; }
    const platform::MovieClip* GetClip() const { return m_pClip.get(); }
    CMovieCompanion* GetCompanion() const { return m_pCompanion; }
    uint32_t GetCopyType() const { return m_CopyType; }
    uint32_t GetTextureWidth() const { return m_TextureWidth; }
    uint32_t GetTextureHeight() const { return m_TextureHeight; }
    // The clip's volume on the 0..32768 scale; -1 before one was set.
    int32_t GetClipVolume() const;
    const CLockedSurfaceInfo* GetFrameBuffer() const { return m_pFrameBuffer; }
    uint32_t GetLoopsCompleted() const { return m_LoopsCompleted; }
    uint32_t GetShownFrameIndex() const { return m_ShownFrameIndex; }
    bool IsFramePending() const { return m_bFramePending; }
    bool HasAlpha() const { return m_bHasAlpha; }
    bool IsLooping() const { return m_bLooping; }
    bool HasManualTiming() const { return m_bManualTiming; }

protected:
    // True when the clip stands on its last frame and does not loop.
    bool IsOnLastFrame() const;
    // One decode; a frame is pending afterwards.
    void DecodeFrame();
    // Moves the clip to its next frame; counts a completed loop when it
    // wraps after the first frame was shown.
    void StepToNextFrame();
    // The surface the frames are copied into, or null.
    bool LockTarget(CLockedSurfaceInfo& target);
    void UnlockTarget();

    CMovieCompanion* m_pCompanion = nullptr; // owned
    std::unique_ptr<platform::MovieClip> m_pClip;
    uint32_t m_CopyType = 0;
    CMaterial* m_pTextureMaterial = nullptr; // owned
    uint32_t m_TextureWidth = 0;
    uint32_t m_TextureHeight = 0;
    float m_UScale = 1.0f;
    float m_VScale = 1.0f;
    CLockedSurfaceInfo* m_pFrameBuffer = nullptr; // owned, with m_FramePixels
    std::vector<uint8_t> m_FramePixels;
    // A clip file's bytes, which the clip reads in place.
    std::vector<uint8_t> m_FileData;
    float m_HalfFrameTime = 0.0f;
    uint32_t m_LoopsCompleted = 0;
    uint32_t m_ShownFrameIndex = 0;
    bool m_bFramePending = false;
    bool m_bResumePending = false;
    bool m_bFirstFrame = true;
    bool m_bHasAlpha = false;
    bool m_bLooping = false;
    bool m_bFinished = false;
    bool m_bFullCopy = false;
    bool m_bManualTiming = false;
};
