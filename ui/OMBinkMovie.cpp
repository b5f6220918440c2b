#include "ui/OMBinkMovie.h"

#include "platform/movie/MovieClip.h"
#include "ui/ManualTimer.h"

OMBinkMovie::OMBinkMovie()
{
    SetTimer(new CManualTimer(), true);
}

OMBinkMovie::~OMBinkMovie()
{
    CloseBink();
}

void OMBinkMovie::SetTimer(CBaseMovieTimer* timer, bool owned)
{
    CMovieBase::SetTimer(timer, owned);
    m_bManualTiming = owned && dynamic_cast<CManualTimer*>(timer) != nullptr;
}

void OMBinkMovie::GetTextureScale(float& u, float& v)
{
    u = m_UScale;
    v = m_VScale;
}

void OMBinkMovie::Update(float /*seconds*/) {}

bool OMBinkMovie::Open(const char* path, bool asTexture)
{
    CMovieBase::Open(path, asTexture);
    return false;
}

bool OMBinkMovie::OpenFromMemory(const void* data, bool asTexture, bool copy, int32_t size)
{
    CMovieBase::OpenFromMemory(data, asTexture, copy, size);
    return false;
}

bool OMBinkMovie::Play(bool loop)
{
    m_bLooping = loop;
    m_bFinished = false;
    return true;
}

bool OMBinkMovie::SetPaused(bool paused)
{
    m_bPaused = paused;
    return IsOpen();
}

bool OMBinkMovie::Stop()
{
    return false;
}

uint32_t OMBinkMovie::GetFrameCount()
{
    return 0;
}

float OMBinkMovie::GetDuration()
{
    return 0.0f;
}

bool OMBinkMovie::GotoFrame(uint32_t /*frame*/, bool /*quick*/)
{
    return false;
}

bool OMBinkMovie::GotoTime(float /*seconds*/, bool /*quick*/)
{
    return false;
}

float OMBinkMovie::GetCurrentTime()
{
    return 0.0f;
}

uint32_t OMBinkMovie::GetCurrentFrame()
{
    return 0;
}

bool OMBinkMovie::PrepareFrame()
{
    return false;
}

bool OMBinkMovie::Draw(CRenderContext* /*context*/, CLockedSurfaceInfo** /*backBufferLock*/,
                       const int32_t* /*position*/)
{
    return false;
}

void OMBinkMovie::SetSoundCategory(int32_t index)
{
    CMovieBase::SetSoundCategory(index);
    UpdateVolume();
}

void OMBinkMovie::UpdateVolume() {}

bool OMBinkMovie::AdvanceFrames()
{
    return false;
}

bool OMBinkMovie::UploadFrame()
{
    return false;
}

void OMBinkMovie::SetUpSurfaces(bool /*asTexture*/) {}

void OMBinkMovie::DestroySurfaces() {}

void OMBinkMovie::CloseBink()
{
    m_pClip.reset();
}

void OMBinkMovie::LoadCompanionFromFile(const char* /*path*/) {}

void OMBinkMovie::LoadCompanionFromMemory(const void* /*data*/, uint32_t /*size*/) {}

void OMBinkMovie::DeleteCompanion() {}

int32_t OMBinkMovie::GetClipVolume() const
{
    return m_pClip ? m_pClip->GetVolume() : -1;
}

bool OMBinkMovie::OpenClipFromMemory(bool /*asTexture*/)
{
    return false;
}

bool OMBinkMovie::IsOnLastFrame() const
{
    return false;
}

void OMBinkMovie::DecodeFrame() {}
