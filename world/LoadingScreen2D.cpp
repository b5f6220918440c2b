/*
 * Shows a loading screen made of named sprites from art set files, with a slideshow and a progress
 * bar that follow the loading. Start loads the art into a UI layer of the screen's own, plans the
 * stages and enters the first. From then on a threaded screen is advanced by the task manager
 * through Tick, while otherwise SetCurrentStage updates and draws it at each stage. DoneLoading
 * frees the art and then disposes of the screen itself, so it has to be the last call, on an
 * object made with new.
 */
#include "world/LoadingScreen2D.h"

#include "core/BaseOMThreadLock.h"
#include "core/Files.h"
#include "core/GameObjectHost.h"
#include "core/PoolMemoryManager.h"
#include "core/PropertyText.h"
#include "core/Random.h"
#include "core/TaskManager.h"
#include "level/GameLevel.h"
#include "platform/DebugPrint.h"
#include "platform/Time.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "ui/ArtSetAnimation.h"
#include "ui/ArtSetFile.h"
#include "ui/BaseUIContainer.h"
#include "ui/UIManager.h"
#include "ui/UISprite.h"
#include "world/GameWorld.h"
#include "world/UIActionLayer.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
// The memory context the screen's art is charged to.
constexpr int kLoadingMemoryContext = 13;
// The task manager's priority for the screen.
constexpr float kLoadingTaskPriority = 0.5f;

void LoadingScreenSize(int32_t& width, int32_t& height)
{
    // The world's screen size wins; without a world the size comes from GetScreenSizeF, cut to
    // whole pixels.
    if (CGameWorld* world = GetGameWorld())
    {
        width = world->GetScreenWidth();
        height = world->GetScreenHeight();
        return;
    }
    float w = 0.0f;
    float h = 0.0f;
    GetScreenSizeF(w, h);
    width = int32_t(w);
    height = int32_t(h);
}

uint32_t LoadingMilliseconds()
{
    return platform::Milliseconds();
}
} // namespace

CLoadingScreen2D::CLoadingScreen2D()
{
    m_bShuffle = true;
}

CLoadingScreen2D::~CLoadingScreen2D()
{
    ReleaseUI();
}

void CLoadingScreen2D::LoadUI(const std::vector<std::string>* artFiles)
{
    CMemoryContextScope memory(kLoadingMemoryContext);
    // Missing files and files that fail to load are skipped. Those that load are owned by
    // m_ArtFiles until ReleaseUI.
    auto load = [this](const std::string& path)
    {
        if (!FileExists(path.c_str()))
            return;
        auto file = std::make_unique<CArtSetFile>();
        if (file->Load(path.c_str(), false))
            m_ArtFiles.push_back(file.release());
    };
    // A list that is passed in is used even when empty; the level's own art is looked up only for
    // a null list.
    if (artFiles)
    {
        for (const std::string& path : *artFiles)
            load(path);
    }
    else if (const auto* level = dynamic_cast<const CGameLevel*>(GetCurrentLevel()))
    {
        // A level names its own loading art.
        if (const char* art = GetPropertyString(level->GetLevelText().c_str(), "LoadScreenUI",
                                                false, false, nullptr))
            if (*art)
                load(art);
    }

    m_pLayer = new CUIActionLayer();
    m_pLayer->SetClearBeforeDrawing(true);

    auto findSprite = [this](const char* name) -> CArtSetAnimation*
    {
        // Files are searched in load order, so the first one that has the name supplies the
        // sprite.
        for (CArtSetFile* file : m_ArtFiles)
            if (CArtSetAnimation* sprite = file->CreateSprite(name))
                return sprite;
        return nullptr;
    };
    int32_t x = 0;
    int32_t y = 0;
    if (CArtSetAnimation* background = findSprite("BACKGROUND"))
    {
        int32_t width = 0;
        int32_t height = 0;
        LoadingScreenSize(width, height);
        // Centres the background, and every sprite gets the same origin to stay aligned with it. A
        // 1024x768 background on a 1280x720 screen gives x = 128 and y = -24; without a background
        // both stay 0.
        x = (width - background->GetWidth()) / 2;
        y = (height - background->GetHeight()) / 2;
    }
    CUIManager* manager = m_pLayer->GetUIManager();
    auto add = [&](const char* name, int32_t id, bool needsPictures) -> CUISprite*
    {
        CArtSetAnimation* art = findSprite(name);
        if (!art || (needsPictures && art->GetFrameCount() < 1))
            return nullptr;
        art->SetFrame(0);
        auto* sprite = new CUISprite(art, x, y, 0);
        sprite->SetCommandId(id);
        manager->AddElement(sprite);
        return sprite;
    };
    m_pBackground = add("BACKGROUND", kBackgroundId, false);
    m_pSlideshow = add("SLIDESHOW", kSlideshowId, true);
    m_pProgressBar = add("PROGRESS_BAR", kProgressBarId, false);
    m_pSpinner = add("SPINNER", kSpinnerId, false);
    add("OVERLAY", kOverlayId, false);
}

