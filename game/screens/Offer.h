#pragma once

#include "game/screens/PopupLayer.h"

#include <cstdint>

class C3DUITextField;

// The in-game offer: a picture of the case or question, a value plate and
// either yes and no or a single continue button. The answer goes into the
// running game's answer field, or into the world's confirmation answer when
// no game runs.
class COffer : public CPopupLayer
{
public:
    static constexpr const char* kMeshPath = "DATA/UI/POPUPS/Offerpopup/Offerpopup.mesh";
    static constexpr const char* kQuestionMovie = "data/ui/popups/offerpopup/bink/question.bik";
    static constexpr const char* kCaseOpenMovie = "data/ui/popups/offerpopup/bink/case_open.bik";
    // The text buffer's size, terminator included.
    static constexpr int32_t kTextSize = 203;
    // The value plate's frames: no amount, the 25 case values, -1 and -2.
    static constexpr uint32_t kValueFrameCount = 28;

    // The empty popup the popup stack reopens (kind 0).
    COffer();
    COffer(int32_t kind, const char* text, float amount);
    ~COffer() override;

    const char* GetName() override { return "COffer"; }
    void Build() override;
    void SetupOffer(int32_t kind, const char* text, float amount);
    void Tick(float seconds) override;
    void HandleInputEvent(CInputEvent* event) override;
    void UpdateHighlights();

    // The value plate's frame of an amount (exact case values only).
    static uint32_t GetValueFrame(float amount);

    int32_t GetKind() const { return m_Kind; }
    const char* GetText() const { return m_Text; }
    float GetAmount() const { return m_Amount; }

private:
    CUIMovie* m_pMovieBox = nullptr;
    C3DUIButton* m_pYes = nullptr;
    C3DUIButton* m_pNo = nullptr;
    C3DUITextField* m_pOfferField = nullptr;
    uint8_t m_Kind = 0;
    // Longer texts are cut to the buffer, never written past it.
    char m_Text[kTextSize] = {};
    C3DUIElement* m_pYesHighlight = nullptr;
    C3DUIElement* m_pYesNormal = nullptr;
    C3DUIElement* m_pNoHighlight = nullptr;
    C3DUIElement* m_pNoNormal = nullptr;
    C3DUIElement* m_pValues = nullptr;
    float m_Amount = 0.0f;
    C3DUIElement* m_pFrame = nullptr;
    C3DUIElement* m_pOneButton = nullptr;
    C3DUIElement* m_pTwoButtons = nullptr;
    C3DUIButton* m_pContinue = nullptr;
};
