/*
 * Keeps movie files in memory by path, within a total size. The map finds an entry, the list
 * orders entries from most to least recently used, and m_Total follows their sizes. Preload adds
 * an entry, Get also hands it out with a reference for the caller, and Trim evicts from the back
 * of the list once the cap is passed. The cache holds one reference of its own on each entry.
 */
#include "ui/MovieFileCache.h"

#include "core/StringUtil.h"
#include "ui/MovieFileEntry.h"

#include <strings.h>

namespace
{
CMovieFileCache* g_pCurrentMovieFileCache = nullptr;
}

CMovieFileCache* GetCurrentMovieFileCache()
{
    return g_pCurrentMovieFileCache;
}

void SetCurrentMovieFileCache(CMovieFileCache* cache)
{
    g_pCurrentMovieFileCache = cache;
}

// Must ignore case just as NoCaseEqual does: "Intro" and "INTRO" are one key and need the same
// hash to be found.
size_t CMovieFileCache::NoCaseHash::operator()(const std::string& text) const
{
    return HashStringNoCase(text.c_str());
}

bool CMovieFileCache::NoCaseEqual::operator()(const std::string& a, const std::string& b) const
{
    return ::strcasecmp(a.c_str(), b.c_str()) == 0;
}

CMovieFileCache::~CMovieFileCache()
{
    ReleaseAll();
}

void CMovieFileCache::ReleaseAll()
{
    m_Map.clear();
    std::list<CMovieFileEntry*> entries;
    // The list is emptied before any Release, so the cache is already consistent when entries go.
    // References held elsewhere are not touched.
    entries.swap(m_Recency);
    m_Total = 0;
    for (CMovieFileEntry* entry : entries)
    {
        entry->m_bListed = false;
        entry->Release();
    }
}

void CMovieFileCache::Preload(const char* path)
{
    if (!path || m_Map.count(path))
        return;
    auto* entry = new CMovieFileEntry(path);
    // The cache's own reference, given back by Evict or ReleaseAll.
    entry->AddRef();
    m_Map.emplace(entry->GetPath(), entry);
    m_Recency.push_front(entry);
    entry->m_Position = m_Recency.begin();
    entry->m_bListed = true;
    m_Total += entry->GetSize();
    if (m_Total > m_Cap)
        Trim();
}

void CMovieFileCache::Evict(CMovieFileEntry* entry)
{
    if (entry->m_bListed)
    {
        m_Recency.erase(entry->m_Position);
        entry->m_bListed = false;
    }
    // Path and size are read before Release, which may destroy the entry; callers must not use it
    // afterwards.
    m_Map.erase(entry->GetPath());
    m_Total -= entry->GetSize();
    entry->Release();
}

CMovieFileEntry* CMovieFileCache::Get(const char* path)
{
    if (!path)
        return nullptr;
    auto found = m_Map.find(path);
    if (found == m_Map.end())
    {
        Preload(path);
        // Looked up again because Preload may have trimmed the new entry away at once.
        found = m_Map.find(path);
        if (found == m_Map.end() || !found->second)
            return nullptr;
    }
    CMovieFileEntry* entry = found->second;
    bool ok = entry->PollRead() && entry->GetData();
    // PollRead did not succeed but a buffer exists, so the read is waited for and the data checked
    // again. An entry without data is evicted, so a later Get starts afresh.
    if (!ok && entry->GetData())
    {
        entry->WaitRead();
        ok = entry->GetData() != nullptr;
    }
    if (!ok)
    {
        Evict(entry);
        return nullptr;
    }
    // This reference belongs to the caller, who must release it; until then Trim passes the entry
    // over.
    entry->AddRef();
    // The most recently used moves to the front.
    if (entry->m_bListed)
        m_Recency.erase(entry->m_Position);
    m_Recency.push_front(entry);
    entry->m_Position = m_Recency.begin();
    entry->m_bListed = true;
    return entry;
}

// Works from the least recently used end. With a cap of 100 and, from the back, sizes 60 (in use),
// 50 and 40, the first moves to the front, the second is evicted, and the total of 100 ends the
// loop.
void CMovieFileCache::Trim()
{
    if (m_Recency.empty() || m_Total <= m_Cap)
        return;
    CMovieFileEntry* stop = m_Recency.back();
    int examined = 0;
    while (m_Total > m_Cap && !m_Recency.empty())
    {
        CMovieFileEntry* entry = m_Recency.back();
        // Back at the first entry looked at: all that remain are in use.
        if (examined > 0 && entry == stop)
            break;
        ++examined;
        if (entry->GetRefCount() >= 2)
        {
            // A movie holds it: it moves to the front instead.
            m_Recency.pop_back();
            m_Recency.push_front(entry);
            entry->m_Position = m_Recency.begin();
            continue;
        }
        // Compared before Evict, as the entry may be gone after it. The evicted end mark is
        // replaced by the new back and the count restarts; otherwise a list of entries all in use
        // would be turned round forever.
        const bool wasStop = entry == stop;
        Evict(entry);
        if (wasStop)
        {
            if (m_Recency.empty())
                break;
            stop = m_Recency.back();
            examined = 0;
        }
    }
}