void CLoadingScreen2D::ReleaseUI()
{
    CMemoryContextScope memory(kLoadingMemoryContext);
    // The layer goes before the files, because its sprites were made from them. Clearing the
    // pointers lets Tick, ShowSlide and ClipProgressBar return without touching freed art.
    delete m_pLayer;
    m_pLayer = nullptr;
    m_pBackground = nullptr;
    m_pSlideshow = nullptr;
    m_pProgressBar = nullptr;
    m_pSpinner = nullptr;
    for (CArtSetFile* file : m_ArtFiles)
        delete file;
    m_ArtFiles.clear();
}

int32_t CLoadingScreen2D::SlideshowPictureCount() const
{
    if (!m_pSlideshow || !m_pSlideshow->GetAnimation())
        return 0;
    return m_pSlideshow->GetAnimation()->GetFrameCount();
}

// Takes a position in the slideshow order, not a frame number: with the order 2, 0, 1, position 0
// shows frame 2. Positions past the end are ignored.
void CLoadingScreen2D::ShowSlide(uint32_t orderIndex)
{
    if (orderIndex < m_SlideshowOrder.size() && m_pSlideshow && m_pSlideshow->GetAnimation())
        m_pSlideshow->GetAnimation()->SetFrame(m_SlideshowOrder[orderIndex]);
}

void CLoadingScreen2D::ClipProgressBar()
{
    CArtSetAnimation* art = m_pProgressBar ? m_pProgressBar->GetAnimation() : nullptr;
    if (!art)
        return;
    CArtSetRect bounds;
    if (!art->GetBounds(bounds))
        return;
    const float progress = std::clamp(m_Progress, 0.0f, 1.0f);
    // The frame's bounds are the art file's, any int32 each: the width is
    // taken in 64 bits and the filled part kept between the two edges, so
    // the clip's right edge never leaves the frame.
    const int64_t width = int64_t(bounds.right) - bounds.left;
    // For bounds 10 to 210 and a progress of 0.25 the filled part is 50 and the right edge 60. The
    // clamp matters for huge widths, since 2147483647 becomes 2147483648 as a float, and the min
    // and max keep its limits in order when the width is negative.
    const int64_t filled = std::clamp(int64_t(float(width) * progress), std::min<int64_t>(width, 0),
                                      std::max<int64_t>(width, 0));
    bounds.right = int32_t(bounds.left + filled);
    art->m_Clip = bounds;
}

void CLoadingScreen2D::Start(const std::vector<std::string>* artFiles, bool threaded)
{
    m_bThreaded = threaded;
    // Redraw draws only on this thread, so Start has to be called from the one that owns the
    // device.
    m_DrawingThread = std::this_thread::get_id();
    LoadUI(artFiles);
    PlanStages();

    m_SlideshowOrder.clear();
    // The order is filled before SetCurrentStage below, which in direct mode picks its slide from
    // it.
    const int32_t n = SlideshowPictureCount();
    if (n > 0)
    {
        for (int32_t i = 0; i < n; ++i)
            m_SlideshowOrder.push_back(i);
        if (m_bShuffle)
            for (int32_t k = 0; k < n; ++k)
            {
                const int32_t i = EngineRand() % n;
                const int32_t j = EngineRand() % n;
                std::swap(m_SlideshowOrder[size_t(i)], m_SlideshowOrder[size_t(j)]);
            }
        ShowSlide(0);
    }
    SetCurrentStage(0);

    if (threaded)
    {
        CTaskManager* tasks = GetCurrentTaskManager();
        if (!tasks)
        {
            DebugPrintf("CLoadingScreen::Start() - no task manager, the screen is not ticked\n");
            return;
        }
        // The manager owns the screen from here; DoneLoading hands it back
        // for deletion.
        m_bInTaskManager = tasks->AddTask(std::unique_ptr<CTaskObject>(this), true, false,
                                          kLoadingTaskPriority) >= 0;
    }
}

