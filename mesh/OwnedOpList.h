#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class CXFormControlOp;

// The operations a node owns, in order. Nearly every node owns one or none,
// so the first is kept inside the list itself: a tick that steps the
// operations of many nodes finds each node's without reading other memory.
class COwnedOpList
{
public:
    using Op = CXFormControlOp*;

    COwnedOpList() = default;
    COwnedOpList(const COwnedOpList&) = delete;
    COwnedOpList& operator=(const COwnedOpList&) = delete;
    ~COwnedOpList()
    {
        if (m_pData != &m_Inline)
            delete[] m_pData;
    }

    Op* begin() { return m_pData; }
    Op* end() { return m_pData + m_Size; }
    const Op* begin() const { return m_pData; }
    const Op* end() const { return m_pData + m_Size; }
    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    Op operator[](size_t i) const { return m_pData[i]; }

    // Inserts op before at.
    void insert(Op* at, Op op)
    {
        const size_t index = size_t(at - m_pData);
        if (m_Size == m_Capacity)
        {
            Op* grown = new Op[size_t(m_Capacity) * 2];
            std::memcpy(grown, m_pData, m_Size * sizeof(Op));
            if (m_pData != &m_Inline)
                delete[] m_pData;
            m_pData = grown;
            m_Capacity *= 2;
        }
        std::memmove(m_pData + index + 1, m_pData + index, (m_Size - index) * sizeof(Op));
        m_pData[index] = op;
        ++m_Size;
    }
    void erase(Op* at)
    {
        const size_t index = size_t(at - m_pData);
        std::memmove(m_pData + index, m_pData + index + 1, (m_Size - index - 1) * sizeof(Op));
        --m_Size;
    }
    void clear() { m_Size = 0; }

private:
    Op* m_pData = &m_Inline;
    uint32_t m_Size = 0;
    uint32_t m_Capacity = 1;
    Op m_Inline = nullptr;
};
