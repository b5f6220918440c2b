/*
 * Samples keyframe tracks at a given time and moves tracks and sets of tracks to and from a
 * stream. The samplers find their place in a key list through SearchKeys, which returns the keys
 * around the time, a clamped fraction and the interval over which the value holds; each sampler
 * then blends the pair in its own way. This relies on key times that ascend and inverse spans that
 * match them. Reading and writing share one path steered by a write flag, so the order of the
 * serialize calls is the stored format, and a failure returns false up through the callers.
 */
#include "mesh/AnimTrack.h"

#include "core/DebugSwitches.h"
#include "core/IOStream.h"
#include "core/Serialize.h"
#include "core/StringUtil.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// The largest finite float; as an interval's start or end it means no limit on that side.
constexpr float kFloatMax = 3.4028235e38f;
// An absolute difference, not a relative one: values 0.000005 apart count as equal, 0.001 apart do
// not.
constexpr float kKeyTolerance = 0.00001f;

// Where a time falls in one key list: the lower key (null for an empty list),
// the upper key (null before the first key and from the last on) and the
// fraction between them, clamped to 0..1.
template <class Key>
struct KeySpan
{
    const Key* lower = nullptr;
    const Key* upper = nullptr;
    float f = 0.0f;
};

// Finds the keys around t by binary search. The equal test decides how long the sample holds: when
// two neighbouring keys match, the whole stretch between them is constant, otherwise the interval
// shrinks to the single time t.
template <class Key, class Equal>
KeySpan<Key> SearchKeys(const std::vector<Key>& keys, float t, CTrackInterval& interval,
                        Equal equal)
{
    KeySpan<Key> span;
    if (keys.empty())
    {
        // An empty channel never changes, so it sets no limit; the null lower tells the caller to
        // use its default.
        interval = {-kFloatMax, kFloatMax};
        return span;
    }
    if (t <= keys.front().m_Time)
    {
        // The first key is held for earlier times; with upper null nothing is extrapolated.
        span.lower = &keys.front();
        interval = {-kFloatMax, keys.front().m_Time};
        return span;
    }
    // The last key whose time is at or before t.
    size_t lo = 0;
    // For t at or past the last key, lo jumps to hi and the loop is skipped. Otherwise keys[lo]
    // stays at or before t and keys[hi] after it.
    size_t hi = keys.size() - 1;
    if (keys[hi].m_Time <= t)
        lo = hi;
    while (hi - lo > 1)
    {
        // With key times 0, 1, 2, 3 and t = 1.5, mid 1 moves lo to 1, mid 2 moves hi to 2, and the
        // search ends on the pair 1 and 2.
        const size_t mid = lo + (hi - lo) / 2;
        if (keys[mid].m_Time <= t)
            lo = mid;
        else
            hi = mid;
    }
    const Key& a = keys[lo];
    span.lower = &a;
    if (lo + 1 == keys.size())
    {
        interval = {a.m_Time, kFloatMax};
        return span;
    }
    const Key& b = keys[lo + 1];
    span.upper = &b;
    // For keys at 1.0 and 3.0 the inverse span is 0.5, so t = 2.5 gives 1.5 * 0.5 = 0.75.
    const float f = (t - a.m_Time) * a.m_InvSpan;
    // Rounding, or an inverse span that does not match the times, can push f out of range. A NaN
    // fails both comparisons and becomes 0.
    span.f = f >= 1.0f ? 1.0f : (f > 0.0f ? f : 0.0f);
    interval = equal(a, b) ? CTrackInterval{a.m_Time, b.m_Time} : CTrackInterval{t, t};
    return span;
}

// Keeps the time both intervals share, since a combined sample holds only while its parts do: [0,
// 2] with [1, 3] leaves [1, 2].
void Intersect(CTrackInterval& total, const CTrackInterval& part)
{
    total.start = std::max(total.start, part.start);
    total.end = std::min(total.end, part.end);
}

bool NearlyEqualFloat(float a, float b)
{
    return std::fabs(a - b) <= kKeyTolerance;
}

