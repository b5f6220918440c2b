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

void CPriorityQueue::SiftUp(CQueueableObject* item)
{
    while (item->m_HeapIndex > 0)
    {
        CQueueableObject* parent = m_Items[size_t(item->m_HeapIndex - 1) / 2];
        if (parent->IsBefore(*item))
            return;
        Swap(parent, item);
    }
}

void CPriorityQueue::SiftDown(CQueueableObject* item)
{
    // An item stays above children of an equal key: only a child that comes
    // strictly before it passes it.
    for (;;)
    {
        const size_t left = size_t(item->m_HeapIndex) * 2 + 1;
        const size_t right = left + 1;
        if (right < m_Items.size())
        {
            CQueueableObject* l = m_Items[left];
            CQueueableObject* r = m_Items[right];
            if (!l->IsBefore(*item) && !r->IsBefore(*item))
                return;
            Swap(item, l->IsBefore(*r) ? l : r);
        }
        else if (left < m_Items.size())
        {
            CQueueableObject* l = m_Items[left];
            if (!l->IsBefore(*item))
                return;
            Swap(item, l);
        }
        else
        {
            return;
        }
    }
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
