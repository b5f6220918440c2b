#pragma once

#include "ui/UITextureSwapper.h"

class OMCachedBinkMovie;

// A "movie" element: shows a movie on the named material of its node (the
// game's movie boxes). It owns its movie from SetMovie until StopMovie, the
// next SetMovie or its own end, which stops the movie without giving the
// mesh its own texture back.
class CUIMovie : public CUITextureSwapper
{
public:
    CUIMovie() = default;
    ~CUIMovie() override;

    const char* GetTypeName() const override { return "UI Movie"; }
    // Copies the movie's due frame, then shows its texture.
    void PreRender() override;
    // Advances the movie; no hover timer.
    void Tick(float dt) override;
    virtual void SetSoundCategory(int32_t category);

    // Stops and deletes the current movie (the mesh's own texture comes
    // back), takes this one and shows its texture.
    void SetMovie(OMCachedBinkMovie* movie);
    // Opens the file on the movie (false without one) and shows its texture
    // when it opens; a file that does not open keeps the mesh's own texture.
    bool OpenMovie(const char* path);
    // Stops and deletes the movie; the mesh's own texture comes back when
    // asked.
    void StopMovie(bool restore);
    // Puts the movie's material on the slot, its texture coordinates scaled
    // to the part of the texture the picture covers; the mesh's own
    // material while the movie has none.
    void UpdateMovieTexture();

    OMCachedBinkMovie* GetMovie() const { return m_pMovie; }

private:
    OMCachedBinkMovie* m_pMovie = nullptr; // owned
};
