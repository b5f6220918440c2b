/*
 * Shows a question or case popup and turns the pressed button into an answer for the game. The
 * constructor merely stores kind, text and amount; Build loads the mesh, looks up the elements and
 * then hands the stored values to SetupOffer, which chooses movie, label frames, value plate and
 * button group. Tick polls the buttons, writes 1 for yes or -1 for no to the running game or else
 * to the world, and closes the popup. The back control takes the same path, because
 * HandleInputEvent just marks the No button as selected and leaves the answering to Tick.
 */
#include "game/screens/Offer.h"

#include "game/rules/FairpickLogic.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/PopupElements.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/UIMovie.h"

#include <cstring>

namespace
{
// The case values in the order of the value plate's frames 1 to 25.
const float kOfferCaseValues[25] = {
    1.0f,      5.0f,      10.0f,     25.0f,      50.0f,     75.0f,     100.0f,
    200.0f,    300.0f,    400.0f,    500.0f,     750.0f,    1000.0f,   5000.0f,
    10000.0f,  25000.0f,  50000.0f,  75000.0f,   100000.0f, 200000.0f, 300000.0f,
    400000.0f, 500000.0f, 750000.0f, 1000000.0f,
};

// Copies at most kTextSize - 1 characters and always ends the text.
void CopyOfferText(char (&buffer)[COffer::kTextSize], const char* text)
{
    // A null text counts as an empty one, so callers need not check.
    if (!text)
    {
        buffer[0] = '\0';
        return;
    }
    // The bounded length leaves room for the terminator: of a 300-character text, 202 characters
    // are copied and the end mark goes into buffer[202], the last of the 203 bytes.
    const size_t length = strnlen(text, COffer::kTextSize - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}
} // namespace

COffer::COffer() = default;

// Touches no UI element, since none exists before Build; the stored values wait there to be
// applied.
COffer::COffer(int32_t kind, const char* text, float amount)
    : m_Kind(uint8_t(kind)), m_Amount(amount)
{
    CopyOfferText(m_Text, text);
}

COffer::~COffer() = default;

// Amounts are compared exactly, so a sum such as 1001 matches nothing. For example 1.0 gives frame
// 1, 1000.0 sits at index 12 and gives 13, and 1000000.0 gives 25. Frame 0 means either one cent
// or no match, so a caller must test for 0.01f itself to tell them apart, as SetupOffer does.
uint32_t COffer::GetValueFrame(float amount)
{
    if (amount == 0.01f)
        return 0;
    for (uint32_t i = 0; i < 25; ++i)
        if (amount == kOfferCaseValues[i])
            return i + 1;
    if (amount == -1.0f)
        return 26;
    if (amount == -2.0f)
        return 27;
    return 0;
}

void COffer::Build()
{
    // Without the mesh the element pointers stay null, which SetupOffer and UpdateHighlights check
    // before using them.
    if (!LoadPopup(kMeshPath))
        return;
    C3DUIManager* manager = Get3DUIManager();
    CFairpickWorld* world = GetFairpickWorld();
    m_pYes = FindElementAs<C3DUIButton>(m_pMainGroup, "but_Yes");
    m_pNo = FindElementAs<C3DUIButton>(m_pMainGroup, "but_No");
    m_pContinue = FindElementAs<C3DUIButton>(m_pMainGroup, "but_continue");
    const int32_t rollover = world ? world->GetClickSoundCue(0) : -1;
    for (C3DUIButton* button : {m_pYes, m_pNo, m_pContinue})
        if (button)
            button->SetRolloverSoundById(rollover, false);
    // Yes is left out on purpose of the loop: it gets the rollover sound above but no select sound
    // here.
    for (C3DUIButton* button : {m_pNo, m_pContinue})
        if (button)
            button->SetSelectSoundByName("gen_no_deal", false);

    m_pMovieBox = FindElementAs<CUIMovie>(manager, "moviebox_bg");
    m_pOfferField = FindElementAs<C3DUITextField>(m_pMainGroup, "textfield_offer");
    m_pYesHighlight = m_pMainGroup->FindElementByName("yes_h");
    m_pYesNormal = m_pMainGroup->FindElementByName("yes");
    m_pNoHighlight = m_pMainGroup->FindElementByName("no_h");
    m_pNoNormal = m_pMainGroup->FindElementByName("no");
    m_pValues = m_pMainGroup->FindElementByName("node_values");
    m_pFrame = m_pMainGroup->FindElementByName("node_frame");
    m_pOneButton = m_pMainGroup->FindElementByName("butg_onebutton");
    m_pTwoButtons = m_pMainGroup->FindElementByName("butg_twobuttons");

    // A popup made by the default constructor has kind 0 and is not filled in here; it keeps the
    // mesh's look until SetupOffer is called.
    if (m_Kind != 0)
    {
        // SetupOffer writes into m_Text, so it is given a separate copy to read from; source and
        // target of its memcpy then never overlap.
        const std::string text = m_Text;
        SetupOffer(m_Kind, text.c_str(), m_Amount);
    }
    if (CFairpickLogic* logic = GetRunningLogic())
        logic->PlayEffectByName("gen_bank_offer", true);
}

void COffer::SetupOffer(int32_t kind, const char* text, float amount)
{
    // All or nothing: if one of these elements is missing, neither the stored values nor the
    // picture change. The three buttons themselves are not needed here.
    if (!m_pMovieBox || !m_pOfferField || !m_pYesHighlight || !m_pYesNormal || !m_pNoHighlight ||
        !m_pNoNormal || !m_pValues || !m_pFrame || !m_pOneButton || !m_pTwoButtons)
        return;
    m_Kind = uint8_t(kind);
    m_Amount = amount;
    // A caller may pass GetText() back in; copying the buffer onto itself would be an overlapping
    // memcpy, so that case is skipped.
    if (text != m_Text)
        CopyOfferText(m_Text, text);
    m_pOneButton->SetState(UIState::kHidden);

    const char* movie = nullptr;
    bool loop = false;
    uint32_t labelFrame = 0;
    uint32_t frameFrame = 0;
    // Kind 36, for example, loops the question movie with label frame 2, while kind 12 falls to
    // the default branch and plays the case movie once with label frame 1. A kind without a
    // branch, such as 7, leaves movie null, so the movie box is not touched and both frames stay
    // 0.
    switch (kind)
    {
    case 0:
    case 3:
    case 4:
    case 5:
    case 6:
    case 8:
        movie = kQuestionMovie;
        loop = true;
        break;
    case 36:
        movie = kQuestionMovie;
        loop = true;
        labelFrame = 2;
        break;
    case 9:
        movie = kCaseOpenMovie;
        break;
    // The one kind that swaps the yes and no group for the single continue button.
    case 37:
        movie = kCaseOpenMovie;
        labelFrame = 0;
        frameFrame = 1;
        m_pTwoButtons->SetState(UIState::kHidden);
        m_pOneButton->SetState(UIState::kNormal);
        break;
    default:
        if (kind >= 10 && kind <= 35)
        {
            movie = kCaseOpenMovie;
            labelFrame = 1;
        }
        break;
    }
    m_pFrame->SetMultiTextureFrame("multitexture_frame", frameFrame, false);

    // The plate names a case's value; an offer of any other amount (the
    // Banker's sum for leaving) shows no plate rather than one cent, the
    // plate of frame 0.
    if (amount > 0.0f && (GetValueFrame(amount) != 0 || amount == 0.01f))
    {
        m_pValues->SetState(UIState::kNormal);
        m_pValues->SetMultiTextureFrame("multitexture_values", GetValueFrame(amount), false);
    }
    else
        m_pValues->SetState(UIState::kHidden);

    if (movie)
        PlayBoxMovie(m_pMovieBox, movie, loop, 3);
    WriteFieldText(m_pOfferField, m_Text);
    m_pYesHighlight->SetMultiTextureFrame("multitexture_hilights", labelFrame, false);
    m_pNoHighlight->SetMultiTextureFrame("multitexture_hilights", labelFrame, false);
    m_pYesNormal->SetMultiTextureFrame("multitexture_normal", labelFrame, false);
    m_pNoNormal->SetMultiTextureFrame("multitexture_normal", labelFrame, false);
}

void COffer::UpdateHighlights()
{
    if (!m_pYesHighlight || !m_pNoHighlight)
        return;
    ShowHighlightOf(m_pYesHighlight, m_pYes);
    ShowHighlightOf(m_pNoHighlight, m_pNo);
}

// The buttons are asked in the order yes, no, continue, and the first hit wins, so one tick gives
// at most one answer. With no hit the popup stays open.
void COffer::Tick(float seconds)
{
    if (!m_pMainGroup)
        return;
    C3DUIActionLayer::Tick(seconds);
    UpdateHighlights();
    int32_t answer = 0;
    if (TakeSelectedButton(m_pYes))
        answer = 1;
    else if (TakeSelectedButton(m_pNo))
        answer = -1;
    else if (!TakeSelectedButton(m_pContinue))
        return;
    CFairpickWorld* world = GetFairpickWorld();
    // Continue leaves the answer at 0, so it closes the popup without writing anything. A running
    // game takes precedence over the world's confirmation field.
    if (answer != 0)
    {
        if (CFairpickLogic* logic = GetRunningLogic())
            logic->m_Answer = int8_t(answer);
        else if (world)
            world->m_ConfirmationAnswer = answer;
    }
    // Closing comes last, once the answer is stored, and nothing here uses the popup's members
    // afterwards.
    if (world)
        world->ClosePopup();
}

void COffer::HandleInputEvent(CInputEvent* event)
{
    if (!event)
        return;
    C3DUIActionLayer::HandleInputEvent(event);
    event->Consume(false);
    // Selecting the button rather than answering directly keeps the storing and closing in one
    // place, Tick.
    if (event->m_Control == CFairpickLogic::kBackControl && m_pNo)
        m_pNo->SetState(UIState::kSelected);
}
