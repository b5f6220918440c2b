#pragma once

#include "core/GameObjectFactory.h"
#include "core/GameObjectHost.h"
#include "world/WorldObjectHost.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform
{
class Window;
}

class CAIMan;
class CBodyObjectKinds;
class CArtSetStore;
class CFont;
class CBaseOMThreadLock;
class CCameraView;
class CGameActionLayer;
class CGameClient;
class CGameObject;
class CGameServer;
class CGameWorldMessageReceiver;
class IGameLevel;
class CInputEvent;
class CInputMan;
class CLevelLayer;
class CLightMapManager;
class CMouseCursor;
class CParamManager;
class CPoolMemoryManager;
class CRenderContext;
class CSessionManager;
class CSettings;
class CSoundMan;
class CSourceDataSet;
class CStringTable;
class CTaskManager;
class CTextureFont;
class CTextureFontManager;
struct CLockedSurfaceInfo;
struct ObjectMessage;

// The single world: the stack of layers, the objects by ID, and the engine
// services every part of the program reaches through it. The game derives
// its own world from it. All of it runs on the main thread; the layer lock
// keeps the layer vector consistent for background tasks.
class CGameWorld
{
public:
    static constexpr int kSessionNone = kSessionModeNone;
    static constexpr int kSessionLocal = kSessionModeLocal;
    static constexpr int kSessionServer = kSessionModeServer;
    static constexpr int kSessionClient = kSessionModeClient;

    // Destinations of SendObjectMessage. What each reaches depends on the
    // session mode: in a local session every one but kDestinationRemote is
    // this machine, and kDestinationRemote is nobody.
    static constexpr int32_t kDestinationNone = -1;   // not set: an error
    static constexpr int32_t kDestinationHost = -2;   // this machine, or a client's server
    static constexpr int32_t kDestinationRemote = -3; // the remote participants only
    static constexpr int32_t kDestinationAll = 0;     // everyone, this machine included
                                                      // above 0: one connection
    // Bundling limits.
    static constexpr size_t kMaxBundleSize = 512;
    static constexpr unsigned kMaxBundleCount = 255;
    static constexpr size_t kMaxPackedMessageSize = 256; // larger messages go at once

    CGameWorld();
    virtual ~CGameWorld();
    CGameWorld(const CGameWorld&) = delete;
    CGameWorld& operator=(const CGameWorld&) = delete;

    virtual bool DrawMouseCursor(CRenderContext* renderContext,
                                 CLockedSurfaceInfo** backBufferLock);
    virtual void RenderSessionMessages(CRenderContext* renderContext,
                                       CLockedSurfaceInfo** backBufferLock);
    virtual void TickSound(float seconds);
    virtual void HandleDebugKeys(CInputEvent* event);
    // The store's default 2D font.
    virtual CFont* GetDebugFont();
    virtual void CreateMemoryPools();
    virtual void StartSession(int type);
    // Unloads the current level, makes a level through the factory (type
    // 5; the engine's level without a record), makes it current and answers
    // its Init on the text of the named level file. A level that fails to
    // load, or a missing file, leaves no level. A loaded level gets the layer
    // that ticks and draws it.
    virtual bool LoadLevel(const char* name, int option, bool purge);
    virtual void Reset(bool purge);
    virtual void UnloadLevel(bool purge);
    virtual void SaveLevelObjectSet();
    virtual bool Tick(float seconds);
    virtual bool Render(CRenderContext* renderContext, float seconds);
    virtual void HandlePlayerDisconnect(int32_t connection);
    virtual int32_t GetGameInfoSize();
    virtual const uint8_t* GetGameInfo();
    virtual bool SetGameInfo(const uint8_t* bytes, int32_t size);
    virtual CGameObject* CreateObjectByKind(int type);
    virtual CGameObject* CreateAvatar(CGameObject* player, const void* createRecord);
    virtual uint32_t SpawnObject(const CSpawnRecord& record);
    virtual void RegisterEngineParamDefs();
    virtual void OnEditorOpened(void* editor);

