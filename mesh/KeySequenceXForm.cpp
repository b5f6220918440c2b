/*
 * Plays one animation sequence on the nodes it is attached to, turning play time into a time on
 * the keyframe track and sampling transforms, a scalar and events there. The mapping from sequence
 * to track is worked out on first use and dropped by a negative m_TrackStart. Moving the time
 * notifies the nodes only if their output may differ, which is judged from the stretches over
 * which the track's channels hold. Those stretches come from earlier sampling, so evaluation and
 * stepping depend on each other through the caches in the nodes.
 */
#include "mesh/KeySequenceXForm.h"

#include "mesh/AnimTrack.h"
#include "mesh/AnimationInfo.h"
#include "mesh/XFormNode.h"

#include <algorithm>
#include <cstdio>

namespace
{
// As the two ends of an interval, with either sign, it stands for a value that holds at any time.
constexpr float kFloatMax = 3.4028235e38f;
// Events stay silent this long after a sequence starts.
constexpr float kEventQuietTime = 0.05f;

const CAnimationSequence* TransformKeys(const CAnimationSequence* sequence)
{
    return sequence ? sequence->FindSubSequence(CAnimationSequence::kKindTransformKeys, 0)
                    : nullptr;
}
} // namespace

CKeySequenceXForm::CKeySequenceXForm() : CXFormControlOp(kKeySequence, 0) {}

CKeySequenceXForm::CKeySequenceXForm(const CAnimationSequence* sequence, float time, float speed)
    : CXFormControlOp(kKeySequence, 0), m_pSequence(sequence), m_Time(time), m_Speed(speed)
{
}

const char* CKeySequenceXForm::Describe()
{
    // One buffer for all objects: the text lasts until the next call that names a sequence. Longer
    // names are cut to fit.
    static char text[160];
    if (!m_pSequence)
        return "Key Sequence XForm";
    std::snprintf(text, sizeof(text), "Key Sequence XForm, \"%s\", t:%f", m_pSequence->m_Name,
                  double(m_Time));
    return text;
}

// Does its work once per mapping: a start of 0 or more means it is in place. The first node with a
// track decides the mapping for all nodes.
void CKeySequenceXForm::UpdateTrackMapping()
{
    if (m_TrackStart >= 0.0f)
        return;
    m_bTrackTimePending = false;
    const CAnimTrack* track = nullptr;
    for (const CXFormNode* node : m_Nodes)
        if (node->m_AnimTrack)
        {
            track = node->m_AnimTrack;
            break;
        }
    const CAnimationSequence* keys = TransformKeys(m_pSequence);
    if (track && keys)
    {
        // The sequence's frames are the track's keyframes.
        m_TrackStart = track->m_FramePeriod * float(keys->m_Start);
        // The rate is in frames per unit of local time and the period in track time per frame, so
        // a rate of 30 and a period of 0.04 give a scale of 1.2.
        m_TrackScale = track->m_FramePeriod * keys->m_Rate;
        m_TrackTime = TrackTimeAt(keys->GetLocalTime(m_Time));
    }
    else
    {
        // Without a track or transform keys the play time is used as it is. The start of 0 also
        // counts as mapped, so no track is looked for again until the start is made negative, as
        // Reset and SetSpeed do.
        m_TrackStart = 0.0f;
        m_TrackScale = 1.0f;
        m_TrackTime = m_Time;
    }
}

// Without transform keys m_TrackTime keeps its earlier value.
void CKeySequenceXForm::UpdateTrackTime()
{
    m_bTrackTimePending = false;
    if (const CAnimationSequence* keys = TransformKeys(m_pSequence))
        m_TrackTime = TrackTimeAt(keys->GetLocalTime(m_Time));
}

float CKeySequenceXForm::GetTrackTime() const
{
    // While the flag is set m_TrackTime is out of date; it is worked out from m_PendingTime when
    // first asked for, and later calls return the stored value.
    if (m_bTrackTimePending)
    {
        m_bTrackTimePending = false;
        if (const CAnimationSequence* keys = TransformKeys(m_pSequence))
            m_TrackTime = TrackTimeAt(keys->GetLocalTime(m_PendingTime));
    }
    return m_TrackTime;
}

