/*
 * Runs the screen of a key-picking game with three keypads of growing size, of which the round
 * number selects one. Build looks up the mesh's elements by name and makes one heap record per
 * key, pairing its face with its button. Tick refreshes the hover pictures and passes pressed keys
 * to the logic by number. The methods that reveal, cover or reset keys act on the current round's
 * keypad only, and a button's disabled state is what keeps a revealed picture in place.
 */
#include "game/screens/KeyToSuccessScreen.h"

#include "game/rules/FairpickWorld.h"
#include "game/rules/KeyToSuccessLogic.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/UIMovie.h"
#include "ui/UINode.h"

#include <strings.h>

#include <cstdio>
#include <string>

namespace
{
// Keys per keypad. The largest size, 36, is also the bound of the name search in Tick, so the two
// must change together.
constexpr int32_t kKeypadSizes[3] = {18, 27, 36};

// By colour, 0 to 5. The key faces and slots also accept colour 6, which has no movie here.
const char* const kKeyMovies[6] = {
    "data/ui/ingame/keytosuccess/bink/ltbluekey.bik",
    "data/ui/ingame/keytosuccess/bink/greenkey.bik",
    "data/ui/ingame/keytosuccess/bink/bluekey.bik",
    "data/ui/ingame/keytosuccess/bink/pinkkey.bik",
    "data/ui/ingame/keytosuccess/bink/purplekey.bik",
    "data/ui/ingame/keytosuccess/bink/redkey.bik",
};

// The order matters: a value's place plus one is its picture frame.
constexpr float kPrizeBoard[25] = {
    1,    5,     10,    25,    50,    75,     100,    200,    300,    400,    500,    750,    1000,
    5000, 10000, 25000, 50000, 75000, 100000, 200000, 300000, 400000, 500000, 750000, 1000000};
} // namespace

CKeyToSuccessScreen::CKeyToSuccessScreen() = default;

CKeyToSuccessScreen::~CKeyToSuccessScreen()
{
    ReleaseKeys();
}

// The records are owned here, but the faces and buttons they point to are not deleted. Clearing
// the lists makes a second call harmless, which the destructor relies on after Destroy.
void CKeyToSuccessScreen::ReleaseKeys()
{
    for (auto& keypad : m_Keys)
    {
        for (CKeyRecord* record : keypad)
            delete record;
        keypad.clear();
    }
}

// Exact float comparison works because the board holds whole numbers small enough for a float to
// store exactly. 750 is entry 11 and gives frame 12; an amount not on the board gives frame 0.
int32_t CKeyToSuccessScreen::GetPrizeFrame(float dollars)
{
    for (int32_t i = 0; i < 25; ++i)
        if (kPrizeBoard[i] == dollars)
            return i + 1;
    return 0;
}

// Rounds 0 and 1 use the 18 keys, 2 and 3 the 27 keys, and later ones the 36 keys.
int32_t CKeyToSuccessScreen::GetKeypadIndex(int32_t roundIndex)
{
    return roundIndex <= 1 ? 0 : roundIndex <= 3 ? 1 : 2;
}

void CKeyToSuccessScreen::Activate(bool flag)
{
    CFairpickScreen::Activate(flag);
    if (flag)
        Build();
}

