/*
 * Runs a grid game in which the player's snake collects cash and heads for an exit while the
 * Banker's snake gets in its way. StartRound loads a level from the ini file and places both
 * sides; Tick then alternates between the player's phase and the Banker's. MovePlayerTo accepts a
 * marked cell and raises m_bMoved, which hands the turn to TickBanker, and that moves the Banker
 * and marks the player's next cells. m_State says who occupies a cell, m_Type what it pays, and
 * m_Segments lists both bodies from the head, so a move has to keep them in step.
 */
#include "game/rules/CrossConnectLogic.h"

#include "core/IniReader.h"
#include "core/PropertyTokenizer.h"
#include "core/Random.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/CrossConnectScreen.h"
#include "platform/DebugPrint.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr const char* kCrossDelimiters = "!\"+=-(){}[]&*^%$#@?',.<>~`:;";
constexpr float kCrossIntroStep = 0.15f;
constexpr int32_t kCrossIntroSteps = 20;
constexpr float kCrossBankerStep = 0.2f;
// Random draws for the Banker's restart before the cells are scanned.
constexpr int32_t kCrossMaxDraws = 1000;
// Steps in x and y: 0 is a row back, 1 a row on, 2 a column back, 3 a column on. MoveBanker picks
// its preferred direction by these indices, so the order matters.
constexpr int32_t kCrossDirections[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};

// The format takes the level number as its single argument. Fractions are cut off, so 12.9 reads
// as 12.
int32_t CrossIniNumber(const char* file, const char* format, int32_t level)
{
    char key[64];
    char value[200];
    std::snprintf(key, sizeof(key), format, int(level));
    value[0] = '\0';
    GetIniString("GameData", key, "", value, int(sizeof(value)), file);
    const double number = std::atof(value);
    // Out-of-range numbers read as 0 rather than overflowing the integer.
    return number > -1e9 && number < 1e9 ? int32_t(number) : 0;
}

} // namespace

CCrossConnectLogic::CCrossConnectLogic()
{
    m_pOwnRoundLine = "h_snk_between_rounds";
    m_RoundCount = 6;
    m_RoundIndex = 0;
}

CCrossConnectLogic::~CCrossConnectLogic()
{
    m_pCrossScreen = nullptr;
}

// Drops the line if the host is busy; it is not queued for later.
void CCrossConnectLogic::PlayLineWhenQuiet(const char* name)
{
    if (IsHostIdle())
        PlayHostLineByName(name, false);
}

// Reverses the mapping in ReadLevel, type 3 to 50 for example, so the two have to change together.
// Types outside the table pay 0.
int32_t CCrossConnectLogic::GetCellValue(int32_t type)
{
    static constexpr int32_t kValues[6] = {0, 10, 25, 50, 75, 100};
    return type >= 0 && type <= 5 ? kValues[type] : 0;
}

