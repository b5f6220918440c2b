/*
 * Implements the script actions that act on the world: giving behaviours to other objects,
 * spawning, cut scenes, weather, animation, sound and handing an object to the player. An action's
 * settings sit in a raw record that CreateConstantsDef describes and registers; Start reads it by
 * byte offset, so the member order given here and the offsets in ai_layout must change together.
 * Actions that wait keep what they started, and Update reports true once it is over. A record
 * looks up its member types by name while it is built, so those types are registered first. The
 * take-control and input hooks and the emitter id counter are shared by all instances.
 */
#include "ai/AILeafActions.h"

#include "ai/AIContainers.h"
#include "ai/AIGameObject.h"
#include "ai/AIMan.h"
#include "ai/CutScene.h"
#include "assets/EnumParamDef.h"
#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "core/GameLevelInterface.h"
#include "core/GameObjectFactory.h"
#include "core/GameObjectHost.h"
#include "core/InputMan.h"
#include "core/math/Box.h"
#include "core/math/XForm.h"
#include "mesh/AnimationInfo.h"
#include "mesh/AttachObjectCarrier.h"
#include "mesh/BipedAnimController.h"
#include "mesh/KeySequenceXForm.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "physics/objects/Creature.h"
#include "platform/DebugPrint.h"
#include "render/DebugDrawing.h"
#include "render/WeatherEventDef.h"
#include "render/WeatherManager.h"
#include "sound/SoundMan.h"

#include <algorithm>
#include <cstring>

using namespace ai_layout;

namespace
{
// RegisterSpawnParamDefs adds these to the "Class" enum in this order, and spawn records store the
// class as an integer, so reordering the names would change what existing records mean.
const char* const kClassNames[] = {"Body", "Creature", "Vehicle", "Player", "Team", "Level"};

// Builds a record definition from (type, member, help) triples. The order of the triples is the
// order of the members, on which the ai_layout offsets depend. Each type name is looked up on the
// spot, so it has to be registered before this runs.
CParamDef*
MakeLeafRecord(const char* name,
               std::initializer_list<std::tuple<const char*, const char*, const char*>> members)
{
    auto* record = new CMultiParamDef(name);
    for (const auto& [type, member, help] : members)
        record->AddMember(FindParamDefByName(type), member, help, 0);
    return record;
}

// Null until SetTakeControl installs it; CControlAction::Start treats null like a missing local
// player.
CControlAction::TakeControlFunction g_TakeControl = nullptr;
// Every CSoundCueAction takes the next number when constructed, so two actions alive together do
// not move each other's emitter. The first one gets 10000000.
uint32_t g_NextEmitterId = 10000000;
// Null means that the input manager is used. The two hooks are tested separately, so one can be
// replaced without the other.
CCutSceneAction::ControlValueFunction g_CutSceneControl = nullptr;
CCutSceneAction::ClearEventsFunction g_CutSceneClear = nullptr;

// The byte offset of a member of a registered record type.
uint32_t MemberOffset(const char* type, uint32_t index)
{
    // An unregistered name, or one that is not a record type, gives 0, which is also the offset of
    // a first member; the result only means something once the type is registered.
    const auto* def = dynamic_cast<const CMultiParamDef*>(FindParamDefByName(type));
    return def ? def->GetMemberOffset(index) : 0;
}

// The skip control: control 21 held.
constexpr int kSkipControl = 21;
float SkipControlValue()
{
    // An installed hook wins over the input manager. With neither, the value is 0, which
    // CCutSceneAction::Update reads as not held.
    if (g_CutSceneControl)
        return g_CutSceneControl(kSkipControl);
    CInputMan* input = CInputMan::GetGlobal();
    return input ? input->GetControlValue(kSkipControl, -1, -1) : 0.0f;
}
void ClearInputEvents()
{
    if (g_CutSceneClear)
        g_CutSceneClear();
    else if (CInputMan* input = CInputMan::GetGlobal())
        input->ClearEvents();
}
} // namespace

// ---------------------------------------------------------------------------
// Spawn records

