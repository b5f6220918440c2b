#pragma once

#include "core/Profiler.h"

// One profiled section of the UI's work for the length of a scope.
class CUIProfileScope
{
public:
    CUIProfileScope(const char* name, uint32_t categories) : m_Name(name), m_Categories(categories)
    {
        CProfiler::Get().BeginSection(m_Name, m_Categories);
    }
    ~CUIProfileScope() { CProfiler::Get().EndSection(m_Name, m_Categories); }
    CUIProfileScope(const CUIProfileScope&) = delete;
    CUIProfileScope& operator=(const CUIProfileScope&) = delete;

private:
    const char* m_Name;
    uint32_t m_Categories;
};