// Fills out from the keys of one level and returns false with a message at the first missing row
// or unknown number. The sizes and lengths are read before the rows, so they are usable even then.
bool CCrossConnectLogic::ReadLevel(const char* file, int32_t level, CCrossConnectLevel& out,
                                   std::string& error)
{
    out = CCrossConnectLevel();
    // The size is kept at 4 or more because ResetBanker takes random numbers modulo it.
    int32_t n = CrossIniNumber(file, "Level%d_GridSize", level);
    if (n < 4 || n > kMaxGrid)
        n = kMaxGrid;
    out.gridSize = n;
    out.goal = CrossIniNumber(file, "Level%d_PointGoal", level);
    // A snake longer than its 40 segments, or of no length, cannot be kept.
    out.playerLength =
        std::clamp(CrossIniNumber(file, "Level%d_PlayerLen", level), 1, kMaxSegments);
    out.bankerLength =
        std::clamp(CrossIniNumber(file, "Level%d_BankerLen", level), 1, kMaxSegments);
    out.growStart = CrossIniNumber(file, "Level%d_GrowStart", level);
    out.growRate = CrossIniNumber(file, "Level%d_GrowRate", level);
    out.growRateFast = CrossIniNumber(file, "Level%d_GrowRateFast", level);
    // Cells inside the grid start as type 1, so a row with too few numbers leaves its remaining
    // cells at that type, without adding them to total.
    for (int32_t x = 0; x < kMaxGrid; ++x)
        for (int32_t y = 0; y < kMaxGrid; ++y)
            out.types[x][y] = x < n && y < n ? 1 : kOutsideType;

    char key[64];
    char value[200];
    char message[128];
    for (int32_t y = 0; y < n; ++y)
    {
        // Rows are numbered from 1 in the file: Row1 fills y = 0.
        std::snprintf(key, sizeof(key), "Level%d_Row%d", int(level), int(y + 1));
        value[0] = '\0';
        GetIniString("GameData", key, "", value, int(sizeof(value)), file);
        if (value[0] == '\0')
        {
            std::snprintf(message, sizeof(message), "Missing row %d in level %d data\n", int(y + 1),
                          int(level));
            error = message;
            return false;
        }
        CPropertyTokenizer tokens(value, kCrossDelimiters, "//", 256);
        int32_t x = 0;
        // Stops at an empty token or after n cells, so further numbers in a row are ignored.
        for (const char* token = tokens.NextToken(); *token && x < n; token = tokens.NextToken())
        {
            // Skips tokens that are just a delimiter character, which would otherwise fail as
            // unexpected numbers.
            if (std::strlen(token) == 1 && std::strchr(kCrossDelimiters, token[0]))
                continue;
            const int32_t number = std::atoi(token);
            int32_t type = 0;
            switch (number)
            {
            case 10:
                type = 1;
                break;
            case 25:
                type = 2;
                break;
            case 50:
                type = 3;
                break;
            case 75:
                type = 4;
                break;
            case 100:
                type = 5;
                break;
            default:
                std::snprintf(message, sizeof(message), "Unexpected value in ini file: %d",
                              int(number));
                error = message;
                return false;
            }
            out.total += number;
            out.types[x][y] = type;
            ++x;
        }
    }
    return true;
}

// Round 0 reads the Level1 keys. StartRound goes on whatever this returns, so the members and both
// cell arrays are filled even when the level is broken.
bool CCrossConnectLogic::LoadLevel()
{
    CCrossConnectLevel level;
    std::string error;
    const bool read = ReadLevel(kIniPath, m_RoundIndex + 1, level, error);
    m_Size = level.gridSize;
    m_Goal = level.goal;
    m_PlayerLength = level.playerLength;
    m_BankerStartLength = level.bankerLength;
    m_BankerLength = level.bankerLength;
    m_GrowCountdown = level.growStart;
    m_GrowRate = level.growRate;
    m_GrowRateFast = level.growRateFast;
    for (int32_t x = 0; x < kMaxGrid; ++x)
        for (int32_t y = 0; y < kMaxGrid; ++y)
        {
            m_State[x * kMaxGrid + y] = kFree;
            // A broken file leaves the board plain until the program ends.
            m_Type[x * kMaxGrid + y] = read                       ? level.types[x][y]
                                       : x < m_Size && y < m_Size ? 1
                                                                  : kOutsideType;
        }
    if (!read)
    {
        // The game cannot be played on a broken level: say so and end the
        // program with the code of a failed start.
        if (platform::ShowMessageBox(kErrorCaption, error.c_str(),
                                     platform::MessageBoxButtons::Ok) ==
            platform::MessageBoxAnswer::NotShown)
            DebugPrintf("%s: %s", kErrorCaption, error.c_str());
        platform::PostQuitMessage(-1);
        return false;
    }
    DebugPrintf("******Total: %d\n", int(level.total));
    return true;
}

// Cells past m_Size but within kMaxGrid read as kFree after loading, so callers looking for a
// place to move test IsInside as well.
int32_t CCrossConnectLogic::GetCellState(int32_t x, int32_t y) const
{
    // Negative coordinates (an arrow key from column or row 0) are outside
    // as much as those past the arrays.
    if (x < 0 || y < 0 || x >= kMaxGrid || y >= kMaxGrid)
        return kOutside;
    return m_State[x * kMaxGrid + y];
}

