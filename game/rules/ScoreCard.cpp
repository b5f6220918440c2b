/*
 * Keeps ranked high scores in memory and mirrors them to one file. Load and Save both go through
 * Serialize, whose writing flag picks the direction, so the two share one field order. m_bDirty
 * marks changes not yet on disk, and m_bHoldSaves stops the saves that InsertScore and
 * ResetToDefaults make on their own, during a read or a bulk fill. A file that is absent or
 * unusable leads to ResetToDefaults.
 */
#include "game/rules/ScoreCard.h"

#include "core/Files.h"
#include "core/IOStream.h"
#include "core/MemoryIOStream.h"
#include "core/Random.h"
#include "core/Serialize.h"
#include "platform/DebugPrint.h"

#include <cmath>

namespace
{
// The amount of the lowest default entry of each table; the others are its
// multiples up to ten times.
const double kDefaultBase[CScoreCard::kTableCount] = {75000.0, 100000.0, 125000.0};

const char* const kDefaultInitials[10] = {
    "ACE", "BEA", "CAL", "DEX", "EVA", "FIN", "GIL", "HAL", "IDA", "JOE",
};

// The smallest entry a file can hold: kind byte, initials length, an int32 score.
constexpr int64_t kSmallestEntry = 1 + 4 + 4;

// Scores rank by whole dollars.
double WholeScore(double score)
{
    // Cuts towards zero, so 75000.10 and 75000.99 count as equal.
    return std::trunc(score);
}

bool ValidTable(int table)
{
    return table >= 0 && table < CScoreCard::kTableCount;
}
} // namespace

CScoreCard::CScoreCard() : CScoreCard(true) {}

CScoreCard::CScoreCard(bool loadFile)
{
    if (loadFile)
        Load();
}

std::string CScoreCard::GetPath()
{
    std::string folder;
    GetSaveFolder(folder);
    return folder + kFolder + kFileName;
}

void CScoreCard::Load()
{
    const std::string path = GetPath();
    uint32_t size = 0;
    uint8_t* bytes = FileExists(path.c_str()) ? LoadFile(path.c_str(), &size) : nullptr;
    if (!bytes)
    {
        ResetToDefaults();
        return;
    }
    const bool read = ReadFrom(bytes, size);
    if (!read)
    {
        DebugPrintf("CScoreCard: %s is damaged; using the default scores\n", path.c_str());
        const std::string kept = path + ".bad";
        // The copy has to be made before ResetToDefaults below, which saves over the original
        // path.
        if (SaveFile(kept.c_str(), bytes, size))
            DebugPrintf("CScoreCard: the damaged file is kept as %s\n", kept.c_str());
        else
            DebugPrintf("CScoreCard: could not keep a copy of %s\n", path.c_str());
    }
    FreeFileBuffer(bytes);
    if (!read)
        ResetToDefaults();
    else if (m_bDirty)
        Save(false); // a file with fewer tables gains the default ones, once
}

bool CScoreCard::ReadFrom(const uint8_t* bytes, size_t size)
{
    if (!bytes || size > static_cast<size_t>(INT32_MAX))
        return false;
    CMemoryIOStream stream;
    stream.SetMemory(bytes, static_cast<int>(size), false);
    // Serialize may call ResetToDefaults, which ends in a save; without the hold that would
    // overwrite the file before its tables have been read.
    m_bHoldSaves = true;
    const bool read = Serialize(&stream, false);
    m_bHoldSaves = false;
    return read;
}

bool CScoreCard::Save(bool force)
{
    if (!force && !m_bDirty)
        return false;
    // A hold wins even over force.
    if (m_bHoldSaves)
        return false;
    // Everything is written to memory first, so a serializing failure leaves the file on disk
    // untouched.
    CMemoryIOStream stream;
    stream.OpenFile(kFileName, true);
    if (!Serialize(&stream, true))
    {
        DebugPrintf("CScoreCard: the scores could not be written\n");
        return false;
    }
    const std::string path = GetPath();
    if (!CreateDirectoryPath(path.c_str()) ||
        !SaveFile(path.c_str(), stream.GetMemory(), static_cast<uint32_t>(stream.GetSize())))
    {
        DebugPrintf("CScoreCard: could not save %s\n", path.c_str());
        return false;
    }
    // Cleared only after success, so a failed save is tried again by the next Save(false).
    m_bDirty = false;
    return true;
}

bool CScoreCard::Serialize(CIOStream* stream, bool writing)
{
    if (!stream)
        return false;
    uint8_t format = 0;
    bool formatRead = true;
    if (writing)
    {
        if (!SerializeByteBlock(&format, 1, *stream, true))
            return false;
    }
    else
    {
        // Another format byte is not refused: the tables then follow it
        // without their count.
        formatRead = SerializeByteBlock(&format, 1, *stream, false) && format == 0;
    }

    int32_t tables = kTableCount;
    if (writing || formatRead)
    {
        if (!SerializeInt32(&tables, *stream, writing))
            return false;
    }
    if (!writing)
    {
        if (tables < 0 || tables > kTableCount)
        {
            DebugPrintf("CScoreCard: %d score tables; at most %d\n", tables, kTableCount);
            return false;
        }
        // Tables the file lacks keep their defaults.
        if (tables < kTableCount)
            ResetToDefaults();
    }
    // When reading, each table is cleared before it is filled. With a count of 1, all tables have
    // just been given defaults; table 0 is replaced from the file and tables 1 and 2 keep theirs.
    for (int table = 0; table < tables; ++table)
        if (!SerializeTable(table, stream, writing, true))
            return false;
    return true;
}