CSpawnParamDef::CSpawnParamDef() : CMultiParamDef("SpawnParams")
{
    // The order must match the kSpawn offsets: a 4-byte class, two pointer-sized texts, a 48-byte
    // orientation, then the script. With 8-byte pointers the alias is at 12, the spawn point at 20
    // and the behaviour at 68.
    AddMember(FindParamDefByName("Class"), "CharacterClass", "Character Class Type", 0);
    AddMember(FindParamDefByName("MeshFile"), "SourceFile", "Mesh File for the character art", 0);
    AddMember(FindParamDefByName("String"), "Alias", nullptr, 0);
    AddMember(FindParamDefByName("Orientation"), "SpawnPoint", nullptr, 0);
    AddMember(FindParamDefByName("Script"), "Behavior", nullptr, 0);
    // Member 2, counted from 0, is the alias.
    SetDisplayMember(2);
}

void CSpawnParamDef::InitValue(void* value) const
{
    // The base initialises the members first; the alias text is then replaced inside that
    // initialised record. The size test makes sure the record really has the layout the kSpawn
    // offsets assume before anything is written through them.
    CMultiParamDef::InitValue(value);
    if (GetDataSize() == kSpawnBehavior + CPolyParamDef::kDataSize)
        ParamReplaceText(ParamOffset(value, kSpawnAlias), "NoName");
}

void CSpawnParamDef::AppendDisplayText(const void* value, std::string& text) const
{
    const int32_t kind = RecordLoad<int32_t>(value, kSpawnClass);
    const auto* classes = dynamic_cast<const CEnumParamDef*>(FindParamDefByName("Class"));
    // Text is appended, never cleared, so the caller's existing text stays in front. With an empty
    // alias only the class name is added.
    text += classes ? classes->GetValueName(kind) : "INVALID";
    const char* alias = ParamTextOf(ParamOffset(value, kSpawnAlias));
    if (*alias)
    {
        text += ".'";
        text += alias;
        text += '\'';
    }
}

uint32_t CSpawnParamDef::GetClassColor(int32_t characterClass)
{
    // Class 0 takes no step and stays white (0xFFFFFFFF). Class 1 takes one step modulo 2^32,
    // giving 0x3C558D52, which is returned as 0xFF558D52. A negative class also takes no step.
    uint32_t colour = 0xFFFFFFFFu;
    for (int32_t i = 0; i < characterClass; ++i)
        colour = colour * 1664525u + 1013904223u;
    // The alpha bits are set only on the way out, so they do not feed back into the sequence from
    // which the next class's colour is computed.
    return colour | 0xFF000000u;
}

void CSpawnParamDef::DrawEditGizmo(CRenderContext* renderContext, void* value)
{
    // The offsets below are valid only for a record of exactly this size, so any other size draws
    // nothing.
    if (!renderContext || !value || GetDataSize() != kSpawnBehavior + CPolyParamDef::kDataSize)
        return;
    const int32_t characterClass = RecordLoad<int32_t>(value, kSpawnClass);
    if (characterClass == -1)
        return;
    const uint32_t colour = GetClassColor(characterClass);
    const CXForm spawnPoint = RecordLoad<CXForm>(value, kSpawnPoint);
    DrawDebugSphere(*renderContext, spawnPoint, 0.5f, colour);
    // Only a mesh already loaded: the gizmo is drawn every frame and must
    // not load (or fail to load) art on the way.
    CSourceDataSet* dataSet = GetWorldDataSet();
    const char* meshFile = ParamTextOf(ParamOffset(value, kSpawnSourceFile));
    // An empty file name skips the lookup, and a loaded object of another type fails the cast;
    // either way only the sphere is drawn for the spawn point.
    if (auto* mesh = dataSet && *meshFile
                         ? dynamic_cast<CShadedMesh*>(dataSet->FindLoadedObject(meshFile))
                         : nullptr)
        DrawDebugOrientedBox(*renderContext, mesh->m_BoundingBox, spawnPoint, colour);
    DrawMemberEditGizmos(renderContext, value);
}

void RegisterSpawnParamDefs()
{
    // "Class" has to exist before the CSpawnParamDef constructor below looks it up by name.
    RegisterOrFindParamDef("Class",
                           []() -> CParamDef*
                           {
                               auto* classes = new CEnumParamDef("Class");
                               for (const char* name : kClassNames)
                                   classes->AddValue(name);
                               return classes;
                           });
    CParamDef* spawn =
        RegisterOrFindParamDef("SpawnParams", []() -> CParamDef* { return new CSpawnParamDef; });
    // Lists of spawn records get their own type, built on the definition just registered.
    RegisterVectorOf(spawn);
}

// ---------------------------------------------------------------------------
// Context

