/*
 * Lets the live particles of one system emit particles into a target, which is either that same
 * system or a child system the spawner starts and owns. StartForSystem picks the target,
 * InitParticle zeroes the counter of a new particle's slot, and Update advances the counters and
 * spawns when they cross whole numbers. A child is not registered with the manager, so the
 * spawner's own Update and Render pass those calls on to it. The counters are indexed by the
 * source system's particle slots, not the child's.
 */
#include "effects/ParticleSpawner.h"

#include "assets/FunctionNodeParamDef.h"
#include "assets/SourceDataSet.h"
#include "effects/ParticleConstantsParamDef.h"
#include "effects/ParticleModuleConstants.h"
#include "effects/ParticleSystem.h"
#include "mesh/MeshInstance.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace
{
// How many spawn targets are being started inside one another on this
// thread, and how deep that may go.
constexpr int kMaxSpawnTargetDepth = 8;
thread_local int g_SpawnerStartDepth = 0;
// Counts one nested start for as long as it lives, so the depth falls again whether the start
// succeeds or fails.
struct SpawnTargetDepth
{
    SpawnTargetDepth() { ++g_SpawnerStartDepth; }
    ~SpawnTargetDepth() { --g_SpawnerStartDepth; }
    SpawnTargetDepth(const SpawnTargetDepth&) = delete;
    SpawnTargetDepth& operator=(const SpawnTargetDepth&) = delete;
};
} // namespace

CParticleSpawner::~CParticleSpawner()
{
    ReleaseTarget();
}

void CParticleSpawner::ReleaseTarget()
{
    // A target that is not owned is the system holding this module, so it is only forgotten here,
    // not deleted.
    if (m_bOwnsTarget)
        delete m_pTarget;
    m_pTarget = nullptr;
    m_bOwnsTarget = false;
}

CParticleModule* CParticleSpawner::CreateInstance() const
{
    auto* copy = new CParticleSpawner();
    copy->SetRegisteredConstants(GetRegisteredConstants());
    return copy;
}

void CParticleSpawner::StartForSystem(const void* constants, CParticleSystem& system)
{
    using namespace ParticleSpawnerMembers;
    ReleaseTarget();
    m_Counters.clear();
    const CParticleConstantsParamDef* record = GetRecord();
    if (!record || !constants)
        return;
    const char* name = ParamTextOf(ParamOffset(constants, record->Offset(kSpawnSystemName)));
    if (!name)
        name = "";
    CSourceDataSet* dataSet = GetWorldDataSet();
    const int32_t slot = dataSet && *name ? dataSet->GetObjectIndexByName(name) : -1;
    // The system's own name means it spawns into itself. m_bOwnsTarget stays false, or Update and
    // Render would call back into the system that is running them.
    if ((slot >= 0 && slot == system.GetDefinitionSlot()) ||
        strcasecmp(name, system.GetDefinitionName()) == 0)
    {
        m_pTarget = &system;
        return;
    }
    if (slot >= 0 && g_SpawnerStartDepth >= kMaxSpawnTargetDepth)
    {
        // Definitions that spawn into each other in a ring would start
        // systems without end.
        DebugPrintf("Spawn System %s nested too deeply; not started\n", name);
        return;
    }
    if (slot >= 0)
    {
        const SpawnTargetDepth nested;
        auto* target = new CParticleSystem();
        // Starting the child starts its modules too, which can bring another spawner into this
        // function one level deeper.
        if (target->StartByName(name, system.GetEmitterMesh(), system.GetEmitterXform(), 1.0f,
                                false))
        {
            // From here on the child's Update leaves its generators alone, and it is fed by the
            // SpawnParticle calls in Update below.
            target->SetTicksGeneratorsSeparately();
            m_pTarget = target;
            m_bOwnsTarget = true;
            return;
        }
        delete target;
    }
    DebugPrintf("Spawn System %s not found!\n", name);
}

void CParticleSpawner::InitParticle(CParticleSystem&, const void*, ParticleState&, int32_t index,
                                    const CXForm&, const CVector3&, void*)
{
    if (index < 0)
        return;
    if (size_t(index) >= m_Counters.size())
        m_Counters.resize(size_t(index) + 1, 0.0f);
    // Slots are reused after a death, so the count of the previous particle must be wiped.
    m_Counters[size_t(index)] = 0.0f;
}

