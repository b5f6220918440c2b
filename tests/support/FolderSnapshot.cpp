#include "tests/support/FolderSnapshot.h"

#include <cstring>
#include <fstream>
#include <vector>

namespace testing_support
{
namespace
{
// A 64-bit digest of the file's bytes, eight at a time: a change of any
// byte changes it but for a chance in 2^64. The set's sounds and movies
// make it large, so the digest is a cheap one.
uint64_t DigestOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> block(size_t(1) << 20);
    uint64_t digest = 0xcbf29ce484222325ull;
    const auto mix = [&digest](uint64_t word)
    {
        digest = (digest ^ word) * 0x100000001b3ull;
        digest ^= digest >> 29;
    };
    while (in)
    {
        in.read(block.data(), std::streamsize(block.size()));
        const size_t count = size_t(in.gcount());
        size_t at = 0;
        for (; at + 8 <= count; at += 8)
        {
            uint64_t word = 0;
            std::memcpy(&word, block.data() + at, 8);
            mix(word);
        }
        for (; at < count; ++at)
            mix(uint8_t(block[at]) | 0x100u);
    }
    return digest;
}
} // namespace

CFolderSnapshot::CFolderSnapshot(const std::filesystem::path& folder)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file())
            m_Files[entry.path().lexically_relative(folder).generic_string()] = {
                entry.file_size(), DigestOf(entry.path()), entry.last_write_time()};
}

std::string CFolderSnapshot::Differences(const CFolderSnapshot& later) const
{
    std::string text;
    for (const auto& [name, state] : m_Files)
    {
        const auto now = later.m_Files.find(name);
        if (now == later.m_Files.end())
            text += "removed " + name + "\n";
        else if (now->second.size != state.size || now->second.digest != state.digest)
            text += "changed " + name + "\n";
        else if (now->second.written != state.written)
            text += "written " + name + "\n";
    }
    for (const auto& entry : later.m_Files)
        if (!m_Files.contains(entry.first))
            text += "added " + entry.first + "\n";
    return text;
}

} // namespace testing_support