void CContextAction::Start(CAIGameObject* host)
{
    m_pHost = host;
    CAIMan* man = GetCurrentAIManager();
    // The target is found by the alias in the record, the first member, and need not be the host
    // that runs this action. Without a manager, constants or a matching object nothing is changed.
    CAIGameObject* target =
        man && m_pConstants ? man->FindObjectByAlias(ParamTextOf(m_pConstants)) : nullptr;
    if (!target)
    {
        DebugPrintf("CSetBehaviorAction: No Host!\n");
        return;
    }
    CAIActionScript* action = man->CreateAction(ParamOffset(m_pConstants, kContextNewAction));
    // Option 1 is the second entry of "ContextActionOptions"; any other value replaces the old
    // behaviour.
    if (RecordLoad<int32_t>(m_pConstants, kContextOptions) == 1)
    {
        // The old behaviour keeps running beside the new one.
        auto* both = new CSimulAction({target->GetBehavior(), action});
        // The old behaviour is now a child of the new simultaneous action, so it must not be
        // deleted here: passing true would leave that action holding a dead pointer.
        target->SetBehavior(both, false);
        return;
    }
    // The target may be this action's own host, in which case the replaced tree contains this
    // action. SetBehavior then puts off the deletion until the running start or update has
    // returned.
    target->SetBehavior(action, true);
}

CParamDef* CContextAction::CreateConstantsDef()
{
    // Registered before the record because MakeLeafRecord looks the type up by name. The order of
    // the two values matters: Start compares the stored option with 1 for the simultaneous case.
    RegisterOrFindParamDef("ContextActionOptions",
                           []() -> CParamDef*
                           {
                               auto* options = new CEnumParamDef("ContextActionOptions");
                               options->AddValue("Nuke Old Action");
                               options->AddValue("Simulaneous Old Action");
                               return options;
                           });
    return RegisterOrFindParamDef(
        "ContextActionParams",
        []
        {
            return MakeLeafRecord(
                "ContextActionParams",
                {{"String", "Alias", "Alias of target character"},
                 {"Script", "NewAction", "Action to give target character"},
                 {"ContextActionOptions", "Options", "How to interact with existing behavior"}});
        });
}

bool CContextAction::InitConstants(void* record, void* previous)
{
    // When there is a previous value, it becomes the action to hand out, so it ends up nested in
    // the new record. The result tells whether it was taken over.
    if (!previous)
        return false;
    AdoptValue(ParamOffset(record, kContextNewAction), previous);
    return true;
}

// ---------------------------------------------------------------------------
// Cut scene, camera, weather

void CCutSceneAction::SetInputHooks(ControlValueFunction value, ClearEventsFunction clear)
{
    // Passing null for either one restores the input manager for that part.
    g_CutSceneControl = value;
    g_CutSceneClear = clear;
}

CCutSceneAction::~CCutSceneAction()
{
    // A scene the world holds plays on; one only this action held goes.
    if (m_bOwnsScene)
        delete m_pScene;
}

void CCutSceneAction::Start(CAIGameObject* host)
{
    m_pHost = host;
    // A scene already held is kept: starting again does not create a second one. Without constants
    // no scene is made, and Update finishes at once.
    if (!m_pConstants || m_pScene)
        return;
    const char* file = ParamTextOf(m_pConstants);
    const bool skippable = RecordLoad<uint32_t>(m_pConstants, kCutSceneSkippable) != 0;
    // EnableGlows has no layout constant, so its offset is looked up by index 3. The scene's
    // constructor takes the opposite sense, hence the negation below.
    const bool glows = RecordLoad<uint32_t>(m_pConstants, MemberOffset("CutSceneParams", 3)) != 0;
    m_pScene = new CCutScene(file, -1, false, skippable, !glows);
    // Decided before the scene is added: without a game object host nothing else will hold it, so
    // this action must delete it in Finish or in its destructor.
    m_bOwnsScene = GetGameObjectHost() == nullptr;
    AddGameObject(m_pScene, 0);
    m_pScene->Load();
    m_pScene->TryBegin();
}

void CCutSceneAction::Finish()
{
    // Needs a scene; Update checks for one before calling. The scene is ended first, then either
    // deleted here or left to the world through Destroy, since deleting an object the world still
    // holds would leave it a dangling pointer.
    m_pScene->End();
    if (m_bOwnsScene)
    {
        delete m_pScene;
        m_bOwnsScene = false;
    }
    else
        m_pScene->Destroy();
    // Cleared so that a later Update reports finished and a later Start can create a new scene.
    m_pScene = nullptr;
}

