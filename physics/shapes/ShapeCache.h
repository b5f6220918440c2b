#pragma once

#include "physics/PhysicsHooks.h"
#include "platform/DebugPrint.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

// Holds the shape caches still while it lives: every working shape bound
// during it stays bound to what it serves (its triangles stay where they
// are), and when every slot is held a cache lends an extra working shape
// instead of taking one back. Whoever keeps gathered leaves across further
// queries holds one for as long as it uses them. Pins nest; the outermost
// one lets go, returning lent shapes.
class CShapeCachePin
{
public:
    CShapeCachePin();
    ~CShapeCachePin();
    CShapeCachePin(const CShapeCachePin&) = delete;
    CShapeCachePin& operator=(const CShapeCachePin&) = delete;

    static bool IsActive();
};

// What the pin tells every cache.
class CShapeCacheBase
{
public:
    CShapeCacheBase();
    virtual ~CShapeCacheBase();
    CShapeCacheBase(const CShapeCacheBase&) = delete;
    CShapeCacheBase& operator=(const CShapeCacheBase&) = delete;

    // The outermost pin let go.
    virtual void OnPinReleased() = 0;
};

// A fixed number of working shapes lent to cached shapes on demand, least
// recently used first. Working must offer Bind(Cached*) (null unbinds) and
// GetBoundShape(); Cached must offer GetWorkingSlot and SetWorkingSlot.
// Binding a working shape to a cached one tells the one it served before
// that it lost its slot.
template <typename Working, typename Cached>
class CWorkingShapeCache : public CShapeCacheBase
{
public:
    // The cache's working shapes are each bound to first once and released,
    // so that their arrays exist; the use list holds the slots in order.
    CWorkingShapeCache(const char* className, uint32_t size, Cached* first)
        : m_pClassName(className), m_BaseSize(size)
    {
        for (uint32_t i = 0; i < size; ++i)
            AddSlot();
        if (first)
        {
            for (Slot& slot : m_Slots)
            {
                slot.m_pShape->Bind(first);
                slot.m_pShape->Bind(nullptr);
            }
        }
    }
    ~CWorkingShapeCache() override
    {
        for (Slot& slot : m_Slots)
            slot.m_pShape->Bind(nullptr);
    }

    // The working shape serving cached, bound to it now when it held none.
    Working& Acquire(Cached& cached)
    {
        const float now = GetPhysicsLevelTime();
        int32_t index = cached.GetWorkingSlot();
        if (index >= 0)
        {
            Touch(size_t(index), now);
            return *m_Slots[size_t(index)].m_pShape;
        }
        index = -1;
        for (auto it = m_UseList.rbegin(); it != m_UseList.rend(); ++it)
        {
            if (!m_Slots[size_t(*it)].m_bPinned)
            {
                index = *it;
                break;
            }
        }
        if (index < 0)
            index = int32_t(AddSlot());
        Slot& slot = m_Slots[size_t(index)];
        if (now > 10.0f && now - slot.m_LastUse < 0.033f)
        {
            ++m_Evictions;
            if (now - m_LastWarning > 0.05f)
            {
                DebugPrintf("%s: (%d hits) Warning, Dumping recently used entries, perhaps time "
                            "to grow cache!\n",
                            m_pClassName, m_Evictions);
                m_Evictions = 0;
                m_LastWarning = now;
            }
        }
        Touch(size_t(index), now);
        cached.SetWorkingSlot(index);
        slot.m_pShape->Bind(&cached);
        return *slot.m_pShape;
    }

    // The slot cached holds goes to the back of the use list, unbound.
    void Release(Cached& cached)
    {
        const int32_t index = cached.GetWorkingSlot();
        if (index < 0 || size_t(index) >= m_Slots.size())
        {
            cached.SetWorkingSlot(-1);
            return;
        }
        Slot& slot = m_Slots[size_t(index)];
        m_UseList.splice(m_UseList.end(), m_UseList, slot.m_Node);
        slot.m_LastUse = 0.0f;
        slot.m_pShape->Bind(nullptr);
        cached.SetWorkingSlot(-1);
    }

    void OnPinReleased() override
    {
        while (m_Slots.size() > m_BaseSize)
        {
            Slot& slot = m_Slots.back();
            slot.m_pShape->Bind(nullptr);
            m_UseList.erase(slot.m_Node);
            m_Slots.pop_back();
        }
        for (Slot& slot : m_Slots)
            slot.m_bPinned = false;
    }

    uint32_t GetSlotCount() const { return uint32_t(m_Slots.size()); }
    Working& GetSlot(uint32_t index) { return *m_Slots[index].m_pShape; }
    // Counted from the front of the use list (0: most recently used).
    int32_t GetUsePosition(int32_t index) const
    {
        int32_t position = 0;
        for (int32_t entry : m_UseList)
        {
            if (entry == index)
                return position;
            ++position;
        }
        return -1;
    }

private:
    struct Slot
    {
        std::unique_ptr<Working> m_pShape;
        std::list<int32_t>::iterator m_Node;
        float m_LastUse = 0.0f;
        bool m_bPinned = false;
    };

    size_t AddSlot()
    {
        const size_t index = m_Slots.size();
        m_Slots.push_back(Slot{std::make_unique<Working>(), {}, 0.0f, false});
        m_UseList.push_back(int32_t(index));
        m_Slots.back().m_Node = std::prev(m_UseList.end());
        return index;
    }

    void Touch(size_t index, float now)
    {
        Slot& slot = m_Slots[index];
        m_UseList.splice(m_UseList.begin(), m_UseList, slot.m_Node);
        slot.m_LastUse = now;
        if (CShapeCachePin::IsActive())
            slot.m_bPinned = true;
    }

    const char* m_pClassName;
    uint32_t m_BaseSize;
    std::vector<Slot> m_Slots;
    std::list<int32_t> m_UseList; // front: most recently used
    int32_t m_Evictions = 0;
    float m_LastWarning = 0.0f;
};
