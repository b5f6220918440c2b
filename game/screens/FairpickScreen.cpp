/*
 * Drives what the mini-game screens share: a board mesh in the layer's own manager, plus a side
 * panel, movie box and begin banner in a second one drawn over it. LoadCommonElements fills both
 * managers and binds the named elements. Tick then turns the names selected in the second manager
 * into popups or panel changes, while input events also feed the skip word. The bound pointers are
 * borrowed and may be null, so the methods check them before use. The remaining functions are
 * helpers for derived boards: finding the board's box and materials, scaling the cursor, latching
 * a press and filling quads.
 */
#include "game/screens/FairpickScreen.h"

#include "assets/SourceDataSet.h"
#include "core/InputEvent.h"
#include "core/InputMan.h"
#include "game/rules/FairpickLogic.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/PopupElements.h"
#include "mesh/AttachPoint.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/ShapeAttachments.h"
#include "platform/DebugPrint.h"
#include "render/RasterizerInterface.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/UIAttachPoint.h"
#include "ui/UIMovie.h"
#include "ui/UINode.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// The element states the panel uses.
constexpr int32_t kStateHidden = 0;
constexpr int32_t kStateNormal = 1;
constexpr int32_t kStatePressed = 2;
// SetPanelExpanded gives this to quit and help when it folds an open panel.
constexpr int32_t kStateDisabled = 7;

// A null container, an unknown name and an element of another type all end as null, so callers
// need just one check.
template <typename T>
T* FindTyped(CBaseUIContainer* container, const char* name)
{
    return container ? dynamic_cast<T*>(container->FindElementByNameAnyDepth(name)) : nullptr;
}
} // namespace

// --- CButtoncase

void CButtoncase::SetState(int32_t state)
{
    if (!m_pLid || !m_pCase || !m_pButton)
        return;
    m_pLid->SetState(state);
    m_pCase->SetState(state);
    m_pButton->SetState(state);
}

int32_t CButtoncase::GetButtonState() const
{
    // A missing button reads as 0, the same value as the hidden state.
    return m_pButton ? m_pButton->GetState() : 0;
}

// Moves the lid alone; unlike OpenCase it neither touches the case nor changes what the logic
// waits for.
void CButtoncase::PlayLidAnimation(const char* name)
{
    if (m_pLid)
        m_pLid->QueueAnimation(name, false, 1.0f, false);
}

bool CButtoncase::OpenCase(const char* lidAnimation, const char* caseTransition,
                           const char* caseAnimation)
{
    // Tested before anything is queued, so a record with one part missing does not open halfway.
    // The button plays no part here.
    if (!m_pLid || !m_pCase)
        return false;
    m_pLid->QueueAnimation(lidAnimation, false, 1.0f, false);
    m_pCase->QueueTransition(caseTransition, false, 1.0f, false);
    m_pCase->QueueAnimation(caseAnimation, false, 1.0f, false);
    if (CMeshInstance* node = m_pCase->GetMeshInstance())
        node->SetCurrentAnimTime(0.0f);
    // The logic is told to wait for the case, not the lid. Without a world or a running logic the
    // animations are still queued and the result is still true.
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    if (CFairpickLogic* logic = world ? world->GetCurrentLogic() : nullptr)
        logic->m_pAwaitedElement = m_pCase;
    return true;
}

bool CButtoncase::PlayCaseAnimation(const char* transition, const char* animation)
{
    if (!m_pCase)
        return false;
    m_pCase->QueueTransition(transition, false, 1.0f, false);
    m_pCase->QueueAnimation(animation, false, 1.0f, false);
    return true;
}

// --- CFairpickScreen

CFairpickScreen::CFairpickScreen() = default;

CFairpickScreen::~CFairpickScreen()
{
    // Frees the one manager this class owns. The buttons, panel node, movie box and banner were
    // looked up in it, so none of those pointers may be used after this.
    delete m_pCommonElements;
    m_pCommonElements = nullptr;
}

