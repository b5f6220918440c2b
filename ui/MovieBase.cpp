/*
 * Keeps the state movie clips share: the name, the timer and the memory block, the last two each
 * with a flag telling whether the movie must free it. Opening here only records the source; the
 * playing itself is left to derived classes.
 */
#include "ui/MovieBase.h"

#include "ui/BaseMovieTimer.h"

#include <cstdlib>
#include <cstring>

CMovieBase::~CMovieBase()
{
    ReleaseMemory();
    if (m_bOwnsTimer)
        delete m_pTimer;
    m_pTimer = nullptr;
}

void CMovieBase::SetTimer(CBaseMovieTimer* timer, bool owned)
{
    // Setting the same timer again must not delete it; then only the ownership flag changes.
    if (m_bOwnsTimer && m_pTimer != timer)
        delete m_pTimer;
    m_pTimer = timer;
    m_bOwnsTimer = owned;
}

void CMovieBase::GetTextureScale(float& u, float& v)
{
    u = 0.0f;
    v = 0.0f;
}

bool CMovieBase::Open(const char* path, bool /*asTexture*/)
{
    m_Name = path ? path : "";
    return path != nullptr;
}

bool CMovieBase::OpenFromMemory(const void* data, bool /*asTexture*/, bool copy, int32_t size)
{
    m_Name.clear();
    SetMemory(data, size, copy);
    // The block is stored, but false is returned because nothing has been opened from it.
    return false;
}

bool CMovieBase::SetPaused(bool paused)
{
    m_bPaused = paused;
    return true;
}

void CMovieBase::SetSoundCategory(int32_t index)
{
    m_SoundCategory = index;
}

void CMovieBase::SetMemory(const void* data, int32_t size, bool copy)
{
    // The old block goes first, so data must not point into a copy this movie owns. The failing
    // paths below therefore leave a null block, size -1 and no ownership.
    ReleaseMemory();
    m_bOwnsMemory = copy;
    if (!copy)
    {
        m_pMemoryData = static_cast<const uint8_t*>(data);
        m_MemorySize = size;
        return;
    }
    // A copy needs a known size; without one there is nothing to copy.
    if (!data || size == 0 || size == -1 || size < 0)
    {
        m_bOwnsMemory = false;
        return;
    }
    auto* block = static_cast<uint8_t*>(std::malloc(size_t(size)));
    if (!block)
    {
        m_bOwnsMemory = false;
        return;
    }
    std::memcpy(block, data, size_t(size));
    m_pMemoryData = block;
    m_MemorySize = size;
}

void CMovieBase::ReleaseMemory()
{
    // Only a private copy is freed; a borrowed block is just forgotten. The reset fields make a
    // second call harmless.
    if (m_bOwnsMemory)
        std::free(const_cast<uint8_t*>(m_pMemoryData));
    m_pMemoryData = nullptr;
    m_MemorySize = -1;
    m_bOwnsMemory = false;
}
