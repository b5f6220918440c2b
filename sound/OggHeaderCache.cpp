/*
 * Keeps Ogg headers in memory under the CRC of their bytes, moves them to and from an index file,
 * and works out where cache files live on disk. The process-wide instance sits behind one lock and
 * its entries behind another; where both are needed, the outer one is taken first. An index is
 * parsed into a separate map and swapped in once all of it checks out, so readers see a complete
 * set or an empty one. Added headers stay in memory until the index is saved.
 */
#include "sound/OggHeaderCache.h"

#include "core/Crc32.h"
#include "core/Files.h"
#include "platform/DebugPrint.h"

#include <cstdlib>
#include <memory>

namespace
{
constexpr const char* kIndexPath = "data/sounds/OTF_Cache.dat";

// Guards the pointer below, not the entries behind it. Opening or resetting the cache frees the
// old object, so a pointer from GetHeaderCache must not be held across either call.
std::mutex g_CacheLock;
std::unique_ptr<OggHeaderCache> g_pCache;

uint32_t ReadU32(const uint8_t* at)
{
    // The casts come before the shifts because a plain byte promotes to int, where a top byte of
    // 0x80 or more shifted by 24 does not fit. Bytes 01 02 00 00 give 0x201, which is 513.
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t KeyOf(const std::vector<uint8_t>& bytes)
{
    // Building the table here means the key does not depend on some earlier caller having done it.
    BuildCrc32Table();
    return UpdateCrc32(0, bytes.data(), static_cast<int>(bytes.size()));
}

std::string UnderCacheFolder(const std::string& dataPath)
{
    std::string relative = dataPath;
    // The cache folder already ends in a slash, so "/data/a.cgg" has to become "data/a.cgg" before
    // it is appended.
    while (!relative.empty() && (relative[0] == '/' || relative[0] == '\\'))
        relative.erase(0, 1);
    return GetOggCacheFolder() + relative;
}
} // namespace

uint32_t OggHeaderCache::AddHeader(const std::vector<uint8_t>& header)
{
    const uint32_t key = KeyOf(header);
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Entries.emplace(key, header);
    return key;
}

bool OggHeaderCache::GetHeader(uint32_t key, std::vector<uint8_t>& header) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    auto it = m_Entries.find(key);
    if (it == m_Entries.end())
        return false;
    // The bytes are copied out under the lock, so the caller's header stays valid if the map
    // changes later. On a miss, header is left untouched.
    header = it->second;
    return true;
}

size_t OggHeaderCache::GetEntryCount() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Entries.size();
}

bool OggHeaderCache::ReadIndex(const char* path)
{
    {
        // The inner scope releases the lock before ReadIndexBytes takes it again; std::mutex is
        // not recursive, so holding it across that call would deadlock.
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Entries.clear();
    }
    if (!path || !FileExists(path))
        return false;
    uint32_t size = 0;
    uint8_t* bytes = LoadFile(path, &size);
    if (!bytes)
        return false;
    const bool ok = ReadIndexBytes(bytes, size);
    FreeFileBuffer(bytes);
    if (!ok)
        DebugPrintf("OggHeaderCache: %s is damaged; the cache starts empty\n", path);
    return ok;
}

bool OggHeaderCache::ReadIndexBytes(const uint8_t* bytes, size_t size)
{
    std::unordered_map<uint32_t, std::vector<uint8_t>> entries;
    // Five bytes are the version and the count, the smallest valid index, which holds no entries.
    bool ok = bytes && size >= 5 && bytes[0] == 0;
    size_t at = 5;
    const uint32_t count = ok ? ReadU32(bytes + 1) : 0;
    for (uint32_t i = 0; ok && i < count; ++i)
    {
        if (size - at < 8)
        {
            ok = false;
            break;
        }
        const uint32_t key = ReadU32(bytes + at);
        const uint32_t length = ReadU32(bytes + at + 4);
        at += 8;
        // Comparing with what remains, rather than adding length to at, cannot overflow. With 16
        // bytes and one 3-byte header, at goes from 5 to 13, and 3 fits the 3 left.
        if (length > size - at)
        {
            ok = false;
            break;
        }
        std::vector<uint8_t> header(bytes + at, bytes + at + length);
        at += length;
        if (KeyOf(header) != key)
        {
            ok = false;
            break;
        }
        entries.emplace(key, std::move(header));
    }
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Entries.clear();
    if (ok)
        m_Entries.swap(entries);
    return ok;
}