void CLoadingScreen2D::Tick(float seconds)
{
    // A tick that arrives after the art was released does nothing.
    if (!m_pLayer)
        return;
    // The layer's own tick waits for the pointer's release and reads the
    // world's switches, which belong to the main thread; the screen takes
    // no input, so its 2D manager is ticked directly (in milliseconds).
    m_pLayer->GetUIManager()->Tick(seconds * 1000.0f);
    CLoadingScreen::Tick(seconds);

    const int32_t n = SlideshowPictureCount();
    if (n > 0)
    {
        if (m_SlideshowInterval > 0.0f && m_SlideshowInterval < m_SlideshowClock)
        {
            ++m_SlideshowPosition;
            // The timed advance happens once.
            m_SlideshowInterval = 0.0f;
        }
        else
        {
            // With 5 slides a progress of 0.5 gives slide 2, and 1.0 gives 5, which is cut to 4.
            // The position only moves forward, so falling progress never brings back an earlier
            // slide.
            const uint32_t p =
                uint32_t(std::min(int32_t(std::clamp(m_Progress, 0.0f, 1.0f) * float(n)), n - 1));
            if (p > m_SlideshowPosition)
                m_SlideshowPosition = p;
        }
        m_SlideshowPosition = std::min(m_SlideshowPosition, uint32_t(n - 1));
        ShowSlide(m_SlideshowPosition);
    }
    ClipProgressBar();
    // The clock is reset only once Redraw gets to draw, so a redraw that was turned away is tried
    // again on the next tick.
    if (m_TimeSinceRedraw > kRedrawInterval)
        Redraw();
}

void CLoadingScreen2D::Redraw()
{
    // Only the device's own thread may draw; elsewhere the redraw waits for
    // a later chance, as when the device is busy.
    if (std::this_thread::get_id() != m_DrawingThread || !m_pLayer)
        return;
    CRenderContext* context = GetCurrentRenderContext();
    CRasterizerInterface* rasterizer = context ? context->GetRasterizer() : nullptr;
    if (!rasterizer)
        return;
    CBaseOMThreadLock* lock = rasterizer->GetLock();
    if (lock && !lock->Lock(false))
        return;
    ++m_RedrawCount;
    m_TimeSinceRedraw = 0.0f;
    CLockedSurfaceInfo* backBuffer = nullptr;
    m_pLayer->Render(context, &backBuffer);
    // A back buffer that Render has locked is given back before Present, and the device lock is
    // released last.
    if (backBuffer)
        rasterizer->UnlockBackBuffer();
    rasterizer->Present();
    if (lock)
        lock->Unlock();
}

// A threaded screen only changes its stage, under the task lock, and leaves the drawing to later
// ticks. A direct one does not rely on ticks, so it picks the slide, clips the bar and draws here.
void CLoadingScreen2D::SetCurrentStage(int32_t stage)
{
    if (m_Stages.empty() || !m_pLayer)
        return;
    const uint32_t b = ClampStage(stage);
    DebugPrintf("CLoadingScreen::SetCurrentStage() - stage %d, time %d\n", int(b),
                int(LoadingMilliseconds()));
    if (m_bThreaded)
    {
        const bool locked = LockTask(true);
        EnterStageThreaded(b);
        if (locked)
            UnlockTask();
        return;
    }
    EnterStageDirect(b);
    const int32_t n = SlideshowPictureCount();
    if (n > 0)
    {
        const uint32_t m = std::min(uint32_t(n), uint32_t(m_SlideshowOrder.size()));
        // More stages than slides wrap around: stage 5 with 3 slides shows position 2.
        if (m > 0)
            ShowSlide(b % m);
    }
    ClipProgressBar();
    Redraw();
}

void CLoadingScreen2D::DoneLoading()
{
    const bool locked = LockTask(true);
    ReleaseUI();
    DebugPrintf("CLoadingScreen::DoneLoading() - time %d\n", int(LoadingMilliseconds()));
    // Unlocked before the screen is deleted, as the lock is taken through the screen itself.
    if (locked)
        UnlockTask();
    if (!m_bInTaskManager)
    {
        delete this;
        return;
    }
    // The task manager owns the screen and deletes it.
    if (CTaskManager* tasks = GetCurrentTaskManager())
        tasks->RemoveTask(GetTaskID(), true);
}
