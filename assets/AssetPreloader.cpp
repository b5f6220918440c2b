#include "assets/AssetPreloader.h"

#include "assets/DataSetLock.h"
#include "assets/SourceDataSet.h"
#include "core/TaskManager.h"
#include "core/ThreadLockFactory.h"
#include "platform/DebugPrint.h"

#include <chrono>
#include <strings.h>
#include <thread>
#include <utility>

CAssetPreloader::CAssetPreloader(CSourceDataSet* dataSet, std::vector<std::string> queue,
                                 CAsyncLoadCallback* callback, CTaskManager* manager)
    : m_pDataSet(dataSet), m_pCallback(callback), m_Queue(std::move(queue)), m_pManager(manager)
{
}

void CAssetPreloader::Tick(float /*seconds*/)
{
    if (IsRemoved())
        return;
    m_pDataSet->RunPreload(m_Queue, m_pCallback);
    // Ends the task: its thread leaves its loop and deletes it. The data set
    // may be gone once its lock was released, so only the manager is used.
    if (m_pManager)
        m_pManager->RemoveTask(GetTaskID(), false);
}

void CSourceDataSet::RunPreload(const std::vector<std::string>& names, CAsyncLoadCallback* callback)
{
    if (m_pLock)
        m_pLock->Lock(true);
    m_bPreloadStarted.store(true);
    for (const std::string& name : names)
    {
        DebugPrintf("CSourceDataSet::CAssetPreloader -- Preloading %s...\n", name.c_str());
        const size_t dot = name.rfind('.');
        const char* extension = dot == std::string::npos ? "" : name.c_str() + dot + 1;
        if (strcasecmp(extension, "omb") == 0)
            LoadObjectSet(name.c_str(), nullptr, false);
        else if (strcasecmp(extension, "mob") == 0)
            LoadMobfile(name.c_str(), 0);
        else
            GetObjectByName(name.c_str());
    }
    if (callback)
        callback->OnAsyncLoadDone();
    if (m_pLock)
        m_pLock->Unlock();
    DebugPrintf("CSourceDataSet::CAssetPreloader...Done.\n");
}

void CSourceDataSet::BeginAsyncLoading(CAsyncLoadCallback* callback, float priority)
{
    CTaskManager* manager = m_pTaskManager;
    if (!manager)
        manager = GetCurrentTaskManager();

    std::vector<std::string> queue;
    {
        CDataSetLock lock(m_pLock.get());
        if (m_PreloadTaskID != -1 && manager && manager->IsTaskActive(m_PreloadTaskID))
            return;
        if (m_AsyncQueue.empty())
            return;
        queue.swap(m_AsyncQueue);
        DebugPrintf("CSourceDataSet::BeginAsyncLoading...\n");
        if (!manager || !m_pLock)
        {
            // Without a task manager or a lock there is no safe background
            // load: the queue is loaded here and now.
            DebugPrintf("CSourceDataSet: no background loading here; loading the queue now\n");
            RunPreload(queue, callback);
            return;
        }
        m_bPreloadStarted.store(false);
    }
    const bool heldHere = IsLocked();
    m_PreloadTaskID = manager->AddTask(
        std::make_unique<CAssetPreloader>(this, std::move(queue), callback, manager), false, true,
        priority);
    if (m_PreloadTaskID == -1)
    {
        DebugPrintf("CSourceDataSet: the preloader could not be started\n");
        return;
    }
    if (heldHere)
        return;
    // Until the preloader holds the lock, a call from here could slip in
    // before the load; from then on every call waits for it.
    while (!m_bPreloadStarted.load() && manager->IsTaskActive(m_PreloadTaskID))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