bool CCutSceneAction::Update(float)
{
    // A null scene means that Start made none or that Finish has already run.
    if (!m_pScene)
        return true;
    // A scene that is not playing, whether it ended or never began, goes straight to Finish. The
    // record can be read without a null check here because a scene exists only if Start had
    // constants.
    if (m_pScene->IsPlaying())
    {
        if (!RecordLoad<uint32_t>(m_pConstants, kCutSceneSkippable))
            return false;
        if (!(SkipControlValue() > 0.0f))
            return false;
        // Otherwise input queued along with the skip press would still be waiting for whatever
        // reads the queue after the scene.
        ClearInputEvents();
    }
    Finish();
    return true;
}

CParamDef* CCutSceneAction::CreateConstantsDef()
{
    return RegisterOrFindParamDef(
        "CutSceneParams",
        []
        {
            return MakeLeafRecord("CutSceneParams", {{"MeshFile", "Filename", nullptr},
                                                     {"Boolean", "Skippable", nullptr},
                                                     {"Boolean", "SmoothTransition", nullptr},
                                                     {"Boolean", "EnableGlows", nullptr}});
        });
}

CParamDef* CFocusCameraAction::CreateConstantsDef()
{
    // The record lists five members in a fixed order: camera type, focal point, zoom, tilt and
    // smoothing.
    return RegisterOrFindParamDef(
        "FocusCameraParams",
        []
        {
            return MakeLeafRecord("FocusCameraParams", {{"Integer", "TargetCameraType", nullptr},
                                                        {"Orientation", "FocalPoint", nullptr},
                                                        {"Number", "Zoom", nullptr},
                                                        {"Number", "Tilt", nullptr},
                                                        {"Boolean", "Smooth", nullptr}});
        });
}

void CWeatherAction::Start(CAIGameObject* host)
{
    m_pHost = host;
    IGameLevel* level = GetCurrentLevel();
    CWeatherManager* weather = level ? level->GetWeatherManager() : nullptr;
    const auto* def = dynamic_cast<const CMultiParamDef*>(FindParamDefByName("WeatherEvent"));
    // Without a level, a weather manager, constants or the registered "WeatherEvent" type, the
    // action does nothing. The definition is needed because ReadValue uses it to decode the raw
    // record.
    if (!m_pConstants || !weather || !def)
        return;
    CWeatherEvent event;
    if (event.ReadValue(def, m_pConstants))
        weather->QueueWeatherEvent(event, true);
}

CParamDef* CWeatherAction::CreateConstantsDef()
{
    // The record type is the weather system's own; Start finds it again under the name
    // "WeatherEvent".
    return RegisterWeatherParamDefs();
}

// ---------------------------------------------------------------------------
// Spawn

void CSpawnAction::Start(CAIGameObject* host)
{
    m_pHost = host;
    if (!m_pConstants)
        return;
    // The spawn record borrows: its name, alias and behaviour pointers lead into this action's
    // constants, which therefore have to stay in place throughout SpawnGameObject.
    CSpawnRecord record;
    record.m_Kind = RecordLoad<int32_t>(m_pConstants, kSpawnClass);
    record.m_MeshName = ParamTextOf(ParamOffset(m_pConstants, kSpawnSourceFile));
    // The placement is copied as raw bytes, so m_Placement must have the same layout as the
    // orientation stored at kSpawnPoint.
    std::memcpy(record.m_Placement, ParamOffset(m_pConstants, kSpawnPoint),
                sizeof(record.m_Placement));
    record.m_Alias = ParamTextOf(ParamOffset(m_pConstants, kSpawnAlias));
    record.m_pBehavior = ParamOffset(m_pConstants, kSpawnBehavior);
    // A result of 0 means that nothing was spawned. That is only logged, and the script goes on.
    if (SpawnGameObject(record) == 0)
        DebugPrintf("Unable to Instantiate Script %s\n", record.m_Alias);
}

CParamDef* CSpawnAction::CreateConstantsDef()
{
    // Safe to repeat, since registration returns the existing type when there is one; it
    // guarantees that the lookup below finds the record.
    RegisterSpawnParamDefs();
    return FindParamDefByName("SpawnParams");
}

// ---------------------------------------------------------------------------
// Animation

