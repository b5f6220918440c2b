#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// An item of a CPriorityQueue: it knows its own place in the heap, so that
// its key can change while it is queued.
class CQueueableObject
{
public:
    CQueueableObject() = default;
    virtual ~CQueueableObject() = default;

    // True when this item must leave the queue before the other.
    virtual bool IsBefore(const CQueueableObject& other) const = 0;

    // The item's heap position, -1 when not queued.
    int32_t m_HeapIndex = -1;
};

// A binary min-heap of queueable items: the item at position i has heap
// index i and its children lie at 2i+1 and 2i+2. Every operation is
// logarithmic; an item is found through its stored index, never by search.
// Of equal keys, an item sifted up passes its parent, while an item sifted
// down stays above its children. The queue does not own its items.
class CPriorityQueue
{
public:
    void Push(CQueueableObject* item);
    // The first item, taken out (index -1); null when empty.
    CQueueableObject* Pop();
    CQueueableObject* Top() const { return m_Items.empty() ? nullptr : m_Items.front(); }
    // Restores the order after the item's key changed.
    void Update(CQueueableObject* item);
    // Every queued item gets index -1.
    void Clear();
    bool IsEmpty() const { return m_Items.empty(); }
    size_t GetSize() const { return m_Items.size(); }
    CQueueableObject* GetItem(size_t position) const { return m_Items[position]; }

private:
    void SiftUp(CQueueableObject* item);
    void SiftDown(CQueueableObject* item);
    void Swap(CQueueableObject* a, CQueueableObject* b);

    std::vector<CQueueableObject*> m_Items;
};
