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

// Runs a test inside its own temporary folder, where the relative "data/..."
// paths of the code under test then land; the previous working folder comes
// back when the object goes away.
class ScopedWorkingDir
{
public:
    ScopedWorkingDir() : m_Previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(m_Dir.Path());
    }
    ~ScopedWorkingDir() { std::filesystem::current_path(m_Previous); }
    ScopedWorkingDir(const ScopedWorkingDir&) = delete;
    ScopedWorkingDir& operator=(const ScopedWorkingDir&) = delete;
    std::filesystem::path Path() const { return m_Dir.Path(); }

private:
    std::filesystem::path m_Previous;
    TempDir m_Dir;
};

} // namespace testing_support