CParamDef* CAnimateAction::CreateConstantsDef()
{
    // Start reads the last two members through kAnimateMixInOut and kAnimateWait, which assume one
    // pointer-sized name followed by three 4-byte numbers. Inserting or moving a member means
    // adjusting both.
    return RegisterOrFindParamDef(
        "AnimateParams",
        []
        {
            return MakeLeafRecord(
                "AnimateParams",
                {{"String", "SequenceName", "Target Sequence Name"},
                 {"Number", "BlendTime", "Sequence Blend Time"},
                 {"Number", "Offset", "Time offset in sequence"},
                 {"Number", "Speed", "Speed Multiplier"},
                 {"Boolean", "MixInOut", "Mix-Layered Animation"},
                 {"Boolean", "Wait",
                  "Causes this action to wait until the sequence has looped once."}});
        });
}

bool CAnimateAction::InitConstants(void* record, void*)
{
    // Speed is member 3 and starts at 1, normal speed, in a new record. The previous value is not
    // used, so the result is false.
    ParamStore(ParamOffset(record, MemberOffset("AnimateParams", 3)), 1.0f);
    return false;
}

namespace
{
// The host's biped controller when it is a creature with one.
CBipedAnimController* AnimControllerOf(CAIGameObject* host)
{
    auto* creature =
        host ? dynamic_cast<CCreature*>(host->GetInterface(CAIGameObject::kInterfaceCreature))
             : nullptr;
    // Null for a missing host, a host that is no creature and a creature without a controller
    // alike; callers need only this one check.
    return creature ? creature->GetAnimController() : nullptr;
}

// The host's mesh instance when it carries one.
CMeshInstance* MeshOf(CAIGameObject* host)
{
    auto* carrier = dynamic_cast<CAttachObjectCarrier*>(host);
    return carrier ? carrier->GetMeshInstance() : nullptr;
}

// The sequence of that name on the instance, played from its start; null
// when it has none. A mixed layer eases in and back out over the blend time
// (0, 2, 2, 0), keeping what played before beneath it, which shows alone
// again once the layer is done.
const CAnimationSequence* PlayOnMesh(CMeshInstance* mesh, const char* name, float blendTime,
                                     bool mixed)
{
    // A null mesh or one without animation data counts as not having the sequence, so callers can
    // pass the result of MeshOf unchecked.
    const CAnimationSequence* sequence =
        mesh && mesh->m_pAnimInfo ? mesh->m_pAnimInfo->FindSequence(name, false) : nullptr;
    if (!sequence)
        return nullptr;
    if (mixed)
    {
        const float mix[4] = {0.0f, 2.0f, 2.0f, 0.0f};
        mesh->PlayAnimationEased(sequence, 0.0f, 1.0f, blendTime, mix, true, -1);
    }
    else
        mesh->PlayAnimation(sequence, 0.0f, blendTime, true, 1.0f, -1);
    return sequence;
}
} // namespace

void CAnimateAction::Start(CAIGameObject* host)
{
    m_pHost = host;
    // Forget what an earlier start was waiting for. Every early return below then leaves nothing
    // awaited, and Update finishes at once.
    m_pAwaitedKeys = nullptr;
    m_pController = nullptr;
    m_pAwaitedNode = nullptr;
    m_pAwaited = nullptr;
    if (!m_pConstants)
        return;
    const char* name = ParamTextOf(m_pConstants);
    const float blendTime = RecordLoad<float>(m_pConstants, MemberOffset("AnimateParams", 1));
    const bool wait = RecordLoad<uint32_t>(m_pConstants, kAnimateWait) != 0;
    const bool mixed = RecordLoad<uint32_t>(m_pConstants, kAnimateMixInOut) != 0;
    if (!host)
    {
        // Without a host the sequence goes to the whole level. Nothing is recorded to wait for, so
        // Wait has no effect here.
        std::vector<CMeshInstance*> meshes;
        if (IGameLevel* level = GetCurrentLevel())
            level->GetMeshInstances(meshes);
        for (CMeshInstance* mesh : meshes)
            PlayOnMesh(mesh, name, blendTime, mixed);
        return;
    }
    // A creature with a controller is handled entirely here: its mesh is not tried, even when the
    // controller cannot play the name.
    if (CBipedAnimController* controller = AnimControllerOf(host))
    {
        if (controller->PlayCustomSequenceByName(name) && wait)
        {
            m_pController = controller;
            // Taken right after the sequence was started, so it is the one just begun; Update
            // compares against this pointer to notice a replacement.
            m_pAwaitedKeys = controller->GetCurrentSequence();
        }
        return;
    }
    CMeshInstance* mesh = MeshOf(host);
    const CAnimationSequence* sequence = PlayOnMesh(mesh, name, blendTime, mixed);
    if (sequence && wait)
    {
        m_pAwaitedNode = mesh;
        m_pAwaited = sequence;
    }
}

