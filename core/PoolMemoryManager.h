#pragma once

#include <vector>

// Attributes graphics memory to the activity that caused it through a stack
// of named memory contexts, and owns the engine's object pools. One exists;
// the world creates it first in its set-up.
class CPoolMemoryManager
{
public:
    static constexpr int kContextCount = 20;
    static constexpr int kContextSound = 15;
    static constexpr int kContextMisc = 18;

    CPoolMemoryManager();
    ~CPoolMemoryManager();
    CPoolMemoryManager(const CPoolMemoryManager&) = delete;
    CPoolMemoryManager& operator=(const CPoolMemoryManager&) = delete;

    static CPoolMemoryManager* Get();

    void PushContext(int index);
    // Pops the top; the stack never runs empty (context 0 stays at the bottom).
    void PopContext();
    void SwitchContext(int index);
    int GetCurrentContext() const { return m_Contexts.back(); }
    // The context's eleven-character display name, null for other indices.
    static const char* GetContextName(int index);
    void Reset();

private:
    std::vector<int> m_Contexts;
};
