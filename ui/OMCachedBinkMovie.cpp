#include "ui/OMCachedBinkMovie.h"

OMCachedBinkMovie::~OMCachedBinkMovie()
{
    ReleaseCacheEntries();
}

bool OMCachedBinkMovie::Open(const char* /*path*/, bool /*asTexture*/)
{
    Stop();
    CloseBink();
    ReleaseCacheEntries();
    return false;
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
    m_pClipEntry = nullptr;
    m_pCompanionEntry = nullptr;
}