void CKeyToSuccessScreen::Build()
{
    LoadCommonElements(nullptr, kMeshPath);
    if (!m_pGameGroup)
        return;
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    // Null when the current logic is of another game; Tick then does nothing.
    m_pLogic = world ? dynamic_cast<CKeyToSuccessLogic*>(world->GetCurrentLogic()) : nullptr;
    char name[32];
    bool keypads = true;
    for (int32_t p = 0; p < 3; ++p)
    {
        std::snprintf(name, sizeof(name), "butg_keypad_%02d", p);
        m_pKeypads[p] = dynamic_cast<C3DUIButtonGroup*>(m_pGameGroup->FindElementByName(name));
        keypads = keypads && m_pKeypads[p];
    }
    // Old records go before new ones are made, so building again neither leaks nor doubles the
    // lists. If one keypad is missing, all three lists stay empty and key lookups return null.
    ReleaseKeys();
    if (keypads)
        for (int32_t p = 0; p < 3; ++p)
        {
            m_pStems[p] = dynamic_cast<CUINode*>(m_pKeypads[p]->FindElementByName("node_stem"));
            for (int32_t i = 0; i < kKeypadSizes[p]; ++i)
            {
                auto* record = new CKeyRecord;
                std::snprintf(name, sizeof(name), "node_%02i", i);
                record->m_pFace = dynamic_cast<CUINode*>(m_pKeypads[p]->FindElementByName(name));
                std::snprintf(name, sizeof(name), "but_%02i", i);
                record->m_pButton =
                    dynamic_cast<C3DUIButton*>(m_pKeypads[p]->FindElementByName(name));
                if (record->m_pButton)
                {
                    record->m_pButton->SetRolloverSoundByName("gen_case_rollover", false);
                    record->m_pButton->SetSelectSoundByName("shell_ui_downclick", false);
                }
                // Added even when the face or button wasn't found, so that a record's place in the
                // list stays equal to its key number. Users of a record must therefore test both
                // pointers.
                m_Keys[p].push_back(record);
            }
        }
    for (int32_t i = 0; i < 8; ++i)
    {
        std::snprintf(name, sizeof(name), "colorbox_%02i", i);
        m_pSlots[i] = dynamic_cast<CUINode*>(m_pGameGroup->FindElementByName(name));
    }
    m_pVaultMovie = dynamic_cast<CUIMovie*>(m_pGameGroup->FindElementByName("moviebox_vault"));
    if (m_pVaultMovie)
        PlayBoxMovie(m_pVaultMovie, "data/ui/ingame/keytosuccess/bink/vault_6_lock_start.bik",
                     false, 3);
    m_pKeypadMovie = dynamic_cast<CUIMovie*>(m_pGameGroup->FindElementByName("moviebox_keypad"));
    m_pKeyMovieScreen =
        dynamic_cast<CUIMovie*>(m_pGameGroup->FindElementByName("moviebox_key_moviescreen"));
    for (int32_t i = 0; i < 6; ++i)
    {
        std::snprintf(name, sizeof(name), "moviebox_key_0%i", i);
        m_pKeyMovies[i] = dynamic_cast<CUIMovie*>(m_pGameGroup->FindElementByName(name));
    }
    m_pValues = dynamic_cast<CUINode*>(m_pGameGroup->FindElementByName("node_values"));
    m_pTimer = dynamic_cast<C3DUITextField*>(m_pGameGroup->FindElementByName("textfield_timer"));
    if (m_pTimer)
        m_pTimer->SetAlignment(0);
}

const CKeyToSuccessScreen::CKeyRecord* CKeyToSuccessScreen::GetKey(int32_t keypad,
                                                                   int32_t key) const
{
    if (keypad < 0 || keypad > 2 || key < 0 || size_t(key) >= m_Keys[keypad].size())
        return nullptr;
    return m_Keys[keypad][size_t(key)];
}

// Without a logic this falls back to round 0, the smallest keypad.
int32_t CKeyToSuccessScreen::GetRoundKeypad() const
{
    return GetKeypadIndex(m_pLogic ? m_pLogic->m_RoundIndex : 0);
}

// A key number beyond the round's keypad gives null: key 20 exists in round 2 but not in round 0.
// The const_cast is sound because the records are created non-const.
CKeyToSuccessScreen::CKeyRecord* CKeyToSuccessScreen::FindKey(int32_t key) const
{
    return const_cast<CKeyRecord*>(GetKey(GetRoundKeypad(), key));
}

void CKeyToSuccessScreen::SetFaceFrame(CKeyRecord& record, int32_t frame)
{
    if (record.m_pFace)
        record.m_pFace->SetMultiTextureFrame("multitexture_Key", uint32_t(frame), true);
}

void CKeyToSuccessScreen::ResetKeypad()
{
    for (CKeyRecord* record : m_Keys[GetRoundKeypad()])
    {
        if (record->m_pFace)
            record->m_pFace->SetState(1);
        if (record->m_pButton)
            record->m_pButton->SetState(1);
        SetFaceFrame(*record, 0);
    }
}