void CFairpickScreen::LoadCommonElements(CRenderContext* /*renderContext*/, const char* meshPath)
{
    // The board draws over whatever is behind it: no clear.
    SetClearBeforeDrawing(false);
    // The board mesh must be loaded before "ButG_Main" is looked up in m_pUIManager at the end of
    // this method.
    LoadUI(meshPath, true);

    // A repeated load replaces the old manager. The pointers into it are all looked up afresh
    // below, before anything uses them.
    delete m_pCommonElements;
    m_pCommonElements = new C3DUIManager();
    m_pCommonElements->SetWidescreenCameras(m_bWidescreenCameras);
    m_pCommonElements->SetTextAnimation(!m_bStillText);
    m_pCommonElements->LoadUIMesh(kCommonElementsPath, true);

    CFairpickWorld* world = CFairpickWorld::GetInstance();
    // Without a world both cues are -1, and the buttons are still bound.
    const int32_t rollover = world ? world->GetClickSoundCue(0) : -1;
    const int32_t select = world ? world->GetClickSoundCue(1) : -1;

    m_pForegroundMovieBox = FindTyped<CUIMovie>(m_pCommonElements, "moviebox_foreground");
    m_pPanelNode = FindTyped<CUINode>(m_pCommonElements, "node_animate");
    m_pQuitButton = FindTyped<C3DUIButton>(m_pCommonElements, "but_quit");
    m_pExpandButton = FindTyped<C3DUIButton>(m_pCommonElements, "but_expand");
    m_pRetractButton = FindTyped<C3DUIButton>(m_pCommonElements, "but_retract");
    m_pHelpButton = FindTyped<C3DUIButton>(m_pCommonElements, "but_help");
    m_pScoresButton = FindTyped<C3DUIButton>(m_pCommonElements, "but_scores");
    for (C3DUIButton* button :
         {m_pQuitButton, m_pExpandButton, m_pRetractButton, m_pHelpButton, m_pScoresButton})
    {
        // A button absent from the mesh is skipped, and the others still get their sounds.
        if (!button)
            continue;
        button->SetRolloverSoundById(rollover, false);
        button->SetSelectSoundById(select, false);
    }
    // Practice play has no use of the scores button, so it is hidden for as long as this load
    // lasts.
    if (m_pScoresButton && world && world->m_bPractice)
        m_pScoresButton->SetState(kStateHidden);

    // Shows expand and hides retract. On a new screen m_bPanelExpanded is already 0, so no folding
    // animation is queued.
    SetPanelExpanded(false);

    m_pGameGroup = FindTyped<C3DUIButtonGroup>(m_pUIManager, "ButG_Main");
    m_pBeginBanner = FindTyped<CUINode>(m_pCommonElements, "begin");
    if (m_pBeginBanner)
        m_pBeginBanner->SetState(kStateHidden);
}

void CFairpickScreen::Tick(float seconds)
{
    C3DUIActionLayer::Tick(seconds);
    if (!m_pCommonElements)
        return;
    m_pCommonElements->Tick(seconds);

    // The names are collected after the manager's tick and handled in an if/else chain: at most
    // one button acts per tick, with quit first.
    std::vector<std::string> selected;
    m_pCommonElements->CollectSelectedNames(selected);
    auto isSelected = [&selected](const char* name)
    {
        // Case is ignored, so "But_Quit" below matches an element bound as "but_quit".
        for (const std::string& each : selected)
            if (strcasecmp(each.c_str(), name) == 0)
                return true;
        return false;
    };
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    if (isSelected("But_Quit"))
    {
        if (m_pQuitButton)
            m_pQuitButton->SetState(kStatePressed);
        if (world)
            world->ShowPopup(CFairpickWorld::kPopupQuitGame, true);
    }
    else if (isSelected("but_expand"))
    {
        if (m_pExpandButton)
            m_pExpandButton->SetState(kStatePressed);
        // With a complete panel this replaces the pressed state just set: expand becomes hidden
        // and retract takes its place.
        SetPanelExpanded(true);
    }
    else if (isSelected("but_retract"))
    {
        if (m_pRetractButton)
            m_pRetractButton->SetState(kStatePressed);
        SetPanelExpanded(false);
    }
    else if (isSelected("but_help"))
    {
        if (m_pHelpButton)
            m_pHelpButton->SetState(kStatePressed);
        // The panel folds before the instructions are asked for, so quit and help are disabled if
        // it was open.
        SetPanelExpanded(false);
        if (world)
            world->ShowInstructions(world->GetCurrentGameType(), false, true);
    }
    else if (isSelected("but_scores"))
    {
        if (m_pScoresButton)
            m_pScoresButton->SetState(kStatePressed);
        ShowScoresPopup();
    }
}

