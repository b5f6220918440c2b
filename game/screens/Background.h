#pragma once

#include "world/3DUIActionLayer.h"

class CUIMovie;

// The shell's background: clears the screen and loops the main menu's
// background movie behind the shell screens. The world keeps at most one
// and removes it when a mini-game starts.
class CBackground : public C3DUIActionLayer
{
public:
    static constexpr const char* kMoviePath =
        "data/ui/shell/mainscreen/bink/background_mainscreen.bik";

    CBackground();
    ~CBackground() override;

    // Pushing or inserting the layer builds it.
    void Activate(bool flag) override;
    virtual void Build();
    const char* GetName() override;

    CUIMovie* GetMovieBox() const { return m_pMovieBox; }

private:
    CUIMovie* m_pMovieBox = nullptr;
    bool m_bBuilt = false;
};
