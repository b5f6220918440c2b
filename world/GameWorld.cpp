#include "world/GameWorld.h"

#include "ai/AIGameObject.h"
#include "ai/AILeafActions.h"
#include "ai/AIMan.h"
#include "ai/Cameras.h"
#include "assets/ContactMaterials.h"
#include "assets/FunctionNodeParamDef.h"
#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "assets/bitmap/ImageFormats.h"
#include "assets/bitmap/OMGenericDibImpl.h"
#include "core/BaseOMThreadLock.h"
#include "core/DebugSwitches.h"
#include "core/Files.h"
#include "core/GameClient.h"
#include "core/GameClock.h"
#include "core/GameLevelInterface.h"
#include "core/GameObject.h"
#include "core/GameObjectFactory.h"
#include "core/GameServer.h"
#include "core/HighResTimer.h"
#include "core/InputMan.h"
#include "core/ObjectMessage.h"
#include "core/PoolMemoryManager.h"
#include "core/Profiler.h"
#include "core/Settings.h"
#include "core/TaskManager.h"
#include "core/ThreadLockFactory.h"
#include "core/Win32MouseSampler.h"
#include "core/WindowTitle.h"
#include "effects/AdPanel.h"
#include "effects/EffectKinds.h"
#include "effects/ParticleManager.h"
#include "effects/TriggeredTextConstants.h"
#include "level/GameLevel.h"
#include "lighting/LightMapManager.h"
#include "mesh/KeySequenceXForm.h"
#include "mesh/ShadedMesh.h"
#include "mesh/XFormBlendOperations.h"
#include "physics/objects/Body.h"
#include "physics/objects/BodyConstantsDefs.h"
#include "physics/objects/Creature.h"
#include "platform/DebugPrint.h"
#include "platform/Files.h"
#include "platform/Input.h"
#include "platform/KeyCodes.h"
#include "platform/Time.h"
#include "platform/Window.h"
#include "render/LockedSurfaceInfo.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "sound/SoundMan.h"
#include "terrain/GroundBlend.h"
#include "ui/ArtSetStore.h"
#include "ui/MouseCursor.h"
#include "ui/StringTable.h"
#include "ui/TextureFontManager.h"
#include "ui/TooltipText.h"
#include "world/FrameStatsTitle.h"
#include "world/GameActionLayer.h"
#include "world/GameWorldMessageReceiver.h"
#include "world/LevelLayer.h"
#include "world/LoadingScreen2D.h"
#include "world/MessageManager.h"
#include "world/PerformanceStats.h"
#include "world/Player.h"
#include "world/SessionManager.h"
#include "world/Team.h"
#include "world/WorldInputHost.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <typeinfo>

namespace
{
CGameWorld* g_pGameWorld = nullptr;
// What the input devices ask of whichever world is current.
CWorldInputHost g_WorldInputHost;

// The world's own kinds of the factory. They live here, beside the world's
// CreateObjectByKind, so that whatever links the world can make them.
const CGameObjectKindRecord g_PlayerKind(kObjectTypePlayer,
                                         []() -> CGameObject* { return new CPlayer(); });
const CGameObjectKindRecord g_TeamKind(kObjectTypeTeam,
                                       []() -> CGameObject* { return new CTeam(); });

constexpr const char* kMouseCursorPath = "data/ui/global/mousecursor.bin";

// Profiler hot keys: Ctrl, Shift and P held with a digit 1 to 4.
constexpr uint32_t kProfileKeyMasks[4] = {kProfileTick, kProfileRender, kProfileLoading,
                                          kProfilePatches};
constexpr const char* kProfileKeyTexts[4] = {"Profiling Game Ticks!\n", "Profiling Game Render!\n",
                                             "Profiling Game Loading!\n", "Profiling Patches!\n"};

bool ProfilerKeysHeld()
{
    return platform::IsKeyDown(platform::kKeyControl) && platform::IsKeyDown(platform::kKeyShift) &&
           platform::IsKeyDown('P');
}

// The class of an object as its source names it.
std::string ClassName(const CGameObject& object)
{
    const char* mangled = typeid(object).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    return name;
}
} // namespace

CGameWorld* GetGameWorld()
{
    return g_pGameWorld;
}

void SetGameWorld(CGameWorld* world)
{
    g_pGameWorld = world;
    if (world)
        world->PublishServices();
    else
        CGameWorld::ClearPublishedServices();
}

namespace
{
// The lower layers' window title goes to the current world's window.
void SetCurrentWorldWindowTitle(const char* title)
{
    platform::Window* window = g_pGameWorld ? g_pGameWorld->GetWindow() : nullptr;
    if (window)
        window->SetTitle(title);
    else
        DebugPrintf("Window title: %s\n", title);
}

CLoadingScreen* MakeLoadingScreen2D()
{
    return new CLoadingScreen2D();
}

const uint32_t* CurrentRasterizerStats()
{
    CRenderContext* context = GetCurrentRenderContext();
    CRasterizerInterface* rasterizer = context ? context->GetRasterizer() : nullptr;
    return rasterizer ? rasterizer->GetSecondaryStats() : nullptr;
}
// The on-screen message list as the effects and the level reach it.
void ShowWorldMessageLine(const char* text, int line)
{
    if (CMessageManager* messages = GetMessageManager())
        messages->SetMessageLine(text, line);
}

// The "Control" action hands its host to the session's first player: the
// host becomes that player's current avatar. False without such a player.
bool TakeControlByFirstPlayer(CAIGameObject* object)
{
    CSessionManager* session = g_pGameWorld ? g_pGameWorld->GetSessionManager() : nullptr;
    CPlayer* player = session ? session->GetPlayer(0) : nullptr;
    if (!player)
        return false;
    player->SelectAvatar(player->AddAvatar(object->m_ID));
    return true;
}

// The debug switches' announcements go to its first line.
void ShowDebugSwitchLine(const char* text)
{
    ShowWorldMessageLine(text, 0);
}

void ClearWorldMessageList()
{
    if (CMessageManager* messages = GetMessageManager())
        messages->Clear();
}
} // namespace

