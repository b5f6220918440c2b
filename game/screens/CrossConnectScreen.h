#pragma once

#include "game/screens/FairpickScreen.h"
#include "render/RasterizerInterface.h"
#include "ui/3DUIElement.h"

#include <cstdint>

class C3DUIButtonGroup;
class C3DUITextField;
class CCrossConnectLogic;
class CMaterial;

// The snake game's board, drawn over the mesh's box attach point: the cash
// cells, the exit marker and both snakes, each a quad of its own picture.
class CCrossConnectUIElement : public C3DUIElement
{
public:
    enum Material
    {
        kBlank = 0,
        kPlayerHead = 6,
        kPlayerTrail = 7,
        kPlayerCorner = 8,
        kBankerHead = 9,
        kBankerTrail = 10,
        kBankerCorner = 11,
        kEnd = 12,
        kMaterialCount = 13,
    };
    // Direction of travel towards the head.
    enum Direction
    {
        kDown = 0,
        kRight = 1,
        kUp = 2,
        kLeft = 3,
    };
    struct CPiece
    {
        int32_t material = -1;
        int32_t rotation = 0;
    };

    CCrossConnectUIElement(const float box[6], int32_t attachIndex, CCrossConnectLogic* logic);

    const char* GetTypeName() const override { return "CrossConnect Board"; }
    // The board draws where the element's draw hook runs.
    void RenderSelectionBox(CRenderContext& context) override;
    void SetHover(int32_t x, int32_t y);
    void SetLogic(CCrossConnectLogic* logic) { m_pLogic = logic; }
    int32_t GetHoverX() const { return m_HoverX; }
    int32_t GetHoverY() const { return m_HoverY; }
    CMaterial* GetMaterial(int32_t which) const
    {
        return which >= 0 && which < kMaterialCount ? m_pMaterials[which] : nullptr;
    }
    // The picture and turn of a snake's segment.
    static CPiece GetSnakePiece(const CCrossConnectLogic& logic, int32_t snake, int32_t index);

private:
    void DrawCell(CRenderContext& context, int32_t material, int32_t x, int32_t y, uint32_t colour,
                  int32_t rotation);

    float m_Box[6] = {};
    int32_t m_AttachIndex = -1;
    CCrossConnectLogic* m_pLogic = nullptr;
    int32_t m_HoverX = -1;
    int32_t m_HoverY = -1;
    CQuadVertex m_Quad[4] = {};
    CMaterial* m_pMaterials[kMaterialCount] = {};
    float m_StepX = 0.0f;
    float m_StepY = 0.0f;
    float m_OffsetX = 0.0f;
    float m_OffsetY = 0.0f;
};

// The snake game's screen: round, cash, whose turn and the goal, and the
// board element. The mouse hovers and clicks marked cells; the arrow keys
// move the head onto a marked neighbour.
class CCrossConnectScreen : public CFairpickScreen
{
public:
    static constexpr const char* kMeshPath = "DATA/UI/ingame/CrossConnect/CrossConnect.mesh";
    // The board's area in the pixels of a 800 x 600 screen.
    static constexpr int32_t kAreaLeft = 187;
    static constexpr int32_t kAreaTop = 92;
    static constexpr int32_t kAreaWidth = 416;
    static constexpr int32_t kAreaHeight = 400;
    // Virtual-key codes of the arrow keys.
    static constexpr int32_t kKeyLeft = 37;
    static constexpr int32_t kKeyUp = 38;
    static constexpr int32_t kKeyRight = 39;
    static constexpr int32_t kKeyDown = 40;

    explicit CCrossConnectScreen(CCrossConnectLogic* logic = nullptr);
    ~CCrossConnectScreen() override;

    const char* GetName() override { return "CCrossConnectScreen"; }
    void Tick(float seconds) override;
    void Destroy() override;
    void HandleInputEvent(CInputEvent* event) override;

    void SetGridSize(int32_t n);
    void UpdateStatus(int32_t roundIndex, int32_t cash, bool bankersTurn, int32_t goal);
    // The cell under a point of the 800 x 600 screen; false outside the grid.
    bool FindCellAt(int32_t x, int32_t y, int32_t& cx, int32_t& cy) const;
    // A cursor point of a width x height game screen in the 800 x 600 layout.
    static void ScaleToLayout(int& x, int& y, int width, int height)
    {
        ToLayoutPixels(x, y, width, height);
    }
    static float GetBlinkTimer();

    CCrossConnectUIElement* GetBoardElement() const { return m_pBoard; }
    CUIMovie* GetMovieBox() const { return m_pMovieBox; }
    float GetCellWidth() const { return m_CellWidth; }
    float GetCellHeight() const { return m_CellHeight; }

protected:
    // Loads the board mesh and makes the board; again while it has none.
    void Build() override;
    bool NeedsBuild() const override { return !m_pMainGroup; }

private:
    CCrossConnectLogic* m_pLogic = nullptr;
    C3DUIButtonGroup* m_pMainGroup = nullptr;
    CCrossConnectUIElement* m_pBoard = nullptr; // owned by the UI manager
    C3DUITextField* m_pRoundsField = nullptr;
    C3DUITextField* m_pScoreField = nullptr;
    C3DUITextField* m_pTurnField = nullptr;
    C3DUITextField* m_pGoalField = nullptr;
    CUIMovie* m_pMovieBox = nullptr;
    CUIMovie* m_pFrameMovie = nullptr;
    float m_CellWidth = 34.0f;
    float m_CellHeight = 33.0f;
    int32_t m_LastX = -1;
    int32_t m_LastY = 0;
    uint8_t m_bMouseLatch = 0;
};
