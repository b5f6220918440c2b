#pragma once

#include <cstdint>

class CGameWorld;
class CSettings;

// The application: owns the settings and the world, and turns wall-clock
// time into world frames.
class CGameApp
{
public:
    CGameApp();
    virtual ~CGameApp(); // deletes the settings when Quit has not
    CGameApp(const CGameApp&) = delete;
    CGameApp& operator=(const CGameApp&) = delete;

    virtual bool Initialize() = 0;
    virtual void CreateSettings() = 0;
    virtual void InitializeSounds() = 0;
    virtual void PushStartLayer() = 0;
    // Deletes the world and the settings and ends the message loop. Nothing
    // without a world.
    virtual void Quit();
    // 1 to keep looping, 0 to stop (no world, or the layer stack ran empty).
    virtual int RunFrame();

    // The next frame measures its time from now, so a long blocking step is
    // not charged to it.
    void ResetFrameClock();
    // How long the message loop may sleep before the next world frame is due
    // (at most the minimum tick); 0 when one is due now.
    uint32_t GetMillisecondsToNextFrame() const;
    // Whether the last RunFrame handed time to the world.
    bool DidRunWorldFrame() const { return m_bRanWorldFrame; }
    // The player did something (a key, the mouse): an idle screen wakes up.
    void NoteInput();
    // Whether frames are paced as an idle screen's: idle pacing on, no
    // input for m_IdleAfterMs, and the screen at rest (nothing much of its
    // picture changing) for kRestingFramesForIdle frames.
    bool IsIdle() const;

    CSettings* m_pSettings = nullptr;
    uint32_t m_StartTime = 0;
    uint32_t m_MinimumTick = 32; // ms; shorter frames accumulate into the next
    uint32_t m_MaximumTick = 128;
    uint32_t m_FrameBudget = 500; // ms; clamp of a frame's time and of catch-up work
    // The display's refresh period: world frames (each one presented) come no
    // closer together whatever the tick and the time scale, as a swap on a
    // virtual display returns at once instead of waiting for the display.
    // 0 leaves frames unpaced (tests driving frames themselves).
    uint32_t m_DisplayPeriodMs = 0;
    // An idle screen (nobody plays, nothing much moves) draws a frame every
    // m_IdlePeriodMs at most, so that it costs little; the first input, or
    // a larger change of its picture, brings the full rate back. 0 leaves
    // idle screens at the full rate (tests driving frames themselves).
    uint32_t m_IdlePeriodMs = 0;
    uint32_t m_IdleAfterMs = 2000; // ms without input before a screen may count as idle
    static constexpr int kRestingFramesForIdle = 3;
    int64_t m_LastInputCounter = 0;
    int32_t m_Width = 800;
    int32_t m_Height = 600;
    int64_t m_LastCounter = 0;
    int64_t m_CounterFrequency = 0;

protected:
    // The least time between world frames now.
    uint32_t GetFramePeriodMs() const;
    bool IsQuiet() const; // no input for m_IdleAfterMs

    bool m_bRanWorldFrame = false;
};

// The world the application created (the game's world), or null.
CGameWorld* GetAppWorld();
void SetAppWorld(CGameWorld* world);