// Tells whether every node gives the same output at both track times. On true, held is the part
// common to all stretches tested; on false it may be only partly narrowed and must not be used.
bool CKeySequenceXForm::OutputHoldsBetween(float from, float to, CTrackInterval& held) const
{
    held = {-kFloatMax, kFloatMax};
    for (const CXFormNode* node : m_Nodes)
    {
        if (!node->AnimatesTransformOnly())
            return false;
        const CAnimTrack* track = node->m_AnimTrack;
        if (!track)
            continue; // the output is left as it is at any time
        if (!track->m_VectorKeys.empty())
            return false;
        // Both times, as given and as the track samples them, inside one
        // stretch over which the channel holds.
        const auto within = [track, from, to, &held](const CTrackInterval& stretch)
        {
            const float a = track->SnapTime(from);
            const float b = track->SnapTime(to);
            held.start = std::max(held.start, stretch.start);
            held.end = std::min(held.end, stretch.end);
            return from >= stretch.start && from <= stretch.end && to >= stretch.start &&
                   to <= stretch.end && a >= stretch.start && a <= stretch.end &&
                   b >= stretch.start && b <= stretch.end;
        };
        // The scalar channel (opacity) is read at the play time too.
        if (!track->m_ScalarKeys.empty())
        {
            // A stretch found once serves the following steps inside it.
            if (track != m_pScalarTrack ||
                !(from >= m_ScalarHeld.start && from <= m_ScalarHeld.end))
            {
                // Refills m_ScalarHeld with the stretch around the starting time; whether the end
                // time lies in it too is tested below.
                track->EvalScalar(from, m_ScalarHeld);
                m_pScalarTrack = track;
            }
            if (!within(m_ScalarHeld))
                return false;
        }
        // Relies on the stretch that EvalMatrix left in the node. If the node was last sampled
        // elsewhere, the starting time falls outside and the answer is false, which costs a
        // notification but never leaves an old pose in place.
        if (track->HasKeys() && !within({node->m_TrackSampleStart, node->m_TrackSampleEnd}))
            return false;
    }
    return true;
}

// Called after a step over which the output held. Sets m_bHeldAtAnyTime when the same stretch
// covers all track times the sequence can reach, together with the state that this conclusion
// rests on.
void CKeySequenceXForm::NoteOutputHeld(const CTrackInterval& held)
{
    m_bHeldAtAnyTime = false;
    // Every track time the sequence reaches, from the bounds of its local
    // time: the mapping keeps their order or reverses it.
    float lo = m_TrackTime;
    float hi = m_TrackTime;
    if (const CAnimationSequence* keys = TransformKeys(m_pSequence))
    {
        float localLo = 0.0f;
        float localHi = 0.0f;
        if (!keys->GetLocalTimeBounds(localLo, localHi))
            return;
        lo = std::min(TrackTimeAt(localLo), TrackTimeAt(localHi));
        hi = std::max(TrackTimeAt(localLo), TrackTimeAt(localHi));
    }
    const auto inside = [&held](float t) { return t >= held.start && t <= held.end; };
    // The stretch is a single interval, so if both extremes lie inside, all times between them do
    // too.
    if (!inside(lo) || !inside(hi))
        return;
    for (const CXFormNode* node : m_Nodes)
    {
        const CAnimTrack* track = node->m_AnimTrack;
        if (!track)
            continue;
        // One scalar stretch serves every node, so that the steps skipped
        // would have kept it.
        if (!track->m_ScalarKeys.empty() && track != m_pScalarTrack)
            return;
        // Whole frames keep the order of the times they snap, whether the
        // track steps now or later.
        if (!(track->m_FrameRate >= 0.0f && track->m_FramePeriod >= 0.0f) ||
            !inside(track->SteppedTime(lo)) || !inside(track->SteppedTime(hi)))
            return;
    }
    // The conclusion is good only for this node state, sequence and mapping, so they are recorded
    // beside the flag. A single node is remembered directly; with several the pointer is null.
    m_bHeldAtAnyTime = true;
    m_HeldNodeState = GetNodeStateChangeCount();
    m_pHeldNode = m_Nodes.size() == 1 ? m_Nodes.front() : nullptr;
    m_pHeldSequence = m_pSequence;
    m_HeldTrackStart = m_TrackStart;
    m_HeldTrackScale = m_TrackScale;
}

