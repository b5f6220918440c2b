#pragma once

#include "core/TaskObject.h"

#include <vector>

class CSoundBank;
class CTaskManager;

// Loads the sound files of queued banks on a thread of its own, five cues
// per tick; it ends itself when the queue is empty. Its list is changed only
// while the task is locked.
class CPreloadTask : public CTaskObject
{
public:
    static constexpr int kCuesPerTick = 5;

    explicit CPreloadTask(CTaskManager* taskManager) : m_pTaskManager(taskManager) {}
    void Tick(float seconds) override;

    void AddBank(CSoundBank* bank) { m_Banks.push_back(bank); }
    void RemoveBank(CSoundBank* bank);
    void RemoveAllBanks();
    bool IsFinished() const { return m_bFinished; }
    void Finish();

private:
    CTaskManager* m_pTaskManager;
    int m_CueCursor = 0;
    std::vector<CSoundBank*> m_Banks;
    bool m_bFinished = false;
};