// Changes the states only; the face's picture is left to SetFaceFrame and the hover pass.
void CKeyToSuccessScreen::SetKeyState(int32_t key, int32_t state)
{
    if (CKeyRecord* record = FindKey(key))
    {
        if (record->m_pFace)
            record->m_pFace->SetState(state);
        if (record->m_pButton)
            record->m_pButton->SetState(state);
    }
}

bool CKeyToSuccessScreen::RevealKey(int32_t key, int32_t colour)
{
    CKeyRecord* record = FindKey(key);
    if (!record || !record->m_pFace || !record->m_pButton)
        return false;
    // Colours 0 to 6 map to frames 2 to 8, so colour 3 shows frame 5. Colour -1 shows frame 1,
    // which is also the hover picture, and other values show the covered frame 0.
    SetFaceFrame(*record, colour >= 0 && colour <= 6 ? colour + 2 : colour == -1 ? 1 : 0);
    // Disabling the button also protects the picture: UpdateKeyHover skips disabled keys and would
    // otherwise put frame 0 back on the next tick.
    record->m_pFace->SetState(UIState::kDisabled);
    record->m_pButton->SetState(UIState::kDisabled);
    return true;
}

// Undoes RevealKey. With the button back to normal, the hover pass controls the face again.
bool CKeyToSuccessScreen::CoverKey(int32_t key)
{
    CKeyRecord* record = FindKey(key);
    if (!record || !record->m_pFace || !record->m_pButton)
        return false;
    record->m_pFace->SetState(UIState::kNormal);
    record->m_pButton->SetState(UIState::kNormal);
    SetFaceFrame(*record, 0);
    return true;
}

// Slots below count show the colour, those up to total show the last frame, and the rest are
// hidden. With count 2, total 5 and colour 3, slots 0 and 1 show frame 5, slots 2 to 4 the last
// frame, and 5 to 7 are hidden.
void CKeyToSuccessScreen::ShowKeySlots(int32_t count, int32_t total, int32_t colour)
{
    for (int32_t i = 0; i < 8; ++i)
    {
        CUINode* slot = m_pSlots[i];
        if (!slot)
            return;
        if (i >= total)
        {
            slot->SetState(UIState::kHidden);
            continue;
        }
        slot->SetState(UIState::kNormal);
        const int32_t frames = slot->GetMultiTextureFrameCount("multitexture_flair");
        // The lower bound of 0 keeps a slot without frames from turning -1 into a huge unsigned
        // frame number.
        const int32_t frame =
            i < count ? (colour >= 0 && colour <= 6 ? colour + 2 : 0) : std::max(frames - 1, 0);
        slot->SetMultiTextureFrame("multitexture_flair", uint32_t(frame), true);
    }
}

// Needs all three stems before it changes one, so the keypads are never left half switched.
void CKeyToSuccessScreen::ShowKeypad()
{
    if (!m_pStems[0] || !m_pStems[1] || !m_pStems[2])
        return;
    const int32_t shown = GetRoundKeypad();
    for (int32_t p = 0; p < 3; ++p)
    {
        if (p != shown)
        {
            m_pStems[p]->SetState(UIState::kHidden);
            continue;
        }
        m_pStems[p]->SetState(UIState::kNormal);
        m_pStems[p]->QueueAnimation("showing", false, 1.0f, false);
    }
}

// Names the clip by the step it shows: 3 locks plays vault_6_lock_2_3.bik, and 0 plays the
// starting clip.
void CKeyToSuccessScreen::PlayVaultLockMovie(int32_t locks)
{
    if (!m_pVaultMovie)
        return;
    char path[96];
    if (locks == 0)
        std::snprintf(path, sizeof(path),
                      "data/ui/ingame/keytosuccess/bink/vault_6_lock_start.bik");
    else
        std::snprintf(path, sizeof(path), "data/ui/ingame/keytosuccess/bink/vault_6_lock_%i_%i.bik",
                      locks - 1, locks);
    PlayBoxMovie(m_pVaultMovie, path, false, 3);
}

