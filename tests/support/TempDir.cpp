/*
 * Backs each TempDir with a mkdtemp folder, whose final name replaces the X's in the pattern.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testing_support
{

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaro-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("TempDir: mkdtemp failed");
    m_Path = pattern;
}

TempDir::~TempDir()
{
    // Leftovers are tolerated: throwing here would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(m_Path, ignored);
}

} // namespace testing_support
