/*
 * Swaps one environment variable for the object's lifetime, remembering whether it was set at all.
 */
#include "tests/support/ScopedDataHome.h"

#include <cstdlib>

namespace testing_support
{

ScopedDataHome::ScopedDataHome()
{
    if (const char* old = std::getenv("XDG_DATA_HOME"))
    {
        m_bHadOld = true;
        // Copied because the setenv below may invalidate getenv's pointer.
        m_Old = old;
    }
    setenv("XDG_DATA_HOME", m_Dir.Path().c_str(), 1);
}

ScopedDataHome::~ScopedDataHome()
{
    if (m_bHadOld)
        setenv("XDG_DATA_HOME", m_Old.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

} // namespace testing_support
