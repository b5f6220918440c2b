/*
 * Keeps the one particle manager, which owns a prototype of each module type and lists the running
 * systems. The constructor builds the prototypes, and RegisterParamDefs then gives them their
 * constants types and points the "ParticleMod" parameter type at four lookup functions that read
 * the current manager through a global pointer. Systems enter and leave the list through
 * RegisterSystem and UnregisterSystem, and detail changes and reloads are passed on to those
 * listed. Destruction has to undo the outside hooks, namely the lookup functions and the
 * precipitation maker.
 */
#include "effects/ParticleManager.h"

#include "assets/ContactMaterials.h"
#include "assets/EnumParamDef.h"
#include "assets/FunctionNodeParamDef.h"
#include "assets/ParamManager.h"
#include "assets/ParticleModParamDef.h"
#include "assets/SourceDataSet.h"
#include "core/DebugSwitches.h"
#include "effects/2DParticleRotation.h"
#include "effects/3DParticleRotation.h"
#include "effects/DirectedSpriteRenderer.h"
#include "effects/FixedDirectionRenderer.h"
#include "effects/InitialMass.h"
#include "effects/MotionBlurRenderer.h"
#include "effects/ParticleAlphaFunction.h"
#include "effects/ParticleBlendFunction.h"
#include "effects/ParticleCollision.h"
#include "effects/ParticleGenerator.h"
#include "effects/ParticleGrowth.h"
#include "effects/ParticleLinearDrag.h"
#include "effects/ParticlePrecipitation.h"
#include "effects/ParticleSpawner.h"
#include "effects/ParticleSquashAndStretch.h"
#include "effects/ParticleSystem.h"
#include "effects/ParticleSystemParamDef.h"
#include "effects/ParticleWindDrag.h"
#include "effects/PlanarAcceleration.h"
#include "effects/PointAcceleration.h"
#include "effects/PoleAcceleration.h"
#include "effects/StandardSpriteRenderer.h"
#include "platform/DebugPrint.h"
#include "platform/Input.h"
#include "platform/KeyCodes.h"

#include <new>
#include <string>
#include <strings.h>

namespace
{
// Set by GetParticleManager and cleared by DestroyParticleManager. The lookup functions below
// accept a null here and then report an empty list.
CParticleManager* g_pParticleManager = nullptr;

// What "ParticleMod" values list: the current manager's prototypes.
int32_t ParticleModCount()
{
    return g_pParticleManager ? g_pParticleManager->GetModuleTypeCount() : 0;
}

CParamDef* ParticleModConstants(int32_t index)
{
    const CParticleModule* module =
        g_pParticleManager ? g_pParticleManager->GetModuleType(index) : nullptr;
    // Null until RegisterParamDefs has run, since that is where the prototypes get their constants
    // types.
    return module ? module->GetRegisteredConstants() : nullptr;
}

const char* ParticleModName(int32_t index)
{
    const CParticleModule* module =
        g_pParticleManager ? g_pParticleManager->GetModuleType(index) : nullptr;
    return module ? module->GetTypeName() : nullptr;
}

uint32_t ParticleModFlags(int32_t index)
{
    const CParticleModule* module =
        g_pParticleManager ? g_pParticleManager->GetModuleType(index) : nullptr;
    return module ? module->GetFlags() : 0;
}

const CParticleModParamDef::TypeList kParticleModTypes = {ParticleModCount, ParticleModConstants,
                                                          ParticleModName, ParticleModFlags};
} // namespace

