/*
 * Plays a movie straight from blocks held by the movie file cache. Opening by path takes a
 * reference to the clip's entry and, where one exists, to its companion's, then hands their bytes
 * to the base class without a copy. The clip reads its block in place, so the open calls and the
 * destructor stop and close it before they give up the references.
 */
#include "ui/OMCachedBinkMovie.h"

#include "ui/MovieFileCache.h"
#include "ui/MovieFileEntry.h"

#include <string>

OMCachedBinkMovie::~OMCachedBinkMovie()
{
    // The clip reads the cached block in place: it closes before the block
    // may go.
    Stop();
    CloseBink();
    ReleaseCacheEntries();
}

bool OMCachedBinkMovie::Open(const char* path, bool asTexture)
{
    Stop();
    CloseBink();
    ReleaseCacheEntries();
    CMovieFileCache* cache = GetCurrentMovieFileCache();
    if (!cache || !path)
        return false;
    m_pClipEntry = cache->Get(path);
    if (!m_pClipEntry)
        return false;

    const std::string name = path;
    const size_t slash = name.find_last_of("/\\");
    const size_t dot = name.rfind('.');
    // A dot counts only after the last slash: "movies/intro.bik" asks for "movies/intro.oma",
    // while "a.b/intro" asks for no companion.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    {
        const std::string companion = name.substr(0, dot) + ".oma";
        m_pCompanionEntry = cache->Get(companion.c_str());
        if (m_pCompanionEntry)
            LoadCompanionFromMemory(m_pCompanionEntry->GetData(), m_pCompanionEntry->GetSize());
    }
    // The entry's size bounds every read of the clip.
    const bool opened = OMBinkMovie::OpenFromMemory(m_pClipEntry->GetData(), asTexture, false,
                                                    int32_t(m_pClipEntry->GetSize()));
    m_Name = path;
    return opened;
}

bool OMCachedBinkMovie::OpenFromMemory(const void* data, bool asTexture, bool copy, int32_t size)
{
    Stop();
    CloseBink();
    ReleaseCacheEntries();
    return OMBinkMovie::OpenFromMemory(data, asTexture, copy, size);
}

void OMCachedBinkMovie::ReleaseCacheEntries()
{
    if (m_pClipEntry)
        m_pClipEntry->Release();
    // Nulled so that a second call does not release the entry twice.
    m_pClipEntry = nullptr;
    if (m_pCompanionEntry)
        m_pCompanionEntry->Release();
    m_pCompanionEntry = nullptr;
}
