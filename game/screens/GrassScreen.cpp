/*
 * Runs the screen of a case game with two rows of cards, a board of values and a set of case
 * buttons. Build looks up the named elements and wraps the card ones in CGrassCard objects, which
 * the screen owns; the other methods work on those cached pointers and tolerate missing ones. A
 * card is dealt by setting its value or case number, choosing the face with Update and then
 * flipping it with TurnIn. Clicks travel the other way: Tick turns a selected button into the
 * logic's selection. ResetBoard empties the rows between rounds, and SetUpBoard refills the board
 * values.
 */
#include "game/screens/GrassScreen.h"

#include "game/rules/FairpickWorld.h"
#include "game/rules/GrassLogic.h"
#include "game/rules/GrassRound.h"
#include "game/screens/PopupElements.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/UIMovie.h"
#include "ui/UINode.h"

#include <strings.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
std::string GrassElementName(const char* format, int32_t index)
{
    char name[64];
    std::snprintf(name, sizeof(name), format, index);
    return name;
}
} // namespace

bool CGrassCard::Update()
{
    if (!m_pFlip || !m_pCase || !m_pValue)
        return false;
    // A case number takes precedence over a value, so it must be 0 before the value face can
    // appear. Numbers count from 1 and frames from 0: case 7 shows frame 6.
    if (m_CaseNumber != 0)
    {
        m_pCase->SetState(UIState::kNormal);
        m_pValue->SetState(UIState::kHidden);
        return m_pCase->SetMultiTextureFrame("MULTITEXTURE_Case", uint32_t(m_CaseNumber - 1),
                                             false);
    }
    // Zero stands for no value: the faces stay as they are and the caller learns that there is
    // nothing to show.
    if (m_Value == 0.0f)
        return false;
    m_pCase->SetState(UIState::kHidden);
    m_pValue->SetState(UIState::kNormal);
    return m_pValue->SetMultiTextureFrame("MULTITEXTURE_Value",
                                          uint32_t(CGrassRound::GetValueFrame(m_Value)), false);
}

void CGrassCard::TurnIn()
{
    // The flag makes the flip run once per deal; it must be cleared, as ResetBoard and
    // RevealCaseCard do, before the card can turn again.
    if (m_bShown)
        return;
    if (m_pFlip)
    {
        m_pFlip->QueueTransition("idle_over", false, 1.0f, false);
        m_pFlip->QueueAnimation("over", false, 1.0f, false);
    }
    m_bShown = 1;
}

void CGrassCard::HideFaces()
{
    for (C3DUIElement* face : {m_pCase, m_pValue})
        if (face)
            face->SetState(UIState::kHidden);
}

CGrassScreen::CGrassScreen(CGrassLogic* logic) : m_pLogic(logic) {}

CGrassScreen::~CGrassScreen()
{
    DeleteCards();
}

void CGrassScreen::DeleteCards()
{
    // Nulling each pointer lets this run repeatedly: Build, Destroy and the destructor all call
    // it.
    for (int32_t k = 0; k < kCardCount; ++k)
    {
        delete m_pPlayerCards[k];
        delete m_pBankerCards[k];
        m_pPlayerCards[k] = nullptr;
        m_pBankerCards[k] = nullptr;
    }
}

void CGrassScreen::Activate(bool flag)
{
    CFairpickScreen::Activate(flag);
    // The group doubles as the sign that the screen is built, so a later activation keeps the
    // existing elements and cards.
    if (flag && !m_pGameGroup)
        Build();
}

