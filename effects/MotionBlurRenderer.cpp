/*
 * Keeps a ring of recent positions for each particle slot and draws a trail from it.
 * StartForSystem fixes the ring length, InitParticle fills a slot's ring, Update advances one
 * write index shared by all rings, and Render reads them back from that index. Positions are
 * stored in world or camera space, and Render must undo the same choice that was made when they
 * were stored.
 */
#include "effects/MotionBlurRenderer.h"

#include "core/GameClock.h"
#include "core/math/CameraView.h"
#include "effects/ParticleConstantsParamDef.h"
#include "effects/ParticleModuleConstants.h"
#include "effects/ParticleSystem.h"
#include "render/RenderContext.h"

#include <algorithm>
#include <cmath>

// Only the registered constants are carried over; the copy starts with an empty history of its
// own.
CParticleModule* CMotionBlurRenderer::CreateInstance() const
{
    auto* copy = new CMotionBlurRenderer();
    copy->SetRegisteredConstants(GetRegisteredConstants());
    return copy;
}

// With LockTailPos the length stays 1, so the single entry is the birth position. Otherwise a
// delay of 0.25 with ticks of 0.1 gives ceil(2.5) = 3 entries.
void CMotionBlurRenderer::StartForSystem(const void* constants, CParticleSystem&)
{
    using namespace ParticleMotionBlurMembers;
    m_History.clear();
    m_Current = 0;
    m_HistoryLength = 1;
    m_Points.clear();
    const CParticleConstantsParamDef* record = GetRecord();
    if (!record || !constants)
        return;
    if (!LoadParticleInt(constants, record->Offset(kLockTailPos)))
    {
        // The history moves one slot per world tick: the streak spans the
        // delay in the world's ticks.
        const float frames = std::ceil(LoadParticleFloat(constants, record->Offset(kStreakDelay)) /
                                       GetCurrentTickLength());
        // NaN and negative delays give the shortest history.
        if (frames > 1.0f)
            m_HistoryLength = frames < float(kMaxHistory) ? uint32_t(frames) : kMaxHistory;
    }
}

namespace
{
CVector3 HistoryPoint(const CCameraView* camera, const CVector3& position)
{
    return camera ? camera->m_XForm.WorldToLocal(position) : position;
}
} // namespace

// Also records the choice in m_bViewSpace, which Render uses to turn stored points back into world
// space. Callers must have checked the record and the constants, as neither is tested here.
const CCameraView* CMotionBlurRenderer::BlurCamera(const void* constants)
{
    const CCameraView* camera =
        LoadParticleInt(constants, GetRecord()->Offset(ParticleMotionBlurMembers::kCameraBlur))
            ? GetLevelCameraView()
            : nullptr;
    m_bViewSpace = camera != nullptr;
    return camera;
}

void CMotionBlurRenderer::InitParticle(CParticleSystem&, const void* constants,
                                       ParticleState& particle, int32_t index, const CXForm&,
                                       const CVector3&, void*)
{
    if (!GetRecord() || !constants || index < 0)
        return;
    if (size_t(index) >= m_History.size())
        m_History.resize(size_t(index) + 1);
    // The whole ring gets the birth position, so a young particle's trail starts where it was born
    // and a reused slot keeps nothing of its former particle.
    m_History[size_t(index)].assign(m_HistoryLength,
                                    HistoryPoint(BlurCamera(constants), particle.m_Position));
}

void CMotionBlurRenderer::Update(CParticleSystem& system, const void* constants, float)
{
    const CParticleConstantsParamDef* record = GetRecord();
    if (!record || !constants ||
        LoadParticleInt(constants, record->Offset(ParticleMotionBlurMembers::kLockTailPos)))
        return;
    // The index moves once, before the loop, so all rings agree: m_Current is the newest entry and
    // the one after it, wrapping round, the oldest. With a length of 3 and m_Current at 2, the
    // oldest is entry 0.
    m_Current = (m_Current + 1) % m_HistoryLength;
    const CCameraView* camera = BlurCamera(constants);
    for (int32_t index = system.GetLiveHead(); index >= 0;)
    {
        const ParticleState& p = *system.GetParticle(index);
        // A slot without a full ring has no entry to write; Render skips it by the same test.
        if (size_t(index) < m_History.size() && m_History[size_t(index)].size() == m_HistoryLength)
            m_History[size_t(index)][m_Current] = HistoryPoint(camera, p.m_Position);
        index = p.m_Next;
    }
}

