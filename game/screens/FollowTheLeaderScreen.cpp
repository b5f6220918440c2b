/*
 * Shows the tile board of one mini-game on top of the shared screen and passes the player's clicks
 * to its logic. The first show runs Build, which loads a third manager, the overlay with the money
 * plate, and then the board mesh, and creates the board element on the mesh's box. Each tick turns
 * the cursor into a tile, marks the hover, sends a new press to the logic and advances the meter
 * lights. Other methods set the round, score, pick lights and money plate from values passed in.
 * Destroy drops the borrowed pointers and unloads the overlay.
 */
#include "game/screens/FollowTheLeaderScreen.h"

#include "assets/SourceDataSet.h"
#include "core/InputMan.h"
#include "core/Localization.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/FollowTheLeaderLogic.h"
#include "mesh/AttachPoint.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/ShapeAttachments.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/UIMovie.h"
#include "ui/UINode.h"

#include <cstdio>
#include <string>

namespace
{
constexpr const char* kMeterTexture = "multitexture_Meter";
constexpr const char* kMeterFrameTexture = "multitexture_Meter_frame";
constexpr const char* kDollarMovie = "data/ui/ingame/FollowTheLeader/bink/dollar00.bik";
constexpr const char* kLightMovie = "data/ui/ingame/FollowTheLeader/bink/light000.bik";
constexpr const char* kBackgroundMovie = "data/ui/ingame/MovingForward/bink/background1.bik";
constexpr int32_t kMovieSoundCategory = 3;

// The box attach point of the element's node; -1 without one.
int32_t FollowBoxIndex(C3DUIElement* element)
{
    // Takes the first box on the mesh. A result of 0 or more also proves that the node and its
    // mesh exist, which Build relies on.
    CMeshInstance* node = element ? element->GetMeshInstance() : nullptr;
    if (!node || !node->m_pSourceMesh)
        return -1;
    for (int32_t i = 0; i < node->m_pSourceMesh->GetAttachPointCount(); ++i)
    {
        CAttachPoint* point = node->m_pSourceMesh->GetAttachPoint(i);
        if (point && point->m_AttachType == AttachTypes::kBox)
            return i;
    }
    return -1;
}
} // namespace

// --- the screen

CFollowTheLeaderScreen::CFollowTheLeaderScreen(CFollowTheLeaderLogic* logic) : m_pLogic(logic) {}

CFollowTheLeaderScreen::~CFollowTheLeaderScreen()
{
    // Destroy only unloads the overlay; the object itself is freed here.
    delete m_pOverlay;
    m_pOverlay = nullptr;
}

void CFollowTheLeaderScreen::Activate(bool flag)
{
    CFairpickScreen::Activate(flag);
    if (flag && !m_bBuilt)
    {
        // A later show finds the flag set and does not build again.
        m_bBuilt = true;
        Build();
    }
}

C3DUIElement* CFollowTheLeaderScreen::FindBoardElement(const char* name) const
{
    return m_pUIManager ? m_pUIManager->FindElementByNameAnyDepth(name) : nullptr;
}

void CFollowTheLeaderScreen::WriteText(C3DUITextField* field, const char* text)
{
    if (!field)
        return;
    // Clears every line the field can hold before appending, so the new text replaces the old.
    field->ClearText(field->GetMaxLines());
    field->AppendText(text, true);
}