[[gnu::noinline]] bool CKeySequenceXForm::NodesAnimateTransformOnly() const
{
    for (const CXFormNode* node : m_Nodes)
        if (!node->AnimatesTransformOnly())
            return false;
    return true;
}

// The negative start makes the next use map the new sequence afresh, and the nodes are notified
// because their output may now be quite different.
void CKeySequenceXForm::Reset(const CAnimationSequence* sequence, float time, float speed)
{
    m_pSequence = sequence;
    m_Time = time;
    m_Speed = speed;
    m_TrackStart = -1.0f;
    m_TrackScale = -1.0f;
    m_TrackTime = 0.0f;
    m_bTrackTimePending = false;
    m_bHeldAtAnyTime = false;
    m_pPlayedOut = nullptr;
    NotifyNodes();
}

// Drops the mapping but keeps the play time, so UpdateTrackMapping must run before the track time
// of 0 set here is relied on.
void CKeySequenceXForm::SetSpeed(float speed)
{
    m_Speed = speed;
    m_TrackStart = -1.0f;
    m_TrackScale = -1.0f;
    m_TrackTime = 0.0f;
    m_bTrackTimePending = false;
    m_bHeldAtAnyTime = false;
}

void CKeySequenceXForm::SetTime(float time)
{
    // Read before UpdateTrackMapping, after which it would be true in any case. A mapping made
    // just now has no earlier output to compare with, so the nodes are notified.
    const bool mapped = m_TrackStart >= 0.0f;
    UpdateTrackMapping();
    // Taken before UpdateTrackTime replaces it; this is the time the nodes' present output belongs
    // to.
    const float from = GetTrackTime();
    m_Time = time;
    UpdateTrackTime();
    CTrackInterval held;
    if (!mapped || !m_pSequence || !OutputHoldsBetween(from, m_TrackTime, held))
        NotifyNodes();
}

// Goes by the duration alone, whatever the mode; without a sequence it is never done.
bool CKeySequenceXForm::IsDone() const
{
    return m_pSequence && m_pSequence->m_Duration <= m_Time;
}

void CKeySequenceXForm::Advance(float seconds)
{
    AdvanceInPlace(seconds);
}

[[gnu::noinline]] void CKeySequenceXForm::StepTrack(float time)
{
    const bool mapped = m_TrackStart >= 0.0f;
    UpdateTrackMapping();
    const float from = GetTrackTime();
    // A finished one-shot sequence holds its pose, unless a flip-book still
    // steps through textures.
    const bool notify =
        !m_pSequence || !(m_pSequence->m_Mode == CAnimationSequence::kModeOnce &&
                          m_Time > m_pSequence->m_Duration &&
                          !m_pSequence->FindSubSequence(CAnimationSequence::kKindFlipBook, 0));
    m_Time = time;
    UpdateTrackTime();
    // A transform that holds over the step leaves the nodes' cached world
    // transforms valid.
    if (!notify)
    {
        // Records which sequence has played out, and the duration beyond which its steps change
        // nothing.
        m_pPlayedOut = m_pSequence;
        m_PlayedOutAfter = m_pSequence->m_Duration;
        return;
    }
    CTrackInterval held;
    if (!mapped || !m_pSequence || !OutputHoldsBetween(from, m_TrackTime, held))
        NotifyNodes();
    else
        NoteOutputHeld(held);
}