int32_t CCrossConnectLogic::GetGridCell(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= kMaxGrid || y >= kMaxGrid)
        return kOutsideType;
    return m_Type[x * kMaxGrid + y];
}

void CCrossConnectLogic::SetCellState(int32_t x, int32_t y, int32_t state)
{
    if (x >= 0 && y >= 0 && x < kMaxGrid && y < kMaxGrid)
        m_State[x * kMaxGrid + y] = state;
}

// Gives -1, -1 with false for a segment that is not on the board yet: a snake of length 5 after
// two placed cells has three such entries.
bool CCrossConnectLogic::GetSnakeSegment(int32_t snake, int32_t index, int32_t& x, int32_t& y) const
{
    x = -1;
    y = -1;
    if (snake < 0 || snake > 1 || index < 0 || index >= kMaxSegments ||
        index >= GetSnakeLength(snake))
        return false;
    const int32_t sx = m_Segments[snake][index][0];
    const int32_t sy = m_Segments[snake][index][1];
    if (sx == -1 || sy == -1)
        return false;
    x = sx;
    y = sy;
    return true;
}

// Only a free cell can be marked, so bodies stay as they are and a cell already marked gives
// false.
bool CCrossConnectLogic::MarkCell(int32_t x, int32_t y)
{
    if (!IsInside(x, y) || GetCellState(x, y) != kFree)
        return false;
    m_State[x * kMaxGrid + y] = kMarked;
    return true;
}

void CCrossConnectLogic::ClearMarks()
{
    for (int32_t& state : m_State)
        if (state == kMarked)
            state = kFree;
}

bool CCrossConnectLogic::MarkPlayerNeighbours()
{
    bool marked = false;
    // MarkCell stands before the || so that it runs for each direction; the other way round,
    // marking would stop after the first success.
    for (const auto& d :
         {kCrossDirections[2], kCrossDirections[3], kCrossDirections[0], kCrossDirections[1]})
        marked = MarkCell(m_PlayerX + d[0], m_PlayerY + d[1]) || marked;
    // False means that the player has nowhere to go, which TickBanker treats as the loss.
    return marked;
}

// Moves a snake by one cell in its list: the cell of its last segment becomes free and the entries
// shift down by one. With length 3, A B C turns into N A B and C is freed. If the length was
// raised to 4 beforehand, C stays, which is how the Banker grows. The new head's cell state is
// left to the caller.
void CCrossConnectLogic::PushSnakeHead(int32_t snake, int32_t x, int32_t y)
{
    if (snake < 0 || snake > 1 || !IsInside(x, y))
        return;
    auto& segments = m_Segments[snake];
    const int32_t tail = std::clamp(GetSnakeLength(snake), 1, kMaxSegments) - 1;
    if (segments[tail][0] != -1 && segments[tail][1] != -1)
        SetCellState(segments[tail][0], segments[tail][1], kFree);
    // Runs from the end so that no entry is overwritten before it has been copied on.
    for (int32_t i = kMaxSegments - 1; i > 0; --i)
    {
        segments[i][0] = segments[i - 1][0];
        segments[i][1] = segments[i - 1][1];
    }
    segments[0][0] = x;
    segments[0][1] = y;
}

