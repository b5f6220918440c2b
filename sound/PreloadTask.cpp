/*
 * Warms up sound banks ahead of play by requesting the files of the front bank's cues a few at a
 * time. The loaded files stay with the bank, so the results are not used here. The cursor belongs
 * to the front bank and returns to zero whenever that bank changes.
 */
#include "sound/PreloadTask.h"

#include "core/TaskManager.h"
#include "sound/SoundBank.h"

#include <algorithm>

void CPreloadTask::Tick(float /*seconds*/)
{
    if (m_bFinished)
        return;
    if (m_Banks.empty())
    {
        Finish();
        return;
    }
    CSoundBank* bank = m_Banks.front();
    // With 12 cues the ticks cover 0-4, 5-9 and 10-11; a bank without cues is dropped in one tick.
    const int end = std::min(m_CueCursor + kCuesPerTick, bank->GetCueCount());
    for (int cue = m_CueCursor; cue < end; ++cue)
    {
        const SoundCueInfo* info = bank->GetCue(cue);
        for (size_t entry = 0; entry < info->files.size(); ++entry)
            for (const std::string& path : bank->GetResolvedFiles(cue, static_cast<int>(entry)))
                bank->GetSoundFile(path.c_str());
    }
    m_CueCursor = end;
    if (m_CueCursor >= bank->GetCueCount())
    {
        m_Banks.erase(m_Banks.begin());
        m_CueCursor = 0;
        if (m_Banks.empty())
            Finish();
    }
}

void CPreloadTask::RemoveBank(CSoundBank* bank)
{
    auto it = std::find(m_Banks.begin(), m_Banks.end(), bank);
    if (it == m_Banks.end())
        return;
    // Removing a bank further back must leave the front bank's progress alone.
    if (it == m_Banks.begin())
        m_CueCursor = 0;
    m_Banks.erase(it);
}

void CPreloadTask::RemoveAllBanks()
{
    m_Banks.clear();
    m_CueCursor = 0;
}

void CPreloadTask::Finish()
{
    if (m_bFinished)
        return;
    m_bFinished = true;
    // Ends this task's thread; the manager deletes the task afterwards.
    if (m_pTaskManager && GetTaskID() >= 0)
        m_pTaskManager->RemoveTask(GetTaskID(), false);
}
