#pragma once

#include "mesh/AnimKeys.h"
#include "mesh/XFormControlOp.h"
#include "mesh/XFormNode.h"

class CAnimTrack;
struct CAnimationSequence;

// Plays one animation sequence by sampling the keyframe tracks of the nodes
// that hold it at a time it advances itself. It runs on past the sequence's
// end; the sequence's mode turns the growing time into a local time.
// Final: a tick that finds the kind code kKeySequence steps the operation
// without going through its table.
class CKeySequenceXForm final : public CXFormControlOp
{
public:
    CKeySequenceXForm();
    CKeySequenceXForm(const CAnimationSequence* sequence, float time, float speed);

    const char* Describe() override;
    void EvalMatrix(CXForm& out, CXFormNode* node, int stackIndex) override;
    float EvalScalar(CXFormNode* node, int stackIndex, CXFormScalarParam* param) override;
    void Advance(float seconds) override;
    // Advance, made in the caller's own code: a tick over many operations
    // (a text line's glyphs) takes the step that moves the clock alone,
    // nearly every step of an idle pose, without a call.
    void AdvanceInPlace(float seconds)
    {
        if (m_Speed == 0.0f)
            return;
        // While the output holds at every track time the sequence can reach
        // (an idle pose played on and on), or a one-shot sequence has played
        // out, a step moves the clock alone; the track time follows when it
        // is read.
        const float time = m_Time + seconds * m_Speed;
        if (!StepMovesClockAlone(time))
        {
            StepTrack(time);
            return;
        }
        m_Time = time;
        m_PendingTime = time;
        m_bTrackTimePending = true;
    }

    void Reset(const CAnimationSequence* sequence, float time, float speed);
    void SetSpeed(float speed);
    void SetTime(float time);
    // Without doubling for ping-pong sequences.
    bool IsDone() const;
    // 1.0 while the frame lies in an event range of that key, else 0.0;
    // always 0.0 in the first 0.05 s.
    float IsEventActive(int key) const;

    // The time of the nodes' tracks that the play time maps to.
    float GetTrackTime() const;

    // Everything a step of an operation whose output holds reads and writes
    // lies in the bytes after the base's, in the order below: a tick of many
    // such operations (a text line's glyphs) touches two lines of each.
    const CAnimationSequence* m_pSequence = nullptr; // a header record, not owned
    float m_Time = 0.0f;
    float m_Speed = 1.0f;
    float m_TrackStart = -1.0f; // negative: not yet computed
    float m_TrackScale = -1.0f;

private:
    // Maps play time to the time of the nodes' tracks when not yet done.
    void UpdateTrackMapping();
    void UpdateTrackTime();
    float TrackTimeAt(float localTime) const { return m_TrackScale * localTime + m_TrackStart; }
    // True when moving the track time between the two leaves the output on
    // every node unchanged: each node samples a transform that holds over
    // both, and takes nothing else from the operation. Narrows held to the
    // stretch of track time over which every node's output was found to hold.
    bool OutputHoldsBetween(float from, float to, CTrackInterval& held) const;
    // After a step the output held over: notes whether it holds at every
    // track time the sequence can reach, whatever the play time.
    void NoteOutputHeld(const CTrackInterval& held);
    // True while that note stands: the sequence, the mapping and what the
    // nodes give the operation are as they were, and every node still takes
    // nothing but its transform.
    bool OutputHeldAtAnyTime() const
    {
        if (!m_bHeldAtAnyTime || m_HeldNodeState != GetNodeStateChangeCount() ||
            m_pHeldSequence != m_pSequence || m_HeldTrackStart != m_TrackStart ||
            m_HeldTrackScale != m_TrackScale)
            return false;
        if (m_pHeldNode)
            return m_pHeldNode->AnimatesTransformOnly();
        return NodesAnimateTransformOnly();
    }
    // The walk over the nodes of an operation on several, kept out of the
    // step of one that holds, which every tick of an idle pose takes.
    bool NodesAnimateTransformOnly() const;
    // True when a step to the play time would only move the clock: the
    // output holds at any time, or a one-shot sequence found played out
    // holds its last pose.
    bool StepMovesClockAlone(float time) const
    {
        // Either way the mapping must be made already: a step makes it first.
        if (m_TrackStart < 0.0f)
            return false;
        if (m_pPlayedOut && m_pPlayedOut == m_pSequence && m_Time > m_PlayedOutAfter)
            return true;
        return time >= -kMaxTime && time <= kMaxTime && OutputHeldAtAnyTime();
    }
    // The largest finite float: a step to a time beyond it steps the track.
    static constexpr float kMaxTime = 3.4028235e38f;
    // A step to the play time that moves more than the clock, kept out of
    // Advance so that the step of an operation whose output holds, which
    // every tick of an idle pose or a still text line takes, saves no
    // registers for it.
    void StepTrack(float time);

    // A step over which the output held leaves the track time to be worked
    // out from m_PendingTime when it is next read (m_bTrackTimePending).
    // What the output was found to hold for: the node state count, the
    // sequence and the mapping; m_bHeldAtAnyTime is false without a finding.
    // The node of an operation on one node, asked without reading the node
    // list; the count changes before that node could go. A one-shot
    // sequence without flip-book found played out (m_pPlayedOut), with its
    // duration: beyond it every step holds the pose.
    mutable float m_PendingTime = 0.0f;
    float m_PlayedOutAfter = 0.0f;
    float m_HeldTrackStart = 0.0f;
    float m_HeldTrackScale = 0.0f;
    uint32_t m_HeldNodeState = 0;
    bool m_bHeldAtAnyTime = false;
    mutable bool m_bTrackTimePending = false;
    const CAnimationSequence* m_pPlayedOut = nullptr;
    const CAnimationSequence* m_pHeldSequence = nullptr;
    const CXFormNode* m_pHeldNode = nullptr;

    mutable float m_TrackTime = 0.0f;
    // The last stretch of a track's scalar channel found to hold, for
    // OutputHoldsBetween.
    mutable const CAnimTrack* m_pScalarTrack = nullptr;
    mutable CTrackInterval m_ScalarHeld = {0.0f, -1.0f};
};

// Defined here rather than in XFormNode.h, which the key sequence's own
// header needs whole: it steps a key sequence in place.
inline void CXFormNode::TickControlOpsInPlace(float dt, bool kinetic)
{
    if (m_OwnedOps.empty() || ((m_LocalFlags & kLocalKinetic) != 0) != kinetic)
        return;
    for (size_t i = 0; i < m_OwnedOps.size();)
    {
        CXFormControlOp* op = m_OwnedOps[i];
        if (op->m_Type == CXFormControlOp::kKeySequence)
            static_cast<CKeySequenceXForm*>(op)->AdvanceInPlace(dt);
        else
            op->Advance(dt);
        if (op->m_Nodes.empty())
            DropOwnedOp(i);
        else
            ++i;
    }
}
