// The manager's banks: loading, unloading, preloading and cue queries.
#include "assets/ParamManager.h"
#include "core/Files.h"
#include "core/TaskManager.h"
#include "platform/Audio.h"
#include "platform/DebugPrint.h"
#include "sound/PreloadTask.h"
#include "sound/SoundBank.h"
#include "sound/SoundBankDefs.h"
#include "sound/SoundManDX8.h"

#include <strings.h>

namespace
{
// One below normal: preloading yields to the game.
constexpr float kPreloadPriority = 0.32f;
} // namespace

// Null stands for an index out of range as well as for a slot whose bank was unloaded.
CSoundBank* CSoundManDX8::GetBank(int index) const
{
    return index >= 0 && index < GetBankSlotCount() ? m_Banks[static_cast<size_t>(index)].get()
                                                    : nullptr;
}

// Splits the id into bank and cue: 131077 is 0x20005, so bank 2, cue 5. It takes no lock itself,
// because callers such as IsCueLooping already hold the shared one and a std::shared_mutex must
// not be locked twice by the same thread.
const SoundCueInfo* CSoundManDX8::GetCueInfo(int32_t cue) const
{
    if (cue < 0)
        return nullptr;
    const CSoundBank* bank = GetBank(cue >> 16);
    return bank ? bank->GetCue(cue & 0xFFFF) : nullptr;
}

void CSoundManDX8::LoadBanks(const char* bankName, bool preload)
{
    if (!bankName)
    {
        std::vector<std::string> paths;
        ListFilesSorted("data/sounds", "*.ini", paths, false);
        for (const std::string& path : paths)
        {
            // Cuts the four characters of ".ini", so "data/sounds/Default.ini" leads to a call
            // with "Default".
            const std::string stem = path.substr(0, path.size() - 4);
            LoadBanks(GetFileNameFromPath(stem.c_str()), preload);
        }
        return;
    }
    // A bank already held under this name, in any letter case, is neither read again nor queued
    // for preloading.
    for (const auto& bank : m_Banks)
        if (bank && strcasecmp(bank->GetName().c_str(), bankName) == 0)
            return;

    const std::string path = std::string("data/sounds/") + bankName + ".ini";
    uint32_t size = 0;
    uint8_t* text = LoadFile(path.c_str(), &size);
    if (!text)
        return;
    CParamManager* params = GetParams();
    auto bank = std::make_unique<CSoundBank>(path.c_str(), bankName);
    const bool parsed = params && bank->Parse(*params, RegisterSoundBankTypes(*params),
                                              reinterpret_cast<const char*>(text));
    // The text is released whether or not parsing succeeded, before the early return below.
    FreeFileBuffer(text);
    if (!parsed)
        return;

    if (preload)
    {
        CTaskManager* tasks = GetTasks();
        // GetTask hands the task over locked, so every path that gets one has to call UnlockTask.
        auto* task = tasks && m_PreloadTaskID >= 0
                         ? static_cast<CPreloadTask*>(tasks->GetTask(m_PreloadTaskID))
                         : nullptr;
        // A task that has finished is about to end; a new one takes over.
        if (task && task->IsFinished())
        {
            task->UnlockTask();
            task = nullptr;
        }
        if (task)
        {
            // The task keeps a plain pointer while the bank is still owned by this function.
            // Moving the unique_ptr into its slot below does not change the bank's address, so the
            // pointer stays good until UnloadBank takes it out of the queue.
            task->AddBank(bank.get());
            task->UnlockTask();
        }
        else if (tasks)
        {
            auto fresh = std::make_unique<CPreloadTask>(tasks);
            fresh->AddBank(bank.get());
            m_PreloadTaskID = tasks->AddTask(std::move(fresh), true, true, kPreloadPriority);
        }
    }

    // Reading and parsing are done by now, so cue queries wait only while the slot is filled. An
    // empty slot is reused before the list grows; the other banks keep their index, and with it
    // their cue ids.
    std::unique_lock<std::shared_mutex> guard(m_BankListLock);
    for (auto& slot : m_Banks)
        if (!slot)
        {
            slot = std::move(bank);
            return;
        }
    m_Banks.push_back(std::move(bank));
}

