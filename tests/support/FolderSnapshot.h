#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace testing_support
{

// Every file under a folder with its size, a digest of its bytes and its
// last write time, to tell later whether anything in the folder was added,
// removed or written (also a write of the same bytes, which a folder that
// cannot be written refuses all the same).
class CFolderSnapshot
{
public:
    explicit CFolderSnapshot(const std::filesystem::path& folder);

    size_t GetFileCount() const { return m_Files.size(); }
    // One line per file that differs in later ("added", "removed",
    // "changed" or "written" with its path below the folder); empty when
    // later holds the same names, bytes and times.
    std::string Differences(const CFolderSnapshot& later) const;

private:
    struct CFileState
    {
        uintmax_t size = 0;
        uint64_t digest = 0;
        std::filesystem::file_time_type written;
    };
    std::map<std::string, CFileState> m_Files;
};

} // namespace testing_support
