#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

// What a pool needs to know of the objects it hands out.
class CBlockTraits
{
public:
    virtual ~CBlockTraits() = default;
    // Bytes per object.
    virtual size_t GetSize() = 0;
    // Called on every object handed out.
    virtual void Construct(void* object) = 0;
    // Text naming the objects in messages.
    virtual const char* GetName() = 0;
};

// The readable form of a run-time type name: "class " and the class name.
std::string DescribeTypeName(const std::type_info& type);

// Traits of class T: its size, no construction (the caller places the
// object), and its run-time type name.
template <class T>
class TClassTraits : public CBlockTraits
{
public:
    TClassTraits() : m_Name(DescribeTypeName(typeid(T))) {}
    size_t GetSize() override { return sizeof(T); }
    void Construct(void* /*object*/) override {}
    const char* GetName() override { return m_Name.c_str(); }

private:
    std::string m_Name;
};

// Fixed-size objects handed out from a free list over large blocks: objects
// made and dropped at a high rate cost no heap call except when the pool
// grows. The first word of every free object links to the next free one.
class CMemoryPool
{
public:
    // Owns traits. A grow count of 0 keeps the pool at its initial size;
    // blocks are charged to memory context `context`.
    CMemoryPool(CBlockTraits* traits, int32_t initialCount, int32_t growCount, int32_t context);
    ~CMemoryPool();
    CMemoryPool(const CMemoryPool&) = delete;
    CMemoryPool& operator=(const CMemoryPool&) = delete;

    // An object's memory, or null when the pool cannot grow.
    void* Alloc();
    // Gives an object back; no destructor runs.
    void Free(void* object);
    // Drops every block but the first once nothing is in use.
    void ClearToInitialSize();

    int32_t GetInUseCount() const { return m_InUse; }
    int32_t GetCapacity() const { return m_Capacity; }
    int32_t GetHighWater() const { return m_HighWater; }
    size_t GetBlockCount() const { return m_Blocks.size(); }
    CBlockTraits* GetTraits() const { return m_pTraits; }

private:
    // Links n new objects into a chain ending in tail; answers its head.
    void* AllocBlock(int32_t count, void* tail);
    void FreeBlock(void* block, int32_t count);
    // Objects in block number `block`.
    int32_t BlockCount(size_t block) const;
    // Bytes between objects: the object's size, room for the link, aligned.
    size_t GetStride() const;
    void LinkFree(void* object, void* next);

    int32_t m_InitialCount;
    int32_t m_GrowCount;
    int32_t m_Context;
    CBlockTraits* m_pTraits;
    int32_t m_HighWater = 0;
    int32_t m_InUse = 0;
    int32_t m_Capacity = 0;
    void* m_pFreeList = nullptr;
    std::vector<void*> m_Blocks;
};

// Attributes graphics memory to the activity that caused it through a stack
// of named memory contexts, and owns the engine's object pools. One exists;
// the world creates it first in its set-up.
class CPoolMemoryManager
{
public:
    static constexpr int kContextCount = 20;
    static constexpr int kKindCount = 3;
    static constexpr int kContextMiscGraphics = 4;
    static constexpr int kContextMiscObjects = 12;
    static constexpr int kContextFont = 14;
    static constexpr int kContextSound = 15;
    static constexpr int kContextMisc = 18;
    static constexpr int kContextTotal = 19;

    // Graphics memory now present: vertex data, textures, display buffers.
    using SampleFunction = void (*)(int32_t sample[kKindCount]);

    CPoolMemoryManager();
    ~CPoolMemoryManager();
    CPoolMemoryManager(const CPoolMemoryManager&) = delete;
    CPoolMemoryManager& operator=(const CPoolMemoryManager&) = delete;

    static CPoolMemoryManager* Get();

    // Each change of the stack first charges what graphics memory did since
    // the last change to the context on top.
    void PushContext(int index);
    // Pops the top; the stack never runs empty (context 0 stays at the bottom).
    void PopContext();
    void SwitchContext(int index);
    int GetCurrentContext() const { return m_Contexts.back(); }
    // The context's three counters (by memory kind); for the current top
    // brought up to date first, for 19 the last measured totals. Null for
    // indices outside the table.
    const int32_t* GetContextCounters(int index);
    // The context's eleven-character display name, null for other indices.
    static const char* GetContextName(int index);
    // Zeroes the counters (everything present belongs to context 0), empties
    // the stack and clears every pool to its initial size.
    void Reset();

    // Stores (and owns) a pool under its number; a former one there goes.
    void SetPool(int number, CMemoryPool* pool);
    CMemoryPool* GetPool(int number) const;

    // Where samples come from; null restores the rasterizer's counters.
    static void SetSampleFunction(SampleFunction function);
    // The rasterizer's secondary counters (vertex data, index data, textures,
    // display buffers), or null without a rasterizer. The world installs it
    // while it has a render context; samples are zero without one.
    using StatsSource = const uint32_t* (*)();
    static void SetRasterizerStatsSource(StatsSource source);

private:
    void ChargeTop();
    static void TakeSample(int32_t sample[kKindCount]);

    int32_t m_Counters[kContextCount][kKindCount] = {};
    std::vector<int> m_Contexts;
    int32_t m_LastSample[kKindCount] = {};
    std::vector<CMemoryPool*> m_Pools;
};

// "Vertex Data", "Texture Memory", "Display Buffer Memory"; "Undefined"
// for other kinds.
const char* GetMemoryKindName(int kind);

// Charges what graphics memory does while it lives to a context pushed on
// the manager's stack, and pops it again; nothing while no manager exists.
class CMemoryContextScope
{
public:
    explicit CMemoryContextScope(int context);
    ~CMemoryContextScope();
    CMemoryContextScope(const CMemoryContextScope&) = delete;
    CMemoryContextScope& operator=(const CMemoryContextScope&) = delete;

private:
    CPoolMemoryManager* m_pManager;
};
