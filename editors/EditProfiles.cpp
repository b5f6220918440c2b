/*
 * Brings edited parameter files back into the running level, with one profile class for each kind
 * of data. Apply either asks the owner of the data to reload it or, for bodies, collects the
 * affected ones, unloads the file's asset and rebuilds their physics. GetFocusTransform searches
 * the live objects for one that the open file belongs to and writes its transform. The level, the
 * data set and the managers are looked up again on every call, so no pointer to them is kept
 * between calls. The particle profile's cycle counter is the one value that changes after
 * construction.
 */
#include "editors/EditProfiles.h"

#include "ai/AIMan.h"
#include "assets/ParamManager.h"
#include "assets/ParameterAsset.h"
#include "assets/SourceDataSet.h"
#include "core/GameObjectHost.h"
#include "effects/ParticleManager.h"
#include "effects/ParticleSystem.h"
#include "level/GameLevel.h"
#include "physics/CreatureBody.h"
#include "physics/objects/Creature.h"
#include "platform/Input.h"
#include "platform/KeyCodes.h"
#include "sound/SoundMan.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace
{
// Calls visit for every live object of the level: the ticked ones, the
// passive ones, then the networked ones by ID, so "the first" is the same
// from call to call.
void ForEachLevelObject(CGameLevel& level, const std::function<void(CGameObject*)>& visit)
{
    // An object marked for destruction can still be in the level's lists, so the flag is tested as
    // well as null. Otherwise a dying body could be rebuilt or chosen as the focus.
    auto live = [](const CGameObject* object)
    { return object && !(object->m_Flags & CGameObject::kFlagDestroy); };
    // The visitor runs inside these loops, so it must not add or remove level objects. The body
    // profiles therefore only collect here and rebuild once the walk is over.
    for (CGameObject* object : level.GetUpdatedObjects())
        if (live(object))
            visit(object);
    for (CGameObject* object : level.GetPassiveObjects())
        if (live(object))
            visit(object);
    // Copied into ID and pointer pairs so they can be sorted without touching the level's
    // container. IDs found as 7, 2, 5 are visited as 2, 5, 7.
    std::vector<std::pair<uint32_t, CGameObject*>> networked(level.GetNetworkedObjects().begin(),
                                                             level.GetNetworkedObjects().end());
    std::sort(networked.begin(), networked.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : networked)
        if (live(entry.second))
            visit(entry.second);
}

// Whether the creature's body was made from the record.
bool UsesConstants(CCreature& creature, const void* record)
{
    // Compares addresses, not contents: the body has to point at this very record. A body of
    // another class fails the cast and counts as not using it.
    const auto* body = dynamic_cast<const CCreatureBody*>(creature.GetBody());
    return record && body && body->GetConstantsSource() == record;
}

// The first object of the level the test accepts, as a body; null for none.
template <class Test>
CBody* FindFirst(CGameLevel& level, Test test)
{
    // The walk has no early exit. Once found is set, the remaining objects are still visited, but
    // the test is no longer run on them, so the first match stays.
    CBody* found = nullptr;
    ForEachLevelObject(level,
                       [&](CGameObject* object)
                       {
                           auto* body = dynamic_cast<CBody*>(object);
                           if (!found && body && test(body))
                               found = body;
                       });
    return found;
}

// The cast comes first, so a null body or one that is not a creature gives false before the
// control question is asked.
bool IsPlayersCreature(CBody* body)
{
    return dynamic_cast<CCreature*>(body) && body->IsControlledByPlayer();
}
} // namespace

// ---- base

CEditProfile::CEditProfile(const char* caption, const char* extension, const char* typeName,
                           const char* folder, bool freeFolder)
    : m_Caption(caption), m_Extension(extension), m_TypeName(typeName), m_Folder(folder),
      m_bFreeFolder(freeFolder)
{
}

CEditProfile::~CEditProfile() = default;

void CEditProfile::Apply(const char*) {}

void CEditProfile::GetFocusTransform(const char*, CXForm& out)
{
    out.SetIdentity();
}

void* CEditProfile::FindLoadedRecord(const char* fileName, const char* typeName)
{
    CSourceDataSet* dataSet = GetWorldDataSet();
    const CParamDef* def = FindParamDefByName(typeName);
    if (!dataSet || !def || !fileName || !*fileName)
        return nullptr;
    // Looks only among objects already loaded. The definition must match too, so a caller never
    // reads a record of one type as another. The pointer leads into the asset's own data, so it
    // must not be kept across an unload.
    const auto* asset = dynamic_cast<const CParameterAsset*>(dataSet->FindLoadedObject(fileName));
    return asset && asset->GetDef() == def ? asset->GetData() : nullptr;
}