void CParticleSpawner::Update(CParticleSystem& system, const void* constants, float dt)
{
    using namespace ParticleSpawnerMembers;
    if (m_bOwnsTarget)
        m_pTarget->Update(dt);
    const CParticleConstantsParamDef* record = GetRecord();
    if (!record || !constants)
        return;
    const void* modifier = ParamOffset(constants, record->Offset(kSpawnRateModifier));
    const bool toLife = LoadParticleInt(constants, record->Offset(kTimingRelativeToLife)) != 0;
    float rate =
        system.GetEmitRateScale() * LoadParticleFloat(constants, record->Offset(kSpawnRate)) * dt;
    // The modifier is applied either here at the system's time or in the loop at each particle's
    // age, never both.
    if (!toLife)
        rate *= EvaluateFunctionNode(modifier, system.GetTotalTime());
    const int32_t maxCount = LoadParticleInt(constants, record->Offset(kMaxSpawnCount));
    const int32_t atOnce = LoadParticleInt(constants, record->Offset(kNumSpawnedAtOnce));
    const bool onDeath = LoadParticleInt(constants, record->Offset(kSpawnOnDeath)) != 0;
    const bool inherit = LoadParticleInt(constants, record->Offset(kInheritSpawnCounter)) != 0;
    const bool byVelocity = LoadParticleInt(constants, record->Offset(kRelativeToVelocity)) != 0 &&
                            system.GetStateSize() >= kStateWithVelocity;
    const bool byOrientation =
        LoadParticleInt(constants, record->Offset(kRelativeTo3DOrientation)) != 0 &&
        system.GetStateSize() >= kStateWith3DRotation;

    for (int32_t index = system.GetLiveHead(); index >= 0;)
    {
        const int32_t source = index;
        ParticleState* p = system.GetParticle(source);
        // Taken before spawning, which can move the particle buffer when the target is this
        // system. New particles enter at the live head, so this walk does not reach them.
        index = p->m_Next;
        if (size_t(source) >= m_Counters.size())
            continue;
        float& counter = m_Counters[size_t(source)];
        // Only a crossed whole number spawns: a counter going from 1.8 to 2.3 has before 1 and due
        // 2, so with MaxSpawnCount 10 and NumSpawnedAtOnce 3 it makes 3 particles.
        const float before = std::trunc(counter);
        counter += toLife ? rate * EvaluateFunctionNode(modifier, ParticleAge(*p)) : rate;
        float due = std::min(std::trunc(counter), float(maxCount));
        // Dead particles have left the live list before the update modules run, so the death is
        // foreseen: it counts when one more step of this dt would use up the life.
        if (onDeath && p->m_Life - p->m_LifeRate * dt <= 0.0f)
            due += 1.0f;
        if (!(before < due) || !m_pTarget || atOnce <= 0)
            continue;
        // A counter far beyond its limit still spawns a bounded number.
        const int64_t n = std::min<int64_t>(int64_t(due - before) * atOnce,
                                            int64_t(m_pTarget->GetCapacity()) + 1);

        CXForm at = system.GetEmitterWorldXform();
        at.position = p->m_Position;
        if (byOrientation)
        {
            const COrientation& o = p->m_Orientation;
            // The new rows are the z column, the y column and the negated x column of the
            // particle's matrix. An identity orientation gives (0,0,1), (0,1,0), (-1,0,0), which
            // is still a proper rotation.
            at.orientation.row[0] = {o.row[0].z, o.row[1].z, o.row[2].z};
            at.orientation.row[1] = {o.row[0].y, o.row[1].y, o.row[2].y};
            at.orientation.row[2] = {-o.row[0].x, -o.row[1].x, -o.row[2].x};
        }
        CVector3 velocity = {0.0f, 0.0f, 0.0f};
        if (byVelocity)
            velocity = p->m_Velocity;
        // A zero velocity gives no direction to face, so the orientation chosen above stays.
        if (velocity.x != 0.0f || velocity.y != 0.0f || velocity.z != 0.0f)
            at.FaceTowards(at.position + velocity, true);
        // Copied because InitParticle may resize m_Counters during a spawn into this system, which
        // would leave the counter reference dangling.
        const float inherited = counter;
        for (int64_t k = 0; k < n; ++k)
        {
            const int32_t made =
                m_pTarget->SpawnParticle(at, velocity, 1.0f, nullptr, kColorOpaqueWhite);
            if (made < 0)
                continue;
            if (m_pTarget == &system)
            {
                // The new particle joins its source's tag list, right after it.
                CParticleSystem::LinkNode* links = system.GetLinkNodes();
                const size_t linkCount = system.GetLinkNodeCount();
                if (links && size_t(made) < linkCount && size_t(source) < linkCount &&
                    links[source].m_pList)
                {
                    // SpawnParticle was given no tag, so the new node is still unlinked. If A is
                    // followed by B, a particle made by A gives A, new, B; the list head need not
                    // change because the node goes in behind its source.
                    CParticleSystem::LinkNode& from = links[source];
                    CParticleSystem::LinkNode& node = links[made];
                    node.m_pList = from.m_pList;
                    node.m_Previous = source;
                    node.m_Next = from.m_Next;
                    node.m_RenderStamp = from.m_RenderStamp;
                    if (from.m_Next >= 0 && size_t(from.m_Next) < linkCount)
                        links[from.m_Next].m_Previous = made;
                    from.m_Next = made;
                }
                // Replaces the zero set by InitParticle: a particle made by a source at 2.3 goes
                // on from 2.3 towards MaxSpawnCount instead of counting from the start.
                if (inherit && size_t(made) < m_Counters.size())
                    m_Counters[size_t(made)] = inherited;
            }
        }
    }
}

void CParticleSpawner::Render(CParticleSystem&, const void*, CRenderContext& context)
{
    if (m_bOwnsTarget)
        m_pTarget->Render(context);
}
