#pragma once

#include "core/TaskObject.h"

#include <string>
#include <vector>

class CAsyncLoadCallback;
class CSourceDataSet;
class CTaskManager;

// The background task that loads a data set's queued files on a thread of
// its own. It holds the data set's lock for the whole queue, so every other
// thread's data-set call waits until the files are in.
class CAssetPreloader : public CTaskObject
{
public:
    CAssetPreloader(CSourceDataSet* dataSet, std::vector<std::string> queue,
                    CAsyncLoadCallback* callback, CTaskManager* manager);
    ~CAssetPreloader() override = default;

    void Tick(float seconds) override;

private:
    CSourceDataSet* m_pDataSet;
    CAsyncLoadCallback* m_pCallback;
    std::vector<std::string> m_Queue;
    CTaskManager* m_pManager; // removes the task when the queue is done
};