    // Hands this world's services to the layers below, which reach them
    // through their own accessors (GetWorldDataSet and the like, and the game
    // objects' host with the current level) and never through the world;
    // SetGameWorld does it for the world it makes current.
    void PublishServices();
    static void ClearPublishedServices();

    // Set-up: creates the engine's services in their fixed order.
    void Initialize(platform::Window* window, void* instance, CSettings* settings,
                    bool createDevices);

    // Layer stack, index 0 at the bottom. Each activates the layer it adds.
    void PushLayer(CGameActionLayer* layer);
    void InsertLayerAtBottom(CGameActionLayer* layer);
    // Directly below the layer the tick walk is visiting; at the bottom
    // outside a walk.
    void InsertLayerAtTickPosition(CGameActionLayer* layer);
    // Exchanges the layer with the top one; nothing when it is not in the stack.
    void BringLayerToTop(CGameActionLayer* layer);
    // Destroys every layer; with deleteThem also deletes them and empties the stack.
    void RemoveAllLayers(bool deleteThem);
    bool HasLayers();
    size_t GetLayerCount();
    CGameActionLayer* GetLayer(size_t index); // null when out of range
    uint32_t GetTickPosition() const { return m_TickPosition; }

    // Renders once, then ticks of minTickMs..maxTickMs until scaledMs is
    // used up or the ticks' own work reaches budgetMs; a remainder under
    // minTickMs is dropped. Returns ms ticked.
    int Frame(int scaledMs, int rawMs, int minTickMs, int maxTickMs, int budgetMs);
    int GetTicksLastFrame() const { return m_TicksLastFrame; }
    // Input events the ticks have handed to the layers so far.
    uint64_t GetInputEventCount() const { return m_InputEventCount; }
    // Frames in a row that changed at most kRestingChange of the picture
    // (a twinkle, a blinking light), as far as the rasterizer can tell (0
    // where it cannot): a screen at rest, on which nothing much moves.
    static constexpr float kRestingChange = 0.125f;
    int GetRestingFrames() const { return m_RestingFrames; }

    // Screenshot capture: while on, every frame is drawn at full detail,
    // ticks a fixed two minimum ticks and is written to a numbered file
    // ("Scr%05i.bmp" or ".dds") in the save folder by the next present.
    // Print Screen switches it while the movie-capture switch is on (Ctrl
    // picks DDS).
    static constexpr int kCaptureOff = 0;
    static constexpr int kCaptureBmp = 1;
    static constexpr int kCaptureDds = 2;
    static constexpr float kCaptureDetailScale = 1000.0f;
    void SetCaptureMode(int mode);
    int GetCaptureMode() const { return m_CaptureMode; }
    const std::string& GetCaptureFileName() const { return m_CaptureFileName; }
    void SetWindowActive(bool active);
    bool IsWindowActive() const { return m_bWindowActive != 0; }

    // Objects by ID.
    uint32_t AddObject(CGameObject* object, uint32_t requestedId);
    uint32_t AssignObjectID(CGameObject* object, uint32_t requestedId);
    CGameObject* FindWorldObject(uint32_t id);
    // The object map first, then the current level's own objects.
    CGameObject* FindObject(uint32_t id);
    // Erases the entry and deletes the object; false when the ID is not there.
    bool RemoveObjectFromMap(uint32_t id);
    void DeleteObject(uint32_t id);
    void StopNetworking();
    void StartServer();
    void StartClient();
    size_t GetObjectCount() const { return m_Objects.size(); }
    const std::unordered_map<uint32_t, CGameObject*>& GetObjectMap() const { return m_Objects; }

    // Object messages. The scratch buffer is where objects build a message:
    // n bytes filled with 0xCD, overwritten by the next request.
    uint8_t* GetMessageBuffer(uint32_t n);
    // Routes a message by the session mode: delivered at once, or collected
    // into the bundle for its destination. The caller may reuse the message's
    // memory as soon as this returns.
    void SendObjectMessage(int32_t destination, const ObjectMessage* message, uint8_t option1,
                           uint8_t option2);
    // Appends to the bundle, flushing it first when the destination or the
    // options change or the message would not fit.
    void PackObjectMessage(int32_t destination, const ObjectMessage* message, uint8_t option1,
                           uint8_t option2);
    // Sends the bundle (a single message alone) and empties it; answers the
    // number of messages it held.
    int FlushPackedMessages();
    unsigned GetPackedMessageCount() const;
    size_t GetPackedSize() const;
    int32_t GetPackedDestination() const { return m_PackedDestination; }
    CGameServer* GetServerTransport() const { return m_pServer; }
    CGameClient* GetClientTransport() const { return m_pClient; }

