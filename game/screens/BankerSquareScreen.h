#pragma once

#include "game/screens/FairpickScreen.h"
#include "render/RasterizerInterface.h"
#include "ui/3DUIElement.h"

#include <cstdint>

class C3DUIButtonGroup;
class C3DUITextField;
class CBankerSquareLogic;
class CMaterial;

// The boxes game's grid in the plane of its box attach point, from the
// box's corners (min x, y, z, then max x, y, z) and the board's size: grid
// point (r, c) lies at p = offsetRow - r stepRow along the plane's first
// axis and q = c stepColumn - offsetColumn along its second, and the grid
// spans 92 % of the box.
struct CBankerGrid
{
    // A step below this (in the attach point's units: the UI's pixels for
    // the generated board, where a step is tens of units) leaves no board
    // to point at; nor does a box holding a NaN or an infinity.
    static constexpr float kMinStep = 1e-3f;

    float stepRow = 0.0f;
    float stepColumn = 0.0f;
    float offsetRow = 0.0f;
    float offsetColumn = 0.0f;

    // A side below 1 counts as 1.
    static CBankerGrid FromBox(const float box[6], int32_t width, int32_t height);
    // Every figure is finite and each step at least kMinStep across.
    bool IsUsable() const;
    // A point (p, q) of the plane in grid steps; false, leaving row and
    // column alone, when the grid is not usable or the point gives no
    // finite row or column.
    bool PlaneToGrid(float p, float q, float& row, float& column) const;
};

// The boxes game's board, drawn over the mesh's box attach point: pegs,
// lit and drawn lines and owned boxes, each a quad of its own picture.
class CBankerUIElement : public C3DUIElement
{
public:
    enum Piece
    {
        kPieceBox = 0,
        kPieceVertical = 1,
        kPieceHorizontal = 2,
        kPiecePeg = 3,
    };
    enum Material
    {
        kBankerBox = 0,
        kPlayerBox = 1,
        kDrawnLine = 2,
        kLitLine = 3,
        kRedLine = 4,
        kPeg = 5,
        kMaterialCount = 6,
    };

    CBankerUIElement(const float box[6], int32_t attachIndex, CBankerSquareLogic* logic);

    const char* GetTypeName() const override { return "Banker Board"; }
    // The board draws where the element's draw hook runs.
    void RenderSelectionBox(CRenderContext& context) override;
    void SetHover(int32_t kind, int32_t row, int32_t column);
    void SetLogic(CBankerSquareLogic* logic) { m_pLogic = logic; }
    CMaterial* GetMaterial(int32_t which) const
    {
        return which >= 0 && which < kMaterialCount ? m_pMaterials[which] : nullptr;
    }
    int32_t GetHoverKind() const { return m_HoverKind; }
    // Where a point of the screen (in the pixels the UI's pick rays take)
    // lies on the board as drawn, in grid steps: grid point (r, c) at
    // row = r, column = c. False without a logic, a node or a camera, when
    // the ray runs along the board, or when the box gives no usable grid
    // (CBankerGrid::PlaneToGrid).
    bool ScreenToGrid(float x, float y, float& row, float& column);

private:
    // The grid's steps and offsets in the attach point's frame.
    void UpdateGridSizes();
    void DrawPiece(CRenderContext& context, int32_t type, CMaterial* material, int32_t row,
                   int32_t column, bool turned);
    CMaterial* LitMaterial() const;

    float m_Box[6] = {};
    int32_t m_AttachIndex = -1;
    CBankerSquareLogic* m_pLogic = nullptr;
    CMaterial* m_pMaterials[kMaterialCount] = {};
    CQuadVertex m_Quad[4] = {};
    int32_t m_HoverKind = 4;
    int32_t m_HoverRow = 0;
    int32_t m_HoverColumn = 0;
    CBankerGrid m_Grid;
};

// The boxes game's screen: the box counts, the message line, the turn
// indicator and the round banner, and the board element. The mouse over
// the board hovers a line; a click makes it the player's move.
class CBankerSquareScreen : public CFairpickScreen
{
public:
    static constexpr const char* kMeshPath =
        "DATA/UI/ingame/TheBankersASquare/TheBankersASquare.mesh";
    // How far from its line, in grid steps, a point still picks an edge;
    // how close to a peg it picks none. Each edge picks the gap between its
    // two pegs, a band of twice kEdgeReach across.
    static constexpr float kEdgeReach = 0.25f;
    static constexpr float kPegReach = 0.15f;

    explicit CBankerSquareScreen(CBankerSquareLogic* logic = nullptr);
    ~CBankerSquareScreen() override;

    const char* GetName() override { return "CBankerSquareScreen"; }
    void Tick(float seconds) override;
    void Destroy() override;
    void HandleInputEvent(CInputEvent* event) override;

    void ShowScores(int32_t playerCount, int32_t bankerCount);
    void ShowMessage(const char* text);
    void ShowTurnIndicator(bool playerTurn, bool setDirectly);
    void ShowRoundBanner(int32_t roundIndex, bool hidden);
    void RandomizeBoardEdges(int32_t count, bool random);
    void RandomizeAllEdges();
    void ResetTurnState();
    // The line under a point of the 800 x 600 screen, found on the board
    // as it is drawn.
    void HoverLineAt(int32_t x, int32_t y);
    // The line a point of the grid (in steps, see ScreenToGrid) picks:
    // kind 1 (between pegs (r, c) and (r + 1, c)) or 2 (between (r, c) and
    // (r, c + 1)), 4 for none. Drawn lines are not looked at here. A row or
    // column that is not finite, or a step or more off the board, picks
    // none.
    static int32_t PickEdge(float row, float column, int32_t width, int32_t height, int32_t& r,
                            int32_t& c);
    // A cursor position on a screen of the size given, in the pixels of the
    // 800 x 600 screen the board is laid out on; unchanged without a size.
    using CFairpickScreen::ToLayoutPixels;

    CBankerUIElement* GetBoardElement() const { return m_pBoard; }
    int32_t GetHoverKind() const { return m_HoverKind; }
    int32_t GetHoverRow() const { return m_HoverRow; }
    int32_t GetHoverColumn() const { return m_HoverColumn; }
    C3DUITextField* GetMessageField() const { return m_pMessage; }

protected:
    // Loads the board mesh and makes the board; again while it has none.
    void Build() override;
    bool NeedsBuild() const override { return !m_pMainGroup; }

private:
    void ClearHover();

    C3DUIButtonGroup* m_pMainGroup = nullptr;
    CBankerSquareLogic* m_pLogic = nullptr;
    CBankerUIElement* m_pBoard = nullptr; // owned by the UI manager
    C3DUITextField* m_pBankerScore = nullptr;
    C3DUITextField* m_pPlayerScore = nullptr;
    C3DUITextField* m_pMessage = nullptr;
    int32_t m_HoverState = 0;
    int32_t m_HoverKind = 4;
    int32_t m_HoverRow = 0;
    int32_t m_HoverColumn = 0;
};