// Drops the borrowed pointers before the base class tears down, which sends later calls such as
// SetPanelExpanded or ShowBeginBanner down their null branches. The common elements' manager
// itself stays until the destructor or the next load.
void CFairpickScreen::Destroy()
{
    m_pGameGroup = nullptr;
    m_pForegroundMovieBox = nullptr;
    m_pQuitButton = nullptr;
    m_pExpandButton = nullptr;
    m_pRetractButton = nullptr;
    m_pHelpButton = nullptr;
    m_pScoresButton = nullptr;
    m_pPanelNode = nullptr;
    m_pBeginBanner = nullptr;
    C3DUIActionLayer::Destroy();
}

void CFairpickScreen::Render(CRenderContext* renderContext, CLockedSurfaceInfo** backBufferLock)
{
    C3DUIActionLayer::Render(renderContext, backBufferLock);
    // A hidden board leaves a 2D layer's lock in place; the common elements
    // draw through the device all the same.
    ReleaseBackBufferLock(renderContext, backBufferLock);
    // Drawn after the base layer, so the panel, movie box and banner lie over the board.
    if (m_pCommonElements && renderContext)
        m_pCommonElements->Render(*renderContext);
}

void CFairpickScreen::HandleInputEvent(CInputEvent* event)
{
    // The base class is handed the event even when it is null; the check below guards the two
    // dereferences that follow.
    C3DUIActionLayer::HandleInputEvent(event);
    if (!event)
        return;
    if (m_pCommonElements)
        m_pCommonElements->ProcessSingleCommand(*event);
    WatchSkipWord(*event);
}

// Reading the request also clears it. A word typed twice between two polls therefore counts once.
bool CFairpickScreen::TakeSkipRequest()
{
    const bool requested = m_bSkipRequest != 0;
    m_bSkipRequest = 0;
    return requested;
}

void CFairpickScreen::WatchSkipWord(const CInputEvent& event)
{
    // Events of other controls leave the progress alone, so mouse movement between two letters
    // does no harm.
    if (event.m_Control != kTypedKeyControl)
        return;
    // The typed character travels in the event's m_Y value.
    const int character = static_cast<int>(event.m_Y);
    if (character == 0)
        return;
    // toupper is defined only for unsigned char values and EOF, so anything outside 0 to 255 goes
    // by unchanged and simply fails to match.
    const int upper = character >= 0 && character < 256 ? toupper(character) : character;
    if (upper == kSkipWord[m_SkipWordPosition])
    {
        ++m_SkipWordPosition;
        // Tested right after the step: the R moves the position from 6 to 7, the terminator. Going
        // back to 0 here keeps the index inside the word for the next key.
        if (kSkipWord[m_SkipWordPosition] == '\0')
        {
            m_bSkipRequest = 1;
            m_SkipWordPosition = 0;
        }
    }
    else
    {
        // One wrong letter loses all progress: Q, U, X takes the position from 2 back to 0.
        m_SkipWordPosition = 0;
    }
}

// The movie needs only the box, while the sound goes through the running logic and is left out
// when there is none.
void CFairpickScreen::PlayBustMovie()
{
    PlayBoxMovie(m_pForegroundMovieBox, "data/ui/bink/bust.bik", false, 3);
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    if (CFairpickLogic* logic = world ? world->GetCurrentLogic() : nullptr)
        logic->PlayEffectCue(FindSoundCue("gen_bust"), true);
}

void CFairpickScreen::PlayStrikeMovie()
{
    PlayBoxMovie(m_pForegroundMovieBox, "data/ui/bink/strike.bik", false, 3);
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    if (CFairpickLogic* logic = world ? world->GetCurrentLogic() : nullptr)
        logic->PlayEffectCue(FindSoundCue("gen_strike"), true);
}

// False tells the caller that there is no banner to wait for.
bool CFairpickScreen::ShowBeginBanner()
{
    if (!m_pBeginBanner)
        return false;
    m_pBeginBanner->SetState(kStateNormal);
    m_pBeginBanner->QueueAnimation("idle", true, 1.0f, false);
    return true;
}

// Meant to be asked repeatedly: false while the animation runs, then it hides the banner and gives
// true. A missing banner counts as done, so a waiting caller is not held up.
bool CFairpickScreen::HideBeginBannerWhenDone()
{
    if (!m_pBeginBanner)
        return true;
    if (!IsElementAnimationDone(m_pBeginBanner))
        return false;
    m_pBeginBanner->SetState(kStateHidden);
    return true;
}

