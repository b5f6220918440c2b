#pragma once

#include "core/math/Box.h"
#include "game/screens/FairpickScreen.h"
#include "ui/3DUIElement.h"

#include <cstdint>

class C3DUITextField;
class CDroppingDollarsLogic;
class CMaterial;

// The DroppingDollars board, drawn from the logic's cells as a quad per
// cell over the box of the mesh's "attach" element: row 0 (the offers) two
// rows tall, the columns out of play filled.
class CDroppingDollarsUIElement : public C3DUIElement
{
public:
    static constexpr uint32_t kTint = 0xFF808080u;
    static constexpr uint32_t kHoverTint = 0xFFA0A0A0u;

    CDroppingDollarsUIElement(const CBox& box, int32_t attachIndex, CDroppingDollarsLogic* logic);

    // The element's draw hook.
    void RenderSelectionBox(CRenderContext& context) override;
    void DrawCell(CRenderContext& context, CMaterial* material, uint32_t tint, int32_t column,
                  int32_t row);

    void SetHoveredCell(int32_t column, int32_t row)
    {
        m_HoveredColumn = column;
        m_HoveredRow = row;
    }
    int32_t GetHoveredColumn() const { return m_HoveredColumn; }
    CMaterial* GetItemMaterial(int32_t colour, int32_t value) const;
    CMaterial* GetFillerMaterial() const { return m_pFiller; }

private:
    CMaterial* m_pItems[55] = {};
    CMaterial* m_pFiller = nullptr;
    float m_RowHeight = 0.0f;
    float m_ColumnWidth = 0.0f;
    float m_HalfWidth = 0.0f;
    float m_HalfHeight = 0.0f;
    int32_t m_AttachIndex = -1;
    int32_t m_HoveredColumn = -1;
    int32_t m_HoveredRow = -1;
    CDroppingDollarsLogic* m_pLogic = nullptr;
};

// The screen of DroppingDollars: the board element, the offer row under the
// mouse, the status texts and a movie over each cashed row.
class CDroppingDollarsScreen : public CFairpickScreen
{
public:
    static constexpr const char* kMeshPath = "DATA/UI/ingame/DroppingDollars/DroppingDollars.mesh";
    // The offer row on the 800 x 600 screen the layout is made for.
    static constexpr int32_t kOfferLeft = 232;
    static constexpr int32_t kOfferColumnWidth = 48;
    static constexpr int32_t kOfferTop = 97;
    static constexpr int32_t kOfferBottom = 138;

    CDroppingDollarsScreen();
    ~CDroppingDollarsScreen() override;

    // Builds on activation.
    void Activate(bool flag) override;
    void Build() override;
    void Tick(float seconds) override;
    void Destroy() override;
    void HandleInputEvent(CInputEvent* event) override;

    void UpdateStatus(int32_t roundIndex, int32_t winnings, int32_t goal);
    // n: the row counted from the last one (0..10); column: the run's last.
    void PlayRowMovie(int32_t n, int32_t column);

    // The offer column under a point of the 800 x 600 layout, -1 for none.
    static int32_t GetOfferColumn(int32_t x, int32_t y, int32_t columnCount);

    CUIMovie* GetMovieBox() const { return m_pMovieBox; }
    CDroppingDollarsUIElement* GetBoard() const { return m_pBoard; }

private:
    CDroppingDollarsUIElement* m_pBoard = nullptr;
    int32_t m_LastColumn = -1;
    int32_t m_LastRow = -1;
    CDroppingDollarsLogic* m_pLogic = nullptr;
    CUIMovie* m_pMovieBox = nullptr;
    CUIMovie* m_pFrameMovie = nullptr;
    CUIMovie* m_pRowMovies[11] = {};
    C3DUITextField* m_pRoundField = nullptr;
    C3DUITextField* m_pGoalField = nullptr;
    C3DUITextField* m_pScoreField = nullptr;
    bool m_bClickLatch = false;
};
