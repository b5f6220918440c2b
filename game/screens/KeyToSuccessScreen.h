#pragma once

#include "game/screens/FairpickScreen.h"

#include <cstdint>
#include <vector>

class C3DUITextField;
class CKeyToSuccessLogic;

// The screen of KeyToSuccess: three keypads of 18, 27 and 36 keys (one per
// pair of rounds), the row of colour slots, the vault and key movies, the
// prize board and the clock.
class CKeyToSuccessScreen : public CFairpickScreen
{
public:
    static constexpr const char* kMeshPath = "DATA/UI/ingame/keytosuccess/keytosuccess_new.mesh";

    // A key: its face node and its button.
    struct CKeyRecord
    {
        CUINode* m_pFace = nullptr;
        C3DUIButton* m_pButton = nullptr;
    };

    CKeyToSuccessScreen();
    ~CKeyToSuccessScreen() override;

    // Builds on activation.
    void Activate(bool flag) override;
    void Build() override;
    void Tick(float seconds) override;
    void Destroy() override;
    void HandleInputEvent(CInputEvent* event) override;

    void ResetKeypad();
    void SetKeyState(int32_t key, int32_t state);
    bool RevealKey(int32_t key, int32_t colour);
    bool CoverKey(int32_t key);
    void ShowKeySlots(int32_t count, int32_t total, int32_t colour);
    void ShowKeypad();
    void PlayVaultLockMovie(int32_t locks);
    void PlayKeyMovie(int32_t colour);
    void StopAllMovies();
    void ShowTimeLeft(float seconds);
    void ShowPrizeValue(float dollars);
    void UpdateKeyHover();

    // The prize board's frame of an amount: its place in the board's list
    // (1 for $1 .. 25 for $1,000,000), 0 for any other amount.
    static int32_t GetPrizeFrame(float dollars);
    // The keypad of a round index: 0, 1 or 2.
    static int32_t GetKeypadIndex(int32_t roundIndex);

    CUIMovie* GetVaultMovieBox() const { return m_pVaultMovie; }
    CUIMovie* GetKeypadMovieBox() const { return m_pKeypadMovie; }
    CUIMovie* GetKeyMovieScreenBox() const { return m_pKeyMovieScreen; }
    const CKeyRecord* GetKey(int32_t keypad, int32_t key) const;

private:
    // The round's key record, null when it is missing.
    CKeyRecord* FindKey(int32_t key) const;
    int32_t GetRoundKeypad() const;
    void SetFaceFrame(CKeyRecord& record, int32_t frame);
    void ReleaseKeys();

    CKeyToSuccessLogic* m_pLogic = nullptr;
    C3DUIButtonGroup* m_pKeypads[3] = {};
    CUINode* m_pStems[3] = {};
    std::vector<CKeyRecord*> m_Keys[3];
    CUINode* m_pSlots[8] = {};
    CUIMovie* m_pVaultMovie = nullptr;
    CUIMovie* m_pKeypadMovie = nullptr;
    CUIMovie* m_pKeyMovieScreen = nullptr;
    CUIMovie* m_pKeyMovies[6] = {};
    CUINode* m_pValues = nullptr;
    C3DUITextField* m_pTimer = nullptr;
};
