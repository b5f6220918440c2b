#pragma once

#include <cstdint>
#include <string>

class CBaseMovieTimer;
class CMaterial;
class CRenderContext;
struct CLockedSurfaceInfo;

// A movie clip played onto a material's texture (or into a frame buffer in
// system memory). The owner opens a clip, calls Play, then Update once per
// tick and PrepareFrame before it draws GetMaterial scaled by
// GetTextureScale.
class CMovieBase
{
public:
    static constexpr int32_t kDefaultSoundCategory = 3; // the voice volume

    CMovieBase() = default;
    virtual ~CMovieBase();
    CMovieBase(const CMovieBase&) = delete;
    CMovieBase& operator=(const CMovieBase&) = delete;

    // Deletes the previous timer when it was owned; a null timer is allowed.
    virtual void SetTimer(CBaseMovieTimer* timer, bool owned);
    // The part of the texture the picture covers.
    virtual void GetTextureScale(float& u, float& v);
    // Once per world tick.
    virtual void Update(float seconds) = 0;
    virtual bool Open(const char* path, bool asTexture);
    // size is the block's byte count; with copy the movie keeps a private copy.
    virtual bool OpenFromMemory(const void* data, bool asTexture, bool copy, int32_t size);
    virtual bool Play(bool loop) = 0;
    virtual bool SetPaused(bool paused);
    virtual bool Stop() = 0;
    // The four below answer 0 without an open clip.
    virtual uint32_t GetFrameCount() = 0;
    virtual float GetDuration() = 0;
    // Frame 0 counts as frame 1; false for a frame past the end.
    virtual bool GotoFrame(uint32_t frame, bool quick) = 0;
    virtual bool GotoTime(float seconds, bool quick) = 0;
    virtual float GetCurrentTime() = 0;
    // 1-based.
    virtual uint32_t GetCurrentFrame() = 0;
    // Called before the movie's texture is drawn: copies a new frame.
    virtual bool PrepareFrame() = 0;
    virtual CMaterial* GetMaterial() = 0;
    // Draws the frame straight to the screen with its top-left corner at
    // position (x, y), or placed by the companion record when null.
    virtual bool Draw(CRenderContext* context, CLockedSurfaceInfo** backBufferLock,
                      const int32_t* position) = 0;
    virtual bool IsFinished() = 0;
    virtual void SetSoundCategory(int32_t index);

    // Without copy the caller keeps the block alive; with copy (and a size
    // other than 0 and -1) the movie keeps its own copy.
    void SetMemory(const void* data, int32_t size, bool copy);
    void ReleaseMemory();

    const std::string& GetName() const { return m_Name; }
    const uint8_t* GetMemoryData() const { return m_pMemoryData; }
    int32_t GetMemorySize() const { return m_MemorySize; }
    bool OwnsMemory() const { return m_bOwnsMemory; }
    CBaseMovieTimer* GetTimer() const { return m_pTimer; }
    bool OwnsTimer() const { return m_bOwnsTimer; }
    bool IsPaused() const { return m_bPaused; }
    int32_t GetSoundCategory() const { return m_SoundCategory; }

protected:
    std::string m_Name;
    const uint8_t* m_pMemoryData = nullptr;
    int32_t m_MemorySize = -1;
    bool m_bOwnsMemory = false;
    CBaseMovieTimer* m_pTimer = nullptr;
    bool m_bOwnsTimer = false;
    bool m_bPaused = false;
    int32_t m_SoundCategory = kDefaultSoundCategory;
};