CParticleManager::CParticleManager()
{
    // The position in this list is the type index that GetModuleType and the "ParticleMod" lookups
    // use, so inserting or moving an entry renumbers the types after it.
    m_Prototypes = {
        new CParticleGenerator(),      new CInitialMass(),
        new CParticleBlendFunction(),  new CParticleAlphaFunction(),
        new CParticleGrowth(),         new C2DParticleRotation(),
        new C3DParticleRotation(),     new CParticleSquashAndStretch(),
        new CPlanarAcceleration(),     new CPointAcceleration(),
        new CPoleAcceleration(),       new CParticleLinearDrag(),
        new CParticleWindDrag(),       new CParticleCollision(),
        new CParticleSpawner(),        new CStandardSpriteRenderer(),
        new CFixedDirectionRenderer(), new CDirectedSpriteRenderer(),
        new CMotionBlurRenderer(),
    };
    // The weather's precipitation is made of particle systems.
    SetPrecipitationMaker(MakeParticlePrecipitation);
}

CParticleManager::~CParticleManager()
{
    // Cleared only while it is still this manager's function, so a maker installed by other code
    // survives.
    if (GetPrecipitationMaker() == MakeParticlePrecipitation)
        SetPrecipitationMaker(nullptr);
    for (CParticleModule* module : m_Prototypes)
        delete module;
    // Systems outlive the manager only by mistake; they must not reach back.
    for (CParticleSystem* system : m_Systems)
        system->ForgetRegistration();
}

void CParticleManager::RegisterParamDefs()
{
    CParamManager* params = GetParamManager();
    if (!params)
    {
        DebugPrintf("CParticleManager: no parameter manager to register with\n");
        return;
    }
    RegisterParamDefs(*params);
}

void CParticleManager::RegisterParamDefs(CParamManager& manager)
{
    // The records find their member types by name in the current manager.
    CParamManager* previous = GetParamManager();
    // FindOrRegisterConstants also asks for the current manager, so without this switch the
    // modules' records would be registered elsewhere. The previous manager is put back at the end.
    SetParamManager(&manager);
    CParamManager* params = &manager;
    // The enumerations come before the records, which look up their member types by name while
    // being built. Each type is looked up first, so a second call with the same manager does not
    // register it twice.
    if (!params->FindParamDef("Boundary"))
    {
        auto* boundary = new CEnumParamDef("Boundary");
        // The names follow the order of ParticleEnvelope, whose values GetEnvelopePoint switches
        // on; the two lists must change together.
        for (const char* name : {"POINT", "BOX", "SPHERE", "PYRAMID", "CONE", "CYLINDER",
                                 "CYLINDER_SHELL", "SPHERICAL_SHELL", "SPHERE_CW"})
            boundary->AddValue(name);
        // A refused definition still belongs to this function and is deleted; an accepted one is
        // the parameter manager's.
        if (!params->RegisterParamDef(boundary))
            delete boundary;
    }
    if (!params->FindParamDef("Material"))
    {
        auto* material = new CEnumParamDef("Material");
        for (int32_t i = 0; i < GetContactMaterialCount(); ++i)
            material->AddValue(GetContactMaterialName(i));
        if (!params->RegisterParamDef(material))
            delete material;
    }
    // The cast gives null both when the name is unknown and when it belongs to another kind of
    // definition; either way a new one is built and offered, and m_pSystemDef stays null if that
    // fails.
    m_pSystemDef = dynamic_cast<CParticleSystemParamDef*>(params->FindParamDef("ParticleSystem"));
    if (!m_pSystemDef)
    {
        auto* def = new CParticleSystemParamDef();
        if (def->IsComplete() && params->RegisterParamDef(def))
            m_pSystemDef = def;
        else
            delete def;
    }
    for (CParticleModule* module : m_Prototypes)
        module->SetRegisteredConstants(module->GetConstantsDef());
    if (!params->FindParamDef("CurveFunction"))
        RegisterFunctionCurveDefs(*params);
    CParticleModParamDef::SetLookupFunctions(&kParticleModTypes);
    SetParamManager(previous);
}

CParticleModule* CParticleManager::GetModuleType(int32_t index) const
{
    // Callers may pass any index: a negative or too large one gives null, which the lookup
    // functions above rely on.
    return index >= 0 && index < GetModuleTypeCount() ? m_Prototypes[size_t(index)] : nullptr;
}