// Puts the Banker on a free cell, the centre if possible, and takes its body off the board. The
// new place is only remembered in m_BankerX and m_BankerY: it is neither occupied nor listed as a
// segment until the next move pushes a neighbouring cell.
void CCrossConnectLogic::ResetBanker()
{
    const int32_t n = m_Size;
    int32_t hx = n / 2;
    int32_t hy = n / 2;
    bool found = GetCellState(hx, hy) == kFree;
    // A full board has no free cell to draw: the draws are bounded, then the
    // cells are scanned in order, and last the Banker takes a cell of its
    // own body, freed below.
    for (int32_t draw = 0; !found && draw < kCrossMaxDraws; ++draw)
    {
        hx = EngineRand() % n;
        hy = EngineRand() % n;
        found = GetCellState(hx, hy) == kFree;
    }
    // Goes row by row: on a grid of 10, i = 12 is column 2 of row 1.
    for (int32_t i = 0; !found && i < n * n; ++i)
    {
        hx = i % n;
        hy = i / n;
        found = GetCellState(hx, hy) == kFree;
    }
    bool ownCell = false;
    // Uses the present length, so it has to run before the length goes back to its starting value.
    // The first listed segment, nearest the head, serves as the fallback place.
    for (int32_t i = 0; i < m_BankerLength && i < kMaxSegments; ++i)
    {
        const int32_t sx = m_Segments[1][i][0];
        const int32_t sy = m_Segments[1][i][1];
        if (sx == -1 || sy == -1)
            continue;
        SetCellState(sx, sy, kFree);
        if (!found && !ownCell)
        {
            hx = sx;
            hy = sy;
            ownCell = true;
        }
    }
    if (found || ownCell)
    {
        m_BankerX = hx;
        m_BankerY = hy;
    }
    // A pinned Banker loses all the growth it had gained.
    m_BankerLength = m_BankerStartLength;
    m_BankerLengthBefore = m_BankerStartLength;
    for (auto& segment : m_Segments[1])
        segment[0] = segment[1] = -1;
}

// Takes the preferred direction if that cell is free, else the first free one from a random start,
// and restarts through ResetBanker if all four are blocked. Marked cells would count as blocked
// too, but MovePlayerTo has cleared the marks before the Banker's turn.
void CCrossConnectLogic::MoveBanker()
{
    // Level with or behind the player, the Banker runs towards the exit's column. Ahead of the
    // player, it steers by row towards the midpoint of the player's row and the exit's: with rows
    // 4 and 5 the midpoint is 4, so a Banker in row 5 tries to go back a row.
    int32_t preferred = 3;
    if (m_PlayerX < m_BankerX)
        preferred = (m_ExitY + m_PlayerY) / 2 >= m_BankerY ? 1 : 0;
    auto freeAt = [this](int32_t d, int32_t& x, int32_t& y)
    {
        x = m_BankerX + kCrossDirections[d][0];
        y = m_BankerY + kCrossDirections[d][1];
        return IsInside(x, y) && GetCellState(x, y) == kFree;
    };
    int32_t x = 0;
    int32_t y = 0;
    bool taken = freeAt(preferred, x, y);
    if (!taken)
    {
        const int32_t start = EngineRand() % 4;
        // The loop stops as soon as a cell is taken, so x and y still hold that cell afterwards.
        for (int32_t i = 0; i < 4 && !taken; ++i)
            taken = freeAt((start + i) % 4, x, y);
    }
    if (!taken)
    {
        ResetBanker();
        PlayEffectByName("crowd_cheer", false);
        PlayLineWhenQuiet("h_snk_banker_pinned");
        return;
    }
    m_BankerX = x;
    m_BankerY = y;
    PushSnakeHead(1, x, y);
    // Holds only on the move where the length reaches 7, so the remark is not repeated on each
    // later turn.
    if (m_BankerLengthBefore < 7 && m_BankerLength >= 7)
        PlayLineWhenQuiet("h_snk_banker_long");
    const int32_t n = m_Size;
    // The Banker has just taken the cell before the exit with the player right beside it. On a
    // grid of 10 that is cell 9, 5 with the player at 8, 5 or 9, 4 or 9, 6.
    if (x == n - 1 && y == n / 2 &&
        ((m_PlayerX == n - 2 && m_PlayerY == n / 2) ||
         (m_PlayerX == n - 1 && m_PlayerY == n / 2 - 1) ||
         (m_PlayerX == n - 1 && m_PlayerY == n / 2 + 1)))
        PlayLineWhenQuiet("h_snk_blocked");
    SetCellState(x, y, kBankerBody);
}

// A skip request wins with whatever cash has been collected; otherwise both the goal and the cell
// before the exit are needed.
bool CCrossConnectLogic::IsRoundWon()
{
    if (m_pCrossScreen && m_pCrossScreen->TakeSkipRequest())
        return true;
    return m_Cash >= m_Goal && m_PlayerX == m_ExitX - 1 && m_PlayerY == m_ExitY;
}