std::vector<uint8_t> OggHeaderCache::WriteIndexBytes() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    std::vector<uint8_t> out;
    out.push_back(0);
    PutU32(out, static_cast<uint32_t>(m_Entries.size()));
    // The map has no fixed order, so two indexes with the same entries may differ byte for byte.
    for (const auto& [key, header] : m_Entries)
    {
        PutU32(out, key);
        PutU32(out, static_cast<uint32_t>(header.size()));
        out.insert(out.end(), header.begin(), header.end());
    }
    return out;
}

bool OggHeaderCache::WriteIndex(const char* path)
{
    const std::vector<uint8_t> bytes = WriteIndexBytes();
    // The user's cache folder may not be there yet, several levels deep.
    if (path)
        CreateDirectoryPath(path);
    if (!path || !SaveFile(path, bytes.data(), static_cast<uint32_t>(bytes.size()), 0, true))
    {
        DebugPrintf("OggHeaderCache: could not write %s\n", path ? path : "");
        return false;
    }
    return true;
}

OggHeaderCache* GetHeaderCache()
{
    std::lock_guard<std::mutex> lock(g_CacheLock);
    return g_pCache.get();
}

void OpenHeaderCache()
{
    auto cache = std::make_unique<OggHeaderCache>();
    // The file is read before the global lock is taken, so GetHeaderCache does not wait on the
    // disk. A failed read still installs the new, empty cache.
    cache->ReadIndex(GetOggCacheIndexPath(false).c_str());
    std::lock_guard<std::mutex> lock(g_CacheLock);
    g_pCache = std::move(cache);
}

bool SaveHeaderIndex()
{
    // One writer at a time: both loading threads may finish a file at once.
    std::lock_guard<std::mutex> lock(g_CacheLock);
    // False means either that no cache exists or that the write failed.
    return g_pCache && g_pCache->WriteIndex(GetOggCacheIndexPath(true).c_str());
}

void ResetHeaderCache(bool create)
{
    std::lock_guard<std::mutex> lock(g_CacheLock);
    g_pCache.reset();
    if (create)
        g_pCache = std::make_unique<OggHeaderCache>();
}

std::string GetOggCacheFolder()
{
    std::string base;
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is ignored in favour of HOME.
    if (cacheHome && cacheHome[0] == '/')
        base = cacheHome;
    else if (const char* home = std::getenv("HOME"))
        base = std::string(home) + "/.cache";
    return base + "/Ombrel Games/Tessaro/";
}

std::string GetOggCacheWritePath(const std::string& dataPath)
{
    // The game's data folder is not the game's to write.
    return UnderCacheFolder(dataPath);
}

std::string FindOggCacheFile(const std::string& dataPath)
{
    if (FileExists(dataPath.c_str()))
        return dataPath;
    const std::string other = UnderCacheFolder(dataPath);
    return FileExists(other.c_str()) ? other : std::string();
}

std::string GetOggCacheIndexPath(bool forWriting)
{
    const std::string written = GetOggCacheWritePath(kIndexPath);
    // This order is the reverse of FindOggCacheFile's: a shipped index tried first would hide the
    // saved one, and headers added since would be missing at the next start.
    if (forWriting || FileExists(written.c_str()))
        return written;
    return FindOggCacheFile(kIndexPath);
}
