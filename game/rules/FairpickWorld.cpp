/*
 * Holds the state that outlives a single mini-game and moves the player between the shell and the
 * games. CreateMiniGame makes the logic for a type and starts its first round; the logic reaches
 * back through GetInstance for popups, screens and tournament totals, and ReturnToMainMenu clears
 * the way for the next screen. One popup shows at a time, above a stack of kinds that may be made
 * again when it closes. Tournament games are drawn from three tiers by the number already played.
 * The movie and animation helpers count a missing movie or mesh node as done, so that waits on
 * them end.
 */
#include "game/rules/FairpickWorld.h"

#include "core/Files.h"
#include "core/GameObjectFactory.h"
#include "core/IniReader.h"
#include "core/Random.h"
#include "game/rules/FairpickLogic.h"
#include "game/rules/GameTables.h"
#include "game/rules/ScoreCard.h"
#include "mesh/MeshInstance.h"
#include "platform/DebugPrint.h"
#include "platform/Window.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "sound/SoundMan.h"
#include "ui/3DUIElement.h"
#include "ui/MovieFileCache.h"
#include "ui/OMCachedBinkMovie.h"
#include "ui/StringTable.h"
#include "ui/UIMovie.h"
#include "world/3DUIActionLayer.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace
{
CFairpickWorld* g_pFairpickWorld = nullptr;

// The name keys of the game types 1-20: they prefix the per-round keys of
// the results texts and pick a game's texts in the instructions.
const char* const kGameNames[CFairpickWorld::kGameTypeCount] = {
    "Pie",          "FollowTheLeader",
    "TryingTimes",  "DroppingDollars",
    "Key",          "PerfectPath",
    "LuckyShuffle", "Grass",
    "LastMan",      "BankerSquare",
    "HighLow",      "AToZ",
    "Weight",       "Dice",
    "Trail",        "Hunting",
    "CrossConnect", "MovingForward",
    "Pyramid",      "MoneyMarket",
};

// The tiers a tournament draws from, in the order the draw indexes them.
const uint8_t kTierA[] = {2, 6, 15, 17, 19};
// The three tiers together hold each type from 1 to 20 exactly once (5 + 8 + 7 games), so a played
// game has to be removed from one tier only.
const uint8_t kTierB[] = {3, 7, 9, 11, 12, 14, 16, 18};
const uint8_t kTierC[] = {1, 4, 13, 5, 8, 10, 20};

// The popup class and constructor argument of a kind ShowPopup can make;
// null for the kinds it cannot (1, 4 and unknown ones).
const char* PopupClassOfKind(int32_t kind, int32_t& argument)
{
    switch (kind)
    {
    case CFairpickWorld::kPopupQuitGame:
        argument = 0;
        return "CAreYouSure";
    case CFairpickWorld::kPopupResetScores:
        argument = 1;
        return "CAreYouSure";
    case CFairpickWorld::kPopupLeaveTournament:
        argument = 2;
        return "CAreYouSure";
    case CFairpickWorld::kPopupInGameOffer:
        argument = 0;
        return "COffer";
    case CFairpickWorld::kPopupScores0:
    case CFairpickWorld::kPopupScores0 + 1:
    case CFairpickWorld::kPopupScores0 + 2:
        argument = kind - CFairpickWorld::kPopupScores0;
        return "CTabbedScores";
    default:
        return nullptr;
    }
}

// A popup maker may hand back any layer; the world shows only UI layers.
C3DUIActionLayer* AsPopupLayer(CGameActionLayer* layer, const char* className)
{
    // Takes ownership of the layer: one of the wrong type is deleted here, so the caller gets
    // either a popup it can show or null with nothing left to clean up.
    if (!layer)
        return nullptr;
    if (auto* popup = dynamic_cast<C3DUIActionLayer*>(layer))
        return popup;
    DebugPrintf("CFairpickWorld: %s is not a UI layer; not shown\n", className);
    delete layer;
    return nullptr;
}
} // namespace

CFairpickWorld::CFairpickWorld()
{
    g_pFairpickWorld = this;
}

CFairpickWorld::~CFairpickWorld()
{
    // The published pointer is withdrawn before the cache is deleted, and only when it is this
    // world's own; another cache made current in the meantime stays.
    if (GetCurrentMovieFileCache() == m_pFileCache)
        SetCurrentMovieFileCache(nullptr);
    delete m_pFileCache;
    m_pFileCache = nullptr;
    delete m_pScoreCard;
    m_pScoreCard = nullptr;
    if (g_pFairpickWorld == this)
        g_pFairpickWorld = nullptr;
}