void CFollowTheLeaderScreen::Build()
{
    // The overlay comes first because the money plate is looked up in it further down, not in the
    // board mesh.
    m_pOverlay = new C3DUIManager;
    m_pOverlay->SetWidescreenCameras(m_bWidescreenCameras);
    m_pOverlay->SetTextAnimation(!m_bStillText);
    m_pOverlay->LoadUIMesh(kOverlayPath, true);
    m_ChaseCounter = 0;

    LoadCommonElements(GetCurrentRenderContext(), kMeshPath);
    // Must follow LoadCommonElements, which turns clearing off.
    SetClearBeforeDrawing(true);
    // No tile has these coordinates, so the first tile hovered plays the rollover sound.
    m_HoverX = -1;
    m_HoverY = -1;

    m_pMainGroup = FindBoardElement("ButG_Main");
    // Without the main group the texts, movies and plate stay unbound; UpdateStatus then does
    // nothing and the overlay is not ticked.
    if (m_pMainGroup)
    {
        CFairpickWorld* world = CFairpickWorld::GetInstance();
        // A logic given to the constructor is kept; otherwise the world's current one is used if
        // it is of this game. This has to happen before the board element below is created with
        // m_pLogic.
        if (!m_pLogic && world)
            m_pLogic = dynamic_cast<CFollowTheLeaderLogic*>(world->GetCurrentLogic());
        m_pTextControl =
            dynamic_cast<CUINode*>(m_pOverlay->FindElementByNameAnyDepth("textcontrol"));
        m_pAmountText = dynamic_cast<C3DUITextField*>(
            m_pOverlay->FindElementByNameAnyDepth("textfield_amount"));
        // The money plate shows over a tile as it pays, and not before.
        if (m_pTextControl)
            m_pTextControl->SetState(UIState::kHidden);
        if (m_pAmountText)
            m_pAmountText->SetState(UIState::kHidden);
        m_pMovieBox = dynamic_cast<CUIMovie*>(FindBoardElement("Moviebox"));
        if (m_pMovieBox)
            m_pMovieBox->SetState(UIState::kHidden);
        m_pMovieFrame = dynamic_cast<CUIMovie*>(FindBoardElement("Movie_frame"));
        if (m_pMovieFrame)
            PlayBoxMovie(m_pMovieFrame, kBackgroundMovie, false, kMovieSoundCategory);
        char name[40];
        for (int32_t i = 0; i < 3; ++i)
        {
            // The three names end in 00, 01 and 02.
            std::snprintf(name, sizeof(name), "Moviebox_indicator_%02d", int(i));
            m_pPickLights[i] = dynamic_cast<CUIMovie*>(FindBoardElement(name));
        }
        m_pRoundText = dynamic_cast<C3DUITextField*>(FindBoardElement("textfield_round"));
        m_pScoreText = dynamic_cast<C3DUITextField*>(FindBoardElement("textfield_Score"));
        m_pGuessesText = dynamic_cast<C3DUITextField*>(FindBoardElement("textfield_guesses"));
        m_pStrikesText = dynamic_cast<C3DUITextField*>(FindBoardElement("textfield_strikes"));
        for (C3DUITextField* field : {m_pRoundText, m_pScoreText, m_pGuessesText, m_pStrikesText})
            WriteText(field, "");
    }

    m_pAttach = m_pUIManager ? m_pUIManager->FindElementByName("attach") : nullptr;
    const int32_t boxIndex = FollowBoxIndex(m_pAttach);
    // A valid index means FollowBoxIndex has already checked the node, the mesh and the point's
    // type, so the uses and the cast below need no further test.
    if (m_pAttach && boxIndex >= 0)
    {
        CMeshInstance* node = m_pAttach->GetMeshInstance();
        const auto* box =
            static_cast<const CBoxAttachment*>(node->m_pSourceMesh->GetAttachPoint(boxIndex));
        m_pBoard = new CFollowTheLeaderUIElement(box->m_Box, boxIndex, m_pLogic);
        m_pBoard->SetSourceNode(m_pAttach->GetSourceCarrier(), false);
        m_pBoard->SetMeshInstance(node);
        // The manager owns the board from here on; m_pBoard is only borrowed, and Destroy clears
        // it without deleting.
        m_pUIManager->AddElement(m_pBoard);
    }
}

