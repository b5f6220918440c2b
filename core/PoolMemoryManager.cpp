/*
 * Hands out fixed-size objects from larger blocks and charges changes in sampled memory figures to
 * a stack of contexts. A pool chains its free slots through their first word: Alloc pops one and
 * Free pushes it back, while blocks return to the heap only when the pool is cleared or destroyed.
 * Around each block request the pool pushes its own context on the global manager, so a change
 * seen meanwhile is charged there. The first manager constructed becomes the global one, and it
 * owns the pools registered with it.
 */
#include "core/PoolMemoryManager.h"

#include "platform/DebugPrint.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#define TESSARO_POOL_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSARO_POOL_POISON 1
#endif
#endif

#if defined(TESSARO_POOL_POISON)
#include <sanitizer/asan_interface.h>
// Under AddressSanitizer a free slot is marked unreadable, so touching an object after Free is
// reported even though its block is still allocated.
#define POOL_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define POOL_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define POOL_POISON(address, size) ((void)(address), (void)(size))
#define POOL_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace
{
CPoolMemoryManager* g_pPoolMemoryManager = nullptr;
CPoolMemoryManager::SampleFunction g_SampleFunction = nullptr;
CPoolMemoryManager::StatsSource g_StatsSource = nullptr;

const char* const kContextNames[CPoolMemoryManager::kContextCount] = {
    "Default    ", "Terrain    ", "Patch      ", "Physics_T  ", "MiscGraphcs",
    "Background ", "Foreground ", "Characters ", "Structures ", "AnimSource ",
    "Ground     ", "Physics_B  ", "MiscObjects", "UI         ", "Font       ",
    "Sound      ", "AI         ", "Logic      ", "Misc       ", "TOTAL      "};

// Objects are placed in pool memory, so every one starts where any type
// may start.
constexpr size_t kObjectAlignment = alignof(std::max_align_t);
// An object of a cache line or more starts on a line: a tick that reads the
// first two lines of each of many (an animation operation's step) then
// touches two lines of each, not three.
constexpr size_t kCacheLine = 64;

size_t ObjectAlignment(size_t size)
{
    return size >= kCacheLine ? kCacheLine : kObjectAlignment;
}
} // namespace