CFairpickWorld* CFairpickWorld::GetInstance()
{
    return g_pFairpickWorld;
}

void CFairpickWorld::Init(platform::Window* window, void* instance, CSettings* settings)
{
    Initialize(window, instance, settings, true);
    m_pStringTable = new CStringTable();
    RepublishServices();
    m_pFileCache = new CMovieFileCache();
    m_pFileCache->SetCap(kMovieCacheCap);
    m_pFileCache->Trim();
    SetCurrentMovieFileCache(m_pFileCache);
    m_pScoreCard = new CScoreCard();
    m_TournamentTotal = 0.0f;
    m_CurrentMusicId = -1;
    m_bMenuMusic = 1;
    SetCurrentGameType(0);
    m_bPractice = 0;
    m_ConfirmationAnswer = 0;
    m_GamesPlayed = 0;
    m_TournamentLength = 0;
}

void CFairpickWorld::TickSound(float /*seconds*/)
{
    // The level's camera listens while a level is loaded; the shell's
    // sounds play without a listener.
    if (!m_pSoundMan)
        return;
    const CCameraView* listener = GetActiveCameraView();
    m_pSoundMan->Tick(listener, listener ? 1 : 0, m_GameTime);
}

CGameObject* CFairpickWorld::CreateObjectByKind(int type)
{
    return CreateGameObjectByType(type);
}

// --- the running mini-game

void CFairpickWorld::CreateMiniGame(int32_t type)
{
    // The type is set before the maker runs, so the new logic's constructor already sees it; a
    // failed maker sets it back to 0, which means no game.
    SetCurrentGameType(type);
    MiniGameMaker maker = GetMiniGameMaker(type);
    CFairpickLogic* logic = maker ? maker() : nullptr;
    if (!logic)
    {
        // An unknown type, or one whose maker row was emptied: nothing
        // starts, and a running game is not inserted a second time.
        DebugPrintf("CFairpickWorld: no mini-game of type %d\n", type);
        SetCurrentGameType(0);
        return;
    }
    m_pCurrentLogic = logic;
    if (!m_PendingPopups.empty() || m_pVisiblePopup)
        ClearPopups();
    // Below the layer that asked (the instructions), so that its screen,
    // pushed by the first round, comes on top of both.
    InsertLayerAtTickPosition(logic);
    // Comes last because the first round may call back through the world: the logic must already
    // be the current one and in the layers, and a popup the round opens must not fall to
    // ClearPopups above.
    logic->StartRound();
}

void CFairpickWorld::ForgetCurrentLogic()
{
    m_pCurrentLogic = nullptr;
}

std::string CFairpickWorld::GetGameName(int32_t type)
{
    if (type < 1 || type > kGameTypeCount)
        return std::string();
    return kGameNames[type - 1];
}

std::string CFairpickWorld::ReadIniText(const char* section, const char* key, const char* file)
{
    char value[512] = {};
    GetIniString(section, key, "", value, sizeof(value), file);
    std::string text;
    for (size_t i = 0; value[i] != '\0'; ++i)
    {
        // The ini writes a line break as a backslash and an n; the two characters become one
        // newline. A missing key gives an empty text, which makes GetResultsText try an earlier
        // round.
        if (value[i] == '\\' && value[i + 1] == 'n' && i < 511)
        {
            text.push_back('\n');
            ++i;
        }
        else
        {
            text.push_back(value[i]);
        }
    }
    return text;
}

// --- popups

void CFairpickWorld::DropVisiblePopup()
{
    if (!m_pVisiblePopup)
        return;
    // The member is cleared before Destroy, so a call back into the world finds no visible popup.
    // The kind stays in m_PendingPopups; keeping the stack in step is left to the caller.
    C3DUIActionLayer* popup = m_pVisiblePopup;
    m_pVisiblePopup = nullptr;
    popup->Destroy();
}

// While a popup shows, the last entry of m_PendingPopups is its kind, and the entries before it
// wait to come back. With keepPending the new kind goes on top of them; without it they are
// forgotten.
void CFairpickWorld::OpenPopup(C3DUIActionLayer* popup, int32_t kind, bool keepPending)
{
    DropVisiblePopup();
    if (!keepPending)
        m_PendingPopups.clear();
    m_pVisiblePopup = popup;
    m_PendingPopups.push_back(kind);
    PushLayer(popup);
}

