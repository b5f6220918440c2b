// The edit profiles' table for the navigator: captions, extensions, types,
// folders, and the particle systems' reload. Level-side applying of the
// other kinds is not done here.
#include "editors/EditProfiles.h"

#include "effects/ParticleManager.h"
#include "level/GameLevel.h"
#include "world/GameWorld.h"

// The strings are copied into the members, so the arguments need not outlive the call. None may be
// null, as std::string cannot be built from a null pointer; the generic profile passes an empty
// type name instead. EditProfiles.cpp defines these same members, so one program can link only one
// of the two files.
CEditProfile::CEditProfile(const char* caption, const char* extension, const char* typeName,
                           const char* folder, bool freeFolder)
    : m_Caption(caption), m_Extension(extension), m_TypeName(typeName), m_Folder(folder),
      m_bFreeFolder(freeFolder)
{
}

CEditProfile::~CEditProfile() = default;

void CEditProfile::Apply(const char* /*fileName*/) {}

void CEditProfile::GetFocusTransform(const char* /*openFileName*/, CXForm& out)
{
    out.SetIdentity();
}

void* CEditProfile::FindLoadedRecord(const char* /*fileName*/, const char* /*typeName*/)
{
    // Null for every file, which callers must read as nothing loaded.
    return nullptr;
}

CGameLevel* CEditProfile::GetLevel()
{
    // Reaches the level through the game world. No world, no level, or a level of another class
    // all end in null.
    CGameWorld* world = GetGameWorld();
    return world ? dynamic_cast<CGameLevel*>(world->GetCurrentLevelObject()) : nullptr;
}

CScriptEditProfile::CScriptEditProfile()
    : CEditProfile("Scripts", "script", "Script", "data/terrain/")
{
}

void CScriptEditProfile::Apply(const char* /*fileName*/) {}

CParticleEditProfile::CParticleEditProfile()
    : CEditProfile("ParticleSystems", "psys", "ParticleSystem", "data/particles/")
{
}

void CParticleEditProfile::Apply(const char* /*fileName*/)
{
    // Restarts all systems whichever file was saved; without a manager nothing happens.
    if (CParticleManager* particles = GetParticleManager())
        particles->ReloadAllSystems();
}

// Leaves the transform as the caller set it, where the base would write the identity, so callers
// must initialise it first. The Tab key is not read, so the cycle count stays 0.
void CParticleEditProfile::GetFocusTransform(const char* /*openFileName*/, CXForm& /*out*/) {}

// Returns without calling CollectAffected, so no body is touched for the three body kinds.
void CBodyEditProfile::Apply(const char* /*fileName*/) {}

CCreatureEditProfile::CCreatureEditProfile()
    : CBodyEditProfile("Creatures", "cconst", "CreatureConstants", "data/")
{
}

void CCreatureEditProfile::GetFocusTransform(const char* /*openFileName*/, CXForm& /*out*/) {}

// Pure virtual in the base, so it needs a body here before the profile can be constructed. The
// list is left as passed in.
void CCreatureEditProfile::CollectAffected(CGameLevel& /*level*/, const char* /*fileName*/,
                                           std::vector<CBody*>& /*out*/)
{
}

CVehicleEditProfile::CVehicleEditProfile()
    : CBodyEditProfile("Vehicles", "vconst", "VehicleConstants", "data/")
{
}

void CVehicleEditProfile::GetFocusTransform(const char* /*openFileName*/, CXForm& /*out*/) {}

void CVehicleEditProfile::CollectAffected(CGameLevel& /*level*/, const char* /*fileName*/,
                                          std::vector<CBody*>& /*out*/)
{
}

CBipedAnimConstProfile::CBipedAnimConstProfile()
    : CBodyEditProfile("BipedConst", "const", "BipedAnimConst", "data/")
{
}

void CBipedAnimConstProfile::GetFocusTransform(const char* /*openFileName*/, CXForm& /*out*/) {}

void CBipedAnimConstProfile::CollectAffected(CGameLevel& /*level*/, const char* /*fileName*/,
                                             std::vector<CBody*>& /*out*/)
{
}

CGroundDetailEditProfile::CGroundDetailEditProfile()
    : CEditProfile("GroundDetail", "ini", "GroundDetailConst", "data/")
{
}

void CGroundDetailEditProfile::Apply(const char* /*fileName*/) {}

CSoundEditProfile::CSoundEditProfile()
    : CEditProfile("SoundBank", "ini", "SoundBank", "data/sounds/")
{
}

void CSoundEditProfile::Apply(const char* /*fileName*/) {}

// The one profile that passes true for the free folder.
CGenericEditProfile::CGenericEditProfile()
    : CEditProfile("Generic Parameter", "*", "", "data/", true)
{
}

std::vector<std::unique_ptr<CEditProfile>> CreateEditProfiles()
{
    // Must keep the same order as in EditProfiles.cpp, because the index serves as the type:
    // ground detail is 4, sound banks 6.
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
