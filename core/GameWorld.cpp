/*
 * Runs the game world: it owns the engine's services, a stack of layers and a map of objects by
 * ID, and drives them frame by frame. Initialize makes the world current, creates the services and
 * starts a local session; Frame then renders once and runs as many ticks as the elapsed time and
 * the work budget allow. A tick passes input to the layers from the top down, then ticks the
 * objects, then the sound. Layers and objects marked with kFlagDestroy are taken out during these
 * passes. The layer lock guards the stack and is released while a layer's own code runs in a tick
 * or a render.
 */
#include "core/GameWorld.h"

#include "ai/AIMan.h"
#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "core/BaseOMThreadLock.h"
#include "core/DebugPrint.h"
#include "core/GameActionLayer.h"
#include "core/GameObject.h"
#include "core/GameObjectFactory.h"
#include "core/GameWorldMessageReceiver.h"
#include "core/InputMan.h"
#include "core/MouseCursor.h"
#include "core/PoolMemoryManager.h"
#include "core/SessionManager.h"
#include "core/Settings.h"
#include "core/TaskManager.h"
#include "core/ThreadLockFactory.h"
#include "core/Win32MouseSampler.h"
#include "core/WorldInputHost.h"
#include "lighting/LightMapManager.h"
#include "platform/Files.h"
#include "platform/Time.h"
#include "platform/Window.h"
#include "render/D3DRasterizer.h"
#include "render/LockedSurfaceInfo.h"
#include "render/RenderContext.h"
#include "sound/SoundMan.h"
#include "ui/ArtSetStore.h"
#include "ui/StringTable.h"
#include "ui/TextureFontManager.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace
{
CGameWorld* g_pGameWorld = nullptr;
// What the input devices ask of whichever world is current.
CWorldInputHost g_WorldInputHost;

constexpr const char* kMouseCursorPath = "data/ui/global/mousecursor.bin";

// The difference is taken in whole counts and divided as double; only the short result is narrowed
// to float, so a large counter value costs no precision. Without a usable frequency the answer is
// 0.
float SecondsSince(int64_t counter)
{
    const int64_t frequency = platform::CounterFrequency();
    if (frequency <= 0)
        return 0.0f;
    return static_cast<float>(static_cast<double>(platform::QueryCounter() - counter) /
                              static_cast<double>(frequency));
}
} // namespace

CGameWorld* GetGameWorld()
{
    return g_pGameWorld;
}

void SetGameWorld(CGameWorld* world)
{
    g_pGameWorld = world;
}

CGameWorld::CGameWorld()
{
    m_pTaskManager = new CTaskManager();
}

CGameWorld::~CGameWorld()
{
    // The layers go first, while the services their destructors may use still exist. A layer
    // flagged kFlagKeepOnRemoval is only dropped from the stack, since someone else owns it.
    LockLayers();
    for (CGameActionLayer* layer : m_Layers)
    {
        if (!(layer->m_Flags & CGameObject::kFlagKeepOnRemoval))
            delete layer;
    }
    m_Layers.clear();
    m_TickPosition = 0;
    UnlockLayers();

    // From here on each pointer is set to null after its delete, because GetGameWorld can still
    // answer this world and methods such as UnloadLevel test these pointers before use.
    delete m_pTaskManager;
    m_pTaskManager = nullptr;
    // Must come before the data set, the AI manager and the rasterizer are deleted, because Reset
    // clears all three on its way.
    Reset(true);
    delete m_pMouseCursor;
    m_pMouseCursor = nullptr;
    delete m_pArtSetStore;
    m_pArtSetStore = nullptr;
    delete m_pFontManager;
    m_pFontManager = nullptr;
    delete m_pAIManager;
    m_pAIManager = nullptr;
    StopNetworking();
    m_ScratchBuffer.clear();
    m_ScratchBuffer.shrink_to_fit();

    delete m_pSoundMan;
    m_pSoundMan = nullptr;
    delete m_pInputMan;
    m_pInputMan = nullptr;
    delete m_pDataSet;
    m_pDataSet = nullptr;
    if (m_pRenderContext)
    {
        // The rasterizer is deleted by the world, not left to the render context, and is detached
        // from it before the context itself is deleted.
        delete m_pRenderContext->GetRasterizer();
        m_pRenderContext->DetachRasterizer();
    }
    delete m_pRenderContext;
    m_pRenderContext = nullptr;
    delete m_pReceiver;
    m_pReceiver = nullptr;
    // Another world may have become current in the meantime; that one stays.
    if (g_pGameWorld == this)
        SetGameWorld(nullptr);

    delete m_pParamManager;
    m_pParamManager = nullptr;
    delete m_pLightMapManager;
    m_pLightMapManager = nullptr;
    delete m_pMemoryManager;
    m_pMemoryManager = nullptr;
    delete m_pStringTable;
    m_pStringTable = nullptr;
    delete m_pLayerLock;
    m_pLayerLock = nullptr;
}

