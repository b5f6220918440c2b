#pragma once

#include "world/3DUIActionLayer.h"

#include <cstdint>
#include <string>

class C3DUIButton;
class C3DUIButtonGroup;
class C3DUIElement;
class CUIMovie;

// The rules of one mini-game: a rules text, bullet points, the game's title
// and, looping, the game's instruction movie and a logo clip. Opened by the
// transition into a game, its OK starts the game; opened from the help
// button during play, OK only closes it.
class CInstructions : public C3DUIActionLayer
{
public:
    static constexpr const char* kMeshPath = "DATA/UI/POPUPS/instructions/instructions.mesh";
    static constexpr const char* kLogoMovie = "data/ui/popups/qdr_popup/bink/logo.bik";
    // The logo plays this long before the first instruction movie.
    static constexpr float kLogoSeconds = 0.5f;

    CInstructions(const char* nameKey, int32_t gameType, bool startGame);
    ~CInstructions() override;

    // The popup builds itself when the world pushes it.
    void Activate(bool flag) override;
    const char* GetName() override { return "CInstructions"; }
    virtual void Build();
    void Tick(float seconds) override;
    void HandleInputEvent(CInputEvent* event) override;
    void Destroy() override;
    void PlayInstructionMovie();

    int32_t GetGameType() const { return m_GameType; }
    bool StartsGame() const { return m_bStartGame != 0; }
    bool IsLogoNext() const { return m_bLogoNext != 0; }

private:
    std::string m_NameKey;
    uint8_t m_bStartGame = 0;
    int32_t m_GameType = 0;
    C3DUIButtonGroup* m_pMainGroup = nullptr;
    C3DUIButton* m_pOkay = nullptr;
    C3DUIElement* m_pYes = nullptr;
    C3DUIElement* m_pYesHighlight = nullptr;
    CUIMovie* m_pMovieBox = nullptr;
    float m_Timer = 0.0f;
    uint8_t m_bMovieStarted = 0;
    uint8_t m_bLogoNext = 1;
};

// The path of a game type's instruction movie (type 1 and unknown types:
// the first game's).
void GetInstructionMovieName(int32_t gameType, std::string& out);
// The data folder of a game type 1-20; empty for other types.
const char* GetGameAssetFolder(int32_t gameType);
// Warms the movie file cache with the game folder's movies and queues its
// meshes and pictures for background loading. Nothing for other types.
void PreloadGameAssets(int32_t gameType);
