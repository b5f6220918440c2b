#pragma once

#include <filesystem>

namespace testing_support
{

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes away. Tests keep every file they write here.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_Path; }

private:
    std::filesystem::path m_Path;
};

} // namespace testing_support