void CFairpickWorld::ShowPopup(int32_t kind, bool keepPending)
{
    if (kind == 0 || kind == PeekPopupKind())
        return;
    int32_t argument = 0;
    const char* className = PopupClassOfKind(kind, argument);
    if (!className)
    {
        // Kinds 1 and 4 carry texts the stack does not keep: they cannot
        // come back, but the popup they would replace still goes.
        DropVisiblePopup();
        if (!keepPending)
            m_PendingPopups.clear();
        return;
    }
    CScreenArgs args;
    args.m_Kind = argument;
    // Made before the old popup is dropped, so a failure leaves both the screen and the stack as
    // they were.
    C3DUIActionLayer* popup = AsPopupLayer(MakeScreen(className, args), className);
    if (!popup)
    {
        DebugPrintf("CFairpickWorld: cannot make %s for popup kind %d\n", className, kind);
        return;
    }
    OpenPopup(popup, kind, keepPending);
}

bool CFairpickWorld::OpenKindOnePopup(const char* className, const CScreenArgs& args, int32_t kind,
                                      bool keepPending)
{
    // While a message is on top, another message or an offer is refused and the caller has to try
    // again, as CFairpickLogic does at a round's end. Offers are stacked under kinds of their own
    // and do not block.
    if (PeekPopupKind() == kPopupMessage)
        return false;
    C3DUIActionLayer* popup = AsPopupLayer(MakeScreen(className, args), className);
    if (!popup)
    {
        DebugPrintf("CFairpickWorld: cannot make %s\n", className);
        return false;
    }
    OpenPopup(popup, kind, keepPending);
    return true;
}

bool CFairpickWorld::ShowMessage(const char* text, bool centreText, int32_t buttonFrame,
                                 const char* moviePath, bool loopMovie, int32_t gamePictureFrame,
                                 bool keepPending)
{
    CScreenArgs args;
    args.m_Text = text ? text : "";
    args.m_bFlag = centreText;
    args.m_Frame = buttonFrame;
    args.m_Movie = moviePath ? moviePath : "";
    args.m_bLoop = loopMovie;
    args.m_PictureFrame = gamePictureFrame;
    return OpenKindOnePopup("CMessage", args, kPopupMessage, keepPending);
}

bool CFairpickWorld::ShowInstructions(int32_t gameType, bool startGame, bool keepPending)
{
    CScreenArgs args;
    args.m_Kind = gameType;
    args.m_Text = GetGameName(gameType);
    args.m_bFlag = startGame;
    return OpenKindOnePopup("CInstructions", args, kPopupMessage, keepPending);
}

bool CFairpickWorld::ShowResults(const char* message, const char* text, bool keepPending)
{
    CScreenArgs args;
    args.m_Text = message ? message : "";
    args.m_Text2 = text ? text : "";
    return OpenKindOnePopup("CResults", args, kPopupMessage, keepPending);
}

bool CFairpickWorld::ShowHighScore(float score, bool keepPending)
{
    CScreenArgs args;
    args.m_Amount = score;
    return OpenKindOnePopup("CHighScore", args, kPopupMessage, keepPending);
}

bool CFairpickWorld::ShowOffer(int32_t offerKind, const char* text, bool keepPending, float amount,
                               const char* secondText, bool inGame)
{
    CScreenArgs args;
    args.m_Kind = offerKind;
    args.m_Text = text ? text : "";
    args.m_Amount = amount;
    if (inGame)
        return OpenKindOnePopup("COffer", args, kPopupInGameOffer, keepPending);
    args.m_Text2 = secondText ? secondText : "";
    return OpenKindOnePopup("CQDRScreen", args, kPopupOffer, keepPending);
}

void CFairpickWorld::ClosePopup()
{
    if (m_pVisiblePopup)
    {
        DropVisiblePopup();
        if (!m_PendingPopups.empty())
            m_PendingPopups.pop_back();
    }
    if (m_PendingPopups.empty())
        return;
    // The kind is taken off before it is shown, since ShowPopup ignores the kind already on top
    // and OpenPopup adds it back. With the quit question under an in-game offer, closing the offer
    // removes both entries, then the question is made anew and becomes the only one.
    const int32_t below = m_PendingPopups.back();
    m_PendingPopups.pop_back();
    ShowPopup(below, true);
}

void CFairpickWorld::ClearPopups()
{
    DropVisiblePopup();
    m_PendingPopups.clear();
}

// --- leaving a game, the shell

