#pragma once

#include "ai/AIScript.h"
#include "assets/MultiParamDef.h"
#include "core/math/Vector3.h"

class CBipedAnimController;
class CCutScene;
class CKeySequenceXForm;
class CXFormNode;
struct CAnimationSequence;

// The actions that change the world: hand behaviour to other objects, spawn,
// play cut scenes, change the weather, animate, play sounds, hand an object
// to the player.

// Record layouts of their constants.
namespace ai_layout
{
// "ContextActionParams"
constexpr uint32_t kContextAlias = 0;
constexpr uint32_t kContextNewAction = CParamDef::kPointerSize;
constexpr uint32_t kContextOptions = CParamDef::kPointerSize + CPolyParamDef::kDataSize;
// "SpawnParams"
constexpr uint32_t kSpawnClass = 0;
constexpr uint32_t kSpawnSourceFile = 4;
constexpr uint32_t kSpawnAlias = 4 + CParamDef::kPointerSize;
constexpr uint32_t kSpawnPoint = 4 + 2 * CParamDef::kPointerSize;
constexpr uint32_t kSpawnBehavior = kSpawnPoint + 48;
// "CutSceneParams"
constexpr uint32_t kCutSceneSkippable = CParamDef::kPointerSize;
// "AnimateParams"
constexpr uint32_t kAnimateMixInOut = CParamDef::kPointerSize + 12;
constexpr uint32_t kAnimateWait = CParamDef::kPointerSize + 16;
// "CueSoundOptions"
constexpr uint32_t kCueSound = 0;
constexpr uint32_t kCueActiveTrack = 4;
constexpr uint32_t kCueEmitterType = 8;
constexpr uint32_t kCueOrientation = 12;
constexpr uint32_t kCueRegion = 12 + 48;
} // namespace ai_layout

// "SpawnParams": what the world's spawner makes. A new record is called
// "NoName"; it reads as its class and, with a name, the name in quotes
// (Creature.'Guard').
class CSpawnParamDef : public CMultiParamDef
{
public:
    CSpawnParamDef();
    void InitValue(void* value) const override;
    void AppendDisplayText(const void* value, std::string& text) const override;
    // Nothing for class -1. Otherwise a wire sphere of radius 0.5 at the
    // spawn point in the class's colour, the box of the named mesh there
    // when that mesh is loaded, then the members' gizmos.
    void DrawEditGizmo(CRenderContext* renderContext, void* value) override;
    // The class's colour (0xAARRGGBB): from all bits set, one step of the
    // linear congruential generator per class number, made opaque.
    static uint32_t GetClassColor(int32_t characterClass);
};

// "CueSoundOptions": what the sound-cue action plays and where.
class CSoundCueParamDef : public CMultiParamDef
{
public:
    CSoundCueParamDef();
    // The emitter in the colour of the cue's category (white without a
    // valid cue): a point as spheres of radius 0.5 and of the cue's range, a
    // cone as those with an arrow along its direction, a region as its box;
    // then the members' gizmos.
    void DrawEditGizmo(CRenderContext* renderContext, void* value) override;
};

// Registers "Class", "SpawnParams" and "SpawnParamsVector" (each once).
void RegisterSpawnParamDefs();

class CContextAction : public CAIActionScript
{
public:
    void Start(CAIGameObject* host) override;
    const char* GetTypeName() const override { return "Context"; }
    CAIActionScript* New() const override { return new CContextAction; }
    CParamDef* CreateConstantsDef() override;
    bool InitConstants(void* record, void* previous) override;
};

// Plays a cut scene of the mesh Filename, added to the world, and waits
// for it to end; a skippable one also ends when the skip control (21) is
// held, which clears the input queue. The world removes the scene when the
// action is done with it; deleting the action leaves it playing.
class CCutSceneAction : public CAIActionScript
{
public:
    ~CCutSceneAction() override;
    void Start(CAIGameObject* host) override;
    bool Update(float dt) override;
    const char* GetTypeName() const override { return "PlayCutScene"; }
    CAIActionScript* New() const override { return new CCutSceneAction; }
    CParamDef* CreateConstantsDef() override;
    CCutScene* GetCutScene() const { return m_pScene; }