void CKeyToSuccessScreen::PlayKeyMovie(int32_t colour)
{
    if (colour < 0 || colour > 5)
        return;
    // The first box whose movie has finished takes the clip. When all are busy the request is
    // dropped, not queued.
    for (CUIMovie* box : m_pKeyMovies)
        if (box && IsBoxMovieFinished(box))
        {
            PlayBoxMovie(box, kKeyMovies[colour], true, 3);
            return;
        }
}

// Covers the six key boxes only; the vault and keypad movies are left alone.
void CKeyToSuccessScreen::StopAllMovies()
{
    for (CUIMovie* box : m_pKeyMovies)
        if (box)
        {
            StopBoxMovie(box);
            box->SetState(UIState::kHidden);
        }
}

void CKeyToSuccessScreen::ShowTimeLeft(float seconds)
{
    if (!m_pTimer)
        return;
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", double(seconds));
    // Cleared first so that the new time replaces the old one instead of following it.
    m_pTimer->ClearText(1);
    m_pTimer->AppendText(text, true);
}

void CKeyToSuccessScreen::ShowPrizeValue(float dollars)
{
    if (m_pValues)
        m_pValues->SetMultiTextureFrame("multitexture_values", uint32_t(GetPrizeFrame(dollars)),
                                        true);
}

// Goes through all three keypads, not just the shown one. A key that is neither hovered nor
// disabled returns to frame 0.
void CKeyToSuccessScreen::UpdateKeyHover()
{
    for (auto& keypad : m_Keys)
        for (CKeyRecord* record : keypad)
        {
            if (!record->m_pButton)
                continue;
            const int32_t state = record->m_pButton->GetState();
            if (state == UIState::kOver)
                SetFaceFrame(*record, 1);
            else if (state != UIState::kDisabled && state != UIState::kDisabledOver)
                SetFaceFrame(*record, 0);
        }
}

void CKeyToSuccessScreen::Tick(float seconds)
{
    if (!m_pGameGroup || !m_pLogic)
        return;
    CFairpickScreen::Tick(seconds);
    // Tested again in case the group was cleared during the base Tick.
    if (!m_pGameGroup)
        return;
    UpdateKeyHover();
    C3DUIButtonGroup* keypad = m_pKeypads[GetRoundKeypad()];
    if (!keypad)
        return;
    std::vector<std::string> selected;
    keypad->CollectSelectedNames(selected);
    // Turns each selected button's name back into its key number, ignoring case: but_07 calls
    // TryKey(7). Names that match no key are ignored, and several keys selected in one tick are
    // tried in the order collected.
    for (const std::string& name : selected)
        for (int32_t i = 0; i < 36; ++i)
        {
            char button[32];
            std::snprintf(button, sizeof(button), "but_%02i", i);
            if (strcasecmp(button, name.c_str()) == 0)
            {
                m_pLogic->TryKey(i);
                break;
            }
        }
}

void CKeyToSuccessScreen::HandleInputEvent(CInputEvent* event)
{
    // Keys take input only once both the keypad and key screen movies have finished. Until then
    // events go just to the common elements, so those controls still respond.
    if (m_pGameGroup && IsBoxMovieFinished(m_pKeypadMovie) && IsBoxMovieFinished(m_pKeyMovieScreen))
        CFairpickScreen::HandleInputEvent(event);
    else if (m_pCommonElements && event)
        m_pCommonElements->ProcessSingleCommand(*event);
}

void CKeyToSuccessScreen::Destroy()
{
    // Records and borrowed pointers are dropped before the base Destroy, so none is left pointing
    // at elements it may tear down.
    ReleaseKeys();
    for (int32_t p = 0; p < 3; ++p)
    {
        m_pKeypads[p] = nullptr;
        m_pStems[p] = nullptr;
    }
    for (CUINode*& slot : m_pSlots)
        slot = nullptr;
    for (CUIMovie*& box : m_pKeyMovies)
        box = nullptr;
    m_pVaultMovie = nullptr;
    m_pKeypadMovie = nullptr;
    m_pKeyMovieScreen = nullptr;
    m_pValues = nullptr;
    m_pTimer = nullptr;
    m_pLogic = nullptr;
    CFairpickScreen::Destroy();
}
