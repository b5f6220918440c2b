#pragma once

#include "tests/support/TempDir.h"

#include <filesystem>
#include <string>

namespace testing_support
{

// Points XDG_DATA_HOME (and with it the game's save folder) at a fresh
// temporary folder while the object lives, so a test that saves settings or
// scores writes only there. The previous value comes back afterwards.
class ScopedDataHome
{
public:
    ScopedDataHome();
    ~ScopedDataHome();
    ScopedDataHome(const ScopedDataHome&) = delete;
    ScopedDataHome& operator=(const ScopedDataHome&) = delete;

    const std::filesystem::path& Path() const { return m_Dir.Path(); }

private:
    TempDir m_Dir;
    bool m_bHadOld = false;
    std::string m_Old;
};

} // namespace testing_support