void CFollowTheLeaderScreen::UpdateBoard(int32_t roundIndex)
{
    // Takes the player's mark off the board for the new round.
    if (m_pBoard)
        m_pBoard->SetPlayerTile(-1, -1);
    char name[32];
    for (int32_t k = 1; k <= 6; ++k)
    {
        std::snprintf(name, sizeof(name), "ButG_%02d", int(k));
        auto* group = dynamic_cast<C3DUIButtonGroup*>(FindBoardElement(name));
        auto* dollar =
            group ? dynamic_cast<CUIMovie*>(group->FindElementByName("MovieBox_Dollarsign"))
                  : nullptr;
        // A group without its dollar movie is passed over and keeps the state it had.
        if (!group || !dollar)
            continue;
        // Rounds count from 0 and groups from 1: round index 2 shows "ButG_03" and hides the other
        // five.
        if (k == roundIndex + 1)
        {
            // SetMeterLight looks for its lights inside this group, so lights set after this call
            // go to the new round's meter.
            m_pRoundGroup = group;
            group->SetState(UIState::kNormal);
            dollar->SetState(UIState::kNormal);
            PlayBoxMovie(dollar, kDollarMovie, true, kMovieSoundCategory);
        }
        else
        {
            group->SetState(UIState::kHidden);
            dollar->SetState(UIState::kHidden);
        }
    }
    if (auto* frame = dynamic_cast<CUINode*>(FindBoardElement("node_meter_frame")))
    {
        // A negative index is raised to 0 first, since as an unsigned number -1 would become
        // 4294967295.
        frame->SetMultiTextureFrame(kMeterFrameTexture, uint32_t(roundIndex < 0 ? 0 : roundIndex),
                                    false);
        frame->SetState(UIState::kNormal);
    }
}

void CFollowTheLeaderScreen::StartLightRun(int32_t target, int32_t made)
{
    m_MeterTarget = target;
    m_MeterMade = made;
    // Starting below 0 makes TickLights redraw the meter even when made is 0.
    m_MeterShown = -1;
    // Far above the 0.05 second step, so the next tick draws the run without delay.
    m_MeterTimer = 100.0f;
}

void CFollowTheLeaderScreen::ShowLights(int32_t count)
{
    for (int32_t i = 0; i < 3; ++i)
    {
        CUIMovie* light = m_pPickLights[i];
        if (!light)
            continue;
        // A count of 2 plays lights 0 and 1 and stops light 2; 3 or more lights all, and 0 or less
        // none.
        if (i < count)
        {
            light->SetState(UIState::kNormal);
            PlayBoxMovie(light, kLightMovie, false, kMovieSoundCategory);
        }
        else
        {
            StopBoxMovie(light);
            light->SetState(UIState::kHidden);
        }
    }
}

void CFollowTheLeaderScreen::UpdateStatus(int32_t roundIndex, int32_t winnings)
{
    if (!m_pMainGroup)
        return;
    // One buffer serves both texts in turn, sized for the longest money text and its terminator.
    char text[kMaxMoneyTextLength + 1];
    std::snprintf(text, sizeof(text), "%d", int(roundIndex + 1));
    WriteText(m_pRoundText, text);
    FormatMoney(text, double(winnings), false, true, true, -1);
    WriteText(m_pScoreText, text);
}

void CFollowTheLeaderScreen::ShowTileWin(float amount, int32_t x, int32_t y)
{
    if (!m_pTextControl || !m_pAmountText)
        return;
    m_pTextControl->SetState(UIState::kNormal);
    m_pTextControl->QueueAnimation("win", true, 1.0f, false);
    m_pAmountText->SetState(UIState::kNormal);
    char text[kMaxMoneyTextLength + 1];
    FormatMoney(text, double(amount), false, true, true, -1);
    WriteText(m_pAmountText, text);
    // The plate is already showing its amount here; without a board or logic it merely stays where
    // it was.
    if (!m_pAttach || !m_pBoard || !m_pLogic)
        return;
    CMeshInstance* attach = m_pAttach->GetMeshInstance();
    CMeshInstance* plate = m_pTextControl->GetMeshInstance();
    if (!attach || !plate)
        return;
    const CBox& box = m_pBoard->GetBox();
    const float n = float(m_pLogic->GetBoardSize());
    // Tile x runs down the box's y axis and tile y down its z axis, both from the maximum, and the
    // half picks the tile's middle. On a board of size 4 with y from 0 to 8, x = 1 gives 8 - 8 *
    // 1.5 / 4 = 5.
    const CVector3 centre = {0.0f, box.max.y - (box.max.y - box.min.y) * (float(x) + 0.5f) / n,
                             box.max.z - (box.max.z - box.min.z) * (float(y) + 0.5f) / n};
    CXForm world;
    attach->GetAttachPointWorldMatrix(m_pBoard->GetAttachIndex(), world);
    CXForm local = plate->GetLocalMatrix();
    // Only the position is replaced; the rest of the plate's local matrix stays as it was.
    local.position = world.TransformPoint(centre);
    plate->SetLocalMatrix(local);
}