int32_t CParticleManager::GetModuleTypeIndex(const char* name) const
{
    if (!name || !*name)
        return -1;
    for (int32_t i = 0; i < GetModuleTypeCount(); ++i)
        if (strncasecmp(m_Prototypes[size_t(i)]->GetTypeName(), name, 31) == 0)
            return i;
    return -1;
}

CParticleSystem* CParticleManager::FindGlobalSystem(const char* name) const
{
    if (!name)
        return nullptr;
    for (CParticleSystem* system : m_Systems)
        if (system->IsGlobal() && strcasecmp(system->GetDefinitionName(), name) == 0)
            return system;
    return nullptr;
}

void CParticleManager::SetDetailLevel(float level)
{
    m_DetailLevel = level;
    // This walks the live list, so SetDetail must not unregister the system it is called on.
    for (CParticleSystem* system : m_Systems)
        system->SetDetail(level);
}

void CParticleManager::ReloadAllSystems()
{
    CSourceDataSet* dataSet = GetWorldDataSet();
    if (!dataSet)
        return;
    // What a restart needs, read before the system is shut down. The file name is a copy, so it
    // does not depend on data set memory that the reload may release.
    struct Reload
    {
        CParticleSystem* system;
        std::string file;
        CXFormNode* node;
        CXForm emitter;
        float rateScale;
    };
    std::vector<Reload> reloads;
    // A slot of -1 marks a system that did not come from the data set; it has no file to read
    // again and keeps running.
    for (CParticleSystem* system : m_Systems)
        if (system->GetDefinitionSlot() != -1)
        {
            const char* file = dataSet->GetObjectSourceNameByIndex(system->GetDefinitionSlot());
            reloads.push_back({system, file ? file : "", system->GetEmitterNode(),
                               system->GetEmitterXform(), system->GetEmitRateScale()});
        }
    // Every listed system stops before the definitions are dropped, and restarts only afterwards,
    // so none runs on a discarded definition. Both loops walk the copied list, which stays intact
    // if systems leave or rejoin m_Systems meanwhile.
    for (Reload& reload : reloads)
        reload.system->Shutdown();
    if (m_pSystemDef)
        dataSet->NukeParameterAssets(m_pSystemDef, nullptr);
    for (Reload& reload : reloads)
        reload.system->StartByName(reload.file.c_str(), reload.node, reload.emitter,
                                   reload.rateScale, true);
}

void CParticleManager::CheckReloadKey(float)
{
    // The debug switch is tested first, so no key is queried while engine debugging is off.
    if (GetDebugSwitches().m_bEngineDebugging && platform::IsKeyDown(platform::kKeyControl) &&
        platform::IsKeyDown(platform::kKeyShift) && platform::IsKeyDown('R'))
        ReloadAllSystems();
}

CParticleManager::SystemList::iterator CParticleManager::RegisterSystem(CParticleSystem* system)
{
    // The returned iterator is the system's ticket for UnregisterSystem. List iterators stay valid
    // while other entries come and go, so it can be kept for as long as the system is registered.
    return m_Systems.insert(m_Systems.end(), system);
}

void CParticleManager::UnregisterSystem(SystemList::iterator where)
{
    // The iterator must come from RegisterSystem on this manager and may be used once, as erasing
    // invalidates it.
    m_Systems.erase(where);
}

CParticleManager* GetParticleManager()
{
    if (!g_pParticleManager)
        g_pParticleManager = new (std::nothrow) CParticleManager();
    return g_pParticleManager;
}

void DestroyParticleManager()
{
    if (!g_pParticleManager)
        return;
    // The lookup functions are withdrawn first, so "ParticleMod" values cannot reach prototypes
    // that are being deleted.
    CParticleModParamDef::SetLookupFunctions(nullptr);
    delete g_pParticleManager;
    g_pParticleManager = nullptr;
}