// ---------------------------------------------------------------------------
// Set-up

void CGameWorld::Initialize(platform::Window* window, void* instance, CSettings* settings,
                            bool createDevices)
{
    // Done first, so that code run by the constructors below already finds this world through
    // GetGameWorld.
    SetGameWorld(this);
    m_pWindow = nullptr;
    m_pInstance = nullptr;

    m_pMemoryManager = new CPoolMemoryManager();
    m_pMemoryManager->PushContext(CPoolMemoryManager::kContextMisc);

    delete m_pLayerLock;
    // The world takes ownership from the factory's smart pointer and deletes the lock in its
    // destructor. While the pointer is null, LockLayers and UnlockLayers do nothing.
    m_pLayerLock = CreateThreadLock().release();

    CreateMemoryPools();

    m_GameTime = 0.0;
    m_DebugChannel = 0;
    m_TickCount = 0;
    // Starting values until the first Tick measures real ones; the rate is the inverse of the
    // length, 1 / 0.033 = 30.30303.
    m_TickLength = 0.033f;
    m_TickRate = 30.30303f;
    m_RenderTime = 0.033f;
    m_TickDuration = 0.033f;
    m_FrameRate = 0.0f;
    m_TooltipCountdown = 0.0f;
    m_FrameTime = 0.0f;
    m_SessionMode = kSessionNone;
    m_SessionClock = platform::Milliseconds();
    m_bHide2DUI = 0;
    m_TickPosition = 0;

    m_pWindow = window;
    m_pInstance = instance;
    m_bWindowActive = window && window->HasFocus() ? 1 : 0;

    CSettings::SetActive(settings);

    m_pReceiver = new CGameWorldMessageReceiver(this);
    m_pDataSet = new CSourceDataSet();

    m_pInputMan = new CInputMan();
    m_pInputMan->SetHost(&g_WorldInputHost);
    if (createDevices)
    {
        m_pInputMan->CreateDevices(instance, window);
        if (settings)
            settings->ApplyBindings(m_pInputMan);
    }

    m_pRenderContext = new CRenderContext();
    if (settings)
        m_pRenderContext->m_DetailScale = settings->m_RenderOptions.m_DetailScalar;

    std::string cursorPath;
    // A cursor that exists already is kept. When the file cannot be found the pointer stays null,
    // and Render and DrawMouseCursor test for that.
    if (!m_pMouseCursor && platform::ResolvePath(kMouseCursorPath, cursorPath))
        m_pMouseCursor = new CMouseCursor(kMouseCursorPath, settings && settings->m_MouseMode);

    // The setting and the input manager's mode run opposite ways: a set m_MouseMode passes 0, a
    // clear one passes 1.
    if (createDevices && settings)
        m_pInputMan->SetMouseMode(settings->m_MouseMode ? 0 : 1);

    m_pArtSetStore = new CArtSetStore();
    m_pFontManager = new CTextureFontManager();
    m_TimeScale = 1.0f;

    m_pLightMapManager = new CLightMapManager();

    // Goes through Reset, which uses the data set made above. It also turns the kSessionNone set
    // earlier into kSessionLocal, without which AddObject would refuse networked objects.
    StartSession(kSessionLocal);

    m_pParamManager = new CParamManager();
    m_pParamManager->RegisterBasicTypes();

    m_pAIManager = new CAIMan();

    RegisterEngineParamDefs();
}