bool SamePosition(const CPositionKey& a, const CPositionKey& b)
{
    return NearlyEqualFloat(a.m_Position.x, b.m_Position.x) &&
           NearlyEqualFloat(a.m_Position.y, b.m_Position.y) &&
           NearlyEqualFloat(a.m_Position.z, b.m_Position.z);
}

// Compares components, not orientations: q and -q turn a vector alike yet count as different. That
// costs a shorter interval, not a wrong sample.
bool SameRotation(const CRotationKey& a, const CRotationKey& b)
{
    return NearlyEqualFloat(a.m_Rotation.x, b.m_Rotation.x) &&
           NearlyEqualFloat(a.m_Rotation.y, b.m_Rotation.y) &&
           NearlyEqualFloat(a.m_Rotation.z, b.m_Rotation.z) &&
           NearlyEqualFloat(a.m_Rotation.w, b.m_Rotation.w);
}

bool SameScale(const CScaleKey& a, const CScaleKey& b)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!NearlyEqualFloat(a.m_Scale(r, c), b.m_Scale(r, c)))
                return false;
    return true;
}

// Needs a non-null lower. At either end the key's own value is returned, free of rounding from the
// blend.
CVector3 LerpPosition(const KeySpan<CPositionKey>& s)
{
    if (!s.upper || s.f <= 0.0f)
        return s.lower->m_Position;
    if (s.f >= 1.0f)
        return s.upper->m_Position;
    return s.lower->m_Position + (s.upper->m_Position - s.lower->m_Position) * s.f;
}

// The nine elements a + (b - a) * f.
COrientation Lerp9(const COrientation& a, const COrientation& b, float f)
{
    COrientation out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out(r, c) = a(r, c) + (b(r, c) - a(r, c)) * f;
    return out;
}

// --- Stream helpers: every key moves as a run of 4-byte words.

bool MoveFloats(float* values, int count, CIOStream& stream, bool write)
{
    for (int i = 0; i < count; ++i)
        if (!SerializeInt32(&values[i], stream, write))
            return false;
    return true;
}

// The times lead in every key type, and the MoveKey overloads add the values after them.
// Reordering these calls would make stored data unreadable.
template <class Key>
bool MoveTimes(Key& k, CIOStream& s, bool w)
{
    return MoveFloats(&k.m_Time, 1, s, w) && MoveFloats(&k.m_InvSpan, 1, s, w);
}

bool MoveKey(CPositionKey& k, CIOStream& s, bool w)
{
    return MoveTimes(k, s, w) && MoveFloats(&k.m_Position.x, 1, s, w) &&
           MoveFloats(&k.m_Position.y, 1, s, w) && MoveFloats(&k.m_Position.z, 1, s, w);
}

bool MoveKey(CRotationKey& k, CIOStream& s, bool w)
{
    return MoveTimes(k, s, w) && MoveFloats(&k.m_Rotation.x, 1, s, w) &&
           MoveFloats(&k.m_Rotation.y, 1, s, w) && MoveFloats(&k.m_Rotation.z, 1, s, w) &&
           MoveFloats(&k.m_Rotation.w, 1, s, w);
}

bool MoveKey(CScaleKey& k, CIOStream& s, bool w)
{
    if (!MoveTimes(k, s, w))
        return false;
    // Goes through the element accessor row by row, so the stored order does not depend on how
    // COrientation lays out its memory.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!MoveFloats(&k.m_Scale(r, c), 1, s, w))
                return false;
    return true;
}

bool MoveKey(CScalarKey& k, CIOStream& s, bool w)
{
    return MoveTimes(k, s, w) && MoveFloats(&k.m_Start, 1, s, w) && MoveFloats(&k.m_End, 1, s, w);
}

bool MoveKey(CMorphKey& k, CIOStream& s, bool w)
{
    return MoveTimes(k, s, w) && MoveFloats(&k.m_Weight, 1, s, w);
}

bool MoveKey(CMorphIndexKey& k, CIOStream& s, bool w)
{
    return MoveTimes(k, s, w) && SerializeInt32(&k.m_Value, s, w);
}

