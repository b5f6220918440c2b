#pragma once

#include <cstdint>
#include <string>

namespace updater
{

// The game folder an update installs into, and the checks that keep every
// file the update writes inside it.
class CInstallFolder
{
public:
    explicit CInstallFolder(std::string root);

    const std::string& GetRoot() const { return m_Root; }

    // The local path of a listed name (either slash; existing parts found
    // without regard to case). False when the name is not safe or the path
    // would lead outside the folder through a symbolic link.
    bool LocalPath(const std::string& name, std::string& out) const;
    // Creates the missing folders of an absolute folder path inside the
    // root, checking each existing one first. False when any lies outside or
    // cannot be made.
    bool CreateFolders(const std::string& folder) const;
    // The deepest existing folder of path resolves inside the root.
    bool IsInside(const std::string& path) const;

private:
    std::string m_Root;
};

// CRC-32 of a regular file read in blocks; false when it cannot be read
// whole or is not a regular file (a link is not followed).
bool Crc32OfFile(const std::string& path, uint32_t& crc);

enum class EInstallResult
{
    Ok,
    CannotRead,  // the downloaded file cannot be read
    Damaged,     // its bzip2 stream is broken or ends early
    TooLarge,    // the content runs past the listed size
    WrongSize,   // the content is shorter than listed
    WrongCrc,    // the content's CRC-32 differs from the listed one
    CannotWrite, // no temporary file beside the target, or the rename failed
};

// Installs a downloaded file whole or not at all: decompresses it (or
// copies it when it came uncompressed) into a temporary file beside target,
// refusing output past expectedSize, checks the size and CRC-32 against the
// listed ones, then renames it over target. A replaced regular file's
// permission bits (rwx only) are kept; a new file, or one that replaces a
// link or anything else, gets 0755 when executable, else 0644. On any
// failure target is untouched and the temporary file is removed.
EInstallResult InstallFile(const std::string& source, bool compressed, const std::string& target,
                           int64_t expectedSize, uint32_t expectedCrc, bool executable);

// A temporary file in folder named after name; the path, or empty.
std::string MakeTemporaryFile(const std::string& folder, const std::string& name, int* fdOut);

} // namespace updater