void CGameWorld::CreateMemoryPools()
{
    // The transform trees' animation operations get their pools once those
    // classes are part of the program.
}

void CGameWorld::RegisterEngineParamDefs() {}

void CGameWorld::StartSession(int type)
{
    // Reset deletes the old session manager and sets its pointer to null, so the test at the end
    // of this method makes a new one for the new session.
    Reset(true);
    m_GameTime = 0.0;
    m_TickCount = 0;
    if (type == kSessionLocal)
        StopNetworking();
    // Automatic IDs count up from 2. They must not begin at 0, which AddObject returns when it has
    // no ID to give and which AssignObjectID reads as a request for an automatic one.
    m_NextObjectID = 2;
    if (!m_pSessionManager)
        m_pSessionManager = new CSessionManager();
}

void CGameWorld::Reset(bool purge)
{
    UnloadLevel(true);
    std::unordered_map<uint32_t, CGameObject*> objects;
    // The map is emptied before any object is deleted. A destructor that looks up or deletes
    // objects by ID then finds nothing, so no object is deleted twice and the loop's iterator
    // stays valid.
    objects.swap(m_Objects);
    for (auto& entry : objects)
        delete entry.second;
    StopNetworking();
    if (purge)
    {
        if (CD3DRasterizer* rasterizer = GetD3DRasterizer())
            rasterizer->ResetTextureCache();
        if (m_pDataSet)
            m_pDataSet->NukeObjects(nullptr);
    }
    delete m_pSessionManager;
    m_pSessionManager = nullptr;
}

// Clears the AI manager and, with purge, the loaded assets: the texture cache is reset, the data
// set emptied, and last the device resources are made anew. Every service is tested first, because
// this also runs from Initialize before the AI manager is made and from the destructor.
void CGameWorld::UnloadLevel(bool purge)
{
    if (m_pAIManager)
    {
        m_pAIManager->Clear();
        m_pAIManager->Reset();
    }
    if (purge)
    {
        CD3DRasterizer* rasterizer = GetD3DRasterizer();
        if (rasterizer)
            rasterizer->ResetTextureCache();
        if (m_pDataSet)
            m_pDataSet->NukeObjects(nullptr);
        if (rasterizer)
            rasterizer->RecreateDeviceResources();
    }
}

bool CGameWorld::LoadLevel(const char* /*name*/, int /*option*/, bool purge)
{
    // Runs before the new level is tried, so after a false answer the former level's data is gone
    // as well.
    UnloadLevel(purge);
    CGameObject* level = CreateObjectByKind(kObjectTypeLevel);
    if (!level)
        return false;
    // Only a level class answers the level type; any other object is not one.
    delete level;
    return false;
}

void CGameWorld::SaveLevelObjectSet() {}

void CGameWorld::StopNetworking()
{
    m_SessionMode = kSessionLocal;
}

// ---------------------------------------------------------------------------
// Other virtual operations

bool CGameWorld::DrawMouseCursor(CRenderContext* renderContext, CLockedSurfaceInfo** backBufferLock)
{
    if (m_pMouseCursor && m_pMouseCursor->IsVisible(0))
        return m_pMouseCursor->Draw(renderContext, true, backBufferLock);
    return false;
}

void CGameWorld::RenderSessionMessages(CRenderContext* /*renderContext*/,
                                       CLockedSurfaceInfo** /*backBufferLock*/)
{
}

void CGameWorld::TickSound(float /*seconds*/)
{
    if (m_pSoundMan)
        m_pSoundMan->Tick(nullptr, 0, m_GameTime);
}

void CGameWorld::HandleDebugKeys(CInputEvent* /*event*/) {}

CTextureFont* CGameWorld::GetDebugFont()
{
    return nullptr;
}

void CGameWorld::HandlePlayerDisconnect(int32_t /*connection*/)
{
    DebugPrintf("CGameWorld: Handling Player Disconnect...\n");
}

