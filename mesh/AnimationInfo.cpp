/*
 * Holds a table of named animation records, finds them by name and maps a running time to a time
 * within a sequence. A header record is followed by the records that belong to it, and its m_Extra
 * says how many; Serialize limits that count on reading because FindSubSequence walks the table by
 * it. Name lookups use a binary search over the headers when the table is flagged as sorted, else
 * a linear scan. The pointers returned point into the table and end with the next SetCount or
 * successful read.
 */
#include "mesh/AnimationInfo.h"

#include "core/IOStream.h"
#include "core/Serialize.h"
#include "platform/DebugPrint.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

// Describes one frame at 30 frames a second, with count, rate, duration and inverse duration in
// agreement. In the once mode this makes the local time 0 throughout.
void CAnimationSequence::SetDefaults()
{
    std::memset(m_Name, 0, sizeof(m_Name));
    std::strcpy(m_Name, "Uninitialized");
    m_Reserved = 0;
    m_Kind = kKindTransformKeys;
    m_Mode = kModeOnce;
    m_Start = 0;
    m_Count = 1;
    m_Rate = 30.0f;
    m_Duration = 1.0f / 30.0f;
    m_InvDuration = 30.0f;
    m_Extra = 0;
}

// Returns match number n, counted from 0, among the records after this header; the record itself
// answers for n = 0 if its kind fits. It indexes past this, so the record must be an element of a
// table and not a copy.
const CAnimationSequence* CAnimationSequence::FindSubSequence(int32_t kind, int n) const
{
    if (m_Kind == kind && n == 0)
        return this;
    if (m_Kind != kKindHeader)
        return nullptr;
    // A table's loader keeps every header's count within the table.
    for (int32_t i = 1; i <= m_Extra; ++i)
    {
        const CAnimationSequence& record = this[i];
        if (record.m_Kind < kKindNone || record.m_Kind > kKindStagger)
        {
            DebugPrintf("Num subsequences to high.  Reading into unknown memory.  Very bad.\n");
            platform::ShowMessageBox("oops", "Bad number of subsequences.\n");
            return nullptr;
        }
        // n drops by one at each match: for n = 1 the first match lowers it to 0 and the second is
        // returned.
        if (record.m_Kind == kind && n-- == 0)
            return &record;
    }
    return nullptr;
}

float CAnimationSequence::GetLocalTime(float t, int32_t mode) const
{
    const float d = m_Duration;
    // The whole and fractional cycles, for the modes that repeat.
    const auto cycles = [this, t](double& whole)
    {
        // Worked out in double so that the fraction stays fine at large times. floor keeps it from
        // going negative: with a duration of 2, t = -0.5 gives x = -0.25, whole -1 and fraction
        // 0.75.
        const double x = double(t) * double(m_InvDuration);
        whole = std::floor(x);
        return float(x - whole);
    };
    double whole = 0.0;
    switch (mode)
    {
    case kModeOnce:
    {
        // The last frame is held.
        const float last = m_Rate != 0.0f ? d - 1.0f / m_Rate : d;
        if (t > last)
            t = last;
        return t < 0.0f ? 0.0f : t;
    }
    case kModeLoop:
        return cycles(whole) * d;
    case kModePingPong:
    {
        // Even cycles run forward and odd ones back. With a duration of 2, t = 3.5 is cycle 1 at
        // fraction 0.75, so the result is 2 * 0.25 = 0.5.
        const float frac = cycles(whole);
        return std::fmod(whole, 2.0) == 0.0 ? d * frac : d * (1.0f - frac);
    }
    case kModeReverseLoop:
        return d * (1.0f - cycles(whole));
    case kModeReverseOnce:
        // Mirrors the time, then shares the clamp below: with a duration of 2, t = 0.5 gives 1.5
        // and t = 3 gives 0.
        t = d - t;
        [[fallthrough]];
    default:
        if (t > d)
            t = d;
        return t < 0.0f ? 0.0f : t;
    }
}

