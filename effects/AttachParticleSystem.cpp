/*
 * Runs one particle system at an attach point of a mesh instance. Init looks up the constants and
 * starts the system at emit scale 0. Tick then turns the trigger's value into the emit rate and
 * steps the system, and Render draws whatever it holds. Without particle constants no system is
 * made and the other methods do nothing.
 */
#include "effects/AttachParticleSystem.h"

#include "assets/SourceDataSet.h"
#include "effects/ParticleEmitterInfo.h"
#include "effects/ParticleManager.h"
#include "effects/ParticleSystem.h"
#include "effects/ParticleSystemParamDef.h"
#include "mesh/AttachObjectCarrier.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "platform/DebugPrint.h"

CAttachParticleSystem::CAttachParticleSystem() = default;
CAttachParticleSystem::~CAttachParticleSystem() = default;

void CAttachParticleSystem::Init(CAttachObjectCarrier* carrier, CMeshInstance* instance,
                                 int32_t attachIndex, CAttachObjectSourceData* data)
{
    m_pCarrier = carrier;
    m_pInstance = instance;
    m_AttachIndex = attachIndex;
    // Null or data of another kind gives null here, which the other methods test before they use
    // the constants.
    m_pConstants = dynamic_cast<CParticleEmitterInfo*>(data);
    m_pSystem.reset();
    m_PreviousValue = 0.0f;
    if (!m_pConstants)
        return;
    const char* source = m_pConstants->m_Source;
    CSourceDataSet* dataSet = GetWorldDataSet();
    CParticleManager* manager = GetParticleManager();
    const CParamDef* def = manager ? manager->GetSystemDef() : nullptr;
    // This lookup only decides whether to print the error. A missing data set or particle manager
    // is reported like a missing definition.
    if (!dataSet || !def || !dataSet->GetParameterData(source, def))
    {
        const CShadedMesh* mesh = instance ? instance->m_pSourceMesh : nullptr;
        const char* file = mesh && mesh->GetRoot() ? mesh->GetRoot()->GetSourceFileName() : nullptr;
        DebugPrintf("Error - missing particle system %s on mesh %s!\n", source, file ? file : "");
    }
    // Started even when missing: the start reports the missing definition.
    StartSystem(0.0f);
}

// Replaces any system already held. m_pConstants must be set, which both callers check first.
// Without an instance the system starts with no node and an identity matrix.
void CAttachParticleSystem::StartSystem(float emitScale)
{
    m_pSystem = std::make_unique<CParticleSystem>();
    CXForm local;
    local.SetIdentity();
    CXFormNode* node = nullptr;
    if (m_pInstance)
    {
        node = m_pInstance->GetAttachPointNode(m_AttachIndex);
        m_pInstance->GetAttachPointLocalMatrix(m_AttachIndex, local);
    }
    m_pSystem->StartByName(m_pConstants->m_Source, node, local, emitScale, true);
}

void CAttachParticleSystem::Tick(float dt)
{
    if (!m_pConstants)
        return;
    const float v = m_pConstants->m_Trigger.EvaluateTrigger(m_pCarrier, m_pInstance);
    // A system without a definition stays in place and is skipped. The other branch needs no
    // system at all, so a failed start is not repeated every tick.
    if (m_pSystem && m_pSystem->HasDefinition())
    {
        // Only a rise from exactly 0 restarts the time: the values 0, 0.4, 1, 0, 0.2 restart it at
        // 0.4 and at 0.2, not at 1.
        if (v > 0.0f && m_PreviousValue == 0.0f)
            m_pSystem->SetTotalTime(0.0f);
        m_pSystem->SetEmitRateScale(v);
        CParticleManager* manager = GetParticleManager();
        const CParticleSystemParamDef* def = manager ? manager->GetSystemDef() : nullptr;
        if (m_pCarrier && def &&
            ParamLoad<int32_t>(def->EmitterField(m_pSystem->GetDefinition(),
                                                 CParticleSystemParamDef::kShadeWithEmitterColor,
                                                 m_ShadeOffset)))
        {
            CColor color;
            m_pSystem->SetEmitterColor(*m_pCarrier->GetEffectColor(&color));
        }
        // Comes after the time, rate and colour are set, so that this step already uses them.
        m_pSystem->Update(dt);
    }
    else if (!m_pSystem && v > 0.0f)
        StartSystem(v);
    m_PreviousValue = v;
}

void CAttachParticleSystem::Render(CRenderContext& context)
{
    if (m_pSystem)
        m_pSystem->Render(context);
}

// A cube around the attach point: radius 2 at (10, 0, 0) gives (8, -2, -2) to (12, 2, 2). Without
// constants or an instance it is a zero box at the origin.
CBox& CAttachParticleSystem::GetBounds(CBox& out)
{
    out = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    if (!m_pConstants || !m_pInstance)
        return out;
    CVector3 p;
    m_pInstance->GetAttachPointWorldPosition(m_AttachIndex, p);
    const float r = m_pConstants->m_Radius;
    out = {p - CVector3{r, r, r}, p + CVector3{r, r, r}};
    return out;
}

void CAttachParticleSystem::CollectTriggerIDs(std::set<uint32_t>& ids)
{
    if (m_pConstants)
        m_pConstants->m_Trigger.CollectTriggerIDs(ids);
}

void CAttachParticleSystem::RereadDistanceDetail()
{
    if (m_pSystem)
        m_pSystem->ReadDistanceDetail();
}

const char* CAttachParticleSystem::GetParticleSystemName() const
{
    return m_pConstants ? m_pConstants->m_Source : nullptr;
}