// Anything but a marked cell is ignored. Clearing the marks at once also limits the player to one
// move per turn, since new ones come only after the Banker has moved.
void CCrossConnectLogic::MovePlayerTo(int32_t x, int32_t y)
{
    if (GetCellState(x, y) != kMarked)
        return;
    ClearMarks();
    m_Cash += GetCellValue(GetGridCell(x, y));
    PlayEffectByName("snk_select", true);
    // The flag keeps the cheer to the first time the goal is reached in a round.
    if (m_Cash >= m_Goal && !m_bGoalReached)
    {
        m_bGoalReached = 1;
        PlayEffectByName("crowd_cheer", true);
        PlayLineWhenQuiet("h_snk_cash_goal");
    }
    if (x == m_ExitX - 1 && y == m_ExitY && m_Cash < m_Goal)
        PlayLineWhenQuiet("h_snk_no_cash_goal");
    // Blanked after the value was added above; the other way round the cell's cash would be lost.
    m_Type[x * kMaxGrid + y] = kBlank;
    m_State[x * kMaxGrid + y] = kPlayerBody;
    m_PlayerX = x;
    m_PlayerY = y;
    PushSnakeHead(0, x, y);
    m_bMoved = 1;
    UpdateStatus();
    // Growth is counted in player moves: a start value of 3 reaches 0 on the third move, and the
    // Banker grows in the turn that follows.
    --m_GrowCountdown;
}

void CCrossConnectLogic::UpdateStatus()
{
    if (m_pCrossScreen)
        m_pCrossScreen->UpdateStatus(m_RoundIndex, m_Cash, m_Phase == kPhaseBanker, m_Goal);
}

// The order matters: loading sets the size, lengths and free cells, and the segments are emptied
// before the first push, which would otherwise free cells listed in the last round.
void CCrossConnectLogic::StartRound()
{
    LoadLevel();
    for (auto& snake : m_Segments)
        for (auto& segment : snake)
            segment[0] = segment[1] = -1;
    const int32_t n = m_Size;
    // The player starts in the first column. On a grid of 10 that is 0, 4, with the exit at 10, 5,
    // one column outside the grid, so the round is won from 9, 5.
    m_PlayerX = 0;
    m_PlayerY = (n - 1) / 2;
    m_State[m_PlayerX * kMaxGrid + m_PlayerY] = kPlayerBody;
    m_Type[m_PlayerX * kMaxGrid + m_PlayerY] = kBlank;
    PushSnakeHead(0, m_PlayerX, m_PlayerY);
    m_ExitX = n;
    m_ExitY = n / 2;
    ResetBanker();
    m_BankerX = n / 2;
    m_BankerY = n / 2;
    // Gives the player cells to choose from before any Banker turn has run.
    MarkPlayerNeighbours();
    m_RoundWinnings = 0.0f;
    m_Phase = kPhaseStart;
    m_bLost = 0;
    m_Cash = 0;
    m_bMoved = 0;
    m_BankerLengthBefore = 0;
    if (!m_pCrossScreen)
    {
        m_pCrossScreen = new CCrossConnectScreen(this);
        m_pScreen = m_pCrossScreen;
        if (CFairpickWorld* world = CFairpickWorld::GetInstance())
            world->PushLayer(m_pCrossScreen);
    }
    m_pCrossScreen->SetGridSize(n);
    m_bGoalReached = 0;
}

void CCrossConnectLogic::Destroy()
{
    m_pCrossScreen = nullptr;
    DestroyWithScreen();
}

void CCrossConnectLogic::SetPhase(int32_t phase)
{
    if (!TakePhase(phase, m_pCrossScreen))
        return;
    switch (phase)
    {
    case kPhaseFirstTurn:
        SetPhase(kPhasePlayer);
        break;
    case kPhasePlayer:
        m_Timer = ReloadIdleCountdown();
        break;
    case kPhaseWon:
        m_Timer = 0.0f;
        break;
    case kPhaseEnd:
        // On a loss the collected cash is not paid.
        if (!m_bLost)
            m_RoundWinnings = float(m_Cash);
        FinishRoundAs(kResultWin, kResultLoss);
        break;
    default:
        break;
    }
}