int32_t CGameWorld::GetGameInfoSize()
{
    return 0;
}

const uint8_t* CGameWorld::GetGameInfo()
{
    return nullptr;
}

bool CGameWorld::SetGameInfo(const uint8_t* /*bytes*/, int32_t size)
{
    // Accepts only empty information, which matches the size of 0 that GetGameInfoSize reports.
    return size == 0;
}

CGameObject* CGameWorld::CreateObjectByKind(int type)
{
    return CreateGameObjectByType(type);
}

CGameObject* CGameWorld::CreateAvatar(CGameObject* /*player*/, const void* /*createRecord*/)
{
    return nullptr;
}

uint32_t CGameWorld::SpawnObject(const CSpawnRecord& record)
{
    // Only kinds 0 to 2 can be spawned; a player (3), for example, gives 0 before anything is
    // created.
    if (record.m_Kind < kObjectTypeBody || record.m_Kind > kObjectTypeVehicle)
        return 0;
    if (!m_pDataSet || !m_pDataSet->GetObjectByName(record.m_MeshName))
        return 0;
    CGameObject* object = CreateObjectByKind(record.m_Kind);
    if (!object)
        return 0;
    // Needed before AddObject, which otherwise gives the object the ID -1 and returns 0. The -1
    // passed as the requested ID asks for the next free one.
    object->m_Flags |= CGameObject::kFlagNetworked;
    const uint32_t id = AddObject(object, static_cast<uint32_t>(-1));
    if (m_pAIManager)
        m_pAIManager->RegisterSpawnedObject(object);
    return id;
}

void CGameWorld::OnEditorOpened(void* /*editor*/) {}

// ---------------------------------------------------------------------------
// Layer stack

void CGameWorld::LockLayers()
{
    if (m_pLayerLock)
        m_pLayerLock->Lock(true);
}

void CGameWorld::UnlockLayers()
{
    if (m_pLayerLock)
        m_pLayerLock->Unlock();
}

// An index past the end appends: index 5 in a stack of 3 inserts at 3. The clamp is worked out
// under the lock, so the size cannot change before the insertion.
void CGameWorld::InsertLayerAt(size_t index, CGameActionLayer* layer)
{
    LockLayers();
    m_Layers.insert(
        m_Layers.begin() + static_cast<std::ptrdiff_t>(std::min(index, m_Layers.size())), layer);
    UnlockLayers();
}

void CGameWorld::PushLayer(CGameActionLayer* layer)
{
    if (!layer)
        return;
    LockLayers();
    m_Layers.push_back(layer);
    UnlockLayers();
    // Called after the lock is released, because Activate is the layer's own code and may itself
    // use the stack.
    layer->Activate(true);
    DebugPrintf("Adding Layer\n");
}

void CGameWorld::InsertLayerAtBottom(CGameActionLayer* layer)
{
    if (!layer)
        return;
    InsertLayerAt(0, layer);
    layer->Activate(true);
    DebugPrintf("Adding Layer\n");
}

// Puts the layer directly below the one being ticked. With the stack A, B, C and B at position 1,
// X gives A, X, B, C; TickLayers goes on at position 0 with A, so X gets its first tick in the
// next pass. Outside a pass the position is 0 and the layer goes to the bottom.
void CGameWorld::InsertLayerAtTickPosition(CGameActionLayer* layer)
{
    if (!layer)
        return;
    if (m_TickPosition == 0)
    {
        InsertLayerAtBottom(layer);
        return;
    }
    InsertLayerAt(m_TickPosition, layer);
    DebugPrintf("Adding Layer\n");
    layer->Activate(true);
}

void CGameWorld::BringLayerToTop(CGameActionLayer* layer)
{
    LockLayers();
    auto it = std::find(m_Layers.begin(), m_Layers.end(), layer);
    // The layer changes places with the top one and the others stay where they are: bringing A up
    // in A, B, C gives C, B, A. A layer that is not in the stack changes nothing.
    if (it != m_Layers.end())
        std::iter_swap(it, m_Layers.end() - 1);
    UnlockLayers();
}