// Without a sequence, or without keys on the track, out is left as the caller passed it.
void CKeySequenceXForm::EvalMatrix(CXForm& out, CXFormNode* node, int /*stackIndex*/)
{
    if (!m_pSequence)
        return;
    UpdateTrackMapping();
    const float trackTime = GetTrackTime();
    // The sample cache is the node's: every key sequence on it samples the
    // same track.
    if (trackTime >= node->m_TrackSampleStart && trackTime <= node->m_TrackSampleEnd)
    {
        out = node->m_TrackSample;
        return;
    }
    const CAnimTrack* track = node->m_AnimTrack;
    if (!track || !track->HasKeys())
        return;
    CTrackInterval interval;
    // Samples straight into the node's cache and returns the stretch over which that sample holds,
    // so later calls inside it only copy.
    track->SampleXForm(trackTime, node->m_TrackSample, interval);
    // The node is told of a change only when the stretch differs from the cached one.
    if (interval.start != node->m_TrackSampleStart || interval.end != node->m_TrackSampleEnd)
    {
        node->m_TrackSampleStart = interval.start;
        node->m_TrackSampleEnd = interval.end;
        node->NoteTrackSampleChange();
    }
    out = node->m_TrackSample;
}

// The cache here is the caller's param, which may be null; the value is then worked out on each
// call. Without a sequence the result is 1 and param is not touched.
float CKeySequenceXForm::EvalScalar(CXFormNode* node, int /*stackIndex*/, CXFormScalarParam* param)
{
    if (!m_pSequence)
        return 1.0f;
    UpdateTrackMapping();
    const float trackTime = GetTrackTime();
    if (param && trackTime >= param->m_Start && trackTime <= param->m_End)
        return param->m_Value;
    if (const CAnimTrack* track = node->m_AnimTrack)
    {
        CTrackInterval interval;
        const float value = track->EvalScalar(trackTime, interval);
        if (param)
        {
            param->m_Value = value;
            param->m_Start = interval.start;
            param->m_End = interval.end;
        }
        return value;
    }
    if (param)
    {
        // A node without a track gives 1 at any time, so the stretch is made unbounded and later
        // calls are answered from param.
        param->m_Value = 1.0f;
        param->m_Start = -kFloatMax;
        param->m_End = kFloatMax;
    }
    return 1.0f;
}

float CKeySequenceXForm::IsEventActive(int key) const
{
    if (!m_pSequence || m_Time < kEventQuietTime)
        return 0.0f;
    const CAnimationSequence* header = m_pSequence;
    // The records follow their header in memory, m_Extra of them. A sequence that is not a header
    // has none to search, and the result is 0.
    const int32_t records = header->m_Kind == CAnimationSequence::kKindHeader ? header->m_Extra : 0;
    for (int32_t i = 1; i <= records; ++i)
    {
        const CAnimationSequence& event = header[i];
        if (event.m_Kind != CAnimationSequence::kKindEventRange || event.m_Extra != key)
            continue;
        // The nearest record before it that is not an event times it.
        int32_t g = i - 1;
        // Several events in a row share the same timing record; if there is none between them and
        // the header, the search stops at 0 and the header times them.
        while (g > 0 && header[g].m_Kind == CAnimationSequence::kKindEventRange)
            --g;
        const CAnimationSequence& timing = header[g];
        const float local = timing.GetLocalTime(m_Time, event.m_Mode);
        // At rate 30, local time 0.5 and start 10 this is frame 25; an event with start 20 and
        // count 6 covers frames 20 to 25 and is active.
        const float frame = timing.m_Rate * local + float(timing.m_Start);
        // Converting a float outside the int32 range is undefined, so such frames are skipped; the
        // negated form catches NaN as well.
        if (!(frame >= -2147483648.0f && frame < 2147483648.0f))
            continue;
        const int32_t whole = int32_t(frame);
        // The end is summed in 64 bits, so a start near the int32 limit plus its count cannot
        // overflow.
        if (event.m_Start <= whole && int64_t(whole) < int64_t(event.m_Start) + event.m_Count)
            return 1.0f;
    }
    return 0.0f;
}