    // Where the skip control's value comes from and how the input queue is
    // cleared (the input manager when null).
    using ControlValueFunction = float (*)(int control);
    using ClearEventsFunction = void (*)();
    static void SetInputHooks(ControlValueFunction value, ClearEventsFunction clear);

private:
    void Finish();
    CCutScene* m_pScene = nullptr;
    // Without a world to take it the action keeps the scene.
    bool m_bOwnsScene = false;
};

class CFocusCameraAction : public CAIActionScript
{
public:
    const char* GetTypeName() const override { return "FocusCamera"; }
    CAIActionScript* New() const override { return new CFocusCameraAction; }
    CParamDef* CreateConstantsDef() override;
};

class CWeatherAction : public CAIActionScript
{
public:
    void Start(CAIGameObject* host) override;
    const char* GetTypeName() const override { return "ChangeWeather"; }
    CAIActionScript* New() const override { return new CWeatherAction; }
    // Queues the event on the current level's weather, dropping the events
    // due after it; without a level it is dropped.
    CParamDef* CreateConstantsDef() override;
};

class CSpawnAction : public CAIActionScript
{
public:
    void Start(CAIGameObject* host) override;
    const char* GetTypeName() const override { return "Spawn"; }
    CAIActionScript* New() const override { return new CSpawnAction; }
    CParamDef* CreateConstantsDef() override;
};

// Plays the sequence SequenceName: on a creature through its biped
// controller (as a custom sequence), on another host on its mesh, without a
// host on every mesh of the level that has it. With Wait it finishes once
// the host's sequence has played through (or another has replaced it).
class CAnimateAction : public CAIActionScript
{
public:
    void Start(CAIGameObject* host) override;
    bool Update(float dt) override;
    const char* GetTypeName() const override { return "Animate"; }
    CAIActionScript* New() const override { return new CAnimateAction; }
    CParamDef* CreateConstantsDef() override;
    bool InitConstants(void* record, void* previous) override;

private:
    // The creature's awaited key sequence, or the mesh node and sequence.
    CKeySequenceXForm* m_pAwaitedKeys = nullptr;
    CBipedAnimController* m_pController = nullptr;
    CXFormNode* m_pAwaitedNode = nullptr;
    const CAnimationSequence* m_pAwaited = nullptr;
};

// Sets the speed of the host's current sequence (its mesh's, else its
// creature controller's); until there is one to set it tries again at
// every update.
class CScaleAnimationAction : public CAIActionScript
{
public:
    bool Update(float) override;
    const char* GetTypeName() const override { return "Animate - Scale Speed"; }
    CAIActionScript* New() const override { return new CScaleAnimationAction; }
    CParamDef* CreateConstantsDef() override;
    bool InitConstants(void* record, void* previous) override;
};

// Hands the host to the local player and ends its behaviour.
class CControlAction : public CAIActionScript
{
public:
    void Start(CAIGameObject* host) override;
    void SetConstants(void*) override {}
    const char* GetTypeName() const override { return "Control"; }
    CAIActionScript* New() const override { return new CControlAction; }

    // The world's local player takes the object as its avatar; false when
    // there is no local player. The world installs it.
    using TakeControlFunction = bool (*)(CAIGameObject* object);
    static void SetTakeControl(TakeControlFunction take);
};

class CSoundCueAction : public CAIActionScript
{
public:
    CSoundCueAction();
    // Stops a tracked sound.
    ~CSoundCueAction() override;
    bool Update(float dt) override;
    void Start(CAIGameObject* host) override;
    const char* GetTypeName() const override { return "SoundCue"; }
    CAIActionScript* New() const override { return new CSoundCueAction; }
    CParamDef* CreateConstantsDef() override;

    uint32_t GetEmitterId() const { return m_EmitterId; }
    int32_t GetHandle() const { return m_Handle; }

private:
    // The host transform applied to the emitter's place; fills the combined
    // transform for regions.
    void EmitterPlace(CVector3& position, CVector3& direction, void* combined);
    CVector3 HostPosition();

    int32_t m_Handle = -1;
    CVector3 m_LastPosition = {0.0f, 0.0f, 0.0f};
    uint32_t m_EmitterId;
};
