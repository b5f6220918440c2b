#pragma once

#include "mesh/AnimKeys.h"
#include "mesh/XFormControlOp.h"

class CAnimTrack;
struct CAnimationSequence;

// Plays one animation sequence by sampling the keyframe tracks of the nodes
// that hold it at a time it advances itself. It runs on past the sequence's
// end; the sequence's mode turns the growing time into a local time.
class CKeySequenceXForm : public CXFormControlOp
{
public:
    CKeySequenceXForm();
    CKeySequenceXForm(const CAnimationSequence* sequence, float time, float speed);

    const char* Describe() override;
    void EvalMatrix(CXForm& out, CXFormNode* node, int stackIndex) override;
    float EvalScalar(CXFormNode* node, int stackIndex, CXFormScalarParam* param) override;
    void Advance(float seconds) override;

    void Reset(const CAnimationSequence* sequence, float time, float speed);
    void SetSpeed(float speed);
    void SetTime(float time);
    // Without doubling for ping-pong sequences.
    bool IsDone() const;
    // 1.0 while the frame lies in an event range of that key, else 0.0;
    // always 0.0 in the first 0.05 s.
    float IsEventActive(int key) const;
    // The time of the nodes' tracks that the play time maps to.
    float GetTrackTime() const { return m_TrackTime; }

    const CAnimationSequence* m_pSequence = nullptr; // a header record, not owned
    float m_Time = 0.0f;
    float m_Speed = 1.0f;
    float m_TrackStart = -1.0f; // negative: not yet computed
    float m_TrackScale = -1.0f;
    float m_TrackTime = 0.0f;

private:
    // Maps play time to the time of the nodes' tracks when not yet done.
    void UpdateTrackMapping();
    void UpdateTrackTime();
    // True when moving the track time between the two leaves the output on
    // every node unchanged: each node samples a transform that holds over
    // both, and takes nothing else from the operation.
    bool OutputHoldsBetween(float from, float to) const;

    // The last stretch of a track's scalar channel found to hold, for
    // OutputHoldsBetween.
    mutable const CAnimTrack* m_pScalarTrack = nullptr;
    mutable CTrackInterval m_ScalarHeld = {0.0f, -1.0f};
};
