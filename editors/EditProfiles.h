#pragma once

#include "core/math/XForm.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CBody;
class CGameLevel;

// How the editor navigator finds one kind of edited data and brings a saved
// file of that kind back into the running level: a caption for the types
// list, the files' extension ("*" for any), the registered parameter type
// they hold (empty: any) and the folder the file list starts in. A fixed
// folder is scanned with its subfolders; a free one (the user may change
// it) without.
class CEditProfile
{
public:
    CEditProfile(const char* caption, const char* extension, const char* typeName,
                 const char* folder, bool freeFolder = false);
    virtual ~CEditProfile();
    CEditProfile(const CEditProfile&) = delete;
    CEditProfile& operator=(const CEditProfile&) = delete;

    const std::string& GetCaption() const { return m_Caption; }
    const std::string& GetExtension() const { return m_Extension; }
    const std::string& GetTypeName() const { return m_TypeName; }
    const std::string& GetFolder() const { return m_Folder; }
    bool HasFreeFolder() const { return m_bFreeFolder; }

    // Brings the saved file into the running level; the base does nothing.
    virtual void Apply(const char* fileName);
    // The transform of the level object the file open in the parameter
    // editor (its full path) belongs to, where the editor draws and picks
    // its gizmos. The base writes the identity; the profiles that follow an
    // object leave out unchanged when there is none.
    virtual void GetFocusTransform(const char* openFileName, CXForm& out);

protected:
    // The record the data set has loaded from the file for the type; null
    // when it has none loaded (nothing in the level can use it then).
    static void* FindLoadedRecord(const char* fileName, const char* typeName);
    // The loaded level; null without one.
    static CGameLevel* GetLevel();

private:
    std::string m_Caption;
    std::string m_Extension;
    std::string m_TypeName;
    std::string m_Folder;
    bool m_bFreeFolder;
};

// Level scripts: the AI manager is cleared, every loaded script is read
// again, and the level starts its logic script anew.
class CScriptEditProfile : public CEditProfile
{
public:
    CScriptEditProfile();
    void Apply(const char* fileName) override;
};

// Particle systems: every running system starts again from its file. The
// focus is one of the live systems of the open definition; each Tab press
// moves it to the next.
class CParticleEditProfile : public CEditProfile
{
public:
    CParticleEditProfile();
    void Apply(const char* fileName) override;
    void GetFocusTransform(const char* openFileName, CXForm& out) override;
    uint32_t GetCycle() const { return m_Cycle; }

private:
    uint32_t m_Cycle = 0;
};

// Constants of the level's bodies: the edited file's asset is unloaded so
// its next use reads the saved file, and the affected bodies rebuild their
// physics from it.
class CBodyEditProfile : public CEditProfile
{
public:
    using CEditProfile::CEditProfile;
    void Apply(const char* fileName) override;

protected:
    // The level's bodies the file affects, in the level's order.
    virtual void CollectAffected(CGameLevel& level, const char* fileName,
                                 std::vector<CBody*>& out) = 0;
};

// Creatures: those made from the edited constants.
class CCreatureEditProfile : public CBodyEditProfile
{
public:
    CCreatureEditProfile();
    void GetFocusTransform(const char* openFileName, CXForm& out) override;

protected:
    void CollectAffected(CGameLevel& level, const char* fileName,
                         std::vector<CBody*>& out) override;
};

// Vehicles: all of them.
class CVehicleEditProfile : public CBodyEditProfile
{
public:
    CVehicleEditProfile();
    void GetFocusTransform(const char* openFileName, CXForm& out) override;

protected:
    void CollectAffected(CGameLevel& level, const char* fileName,
                         std::vector<CBody*>& out) override;
};

// Biped animation constants: the creatures players control.
class CBipedAnimConstProfile : public CBodyEditProfile
{
public:
    CBipedAnimConstProfile();
    void GetFocusTransform(const char* openFileName, CXForm& out) override;

protected:
    void CollectAffected(CGameLevel& level, const char* fileName,
                         std::vector<CBody*>& out) override;
};

// The level's ground detail, rebuilt from the saved record.
class CGroundDetailEditProfile : public CEditProfile
{
public:
    CGroundDetailEditProfile();
    void Apply(const char* fileName) override;
};

// Sound banks: every loaded bank is read again.
class CSoundEditProfile : public CEditProfile
{
public:
    CSoundEditProfile();
    void Apply(const char* fileName) override;
};

// Any registered type, in any folder; applying does nothing.
class CGenericEditProfile : public CEditProfile
{
public:
    CGenericEditProfile();
};

// One profile of each kind, in the navigator's order (a profile's index is
// its type index): script, particle system, creature, vehicle, ground
// detail, biped animation, sound bank, generic.
std::vector<std::unique_ptr<CEditProfile>> CreateEditProfiles();