std::string DescribeTypeName(const std::type_info& type)
{
    int status = 0;
    // The demangled name comes from malloc, so it is released with free; if demangling fails, the
    // raw type name is used.
    std::unique_ptr<char, void (*)(void*)> readable(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return std::string("class ") + (status == 0 && readable ? readable.get() : type.name());
}

const char* GetMemoryKindName(int kind)
{
    switch (kind)
    {
    case 0:
        return "Vertex Data";
    case 1:
        return "Texture Memory";
    case 2:
        return "Display Buffer Memory";
    default:
        return "Undefined";
    }
}

// ---------------------------------------------------------------------------
// CMemoryPool

CMemoryPool::CMemoryPool(CBlockTraits* traits, int32_t initialCount, int32_t growCount,
                         int32_t context)
    : m_InitialCount(initialCount > 0 ? initialCount : 0),
      m_GrowCount(growCount > 0 ? growCount : 0), m_Context(context), m_pTraits(traits)
{
    if (m_InitialCount)
        m_pFreeList = AllocBlock(m_InitialCount, nullptr);
}

CMemoryPool::~CMemoryPool()
{
    // Leftover objects are only reported: their blocks are freed below and no destructor runs for
    // them.
    if (m_InUse)
        DebugPrintf("CPoolMemoryManager: %d objects still allocated in pool %s!", m_InUse,
                    m_pTraits->GetName());
    for (size_t b = 0; b < m_Blocks.size(); ++b)
        FreeBlock(m_Blocks[b], BlockCount(b));
    m_Blocks.clear();
    // The traits go last, since freeing a block still asks them for the object size.
    delete m_pTraits;
}

int32_t CMemoryPool::BlockCount(size_t block) const
{
    // Only block 0 can have the initial size. With 100 initial and 20 to grow, the blocks hold
    // 100, 20, 20; with 0 initial, all hold 20.
    return block == 0 && m_InitialCount ? m_InitialCount : m_GrowCount;
}

size_t CMemoryPool::GetStride() const
{
    size_t size = m_pTraits->GetSize();
    // A free slot must have room for the link pointer.
    if (size < sizeof(void*))
        size = sizeof(void*);
    const size_t alignment = ObjectAlignment(size);
    // Rounds up to the alignment, so every slot in a block is aligned if the first is: 100 bytes
    // align to 64 and take 128.
    return (size + alignment - 1) / alignment * alignment;
}

void CMemoryPool::LinkFree(void* object, void* next)
{
    // While free only the link word may be touched.
    POOL_UNPOISON(object, GetStride());
    *static_cast<void**>(object) = next;
    POOL_POISON(static_cast<uint8_t*>(object) + sizeof(void*), GetStride() - sizeof(void*));
}

void* CMemoryPool::AllocBlock(int32_t count, void* tail)
{
    const size_t stride = GetStride();
    const size_t bytes = size_t(count) * stride;
    CPoolMemoryManager* manager = CPoolMemoryManager::Get();
    if (manager)
        manager->PushContext(m_Context);
    // aligned_alloc wants a size that is a multiple of the alignment, which the rounded stride
    // ensures.
    void* block = std::aligned_alloc(ObjectAlignment(stride), bytes);
    if (manager)
        manager->PopContext();
    if (!block)
    {
        DebugPrintf("CPoolMemoryManager: No Memory for block of %d %s, total size %d bytes!\n",
                    count, m_pTraits->GetName(), int32_t(bytes));
        return nullptr;
    }
    uint8_t* bytesOut = static_cast<uint8_t*>(block);
    // Slots are chained in address order, so a fresh block is handed out front to back, and the
    // last slot links to the tail.
    for (int32_t i = 0; i < count; ++i)
        LinkFree(bytesOut + size_t(i) * stride,
                 i + 1 < count ? bytesOut + size_t(i + 1) * stride : tail);
    m_Blocks.push_back(block);
    m_Capacity += count;
    return block;
}

void CMemoryPool::FreeBlock(void* block, int32_t count)
{
    CPoolMemoryManager* manager = CPoolMemoryManager::Get();
    if (manager)
        manager->PushContext(m_Context);
    // Free slots are still poisoned, and the heap may give this memory to other code.
    POOL_UNPOISON(block, size_t(count) * GetStride());
    std::free(block);
    if (manager)
        manager->PopContext();
}

void* CMemoryPool::Alloc()
{
    if (!m_pFreeList)
    {
        // A grow count of 0 makes a fixed pool that returns null once its slots are used up.
        if (!m_GrowCount)
            return nullptr;
        m_pFreeList = AllocBlock(m_GrowCount, nullptr);
        if (!m_pFreeList)
            return nullptr;
    }
    void* object = m_pFreeList;
    POOL_UNPOISON(object, GetStride());
    // The link has to be read before Construct runs, as the new object takes over the same bytes.
    m_pFreeList = *static_cast<void**>(object);
    ++m_InUse;
    if (m_InUse > m_HighWater)
        m_HighWater = m_InUse;
    m_pTraits->Construct(object);
    return object;
}

void CMemoryPool::Free(void* object)
{
    if (!object)
        return;
    // The object must come from this pool and be freed once. Its first word is overwritten here,
    // and its slot is the next one Alloc returns.
    LinkFree(object, m_pFreeList);
    m_pFreeList = object;
    --m_InUse;
}

void CMemoryPool::ClearToInitialSize()
{
    // With objects in use nothing is released, since they may lie in the blocks that would go.
    if (m_InUse)
    {
        DebugPrintf("CPoolMemoryManager: %d objects still allocated in pool %s!", m_InUse,
                    m_pTraits->GetName());
        return;
    }
    DebugPrintf("CPoolMemoryManager: clearing pool %s to initial size %d after max size of %d!",
                m_pTraits->GetName(), m_InitialCount, m_HighWater);
    // The first block stays only when it is the initial one.
    const size_t keep = m_InitialCount ? 1 : 0;
    while (m_Blocks.size() > keep)
    {
        FreeBlock(m_Blocks.back(), BlockCount(m_Blocks.size() - 1));
        m_Blocks.pop_back();
        // Every block dropped here is a grown one, because an initial block is kept.
        m_Capacity -= m_GrowCount;
    }
    m_HighWater = 0;
    m_pFreeList = nullptr;
    if (keep)
    {
        uint8_t* first = static_cast<uint8_t*>(m_Blocks.front());
        const size_t stride = GetStride();
        // The old free list may run through blocks just freed, so the chain is rebuilt over the
        // initial block alone.
        for (int32_t i = 0; i < m_InitialCount; ++i)
            LinkFree(first + size_t(i) * stride,
                     i + 1 < m_InitialCount ? first + size_t(i + 1) * stride : nullptr);
        m_pFreeList = first;
    }
}

// ---------------------------------------------------------------------------
// CPoolMemoryManager

CPoolMemoryManager::CPoolMemoryManager()
{
    // The context stack needs its bottom entry before pools can reach this manager through Get.
    Reset();
    if (!g_pPoolMemoryManager)
        g_pPoolMemoryManager = this;
}

CPoolMemoryManager::~CPoolMemoryManager()
{
    // The pools' blocks are freed under their contexts, so the manager
    // stays reachable until they are gone.
    for (CMemoryPool*& pool : m_Pools)
    {
        delete pool;
        pool = nullptr;
    }
    m_Pools.clear();
    if (g_pPoolMemoryManager == this)
        g_pPoolMemoryManager = nullptr;
}

CPoolMemoryManager* CPoolMemoryManager::Get()
{
    return g_pPoolMemoryManager;
}

void CPoolMemoryManager::SetSampleFunction(SampleFunction function)
{
    g_SampleFunction = function;
}

void CPoolMemoryManager::SetRasterizerStatsSource(StatsSource source)
{
    g_StatsSource = source;
}

void CPoolMemoryManager::TakeSample(int32_t sample[kKindCount])
{
    for (int k = 0; k < kKindCount; ++k)
        sample[k] = 0;
    // A sample function takes precedence over the statistics source; with neither, the sample
    // stays all 0.
    if (g_SampleFunction)
    {
        g_SampleFunction(sample);
        return;
    }
    const uint32_t* stats = g_StatsSource ? g_StatsSource() : nullptr;
    if (!stats)
        return;
    sample[0] = int32_t(stats[0] + stats[1]);
    sample[1] = int32_t(stats[2]);
    sample[2] = int32_t(stats[3]);
}

void CPoolMemoryManager::ChargeTop()
{
    int32_t sample[kKindCount];
    TakeSample(sample);
    int32_t* top = m_Counters[m_Contexts.back()];
    for (int k = 0; k < kKindCount; ++k)
    {
        // Only the change since the last sample is charged: from 1000 to 1500 the top context
        // gains 500. As Reset starts context 0 at the sampled value, the counters of all contexts
        // add up to m_LastSample for each kind.
        top[k] += sample[k] - m_LastSample[k];
        m_LastSample[k] = sample[k];
    }
}

// Contexts outside the table are kept as 0, so every charge has a place.
static int ValidContext(int index)
{
    return index >= 0 && index < CPoolMemoryManager::kContextCount ? index : 0;
}

void CPoolMemoryManager::PushContext(int index)
{
    // Charging comes before the stack changes, so what happened until now counts for the outer
    // context and not for the new one.
    ChargeTop();
    m_Contexts.push_back(ValidContext(index));
}

void CPoolMemoryManager::PopContext()
{
    ChargeTop();
    m_Contexts.pop_back();
    // The stack is never left empty, because ChargeTop and SwitchContext use its last entry
    // unchecked.
    if (m_Contexts.empty())
        m_Contexts.push_back(0);
}

void CPoolMemoryManager::SwitchContext(int index)
{
    ChargeTop();
    m_Contexts.back() = ValidContext(index);
}

const int32_t* CPoolMemoryManager::GetContextCounters(int index)
{
    // The total is the last sample taken, not a fresh one.
    if (index == kContextTotal)
        return m_LastSample;
    if (index < 0 || index >= kContextCount)
        return nullptr;
    // The current context has changes not yet charged; the others were settled when they left the
    // top.
    if (index == m_Contexts.back())
        ChargeTop();
    return m_Counters[index];
}

CMemoryContextScope::CMemoryContextScope(int context) : m_pManager(CPoolMemoryManager::Get())
{
    if (m_pManager)
        m_pManager->PushContext(context);
}

CMemoryContextScope::~CMemoryContextScope()
{
    // A manager that went meanwhile (with its world) has no stack to pop.
    if (m_pManager && m_pManager == CPoolMemoryManager::Get())
        m_pManager->PopContext();
}

const char* CPoolMemoryManager::GetContextName(int index)
{
    return index >= 0 && index < kContextCount ? kContextNames[index] : nullptr;
}

void CPoolMemoryManager::Reset()
{
    for (auto& counters : m_Counters)
        for (int32_t& counter : counters)
            counter = 0;
    m_Contexts.assign(1, 0);
    TakeSample(m_LastSample);
    for (int k = 0; k < kKindCount; ++k)
        m_Counters[0][k] = m_LastSample[k];
    // Clearing comes after the stack and the sample are set up, since freeing blocks pushes
    // contexts and charges them. A pool with objects in use keeps its blocks.
    for (CMemoryPool* pool : m_Pools)
        if (pool)
            pool->ClearToInitialSize();
}

void CPoolMemoryManager::SetPool(int number, CMemoryPool* pool)
{
    // The manager takes ownership even when the number is invalid, so the pool is deleted here and
    // the caller must not use it again.
    if (number < 0)
    {
        delete pool;
        return;
    }
    if (size_t(number) >= m_Pools.size())
        m_Pools.resize(size_t(number) + 1, nullptr);
    // Registering the same pool again must not delete it; a different one replaces and destroys
    // the old pool.
    if (m_Pools[size_t(number)] != pool)
        delete m_Pools[size_t(number)];
    m_Pools[size_t(number)] = pool;
}

CMemoryPool* CPoolMemoryManager::GetPool(int number) const
{
    return number >= 0 && size_t(number) < m_Pools.size() ? m_Pools[size_t(number)] : nullptr;
}