void CGrassScreen::Build()
{
    CFairpickWorld* world = GetFairpickWorld();
    LoadCommonElements(world ? world->GetRenderContext() : nullptr, kMeshPath);
    if (!m_pGameGroup)
        return;
    // A running game of the right type replaces the logic given to the constructor; otherwise that
    // one stays.
    if (auto* running = dynamic_cast<CGrassLogic*>(GetRunningLogic()))
        m_pLogic = running;
    m_pFrameMovie = FindElementAs<CUIMovie>(m_pGameGroup, "movie_frame");
    PlayBoxMovie(m_pFrameMovie, "data/ui/ingame/tryingtimes/bink/background1.bik", true, 3);
    const int32_t rollover = world ? world->GetClickSoundCue(0) : -1;
    const int32_t select = world ? world->GetClickSoundCue(1) : -1;

    auto* yours = FindElementAs<C3DUIButtonGroup>(m_pGameGroup, "butg_yours");
    auto* bankers = FindElementAs<C3DUIButtonGroup>(m_pGameGroup, "butg_bankers");
    if (yours && bankers)
    {
        // Cards from an earlier Build are freed first, since the loop overwrites their pointers.
        DeleteCards();
        for (int32_t k = 0; k < kCardCount; ++k)
            for (int32_t side = 0; side < 2; ++side)
            {
                C3DUIButtonGroup* group = side == 0 ? yours : bankers;
                Row(side)[k] = new CGrassCard(
                    FindElementAs<CUINode>(group, GrassElementName("node_flip_%02i", k).c_str()),
                    group->FindElementByName(GrassElementName("case_%02i", k).c_str()),
                    group->FindElementByName(GrassElementName("node_value_%02i", k).c_str()));
                // A card not dealt yet shows no face: neither a case
                // number nor a value that nobody drew.
                Row(side)[k]->HideFaces();
            }
        m_pPlayerScore = FindElementAs<C3DUITextField>(yours, "textfield_score");
        m_pBankerScore = FindElementAs<C3DUITextField>(bankers, "textfield_score");
        m_pRoundText = FindElementAs<C3DUITextField>(bankers, "textfield_rounds");
        for (C3DUITextField* field : {m_pPlayerScore, m_pBankerScore, m_pRoundText})
            WriteFieldText(field, "");
    }

    if (auto* cases = FindElementAs<C3DUIButtonGroup>(m_pGameGroup, "butg_cases"))
    {
        for (int32_t i = 0; i < kCaseCount; ++i)
        {
            m_pCaseButtons[i] =
                FindElementAs<C3DUIButton>(cases, GrassElementName("but_%02i", i).c_str());
            if (m_pCaseButtons[i])
            {
                m_pCaseButtons[i]->SetRolloverSoundById(rollover, false);
                m_pCaseButtons[i]->SetSelectSoundById(select, false);
            }
            // The game group finds the board's entries before the cards'
            // faces of the same names.
            m_pCaseNodes[i] =
                m_pGameGroup->FindElementByName(GrassElementName("node_case_%02i", i).c_str());
            m_pBoardValues[i] =
                m_pGameGroup->FindElementByName(GrassElementName("node_value_%02i", i).c_str());
            m_pDarken[i] =
                m_pGameGroup->FindElementByName(GrassElementName("node_darken_%02i", i).c_str());
        }
        PlayBoxMovie(FindElementAs<CUIMovie>(m_pGameGroup, "moviebox_glow00"),
                     "data/ui/bink/glow.bik", true, 3);
    }
    for (const char* name : {"moviebox_left", "moviebox_right"})
        PlayBoxMovie(FindElementAs<CUIMovie>(m_pGameGroup, name), "data/ui/bink/lightboard.bik",
                     true, 3);
}

void CGrassScreen::Tick(float seconds)
{
    if (!m_pGameGroup)
    {
        // With no group loaded, the tick goes straight to the action layer and skips the
        // CFairpickScreen step.
        C3DUIActionLayer::Tick(seconds);
        return;
    }
    CFairpickScreen::Tick(seconds);
    if (!m_pLogic || m_pLogic->GetPhase() != CGrassLogic::kPhasePick)
        return;
    // A case clicked while the logic was busy stays selected and becomes
    // the pick as soon as picking resumes.
    std::vector<std::string> selected;
    m_pGameGroup->CollectSelectedNames(selected);
    // The first selected name that matches a case button decides, ignoring letter case: but_07
    // gives selection 7. Names of other elements match nothing and are passed over.
    for (const std::string& name : selected)
        for (int32_t i = 0; i < kCaseCount; ++i)
            if (strcasecmp(name.c_str(), GrassElementName("but_%02i", i).c_str()) == 0)
            {
                m_pLogic->m_Selection = i;
                return;
            }
}