bool CScoreCard::SerializeTable(int table, CIOStream* stream, bool writing, bool clearFirst)
{
    if (!stream || !ValidTable(table))
        return false;
    std::vector<Entry>& entries = m_Tables[table];
    int32_t count = static_cast<int32_t>(entries.size());
    if (!SerializeInt32(&count, *stream, writing))
        return false;
    if (writing)
    {
        for (Entry& entry : entries)
        {
            // Kind 1 is followed by a double. Kind 0, followed by an int32, is accepted when
            // reading but not written.
            uint8_t kind = 1;
            if (!SerializeByteBlock(&kind, 1, *stream, true) ||
                !SerializeString(&entry.m_Initials, *stream, true) ||
                !SerializeDouble(&entry.m_Score, *stream, true))
                return false;
        }
        return true;
    }

    // The count comes from the file: it must fit in the bytes left.
    const int64_t left = stream->GetRemainingBytes();
    // With 18 bytes left, 2 entries pass (2 x 9 = 18) and 3 do not; the 64-bit product cannot
    // overflow. Initials add to the real size, so the reads below can still fail. A negative
    // remainder skips the size test.
    if (count < 0 || (left >= 0 && int64_t(count) * kSmallestEntry > left))
    {
        DebugPrintf("CScoreCard: table %d claims %d entries the file cannot hold\n", table, count);
        return false;
    }
    if (clearFirst)
        entries.clear();
    for (int32_t i = 0; i < count; ++i)
    {
        uint8_t kind = 0xFF;
        Entry entry;
        if (!SerializeByteBlock(&kind, 1, *stream, false) || kind > 1 ||
            !SerializeString(&entry.m_Initials, *stream, false))
            return false;
        if (kind == 1)
        {
            if (!SerializeDouble(&entry.m_Score, *stream, false))
                return false;
        }
        else
        {
            int32_t whole = 0;
            if (!SerializeInt32(&whole, *stream, false))
                return false;
            entry.m_Score = whole;
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

// Inserts before the first entry with a lower whole score, so a tie ranks below the entry already
// there. In a full table of 750000 down to 75000 in steps of 75000, 300000.50 lands after 300000
// at rank 8 and the last entry drops out; a new 75000 finds no lower entry and returns -1. The
// stored score keeps its cents.
int32_t CScoreCard::InsertScore(int table, double score, const char* initials)
{
    if (!ValidTable(table))
        return -1;
    std::vector<Entry>& entries = m_Tables[table];
    const double whole = WholeScore(score);
    size_t at = entries.size();
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (WholeScore(entries[i].m_Score) < whole)
        {
            at = i;
            break;
        }
    }
    int32_t rank = -1;
    if (at < entries.size() || entries.size() < static_cast<size_t>(kTableSize))
    {
        Entry entry;
        entry.m_Initials = initials ? initials : "AAA";
        entry.m_Score = score;
        entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
        rank = static_cast<int32_t>(at) + 1;
        m_bDirty = true;
    }
    // A table read from a file may hold more than ten entries, so this loops instead of removing
    // one.
    while (entries.size() > static_cast<size_t>(kTableSize))
    {
        entries.pop_back();
        m_bDirty = true;
    }
    Save(false);
    return rank;
}

void CScoreCard::SetInitials(int table, int32_t rank, const char* initials)
{
    if (!ValidTable(table) || !initials || rank < 1 ||
        rank > static_cast<int32_t>(m_Tables[table].size()))
        return;
    m_Tables[table][static_cast<size_t>(rank - 1)].m_Initials = initials;
    m_bDirty = true;
    Save(true);
}

void CScoreCard::ResetToDefaults()
{
    // The defaults are written once, when all three tables are filled.
    const bool held = m_bHoldSaves;
    // The old value is put back at the end: during ReadFrom it was already set, so the final Save
    // does nothing and Load saves afterwards.
    m_bHoldSaves = true;
    m_bDirty = true;
    for (std::vector<Entry>& entries : m_Tables)
        entries.clear();
    for (int table = 0; table < kTableCount; ++table)
    {
        // Amounts rise with k, so each insert goes to the front; table 0 ends as 750000 down to
        // 75000.
        for (int k = 1; k <= 10; ++k)
        {
            // This draw is discarded but still moves the shared generator on, so each entry uses
            // two draws.
            EngineRand();
            const char* initials = kDefaultInitials[EngineRand() % 10];
            InsertScore(table, k * kDefaultBase[table], initials);
        }
    }
    m_bHoldSaves = held;
    Save(false);
}
