#pragma once

#include "core/math/Box.h"
#include "game/screens/FairpickScreen.h"
#include "ui/3DUIElement.h"

#include <cstdint>

class C3DUIButtonGroup;
class C3DUIManager;
class C3DUITextField;
class CFollowTheLeaderLogic;
class CUIMovie;
class CUINode;

// The arrow board: one textured square per tile, drawn over a box attach
// point of the game's mesh. The grid runs from the box's left to its right
// and from its top to its bottom, as the screen's hit test counts tiles.
class CFollowTheLeaderUIElement : public C3DUIElement
{
public:
    static constexpr int32_t kTextureCount = 43;
    static constexpr const char* kTextureFolder = "DATA/UI/ingame/followtheleader/";

    CFollowTheLeaderUIElement(const CBox& box, int32_t attachIndex, CFollowTheLeaderLogic* logic);

    const char* GetTypeName() const override { return "FollowTheLeader Board"; }
    void RenderSelectionBox(CRenderContext& context) override;

    void SetHover(int32_t x, int32_t y, int32_t targetX, int32_t targetY);
    void ClearHover() { SetHover(-1, -1, -1, -1); }
    void SetPlayerTile(int32_t x, int32_t y)
    {
        m_PlayerX = x;
        m_PlayerY = y;
    }
    void DrawTileQuad(CRenderContext& context, int32_t texture, int32_t x, int32_t y);
    // The texture a tile shows: the logic's frame with the hover, bust
    // target and player marks; -1 for none.
    int32_t GetShownTexture(int32_t x, int32_t y) const;
    // The picture names by texture index.
    static const char* GetTextureName(int32_t index);
    int32_t GetTextureObject(int32_t index) const
    {
        return index >= 0 && index < kTextureCount ? m_Textures[index] : -1;
    }
    const CBox& GetBox() const { return m_Box; }
    int32_t GetAttachIndex() const { return m_AttachIndex; }
    int32_t GetHoverX() const { return m_HoverX; }
    int32_t GetHoverY() const { return m_HoverY; }
    int32_t GetPlayerX() const { return m_PlayerX; }
    int32_t GetPlayerY() const { return m_PlayerY; }

private:
    CBox m_Box;
    int32_t m_AttachIndex = -1;
    CFollowTheLeaderLogic* m_pLogic = nullptr;
    int32_t m_Textures[kTextureCount] = {};
    int32_t m_HoverX = -1;
    int32_t m_HoverY = -1;
    int32_t m_BustX = -1;
    int32_t m_BustY = -1;
    int32_t m_PlayerX = -1;
    int32_t m_PlayerY = -1;
};

// The walking game's screen: the board element, the meter of 32 lights
// filling with the moves made, three lights for the picks left before the
// arrows turn, round and winnings texts and a money plate over each tile
// taken (its own UI manager). The mouse becomes hover feedback and tile
// selections.
class CFollowTheLeaderScreen : public CFairpickScreen
{
public:
    static constexpr const char* kMeshPath = "DATA/UI/ingame/FollowTheLeader/FollowTheLeader.mesh";
    static constexpr const char* kOverlayPath = "DATA/UI/ingame/FollowTheLeader/textoverlay.mesh";
    // The board's place on a 800 x 600 screen, in pixels.
    static constexpr int32_t kBoardLeft = 217;
    static constexpr int32_t kBoardTop = 123;
    static constexpr int32_t kBoardWidth = 387;
    static constexpr int32_t kBoardHeight = 373;
    static constexpr int32_t kMeterLights = 32;

    // logic: the game it serves when the world has no running game yet.
    explicit CFollowTheLeaderScreen(CFollowTheLeaderLogic* logic = nullptr);
    ~CFollowTheLeaderScreen() override;

    void Activate(bool flag) override;
    void Build() override;
    void Tick(float seconds) override;
    void Destroy() override;
    void Render(CRenderContext* renderContext, CLockedSurfaceInfo** backBufferLock) override;
    void HandleInputEvent(CInputEvent* event) override;
    const char* GetName() override { return "CFollowTheLeaderScreen"; }

    void UpdateBoard(int32_t roundIndex);
    void StartLightRun(int32_t target, int32_t made);
    void ShowLights(int32_t count);
    void UpdateStatus(int32_t roundIndex, int32_t winnings);
    void ShowTileWin(float amount, int32_t x, int32_t y);
    void SetMeterLight(int32_t index, int32_t frame);
    void TickLights(float seconds);

    // The tile under a cursor on a screen of the size (its pixels scaled to
    // the board's 800 x 600 first); false off the board.
    static bool TileAtCursor(int32_t cx, int32_t cy, int32_t screenWidth, int32_t screenHeight,
                             int32_t size, int32_t& x, int32_t& y);

    CUIMovie* GetMovieBox() const { return m_pMovieBox; }
    CFollowTheLeaderUIElement* GetBoardElement() const { return m_pBoard; }
    C3DUIManager* GetOverlayManager() const { return m_pOverlay; }
    int32_t GetMeterFrame(int32_t index) const
    {
        return index >= 0 && index < kMeterLights ? m_MeterFrames[index] : -1;
    }
    bool IsMouseLatched() const { return m_bMouseLatch != 0; }

private:
    C3DUIElement* FindBoardElement(const char* name) const;
    void WriteText(C3DUITextField* field, const char* text);
    void TrackMouse();

    CFollowTheLeaderLogic* m_pLogic = nullptr;
    C3DUIElement* m_pMainGroup = nullptr;
    CUIMovie* m_pMovieBox = nullptr;
    CUIMovie* m_pMovieFrame = nullptr;
    CUIMovie* m_pPickLights[3] = {};
    C3DUITextField* m_pRoundText = nullptr;
    C3DUITextField* m_pScoreText = nullptr;
    C3DUITextField* m_pGuessesText = nullptr;
    C3DUITextField* m_pStrikesText = nullptr;
    C3DUIButtonGroup* m_pRoundGroup = nullptr;
    CFollowTheLeaderUIElement* m_pBoard = nullptr; // owned by the game UI manager
    C3DUIElement* m_pAttach = nullptr;
    int32_t m_HoverX = -1;
    int32_t m_HoverY = -1;
    uint8_t m_bMouseLatch = 0;
    int32_t m_MeterTarget = 0;
    int32_t m_MeterMade = 0;
    int32_t m_MeterShown = -1;
    float m_MeterTimer = 0.0f;
    int32_t m_ChaseCounter = 0;
    int32_t m_MeterFrames[kMeterLights] = {};
    CUINode* m_pTextControl = nullptr;
    C3DUITextField* m_pAmountText = nullptr;
    C3DUIManager* m_pOverlay = nullptr; // owned
    bool m_bBuilt = false;
};