void CGrassScreen::Destroy()
{
    // The movie is stopped while its pointer is still held, and the cards and cached pointers are
    // dropped before the base class does its own teardown.
    StopBoxMovie(m_pFrameMovie);
    m_pFrameMovie = nullptr;
    m_pLogic = nullptr;
    DeleteCards();
    for (int32_t i = 0; i < kCaseCount; ++i)
    {
        m_pCaseButtons[i] = nullptr;
        m_pCaseNodes[i] = nullptr;
        m_pBoardValues[i] = nullptr;
        m_pDarken[i] = nullptr;
    }
    m_pPlayerScore = m_pBankerScore = m_pRoundText = nullptr;
    CFairpickScreen::Destroy();
}

void CGrassScreen::ShowCaseTotals(float playerTotal, float bankerTotal)
{
    // Both fields are required, so the two totals are written together or not at all.
    if (!m_pPlayerScore || !m_pBankerScore)
        return;
    WriteFieldMoney(m_pPlayerScore, playerTotal);
    WriteFieldMoney(m_pBankerScore, bankerTotal);
}

void CGrassScreen::ShowRound(int32_t roundIndex)
{
    char text[16];
    // The index counts from 0 and the display from 1, so round index 0 reads "1".
    std::snprintf(text, sizeof(text), "%d", roundIndex + 1);
    WriteFieldText(m_pRoundText, text);
}

void CGrassScreen::SetUpBoard()
{
    // The first entry that cannot be set ends the loop, leaving later entries as they were.
    // Without a logic, 0 is passed as the value.
    for (int32_t i = 0; i < kCaseCount; ++i)
        if (!SetBoardValue(i, m_pLogic ? m_pLogic->GetValue(i) : 0.0f))
            return;
}

bool CGrassScreen::SetBoardValue(int32_t i, float value)
{
    if (i < 0 || i >= kCaseCount || !m_pBoardValues[i] || !m_pDarken[i])
        return false;
    // The value is kept beside the picture because MarkValueOnBoard searches these numbers;
    // writing it anew also undoes the negation left by an earlier mark.
    m_BoardValues[i] = value;
    m_pDarken[i]->SetState(UIState::kHidden);
    return m_pBoardValues[i]->SetMultiTextureFrame(
        "multitexture_values", uint32_t(CGrassRound::GetValueFrame(value)), false);
}

void CGrassScreen::ResetBoard()
{
    for (int32_t i = 0; i < kCaseCount; ++i)
    {
        // Uncovers the entries but leaves m_BoardValues alone, so values marked in the last round
        // stay negated until SetBoardValue writes them again.
        if (m_pDarken[i])
            m_pDarken[i]->SetState(UIState::kHidden);
        if (m_pCaseNodes[i])
        {
            if (m_pCaseButtons[i])
                m_pCaseButtons[i]->SetState(UIState::kNormal);
            m_pCaseNodes[i]->SetState(UIState::kNormal);
        }
    }
    for (int32_t k = 0; k < kCardCount; ++k)
    {
        if (!m_pPlayerCards[k] || !m_pBankerCards[k])
            continue;
        for (CGrassCard* card : {m_pPlayerCards[k], m_pBankerCards[k]})
        {
            // Only a card that was turned needs its idle animation; clearing the flag makes its
            // slot free for AddCard.
            if (card->m_bShown && card->m_pFlip)
            {
                card->m_pFlip->QueueAnimation("idle", false, 1.0f, false);
                card->m_bShown = 0;
            }
            card->m_Value = 0.0f;
            // The last round's faces go with it: the new round deals its
            // cards onto an empty row.
            card->HideFaces();
        }
    }
}

