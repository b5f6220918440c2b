#pragma once

#include "world/GameWorld.h"

#include <cstdint>
#include <string>
#include <vector>

class C3DUIActionLayer;
class CFairpickLogic;
class CGameActionLayer;
class CMovieFileCache;
class CScoreCard;
class CUIMovie;
class C3DUIElement;
struct CScreenArgs;

// The game's world: the engine world with the game's own state: the running
// mini-game, the popups (one visible, a stack of pending kinds), the shell
// background and its music, the score card, the movie file cache and the
// tournament.
class CFairpickWorld : public CGameWorld
{
public:
    static constexpr uint64_t kMovieCacheCap = 134217728; // 128 MiB

    // Popup kinds of the pending stack.
    static constexpr int32_t kPopupMessage = 1; // message, instructions, results, high score
    static constexpr int32_t kPopupQuitGame = 2;
    static constexpr int32_t kPopupInGameOffer = 3;
    static constexpr int32_t kPopupOffer = 4;
    static constexpr int32_t kPopupScores0 = 5; // 5, 6, 7: score tables on tab 0, 1, 2
    static constexpr int32_t kPopupResetScores = 8;
    static constexpr int32_t kPopupLeaveTournament = 9;

    static constexpr int32_t kGameTypeCount = 20;

    CFairpickWorld();
    ~CFairpickWorld() override;

    // The engine's set-up with devices, then the string table, the movie
    // file cache, the score card (which loads its file) and the game state.
    void Init(platform::Window* window, void* instance, CSettings* settings);

    static CFairpickWorld* GetInstance();

    // The level's active camera listens while a level is loaded; the
    // shell's sounds play without a listener.
    void TickSound(float seconds) override;
    CGameObject* CreateObjectByKind(int type) override;

    CScoreCard* GetScoreCard() const { return m_pScoreCard; }
    CMovieFileCache* GetFileCache() const { return m_pFileCache; }

    // --- the running mini-game
    CFairpickLogic* GetCurrentLogic() const { return m_pCurrentLogic; }
    // The transition that removes the game's logic forgets it here.
    void ForgetCurrentLogic();
    // Makes the logic of a type 1-20 (the maker table), clears the pending
    // popups, inserts it below the asking layer and starts its first round.
    // Another type, or one whose maker row was emptied (SetMiniGameMaker),
    // creates nothing and leaves game type 0.
    void CreateMiniGame(int32_t type);
    // The name key of a type; empty for other values.
    static std::string GetGameName(int32_t type);
    // An ini text with "\n" turned into line breaks; empty when missing.
    static std::string ReadIniText(const char* section, const char* key, const char* file);

    // --- popups
    int32_t GetPopupCount() const { return static_cast<int32_t>(m_PendingPopups.size()); }
    int32_t PeekPopupKind() const { return m_PendingPopups.empty() ? 0 : m_PendingPopups.back(); }
    C3DUIActionLayer* GetVisiblePopup() const { return m_pVisiblePopup; }
    // Opens a confirmation, an empty in-game offer or a score table by kind.
    // Nothing for kind 0 or the kind already on top.
    void ShowPopup(int32_t kind, bool keepPending);
    // The Show… operations below report whether they opened: they open
    // nothing while a message-kind popup (1) is pending.
    bool ShowMessage(const char* text, bool centreText, int32_t buttonFrame, const char* moviePath,
                     bool loopMovie, int32_t gamePictureFrame, bool keepPending);
    bool ShowInstructions(int32_t gameType, bool startGame, bool keepPending);
    bool ShowResults(const char* message, const char* text, bool keepPending);
    bool ShowHighScore(float score, bool keepPending);
    // In game a COffer (kind 3), else a CQDRScreen (kind 4).
    bool ShowOffer(int32_t offerKind, const char* text, bool keepPending, float amount,
                   const char* secondText, bool inGame);
    // Closes the visible popup and reopens the pending kind below it when
    // ShowPopup can make it (kinds 1 and 4 are dropped).
    void ClosePopup();
    void ClearPopups();

    // --- leaving a game, the shell
    // With transition: a CTransition to next (a new main menu when null).
    // Without: everything goes, the background and the menu music come back
    // and next (or a new main menu) is pushed.
    void ReturnToMainMenu(CGameActionLayer* next, bool transition);
    void ShowBackground(bool atTickPosition);
    void RemoveBackground();
    C3DUIActionLayer* GetBackground() const { return m_pBackground; }
    void SelectMusic(bool menu, const char* cueName);
    int32_t GetClickSoundCue(int32_t kind) const;
    bool CacheFile(const char* path);
    void Quit();

    int32_t m_CurrentMusicId = -1;
    uint8_t m_bMenuMusic = 1;
    uint8_t m_bPractice = 0;
    // +1 yes, -1 no from a confirmation or offer shown outside a game.
    int32_t m_ConfirmationAnswer = 0;

    // --- tournament
    void ResetTournamentResults();
    void StartTournament(int32_t length);
    void FillTiers();
    // The tier (0 A, 1 B, 2 C) of the next game by length and games played.
    int32_t GetCurrentTier() const;
    int32_t DrawNextGame();
    void RemoveFromTier(int32_t tier, int32_t gameType);
    void RecordOpenedCase(int32_t caseIndex);
    std::vector<uint8_t> GetOpenedCases() const { return m_OpenedCases; }
    int32_t GetPlayedGameType(size_t index) const;
    float GetGameTotal(size_t index) const;

    float m_TournamentTotal = 0.0f;
    std::vector<uint8_t> m_PlayedGameTypes;
    std::vector<float> m_GameTotals;
    uint8_t m_GamesPlayed = 0;
    uint8_t m_TournamentLength = 0;
    std::vector<uint8_t> m_Tiers[3];
    std::vector<uint8_t> m_OpenedCases;

private:
    // Destroys and forgets the visible popup.
    void DropVisiblePopup();
    // Makes `popup` the visible one of `kind` and pushes it.
    void OpenPopup(C3DUIActionLayer* popup, int32_t kind, bool keepPending);
    // The Show… operations' common part: nothing while a kind-1 popup is
    // pending or when the class cannot be made.
    bool OpenKindOnePopup(const char* className, const CScreenArgs& args, int32_t kind,
                          bool keepPending);

    CScoreCard* m_pScoreCard = nullptr;
    CMovieFileCache* m_pFileCache = nullptr;
    CFairpickLogic* m_pCurrentLogic = nullptr;
    C3DUIActionLayer* m_pVisiblePopup = nullptr;
    std::vector<int32_t> m_PendingPopups;
    C3DUIActionLayer* m_pBackground = nullptr;
};

// UI movie boxes. A missing clip counts as finished.
bool PlayBoxMovie(CUIMovie* box, const char* path, bool loop, int32_t soundCategory);
bool IsBoxMovieFinished(CUIMovie* box);
void StopBoxMovie(CUIMovie* box);
// A missing element, or one without a mesh node, counts as done (logged once
// per name), so that no wait on a node a mesh lacks hangs the game.
bool IsElementAnimationDone(C3DUIElement* element);