// A count, then the keys. On reading, the count is checked against the bytes
// the stream still holds before anything is reserved for it.
template <class Key>
bool SerializeKeyList(std::vector<Key>& keys, CIOStream& stream, bool write)
{
    int32_t count = write ? int32_t(keys.size()) : 0;
    if (!SerializeInt32(&count, stream, write))
        return false;
    if (write)
    {
        for (Key& key : keys)
            if (!MoveKey(key, stream, true))
                return false;
        return true;
    }
    // From here on a failed read leaves the list empty or partly filled, not with its old keys.
    keys.clear();
    if (count < 0)
        return false;
    const int64_t remaining = stream.GetRemainingBytes();
    // Ten position keys need 10 * 20 = 200 bytes, so with 150 left the read stops here. The
    // product is taken in 64 bits so that a large count cannot overflow it. sizeof(Key) equals the
    // stored size because the keys have no padding.
    if (remaining >= 0 && int64_t(count) * int64_t(sizeof(Key)) > remaining)
        return false;
    // A stream that cannot tell its length grows the list as keys arrive.
    keys.reserve(remaining >= 0 ? size_t(count) : std::min<size_t>(size_t(count), 1024));
    for (int32_t i = 0; i < count; ++i)
    {
        Key key{};
        if (!MoveKey(key, stream, false))
            return false;
        keys.push_back(key);
    }
    return true;
}

// Moves three header words, then the channel lists, then the index lists. The header goes through
// locals, so both counts are checked before the old lists are dropped.
bool SerializeMorphChannels(CMorphChannels& morph, CIOStream& stream, bool write)
{
    int32_t version = morph.m_Version;
    int32_t channelCount = int32_t(morph.m_Channels.size());
    int32_t indexListCount = int32_t(morph.m_IndexLists.size());
    if (!SerializeInt32(&version, stream, write) || !SerializeInt32(&channelCount, stream, write) ||
        !SerializeInt32(&indexListCount, stream, write))
        return false;
    if (!write)
    {
        if (channelCount < 0 || indexListCount < 0)
            return false;
        morph.m_Channels.clear();
        morph.m_IndexLists.clear();
        // Each list costs at least its 4-byte count, so the lists are added
        // as they are read rather than made up front.
        for (int32_t i = 0; i < channelCount; ++i)
        {
            morph.m_Channels.emplace_back();
            if (!SerializeKeyList(morph.m_Channels.back(), stream, false))
                return false;
        }
        for (int32_t i = 0; i < indexListCount; ++i)
        {
            morph.m_IndexLists.emplace_back();
            if (!SerializeKeyList(morph.m_IndexLists.back(), stream, false))
                return false;
        }
        return true;
    }
    for (auto& channel : morph.m_Channels)
        if (!SerializeKeyList(channel, stream, true))
            return false;
    for (auto& list : morph.m_IndexLists)
        if (!SerializeKeyList(list, stream, true))
            return false;
    return true;
}
} // namespace

// A null name is treated as an empty one.
int32_t ComputeNameKey(const char* name)
{
    return int32_t(HashStringNoCase(name ? name : ""));
}

// This is a substring test, so "Bip01 Spine" and "bipod" both match. A null track gives false.
bool IsHelperBoneTrack(const CAnimTrack* track)
{
    return track && (FindSubstringNoCase(track->m_Name, "BIP") ||
                     FindSubstringNoCase(track->m_Name, "INTERNAL_BONE"));
}

// Scalar, vector and morph keys do not count. The lists are public and do not update the flag
// themselves, so call this after editing them.
void CAnimTrack::UpdateHasKeys()
{
    m_bHasKeys = !m_PositionKeys.empty() || !m_RotationKeys.empty() || !m_ScaleKeys.empty();
}

void CAnimTrack::SetName(const char* name)
{
    // A long name is cut to 59 characters plus the terminator. The key is then taken from the
    // stored text, so the two agree even after a cut.
    std::snprintf(m_Name, sizeof(m_Name), "%s", name ? name : "");
    m_NameKey = ComputeNameKey(m_Name);
}