bool CAnimateAction::Update(float)
{
    // Finished when another sequence has taken over or the awaited one is done. The identity test
    // comes first on purpose: once replaced, the old key sequence is no longer dereferenced, as it
    // may be gone by then.
    if (m_pController && m_pAwaitedKeys)
        return !(m_pController->GetCurrentSequence() == m_pAwaitedKeys &&
                 !m_pAwaitedKeys->IsDone());
    // The same test for a mesh. The node is asked whether its current animation is done, which
    // concerns the awaited sequence only while that is still the current one.
    if (m_pAwaitedNode && m_pAwaited)
        return !(m_pAwaitedNode->GetCurrentSequence() == m_pAwaited &&
                 !m_pAwaitedNode->IsCurrentAnimationDone());
    return true;
}

CParamDef* CScaleAnimationAction::CreateConstantsDef()
{
    return RegisterOrFindParamDef("AnimateScaleSpeedParams",
                                  [] {
                                      return MakeLeafRecord(
                                          "AnimateScaleSpeedParams",
                                          {{"Number", "Speed", "Animation Speed"}});
                                  });
}

bool CScaleAnimationAction::InitConstants(void* record, void*)
{
    // Speed is the only member, so it lies at offset 0.
    ParamStore(record, 1.0f);
    return false;
}

bool CScaleAnimationAction::Update(float)
{
    // A missing record counts as normal speed.
    const float speed = m_pConstants ? ParamLoad<float>(m_pConstants) : 1.0f;
    CMeshInstance* mesh = MeshOf(m_pHost);
    // The mesh comes first; the creature's controller is tried only when the host has no mesh with
    // animation data.
    if (mesh && mesh->m_pAnimInfo)
    {
        mesh->SetCurrentAnimSpeed(speed);
        return true;
    }
    CBipedAnimController* controller = AnimControllerOf(m_pHost);
    if (CKeySequenceXForm* keys = controller ? controller->GetCurrentSequence() : nullptr)
    {
        keys->SetSpeed(speed);
        return true;
    }
    // False keeps the action running, so the next update looks again. Without a host both lookups
    // give null and it stays in this state.
    return false;
}

// ---------------------------------------------------------------------------
// Control

void CControlAction::SetTakeControl(TakeControlFunction take)
{
    g_TakeControl = take;
}

void CControlAction::Start(CAIGameObject* host)
{
    m_pHost = host;
    if (!host)
    {
        DebugPrintf("CControlAction: No Host to Control!\n");
        return;
    }
    // Control is taken before the behaviour is dropped: if it fails, the host keeps its behaviour
    // and the script goes on.
    if (!g_TakeControl || !g_TakeControl(host))
    {
        DebugPrintf("CControlAction: No Local Player!\n");
        return;
    }
    // This action is usually the host's behaviour (or part of it): it is
    // deleted with it, so nothing of it may be touched afterwards.
    host->SetBehavior(nullptr, true);
}

// ---------------------------------------------------------------------------
// Sound cue

CSoundCueAction::CSoundCueAction() : m_EmitterId(g_NextEmitterId++) {}

CSoundCueAction::~CSoundCueAction()
{
    CSoundMan* sound = GetSoundMan();
    // Only a sound with ActiveTrack set is stopped; a fire-and-forget one plays on after its
    // action is deleted. The flag is read from the constants, so they must still be valid at this
    // point.
    if (sound && m_Handle != -1 && m_pConstants &&
        RecordLoad<uint32_t>(m_pConstants, kCueActiveTrack))
        sound->StopSound(m_Handle);
}

CVector3 CSoundCueAction::HostPosition()
{
    // Serves to measure how far the host has moved, not to place the emitter. Without a host or a
    // transform it is the origin, so no movement is seen.
    CXForm transform;
    if (m_pHost && m_pHost->GetWorldTransform(transform))
        return transform.position;
    return {0.0f, 0.0f, 0.0f};
}