void CGameWorld::RemoveAllLayers(bool deleteThem)
{
    LockLayers();
    // Works on a copy, so that Destroy and the destructors run without the lock and cannot disturb
    // the loop by changing the stack.
    std::vector<CGameActionLayer*> layers = m_Layers;
    if (deleteThem)
    {
        // Without deleteThem the layers stay in the stack, only marked, and TickLayers takes them
        // out. With it the stack is emptied at once, and the position goes back to 0 so that it
        // does not point past the end.
        m_Layers.clear();
        m_TickPosition = 0;
    }
    UnlockLayers();
    for (CGameActionLayer* layer : layers)
    {
        layer->Destroy();
        if (deleteThem)
            delete layer;
    }
}

bool CGameWorld::HasLayers()
{
    LockLayers();
    const bool any = !m_Layers.empty();
    UnlockLayers();
    return any;
}

size_t CGameWorld::GetLayerCount()
{
    LockLayers();
    const size_t count = m_Layers.size();
    UnlockLayers();
    return count;
}

CGameActionLayer* CGameWorld::GetLayer(size_t index)
{
    LockLayers();
    // Null past the end. The world can delete the layer at a later tick, so the pointer is not for
    // keeping.
    CGameActionLayer* layer = index < m_Layers.size() ? m_Layers[index] : nullptr;
    UnlockLayers();
    return layer;
}

// ---------------------------------------------------------------------------
// Frame, tick and render

int CGameWorld::Frame(int scaledMs, int rawMs, int minTickMs, int maxTickMs, int budgetMs)
{
    // Stored from the unscaled time, even when the frame turns out too short to do anything.
    m_FrameTime = static_cast<float>(rawMs) * 0.001f;
    if (scaledMs < minTickMs)
        return 0;
    // Drawn before the ticks, so the picture shows the state the previous frame left.
    Render(m_pRenderContext, static_cast<float>(std::min(maxTickMs, scaledMs)) * 0.001f);

    int ticked = 0;
    float work = 0.0f;
    // Splits the time into steps of at most maxTickMs. With 100 ms, a minimum of 10 and a maximum
    // of 33, three steps of 33 run, the remaining 1 ms is too short, and the answer is 99. The
    // budget is compared with the measured work before each step, so one slow tick can overrun it
    // but no further one starts.
    while (ticked < scaledMs && work * 1000.0f < static_cast<float>(budgetMs))
    {
        const int remaining = scaledMs - ticked;
        if (remaining < minTickMs)
            break;
        const int step = std::min(remaining, maxTickMs);
        if (!Tick(static_cast<float>(step) * 0.001f))
            return 0;
        ticked += step;
        work += m_TickDuration;
    }
    return ticked;
}

bool CGameWorld::Tick(float seconds)
{
    const int64_t start = platform::QueryCounter();
    if (m_pTaskManager)
        m_pTaskManager->CleanUpFinishedThreads(seconds);
    m_TickLength = seconds;
    // A tick of length 0 gets a rate of 0 instead of a division by zero.
    m_TickRate = seconds > 0.0f ? 1.0f / seconds : 0.0f;

    // Input: the devices queue what happened since the last tick; the
    // debug keys, then the layers see it; the mouse learns which clicks
    // were taken, so that only an untaken one drags the view.
    std::vector<CInputEvent> events;
    if (m_pInputMan)
    {
        m_pInputMan->Tick(seconds);
        m_pInputMan->GetEvents(events);
        for (CInputEvent& event : events)
            HandleDebugKeys(&event);
    }
    TickLayers(seconds, events);
    if (m_pInputMan)
    {
        if (CWin32MouseSampler* mouse = m_pInputMan->GetMouseSampler())
        {
            // Has to follow TickLayers, which settles whether an event was consumed; events
            // withheld by a modal layer count as taken too. Controls 1 to 3 are the sampler's
            // buttons 0 to 2.
            for (const CInputEvent& event : events)
                if (event.m_Control >= 1 && event.m_Control <= 3)
                    mouse->SetButtonConsumed(event.m_Control - 1, event.IsConsumed());
        }
        m_pInputMan->ClearEvents();
    }

    TickObjects(seconds);
    // The sound gets the game time from before this tick, because m_GameTime is advanced only
    // below.
    TickSound(seconds);
    // Covers everything done in this tick; Frame adds it up against its work budget.
    m_TickDuration = SecondsSince(start);
    m_GameTime += seconds;
    ++m_TickCount;
    return true;
}