void CFollowTheLeaderScreen::SetMeterLight(int32_t index, int32_t frame)
{
    // Keeps the index within m_MeterFrames.
    if (index < 0 || index >= kMeterLights)
        return;
    // The frame is recorded even when there is no round group to show it.
    m_MeterFrames[index] = frame;
    if (!m_pRoundGroup)
        return;
    char name[32];
    std::snprintf(name, sizeof(name), "Meter_%02d", int(index));
    if (C3DUIElement* light = m_pRoundGroup->FindElementByName(name))
        light->SetMultiTextureFrame(kMeterTexture, uint32_t(frame), false);
}

void CFollowTheLeaderScreen::TickLights(float seconds)
{
    m_MeterTimer += seconds;
    // The lights move on only after more than 0.05 seconds have gathered; time beyond that is
    // dropped, not carried over.
    if (m_MeterTimer <= 0.05f)
        return;
    m_MeterTimer = 0.0f;
    ++m_ChaseCounter;
    if (m_pLogic && m_pLogic->GetPhase() == CFollowTheLeaderLogic::kWon)
    {
        // A pattern of three frames runs along the meter: at counter 4, lights 0 to 3 get frames
        // 1, 2, 0 and 1, and each step raises the counter by one.
        for (int32_t i = 0; i < kMeterLights; ++i)
            SetMeterLight(i, (i + m_ChaseCounter) % 3);
        // Keeps the timer past its limit, so the won pattern moves on every tick. The cleared run
        // below makes the first tick after the won phase set all lights to frame 0.
        m_MeterTimer = 100.0f;
        m_MeterTarget = 0;
        m_MeterMade = 0;
        m_MeterShown = -1;
        return;
    }
    // With target 5 and made 2 the loop ends with lights 0 and 1 on frame 2, lights 2 to 4 on
    // frame 1 and the rest on 0. It then does nothing until StartLightRun resets the shown count.
    while (m_MeterShown < m_MeterMade)
    {
        ++m_MeterShown;
        for (int32_t i = 0; i < kMeterLights; ++i)
            SetMeterLight(i, i < m_MeterShown ? 2 : (i < m_MeterTarget ? 1 : 0));
    }
}