void CMotionBlurRenderer::Render(CParticleSystem& system, const void* constants,
                                 CRenderContext& context)
{
    using namespace ParticleMotionBlurMembers;
    const CParticleConstantsParamDef* record = GetRecord();
    if (!record || !constants)
        return;
    const bool streak = LoadParticleInt(constants, record->Offset(kRenderAsStreak)) != 0;
    const bool useTail = LoadParticleInt(constants, record->Offset(kUseTailColor)) != 0;
    const bool useHead = LoadParticleInt(constants, record->Offset(kUseHeadColor)) != 0;
    const bool uniformFade = LoadParticleInt(constants, record->Offset(kUniformFade)) != 0;
    const CColor tailSetting =
        ParamLoad<CColor>(ParamOffset(constants, record->Offset(kTailColor)));
    const CColor headSetting =
        ParamLoad<CColor>(ParamOffset(constants, record->Offset(kHeadColor)));
    const float segmentSpacing = LoadParticleFloat(constants, record->Offset(kSegmentSpacing));
    const int32_t maxSegments =
        std::min(LoadParticleInt(constants, record->Offset(kMaxSegments)), kMaxPoints);
    CMaterial* material = system.GetMaterial();
    const int32_t frame = int32_t(context.m_PassCounter);
    const uint32_t length = m_HistoryLength;
    const CXForm& view = context.GetCamera().m_XForm;
    auto toWorld = [&](const CVector3& point)
    { return m_bViewSpace ? view.TransformPoint(point) : point; };

    for (int32_t slot = system.FirstDrawn(frame); slot >= 0; slot = system.NextDrawn(slot, frame))
    {
        const ParticleState& p = *system.GetParticle(slot);
        if (size_t(slot) >= m_History.size() || m_History[size_t(slot)].size() != length)
            continue;
        const std::vector<CVector3>& history = m_History[size_t(slot)];
        CColor tail = useTail ? tailSetting : p.m_Color;
        CColor head = useHead ? headSetting : p.m_Color;
        if (streak)
        {
            // This is the oldest entry. With a length of 1 it is entry 0, the locked birth
            // position.
            const CVector3 from = toWorld(history[(m_Current + 1) % length]);
            // The beam's first colour is its end at the particle.
            context.DrawBeam(from, p.m_Position, p.m_Size, material, tail.GetWord(), head.GetWord(),
                             0.0f, 0.0f, 1.0f, 1.0f);
            continue;
        }
        // Spacing follows the particle's size: a size of 2 and a SegmentSpacing of 0.5 put
        // billboards 2 units apart. At 0 the points would all pile up in one place, so nothing is
        // drawn.
        const float spacing = 2.0f * p.m_Size * segmentSpacing;
        if (spacing == 0.0f || maxSegments < 1)
            continue;
        m_Points.clear();
        m_Points.push_back(history[m_Current]);
        // Walks from the newest entry back to the oldest, measuring each from the last point
        // placed, not from the previous entry. Short moves thus add up until they exceed the
        // spacing.
        for (uint32_t step = 1; step < length && int32_t(m_Points.size()) < maxSegments; ++step)
        {
            const CVector3& h = history[(m_Current + length - step) % length];
            const CVector3 last = m_Points.back();
            const CVector3 d = h - last;
            const float l = Vec3ApproxLength(d);
            // Written as a negation so that a NaN length is skipped as well.
            if (!(l > spacing))
                continue;
            const float room = float(maxSegments - int32_t(m_Points.size()));
            // With a spacing of 2 and an entry 5 units away, trunc(2.5) = 2 points go at 2 and 4,
            // and the last unit counts toward the next entry. Limiting to the room left while
            // still in floats keeps a huge quotient from overflowing the integer.
            const int32_t add = int32_t(std::min(std::trunc(l / spacing), room));
            const CVector3 stepAlong = d * (spacing / l);
            for (int32_t k = 1; k <= add; ++k)
                m_Points.push_back(last + stepAlong * float(k));
        }
        const float count = float(m_Points.size());
        // Overlapping billboards share the brightness: with 4 points each colour is scaled by
        // 0.25.
        if (uniformFade)
        {
            head.ScaleRGB(1.0f / count);
            tail.ScaleRGB(1.0f / count);
        }
        for (size_t k = 0; k < m_Points.size(); ++k)
        {
            CColor color = head;
            // The first billboard has the pure head colour, but the tail colour is never quite
            // reached: with 4 points the last is at 0.75.
            color.Lerp(tail, float(k) / count);
            context.DrawBillboard(toWorld(m_Points[k]), p.m_Size, material, color.GetWord());
        }
    }
}