CGameLevel* CEditProfile::GetLevel()
{
    // The cast also gives null when the current level is of another class, so callers have one
    // check for both cases.
    return dynamic_cast<CGameLevel*>(GetCurrentLevel());
}

// ---- scripts

CScriptEditProfile::CScriptEditProfile()
    : CEditProfile("Scripts", "script", "Script", "data/terrain/")
{
}

// The file name is ignored, since every loaded script is read again. The order matters: the AI
// manager is cleared while the old scripts are still loaded, and the logic script starts last,
// when the new ones are in place.
void CScriptEditProfile::Apply(const char*)
{
    if (CAIMan* ai = GetCurrentAIManager())
        ai->Clear();
    CSourceDataSet* dataSet = GetWorldDataSet();
    const CParamDef* def = FindParamDefByName(GetTypeName().c_str());
    if (dataSet && def)
    {
        // The names are gathered as the assets are dropped, because afterwards nothing else here
        // would tell which scripts to load again.
        std::vector<std::string> names;
        dataSet->NukeParameterAssets(def, &names);
        // Called for the loading alone, so the result is dropped. The names are taken from the
        // back: A, B, C are requested as C, B, A.
        for (auto name = names.rbegin(); name != names.rend(); ++name)
            dataSet->GetObjectByName(name->c_str());
    }
    if (CGameLevel* level = GetLevel())
        level->LoadLogicScript();
}

// ---- particle systems

CParticleEditProfile::CParticleEditProfile()
    : CEditProfile("ParticleSystems", "psys", "ParticleSystem", "data/particles/")
{
}

void CParticleEditProfile::Apply(const char*)
{
    if (CParticleManager* particles = GetParticleManager())
        particles->ReloadAllSystems();
}

void CParticleEditProfile::GetFocusTransform(const char* openFileName, CXForm& out)
{
    // Systems are matched by the address of their definition, so a file that is not loaded gives a
    // null record and no candidates.
    const void* record = FindLoadedRecord(openFileName, GetTypeName().c_str());
    std::vector<CParticleSystem*> systems;
    if (CParticleManager* particles = GetParticleManager(); particles && record)
        for (CParticleSystem* system : particles->GetSystems())
            if (system->GetDefinition() == record)
                systems.push_back(system);
    // Asked every time, so a press made while no system runs does not carry
    // over to the next one that does.
    if (platform::QueryAsyncKey(platform::kKeyTab).pressedSinceLastQuery)
        ++m_Cycle;
    // The counter only grows and is reduced here: at 5 with three systems, index 2 is chosen. The
    // empty check also prevents a division by zero. When the number of systems changes, the same
    // count can land on a different one.
    if (!systems.empty())
        out = systems[m_Cycle % systems.size()]->GetEmitterWorldXform();
}

// ---- bodies

void CBodyEditProfile::Apply(const char* fileName)
{
    CGameLevel* level = GetLevel();
    CSourceDataSet* dataSet = GetWorldDataSet();
    if (!level || !fileName || !*fileName)
        return;
    // Must come before the unload: the creature profile recognises its bodies by the loaded
    // record's address, and once the asset is gone that lookup returns null and no body would be
    // collected.
    std::vector<CBody*> affected;
    CollectAffected(*level, fileName, affected);
    // A file that is not loaded, or a missing data set, skips only the unload. The collected
    // bodies are still rebuilt below.
    if (CSourceAsset* asset = dataSet ? dataSet->FindLoadedObject(fileName) : nullptr)
    {
        // Out of the data set, so the next use reads the saved file. An
        // asset somebody still holds stays alive for its holder.
        dataSet->UnloadObject(asset, asset->GetRefCount() == 0, true);
    }
    // Comes last, so that constants requested during the rebuild are read from the saved file and
    // not from the old asset.
    for (CBody* body : affected)
        body->CreatePhysics();
}

CCreatureEditProfile::CCreatureEditProfile()
    : CBodyEditProfile("Creatures", "cconst", "CreatureConstants", "data/")
{
}

void CCreatureEditProfile::CollectAffected(CGameLevel& level, const char* fileName,
                                           std::vector<CBody*>& out)
{
    // No loaded record means no creature can match, so the list stays empty and Apply rebuilds
    // nothing.
    const void* record = FindLoadedRecord(fileName, GetTypeName().c_str());
    if (!record)
        return;
    ForEachLevelObject(level,
                       [&](CGameObject* object)
                       {
                           if (auto* creature = dynamic_cast<CCreature*>(object);
                               creature && UsesConstants(*creature, record))
                               out.push_back(creature);
                       });
}

