#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CIOStream;

// The high-score store: three tables of at most ten entries, one per
// tournament length (5, 8, 13 games), kept from the highest score down, in
// "ScoreCard/ScoreCard.QDR" under the save folder. Scores compare as whole
// dollars.
class CScoreCard
{
public:
    static constexpr int kTableCount = 3;
    static constexpr int kTableSize = 10;
    static constexpr const char* kFolder = "ScoreCard/";
    static constexpr const char* kFileName = "ScoreCard.QDR";

    struct Entry
    {
        std::string m_Initials;
        double m_Score = 0.0;
    };

    // Loads the file at once; any failure gives the defaults.
    CScoreCard();
    // Without loadFile the card starts with three empty tables and touches
    // no file until it is saved.
    explicit CScoreCard(bool loadFile);
    ~CScoreCard() = default;
    CScoreCard(const CScoreCard&) = delete;
    CScoreCard& operator=(const CScoreCard&) = delete;

    // Reads the file; any failure gives the defaults (saved), and a file
    // that could not be used is kept beside as "ScoreCard.QDR.bad".
    void Load();
    // Reads a whole file's bytes into the tables, saving nothing; false
    // (tables unspecified) when they cannot be used.
    bool ReadFrom(const uint8_t* bytes, size_t size);
    // Writes the whole file (when forced or dirty); false when it could not.
    bool Save(bool force);
    bool Serialize(CIOStream* stream, bool writing);
    bool SerializeTable(int table, CIOStream* stream, bool writing, bool clearFirst);
    // The 1-based rank of the new entry, or -1 when it did not get in.
    // Null initials are "AAA".
    int32_t InsertScore(int table, double score, const char* initials);
    void SetInitials(int table, int32_t rank, const char* initials);
    void ResetToDefaults();

    // The file's path under the save folder.
    static std::string GetPath();

    const std::vector<Entry>& GetTable(int table) const { return m_Tables[table]; }
    bool IsDirty() const { return m_bDirty; }

private:
    std::vector<Entry> m_Tables[kTableCount];
    bool m_bDirty = false;
    // Set while a read is under way: what the read changes is saved once
    // it is over, never halfway.
    bool m_bHoldSaves = false;
};