    platform::Window* GetWindow() const { return m_pWindow; }
    int GetSessionMode() const { return m_SessionMode; }
    void SetSoundMan(CSoundMan* soundManager) { m_pSoundMan = soundManager; }
    // The drawing surface's size in pixels; 0 while there is no rasterizer
    // or it has no surface.
    int GetScreenWidth();
    int GetScreenHeight();
    int GetRasterizerWidth();
    int GetRasterizerHeight();

    CRenderContext* GetRenderContext() const { return m_pRenderContext; }
    CInputMan* GetInputMan() const { return m_pInputMan; }
    CSoundMan* GetSoundManager() const { return m_pSoundMan; }
    CSourceDataSet* GetDataSet() const { return m_pDataSet; }
    CArtSetStore* GetArtSetStore() const { return m_pArtSetStore; }
    CTextureFontManager* GetFontManager() const { return m_pFontManager; }
    CMouseCursor* GetMouseCursor() const { return m_pMouseCursor; }
    CParamManager* GetParamManager() const { return m_pParamManager; }
    CSessionManager* GetSessionManager() const { return m_pSessionManager; }
    CAIMan* GetAIManager() const { return m_pAIManager; }
    // The level LoadLevel made, owned by the world until UnloadLevel; null
    // while none is loaded.
    IGameLevel* GetCurrentLevel() const { return m_pLevel; }
    CGameObject* GetCurrentLevelObject() const { return m_pLevelObject; }
    // The current level's active camera; null without a level.
    CGameObject* GetActiveCamera() const;
    // That camera's view when it is one of the level's cameras; null
    // otherwise. The sound ticks listen through it.
    const CCameraView* GetActiveCameraView() const;
    CTaskManager* GetTaskManager() const { return m_pTaskManager; }
    CPoolMemoryManager* GetMemoryManager() const { return m_pMemoryManager; }
    CLightMapManager* GetLightMapManager() const { return m_pLightMapManager; }
    CGameWorldMessageReceiver* GetMessageReceiver() const { return m_pReceiver; }
    CStringTable* GetStringTable() const { return m_pStringTable; }
    CBaseOMThreadLock* GetLayerLock() const { return m_pLayerLock; }
    float GetTimeScale() const { return m_TimeScale; }
    double GetGameTime() const { return m_GameTime; }
    uint32_t GetTickCount() const { return m_TickCount; }
    uint32_t GetNextObjectId() const { return m_NextObjectID; }
    // The mini-game being played (1-20); 0 outside a game.
    int32_t GetCurrentGameType() const { return m_CurrentGameType; }
    void SetCurrentGameType(int32_t type) { m_CurrentGameType = type; }