void CFairpickScreen::SetPanelExpanded(bool expand)
{
    // The panel changes only as a whole; with one of these five parts missing nothing happens. The
    // scores button is not among them.
    if (!m_pPanelNode || !m_pQuitButton || !m_pExpandButton || !m_pRetractButton || !m_pHelpButton)
        return;
    if (expand)
    {
        m_pExpandButton->SetState(kStateHidden);
        m_pRetractButton->SetState(kStateNormal);
        // The animations are queued only on a real change, so calling this again with the same
        // value does not replay them. The expand and retract states above are set each time.
        if (!m_bPanelExpanded)
        {
            m_pPanelNode->QueueTransition("idle_expanded", false, 1.0f, false);
            m_pPanelNode->QueueAnimation("expanded", false, 1.0f, false);
            m_pQuitButton->SetState(kStateNormal);
            m_pHelpButton->SetState(kStateNormal);
            m_bPanelExpanded = 1;
        }
    }
    else
    {
        m_pExpandButton->SetState(kStateNormal);
        m_pRetractButton->SetState(kStateHidden);
        if (m_bPanelExpanded)
        {
            m_pPanelNode->QueueTransition("expanded_idle", false, 1.0f, false);
            m_pPanelNode->QueueAnimation("idle", false, 1.0f, false);
            // Quit and help can be used only while the panel is open.
            m_pQuitButton->SetState(kStateDisabled);
            m_pHelpButton->SetState(kStateDisabled);
            m_bPanelExpanded = 0;
        }
    }
}

void CFairpickScreen::ShowScoresPopup()
{
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    if (!world)
        return;
    // A length of 5 gives the first scores popup, 8 the second, and any other length, such as 10,
    // the third. The three kinds must stay consecutive for the additions to hold.
    const int32_t kind = world->m_TournamentLength == 5   ? CFairpickWorld::kPopupScores0
                         : world->m_TournamentLength == 8 ? CFairpickWorld::kPopupScores0 + 1
                                                          : CFairpickWorld::kPopupScores0 + 2;
    world->ShowPopup(kind, true);
}

void CFairpickScreen::ShowRoundNumber(int32_t roundIndex)
{
    auto* field = FindTyped<C3DUITextField>(m_pGameGroup, "textfield_Rounds");
    if (!field)
        return;
    // Sixteen characters hold any 32-bit number: the longest, -2147483648, takes eleven and the
    // terminator.
    char text[16];
    snprintf(text, sizeof(text), "%d", roundIndex + 1);
    // AppendText adds to what is there, so the previous number has to go first.
    field->ClearText(0);
    field->AppendText(text, true);
}

// Rebuilds the list from elements named prefix, underscore and two-digit index. Note that last
// comes before first in the parameters.
bool CFairpickScreen::BuildCaseButtons(C3DUIButtonGroup* group, std::vector<CButtoncase*>& list,
                                       const char* buttonPrefix, const char* lidPrefix,
                                       const char* casePrefix, int32_t last, int32_t first,
                                       int32_t rolloverCue, int32_t selectCue)
{
    // The list owns its records. Deleting one leaves the lid, case and button alone, since a
    // record only points at them.
    for (CButtoncase* record : list)
        delete record;
    list.clear();
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    // A rollover cue of -1 asks for the world's own cue; any other value is used as given.
    if (rolloverCue == -1)
        rolloverCue = world ? world->GetClickSoundCue(0) : -1;
    if (selectCue != 0)
        selectCue = world ? world->GetClickSoundCue(1) : -1;
    // Both ends are included. With last below first the loop does not run, and the result is an
    // empty list and true.
    for (int32_t i = first; i <= last; ++i)
    {
        char name[128];
        // Prefix "Lid" and index 3 would give "Lid_03"; a null prefix gives "_03".
        snprintf(name, sizeof(name), "%s_%02i", buttonPrefix ? buttonPrefix : "", i);
        auto* button = FindTyped<C3DUIButton>(group, name);
        snprintf(name, sizeof(name), "%s_%02i", lidPrefix ? lidPrefix : "", i);
        auto* lid = FindTyped<CUINode>(group, name);
        snprintf(name, sizeof(name), "%s_%02i", casePrefix ? casePrefix : "", i);
        auto* caseNode = FindTyped<CUINode>(group, name);
        if (!button || !lid || !caseNode)
        {
            DebugPrintf("CFairpickScreen: no button, lid or case %d for a CButtoncase\n", i);
            return false;
        }
        button->SetRolloverSoundById(rolloverCue, false);
        button->SetSelectSoundById(selectCue, false);
        // Records are made only from three found elements, so CButtoncase's null checks do not
        // trip for a record from this list.
        list.push_back(new CButtoncase(lid, caseNode, button));
    }
    return true;
}