void CGameWorld::PublishServices()
{
    SetCurrentTaskManager(m_pTaskManager);
    SetWorldDataSet(m_pDataSet);
    SetParamManager(m_pParamManager);
    SetCurrentRenderContext(m_pRenderContext);
    SetCurrentAIManager(m_pAIManager);
    SetCurrentStringTable(m_pStringTable);
    SetCurrentFontManager(m_pFontManager);
    SetCurrentArtSetStore(m_pArtSetStore);
    SetTriggeredTextSink(ShowWorldMessageLine);
    SetDebugMessageSink(ShowDebugSwitchLine);
    SetMessageListClearer(ClearWorldMessageList);
    CControlAction::SetTakeControl(TakeControlByFirstPlayer);
    SetGameObjectHost(&m_ObjectHost);
    SetWindowTitleSetter(SetCurrentWorldWindowTitle);
    SetLoadingScreenMaker(MakeLoadingScreen2D);
    SetCurrentGameTimeSource(&m_GameTime);
    SetCurrentTickSource(&m_TickLength, &m_TickRate);
    SetDebugChannelSource(&m_DebugChannel);
    CPoolMemoryManager::SetRasterizerStatsSource(CurrentRasterizerStats);
}

void CGameWorld::ClearPublishedServices()
{
    SetCurrentTaskManager(nullptr);
    SetWorldDataSet(nullptr);
    SetParamManager(nullptr);
    SetCurrentRenderContext(nullptr);
    SetCurrentAIManager(nullptr);
    SetCurrentStringTable(nullptr);
    SetCurrentFontManager(nullptr);
    SetCurrentArtSetStore(nullptr);
    SetTriggeredTextSink(nullptr);
    SetDebugMessageSink(nullptr);
    SetMessageListClearer(nullptr);
    CControlAction::SetTakeControl(nullptr);
    SetGameObjectHost(nullptr);
    SetWindowTitleSetter(nullptr);
    SetLoadingScreenMaker(nullptr);
    SetCurrentGameTimeSource(nullptr);
    SetCurrentTickSource(nullptr, nullptr);
    SetDebugChannelSource(nullptr);
    CPoolMemoryManager::SetRasterizerStatsSource(nullptr);
}

void CGameWorld::RepublishServices()
{
    if (g_pGameWorld == this)
        PublishServices();
}

CGameWorld::CGameWorld()
{
    m_pTaskManager = new CTaskManager();
}

CGameWorld::~CGameWorld()
{
    DestroyAdManager();
    LockLayers();
    for (CGameActionLayer* layer : m_Layers)
    {
        if (!(layer->m_Flags & CGameObject::kFlagKeepOnRemoval))
            delete layer;
    }
    m_Layers.clear();
    m_TickPosition = 0;
    UnlockLayers();

    delete m_pTaskManager;
    m_pTaskManager = nullptr;
    RepublishServices();
    Reset(true);
    delete m_pMouseCursor;
    m_pMouseCursor = nullptr;
    delete m_pArtSetStore;
    m_pArtSetStore = nullptr;
    delete m_pFontManager;
    m_pFontManager = nullptr;
    delete m_pAIManager;
    m_pAIManager = nullptr;
    RepublishServices();
    StopNetworking();
    m_ScratchBuffer.clear();
    m_ScratchBuffer.shrink_to_fit();

    delete m_pSoundMan;
    m_pSoundMan = nullptr;
    delete m_pInputMan;
    m_pInputMan = nullptr;
    delete m_pDataSet;
    m_pDataSet = nullptr;
    RepublishServices();
    if (m_pRenderContext)
    {
        delete m_pRenderContext->GetRasterizer();
        m_pRenderContext->DetachRasterizer();
    }
    delete m_pRenderContext;
    m_pRenderContext = nullptr;
    RepublishServices();
    delete m_pReceiver;
    m_pReceiver = nullptr;
    if (g_pGameWorld == this)
        SetGameWorld(nullptr);

    delete m_pParamManager;
    m_pParamManager = nullptr;
    // After every value that lists particle modules is gone.
    DestroyParticleManager();
    ReleaseGroundBlendTable();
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
    SetGameWorld(this);
    m_pWindow = nullptr;
    m_pInstance = nullptr;

    m_pMemoryManager = new CPoolMemoryManager();
    m_pMemoryManager->PushContext(CPoolMemoryManager::kContextMisc);

    delete m_pLayerLock;
    m_pLayerLock = CreateThreadLock().release();

    CreateMemoryPools();

    m_GameTime = 0.0;
    m_CurrentGameType = 0;
    m_DebugChannel = 0;
    m_TickCount = 0;
    m_TickLength = kStartingTickLength;
    m_TickRate = kStartingTickRate;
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
    if (!m_pMouseCursor && platform::ResolvePath(kMouseCursorPath, cursorPath))
    {
        m_pMouseCursor = new CMouseCursor(kMouseCursorPath, settings && settings->m_MouseMode);
        m_pMouseCursor->SetInputManager(m_pInputMan);
    }

    // The game's pointer is where the system's is, whichever cursor shows
    // it: the animated one follows the device, the system's is the
    // device's own. A virtual cursor moved by the pointer's motion would
    // part from it (an absolute pointer, a tablet or a remote desktop,
    // would click elsewhere than it points).
    if (createDevices)
        m_pInputMan->SetMouseMode(0);

    m_pFontManager = new CTextureFontManager();
    m_pArtSetStore = new CArtSetStore(m_pFontManager);
    m_TimeScale = 1.0f;

    m_pLightMapManager = new CLightMapManager();

    StartSession(kSessionLocal);

    m_pParamManager = new CParamManager();
    m_pParamManager->RegisterBasicTypes();
    InitContactMaterials();
    if (CParticleManager* particles = GetParticleManager())
        particles->RegisterParamDefs(*m_pParamManager);
    // Mesh effects (text, sprites, particles, sounds) and ".sndt" files.
    RegisterEffectKinds();
    if (!m_pBodyKinds)
        m_pBodyKinds = std::make_unique<CBodyObjectKinds>();

    // The AI manager registers its types (scripts, spawn classes) with the
    // parameter manager current as it is made: the world's.
    RepublishServices();
    m_pAIManager = new CAIMan();
    RepublishServices();
    // The body tuning records, once the manager is the current one.
    GetRigidBodyConstantsDef();
    GetSimpleBodyConstantsDef();
    GetVehicleConstantsDef();
    RegisterCreatureConstantsDef();

    RegisterEngineParamDefs();
}

