#include "core/PriorityQueue.h"

void CPriorityQueue::Push(CQueueableObject* item)
{
    item->m_HeapIndex = static_cast<int32_t>(m_Items.size());
    m_Items.push_back(item);
    SiftUp(item);
}

CQueueableObject* CPriorityQueue::Pop()
{
    if (m_Items.empty())
        return nullptr;
    CQueueableObject* first = m_Items.front();
    first->m_HeapIndex = -1;
    CQueueableObject* last = m_Items.back();
    m_Items.pop_back();
    if (!m_Items.empty())
    {
        m_Items[0] = last;
        last->m_HeapIndex = 0;
        SiftDown(last);
    }
    return first;
}

void CPriorityQueue::Update(CQueueableObject* item)
{
    const int32_t index = item->m_HeapIndex;
    if (index < 0 || size_t(index) >= m_Items.size() || m_Items[size_t(index)] != item)
        return;
    if (index > 0 && !m_Items[size_t(index - 1) / 2]->IsBefore(*item))
        SiftUp(item);
    else
        SiftDown(item);
}

void CPriorityQueue::Clear()
{
    for (CQueueableObject* item : m_Items)
        item->m_HeapIndex = -1;
    m_Items.clear();
}

// Both sifts move a hole rather than swapping at every level: the items
// passed move one level each and the sifted item is written once, where it
// comes to rest. The order is that of swapping.
void CPriorityQueue::SiftUp(CQueueableObject* item)
{
    size_t at = size_t(item->m_HeapIndex);
    while (at > 0)
    {
        const size_t up = (at - 1) / 2;
        CQueueableObject* parent = m_Items[up];
        if (parent->IsBefore(*item))
            break;
        m_Items[at] = parent;
        parent->m_HeapIndex = int32_t(at);
        at = up;
    }
    m_Items[at] = item;
    item->m_HeapIndex = int32_t(at);
}

void CPriorityQueue::SiftDown(CQueueableObject* item)
{
    // An item stays above children of an equal key: only a child that comes
    // strictly before it passes it. Of two children, the left passes when
    // it comes before the right, else the right.
    //
    // The hole first runs down the path of passing children to a leaf (one
    // comparison a level), then the item climbs back past the path's items
    // that do not come before it: the same arrangement as stopping on the
    // way down, with about half the comparisons.
    const size_t count = m_Items.size();
    const size_t start = size_t(item->m_HeapIndex);
    size_t at = start;
    for (;;)
    {
        const size_t left = at * 2 + 1;
        if (left >= count)
            break;
        size_t next = left;
        if (left + 1 < count && !m_Items[left]->IsBefore(*m_Items[left + 1]))
            next = left + 1;
        CQueueableObject* child = m_Items[next];
        m_Items[at] = child;
        child->m_HeapIndex = int32_t(at);
        at = next;
    }
    while (at > start)
    {
        const size_t up = (at - 1) / 2;
        CQueueableObject* parent = m_Items[up];
        if (parent->IsBefore(*item))
            break;
        m_Items[at] = parent;
        parent->m_HeapIndex = int32_t(at);
        at = up;
    }
    m_Items[at] = item;
    item->m_HeapIndex = int32_t(at);
}

void CPriorityQueue::Swap(CQueueableObject* a, CQueueableObject* b)
{
    const int32_t ia = a->m_HeapIndex;
    const int32_t ib = b->m_HeapIndex;
    a->m_HeapIndex = ib;
    b->m_HeapIndex = ia;
    m_Items[size_t(ia)] = b;
    m_Items[size_t(ib)] = a;
}