// Walks the stack from the top, the end of the vector, down to the bottom. The position is a
// member rather than a local, so that InsertLayerAtTickPosition and RemoveAllLayers can use or
// reset it while a layer's code runs. The lock is held only while the stack itself is read or
// changed.
void CGameWorld::TickLayers(float seconds, std::vector<CInputEvent>& events)
{
    bool modalSeen = false;
    bool blocked = false;
    LockLayers();
    m_TickPosition = static_cast<uint32_t>(m_Layers.size());
    while (m_TickPosition > 0)
    {
        --m_TickPosition;
        // A layer may have shortened the stack while the lock was open; counting down goes on
        // until the position is inside it again.
        if (m_TickPosition >= m_Layers.size())
            continue;
        CGameActionLayer* layer = m_Layers[m_TickPosition];
        if (layer->m_Flags & CGameObject::kFlagDestroy)
        {
            // Erasing moves only the layers above, which have had their turn: in A, B, C with B
            // removed, C drops to 1 and the walk goes on at 0 with A. A kept layer loses its mark,
            // so it can be pushed again without being removed at once.
            m_Layers.erase(m_Layers.begin() + m_TickPosition);
            if (layer->m_Flags & CGameObject::kFlagKeepOnRemoval)
                layer->m_Flags &= ~CGameObject::kFlagDestroy;
            else
                delete layer;
            DebugPrintf("Erasing Layer\n");
            continue;
        }
        if (!layer->m_bActive)
            continue;
        // The layer may add or remove layers from its own code.
        UnlockLayers();
        // Set from the layers above only, so the modal layer itself does not count as covered.
        layer->m_bCoveredByModal = modalSeen ? 1 : 0;
        // Events taken above are not offered again, except releases (and
        // the pointer events flagged like them), which every layer sees.
        for (CInputEvent& event : events)
            if (!event.IsConsumed() || (event.m_Flags & kInputFlagRelease))
                layer->HandleInputEvent(&event);
        // The layer may have marked itself while handling an event. It then gets no tick and
        // neither its modal nor its blocking effect applies; the next pass erases it.
        if (!(layer->m_Flags & CGameObject::kFlagDestroy))
        {
            // Asked after the layer has had the events itself, so it sees them unconsumed. Once
            // one modal layer has been found, the ones below need no second look.
            if (!modalSeen && layer->IsModal())
            {
                // A modal layer takes the events from the layers below.
                for (CInputEvent& event : events)
                    event.m_Flags |= kInputFlagConsumed;
                modalSeen = true;
            }
            if (!blocked)
            {
                // Asked before the layer's own tick, so the blocking layer still runs. If B blocks
                // in the stack A, B, C, then C and B tick and A does not, although A is still
                // offered input.
                blocked = layer->BlocksLogicBelow();
                layer->Tick(seconds);
            }
        }
        LockLayers();
    }
    UnlockLayers();
}

void CGameWorld::TickObjects(float seconds)
{
    // The IDs are copied and looked up again one by one, because an object's tick may add or
    // delete objects, which can invalidate iterators into the map. Objects added meanwhile wait
    // for the next tick, and deleted ones are skipped. The map has no fixed order, so no object
    // may rely on ticking before another.
    std::vector<uint32_t> ids;
    ids.reserve(m_Objects.size());
    for (const auto& entry : m_Objects)
        ids.push_back(entry.first);
    for (uint32_t id : ids)
    {
        CGameObject* object = FindWorldObject(id);
        if (!object)
            continue;
        if (object->m_Flags & CGameObject::kFlagDestroy)
            RemoveObjectFromMap(id);
        else
            object->Tick(seconds);
    }
}

