#pragma once

#include "ui/LoadingScreen.h"

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

class CArtSetFile;
class CUIActionLayer;
class CUISprite;

// The loading screen drawn from art-set sprites: a centred "BACKGROUND", a
// "SLIDESHOW" whose pictures (frames) follow the progress, a
// "PROGRESS_BAR" clipped to the progress, a turning "SPINNER" and an
// "OVERLAY", each optional, through a private 2D layer that is not on the
// world's stack: the screen draws and presents by itself.
//
// Threaded, the world's task manager ticks it on its own thread. A GL
// context belongs to one thread, so only the thread that started the screen
// (the one owning the device) draws; a redraw due on the task thread is
// skipped like one that finds the device busy.
class CLoadingScreen2D : public CLoadingScreen
{
public:
    // The 2D elements' ids.
    static constexpr int32_t kBackgroundId = 0;
    static constexpr int32_t kProgressBarId = 1;
    static constexpr int32_t kSpinnerId = 2;
    static constexpr int32_t kSlideshowId = 3;
    static constexpr int32_t kOverlayId = 6;

    CLoadingScreen2D();
    ~CLoadingScreen2D() override;

    void Tick(float seconds) override;
    void Redraw() override;
    // Loads the art (the listed art-set files that exist and load; without
    // a list the one the current level names under "LoadScreenUI"), plans
    // the stages, orders the
    // slideshow and enters stage 0; threaded, hands the screen to the
    // world's task manager.
    void Start(const std::vector<std::string>* artFiles, bool threaded) override;
    void ReleaseUI() override;
    void SetCurrentStage(int32_t stage) override;
    void DoneLoading() override;
    void LoadUI(const std::vector<std::string>* artFiles);

    CUIActionLayer* GetLayer() const { return m_pLayer; }
    CUISprite* GetBackgroundSprite() const { return m_pBackground; }
    CUISprite* GetSlideshowSprite() const { return m_pSlideshow; }
    CUISprite* GetProgressBarSprite() const { return m_pProgressBar; }
    CUISprite* GetSpinnerSprite() const { return m_pSpinner; }
    int32_t GetArtFileCount() const { return int32_t(m_ArtFiles.size()); }

private:
    int32_t SlideshowPictureCount() const;
    void ShowSlide(uint32_t orderIndex);
    void ClipProgressBar();

    CUIActionLayer* m_pLayer = nullptr;   // owned
    std::vector<CArtSetFile*> m_ArtFiles; // owned
    // Owned by the layer's 2D manager.
    CUISprite* m_pBackground = nullptr;
    CUISprite* m_pSlideshow = nullptr;
    CUISprite* m_pProgressBar = nullptr;
    CUISprite* m_pSpinner = nullptr;
    // The thread that started the screen, which owns the device.
    std::thread::id m_DrawingThread;
    bool m_bInTaskManager = false;
};
