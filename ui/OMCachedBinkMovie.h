#pragma once

#include "ui/OMBinkMovie.h"

class CMovieFileEntry;

// The movie the game plays: its clip and ".oma" companion come from the
// current movie file cache (GetCurrentMovieFileCache), held while open.
class OMCachedBinkMovie : public OMBinkMovie
{
public:
    OMCachedBinkMovie() = default;
    ~OMCachedBinkMovie() override;

    // False when the cache cannot deliver the file.
    bool Open(const char* path, bool asTexture) override;
    bool OpenFromMemory(const void* data, bool asTexture, bool copy, int32_t size) override;

    // Gives up the references to both cached files.
    void ReleaseCacheEntries();

    CMovieFileEntry* GetClipEntry() const { return m_pClipEntry; }
    CMovieFileEntry* GetCompanionEntry() const { return m_pCompanionEntry; }

private:
    CMovieFileEntry* m_pClipEntry = nullptr;
    CMovieFileEntry* m_pCompanionEntry = nullptr;
};