C3DUIButtonGroup* CFairpickScreen::LoadBoard(const char* meshPath)
{
    CFairpickWorld* world = GetFairpickWorld();
    // A null render context is acceptable to this class's LoadCommonElements, which does not use
    // it. The group must be looked up afterwards, because the load is what creates it.
    LoadCommonElements(world ? world->GetRenderContext() : nullptr, meshPath);
    return FindTyped<C3DUIButtonGroup>(Get3DUIManager(), "ButG_Main");
}

// Both outputs are overwritten, with null when the group or the element is missing, so no pointer
// from an earlier board survives.
void CFairpickScreen::FindBoardMovies(C3DUIButtonGroup* group, CUIMovie*& movieBox,
                                      CUIMovie*& frameMovie, const char* frameMoviePath)
{
    movieBox = FindTyped<CUIMovie>(group, "Moviebox");
    if (movieBox)
        movieBox->SetState(kStateHidden);
    frameMovie = FindTyped<CUIMovie>(group, "Movie_frame");
    if (frameMoviePath)
        PlayBoxMovie(frameMovie, frameMoviePath, false, 3);
}

void CFairpickScreen::Activate(bool flag)
{
    C3DUIActionLayer::Activate(flag);
    // Asked on every show. A derived screen's NeedsBuild has to turn false once Build has run, or
    // the next show builds again.
    if (flag && NeedsBuild())
        Build();
}

CMaterial* CFairpickScreen::FindDataSetMaterial(const char* name)
{
    CSourceDataSet* set = GetWorldDataSet();
    // A missing data set, a null name and an unknown name all lead to -1, and then to null below.
    const int32_t index = set && name ? set->GetObjectIndexByName(name) : -1;
    return index >= 0 ? dynamic_cast<CMaterial*>(set->GetObjectByIndex(index)) : nullptr;
}

void CFairpickScreen::ToLayoutPixels(int32_t& x, int32_t& y, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return;
    // In a 1600 x 1200 window the point (400, 300) becomes (200, 150). The 64-bit product keeps a
    // large coordinate from overflowing before the division, which drops the fraction.
    x = int32_t(int64_t(x) * 800 / width);
    y = int32_t(int64_t(y) * 600 / height);
}

bool CFairpickScreen::GetLayoutCursor(int32_t& x, int32_t& y)
{
    CGameWorld* world = GetGameWorld();
    CInputMan* input = world ? world->GetInputMan() : nullptr;
    if (!input)
        return false;
    input->GetCursorPosition(0, x, y);
    int32_t width = 0;
    int32_t height = 0;
    input->GetScreenSize(width, height);
    ToLayoutPixels(x, y, width, height);
    return true;
}

bool CFairpickScreen::FindBoardBox(CBoardBox& box)
{
    // Clears results of an earlier call. When the method returns false the index is still -1 and
    // the corners zero, though m_pAttach may be set.
    box = CBoardBox{};
    box.m_pAttach = FindTyped<CUIAttachPoint>(Get3DUIManager(), "attach");
    CMeshInstance* node = box.m_pAttach ? box.m_pAttach->GetMeshInstance() : nullptr;
    const CShadedMesh* mesh = node ? node->m_pSourceMesh : nullptr;
    if (!mesh)
        return false;
    auto isBox = [mesh](int32_t i)
    {
        const CAttachPoint* point = mesh->GetAttachPoint(i);
        return point && point->m_AttachType == AttachTypes::kBox;
    };
    const int32_t wanted = box.m_pAttach->GetAttachIndex();
    // The point's own index wins if it is in range and names a box. With index 4 on a mesh of
    // three points, the scan below takes the first box instead.
    int32_t found =
        wanted >= 0 && wanted < mesh->GetAttachPointCount() && isBox(wanted) ? wanted : -1;
    for (int32_t i = 0; found < 0 && i < mesh->GetAttachPointCount(); ++i)
        if (isBox(i))
            found = i;
    if (found < 0)
        return false;
    // The cast holds only because isBox has checked the type of this very point.
    const auto* attachment = static_cast<const CBoxAttachment*>(mesh->GetAttachPoint(found));
    box.m_AttachIndex = found;
    const float corners[6] = {attachment->m_Box.min.x, attachment->m_Box.min.y,
                              attachment->m_Box.min.z, attachment->m_Box.max.x,
                              attachment->m_Box.max.y, attachment->m_Box.max.z};
    for (int32_t i = 0; i < 6; ++i)
        box.m_Corners[i] = corners[i];
    return true;
}