bool CGameWorld::Render(CRenderContext* renderContext, float /*seconds*/)
{
    // The same pointer goes to every layer, the session messages and the cursor, so a surface lock
    // left in it by one is visible to the next.
    CLockedSurfaceInfo* backBufferLock = nullptr;
    bool drew = false;
    LockLayers();
    // Goes from the bottom up, so that higher layers draw over lower ones. The size is read again
    // after each layer with the lock held, since a layer's code may change the stack.
    for (size_t i = 0; i < m_Layers.size(); ++i)
    {
        CGameActionLayer* layer = m_Layers[i];
        if ((layer->m_Flags & CGameObject::kFlagDestroy) || !layer->m_bActive || !layer->m_bVisible)
            continue;
        UnlockLayers();
        layer->Render(renderContext, &backBufferLock);
        drew = true;
        LockLayers();
    }
    UnlockLayers();
    // With no layer to fill the screen, it is cleared so that the last picture does not remain.
    if (!drew && renderContext)
        renderContext->Clear(true, true, 0);
    RenderSessionMessages(renderContext, &backBufferLock);
    if (m_pMouseCursor)
        DrawMouseCursor(renderContext, &backBufferLock);
    if (renderContext && renderContext->GetRasterizer())
        renderContext->GetRasterizer()->Present();
    // Keeps the counter values of the last ten frames, which span nine frame intervals; the
    // eleventh pushes out the oldest.
    m_PresentTimes.push_back(platform::QueryCounter());
    if (m_PresentTimes.size() > 10)
        m_PresentTimes.pop_front();
    return false;
}

void CGameWorld::SetWindowActive(bool active)
{
    m_bWindowActive = active ? 1 : 0;
    DebugPrintf(active ? "GGameWorld: Activating Window.\n" : "GGameWorld: Deactivating Window.\n");
    if (m_pRenderContext && m_pRenderContext->GetRasterizer())
    {
        // The screen is cleared and presented on both activation and deactivation.
        if (CD3DRasterizer* rasterizer = GetD3DRasterizer())
            rasterizer->ClearAndPresent();
    }
    if (m_pInputMan)
        m_pInputMan->SetDevicesActive(active);
    if (m_pSoundMan)
        m_pSoundMan->SetAudible(active);
}

// ---------------------------------------------------------------------------
// Objects

uint32_t CGameWorld::AddObject(CGameObject* object, uint32_t requestedId)
{
    if (!object)
        return 0;
    // A second call returns the ID the object has and neither numbers nor activates it again.
    if (object->m_Flags & CGameObject::kFlagAdded)
    {
        DebugPrintf("CGameWorld: Warning - Object %d already addded!\n",
                    static_cast<int>(object->m_ID));
        return object->m_ID;
    }
    object->m_Flags |= CGameObject::kFlagAdded;
    if (!(object->m_Flags & CGameObject::kFlagNetworked))
    {
        // Such an object is not activated here, and the 0 does not mean that it was refused.
        AssignObjectID(object, static_cast<uint32_t>(-1));
        return 0;
    }
    if (m_SessionMode != kSessionLocal)
        return 0; // only local sessions exist in this program
    // The ID and the map entry come first, so that Activate can already use m_ID and look the
    // object up.
    const uint32_t id = AssignObjectID(object, requestedId);
    object->Activate(true);
    return id;
}

