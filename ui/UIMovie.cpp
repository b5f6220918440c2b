/*
 * Shows an owned movie through the texture slot of a UI node. Tick advances the movie, and
 * PreRender then prepares the frame and puts its material on the slot again. Every way of dropping
 * a movie goes through StopMovie.
 */
#include "ui/UIMovie.h"

#include "core/math/XForm.h"
#include "ui/OMCachedBinkMovie.h"
#include "ui/UIElementFactory.h"

namespace
{
// Registers the same class that the factory has built in, so "movie" gives the same element
// whether or not this row is linked.
const CUIElementFactoryRow kMovieRow("movie", [] { return new CUIMovie; });
} // namespace

CUIMovie::~CUIMovie()
{
    StopMovie(false);
}

void CUIMovie::PreRender()
{
    if (!m_pMovie)
        return;
    m_pMovie->PrepareFrame();
    UpdateMovieTexture();
}

void CUIMovie::Tick(float dt)
{
    if (m_pMovie)
        m_pMovie->Update(dt);
}

void CUIMovie::SetSoundCategory(int32_t category)
{
    if (m_pMovie)
        m_pMovie->SetSoundCategory(category);
}

void CUIMovie::SetMovie(OMCachedBinkMovie* movie)
{
    // Without this case StopMovie would delete the very movie that is about to be stored.
    if (movie == m_pMovie)
    {
        UpdateMovieTexture();
        return;
    }
    StopMovie(true);
    m_pMovie = movie;
    UpdateMovieTexture();
}

bool CUIMovie::OpenMovie(const char* path)
{
    if (!m_pMovie)
        return false;
    SetTexture(nullptr, nullptr);
    const bool opened = m_pMovie->Open(path, true);
    if (opened)
        UpdateMovieTexture();
    return opened;
}

void CUIMovie::StopMovie(bool restore)
{
    if (OMCachedBinkMovie* movie = m_pMovie)
    {
        // Cleared first, so nothing reached during the shutdown finds a movie that is being
        // deleted.
        m_pMovie = nullptr;
        if (restore)
            SetTexture(nullptr, nullptr);
        movie->Stop();
        delete movie;
    }
    if (restore)
        SetTexture(nullptr, nullptr);
}

void CUIMovie::UpdateMovieTexture()
{
    if (!m_pMovie)
        return;
    CMaterial* material = m_pMovie->GetMaterial();
    if (!material)
    {
        SetTexture(nullptr, nullptr);
        return;
    }
    // A picture 640 wide in a texture 1024 wide would need u = 0.625.
    float u = 1.0f;
    float v = 1.0f;
    m_pMovie->GetTextureScale(u, v);
    CXForm scale;
    scale.SetIdentity();
    scale.ScaleAxes(u, v, 1.0f, false);
    SetTexture(material, &scale);
}