void CFairpickScreen::AddBoardElement(C3DUIElement* board, const CBoardBox& box)
{
    C3DUIManager* manager = Get3DUIManager();
    if (!manager)
    {
        // The board is gone after this, so the caller must not touch it again.
        delete board;
        return;
    }
    if (!board)
        return;
    if (box.m_pAttach)
    {
        // The element gets its node before the manager takes it over.
        board->SetSourceNode(box.m_pAttach->GetSourceCarrier(), false);
        board->SetMeshInstance(box.m_pAttach->GetMeshInstance());
    }
    manager->AddElement(board);
}

CFairpickLogic* CFairpickScreen::FindRunningLogic()
{
    return GetRunningLogic();
}

C3DUITextField* CFairpickScreen::FindClearedField(C3DUIButtonGroup* group, const char* name)
{
    auto* field = FindTyped<C3DUITextField>(group, name);
    WriteFieldText(field, "");
    return field;
}

CFairpickScreen::CBoardPointer CFairpickScreen::TickBoardPointer(float seconds)
{
    // The qualified name calls this class's Tick directly. A derived Tick may call this method,
    // and a virtual call would then lead back into it without end.
    CFairpickScreen::Tick(seconds);
    CBoardPointer pointer;
    CFairpickWorld* world = GetFairpickWorld();
    pointer.m_pInput = world ? world->GetInputMan() : nullptr;
    GetLayoutCursor(pointer.m_X, pointer.m_Y);
    // Read after the tick, which can itself ask for a popup through quit, help or scores.
    pointer.m_bPopupOpen = world && world->GetPopupCount() > 0;
    return pointer;
}

bool CFairpickScreen::TakeNewPress(CInputMan* input, uint8_t& latch)
{
    // Missing input counts as released, which also lets go of a set latch.
    const bool pressed = input && input->IsControlActive(kSelectControl, 0);
    // For a control read as down, down, up, down on four ticks the results are true, false, false,
    // true. The caller must keep the latch between ticks.
    if (latch)
    {
        if (!pressed)
            latch = 0;
        return false;
    }
    if (pressed)
        latch = 1;
    return pressed;
}

// The quad lies in the plane of constant x, and positions hold y and z. Both arrays need at least
// four entries.
void CFairpickScreen::FillFlatQuad(CQuadVertex (&quad)[4], float x, const float (*positions)[2],
                                   const float (*uv)[2], uint32_t colour)
{
    for (int32_t i = 0; i < 4; ++i)
        quad[i] = {x, positions[i][0], positions[i][1], colour, uv[i][0], uv[i][1], 0.0f, 0.0f};
}

CMaterial* CFairpickScreen::FindBlendedMaterial(const char* path, uint32_t blendMode)
{
    CMaterial* material = FindDataSetMaterial(path);
    if (material)
        material->SetBlendState(blendMode, 0, 0, true);
    return material;
}

CMaterial* CFairpickScreen::FindBoardPicture(const char* folder, const char* name,
                                             uint32_t blendMode)
{
    char path[128];
    // Folder and name go straight into the format, so neither may be null. A path longer than 127
    // characters is cut off and then looked up as cut.
    std::snprintf(path, sizeof(path), "DATA/UI/ingame/%s/%s.tga", folder, name);
    return FindBlendedMaterial(path, blendMode);
}

void CFairpickScreen::ClearFlatQuad(CQuadVertex (&quad)[4], uint32_t colour)
{
    // All corners coincide, so the quad covers no area until FillFlatQuad places it.
    for (CQuadVertex& vertex : quad)
        vertex = {0.0f, 0.0f, 0.0f, colour, 0.0f, 0.0f, 0.0f, 0.0f};
}
