#pragma once

#include "game/screens/FairpickScreen.h"

#include <cstdint>

class C3DUIButton;
class C3DUIButtonGroup;
class C3DUITextField;
class CPyramidSchemeLogic;
class CUIMovie;
class CUINode;

// PyramidScheme's board: the pyramid of 28 bricks with a number on each,
// the flip board of 30 panels with a button each, the level's title, score
// and instruction and the level's frame. Clicks on the panels go to the
// logic; the panel under the mouse lights while it may be clicked, and the
// two bricks under the brick to fill cycle their picture.
class CPyramidSchemeScreen : public CFairpickScreen
{
public:
    static constexpr const char* kMeshPath = "DATA/UI/Ingame/PYRAMIDSCHEME/PYRAMIDSCHEME.mesh";
    static constexpr int32_t kPanelCount = 30;
    static constexpr int32_t kBrickCount = 28;
    static constexpr int32_t kFirstPulseFrame = 3;
    static constexpr int32_t kLastPulseFrame = 19;

    // The mesh's board has three rows of ten; the logic's panels run down
    // its columns, three to a column, from the column of mesh number 9.
    static int32_t GetPanelMeshNumber(int32_t panel);
    static int32_t GetMeshPanel(int32_t meshNumber);
    // The mesh numbers each row of bricks the other way round from the
    // logic; the mapping is its own inverse.
    static int32_t GetBrickMeshNumber(int32_t brick);

    // logic: the game it serves when the world has no running game yet.
    explicit CPyramidSchemeScreen(CPyramidSchemeLogic* logic = nullptr);
    ~CPyramidSchemeScreen() override;

    // The screen builds itself when the world pushes it.
    void Activate(bool flag) override;
    const char* GetName() override { return "CPyramidSchemeScreen"; }
    void Build() override;
    void Tick(float seconds) override;
    void Destroy() override;
    void HandleInputEvent(CInputEvent* event) override;

    // Shows the brick's picture frame; frame 3 makes it pulse. A text
    // replaces its number; null leaves the number.
    void SetBrick(int32_t brick, int32_t frame, const char* text);
    void SetPanelState(int32_t panel, int32_t state);
    void SetPanelText(int32_t panel, const char* text);
    void ShowPrompt(int32_t count);
    void ShowRoundTitle(int32_t roundIndex);
    void ShowScore(int32_t dollars);
    void ShowLevelFrame(int32_t roundIndex);
    void ClearPulseFlags();

    CUIMovie* GetMovieBox() const { return m_pMovieBox; }
    int32_t GetHoveredPanel() const { return m_HoveredPanel; }
    int32_t GetPulseFrame() const { return m_PulseFrame; }
    bool IsPulsing(int32_t brick) const;

private:
    // Shows a bar frame on the panel's highlight and panel nodes.
    void SetPanelFrame(int32_t meshNumber, int32_t frame);
    void SetPanelButtonState(int32_t meshNumber, int32_t state);
    void UpdateHover(int32_t mousePanel);

    CUINode* m_pHighlights[kPanelCount] = {}; // by mesh number
    CUINode* m_pPanels[kPanelCount] = {};     // by mesh number
    C3DUIButton* m_pButtons[kPanelCount] = {};
    CUINode* m_pBricks[kBrickCount] = {};            // by the logic's brick
    C3DUITextField* m_pBrickTexts[kBrickCount] = {}; // by the logic's brick
    bool m_bPulse[kBrickCount] = {};
    int32_t m_HoveredPanel = -1;
    CPyramidSchemeLogic* m_pLogic = nullptr;
    CUIMovie* m_pMovieBox = nullptr;
    CUIMovie* m_pFrameMovie = nullptr;
    C3DUITextField* m_pRoundText = nullptr;
    C3DUITextField* m_pDescriptionText = nullptr;
    C3DUIButtonGroup* m_pBoardGroup = nullptr;
    int32_t m_PulseFrame = kFirstPulseFrame;
};
