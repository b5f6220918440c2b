/*
 * Runs the Banker's popup, whose look, sounds and texts depend on the kind given to the
 * constructor. Build fills the mesh and starts the movies; Tick then moves m_Step from 0 to 3,
 * waiting first for the host's line, then for the movie, then for both movie boxes. A key or
 * pointer press shortens the first two waits. The buttons are checked in every step, and Answer
 * stores the result in the running logic before it closes the popup.
 */
#include "game/screens/QDRScreen.h"

#include "core/IniReader.h"
#include "core/Random.h"
#include "game/rules/FairpickLogic.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/PopupElements.h"
#include "sound/SoundMan.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/MovieBase.h"
#include "ui/OMCachedBinkMovie.h"
#include "ui/UIMovie.h"

#include <cstdio>

namespace
{
// Indexed by the draw, so the order fixes which number gives which movie: draw 0 is "QuaQ_2" and
// draw 15 is "QuaQ_1". The length must stay equal to kBankerMovieCount, which also bounds the
// draw.
const char* const kQDRBankerMovies[CQDRScreen::kBankerMovieCount] = {
    "QuaQ_2",         "QuaQ_3",         "QuaQ_4",         "QuaQ_5",
    "QuaQ_6",         "quaq_Cross_A",   "quaq_dice_a",    "quaq_dropping_b",
    "quaq_hunting_B", "quaq_keys_A",    "quaq_Lucky_B",   "quaq_Snake_A",
    "quaq_Weight_A",  "quaq_Wheeler_A", "quaq_Wheeler_C", "QuaQ_1",
};

// Jumps a box's movie to its last frame, so that a skipped speech ends now.
void SkipQDRMovie(CUIMovie* box)
{
    // An absent box or a box without a movie is passed over.
    OMCachedBinkMovie* movie = box ? box->GetMovie() : nullptr;
    if (movie)
        movie->GotoFrame(movie->GetFrameCount(), false);
}

bool IsQDRHostDone()
{
    // With no running game there is no line to wait for, so the popup goes straight on.
    CFairpickLogic* logic = GetRunningLogic();
    return !logic || IsSoundFinished(logic->GetHostLineHandle());
}
} // namespace

// The kind is kept in 8 bits, so it must lie between 0 and 255. Null texts become empty strings,
// because a std::string may not be built from null.
CQDRScreen::CQDRScreen(int32_t kind, float amount, const char* text, const char* secondText)
    : m_Kind(uint8_t(kind)), m_Amount(amount), m_Text(text ? text : ""),
      m_SecondText(secondText ? secondText : "")
{
}

CQDRScreen::~CQDRScreen() = default;

const char* CQDRScreen::GetBankerMovieName(int32_t draw)
{
    return draw >= 0 && draw < kBankerMovieCount ? kQDRBankerMovies[draw] : nullptr;
}