// Gives the range GetLocalTime can return in the record's own mode, so a change to the modes there
// must be matched here. On false, lo and hi are not set.
bool CAnimationSequence::GetLocalTimeBounds(float& lo, float& hi) const
{
    const float d = m_Duration;
    if (!std::isfinite(d))
        return false;
    switch (m_Mode)
    {
    case kModeOnce:
    {
        if (!std::isfinite(m_Rate))
            return false;
        const float last = m_Rate != 0.0f ? d - 1.0f / m_Rate : d;
        if (!std::isfinite(last))
            return false;
        lo = 0.0f;
        hi = std::max(last, 0.0f);
        return true;
    }
    case kModeLoop:
    case kModePingPong:
    case kModeReverseLoop:
        // A finite cycle count leaves a fraction in [0, 1], which scales d.
        if (!std::isfinite(m_InvDuration))
            return false;
        lo = std::min(d, 0.0f);
        hi = std::max(d, 0.0f);
        return true;
    default:
        // Clamped into [0, d], or to 0 when d is negative.
        lo = 0.0f;
        hi = std::max(d, 0.0f);
        return true;
    }
}

CAnimationInfo::~CAnimationInfo()
{
    m_Records.clear();
}

// Existing records are discarded, not kept up to the new size; zero or less empties the table.
void CAnimationInfo::SetCount(int n)
{
    m_Records.clear();
    if (n <= 0)
        return;
    m_Records.resize(size_t(n));
    for (CAnimationSequence& record : m_Records)
        record.SetDefaults();
}

bool CAnimationInfo::Serialize(CIOStream& stream, bool write, int32_t /*dataSize*/)
{
    // The count is stored in 16 bits, so 65535 records is the limit.
    if (write && m_Records.size() > 0xFFFF)
    {
        DebugPrintf("CAnimationInfo: too many records to store (%d)\n", GetCount());
        return false;
    }
    uint16_t count = uint16_t(m_Records.size());
    uint16_t sorted = m_Sorted;
    if (!SerializeUInt16(&count, stream, write) || !SerializeUInt16(&sorted, stream, write))
        return false;
    if (sorted > 1)
    {
        DebugPrintf("CAnimationInfo: bad sorted flag %d\n", int(sorted));
        return false;
    }
    if (!write)
    {
        // Checked before anything is replaced, so a count that does not fit leaves the old table
        // intact.
        if (!attach_detail::StreamHolds(stream,
                                        int64_t(count) * int64_t(sizeof(CAnimationSequence))))
        {
            DebugPrintf("CAnimationInfo: %d records do not fit the data\n", int(count));
            return false;
        }
        m_Sorted = sorted;
        SetCount(count);
    }
    for (size_t i = 0; i < m_Records.size(); ++i)
    {
        CAnimationSequence& r = m_Records[i];
        if (!SerializeByteBlock(r.m_Name, CAnimationSequence::kNameSize, stream, write) ||
            !SerializeInt32(&r.m_Reserved, stream, write) ||
            !SerializeInt32(&r.m_Kind, stream, write) ||
            !SerializeInt32(&r.m_Mode, stream, write) ||
            !SerializeInt32(&r.m_Start, stream, write) ||
            !SerializeInt32(&r.m_Count, stream, write) ||
            !SerializeInt32(&r.m_Rate, stream, write) ||
            !SerializeInt32(&r.m_Duration, stream, write) ||
            !SerializeInt32(&r.m_InvDuration, stream, write) ||
            !SerializeInt32(&r.m_Extra, stream, write))
        {
            // A table cut short is emptied, so no half-read record stays behind.
            if (!write)
                SetCount(0);
            return false;
        }
        if (write)
            continue;
        // Names are used as text and headers' counts to walk the records
        // after them: keep both within their storage.
        r.m_Name[CAnimationSequence::kNameSize - 1] = '\0';
        // With 10 records, the one at index 7 has 2 after it, so a header there claiming 5 is
        // reduced to 2.
        const int32_t after = int32_t(m_Records.size() - i - 1);
        if (r.m_Kind == CAnimationSequence::kKindHeader && (r.m_Extra < 0 || r.m_Extra > after))
        {
            DebugPrintf("CAnimationInfo: sequence \"%s\" claims %d records, %d follow it\n",
                        r.m_Name, r.m_Extra, after);
            r.m_Extra = r.m_Extra < 0 ? 0 : after;
        }
    }
    return true;
}