// Rounds to the nearest frame, halves upward. At 30 frames a second, time 0.06 gives floor(1.8 +
// 0.5) = 2 and so 2/30, about 0.0667. This needs m_FramePeriod to be the inverse of m_FrameRate.
float CAnimTrack::SteppedTime(float time) const
{
    return std::floor(m_FrameRate * time + 0.5f) * m_FramePeriod;
}

// Builds on an identity transform, so a channel without keys leaves its part at identity and does
// not narrow the interval.
void CAnimTrack::SampleXForm(float time, CXForm& out, CTrackInterval& interval) const
{
    out.SetIdentity();
    interval = {-kFloatMax, kFloatMax};
    const float t = SnapTime(time);
    CTrackInterval part;

    const auto position = SearchKeys(m_PositionKeys, t, part, SamePosition);
    if (position.lower)
    {
        Intersect(interval, part);
        out.position = LerpPosition(position);
    }

    const auto rotation = SearchKeys(m_RotationKeys, t, part, SameRotation);
    if (rotation.lower)
    {
        Intersect(interval, part);
        CQuaternion q;
        if (!rotation.upper || rotation.f <= 0.0f)
            q = rotation.lower->m_Rotation;
        else if (rotation.f >= 1.0f)
            q = rotation.upper->m_Rotation;
        else
            q.Slerp(rotation.lower->m_Rotation, rotation.upper->m_Rotation, rotation.f);
        // Must come before the scale step, which multiplies into this matrix. Without rotation
        // keys the matrix is still identity there.
        q.ToOrientation(out.orientation);
    }

    const auto scale = SearchKeys(m_ScaleKeys, t, part, SameScale);
    if (scale.lower)
    {
        Intersect(interval, part);
        COrientation s;
        if (!scale.upper || scale.f <= 0.0f)
            s = scale.lower->m_Scale;
        else if (scale.f >= 1.0f)
            s = scale.upper->m_Scale;
        else
            s = Lerp9(scale.lower->m_Scale, scale.upper->m_Scale, scale.f);
        // Row vectors: the scale acts first, then the rotation.
        out.orientation = s.Multiply(out.orientation);
    }
}

float CAnimTrack::EvalScalar(float time, CTrackInterval& interval) const
{
    const float t = SnapTime(time);
    const auto span =
        SearchKeys(m_ScalarKeys, t, interval,
                   [](const CScalarKey& a, const CScalarKey& b) { return b.m_Start == a.m_Start; });
    if (!span.lower)
        return 1.0f;
    if (span.upper && span.f >= 1.0f)
        return span.upper->m_Start;
    // Outside the keys the nearest key's start is held, so the last key's m_End has no effect.
    if (!span.upper || span.f <= 0.0f)
        return span.lower->m_Start;
    // The segment's own end value bounds it, not the next key's start.
    return span.lower->m_Start + span.f * (span.lower->m_End - span.lower->m_Start);
}

// Leaves out untouched when there are no keys. The interval from the search is dropped, so callers
// do not learn how long the value holds.
bool CAnimTrack::SampleVector(float time, CVector3& out) const
{
    if (m_VectorKeys.empty())
        return false;
    CTrackInterval interval;
    out = LerpPosition(SearchKeys(m_VectorKeys, SnapTime(time), interval, SamePosition));
    return true;
}