void CQDRScreen::Build()
{
    if (!LoadPopup(kMeshPath))
        return;
    C3DUIManager* manager = Get3DUIManager();
    CFairpickWorld* world = GetFairpickWorld();
    // Type 0 stands for no world; it selects no offer text below and no title.
    const int32_t gameType = world ? world->GetCurrentGameType() : 0;

    m_pMovieBox = FindElementAs<CUIMovie>(manager, "moviebox");
    m_pMovieBox01 = FindElementAs<CUIMovie>(manager, "moviebox01");
    m_pYes = FindElementAs<C3DUIButton>(m_pMainGroup, "but_Yes");
    m_pNo = FindElementAs<C3DUIButton>(m_pMainGroup, "but_No");
    m_pOfferField = FindElementAs<C3DUITextField>(m_pMainGroup, "textfield_offer");
    m_pAmountField = FindElementAs<C3DUITextField>(m_pMainGroup, "textfield_offerAmount");
    m_pBulletField = FindElementAs<C3DUITextField>(m_pMainGroup, "textfield_bulletPoints");
    m_pYesHighlight = m_pMainGroup->FindElementByName("yes_h");
    m_pYesNormal = m_pMainGroup->FindElementByName("yes");
    m_pNoHighlight = m_pMainGroup->FindElementByName("no_h");
    m_pNoNormal = m_pMainGroup->FindElementByName("no");
    m_pValues = m_pMainGroup->FindElementByName("node_values");

    // The offer to stop and the play-again question answer with the shell's
    // clicks; a buy-out offer sounds like a deal or a refusal.
    const int32_t rollover = world ? world->GetClickSoundCue(0) : -1;
    // Frame 0 serves the offer to stop and the buy-out offers; only the play-again question
    // changes it, to 3.
    uint32_t labelFrame = 0;
    for (C3DUIButton* button : {m_pYes, m_pNo})
        if (button)
            button->SetRolloverSoundById(rollover, false);
    if (m_Kind == 1 || m_Kind == 2)
    {
        const int32_t select = world ? world->GetClickSoundCue(1) : -1;
        for (C3DUIButton* button : {m_pYes, m_pNo})
            if (button)
                button->SetSelectSoundById(select, false);
        labelFrame = m_Kind == 2 ? 3 : 0;
    }
    else
    {
        if (m_pYes)
            m_pYes->SetSelectSoundByName("gen_deal", false);
        if (m_pNo)
            m_pNo->SetSelectSoundByName("gen_no_deal", false);
    }
    // The label frames are set only when all four pictures exist, so the two buttons cannot end up
    // with labels of different kinds.
    if (m_pYesHighlight && m_pYesNormal && m_pNoHighlight && m_pNoNormal)
    {
        m_pYesHighlight->SetMultiTextureFrame("multitexture_hilights", labelFrame, false);
        m_pNoHighlight->SetMultiTextureFrame("multitexture_hilights", labelFrame, false);
        m_pYesNormal->SetMultiTextureFrame("multitexture_normal", labelFrame, false);
        m_pNoNormal->SetMultiTextureFrame("multitexture_normal", labelFrame, false);
    }

    if (m_Kind == 1 || m_Kind == 2)
        PlayBoxMovie(m_pMovieBox, kDealMovie, true, 3);
    else
        PlayBankerMovie();

    if (m_Kind == 1 || m_Kind == 2)
        WriteFieldText(m_pOfferField, m_Text.c_str());
    else
    {
        LoadOfferTexts();
        // Game types count from 1 and the texts from 0: type 1 reads entry 0 and type 20 entry 19.
        // Another type leaves the field empty.
        WriteFieldText(m_pOfferField,
                       gameType >= 1 && gameType <= 20 ? m_OfferTexts[gameType - 1].c_str() : "");
    }

    // The play-again question has no money to show. The offer to stop starts with an empty amount,
    // which Tick fills in once the host is done, and a buy-out offer shows its amount at once with
    // the bullet field hidden.
    if (m_Kind == 2)
    {
        if (m_pAmountField)
            m_pAmountField->SetState(UIState::kHidden);
        WriteFieldText(m_pBulletField, m_SecondText.c_str());
    }
    else
    {
        if (m_Kind == 1)
            WriteFieldText(m_pBulletField, m_SecondText.c_str());
        else if (m_pBulletField)
            m_pBulletField->SetState(UIState::kHidden);
        // The host's line starts here because step 0 of Tick waits for it to finish before it
        // reveals the offer.
        if (m_Kind == 1)
            if (CFairpickLogic* logic = GetRunningLogic())
                logic->PlayBetweenRoundsLine();
        if (m_Kind == 1)
            WriteFieldText(m_pAmountField, "");
        else
            WriteFieldMoney(m_pAmountField, m_Amount);
    }

    PlayBoxMovie(FindElementAs<CUIMovie>(manager, "moviebox_offer"), kLightsMovie, true, 3);
    PlayBoxMovie(FindElementAs<CUIMovie>(manager, "moviebox_low"), kLightsMovie, true, 3);

    ShowGameTitle(gameType);

    // The player cannot answer the offer to stop before the host has spoken.
    if (m_Kind == 1)
        if (C3DUIElement* buttons = m_pMainGroup->FindElementByName("ButG_Buttons"))
            buttons->SetState(UIState::kHidden);
}

void CQDRScreen::PlayBankerMovie()
{
    // The remainder selects the table entry: a draw of 21 gives 5, "quaq_Cross_A".
    const char* name = GetBankerMovieName(EngineRand() % kBankerMovieCount);
    char path[256];
    std::snprintf(path, sizeof(path), "data/ui/popups/qdr_popup/bink/%s.bik", name);
    // The box may still be playing the deal movie that Build started for the offer to stop, so it
    // is stopped before the new path is set.
    StopBoxMovie(m_pMovieBox);
    PlayBoxMovie(m_pMovieBox, path, false, 3);
}

void CQDRScreen::PlayDealMovie()
{
    StopBoxMovie(m_pMovieBox);
    PlayBoxMovie(m_pMovieBox, kDealMovie, true, 3);
}