void CFairpickWorld::ReturnToMainMenu(CGameActionLayer* next, bool transition)
{
    if (!next)
    {
        CScreenArgs menu;
        menu.m_Kind = 0;
        next = MakeScreen("CMainScreen", menu);
    }
    if (transition)
    {
        // The curtain gets both the running logic and the next screen. This call then tears
        // nothing down: the game, its popups and its layers stay until the hand-over.
        CScreenArgs args;
        args.m_pFrom = m_pCurrentLogic;
        args.m_pNext = next;
        if (CGameActionLayer* curtain = MakeScreen("CTransition", args))
        {
            PushLayer(curtain);
            return;
        }
        // Without the curtain the hand-over happens at once, so the game
        // never stays on screen waiting for a transition that cannot come.
        DebugPrintf("CFairpickWorld: no transition; leaving the game at once\n");
    }

    if (m_pCurrentLogic)
    {
        CFairpickLogic* logic = m_pCurrentLogic;
        m_pCurrentLogic = nullptr;
        logic->Destroy();
    }
    // Popups go before the layers, so that m_pVisiblePopup does not keep pointing to a layer that
    // has been removed.
    ClearPopups();
    RemoveAllLayers(false);
    // Every layer just went, the background with them: forget it so that a
    // fresh one comes back instead of a pointer to a layer the next tick
    // deletes.
    m_pBackground = nullptr;
    if (CRasterizerInterface* rasterizer = GetRasterizer())
    {
        rasterizer->FlushTextures();
        rasterizer->DestroyAllTextures();
    }
    if (m_pSoundMan)
        m_pSoundMan->StopAllSounds();
    // The background is pushed first so that the next screen lies over it, and both come after
    // RemoveAllLayers, which would take them too. SelectMusic gets no cue name, so it only sets
    // the menu flag and starts no tune.
    ShowBackground(false);
    SelectMusic(true, nullptr);
    PushLayer(next);
    SetCurrentGameType(0);
}

void CFairpickWorld::ShowBackground(bool atTickPosition)
{
    if (m_pBackground)
        return;
    CGameActionLayer* made = MakeScreen("CBackground", CScreenArgs());
    C3DUIActionLayer* background = AsPopupLayer(made, "CBackground");
    if (!background)
        return;
    m_pBackground = background;
    if (atTickPosition)
        InsertLayerAtTickPosition(background);
    else
        PushLayer(background);
}

void CFairpickWorld::RemoveBackground()
{
    if (!m_pBackground)
        return;
    C3DUIActionLayer* background = m_pBackground;
    m_pBackground = nullptr;
    background->Destroy();
}

void CFairpickWorld::SelectMusic(bool menu, const char* cueName)
{
    if (!m_pSoundMan)
        return;
    // A named cue wins. Without a name the menu plays nothing, while a game looks its tune up by
    // type: type 3 reads the key gameTune3. A tune already playing is not stopped here;
    // ReturnToMainMenu stops all sounds beforehand.
    int32_t cue = cueName ? m_pSoundMan->FindCue(cueName) : -1;
    if (!menu && !cueName)
    {
        char key[32];
        snprintf(key, sizeof(key), "gameTune%d", GetCurrentGameType());
        char tune[128] = {};
        GetIniString("TuneList", key, "Tune Name", tune, sizeof(tune), "data/sounds/gametunes.ini");
        cue = m_pSoundMan->FindCue(tune);
    }
    if (cue != -1)
        m_pSoundMan->PlayCue(cue, static_cast<uint32_t>(-1), -1, 0, 0);
    m_bMenuMusic = menu ? 1 : 0;
}

int32_t CFairpickWorld::GetClickSoundCue(int32_t kind) const
{
    if (!m_pSoundMan)
        return -1;
    switch (kind)
    {
    case 0:
    case 2:
        return m_pSoundMan->FindCue("shell_ui_rollover");
    case 1:
    case 3:
        return m_pSoundMan->FindCue("shell_ui_downclick");
    default:
        return -1;
    }
}

bool CFairpickWorld::CacheFile(const char* path)
{
    if (!m_pFileCache)
        return false;
    m_pFileCache->Preload(path);
    return true;
}

void CFairpickWorld::Quit()
{
    platform::PostQuitMessage(0);
}

// --- tournament

void CFairpickWorld::ResetTournamentResults()
{
    m_TournamentTotal = 0.0f;
    m_PlayedGameTypes.clear();
    m_GameTotals.clear();
}

// Starts the count and the draw afresh but keeps the lists of played games and their totals, which
// ResetTournamentResults clears.
void CFairpickWorld::StartTournament(int32_t length)
{
    m_TournamentTotal = 0.0f;
    m_GamesPlayed = 0;
    m_TournamentLength = static_cast<uint8_t>(length);
    FillTiers();
    m_OpenedCases.clear();
}