void CGameWorld::CreateMemoryPools()
{
    // The transform trees' animation operations come and go at a high rate.
    if (!m_pMemoryManager)
        return;
    m_pMemoryManager->SetPool(0, new CMemoryPool(new TClassTraits<CKeySequenceXForm>(), 64, 32,
                                                 CPoolMemoryManager::kContextMiscObjects));
    m_pMemoryManager->SetPool(1, new CMemoryPool(new TClassTraits<CXFormAutoBlendOperation>(), 16,
                                                 8, CPoolMemoryManager::kContextMiscObjects));
}

void CGameWorld::RegisterEngineParamDefs()
{
    // The particle manager registers them first when it is made.
    if (m_pParamManager && !m_pParamManager->FindParamDef("CurveFunction"))
        RegisterFunctionCurveDefs(*m_pParamManager);
}

void CGameWorld::StartSession(int type)
{
    Reset(true);
    m_GameTime = 0.0;
    m_TickCount = 0;
    if (type == kSessionLocal)
        StopNetworking();
    else if (type == kSessionClient)
        StartClient();
    else if (type == kSessionServer)
        StartServer();
    m_NextObjectID = 2;
    if (!m_pSessionManager)
        m_pSessionManager = new CSessionManager();
}

void CGameWorld::Reset(bool purge)
{
    UnloadLevel(true);
    std::unordered_map<uint32_t, CGameObject*> objects;
    objects.swap(m_Objects);
    for (auto& entry : objects)
        delete entry.second;
    StopNetworking();
    if (purge)
    {
        if (CRasterizerInterface* rasterizer = GetRasterizer())
            rasterizer->ResetTextureCache();
        if (m_pDataSet)
            m_pDataSet->NukeObjects(nullptr);
    }
    delete m_pSessionManager;
    m_pSessionManager = nullptr;
}

void CGameWorld::UnloadLevel(bool purge)
{
    // An open parameter editor edits the level's values and draws into its
    // view: it closes before the level goes.
    if (m_pParamManager && m_pParamManager->IsParamEditorOpen())
        m_pParamManager->CloseParamEditor();
    if (m_pAIManager)
    {
        m_pAIManager->Clear();
        m_pAIManager->DeletePaths();
    }
    if (m_pLevelLayer)
    {
        m_pLevelLayer->Destroy();
        m_pLevelLayer = nullptr;
    }
    // The level stays current until its destructor ends: what it deletes
    // (a cut scene's camera) may still reach it.
    CGameObject* level = m_pLevelObject;
    delete level;
    m_pLevelObject = nullptr;
    m_pLevel = nullptr;
    if (CPerformanceStats* overlay = GetPerformanceStats())
        overlay->Destroy();
    if (purge)
    {
        CRasterizerInterface* rasterizer = GetRasterizer();
        if (rasterizer)
            rasterizer->ResetTextureCache();
        if (m_pDataSet)
            m_pDataSet->NukeObjects(nullptr);
        if (rasterizer)
            rasterizer->RecreateDeviceResources();
    }
}

