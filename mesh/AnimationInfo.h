#pragma once

#include "mesh/AttachPoint.h"

#include <cstdint>
#include <vector>

// One 100-byte record of a sequence table, the same in memory and in mesh
// files. A header record (kind 4) names a sequence and is followed by the
// records that belong to it.
struct CAnimationSequence
{
    static constexpr int kNameSize = 64;

    // Record kinds.
    static constexpr int32_t kKindNone = 0;
    static constexpr int32_t kKindTransformKeys = 1;
    static constexpr int32_t kKindFlipBook = 2;
    static constexpr int32_t kKindEventRange = 3;
    static constexpr int32_t kKindHeader = 4;
    static constexpr int32_t kKindStagger = 5;

    // Playback modes.
    static constexpr int32_t kModeOnce = 0;
    static constexpr int32_t kModeLoop = 1;
    static constexpr int32_t kModePingPong = 2;
    static constexpr int32_t kModeReverseLoop = 3;
    static constexpr int32_t kModeReverseOnce = 4;

    // A record of the defaults.
    void SetDefaults();

    // The record itself when it has the kind and n is 0; otherwise, for a
    // header, the n-th of its own records with that kind; else null.
    const CAnimationSequence* FindSubSequence(int32_t kind, int n) const;
    // The local time of a play time in the record's mode, or in another.
    float GetLocalTime(float t) const { return GetLocalTime(t, m_Mode); }
    float GetLocalTime(float t, int32_t mode) const;
    // The bounds of GetLocalTime(t) over every finite t; false when they are
    // unbounded or not numbers.
    bool GetLocalTimeBounds(float& lo, float& hi) const;

    char m_Name[kNameSize];
    int32_t m_Reserved;
    int32_t m_Kind;
    int32_t m_Mode;
    int32_t m_Start;
    int32_t m_Count;
    float m_Rate;
    float m_Duration;
    float m_InvDuration;
    // Header: records that follow it and belong to it. Flip-book: texture
    // set. Event range: event key. Stagger: stagger mode.
    int32_t m_Extra;
};

static_assert(sizeof(CAnimationSequence) == 100);

// AttachType 63: the table of named animation sequences of a mesh node.
class CAnimationInfo : public CAttachPoint
{
public:
    CAnimationInfo() = default;
    ~CAnimationInfo() override;

    bool Serialize(CIOStream& stream, bool write, int32_t dataSize) override;
    bool InitFromNode(const char*, const CAttachNodeShape&) override { return true; }

    // Null for a null name or one not in the table. With prefix the name
    // need only start the record's name. Sorted tables are searched by
    // halving over the headers; others compare every record in order.
    const CAnimationSequence* FindSequence(const char* name, bool prefix) const;
    // Every header whose name starts with the prefix (sorted tables).
    void FindSequencesWithPrefix(const char* prefix,
                                 std::vector<const CAnimationSequence*>& out) const;
    // The first header after the record, or null.
    const CAnimationSequence* GetNextSequence(const CAnimationSequence* record) const;
    // n records of the defaults.
    void SetCount(int n);

    int GetCount() const { return int(m_Records.size()); }
    const CAnimationSequence* GetRecord(int i) const
    {
        return i >= 0 && i < GetCount() ? &m_Records[size_t(i)] : nullptr;
    }

    uint16_t m_Sorted = 1;
    std::vector<CAnimationSequence> m_Records;

private:
    const CAnimationSequence* SearchSorted(const char* name, bool prefix) const;
};