void CQDRScreen::LoadOfferTexts()
{
    for (int32_t i = 0; i < 20; ++i)
    {
        char key[32];
        char value[256] = {};
        // The keys run from "offertext0" to "offertext19". A missing key gives the empty default,
        // and a value can hold at most 255 characters.
        std::snprintf(key, sizeof(key), "offertext%i", i);
        GetIniString("GameRules", key, "", value, int(sizeof(value)), kOfferTextFile);
        m_OfferTexts[i] = value;
    }
}

void CQDRScreen::UpdateHighlights()
{
    // Both pictures are required; with one missing neither highlight is updated.
    if (!m_pYesHighlight || !m_pNoHighlight)
        return;
    ShowHighlightOf(m_pYesHighlight, m_pYes);
    ShowHighlightOf(m_pNoHighlight, m_pNo);
}

void CQDRScreen::Tick(float seconds)
{
    if (!m_pMainGroup)
        return;
    C3DUIActionLayer::Tick(seconds);
    UpdateHighlights();
    CFairpickLogic* logic = GetRunningLogic();
    switch (m_Step)
    {
    // Step 0 waits for the host. For the offer to stop it then reveals everything Build held back:
    // the Banker, the amount, the question and the buttons. Other kinds only silence the host and
    // move on.
    case 0:
        if (!IsQDRHostDone())
            break;
        SilenceHost();
        if (m_Kind == 1)
        {
            PlayBankerMovie();
            if (CFairpickWorld* world = GetFairpickWorld())
                PlaySoundCue(world->GetClickSoundCue(1));
            WriteFieldMoney(m_pAmountField, m_Amount);
            if (m_pBulletField)
            {
                WriteFieldText(m_pBulletField, "");
                m_pBulletField->SetVerticalAlignment(0);
                WriteFieldText(m_pBulletField, kStopTitle);
            }
            WriteFieldText(m_pOfferField, kStopQuestion);
            if (C3DUIElement* buttons = m_pMainGroup->FindElementByName("ButG_Buttons"))
                buttons->SetState(UIState::kNormal);
        }
        m_Step = 1;
        break;
    // For the offer to stop this is the Banker movie started in step 0; for other kinds it is the
    // one from Build.
    case 1:
        if (!IsBoxMovieFinished(m_pMovieBox))
            break;
        if (logic)
            logic->StopHostLines();
        PlayDealMovie();
        m_Step = 2;
        break;
    // Step 3 is the resting state: the popup just waits for an answer.
    case 2:
        if (IsBoxMovieFinished(m_pMovieBox) && IsBoxMovieFinished(m_pMovieBox01))
            m_Step = 3;
        break;
    default:
        break;
    }

    // For the offer to stop the first button means stop and keep the money;
    // for every other kind it means yes.
    if (TakeSelectedButton(m_pYes))
        Answer(m_Kind == 1 ? -1 : 1);
    else if (TakeSelectedButton(m_pNo))
        Answer(m_Kind == 1 ? 1 : -1);
}

void CQDRScreen::Answer(int8_t answer)
{
    // Here 1 means yes or play on, and -1 means no or stop. The value is stored before the popup
    // closes, so it is in place for the game when play resumes.
    if (CFairpickLogic* logic = GetRunningLogic())
        logic->m_Answer = answer;
    if (CFairpickWorld* world = GetFairpickWorld())
        world->ClosePopup();
}

void CQDRScreen::HandleInputEvent(CInputEvent* event)
{
    if (!event)
        return;
    C3DUIActionLayer::HandleInputEvent(event);
    event->Consume(false);
    // Skipping works only while the host or the first movie can be running. A press in step 0 of
    // the offer to stop comes before the Banker movie has started, so that movie needs a press of
    // its own in step 1.
    if ((event->m_Control == kTypedKeyControl || event->m_Control == -kFirstPointerControl) &&
        (m_Step == 0 || m_Step == 1))
    {
        SilenceHost();
        SkipQDRMovie(m_pMovieBox);
        SkipQDRMovie(m_pMovieBox01);
    }
}

void CQDRScreen::Destroy()
{
    // With this pointer null Tick returns at once and uses none of the elements cleared below.
    m_pMainGroup = nullptr;
    m_pMovieBox = nullptr;
    m_pMovieBox01 = nullptr;
    m_pYes = nullptr;
    m_pNo = nullptr;
    m_pOfferField = nullptr;
    m_pAmountField = nullptr;
    m_pBulletField = nullptr;
    m_pYesHighlight = nullptr;
    m_pYesNormal = nullptr;
    m_pNoHighlight = nullptr;
    m_pNoNormal = nullptr;
    m_pValues = nullptr;
    m_Amount = 0.0f;
    C3DUIActionLayer::Destroy();
}