bool CGameWorld::LoadLevel(const char* name, int option, bool purge)
{
    UnloadLevel(purge);
    std::string path;
    uint32_t size = 0;
    uint8_t* text = nullptr;
    if (name && platform::ResolvePath(name, path))
        text = LoadFile(path.c_str(), &size);
    if (!text)
    {
        DebugPrintf("CGameWorld::LoadLevel: no level file %s\n", name ? name : "(null)");
        return false;
    }
    CGameObject* object = CreateObjectByKind(kObjectTypeLevel);
    auto* level = dynamic_cast<IGameLevel*>(object);
    if (!level)
    {
        // A record of the level type that makes something else is no level.
        if (object)
            DebugPrintf("CGameWorld::LoadLevel: type %d made an object that is no level\n",
                        kObjectTypeLevel);
        delete object;
        FreeFileBuffer(text);
        return false;
    }
    m_pLevelObject = object;
    m_pLevel = level;
    const bool loaded = level->Init(reinterpret_cast<const char*>(text), option);
    FreeFileBuffer(text);
    if (!loaded)
    {
        // A level that cannot stand is taken down whole.
        UnloadLevel(false);
        return false;
    }
    m_pLevelLayer = new CLevelLayer();
    PushLayer(m_pLevelLayer);
    return true;
}

void CGameWorld::SaveLevelObjectSet()
{
    auto* level = dynamic_cast<CGameLevel*>(m_pLevelObject);
    if (!level)
        return;
    if (level->HasLoadingScreen())
        level->HideLoadingScreen();
    const std::string file = level->GetObjectSetFileName();
    if (!m_pDataSet || !m_pDataSet->SaveObjectSetToFile(file.c_str(), nullptr, true, nullptr))
        DebugPrintf("CGameWorld: the level's assets were not written to %s\n", file.c_str());
}

void CGameWorld::CloseTransports()
{
    delete m_pClient;
    m_pClient = nullptr;
    delete m_pServer;
    m_pServer = nullptr;
}

void CGameWorld::StopNetworking()
{
    CloseTransports();
    m_SessionMode = kSessionLocal;
    ResetPackedMessages();
}

void CGameWorld::StartServer()
{
    CloseTransports();
    m_pServer = new CGameServer();
    m_pServer->SetReceiver(m_pReceiver);
    m_SessionMode = kSessionServer;
    ResetPackedMessages();
}

void CGameWorld::StartClient()
{
    CloseTransports();
    m_pClient = new CGameClient();
    m_pClient->SetReceiver(m_pReceiver);
    m_SessionMode = kSessionClient;
    ResetPackedMessages();
}

// ---------------------------------------------------------------------------
// Other virtual operations

bool CGameWorld::DrawMouseCursor(CRenderContext* renderContext, CLockedSurfaceInfo** backBufferLock)
{
    if (m_pMouseCursor && m_pMouseCursor->IsVisible(0))
        return m_pMouseCursor->Draw(renderContext, true, backBufferLock);
    return false;
}

void CGameWorld::RenderSessionMessages(CRenderContext* renderContext,
                                       CLockedSurfaceInfo** backBufferLock)
{
    // The session's message list is drawn over every layer, and only while
    // one of its lines shows something.
    CMessageManager* list = m_pSessionManager ? m_pSessionManager->GetMessageList() : nullptr;
    if (list && list->HasVisibleText())
        list->Render(renderContext, backBufferLock);
}

CGameObject* CGameWorld::GetActiveCamera() const
{
    return m_pLevel ? m_pLevel->GetActiveCamera() : nullptr;
}

const CCameraView* CGameWorld::GetActiveCameraView() const
{
    auto* camera = dynamic_cast<CGenericCam*>(GetActiveCamera());
    return camera ? &camera->GetView() : nullptr;
}

void CGameWorld::TickSound(float /*seconds*/)
{
    if (!m_pSoundMan)
        return;
    // The level's camera is the listener; without one nobody listens.
    const CCameraView* listener = GetActiveCameraView();
    m_pSoundMan->Tick(listener, listener ? 1 : 0, m_GameTime);
}

void CGameWorld::HandleDebugKeys(CInputEvent* event)
{
    if (!event)
        return;
    MatchTypedDebugWords(*event);
    const CDebugSwitches& switches = GetDebugSwitches();
    const bool ctrl = (event->m_Flags & kInputFlagControl) != 0;
    switch (event->m_Control)
    {
    case kTypedKeyControl:
    {
        const int key = int(event->m_X);
        CSettings* settings = CSettings::GetActive();
        if (!ctrl || !settings || (key != platform::kKeyAdd && key != platform::kKeySubtract))
            break;
        settings->m_RenderOptions.m_Gamma = StepDebugGamma(settings->m_RenderOptions.m_Gamma,
                                                           key == platform::kKeyAdd ? 0.1f : -0.1f);
        settings->Save();
        if (CRasterizerInterface* rasterizer = GetRasterizer())
            rasterizer->SetGamma(settings->m_RenderOptions.m_Gamma);
        char text[64];
        std::snprintf(text, sizeof text, "Setting Gamma to %f\n",
                      double(settings->m_RenderOptions.m_Gamma));
        ShowDebugMessageLine(text);
        DebugPrintf("%s", text);
        break;
    }
    case kDebugControlHide2DUI:
        if (switches.m_bCheats && !switches.m_bGameDebugging && ctrl)
            m_bHide2DUI = !m_bHide2DUI;
        break;
    case kDebugControlOverlayPage:
        if (!switches.m_bEngineDebugging && !switches.m_bGameDebugging)
            break;
        // Pages 1 to 4 are the fixed overlay pages, 5 to 7 one per memory kind.
        m_DebugChannel = (m_DebugChannel + 1) % 8;
        if (CPerformanceStats* overlay = GetPerformanceStats())
        {
            if (m_DebugChannel == 0)
                overlay->Destroy();
        }
        else if (m_DebugChannel != 0)
            PushLayer(new CPerformanceStats());
        break;
    case kDebugControlProfileTicks:
        if (!switches.m_bEngineDebugging)
            break;
        if (CProfiler::Get().IsProfiling())
        {
            DebugPrintf("End Debug Profile!\n");
            CProfiler::Get().EndProfile(true);
        }
        else
        {
            DebugPrintf("Profiling Debug Start!\n");
            CProfiler::Get().BeginProfile(2, true);
        }
        break;
    default:
        break;
    }
}

