/*
 * Shows the rules popup of one mini-game and warms that game's files while the player reads.
 * Activating it runs Build, which loads the mesh, fills the texts, picks the title pictures and
 * starts the preload. Tick then drives the timer, alternates the instruction and logo clips in one
 * movie box, and acts on OK. The game type picks the movie, folder and title frames, and finally
 * the game to create.
 */
#include "game/screens/Instructions.h"

#include "assets/SourceDataSet.h"
#include "core/Files.h"
#include "game/rules/FairpickLogic.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/PopupElements.h"
#include "game/screens/QDRScreen.h"
#include "platform/DebugPrint.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/UIMovie.h"

#include <cstdio>
#include <vector>

namespace
{
// By game type - 1.
const char* const kInstructionMovies[20] = {
    "pieceofthepie_instruction_movie", "followtheleader_instruction_movie",
    "strikeadeal_instruction_movie",   "dropping_dollars_instruction_movie",
    "keystosuccess_instruction_movie", "bankerbwhere_instruction_movie",
    "luckyshuffle_instruction_movie",  "grass_instruction_movie",
    "stuckwithbill_instruction",       "thebankersasquare_instruction_movie",
    "highlow_instruction_movie",       "AtoZ_instruction_movie",
    "weightandsee_instruction_movie",  "rollquist_instru_frames",
    "trailblazer_instruction_movie",   "hunting_instruction_movie",
    "bankersasnake_instruction_movie", "movingforward_instruction_movie",
    "pyramidscheme_instruction_movie", "moneymarket_instruction_movie",
};

// By game type - 1.
const char* const kGameAssetFolders[20] = {
    "DATA/UI/INGAME/pieceofthepie/",   "DATA/UI/INGAME/FollowTheLeader/",
    "DATA/UI/INGAME/tryingtimes/",     "DATA/UI/INGAME/DroppingDollars/",
    "DATA/UI/INGAME/keytosuccess/",    "DATA/UI/Ingame/PerfectPath/",
    "DATA/UI/INGAME/LuckyShuffle/",    "DATA/UI/INGAME/THEGRASSISALWAYSGREENER/",
    "DATA/UI/INGAME/LastManStanding/", "DATA/UI/INGAME/TheBankersASquare/",
    "DATA/UI/INGAME/HighLow/",         "DATA/UI/INGAME/ATOZ/",
    "DATA/UI/INGAME/weightandsee/",    "DATA/UI/INGAME/rollquist/",
    "DATA/UI/INGAME/TrailBlazer/",     "DATA/UI/INGAME/HuntingForDollars/",
    "DATA/UI/INGAME/CrossConnect/",    "DATA/UI/INGAME/MOVINGFORWARD/",
    "DATA/UI/INGAME/PYRAMIDSCHEME/",   "DATA/UI/INGAME/MONEYMARKET/",
};
} // namespace

void GetInstructionMovieName(int32_t gameType, std::string& out)
{
    // Type 16 reads entry 15 and gives
    // Data/ui/popups/instructions/bink/hunting_instruction_movie.bik. The range test comes before
    // the subtraction is used, so 0 or 21 can't index outside the table.
    const char* name =
        gameType >= 1 && gameType <= 20 ? kInstructionMovies[gameType - 1] : kInstructionMovies[0];
    char path[256];
    std::snprintf(path, sizeof(path), "Data/ui/popups/instructions/bink/%s.bik", name);
    out = path;
}

// The result points at static text and is never null, so callers may read its first character
// without a test and must not free it.
const char* GetGameAssetFolder(int32_t gameType)
{
    return gameType >= 1 && gameType <= 20 ? kGameAssetFolders[gameType - 1] : "";
}

void PreloadGameAssets(int32_t gameType)
{
    const char* folder = GetGameAssetFolder(gameType);
    CFairpickWorld* world = GetFairpickWorld();
    if (!*folder || !world)
        return;
    // The listing finds the folder whatever the case of its names on disk.
    std::vector<std::string> files;
    // Movies go through the world's file cache and don't need the data set, so they are cached
    // even when there is none.
    ListFilesSorted(folder, "*.bik", files, true);
    for (const std::string& file : files)
        world->CacheFile(file.c_str());
    CSourceDataSet* dataSet = world->GetDataSet();
    if (!dataSet)
        return;
    for (const char* pattern : {"*.mesh", "*.tga"})
    {
        // Emptied for each pattern so that no movie names, and no meshes in the second pass, are
        // left over to be queued.
        files.clear();
        ListFilesSorted(folder, pattern, files, true);
        for (const std::string& file : files)
            dataSet->QueueAsyncLoad(file.c_str());
    }
    // Started once, after both patterns have filled the queue.
    dataSet->BeginAsyncLoading(nullptr, 0.34f);
}

// A null key becomes an empty string, since constructing std::string from null is undefined. The
// popup loads nothing until it is activated.
CInstructions::CInstructions(const char* nameKey, int32_t gameType, bool startGame)
    : m_NameKey(nameKey ? nameKey : ""), m_bStartGame(startGame ? 1 : 0), m_GameType(gameType)
{
}

CInstructions::~CInstructions() = default;

void CInstructions::Activate(bool flag)
{
    C3DUIActionLayer::Activate(flag);
    if (flag)
        Build();
}

