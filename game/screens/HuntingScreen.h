#pragma once

#include "game/screens/FairpickScreen.h"
#include "render/RasterizerInterface.h"
#include "ui/3DUIElement.h"

#include <cstdint>

class C3DUIButtonGroup;
class C3DUITextField;
class CHuntingLogic;
class CMaterial;
class CUIMovie;
class CUINode;

// Hunting's grid, drawn over the mesh's box attach point: one quad per
// shown tile with the picture of its frame, the hovered tile lit.
class CHuntingUIElement : public C3DUIElement
{
public:
    static constexpr int32_t kFrameCount = 26;
    static constexpr int32_t kOverFrame = 1;
    static constexpr uint32_t kTileColour = 0xFF808080u;
    static constexpr uint32_t kSweepColour = 0xFFE0E0E0u;

    CHuntingUIElement(const float boxMin[3], const float boxMax[3], int32_t attachIndex,
                      CHuntingLogic* logic);

    const char* GetTypeName() const override { return "Hunting Grid"; }
    // The grid draws where the element's draw hook runs.
    void RenderSelectionBox(CRenderContext& context) override;
    void SetHovered(int32_t column, int32_t row)
    {
        m_HoverColumn = column;
        m_HoverRow = row;
    }
    int32_t GetHoverColumn() const { return m_HoverColumn; }
    int32_t GetHoverRow() const { return m_HoverRow; }
    CMaterial* GetMaterial(int32_t frame) const
    {
        return frame >= 0 && frame < kFrameCount ? m_pMaterials[frame] : nullptr;
    }
    // The picture's path of a tile frame.
    static const char* GetFramePicture(int32_t frame);

private:
    CMaterial* m_pMaterials[kFrameCount] = {};
    int32_t m_HoverColumn = -1;
    int32_t m_HoverRow = -1;
    float m_BoxMin[3] = {};
    float m_BoxMax[3] = {};
    int32_t m_AttachIndex = -1;
    CHuntingLogic* m_pLogic = nullptr;
    CQuadVertex m_Quad[4] = {};
};

// Hunting's screen: round, guesses and cash goal, the strike marks, and
// the grid element. The mouse over the grid hovers a covered tile; a press
// uncovers it.
class CHuntingScreen : public CFairpickScreen
{
public:
    static constexpr const char* kMeshPath =
        "DATA/UI/ingame/HuntingForDollars/HuntingForDollars.mesh";
    // The grid's hit area in the pixels of a 800 x 600 screen.
    static constexpr int32_t kAreaLeft = 205;
    static constexpr int32_t kAreaTop = 128;
    static constexpr int32_t kAreaWidth = 378;
    static constexpr int32_t kAreaHeight = 367;

    explicit CHuntingScreen(CHuntingLogic* logic = nullptr);
    ~CHuntingScreen() override;

    const char* GetName() override { return "CHuntingScreen"; }
    void Tick(float seconds) override;
    void Destroy() override;
    void HandleInputEvent(CInputEvent* event) override;

    void SetGridSize(int32_t n);
    void UpdateStatus(int32_t roundIndex, int32_t guesses, int32_t strikes, int64_t goal);
    void ShowStrike(int32_t strike);
    void ResetStrikes();

    // The cursor of a window of that size in the pixels of the 800 x 600
    // layout the hit area is given in.
    static void ToLayoutPixels(int32_t x, int32_t y, int32_t width, int32_t height,
                               int32_t& layoutX, int32_t& layoutY)
    {
        layoutX = x;
        layoutY = y;
        ToLayoutPixels(layoutX, layoutY, width, height);
    }
    using CFairpickScreen::ToLayoutPixels;
    // The tile under a point of the 800 x 600 layout; false outside the grid.
    bool TileAt(int32_t x, int32_t y, int32_t& column, int32_t& row) const;

    CHuntingUIElement* GetGridElement() const { return m_pGrid; }
    CUIMovie* GetMovieBox() const { return m_pMovieBox; }
    float GetTileWidth() const { return m_TileWidth; }
    float GetTileHeight() const { return m_TileHeight; }

protected:
    // Loads the board mesh and makes the board; again while it has none.
    void Build() override;
    bool NeedsBuild() const override { return !m_pMainGroup; }

private:
    CHuntingLogic* m_pLogic = nullptr;
    C3DUIButtonGroup* m_pMainGroup = nullptr;
    CHuntingUIElement* m_pGrid = nullptr; // owned by the UI manager
    CUIMovie* m_pMovieBox = nullptr;
    CUIMovie* m_pFrameMovie = nullptr;
    C3DUITextField* m_pRoundsField = nullptr;
    C3DUITextField* m_pGuessesField = nullptr;
    C3DUITextField* m_pGoalField = nullptr;
    CUINode* m_pStrikes[3] = {};
    int32_t m_LastColumn = -1;
    int32_t m_LastRow = -1;
    float m_TileWidth = 0.0f;
    float m_TileHeight = 0.0f;
    uint8_t m_bClickLatch = 0;
};
