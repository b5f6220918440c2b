#pragma once

#include "core/math/XForm.h"
#include "mesh/AnimKeys.h"
#include "mesh/MorphChannels.h"

#include <cstdint>
#include <memory>
#include <vector>

class CIOStream;

// The animation of one node over time: position, rotation and scale keys
// that together give a transform, a scalar (opacity) channel, a vector
// channel and optionally morph-weight channels. Every sample also reports the
// interval of track time over which it stays the same, so that nodes can
// skip sampling while nothing changes.
class CAnimTrack
{
public:
    static constexpr int32_t kCurrentVersion = 1001;
    static constexpr int kNameSize = 60;
    // The debug channel that traces morph weights; the default channel (0)
    // stays quiet so that play does not flood the log.
    static constexpr int kMorphDebugChannel = 7;

    CAnimTrack() = default;
    CAnimTrack(const CAnimTrack&) = delete;
    CAnimTrack& operator=(const CAnimTrack&) = delete;
    CAnimTrack(CAnimTrack&&) = default;
    CAnimTrack& operator=(CAnimTrack&&) = default;

    bool HasKeys() const { return m_bHasKeys; }
    // Recomputes the has-keys flag from the position, rotation and scale keys.
    void UpdateHasKeys();
    // Sets the name and its key.
    void SetName(const char* name);
    const char* GetName() const { return m_Name; }

    void SampleXForm(float time, CXForm& out, CTrackInterval& interval) const;
    // 1.0 without scalar keys.
    float EvalScalar(float time, CTrackInterval& interval) const;
    // False without vector keys.
    bool SampleVector(float time, CVector3& out) const;
    // Up to four channels with weight above 0, normalised to sum 1; always
    // true.
    bool EvalMorphWeights(float time, float weights[4], int32_t channels[4],
                          CTrackInterval& interval) const;

    // The time of the last key over the position, rotation, scale and scalar
    // channels, at least 0.
    void ComputeDuration();
    bool HasVaryingScalarKeys() const;
    // The largest absolute element of the scale matrices, at least 1.
    float GetMaxScale() const;

    bool Serialize(CIOStream& stream, bool write);

    int32_t m_Version = kCurrentVersion;
    char m_Name[kNameSize] = {};
    int32_t m_NameKey = 0;
    float m_Duration = 0.0f;
    bool m_bStepped = false; // sample at whole frames; not stored
    bool m_bHasKeys = false;
    std::vector<CPositionKey> m_PositionKeys;
    std::vector<CRotationKey> m_RotationKeys;
    std::vector<CScaleKey> m_ScaleKeys;
    float m_FrameRate = 0.0f;
    float m_FramePeriod = 0.0f;
    std::vector<CScalarKey> m_ScalarKeys;
    std::vector<CPositionKey> m_VectorKeys;
    std::unique_ptr<CMorphChannels> m_pMorph;

    // The time the channels are sampled at: a stepped track's whole frame.
    float SnapTime(float time) const { return m_bStepped ? SteppedTime(time) : time; }
    // The whole frame nearest the time, as a stepped track samples it.
    float SteppedTime(float time) const;
};

// The 32-bit key of a track or joint name (case is ignored), compared before
// the name when joints look for their tracks.
int32_t ComputeNameKey(const char* name);

// True for the tracks of helper bones ("BIP" or "INTERNAL_BONE" in the name,
// any case), which a mesh instance never takes for its root node.
bool IsHelperBoneTrack(const CAnimTrack* track);

// The tracks of one mesh node, owned.
class CAnimTrackSet
{
public:
    CAnimTrackSet() = default;
    CAnimTrackSet(const CAnimTrackSet&) = delete;
    CAnimTrackSet& operator=(const CAnimTrackSet&) = delete;

    int GetTrackCount() const { return int(m_Tracks.size()); }
    CAnimTrack* GetTrack(int index) const
    {
        return index >= 0 && index < GetTrackCount() ? m_Tracks[size_t(index)].get() : nullptr;
    }
    // Takes ownership; returns the track.
    CAnimTrack* AddTrack(std::unique_ptr<CAnimTrack> track);

    bool HasKeys() const;
    bool HasVaryingScalarKeys() const;
    // 1.0 for an empty set.
    float GetMaxScale() const;

    bool Serialize(CIOStream& stream, bool write);

    std::vector<std::unique_ptr<CAnimTrack>> m_Tracks;
};