bool CGrassScreen::SetCaseState(int32_t caseIndex, int32_t state)
{
    // The node is required but the button is optional: a case without a button still changes state
    // and reports true.
    if (caseIndex < 0 || caseIndex >= kCaseCount || !m_pCaseNodes[caseIndex])
        return false;
    if (m_pCaseButtons[caseIndex])
        m_pCaseButtons[caseIndex]->SetState(state);
    m_pCaseNodes[caseIndex]->SetState(state);
    return true;
}

void CGrassScreen::MarkValueOnBoard(float value)
{
    for (int32_t i = 0; i < kCaseCount; ++i)
        if (m_BoardValues[i] == value && m_pDarken[i])
        {
            // Negated, so that a repeated value marks the next entry.
            m_BoardValues[i] = -m_BoardValues[i];
            m_pDarken[i]->SetState(UIState::kNormal);
            return;
        }
}

CGrassCard* CGrassScreen::GetCard(int32_t side, int32_t index) const
{
    if (index < 0 || index >= kCardCount)
        return nullptr;
    // Side 0 is the player; any other number selects the banker's row.
    return side == 0 ? m_pPlayerCards[index] : m_pBankerCards[index];
}

bool CGrassScreen::AddCard(int32_t side, float value, int32_t caseNumber)
{
    CGrassCard** row = Row(side);
    CGrassCard* card = nullptr;
    // A slot is free while its card is not shown, so cards fill the row in index order and a full
    // row returns false.
    for (int32_t k = 0; k < kCardCount && !card; ++k)
        if (row[k] && !row[k]->m_bShown)
            card = row[k];
    if (!card)
        return false;
    card->m_Value = value;
    card->m_CaseNumber = int8_t(caseNumber);
    // The face is chosen before the flip starts. If Update fails, the card is not turned and its
    // slot stays free for the next deal.
    if (!card->Update() || !card->m_pFlip)
        return false;
    card->TurnIn();
    // The logic is handed the flip node that TurnIn has just animated; ShowCardValue, by contrast,
    // leaves this pointer untouched.
    if (m_pLogic)
        m_pLogic->m_pAwaitedElement = card->m_pFlip;
    return true;
}

bool CGrassScreen::AddValueCard(int32_t side, float value)
{
    return AddCard(side, value, 0);
}

bool CGrassScreen::AddCaseCard(int32_t side, int32_t caseNumber)
{
    return AddCard(side, 0.0f, caseNumber);
}

bool CGrassScreen::RevealCaseCard(int32_t side, float value)
{
    CGrassCard** row = Row(side);
    for (int32_t k = 0; k < kCardCount; ++k)
    {
        CGrassCard* card = row[k];
        // Looks for the first card dealt by AddCaseCard, which has a case number and a value of 0.
        // Cards that already carry a value are skipped.
        if (!card || card->m_Value > 0.0f || card->m_CaseNumber == 0)
            continue;
        card->m_CaseNumber = 0;
        if (card->m_pFlip && card->m_bShown)
        {
            card->m_pFlip->QueueAnimation("idle", false, 1.0f, false);
            // Without clearing the flag, TurnIn inside ShowCardValue would return at once and the
            // value would appear without a second flip.
            card->m_bShown = 0;
        }
        return ShowCardValue(side, k, value);
    }
    return false;
}

bool CGrassScreen::ShowCardValue(int32_t side, int32_t index, float value)
{
    CGrassCard* card = GetCard(side, index);
    if (!card)
        return false;
    card->m_Value = value;
    // Update would go on showing the case face if a number were left here. On a card already
    // shown, the face changes in place, because TurnIn then does nothing.
    card->m_CaseNumber = 0;
    card->Update();
    card->Update();
    if (!card->m_pFlip)
        return false;
    card->TurnIn();
    return true;
}
