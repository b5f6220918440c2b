#include "core/PoolMemoryManager.h"

namespace
{
CPoolMemoryManager* g_pPoolMemoryManager = nullptr;

const char* const kContextNames[CPoolMemoryManager::kContextCount] = {
    "Default    ", "Terrain    ", "Patch      ", "Physics_T  ", "MiscGraphcs",
    "Background ", "Foreground ", "Characters ", "Structures ", "AnimSource ",
    "Ground     ", "Physics_B  ", "MiscObjects", "UI         ", "Font       ",
    "Sound      ", "AI         ", "Logic      ", "Misc       ", "TOTAL      "};
} // namespace

CPoolMemoryManager::CPoolMemoryManager()
{
    Reset();
    if (!g_pPoolMemoryManager)
        g_pPoolMemoryManager = this;
}

CPoolMemoryManager::~CPoolMemoryManager()
{
    if (g_pPoolMemoryManager == this)
        g_pPoolMemoryManager = nullptr;
}

CPoolMemoryManager* CPoolMemoryManager::Get()
{
    return g_pPoolMemoryManager;
}

void CPoolMemoryManager::PushContext(int index)
{
    m_Contexts.push_back(index);
}

void CPoolMemoryManager::PopContext()
{
    m_Contexts.pop_back();
    if (m_Contexts.empty())
        m_Contexts.push_back(0);
}

void CPoolMemoryManager::SwitchContext(int index)
{
    m_Contexts.back() = index;
}

const char* CPoolMemoryManager::GetContextName(int index)
{
    return index >= 0 && index < kContextCount ? kContextNames[index] : nullptr;
}

void CPoolMemoryManager::Reset()
{
    m_Contexts.assign(1, 0);
}
