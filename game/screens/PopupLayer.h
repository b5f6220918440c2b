#pragma once

#include "world/3DUIActionLayer.h"

#include <cstdint>

class C3DUIButton;
class C3DUIButtonGroup;
class C3DUIElement;
class CUIMovie;

// A modal popup that builds itself from its mesh when the world pushes it.
class CPopupLayer : public C3DUIActionLayer
{
public:
    void Activate(bool flag) override;
    virtual void Build() = 0;

protected:
    // Makes the layer modal, loads the mesh and finds its "ButG_Main"
    // group; false without the group.
    bool LoadPopup(const char* meshPath);
    // The title of the mini-game of that type (1 on) in the three title
    // nodes; nothing for another type or without all three.
    void ShowGameTitle(int32_t gameType);

    C3DUIButtonGroup* m_pMainGroup = nullptr;
};

// A popup the player closes with its one OK button: the mesh's "ButG_Main"
// group with the "BUT_OKAY" button and its "yes" / "yes_h" pictures. The
// back key presses OK, and OK closes the popup.
class COkayPopup : public CPopupLayer
{
public:
    void UpdateHighlight();
    void Tick(float seconds) override;
    void HandleInputEvent(CInputEvent* event) override;
    void Destroy() override;

protected:
    // Loads the popup and finds the OK button and its pictures; false
    // without the group.
    bool LoadOkayPopup(const char* meshPath);

    C3DUIButton* m_pOkay = nullptr;
    C3DUIElement* m_pYes = nullptr;
    C3DUIElement* m_pYesHighlight = nullptr;
    // Stopped when the popup goes.
    CUIMovie* m_pMovieBox = nullptr;
};