namespace
{
// < 0 when name sorts before the record, 0 when it matches.
int CompareName(const char* name, const CAnimationSequence& record, bool prefix)
{
    // Case is ignored. In prefix mode just the length of name is compared, so "run" matches
    // "Run_Fast".
    return prefix ? strncasecmp(name, record.m_Name, std::strlen(name))
                  : strcasecmp(name, record.m_Name);
}
} // namespace

const CAnimationSequence* CAnimationInfo::FindSequence(const char* name, bool prefix) const
{
    if (!name)
        return nullptr;
    if (m_Sorted)
        return SearchSorted(name, prefix);
    // This scan tests records of every kind, not just headers, and returns the first match.
    for (const CAnimationSequence& record : m_Records)
        if (CompareName(name, record, prefix) == 0)
            return &record;
    return nullptr;
}

// A binary search over [lo, hi) that compares headers alone, so the headers must be in ascending
// name order without regard to case. Each pass that finds no match removes at least the tested
// header from the range.
const CAnimationSequence* CAnimationInfo::SearchSorted(const char* name, bool prefix) const
{
    const auto isHeader = [this](int i)
    { return m_Records[size_t(i)].m_Kind == CAnimationSequence::kKindHeader; };
    int lo = 0;
    int hi = GetCount();
    int m = hi / 2;
    for (;;)
    {
        // The header at or after m within the range, else the last before m.
        int i = m;
        while (i < hi && !isHeader(i))
            ++i;
        if (i >= hi)
        {
            i = std::min(m, hi - 1);
            while (i >= lo && !isHeader(i))
                --i;
            if (i < lo)
                return nullptr;
            // No header lies between i and the old hi, so that tail is dropped. With headers at 0
            // and 4, lo = 0, hi = 4 and m = 2, the scan falls back to 0 and hi becomes 1.
            hi = std::min(hi, i + 1);
        }
        if (i < lo || i >= hi)
            return nullptr;
        const int order = CompareName(name, m_Records[size_t(i)], prefix);
        if (order == 0)
            return &m_Records[size_t(i)];
        if (order < 0)
            hi = i;
        else
            lo = i + 1;
        m = (lo + hi) / 2;
        if (lo >= hi)
            return nullptr;
    }
}

// Appends to out without clearing it: the match found first, then earlier ones going backward,
// then later ones going forward. Matches at 2, 4 and 6 with 4 found first come out as 4, 2, 6.
void CAnimationInfo::FindSequencesWithPrefix(const char* prefix,
                                             std::vector<const CAnimationSequence*>& out) const
{
    const CAnimationSequence* found = FindSequence(prefix, true);
    if (!found)
        return;
    out.push_back(found);
    const int at = int(found - m_Records.data());
    for (int i = at - 1; i >= 0; --i)
    {
        const CAnimationSequence& r = m_Records[size_t(i)];
        if (r.m_Kind != CAnimationSequence::kKindHeader)
            continue;
        // In a sorted table matching headers are neighbours, so the first one that differs ends
        // the run.
        if (CompareName(prefix, r, true) != 0)
            break;
        out.push_back(&r);
    }
    for (int i = at + 1; i < GetCount(); ++i)
    {
        const CAnimationSequence& r = m_Records[size_t(i)];
        if (r.m_Kind != CAnimationSequence::kKindHeader)
            continue;
        if (CompareName(prefix, r, true) != 0)
            break;
        out.push_back(&r);
    }
}

// Steps over the records belonging to the current header. Null, or a pointer outside this table,
// gives null, so a walk has to start from a record of the table.
const CAnimationSequence* CAnimationInfo::GetNextSequence(const CAnimationSequence* record) const
{
    if (!record || m_Records.empty() || record < m_Records.data() ||
        record >= m_Records.data() + m_Records.size())
        return nullptr;
    for (const CAnimationSequence* r = record + 1; r < m_Records.data() + m_Records.size(); ++r)
        if (r->m_Kind == CAnimationSequence::kKindHeader)
            return r;
    return nullptr;
}