void CCreatureEditProfile::GetFocusTransform(const char* openFileName, CXForm& out)
{
    CGameLevel* level = GetLevel();
    const void* record = FindLoadedRecord(openFileName, GetTypeName().c_str());
    if (!level || !record)
        return;
    // With several creatures made from the same record, the first in the level's visiting order is
    // taken, so the focus does not jump between calls.
    CBody* found = FindFirst(*level,
                             [&](CBody* body)
                             {
                                 auto* creature = dynamic_cast<CCreature*>(body);
                                 return creature && UsesConstants(*creature, record);
                             });
    if (found)
        out = found->GetWorldOrientation();
}

CVehicleEditProfile::CVehicleEditProfile()
    : CBodyEditProfile("Vehicles", "vconst", "VehicleConstants", "data/")
{
}

// The file name is not compared, so saving any one vehicle file rebuilds every live vehicle in the
// level.
void CVehicleEditProfile::CollectAffected(CGameLevel& level, const char*, std::vector<CBody*>& out)
{
    ForEachLevelObject(level,
                       [&](CGameObject* object)
                       {
                           if (auto* vehicle = dynamic_cast<CVehicle*>(object))
                               out.push_back(vehicle);
                       });
}

void CVehicleEditProfile::GetFocusTransform(const char*, CXForm& out)
{
    if (CGameLevel* level = GetLevel())
        if (CBody* found =
                FindFirst(*level, [](CBody* body) { return dynamic_cast<CVehicle*>(body); }))
            out = found->GetWorldOrientation();
}

CBipedAnimConstProfile::CBipedAnimConstProfile()
    : CBodyEditProfile("BipedConst", "const", "BipedAnimConst", "data/")
{
}

// Selects by who controls the creature and not by the file, so creatures no player controls keep
// their present physics.
void CBipedAnimConstProfile::CollectAffected(CGameLevel& level, const char*,
                                             std::vector<CBody*>& out)
{
    ForEachLevelObject(level,
                       [&](CGameObject* object)
                       {
                           auto* body = dynamic_cast<CBody*>(object);
                           if (body && IsPlayersCreature(body))
                               out.push_back(body);
                       });
}

void CBipedAnimConstProfile::GetFocusTransform(const char*, CXForm& out)
{
    if (CGameLevel* level = GetLevel())
        if (CBody* found = FindFirst(*level, IsPlayersCreature))
            out = found->GetWorldOrientation();
}

// ---- ground detail, sound banks, anything

CGroundDetailEditProfile::CGroundDetailEditProfile()
    : CEditProfile("GroundDetail", "ini", "GroundDetailConst", "data/")
{
}

void CGroundDetailEditProfile::Apply(const char* fileName)
{
    // The level keeps its own rule: below grass detail 0.75 nothing changes.
    if (CGameLevel* level = GetLevel())
        level->RebuildGroundDetail(fileName);
}

CSoundEditProfile::CSoundEditProfile()
    : CEditProfile("SoundBank", "ini", "SoundBank", "data/sounds/")
{
}

// Reloads all banks whichever file was saved, and does nothing without a sound manager.
void CSoundEditProfile::Apply(const char*)
{
    if (CSoundMan* sound = GetSoundMan())
        sound->ReloadBanks();
}

CGenericEditProfile::CGenericEditProfile()
    : CEditProfile("Generic Parameter", "*", "", "data/", true)
{
}

std::vector<std::unique_ptr<CEditProfile>> CreateEditProfiles()
{
    // The position in this vector is the type index: scripts are 0, creatures 2, the generic
    // profile 7. A profile inserted earlier shifts all those after it.
    std::vector<std::unique_ptr<CEditProfile>> profiles;
    profiles.push_back(std::make_unique<CScriptEditProfile>());
    profiles.push_back(std::make_unique<CParticleEditProfile>());
    profiles.push_back(std::make_unique<CCreatureEditProfile>());
    profiles.push_back(std::make_unique<CVehicleEditProfile>());
    profiles.push_back(std::make_unique<CGroundDetailEditProfile>());
    profiles.push_back(std::make_unique<CBipedAnimConstProfile>());
    profiles.push_back(std::make_unique<CSoundEditProfile>());
    profiles.push_back(std::make_unique<CGenericEditProfile>());
    return profiles;
}