// Takes the first four channels with a positive weight, in channel order and not by size, then
// scales the weights.
bool CAnimTrack::EvalMorphWeights(float time, float weights[4], int32_t channels[4],
                                  CTrackInterval& interval) const
{
    int taken = 0;
    float sum = 0.0f;
    interval = {-kFloatMax, kFloatMax};
    if (m_pMorph)
    {
        const int32_t channelCount = int32_t(m_pMorph->m_Channels.size());
        for (int32_t c = 0; c < channelCount && taken < 4; ++c)
        {
            // A channel without keys contributes nothing and leaves the
            // interval as it was.
            const auto& keys = m_pMorph->m_Channels[size_t(c)];
            if (keys.empty())
                continue;
            const auto span = SearchKeys(keys, time, interval,
                                         [](const CMorphKey& a, const CMorphKey& b)
                                         { return a.m_Weight == b.m_Weight; });
            float w = span.lower->m_Weight;
            if (span.upper && span.f >= 1.0f)
                w = span.upper->m_Weight;
            else if (span.upper && span.f > 0.0f)
                w += (span.upper->m_Weight - w) * span.f;
            if (w > 0.0f)
            {
                // Slots fill without gaps, so the channel index is kept beside the weight: if just
                // channels 1 and 3 are active, they land in slots 0 and 1.
                channels[taken] = c;
                weights[taken] = w;
                sum += w;
                ++taken;
            }
        }
    }
    for (int i = taken; i < 4; ++i)
    {
        channels[i] = 0;
        weights[i] = 0.0f;
    }
    // With no channel taken, slot 0 gets full weight on channel 0. Otherwise four weights of 0.5
    // sum to 2 and become 0.25 each; a sum within 0.001 of 1 is left alone.
    if (sum == 0.0f)
        weights[0] = 1.0f;
    else if (std::fabs(sum - 1.0f) > 0.001f)
        for (int i = 0; i < 4; ++i)
            weights[i] /= sum;
    DebugPrintOnChannel(CAnimTrack::kMorphDebugChannel,
                        "MorphWeight Time %.2f, (%.2f,%.2f,%.2f,%.2f)\n", double(time),
                        double(weights[0]), double(weights[1]), double(weights[2]),
                        double(weights[3]));
    return true;
}

// Looks just at the back of each list, which is the latest key because times ascend. Vector and
// morph keys do not extend the duration.
void CAnimTrack::ComputeDuration()
{
    float duration = 0.0f;
    auto last = [&duration](const auto& keys)
    {
        if (!keys.empty())
            duration = std::max(duration, keys.back().m_Time);
    };
    last(m_PositionKeys);
    last(m_RotationKeys);
    last(m_ScaleKeys);
    last(m_ScalarKeys);
    m_Duration = duration;
}

// Also true for a steady in-between value: a constant 0.5 counts, while keys that jump between
// steady 1 and steady 0 do not.
bool CAnimTrack::HasVaryingScalarKeys() const
{
    auto fractional = [](float v)
    {
        // The part above the next lower whole number; the margins below let 0.995 and 1.004 both
        // pass as whole.
        const float f = v - std::floor(v);
        return f > 0.01f && f < 0.99f;
    };
    for (const CScalarKey& k : m_ScalarKeys)
        if (fractional(k.m_Start) || fractional(k.m_End) || std::fabs(k.m_Start - k.m_End) > 0.01f)
            return true;
    return false;
}

// Elements count by size, so -3 gives 3, and a track that only shrinks still gives 1.
float CAnimTrack::GetMaxScale() const
{
    float largest = 1.0f;
    for (const CScaleKey& k : m_ScaleKeys)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                largest = std::max(largest, std::fabs(k.m_Scale(r, c)));
    return largest;
}