    platform::Window* m_pWindow = nullptr;
    void* m_pInstance = nullptr;
    uint32_t m_TickCount = 0;
    double m_GameTime = 0.0;
    int32_t m_CurrentGameType = 0;
    float m_FrameTime = 0.0f;
    float m_TickLength = 0.033f;
    float m_TickRate = 30.30303f;
    float m_TimeScale = 1.0f;
    float m_TooltipCountdown = 0.0f;
    int32_t m_DebugChannel = 0;
    float m_RenderTime = 0.033f;
    float m_TickDuration = 0.033f;
    float m_FrameRate = 0.0f;
    std::deque<int64_t> m_PresentTimes;
    int32_t m_SessionMode = kSessionNone;
    uint8_t m_bWindowActive = 0;
    uint8_t m_bHide2DUI = 0;

protected:
    CBaseOMThreadLock* m_pLayerLock = nullptr;
    CStringTable* m_pStringTable = nullptr;
    CRenderContext* m_pRenderContext = nullptr;
    CInputMan* m_pInputMan = nullptr;
    CSoundMan* m_pSoundMan = nullptr;
    CSourceDataSet* m_pDataSet = nullptr;
    CArtSetStore* m_pArtSetStore = nullptr;
    CTextureFontManager* m_pFontManager = nullptr;
    CMouseCursor* m_pMouseCursor = nullptr;
    CParamManager* m_pParamManager = nullptr;
    CSessionManager* m_pSessionManager = nullptr;
    CAIMan* m_pAIManager = nullptr;
    // The factory's body, creature and vehicle kinds, from set-up on.
    std::unique_ptr<CBodyObjectKinds> m_pBodyKinds;
    CTaskManager* m_pTaskManager = nullptr;
    CPoolMemoryManager* m_pMemoryManager = nullptr;
    CLightMapManager* m_pLightMapManager = nullptr;
    CGameWorldMessageReceiver* m_pReceiver = nullptr;
    CGameObject* m_pLevelObject = nullptr;
    IGameLevel* m_pLevel = nullptr;       // the same object as the level it is
    CLevelLayer* m_pLevelLayer = nullptr; // in the stack while a level is loaded
    CWorldObjectHost m_ObjectHost{*this};
    uint32_t m_SessionClock = 0;
    uint32_t m_NextObjectID = 2;
    std::unordered_map<uint32_t, CGameObject*> m_Objects;
    std::vector<CGameActionLayer*> m_Layers;
    uint32_t m_TickPosition = 0;
    // Set while the tick walk runs (the tick position alone cannot tell: it
    // is 0 both outside a walk and while the bottom layer is visited).
    bool m_InTickWalk = false;
    // Counts the times the stack was emptied with its layers deleted; a walk
    // that sees it change stops touching the layer it was visiting.
    uint32_t m_LayersDeleted = 0;
    std::vector<uint8_t> m_ScratchBuffer;
    // The bundle being collected: its header and messages, the destination
    // and options it collects for, and whether it is being sent.
    std::vector<uint8_t> m_PackedMessages;
    int32_t m_PackedDestination = kDestinationNone;
    uint8_t m_PackedOption1 = 0;
    uint8_t m_PackedOption2 = 0;
    uint8_t m_bPackedInUse = 0;
    CGameClient* m_pClient = nullptr;
    CGameServer* m_pServer = nullptr;

    int32_t m_CaptureMode = kCaptureOff;
    float m_SavedDetailScale = 1.0f;
    std::string m_CaptureFileName;
    // The BMP capture also goes into one movie per run: the frame the next
    // present writes, the run's movie file, and whether the movie refused a
    // frame (the BMP files go on without it).
    std::string m_PendingMovieFrame;
    std::string m_MovieFileName;
    bool m_bMovieEnded = false;
    bool m_bMovieClosing = false;
    int m_TicksLastFrame = 0;
    uint64_t m_InputEventCount = 0;
    int m_RestingFrames = 0;

    // Publishes again after a service came or went, when this world is the
    // current one. A derived world that makes a service of its own calls it.
    void RepublishServices();

private:
    static constexpr size_t kKeptPresentTimes = 10;

    void UpdateScreenCapture();
    // Hands the last captured BMP frame, once written, to the movie.
    void FeedMovieFrame();
    // Ctrl, Shift, P and a digit: start a profile run (endKeys false) or end
    // the running one with its report (endKeys true); engine debugging only.
    void HandleProfilerKeys(bool endKeys);
    static std::string MakeCaptureFileName(int mode);
    void TickSession(float seconds);
    void SendNow(int32_t destination, const ObjectMessage* message, uint8_t option1,
                 uint8_t option2);
    void SendToRemotePlayers(const ObjectMessage* message, uint8_t option1, uint8_t option2);
    void ResetPackedMessages();
    void CloseTransports();
    void LockLayers();
    void UnlockLayers();
    void InsertLayerAt(size_t index, CGameActionLayer* layer);
    // Offers the tick's input events to the layers from the top down.
    void TickLayers(float seconds, std::vector<CInputEvent>& events);
    void TickObjects(float seconds);
};

CGameWorld* GetGameWorld();
void SetGameWorld(CGameWorld* world);