void CCrossConnectLogic::Tick(float seconds)
{
    if (!TickGame(seconds, m_pCrossScreen))
        return;
    switch (m_Phase)
    {
    case kPhaseStart:
    case kPhaseMovie:
        if (!TickIntroMovie(kPhaseMovie, kPhaseIntro, m_pCrossScreen->GetMovieBox(), m_Timer))
            break;
        m_IntroStep = kCrossIntroSteps;
        UpdateStatus();
        PlayEffectByName("crowd_cheer", true);
        PlayEffectByName("gen_shuffle", true);
        break;
    case kPhaseIntro:
        if (RunPast(m_Timer, seconds, kCrossIntroStep))
        {
            m_Timer = 0.0f;
            // Counts from 20 down to -1, so 21 steps of 0.15 seconds pass, a little over 3
            // seconds.
            if (--m_IntroStep < 0)
            {
                EndShuffleSound();
                SetPhase(kPhaseFirstTurn);
            }
        }
        break;
    case kPhasePlayer:
        // Tested before m_bMoved, so reaching the exit wins before the Banker gets another move.
        if (IsRoundWon())
        {
            m_Timer = 0.0f;
            SetPhase(kPhaseWon);
            PlayEffectByName("gen_level_complete", true);
        }
        else if (m_bMoved)
        {
            SetPhase(kPhaseBanker);
            // Has to follow SetPhase, because the status tells the screen whether it is the
            // Banker's turn from m_Phase.
            UpdateStatus();
            m_Timer = 0.0f;
        }
        else
            TickIdleLine(m_Timer, seconds, "h_snk_idle");
        break;
    case kPhaseBanker:
        TickBanker(seconds);
        break;
    case kPhaseWon:
        if (RunPast(m_Timer, seconds, 3.0f))
        {
            // The timer is shared with the next wait, so it starts again from 0: 3 seconds here
            // and 2 more after that.
            m_Timer = 0.0f;
            SetPhase(kPhaseWonWait);
        }
        break;
    case kPhaseWonWait:
        if (RunPast(m_Timer, seconds, 2.0f))
            SetPhase(kPhaseEnd);
        break;
    case kPhasePinned:
        // The end phase gives the loss its result code.
        TickBustPause(m_Timer, seconds, 4.0f, m_pCrossScreen->GetForegroundMovieBox(), kResultLoss,
                      kPhaseEnd);
        break;
    case kPhaseEnd:
        UpdateRoundEnd(seconds);
        break;
    default:
        break;
    }
}

// Plays the Banker's whole turn once its short delay is over, then gives the turn back or ends the
// round if the player is boxed in.
void CCrossConnectLogic::TickBanker(float seconds)
{
    if (!RunPast(m_Timer, seconds, kCrossBankerStep))
        return;
    m_Timer = 0.0f;
    // Taken before the growth, so that MoveBanker can tell when the length passes 7.
    m_BankerLengthBefore = m_BankerLength;
    // The length has to rise before MoveBanker pushes the new head, which then keeps the old tail
    // cell. Once the cash goal is met the countdown is reloaded from the fast rate.
    if (m_BankerLength < kMaxSegments && m_GrowCountdown <= 0)
    {
        ++m_BankerLength;
        m_GrowCountdown = m_Cash >= m_Goal ? m_GrowRateFast : m_GrowRate;
    }
    MoveBanker();
    PlayEffectByName("snk_banker", true);
    SetPhase(kPhasePlayer);
    UpdateStatus();
    m_bMoved = 0;
    // Marking waits until the Banker has moved, so the cell it has just taken is not offered to
    // the player.
    if (!MarkPlayerNeighbours())
    {
        m_pCrossScreen->PlayBustMovie();
        // SetPhase has just loaded the idle countdown into this timer, so it is cleared for the
        // pause after the loss.
        m_Timer = 0.0f;
        PlayLineWhenQuiet("h_snk_bust_pinned");
        SetPhase(kPhasePinned);
    }
}
