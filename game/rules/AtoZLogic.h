#pragma once

#include "game/rules/FairpickLogic.h"

#include <cstdint>
#include <string>
#include <vector>

class CAtoZScreen;

// AtoZ: a phrase hidden on two rows of ten letter tiles. The player starts
// each round with some cash and buys letters, whose prices grow from round
// to round; a letter in the phrase is uncovered everywhere, one that is not
// is a strike, and the sixth strike busts. Typing the solution wins the
// cash left, a wrong solution loses the game. Six rounds.
class CAtoZLogic : public CFairpickLogic
{
public:
    static constexpr int32_t kGameType = 12;
    static constexpr const char* kIniPath = "data/ui/ingame/AtoZ/AtoZ.ini";
    static constexpr int32_t kTileCount = 20;
    static constexpr int32_t kRowLength = 10;
    static constexpr int32_t kTextSize = 128;
    static constexpr int32_t kLetterCount = 26;
    static constexpr int32_t kStrikeLimit = 6;
    static constexpr int32_t kResultSolved = 1;
    static constexpr int32_t kResultWrong = 101;
    static constexpr int32_t kResultBust = 123;
    static constexpr const char* kShortOfMoneyText =
        "You don't have enough money to buy that letter.\n\n"
        "You might need to try solving the puzzle now.";

    enum Phase
    {
        kPhaseStart = 0,
        kPhaseIntro = 1,
        kPhaseBridge = 2,
        kPhaseNewPhrase = 3,
        kPhaseSpin = 4,
        kPhasePlay = 5,
        kPhaseMessage = 7,
        kPhaseUncover = 9,
        kPhaseBust = 10,
        kPhaseEnd = 11,
    };

    CAtoZLogic();
    ~CAtoZLogic() override;

    const char* GetName() override { return "CAtoZLogic"; }
    void Tick(float seconds) override;
    void Destroy() override;
    void StartRound() override;
    void SetPhase(int32_t phase) override;

    void LoadRoundCash();
    // The round's prices: "LetterCost1" times the round's factor. A list
    // shorter than the alphabet is logged; the letters it misses cost 0.
    void LoadLetterCosts();
    // The price of letter 0-25 in whole dollars (cut toward zero); 0 for a
    // letter without a price.
    int32_t GetLetterCost(int32_t letter) const;
    // Adds the amount; the cash never goes below 0.
    void AddCash(float amount);
    // Takes a phrase of the round's difficulty (another difficulty's when
    // it has none) and lays it out; with no phrase at all the board stays
    // empty. Nothing without a screen.
    void PickPuzzle();
    // Lays a phrase out on the tiles and as the solution.
    void LayOutPhrase(const std::string& phrase);
    float GetRevealedFraction() const;
    bool AreAllLettersRevealed() const;
    void PlayRightLetterLine(int32_t revealed);
    void PlayWrongLetterLine();
    // The price factor of a round index (1 for an index out of range).
    static float GetPriceFactor(int32_t roundIndex);

    CAtoZScreen* GetAtoZScreen() const { return m_pAtoZScreen; }
    float GetCash() const { return m_Cash; }
    void SetCash(float cash) { m_Cash = cash; }
    // The tiles as laid out ("@" an empty tile); their length is the end.
    const std::string& GetTiles() const { return m_Tiles; }
    const std::string& GetSolution() const { return m_Solution; }
    bool IsRevealed(int32_t tile) const;
    void SetRevealed(int32_t tile, bool revealed);
    size_t GetPhrasesLeft(int32_t difficulty) const;
    // Test hook: the phrase lists as the ini would give them.
    void SetPhrases(int32_t difficulty, const std::vector<std::string>& phrases);

    // Set by the screen when a letter cannot be paid.
    bool m_bShortOfMoney = false;

private:
    bool IsPopupOpen() const;
    bool IsHostIdle() const { return IsSoundFinished(m_HostLineHandle); }
    void FillPhraseList(int32_t difficulty);
    void ResetIdleTimer();
    void TickPlay(float seconds);
    void TickUncover(float seconds);

    CAtoZScreen* m_pAtoZScreen = nullptr;
    std::vector<std::string> m_Phrases[3];
    float m_Cash = 0.0f;
    std::vector<float> m_LetterCosts;
    std::string m_Tiles;
    std::string m_Solution;
    bool m_Revealed[kTextSize] = {};
    bool m_bThreeQuartersSaid = false;
    float m_Timer = 0.0f;
    float m_IdleTimer = 0.0f;
    uint32_t m_RevealPosition = 0;
};