void CFairpickWorld::FillTiers()
{
    m_Tiers[0].assign(std::begin(kTierA), std::end(kTierA));
    m_Tiers[1].assign(std::begin(kTierB), std::end(kTierB));
    m_Tiers[2].assign(std::begin(kTierC), std::end(kTierC));
}

// The number of games already played picks the tier. In a tournament of 8, games 1 to 3 come from
// the first tier, 4 to 6 from the second and the last two from the third: with 3 played, 3 is past
// lastA (2) but within lastB (5), so the result is 1. The longest, 13, takes 5, 5 and 3 games, no
// more than each tier holds. A length other than 5, 8 or 13 uses the third tier throughout.
int32_t CFairpickWorld::GetCurrentTier() const
{
    const int32_t played = m_GamesPlayed;
    int32_t lastA = -1;
    int32_t lastB = -1;
    switch (m_TournamentLength)
    {
    case 5:
        lastA = 1;
        lastB = 3;
        break;
    case 8:
        lastA = 2;
        lastB = 5;
        break;
    case 13:
        lastA = 4;
        lastB = 9;
        break;
    default:
        return 2;
    }
    if (played <= lastA)
        return 0;
    return played <= lastB ? 1 : 2;
}

// Draws without removing: the same game can come up again until RemoveFromTier takes it out. With
// the first tier full, a random number of 17 gives 17 % 5 = 2, the third entry, type 15. An empty
// tier gives 0, which is no game.
int32_t CFairpickWorld::DrawNextGame()
{
    const std::vector<uint8_t> tier = m_Tiers[GetCurrentTier()];
    if (tier.empty())
        return 0;
    return tier[static_cast<size_t>(EngineRand()) % tier.size()];
}

void CFairpickWorld::RemoveFromTier(int32_t tier, int32_t gameType)
{
    std::vector<uint8_t>& list = m_Tiers[tier == 0 ? 0 : tier == 1 ? 1 : 2];
    auto found = std::find(list.begin(), list.end(), static_cast<uint8_t>(gameType));
    // The search compares in eight bits, so a type of 258 would find 2; comparing the full number
    // keeps the wrong game from being erased.
    if (found != list.end() && *found == gameType)
        list.erase(found);
}

void CFairpickWorld::RecordOpenedCase(int32_t caseIndex)
{
    m_OpenedCases.push_back(static_cast<uint8_t>(caseIndex));
}

int32_t CFairpickWorld::GetPlayedGameType(size_t index) const
{
    return index < m_PlayedGameTypes.size() ? m_PlayedGameTypes[index] : 21;
}

float CFairpickWorld::GetGameTotal(size_t index) const
{
    return index < m_GameTotals.size() ? m_GameTotals[index] : -1.0f;
}

// --- movie boxes

bool PlayBoxMovie(CUIMovie* box, const char* path, bool loop, int32_t soundCategory)
{
    // Tested before the box is touched, so a missing file leaves its state and its current movie
    // as they were.
    if (!box || !path || !FileExists(path))
        return false;
    box->SetState(1);
    if (!box->GetMovie())
        box->SetMovie(new OMCachedBinkMovie());
    box->SetSoundCategory(soundCategory);
    if (!box->OpenMovie(path))
        return false;
    return box->GetMovie() && box->GetMovie()->Play(loop);
}

bool IsBoxMovieFinished(CUIMovie* box)
{
    // A box without a movie counts as finished, so that TakeFinishedMovie lets the waiting phase
    // move on.
    return !box || !box->GetMovie() || box->GetMovie()->IsFinished();
}

void StopBoxMovie(CUIMovie* box)
{
    if (!box)
        return;
    box->SetState(0);
    if (box->GetMovie())
        box->StopMovie(true);
}

bool IsElementAnimationDone(C3DUIElement* element)
{
    // A wait on an element the mesh lacks would never end: count it as done,
    // and say so once per name so that the missing node is found.
    static std::mutex s_LoggedLock;
    static std::set<std::string> s_Logged;
    CMeshInstance* node = element ? element->GetMeshInstance() : nullptr;
    if (node)
        return node->IsCurrentAnimationDone();
    const std::string name = element ? element->GetName() : std::string("(missing element)");
    // insert tells whether the name is new, so a test repeated every tick logs it once; the lock
    // guards the set, which all calls share.
    std::lock_guard<std::mutex> hold(s_LoggedLock);
    if (s_Logged.insert(name).second)
        DebugPrintf("IsElementAnimationDone: %s has no mesh node; counted as done\n", name.c_str());
    return true;
}