void CSoundManDX8::UnloadBank(const char* bankName)
{
    CTaskManager* tasks = GetTasks();
    auto* task = tasks && m_PreloadTaskID >= 0
                     ? static_cast<CPreloadTask*>(tasks->GetTask(m_PreloadTaskID))
                     : nullptr;
    if (!bankName)
    {
        // The queue is emptied while the task is locked, so its thread can
        // never reach a bank destroyed below.
        if (task)
        {
            task->RemoveAllBanks();
            task->Finish();
            task->UnlockTask();
        }
        // With no task on record, the next preload starts a fresh one.
        m_PreloadTaskID = -1;
        StopAllSounds();
        std::unique_lock<std::shared_mutex> guard(m_BankListLock);
        m_Banks.clear();
        return;
    }
    std::unique_ptr<CSoundBank>* found = nullptr;
    for (auto& slot : m_Banks)
        if (slot && strcasecmp(slot->GetName().c_str(), bankName) == 0)
        {
            found = &slot;
            break;
        }
    // The bank leaves the preload queue before it is destroyed below, or the task would be left
    // with a dangling pointer.
    if (found && task)
        task->RemoveBank(found->get());
    if (task)
        task->UnlockTask();
    if (!found)
        return;
    std::unique_lock<std::shared_mutex> guard(m_BankListLock);
    // Empties the slot but does not erase it: erasing would shift later banks down and change
    // their cue ids. Destroying the bank also destroys its sound files, and with them the sounds
    // still playing from those files.
    found->reset();
}

void CSoundManDX8::ReloadBanks()
{
    StopAllSounds();
    // The names are copied out because unloading destroys the banks that hold them. Loading then
    // fills the list from index 0, so empty slots vanish and ids kept from before may no longer
    // match: a bank in slot 2 moves to 1 if slot 1 was empty, and its cue 5 goes from 131077 to
    // 65541.
    std::vector<std::string> names;
    GetBankNames(names);
    UnloadBank(nullptr);
    for (const std::string& name : names)
        LoadBanks(name.c_str(), true);
}

// Appends to the vector without clearing it, in slot order.
void CSoundManDX8::GetBankNames(std::vector<std::string>& names)
{
    for (const auto& bank : m_Banks)
        if (bank)
            names.push_back(bank->GetName());
}

void CSoundManDX8::ListBankCues(std::vector<int32_t>& cues, const char* bankName)
{
    for (size_t b = 0; b < m_Banks.size(); ++b)
    {
        const CSoundBank* bank = m_Banks[b].get();
        if (!bank || (bankName && strcasecmp(bank->GetName().c_str(), bankName) != 0))
            continue;
        // Cue ids of one bank are consecutive, starting at the bank index times 65536. A null bank
        // name lists the cues of all banks.
        for (int c = 0; c < bank->GetCueCount(); ++c)
            cues.push_back(static_cast<int32_t>(b << 16) + c);
    }
}

const char* CSoundManDX8::GetCueBankName(int32_t cue)
{
    const CSoundBank* bank = cue < 0 ? nullptr : GetBank(cue >> 16);
    return bank ? bank->GetName().c_str() : nullptr;
}

// The pointer belongs to the bank and ends with it; copy the name if it has to outlast an unload.
const char* CSoundManDX8::GetCueName(int32_t cue)
{
    const SoundCueInfo* info = GetCueInfo(cue);
    return info ? info->name.c_str() : nullptr;
}

int32_t CSoundManDX8::FindCue(const char* name)
{
    if (!name)
        return -1;
    std::shared_lock<std::shared_mutex> guard(m_BankListLock);
    // Lower slots win when two banks hold the same name. The limit of 0x8000 keeps the shifted
    // index out of the sign bit, since a negative id means no cue.
    for (size_t b = 0; b < m_Banks.size() && b < 0x8000; ++b)
    {
        if (!m_Banks[b])
            continue;
        const int index = m_Banks[b]->FindCue(name);
        if (index >= 0)
            return static_cast<int32_t>(b << 16) + index;
    }
    return -1;
}

bool CSoundManDX8::IsCueLooping(int32_t cue)
{
    std::shared_lock<std::shared_mutex> guard(m_BankListLock);
    const SoundCueInfo* info = GetCueInfo(cue);
    return info && info->looping;
}

bool CSoundManDX8::IsCue3D(int32_t cue)
{
    std::shared_lock<std::shared_mutex> guard(m_BankListLock);
    const SoundCueInfo* info = GetCueInfo(cue);
    return info && info->is3D;
}

float CSoundManDX8::GetCueRange(int32_t cue)
{
    std::shared_lock<std::shared_mutex> guard(m_BankListLock);
    const SoundCueInfo* info = GetCueInfo(cue);
    return info ? info->maxRange : 0.0f;
}

// An unknown cue gives 0, which is also the number of "Effects", so the result alone does not show
// that the cue exists.
int CSoundManDX8::GetCueCategory(int32_t cue)
{
    const SoundCueInfo* info = GetCueInfo(cue);
    return info ? info->category : 0;
}

int32_t CSoundManDX8::GetCueLayerID(int32_t cue)
{
    const SoundCueInfo* info = GetCueInfo(cue);
    return info ? info->layerID : -1;
}
