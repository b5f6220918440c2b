#pragma once

#include <cstdint>
#include <cstring>

namespace platform
{

// The last few answers of a look-up, searched before the look-up itself: a
// frame asks for a handful of the same things again and again. Questions
// compare byte for byte (a key without padding, or one made with its
// padding zeroed); a new answer takes the place of the oldest.
template <typename Question, typename Answer, uint32_t Count = 4>
class CGfxRecentAnswers
{
public:
    // Whether an answer for `question` is kept, and that answer.
    bool Find(const Question& question, Answer& answer) const
    {
        for (const Entry& entry : m_Entries)
        {
            if (entry.Kept && std::memcmp(&entry.Asked, &question, sizeof(Question)) == 0)
            {
                answer = entry.Given;
                return true;
            }
        }
        return false;
    }
    void Keep(const Question& question, const Answer& answer)
    {
        m_Entries[m_Next] = Entry{question, true, answer};
        m_Next = (m_Next + 1) % Count;
    }
    // Forgets the answers `stale(question, answer)` is true of.
    template <typename Predicate>
    void Forget(Predicate stale)
    {
        for (Entry& entry : m_Entries)
        {
            if (entry.Kept && stale(entry.Asked, entry.Given))
                entry = Entry{};
        }
    }
    void Clear()
    {
        for (Entry& entry : m_Entries)
            entry = Entry{};
    }

private:
    struct Entry
    {
        Question Asked{};
        bool Kept = false;
        Answer Given{};
    };
    Entry m_Entries[Count];
    uint32_t m_Next = 0;
};

} // namespace platform