void CSoundCueAction::EmitterPlace(CVector3& position, CVector3& direction, void* combined)
{
    // Starting from identity means that without a host the emitter's place is taken as world
    // coordinates. With an unrotated host at (10, 0, 0), an emitter at (0, 2, 0) ends up at (10,
    // 2, 0).
    CXForm host;
    host.SetIdentity();
    if (m_pHost)
        m_pHost->GetWorldTransform(host);
    const CXForm emitter = RecordLoad<CXForm>(m_pConstants, kCueOrientation);
    position = host.TransformPoint(emitter.position);
    // Row 0 of the emitter's orientation is its direction. It is only rotated by the host, not
    // moved, because it is a direction and not a point.
    direction = host.orientation.RotateVector(emitter.Row(0));
    if (combined)
    {
        // Each axis of the emitter is turned by the host's orientation, giving the emitter's full
        // world transform. The buffer passed in must have room for a whole CXForm.
        CXForm both;
        both.position = position;
        for (int i = 0; i < 3; ++i)
            both.orientation.row[i] = host.orientation.RotateVector(emitter.Row(i));
        std::memcpy(combined, &both, sizeof(both));
    }
}

void CSoundCueAction::Start(CAIGameObject* host)
{
    m_pHost = host;
    CSoundMan* sound = GetSoundMan();
    if (!m_pConstants || !sound)
        return;
    const int32_t cue = RecordLoad<int32_t>(m_pConstants, kCueSound);
    // -1 means that no cue is chosen; the handle then stays as it was, -1 for a fresh action, and
    // Update finishes at once.
    if (cue == -1)
        return;
    // The host's object ID marks who owns the sound, -1 when there is none.
    const int32_t owner = host ? int32_t(host->m_ID) : -1;
    const int32_t type = RecordLoad<int32_t>(m_pConstants, kCueEmitterType);
    const CVector3 zero = {0.0f, 0.0f, 0.0f};
    CVector3 position, direction;
    CXForm combined;
    switch (type)
    {
    case 1:
        EmitterPlace(position, direction, nullptr);
        m_Handle = sound->PlayCueAt(cue, m_EmitterId, position, owner, 0, 0);
        break;
    case 2:
        EmitterPlace(position, direction, nullptr);
        m_Handle = sound->PlayCueAt(cue, m_EmitterId, position, owner, 0, 0);
        // The cone is set after the cue is started on this emitter id, with zero velocity because
        // no movement has been measured yet.
        sound->SetEmitterCone(m_EmitterId, position, direction, zero);
        break;
    case 3:
        EmitterPlace(position, direction, &combined);
        m_Handle = sound->PlayCueAt(cue, m_EmitterId, combined.position, owner, 0, 0);
        sound->SetEmitterVolume(m_EmitterId, combined, RecordLoad<CBox>(m_pConstants, kCueRegion),
                                zero);
        break;
    default:
        // A 2D sound uses no emitter of its own, so it passes -1 for the emitter id and returns
        // without recording a position; Update moves only types 1 to 3.
        m_Handle = sound->PlayCue(cue, uint32_t(-1), owner, 0, 0);
        return;
    }
    // The host's position, not the emitter's, since Update compares it with HostPosition.
    m_LastPosition = HostPosition();
}

bool CSoundCueAction::Update(float dt)
{
    CSoundMan* sound = GetSoundMan();
    // A fire-and-forget cue ends here on its first update, as does one that did not start.
    if (!m_pConstants || m_Handle == -1 || !RecordLoad<uint32_t>(m_pConstants, kCueActiveTrack) ||
        !sound)
        return true;
    const int32_t type = RecordLoad<int32_t>(m_pConstants, kCueEmitterType);
    if (type >= 1 && type <= 3)
    {
        const CVector3 now = HostPosition();
        const CVector3 moved = now - m_LastPosition;
        // This is a squared distance, so the emitter follows once the host has moved more than
        // 0.1. Smaller moves leave m_LastPosition alone and add up: at 0.04 a tick in one
        // direction, the third tick reaches 0.12 (0.0144 squared) and triggers the update.
        if (moved.x * moved.x + moved.y * moved.y + moved.z * moved.z > 0.01f)
        {
            // Distance over time: 0.5 moved in a tick of 0.02 s is a speed of 25. A zero time step
            // gives zero velocity instead of a division by zero.
            const float inverse = dt > 0.0f ? 1.0f / dt : 0.0f;
            const CVector3 velocity = {moved.x * inverse, moved.y * inverse, moved.z * inverse};
            m_LastPosition = now;
            CVector3 position, direction;
            CXForm combined;
            if (type == 1)
            {
                EmitterPlace(position, direction, nullptr);
                sound->SetEmitterPositionVelocity(m_EmitterId, position, velocity);
            }
            else if (type == 2)
            {
                EmitterPlace(position, direction, nullptr);
                sound->SetEmitterCone(m_EmitterId, position, direction, velocity);
            }
            else
            {
                EmitterPlace(position, direction, &combined);
                sound->SetEmitterVolume(m_EmitterId, combined,
                                        RecordLoad<CBox>(m_pConstants, kCueRegion), velocity);
            }
        }
    }
    // A tracked sound keeps the action running until the sound manager no longer reports it alive.
    return !sound->IsSoundAlive(m_Handle);
}