bool CAnimTrack::Serialize(CIOStream& stream, bool write)
{
    // The duration is stored further down, so it is brought up to date first. On reading, old
    // morph data must go, since it is made anew only if the stored flag is 1.
    if (write)
        ComputeDuration();
    else
        m_pMorph.reset();

    // Versions 1000 and 1001 begin with their version word; the oldest
    // layout has none, so a reader that finds another value steps back over
    // it. The version read chooses the layout only: a track always keeps
    // the current version, so an old track is saved in the current layout.
    int32_t version = m_Version;
    int32_t layout = 0;
    if (write)
    {
        // Any other m_Version selects the oldest layout, which has no version word, morph data or
        // vector keys.
        layout = (version == 1000 || version == 1001) ? version : 0;
        if (layout != 0 && !SerializeInt32(&version, stream, true))
            return false;
    }
    else
    {
        if (!SerializeInt32(&version, stream, false))
            return false;
        layout = (version == 1000 || version == 1001) ? version : 0;
        // The four bytes just read are the start of the name, so this layout needs a stream that
        // can seek.
        if (layout == 0 && !stream.Seek(-4, CIOStream::kSeekCurrent))
            return false;
    }

    if (layout == 1001)
    {
        int32_t morphFlag = m_pMorph ? 1 : 0;
        if (!SerializeInt32(&morphFlag, stream, write))
            return false;
        if (morphFlag == 1)
        {
            if (!write)
                m_pMorph = std::make_unique<CMorphChannels>();
            if (!SerializeMorphChannels(*m_pMorph, stream, write))
                return false;
        }
    }

    if (!SerializeByteBlock(m_Name, kNameSize, stream, write))
        return false;
    if (!write)
        m_Name[kNameSize - 1] = '\0'; // a stored name may lack its terminator
    if (!SerializeInt32(&m_NameKey, stream, write) || !SerializeInt32(&m_Duration, stream, write) ||
        !SerializeInt32(&m_FrameRate, stream, write) ||
        !SerializeInt32(&m_FramePeriod, stream, write))
        return false;
    if (!SerializeKeyList(m_PositionKeys, stream, write) ||
        !SerializeKeyList(m_RotationKeys, stream, write) ||
        !SerializeKeyList(m_ScaleKeys, stream, write) ||
        !SerializeKeyList(m_ScalarKeys, stream, write))
        return false;
    // The oldest layout has no vector keys, so keys held from before the read are cleared.
    if (layout != 0 && !SerializeKeyList(m_VectorKeys, stream, write))
        return false;
    else if (layout == 0 && !write)
        m_VectorKeys.clear();
    // The flag is not stored and has to be rebuilt from the lists just read.
    if (!write)
        UpdateHasKeys();
    return true;
}

// The track must not be null, as the set's queries call into each entry unchecked. The returned
// pointer stays valid as the set grows, because the vector moves the owning pointers and not the
// tracks.
CAnimTrack* CAnimTrackSet::AddTrack(std::unique_ptr<CAnimTrack> track)
{
    m_Tracks.push_back(std::move(track));
    return m_Tracks.back().get();
}

bool CAnimTrackSet::HasKeys() const
{
    return std::any_of(m_Tracks.begin(), m_Tracks.end(),
                       [](const auto& t) { return t->HasKeys(); });
}

bool CAnimTrackSet::HasVaryingScalarKeys() const
{
    return std::any_of(m_Tracks.begin(), m_Tracks.end(),
                       [](const auto& t) { return t->HasVaryingScalarKeys(); });
}

float CAnimTrackSet::GetMaxScale() const
{
    float largest = 1.0f;
    for (const auto& t : m_Tracks)
        largest = std::max(largest, t->GetMaxScale());
    return largest;
}

bool CAnimTrackSet::Serialize(CIOStream& stream, bool write)
{
    int32_t marker = 1;
    int32_t count = int32_t(m_Tracks.size());
    if (!SerializeInt32(&marker, stream, write) || !SerializeInt32(&count, stream, write))
    {
        if (!write)
            DebugPrintf("CAnimTrackSet: the track set's header is cut short\n");
        return false;
    }
    // The old tracks go only after the header was read, so a short header leaves the set
    // unchanged. A later failure keeps the tracks read so far, the last one possibly incomplete.
    if (!write)
    {
        m_Tracks.clear();
        if (count < 0)
        {
            DebugPrintf("CAnimTrackSet: a negative track count (%d)\n", count);
            return false;
        }
    }
    // On reading the tracks are made as they are read, so a large stored
    // count costs nothing until its data is really there.
    for (int32_t i = 0; i < count; ++i)
    {
        if (!write)
            m_Tracks.push_back(std::make_unique<CAnimTrack>());
        if (!m_Tracks[size_t(i)]->Serialize(stream, write))
        {
            if (!write)
                DebugPrintf("CAnimTrackSet: track %d of %d could not be read\n", i, count);
            return false;
        }
    }
    return true;
}
