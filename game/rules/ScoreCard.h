#pragma once

#include <string>
#include <vector>

// The high-score store: three tables of at most ten entries, one per
// tournament length, kept from the highest score down. This build keeps
// them in memory only.
class CScoreCard
{
public:
    static constexpr int kTableCount = 3;

    struct Entry
    {
        std::string m_Initials;
        double m_Score = 0.0;
    };

    CScoreCard();
    ~CScoreCard() = default;
    CScoreCard(const CScoreCard&) = delete;
    CScoreCard& operator=(const CScoreCard&) = delete;

    const std::vector<Entry>& GetTable(int table) const { return m_Tables[table]; }

private:
    std::vector<Entry> m_Tables[kTableCount];
    bool m_bDirty = false;
};