CParamDef* CSoundCueAction::CreateConstantsDef()
{
    // Registered first because the CSoundCueParamDef constructor looks it up. The order fixes the
    // numbers used in Start, Update and the gizmo: 1 point, 2 cone, 3 region.
    RegisterOrFindParamDef("SoundEmitterType",
                           []() -> CParamDef*
                           {
                               auto* types = new CEnumParamDef("SoundEmitterType");
                               for (const char* name : {"None", "Point", "Cone", "Region"})
                                   types->AddValue(name);
                               return types;
                           });
    return RegisterOrFindParamDef("CueSoundOptions",
                                  []() -> CParamDef* { return new CSoundCueParamDef; });
}

CSoundCueParamDef::CSoundCueParamDef() : CMultiParamDef("CueSoundOptions")
{
    // The order must match the kCue offsets: three 4-byte values at 0, 4 and 8, the 48-byte
    // orientation at 12 and the box at 60.
    AddMember(FindParamDefByName("Sound"), "SoundCue", "Sound Cue to play (defined externally)", 0);
    AddMember(FindParamDefByName("Boolean"), "ActiveTrack",
              "False if we just want to fire and forget (this action ends immediately). True if "
              "we want to force a stop the sound, change control parameters, or update the "
              "emitter position.",
              0);
    AddMember(FindParamDefByName("SoundEmitterType"), "EmitterType",
              "3D Emitter Type (or None for 2D sound)", 0);
    AddMember(FindParamDefByName("Orientation"), "EmitterOrientation",
              "Location of 3d sound (relative to the host)", 0);
    AddMember(FindParamDefByName("Box"), "EmitterRegion",
              "Region of 3d sound (relative to the orientation)", 0);
}

void CSoundCueParamDef::DrawEditGizmo(CRenderContext* renderContext, void* value)
{
    // A record of another size does not have the kCue layout, so nothing of it is read.
    if (!renderContext || !value || GetDataSize() != kCueRegion + sizeof(CBox))
        return;
    CRenderContext& context = *renderContext;
    const int32_t cue = RecordLoad<int32_t>(value, kCueSound);
    CSoundMan* sound = GetSoundMan();
    // Having a name is the test for a cue the sound manager knows. For any other cue the category
    // stays -1 and the range 0, which gives white and no range sphere.
    const bool known = cue != -1 && sound && sound->GetCueName(cue);
    // By the cue's category: red, green, blue and grey, pale.
    static constexpr uint32_t kCategoryColours[4] = {0xFFFF8080u, 0xFF80FF80u, 0xFF8080FFu,
                                                     0xFF808080u};
    const int category = known ? sound->GetCueCategory(cue) : -1;
    const uint32_t colour =
        category >= 0 && category < 4 ? kCategoryColours[category] : 0xFFFFFFFFu;
    const float range = known ? sound->GetCueRange(cue) : 0.0f;
    // Used as stored: the gizmo has no host, so the emitter is drawn as if the host stood at the
    // origin.
    const CXForm emitter = RecordLoad<CXForm>(value, kCueOrientation);
    switch (RecordLoad<int32_t>(value, kCueEmitterType))
    {
    case 1: // point
    case 2: // cone
        DrawDebugSphere(context, emitter, 0.5f, colour);
        if (range > 0.0f)
            DrawDebugSphere(context, emitter, range, colour);
        // The arrow is as long as the cue's range but at least 1, so that the direction stays
        // visible for a cue with a tiny or unknown range.
        if (RecordLoad<int32_t>(value, kCueEmitterType) == 2)
            DrawDebugArrow(context, emitter.position, emitter.Row(0), std::max(range, 1.0f),
                           colour);
        break;
    case 3: // region
        DrawDebugOrientedBox(context, RecordLoad<CBox>(value, kCueRegion), emitter, colour);
        break;
    default: // a 2D sound has no emitter
        break;
    }
    DrawMemberEditGizmos(renderContext, value);
}