void CFollowTheLeaderScreen::TrackMouse()
{
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    CInputMan* input = world ? world->GetInputMan() : nullptr;
    const bool playing = m_pLogic && m_pLogic->GetPhase() == CFollowTheLeaderLogic::kPlay &&
                         world && world->GetPopupCount() == 0;
    // Past this point m_pLogic and input are known to be set, so they are used without further
    // checks.
    if (!playing || !input)
    {
        if (m_pBoard)
            m_pBoard->ClearHover();
        return;
    }
    // The hover is dropped on every tick and set again only if the cursor is still over a
    // selectable tile.
    if (m_pBoard)
        m_pBoard->ClearHover();
    int32_t cx = 0;
    int32_t cy = 0;
    input->GetCursorPosition(0, cx, cy);
    int32_t width = 0;
    int32_t height = 0;
    input->GetScreenSize(width, height);
    int32_t x = -1;
    int32_t y = -1;
    bool hovered = false;
    // The order matters: x and y name a tile only once TileAtCursor has succeeded.
    if (TileAtCursor(cx, cy, width, height, m_pLogic->GetBoardSize(), x, y) &&
        m_pLogic->GetTileKind(x, y) == CFollowTheLeaderBoard::kSelectable)
    {
        hovered = true;
        int32_t tx = -1;
        int32_t ty = -1;
        m_pLogic->FindNextTile(x, y, tx, ty);
        if (m_pBoard)
            m_pBoard->SetHover(x, y, tx, ty);
        // The sound plays when the cursor reaches another tile, not on each tick spent on the same
        // one.
        if (x != m_HoverX || y != m_HoverY)
        {
            m_pLogic->PlayEffectByName("gen_case_rollover", true);
            m_HoverX = x;
            m_HoverY = y;
        }
    }
    else
    {
        // Forgetting the tile lets the sound play again when the cursor returns to it.
        m_HoverX = -1;
        m_HoverY = -1;
    }
    const bool pressed = input->IsControlActive(1, 0);
    // While the latch is set, presses are ignored until the control is seen released, so a held
    // button does not select again.
    if (m_bMouseLatch)
    {
        if (!pressed)
            m_bMouseLatch = 0;
        return;
    }
    if (!pressed)
        return;
    // One press selects at most one tile, wherever it began.
    m_bMouseLatch = 1;
    if (!hovered)
        return;
    // Marked before the logic hears of the choice, so a change SelectTile makes to the player's
    // mark is the one that stands.
    if (m_pBoard)
        m_pBoard->SetPlayerTile(x, y);
    m_pLogic->SelectTile(x, y);
}

void CFollowTheLeaderScreen::Tick(float seconds)
{
    CFairpickScreen::Tick(seconds);
    if (m_pMainGroup && m_pOverlay)
        m_pOverlay->Tick(seconds);
    // Runs after the base tick, whose panel buttons can ask for a popup, and before the lights, so
    // a run started by a selection shows on the same tick.
    TrackMouse();
    TickLights(seconds);
}

void CFollowTheLeaderScreen::Destroy()
{
    m_pMainGroup = nullptr;
    m_pLogic = nullptr;
    if (m_pBoard)
        m_pBoard->ClearHover();
    // The movies are stopped while their pointers are still set; the lines below clear them.
    StopBoxMovie(m_pMovieBox);
    StopBoxMovie(m_pMovieFrame);
    m_pMovieBox = nullptr;
    m_pMovieFrame = nullptr;
    m_pRoundText = nullptr;
    m_pScoreText = nullptr;
    m_pGuessesText = nullptr;
    m_pStrikesText = nullptr;
    m_pRoundGroup = nullptr;
    m_pBoard = nullptr;
    m_pAttach = nullptr;
    m_pTextControl = nullptr;
    m_pAmountText = nullptr;
    for (CUIMovie*& light : m_pPickLights)
        light = nullptr;
    if (m_pOverlay)
        m_pOverlay->Unload();
    CFairpickScreen::Destroy();
}

void CFollowTheLeaderScreen::Render(CRenderContext* renderContext,
                                    CLockedSurfaceInfo** backBufferLock)
{
    CFairpickScreen::Render(renderContext, backBufferLock);
    // The overlay is drawn last, over the board and the common elements. The base Render has by
    // then released the back buffer lock.
    if (!m_bHidden && renderContext && m_pOverlay)
        m_pOverlay->Render(*renderContext);
}

void CFollowTheLeaderScreen::HandleInputEvent(CInputEvent* event)
{
    if (!event)
        return;
    // Outside the play phase the board and the skip word get no input, while the side panel still
    // does. The base call already feeds the common elements, hence the else: they must not get the
    // same event twice.
    if (m_pLogic && m_pLogic->GetPhase() == CFollowTheLeaderLogic::kPlay)
        CFairpickScreen::HandleInputEvent(event);
    else if (m_pCommonElements)
        m_pCommonElements->ProcessSingleCommand(*event);
    if (m_pOverlay && !m_bHidden)
        m_pOverlay->ProcessSingleCommand(*event);
}
