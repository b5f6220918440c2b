#pragma once

#include "game/screens/PopupLayer.h"

#include <cstdint>
#include <string>

class C3DUITextField;

// The Banker's popup: the offer to stop between the rounds of a tournament
// game (kind 1), the play-again question after a practice game (kind 2) and
// the buy-out offers that mini-games make during play (other kinds). The
// answer goes into the running game's answer field; the popup then closes.
class CQDRScreen : public CPopupLayer
{
public:
    static constexpr const char* kMeshPath = "DATA/UI/POPUPS/QDR_popup/QDR_popup.mesh";
    static constexpr const char* kOfferTextFile = "data/ui/popups/qdr_popup/qdr_popup.ini";
    static constexpr const char* kDealMovie = "Data/UI/Popups/QDR_POPUP/BINK/dealmovie.bik";
    static constexpr const char* kLightsMovie = "data/ui/bink/background_fallinglights.bik";
    static constexpr const char* kStopTitle = "Bank offer to stop";
    static constexpr const char* kStopQuestion =
        "Would you like to continue to the next round, or stop now and keep the money you've "
        "earned?\n\nIf you continue and lose, you will lose the money you've earned so far in "
        "this game.";
    static constexpr int32_t kBankerMovieCount = 16;

    CQDRScreen(int32_t kind, float amount, const char* text, const char* secondText);
    ~CQDRScreen() override;

    const char* GetName() override { return "CQDRScreen"; }
    void Build() override;
    void Tick(float seconds) override;
    void HandleInputEvent(CInputEvent* event) override;
    void Destroy() override;

    void PlayBankerMovie();
    void PlayDealMovie();
    void LoadOfferTexts();
    void UpdateHighlights();
    // The banker movie of a draw 0-15; null for other values.
    static const char* GetBankerMovieName(int32_t draw);

    int32_t GetKind() const { return m_Kind; }
    int8_t GetStep() const { return m_Step; }
    const std::string& GetOfferText(int32_t index) const { return m_OfferTexts[index]; }

private:
    void Answer(int8_t answer);

    CUIMovie* m_pMovieBox = nullptr;
    CUIMovie* m_pMovieBox01 = nullptr;
    C3DUIButton* m_pYes = nullptr;
    C3DUIButton* m_pNo = nullptr;
    C3DUITextField* m_pOfferField = nullptr;
    C3DUITextField* m_pAmountField = nullptr;
    C3DUITextField* m_pBulletField = nullptr;
    uint8_t m_Kind = 0;
    float m_Amount = 0.0f;
    std::string m_OfferTexts[20];
    int8_t m_Step = 0;
    C3DUIElement* m_pYesHighlight = nullptr;
    C3DUIElement* m_pYesNormal = nullptr;
    C3DUIElement* m_pNoHighlight = nullptr;
    C3DUIElement* m_pNoNormal = nullptr;
    C3DUIElement* m_pValues = nullptr;
    std::string m_Text;
    std::string m_SecondText;
};