uint32_t CGameWorld::AssignObjectID(CGameObject* object, uint32_t requestedId)
{
    if (!(object->m_Flags & CGameObject::kFlagNetworked))
    {
        object->m_ID = static_cast<uint32_t>(-1);
        return object->m_ID; // such objects live in a level
    }
    // Both 0 and -1 ask for an automatic ID. A requested one moves the counter past itself: with
    // the next ID at 7, a request for 50 makes it 51, while a request for 5 leaves it at 7.
    if (requestedId != static_cast<uint32_t>(-1) && requestedId != 0)
    {
        object->m_ID = requestedId;
        if (requestedId >= m_NextObjectID)
            m_NextObjectID = requestedId + 1;
    }
    else
    {
        object->m_ID = m_NextObjectID++;
    }
    // Objects without kFlagInWorldMap get an ID too, but FindObject does not find them,
    // TickObjects does not tick them and Reset does not delete them.
    if (object->m_Flags & CGameObject::kFlagInWorldMap)
    {
        auto [it, inserted] = m_Objects.emplace(object->m_ID, object);
        if (!inserted && it->second != object)
        {
            // An ID given twice: the newer object takes the entry and the
            // older one leaves the world with it, rather than being lost.
            DebugPrintf("CGameWorld: object ID %u given twice; replacing the older object\n",
                        object->m_ID);
            delete it->second;
            it->second = object;
        }
    }
    return object->m_ID;
}

CGameObject* CGameWorld::FindWorldObject(uint32_t id)
{
    auto it = m_Objects.find(id);
    return it == m_Objects.end() ? nullptr : it->second;
}

CGameObject* CGameWorld::FindObject(uint32_t id)
{
    return FindWorldObject(id);
}

bool CGameWorld::RemoveObjectFromMap(uint32_t id)
{
    auto it = m_Objects.find(id);
    if (it == m_Objects.end())
        return false;
    CGameObject* object = it->second;
    // Erased before the delete, so that a destructor asking for its own ID finds nothing and
    // cannot start a second deletion.
    m_Objects.erase(it);
    delete object;
    return true;
}

// Deletes at once, unlike Destroy, so pointers to the object are dead when this returns.
void CGameWorld::DeleteObject(uint32_t id)
{
    RemoveObjectFromMap(id);
}

// ---------------------------------------------------------------------------
// Accessors

int CGameWorld::GetRasterizerWidth()
{
    CD3DRasterizer* rasterizer = GetD3DRasterizer();
    // Answers 0 until there is a render context with a rasterizer; a missing surface description
    // gives 0 as well.
    if (!m_pRenderContext || !m_pRenderContext->GetRasterizer() || !rasterizer)
        return 0;
    const CLockedSurfaceInfo* info = rasterizer->GetLockedSurfaceInfo();
    return info ? static_cast<int>(info->m_Width) : 0;
}

int CGameWorld::GetRasterizerHeight()
{
    CD3DRasterizer* rasterizer = GetD3DRasterizer();
    if (!m_pRenderContext || !m_pRenderContext->GetRasterizer() || !rasterizer)
        return 0;
    const CLockedSurfaceInfo* info = rasterizer->GetLockedSurfaceInfo();
    return info ? static_cast<int>(info->m_Height) : 0;
}

int CGameWorld::GetScreenWidth()
{
    // Asked before the rasterizer reports a surface, the answer is 0 rather
    // than a wait that could never end on this thread.
    return GetRasterizerWidth();
}

int CGameWorld::GetScreenHeight()
{
    return GetRasterizerHeight();
}

const char* LookupGameString(const char* key, bool keyWhenMissing)
{
    CGameWorld* world = GetGameWorld();
    if (world && world->GetStringTable())
        return world->GetStringTable()->GetText(key, keyWhenMissing);
    // Without a world or a string table, every key counts as missing.
    return keyWhenMissing ? key : nullptr;
}

void DebugPrintOnChannel(int channel, const char* format, ...)
{
    CGameWorld* world = GetGameWorld();
    // Only the one selected channel prints; without a world that is channel 0, which is also what
    // Initialize selects.
    if (channel != (world ? world->m_DebugChannel : 0))
        return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 1023 characters and still ends in a NUL.
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    // The finished text goes through "%s", so a percent sign in it is not taken as a format again.
    DebugPrintf("%s", buffer);
}

// The minimum is tested first and wins if the limits are crossed: 5 with a minimum of 10 and a
// maximum of 0 gives 10. A NaN fails both comparisons and comes back unchanged.
float ClampFloat(float value, float minimum, float maximum)
{
    if (value < minimum)
        return minimum;
    if (value > maximum)
        return maximum;
    return value;
}
