#pragma once

#include "game/screens/FairpickScreen.h"
#include "render/RasterizerInterface.h"
#include "ui/3DUIElement.h"

#include <cstdint>

class C3DUIButtonGroup;
class C3DUITextField;
class CMaterial;
class CTrailBlazerLogic;

// The bridge game's board, drawn over the mesh's box attach point: the
// pegs of both colours and the placed bridges, the hovered bridge bright.
class CTrailUIElement : public C3DUIElement
{
public:
    enum Material
    {
        kLineRed = 0,
        kLineBlue = 1,
        kPegRed = 2,
        kPegBlue = 3,
        kMaterialCount = 4,
    };
    static constexpr uint32_t kBright = 0xFFD0D0D0u;
    static constexpr uint32_t kDim = 0xFF909090u;

    CTrailUIElement(const float box[6], int32_t attachIndex, CTrailBlazerLogic* logic);

    const char* GetTypeName() const override { return "Trail Board"; }
    // The board draws where the element's draw hook runs.
    void RenderSelectionBox(CRenderContext& context) override;
    void SetHover(int32_t a, int32_t b, int32_t type);
    void SetLogic(CTrailBlazerLogic* logic) { m_pLogic = logic; }
    int32_t GetHoverA() const { return m_HoverA; }
    int32_t GetHoverB() const { return m_HoverB; }
    int32_t GetHoverType() const { return m_HoverType; }
    CMaterial* GetMaterial(int32_t which) const
    {
        return which >= 0 && which < kMaterialCount ? m_pMaterials[which] : nullptr;
    }

private:
    void DrawPiece(CRenderContext& context, int32_t type, int32_t a, int32_t b, bool bright);

    float m_Box[6] = {};
    int32_t m_AttachIndex = -1;
    CTrailBlazerLogic* m_pLogic = nullptr;
    int32_t m_HoverA = -1;
    int32_t m_HoverB = -1;
    int32_t m_HoverType = 3;
    CQuadVertex m_Quad[4] = {};
    CMaterial* m_pMaterials[kMaterialCount] = {};
    float m_ExtentA = 0.0f;
    float m_ExtentB = 0.0f;
    float m_StepA = 0.0f;
    float m_StepB = 0.0f;
    float m_T1 = 0.0f;
    float m_T2 = 0.0f;
};

// The bridge game's screen: the round and the winnings, the background
// movie and the board element. The free blue bridge under the cursor is
// hovered and a click places it.
class CTrailScreen : public CFairpickScreen
{
public:
    static constexpr const char* kMeshPath = "DATA/UI/ingame/TrailBlazer/TrailBlazer.mesh";
    // The pegs' area in the pixels of a 800 x 600 screen.
    static constexpr int32_t kAreaLeft = 247;
    static constexpr int32_t kAreaTop = 156;
    static constexpr float kAreaWidth = 305.0f;
    static constexpr float kAreaHeight = 289.0f;

    explicit CTrailScreen(CTrailBlazerLogic* logic = nullptr);
    ~CTrailScreen() override;

    const char* GetName() override { return "CTrailScreen"; }
    void Tick(float seconds) override;
    void Destroy() override;
    void HandleInputEvent(CInputEvent* event) override;

    void UpdateStatus(int32_t roundIndex, int32_t amount);
    // The free blue bridge under a point of the 800 x 600 screen: false and
    // type -1 for none.
    bool FindBridgeAt(int32_t x, int32_t y, int32_t& type, int32_t& a, int32_t& b) const;
    // A cursor point of a width x height game screen in the pixels of the
    // 800 x 600 layout the hit tests use.
    static void ScaleToLayout(int& x, int& y, int width, int height)
    {
        ToLayoutPixels(x, y, width, height);
    }
    // Peg end gap and bridge width factors of a board size.
    static float GetPegFactor(int32_t n);
    static float GetWidthFactor(int32_t n);

    CTrailUIElement* GetBoardElement() const { return m_pBoard; }
    CUIMovie* GetMovieBox() const { return m_pMovieBox; }

protected:
    // Loads the board mesh and makes the board; again while it has none.
    void Build() override;
    bool NeedsBuild() const override { return !m_pMainGroup; }

private:
    CTrailBlazerLogic* m_pLogic = nullptr;
    C3DUIButtonGroup* m_pMainGroup = nullptr;
    CTrailUIElement* m_pBoard = nullptr; // owned by the UI manager
    C3DUITextField* m_pRoundsField = nullptr;
    C3DUITextField* m_pScoreField = nullptr;
    CUIMovie* m_pMovieBox = nullptr;
    CUIMovie* m_pFrameMovie = nullptr;
    int32_t m_LastA = -1;
    int32_t m_LastB = 0;
    int32_t m_LastType = 0;
    uint8_t m_bMouseLatch = 0;
};