CFont* CGameWorld::GetDebugFont()
{
    return m_pArtSetStore ? m_pArtSetStore->GetDefaultFont() : nullptr;
}

void CGameWorld::HandlePlayerDisconnect(int32_t connection)
{
    DebugPrintf("CGameWorld: Handling Player Disconnect...\n");
    if (m_pSessionManager)
        m_pSessionManager->HandlePlayerDisconnect(connection);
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

namespace
{
// A spawned body gets its mesh at the placement, a creature stands on it;
// a vehicle keeps what its factory made.
void PlaceSpawnedBody(CGameObject* object, const CSpawnRecord& record, CSourceDataSet* dataSet)
{
    auto* mesh =
        dataSet ? dynamic_cast<CShadedMesh*>(dataSet->GetObjectByName(record.m_MeshName)) : nullptr;
    if (!mesh)
        return;
    CXForm placement;
    const float* p = record.m_Placement;
    placement.orientation.row[0] = {p[0], p[1], p[2]};
    placement.orientation.row[1] = {p[3], p[4], p[5]};
    placement.orientation.row[2] = {p[6], p[7], p[8]};
    placement.position = {p[9], p[10], p[11]};
    if (auto* creature = dynamic_cast<CCreature*>(object))
        creature->InitFromMesh(mesh, placement, "");
    else if (dynamic_cast<CVehicle*>(object))
        return;
    else if (auto* body = dynamic_cast<CBody*>(object))
        body->CreateMeshInstance(mesh, placement, "", true);
}
} // namespace

uint32_t CGameWorld::SpawnObject(const CSpawnRecord& record)
{
    if (record.m_Kind < kObjectTypeBody || record.m_Kind > kObjectTypeVehicle)
        return 0;
    if (!m_pDataSet || !m_pDataSet->GetObjectByName(record.m_MeshName))
        return 0;
    CGameObject* object = CreateObjectByKind(record.m_Kind);
    if (!object)
        return 0;
    object->m_Flags |= CGameObject::kFlagNetworked;
    PlaceSpawnedBody(object, record, m_pDataSet);
    const uint32_t id = AddObject(object, static_cast<uint32_t>(-1));
    if (auto* aiObject = dynamic_cast<CAIGameObject*>(object))
    {
        aiObject->CGameObject::SetName(record.m_Alias);
        if (m_pAIManager)
        {
            m_pAIManager->RegisterAlias(aiObject);
            aiObject->SetBehavior(m_pAIManager->CreateAction(record.m_pBehavior), true);
        }
    }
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

void CGameWorld::InsertLayerAt(size_t index, CGameActionLayer* layer)
{
    LockLayers();
    index = std::min(index, m_Layers.size());
    m_Layers.insert(m_Layers.begin() + static_cast<std::ptrdiff_t>(index), layer);
    // Below the layer being visited, the insertion moves it and the layers
    // still to visit up by one; the walk follows them so that none is skipped.
    if (m_InTickWalk && index < m_TickPosition)
        ++m_TickPosition;
    UnlockLayers();
}

void CGameWorld::PushLayer(CGameActionLayer* layer)
{
    if (!layer)
        return;
    LockLayers();
    m_Layers.push_back(layer);
    UnlockLayers();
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
    if (it != m_Layers.end())
        std::iter_swap(it, m_Layers.end() - 1);
    UnlockLayers();
}

void CGameWorld::RemoveAllLayers(bool deleteThem)
{
    LockLayers();
    std::vector<CGameActionLayer*> layers = m_Layers;
    if (deleteThem)
    {
        m_Layers.clear();
        m_TickPosition = 0;
        ++m_LayersDeleted;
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
    CGameActionLayer* layer = index < m_Layers.size() ? m_Layers[index] : nullptr;
    UnlockLayers();
    return layer;
}

// ---------------------------------------------------------------------------
// Frame, tick and render

int CGameWorld::Frame(int scaledMs, int rawMs, int minTickMs, int maxTickMs, int budgetMs)
{
    m_FrameTime = static_cast<float>(rawMs) * 0.001f;
    HandleProfilerKeys(false);
    if (scaledMs < minTickMs)
        return 0;

    UpdateScreenCapture();
    if (m_CaptureMode != kCaptureOff)
    {
        // Every captured frame is one fixed step of game time, whatever the
        // wall clock did while the frame was written.
        if (m_pRenderContext)
            m_pRenderContext->m_DetailScale = kCaptureDetailScale;
        scaledMs = 2 * minTickMs;
    }

    Render(m_pRenderContext, static_cast<float>(std::min(maxTickMs, scaledMs)) * 0.001f);

    // Catch up with the elapsed time in ticks of minTickMs..maxTickMs while
    // the ticks' own measured work stays inside the budget.
    int ticked = 0;
    int ticks = 0;
    double work = 0.0;
    while (ticked < scaledMs && work * 1000.0 < static_cast<double>(budgetMs))
    {
        const int remaining = scaledMs - ticked;
        if (remaining < minTickMs)
            break;
        const int step = std::min(remaining, maxTickMs);
        if (!Tick(static_cast<float>(step) * 0.001f))
            return 0;
        ticked += step;
        ++ticks;
        work += m_TickDuration;
    }
    m_TicksLastFrame = ticks;

    const float tickMs = ticks > 0 ? static_cast<float>(work * 1000.0 / ticks) : 0.0f;
    const int64_t frequency = platform::CounterFrequency();
    if (m_PresentTimes.size() > 1 && frequency > 0 &&
        m_PresentTimes.back() > m_PresentTimes.front())
    {
        const double span = static_cast<double>(m_PresentTimes.back() - m_PresentTimes.front()) /
                            static_cast<double>(frequency);
        m_FrameRate = static_cast<float>(static_cast<double>(m_PresentTimes.size() - 1) / span);
    }

    CRasterizerInterface* rasterizer =
        m_pRenderContext ? m_pRenderContext->GetRasterizer() : nullptr;
    CSettings* settings = CSettings::GetActive();
    const bool fullScreen = settings && settings->m_RenderOptions.m_bFullScreen;
    if (!fullScreen && m_pWindow && rasterizer && rasterizer->IsWindowed())
    {
        char title[kFrameStatsTitleMaxChars];
        FormatFrameStatsTitle(title, m_RenderTime * 1000.0f, m_FrameRate, tickMs, ticks);
        m_pWindow->SetTitle(title);
    }

    if (m_CaptureMode != kCaptureOff)
    {
        FeedMovieFrame();
        // The present of the next frame writes the file.
        m_CaptureFileName = MakeCaptureFileName(m_CaptureMode);
        // DDS frames are not bitmaps: only BMP captures make a movie.
        if (m_CaptureMode == kCaptureBmp)
            m_PendingMovieFrame = m_CaptureFileName;
        if (m_pWindow)
            m_pWindow->SetTitle("Capturing");
        if (rasterizer)
            rasterizer->SetCaptureFileName(m_CaptureFileName.c_str());
    }
    else if (m_bMovieClosing)
    {
        FeedMovieFrame();
        if (m_pSoundMan)
            m_pSoundMan->FinishMovieFile();
        m_MovieFileName.clear();
        m_bMovieEnded = m_bMovieClosing = false;
    }

    HandleProfilerKeys(true);
    return ticked;
}

void CGameWorld::HandleProfilerKeys(bool endKeys)
{
    if (!GetDebugSwitches().m_bEngineDebugging || !ProfilerKeysHeld())
        return;
    CProfiler& profiler = CProfiler::Get();
    if (profiler.IsProfiling() != endKeys)
        return;
    if (endKeys)
    {
        bool pressed = false;
        for (int digit = 0; digit < 4; ++digit)
            pressed = platform::QueryAsyncKey('1' + digit).pressedSinceLastQuery || pressed;
        if (pressed)
            profiler.EndProfile(true);
        return;
    }
    for (int digit = 0; digit < 4; ++digit)
    {
        if (platform::QueryAsyncKey('1' + digit).pressedSinceLastQuery)
        {
            profiler.BeginProfile(kProfileKeyMasks[digit], true);
            DebugPrintf("%s", kProfileKeyTexts[digit]);
            return;
        }
    }
}

void CGameWorld::UpdateScreenCapture()
{
    // Print Screen switches the capture only while the movie-capture switch is on.
    const bool printScreen =
        platform::QueryAsyncKey(platform::kKeyPrintScreen).pressedSinceLastQuery;
    if (!GetDebugSwitches().m_bMovieCapture || !printScreen)
        return;
    SetCaptureMode(m_CaptureMode != kCaptureOff                 ? kCaptureOff
                   : platform::IsKeyDown(platform::kKeyControl) ? kCaptureDds
                                                                : kCaptureBmp);
}

void CGameWorld::SetCaptureMode(int mode)
{
    if (mode == m_CaptureMode)
        return;
    if (m_pRenderContext)
    {
        // Captured frames are drawn at full detail; the player's detail
        // comes back when the capture ends.
        if (m_CaptureMode == kCaptureOff)
            m_SavedDetailScale = m_pRenderContext->m_DetailScale;
        else if (mode == kCaptureOff)
            m_pRenderContext->m_DetailScale = m_SavedDetailScale;
    }
    // The last frame's file is written by a present still to come: the
    // movie takes it and closes at the next tick.
    m_bMovieClosing = mode == kCaptureOff && !m_MovieFileName.empty();
    m_CaptureMode = mode;
    if (mode == kCaptureOff)
        m_CaptureFileName.clear();
}

void CGameWorld::FeedMovieFrame()
{
    std::string frame;
    frame.swap(m_PendingMovieFrame);
    if (frame.empty() || m_bMovieEnded || !m_pSoundMan)
        return;
    // Read whole in one call: a frame is megabytes, and a character at a
    // time through the stream's iterator took most of a captured frame.
    std::ifstream file(frame, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> bytes;
    const std::streamoff size = file ? std::streamoff(file.tellg()) : -1;
    if (size > 0)
    {
        bytes.resize(size_t(size));
        file.seekg(0);
        if (!file.read(reinterpret_cast<char*>(bytes.data()), size))
            bytes.clear();
    }
    OMGenericDibImpl dib;
    if (bytes.empty() || !ReadBmpImage(bytes.data(), bytes.size(), dib))
        return;
    // One movie per run, named after its first frame, at the capture's
    // fixed step of 64 ms.
    if (m_MovieFileName.empty())
        m_MovieFileName = frame.substr(0, frame.size() - 4) + ".avi";
    if (m_pSoundMan->CaptureMovieFrame(m_MovieFileName.c_str(), 1000 / 64, &dib) == 0)
        m_bMovieEnded = true;
}

std::string CGameWorld::MakeCaptureFileName(int mode)
{
    static int s_CaptureCounter = 0;
    ++s_CaptureCounter;
    char name[32];
    std::snprintf(name, sizeof(name), mode == kCaptureDds ? "Scr%05i.dds" : "Scr%05i.bmp",
                  s_CaptureCounter);
    // Into the save folder; without one, the working folder.
    CSettings* settings = CSettings::GetActive();
    std::string folder;
    if (settings && platform::GetSaveFolder(settings->m_GameFolderName.c_str(), folder) &&
        platform::CreateFolders(folder))
        return folder + name;
    return name;
}

bool CGameWorld::Tick(float seconds)
{
    CProfiler& profiler = CProfiler::Get();
    profiler.BeginSection("GameWorld::Tick", kProfileTick);
    if (m_pTaskManager)
        m_pTaskManager->CleanUpFinishedThreads(seconds);
    // This tick's stopwatch calibrates afresh.
    CHighResTimer::InvalidateCalibration();
    CHighResTimer stopwatch;
    stopwatch.Start();
    if (m_pMouseCursor)
        m_pMouseCursor->Tick();

    if (m_TooltipCountdown <= 0.0f)
        TooltipText.clear();
    else
        m_TooltipCountdown -= seconds;

    m_TickLength = seconds;
    m_TickRate = seconds > 0.0f ? 1.0f / seconds : 0.0f;
    if (CAdManager* ads = GetAdManager())
        ads->Tick(seconds);

    // Input: the devices queue what happened since the last tick; the
    // debug keys, then the layers see it; the mouse learns which clicks
    // were taken, so that only an untaken one drags the view.
    std::vector<CInputEvent> events;
    if (m_pInputMan)
    {
        m_pInputMan->Tick(seconds);
        m_pInputMan->GetEvents(events);
        m_InputEventCount += events.size();
        for (CInputEvent& event : events)
            HandleDebugKeys(&event);
    }
    TickLayers(seconds, events);
    // The level's camera hears every event of the tick, taken or not: its
    // zoom and mode controls work whatever layer is on top.
    if (auto* camera = dynamic_cast<CControllableObject*>(GetActiveCamera()))
        for (CInputEvent& event : events)
            camera->OnInput(&event);
    if (m_pInputMan)
    {
        if (CWin32MouseSampler* mouse = m_pInputMan->GetMouseSampler())
        {
            for (const CInputEvent& event : events)
                if (event.m_Control >= 1 && event.m_Control <= 3)
                    mouse->SetButtonConsumed(event.m_Control - 1, event.IsConsumed());
        }
        m_pInputMan->ClearEvents();
    }

    profiler.BeginSection("Network::Tick", kProfileTick);
    TickObjects(seconds);
    TickSession(seconds);
    profiler.EndSection("Network::Tick", kProfileTick);

    profiler.BeginSection("Sound::Tick", kProfileTick);
    TickSound(seconds);
    profiler.EndSection("Sound::Tick", kProfileTick);

    profiler.EndSection("GameWorld::Tick", kProfileTick);
    m_TickDuration = static_cast<float>(stopwatch.GetElapsed());
    m_GameTime += seconds;
    ++m_TickCount;
    return true;
}

void CGameWorld::TickLayers(float seconds, std::vector<CInputEvent>& events)
{
    bool modalSeen = false;
    bool blocked = false;
    LockLayers();
    m_InTickWalk = true;
    m_TickPosition = static_cast<uint32_t>(m_Layers.size());
    while (m_TickPosition > 0)
    {
        --m_TickPosition;
        if (m_TickPosition >= m_Layers.size())
            continue;
        CGameActionLayer* layer = m_Layers[m_TickPosition];
        if (GetDebugSwitches().m_bEngineDebugging && platform::IsKeyDown('L') &&
            platform::IsKeyDown(platform::kKeyControl))
            DebugPrintf("Layer %i is a %s.\n", static_cast<int>(m_TickPosition),
                        ClassName(*layer).c_str());
        if (layer->m_Flags & CGameObject::kFlagDestroy)
        {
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
        // The layer may add or remove layers from its own code. When it
        // empties the stack with deletion (a screen change), every layer,
        // this one included, is gone: it is not touched again and the walk
        // ends (the tick position is 0).
        UnlockLayers();
        const uint32_t deleted = m_LayersDeleted;
        auto stillThere = [&] { return m_LayersDeleted == deleted; };
        layer->m_bCoveredByModal = modalSeen ? 1 : 0;
        // Events taken above are not offered again, except releases (and
        // the pointer events flagged like them), which every layer sees.
        for (CInputEvent& event : events)
        {
            if (!stillThere())
                break;
            if (!event.IsConsumed() || (event.m_Flags & kInputFlagRelease))
                layer->HandleInputEvent(&event);
        }
        if (stillThere() && !(layer->m_Flags & CGameObject::kFlagDestroy))
        {
            if (!modalSeen && layer->IsModal())
            {
                // A modal layer takes the events from the layers below.
                for (CInputEvent& event : events)
                    event.m_Flags |= kInputFlagConsumed;
                modalSeen = true;
            }
            if (!blocked)
            {
                blocked = layer->BlocksLogicBelow();
                CProfiler::Get().BeginSection("LogicLayer::Tick", kProfileTick);
                layer->Tick(seconds);
                CProfiler::Get().EndSection("LogicLayer::Tick", kProfileTick);
            }
        }
        LockLayers();
    }
    m_InTickWalk = false;
    UnlockLayers();
}

void CGameWorld::TickObjects(float seconds)
{
    // By ID, so that objects may add or remove objects while they tick.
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

void CGameWorld::TickSession(float seconds)
{
    const uint32_t now = platform::Milliseconds();
    const uint32_t delta = now - m_SessionClock;
    m_SessionClock = now;
    if (m_pClient)
        m_pClient->Tick(delta);
    if (m_pServer)
        m_pServer->Tick(delta);
    if (m_pSessionManager)
        m_pSessionManager->NetworkTick(static_cast<float>(delta) * 0.001f);
    FlushPackedMessages();
    if (m_pSessionManager)
        m_pSessionManager->Tick(seconds);
}

bool CGameWorld::Render(CRenderContext* renderContext, float /*seconds*/)
{
    CProfiler& profiler = CProfiler::Get();
    profiler.BeginSection("GameWorld:Render", kProfileRender);
    m_RenderTime = 0.0f;
    CHighResTimer::InvalidateCalibration();
    CHighResTimer stopwatch;
    stopwatch.Start();
    // A layer that draws straight into the locked back buffer leaves the
    // lock here; whoever draws through the device next unlocks it first.
    CLockedSurfaceInfo* backBufferLock = nullptr;

    // Every frame starts from a black back buffer. The swap chain gives no
    // promise about what a presented back buffer holds, and a screen that
    // draws no background of its own would otherwise show the frames before
    // it under what it draws.
    if (renderContext && renderContext->GetRasterizer() &&
        renderContext->BeginPass(nullptr, nullptr, true))
    {
        renderContext->Clear(true, true, 0xFF000000u);
        renderContext->EndPass();
    }

    LockLayers();
    for (size_t i = 0; i < m_Layers.size(); ++i)
    {
        CGameActionLayer* layer = m_Layers[i];
        if ((layer->m_Flags & CGameObject::kFlagDestroy) || !layer->m_bActive || !layer->m_bVisible)
            continue;
        UnlockLayers();
        layer->Render(renderContext, &backBufferLock);
        LockLayers();
    }
    UnlockLayers();

    RenderSessionMessages(renderContext, &backBufferLock);

    if (m_DebugChannel != 0)
    {
        if (CPerformanceStats* overlay = GetPerformanceStats())
            BringLayerToTop(overlay);
        else
            PushLayer(new CPerformanceStats());
    }

    bool cursorDrawn = false;
    if (m_pMouseCursor)
        cursorDrawn = DrawMouseCursor(renderContext, &backBufferLock);
    CRasterizerInterface* rasterizer = renderContext ? renderContext->GetRasterizer() : nullptr;
    if (rasterizer)
    {
        const CLockedSurfaceInfo* locked = rasterizer->GetLockedSurfaceInfo();
        if (locked && locked->m_Bits)
        {
            backBufferLock = nullptr;
            rasterizer->UnlockBackBuffer();
        }
    }
    if (m_pMouseCursor && !cursorDrawn)
        DrawMouseCursor(renderContext, &backBufferLock);
    if (rasterizer)
    {
        rasterizer->Present();
        const float change = rasterizer->GetLastFrameChange();
        m_RestingFrames = change >= 0.0f && change <= kRestingChange ? m_RestingFrames + 1 : 0;
    }
    else
    {
        m_RestingFrames = 0;
    }

    m_RenderTime += static_cast<float>(stopwatch.GetElapsed());
    m_PresentTimes.push_back(platform::QueryCounter());
    if (m_PresentTimes.size() > kKeptPresentTimes)
        m_PresentTimes.pop_front();
    profiler.EndSection("GameWorld:Render", kProfileRender);
    return false;
}

void CGameWorld::SetWindowActive(bool active)
{
    m_bWindowActive = active ? 1 : 0;
    DebugPrintf(active ? "GGameWorld: Activating Window.\n" : "GGameWorld: Deactivating Window.\n");
    if (m_pRenderContext && m_pRenderContext->GetRasterizer())
    {
        m_pRenderContext->GetRasterizer()->ClearAndPresent();
    }
    if (m_pInputMan)
        m_pInputMan->SetDevicesActive(active);
    if (m_pSoundMan)
        m_pSoundMan->SetAudible(active);
}

// ---------------------------------------------------------------------------
// Accessors

int CGameWorld::GetRasterizerWidth()
{
    CRasterizerInterface* rasterizer =
        m_pRenderContext ? m_pRenderContext->GetRasterizer() : nullptr;
    if (!rasterizer)
        return 0;
    const CLockedSurfaceInfo* info = rasterizer->GetLockedSurfaceInfo();
    return info ? static_cast<int>(info->m_Width) : 0;
}

int CGameWorld::GetRasterizerHeight()
{
    CRasterizerInterface* rasterizer =
        m_pRenderContext ? m_pRenderContext->GetRasterizer() : nullptr;
    if (!rasterizer)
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