void CInstructions::Build()
{
    // The same key is looked up in two files, one for the full rules and one for the bullet
    // points.
    const std::string rules =
        CFairpickWorld::ReadIniText("GameRules", m_NameKey.c_str(), "data/ui/gamerules.ini");
    const std::string bullets =
        CFairpickWorld::ReadIniText("GameRules", m_NameKey.c_str(), "data/ui/bulletpoints.ini");
    // Timer and movie flags start over here because each Activate(true) builds again.
    m_Timer = 0.0f;
    SetClearBeforeDrawing(true);
    SetModal(true);
    m_bMovieStarted = 0;
    m_bLogoNext = 1;
    // A running logic means the popup was opened over a game, where the host could still be
    // talking.
    if (GetRunningLogic())
    {
        DebugPrintf("CInstructions: the host stops while the rules show\n");
        SilenceHost();
    }

    LoadUI(kMeshPath, true);
    C3DUIManager* manager = Get3DUIManager();
    m_pMainGroup = FindElementAs<C3DUIButtonGroup>(manager, "ButG_Main");
    if (m_pMainGroup)
    {
        m_pOkay = FindElementAs<C3DUIButton>(m_pMainGroup, "BUT_OKAY");
        SetClickCues(m_pOkay);
        m_pYes = m_pMainGroup->FindElementByName("yes");
        m_pYesHighlight = m_pMainGroup->FindElementByName("yes_h");
        m_pMovieBox = FindElementAs<CUIMovie>(manager, "moviebox");
        PlayBoxMovie(FindElementAs<CUIMovie>(manager, "moviebox_low"), CQDRScreen::kLightsMovie,
                     true, 3);
        PlayBoxMovie(FindElementAs<CUIMovie>(manager, "moviebox_offer"), CQDRScreen::kLightsMovie,
                     true, 3);
        WriteFieldText(FindElementAs<C3DUITextField>(m_pMainGroup, "textfield_instructions"),
                       rules.c_str());
        WriteFieldText(FindElementAs<C3DUITextField>(m_pMainGroup, "textfield_bulletpoints"),
                       bullets.c_str());
        C3DUIElement* titleA = m_pMainGroup->FindElementByName("node_title");
        C3DUIElement* titleB = m_pMainGroup->FindElementByName("node_title01");
        C3DUIElement* titleC = m_pMainGroup->FindElementByName("node_title02");
        // The type must be at least 1 before the unsigned cast: 0 - 1 would turn into frame
        // 4294967295. All three title nodes take the same frame number, each from its own texture
        // set.
        if (titleA && titleB && titleC && m_GameType >= 1)
        {
            titleA->SetMultiTextureFrame("multitexture_titles_a", uint32_t(m_GameType - 1), false);
            titleB->SetMultiTextureFrame("multitexture_titles_b", uint32_t(m_GameType - 1), false);
            titleC->SetMultiTextureFrame("multitexture_titles_c", uint32_t(m_GameType - 1), false);
        }
    }
    // Runs even when the main group wasn't found, as it depends only on the game type.
    PreloadGameAssets(m_GameType);
}

void CInstructions::PlayInstructionMovie()
{
    std::string path;
    GetInstructionMovieName(m_GameType, path);
    PlayBoxMovie(m_pMovieBox, path.c_str(), false, 3);
}

// Does nothing until Build has found the main group, and again nothing once Destroy has cleared
// it.
void CInstructions::Tick(float seconds)
{
    if (!m_pMainGroup)
        return;
    C3DUIActionLayer::Tick(seconds);
    ShowHighlightOf(m_pYesHighlight, m_pOkay);
    m_Timer += seconds;
    // Fires once per Build, on the first tick where the summed time passes 0.5 s. Setting
    // m_bLogoNext makes the logo follow this first movie, whatever the flag held before.
    if (!m_bMovieStarted && m_Timer > kLogoSeconds)
    {
        m_bMovieStarted = 1;
        PlayInstructionMovie();
        m_bLogoNext = 1;
    }
    // Each finished clip starts the other kind and flips the flag: after the instruction movie the
    // flag is 1, so the logo plays and the flag becomes 0, and the next finish brings the
    // instruction movie back.
    if (IsBoxMovieFinished(m_pMovieBox))
    {
        if (m_bLogoNext)
            PlayBoxMovie(m_pMovieBox, kLogoMovie, false, 3);
        else
            PlayInstructionMovie();
        m_bLogoNext = m_bLogoNext ? 0 : 1;
    }
    if (!TakeSelectedButton(m_pOkay))
        return;
    CFairpickWorld* world = GetFairpickWorld();
    if (!world)
        return;
    // Both members are copied before ClosePopup so that nothing after that call reads this object.
    // The popup closes first, then the new game is created.
    const bool startGame = m_bStartGame != 0;
    const int32_t gameType = m_GameType;
    world->ClosePopup();
    if (startGame)
        world->CreateMiniGame(gameType);
}

void CInstructions::HandleInputEvent(CInputEvent* event)
{
    if (!event)
        return;
    C3DUIActionLayer::HandleInputEvent(event);
    event->Consume(false);
    // Back counts as pressing OK: the button is only marked selected here, and the next Tick picks
    // that up and closes the popup. In a popup that starts a game, back therefore starts it too.
    if (event->m_Control == CFairpickLogic::kBackControl && m_pOkay)
        m_pOkay->SetState(UIState::kSelected);
}

void CInstructions::Destroy()
{
    m_pMainGroup = nullptr;
    m_pOkay = nullptr;
    m_pYes = nullptr;
    m_pYesHighlight = nullptr;
    // The movie is stopped while the pointer is still held; the base Destroy runs last, when no
    // element pointers remain here.
    StopBoxMovie(m_pMovieBox);
    m_pMovieBox = nullptr;
    C3DUIActionLayer::Destroy();
}
