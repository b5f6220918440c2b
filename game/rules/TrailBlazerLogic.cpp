/*
 * Runs the bridge game as a chain of phases: Tick drives the current one and SetPhase does the
 * entry work of the next. PlacePiece marks the player's bridge and raises m_bPlaced; the next
 * player tick tests for a win, puts the Banker's reply into m_LastMove and hands over to
 * TickBanker, which blinks the bridge in and tests again. Win tests, remarks and the Banker's
 * choice rest on FindShortestTrail, which overwrites m_TrailA and m_TrailB. The path phase lights
 * pegs from those vectors, so no other search may come between a winning HasConnected and the end
 * of that phase.
 */
#include "game/rules/TrailBlazerLogic.h"

#include "core/Random.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/TrailScreen.h"

#include <algorithm>

namespace
{
// Board size by round index.
constexpr int32_t kTrailSizes[6] = {4, 5, 6, 7, 8, 9};
// How far a piece type's valid range falls short of the board size.
constexpr int32_t kTrailRange[6][2] = {{0, -2}, {-1, -1}, {-1, -1}, {-2, 0}, {0, -1}, {-1, 0}};
constexpr float kTrailIntroStep = 0.07f;
constexpr int32_t kTrailIntroSteps = 18;
constexpr float kTrailBlinkStep = 0.2f;
// Seven steps switch the bridge off and on, the eighth leaves it placed: about 1.6 seconds in all.
constexpr int32_t kTrailBlinks = 8;
constexpr float kTrailPathStep = 0.05f;
constexpr int32_t kTrailPathSteps = 40;
// The random opening moves stop drawing after this many misses and let the
// search choose instead.
constexpr int32_t kTrailMaxDraws = 10000;

} // namespace

CTrailBlazerLogic::CTrailBlazerLogic()
{
    m_pOwnRoundLine = "h_crs_between_rounds";
    m_RoundCount = 6;
    m_RoundIndex = 0;
}

CTrailBlazerLogic::~CTrailBlazerLogic()
{
    m_pTrailScreen = nullptr;
}

int32_t CTrailBlazerLogic::GetBoardSize(int32_t roundIndex)
{
    return kTrailSizes[std::clamp(roundIndex, 0, 5)];
}

void CTrailBlazerLogic::StartRound()
{
    for (auto& layer : m_Layers)
        std::fill(std::begin(layer), std::end(layer), uint8_t(0));
    m_Size = GetBoardSize(m_RoundIndex);
    m_RoundWinnings = 0.0f;
    m_Phase = kPhaseStart;
    m_MoveCount = 0;
    m_bLost = 0;
    m_BankerMoves = 0;
    m_bPlaced = 0;
    m_LastMove = CMove();
    m_PathType = -1;
    m_PathA = -1;
    m_PathB = -1;
    m_PathStep = 0;
    // The screen is built once and kept for later rounds; m_pScreen points to the same object.
    if (!m_pTrailScreen)
    {
        m_pTrailScreen = new CTrailScreen(this);
        m_pScreen = m_pTrailScreen;
        if (CFairpickWorld* world = CFairpickWorld::GetInstance())
            world->PushLayer(m_pTrailScreen);
    }
    m_pTrailScreen->UpdateStatus(m_RoundIndex, 0);
}

void CTrailBlazerLogic::Destroy()
{
    m_pTrailScreen = nullptr;
    DestroyWithScreen();
}

// Tests in a fixed order: range first, then pegs, then an occupied cell, then the one bridge of
// the other colour that could cross. Callers may ask about neighbours outside the lattice and get
// kOffBoard, which FindShortestTrail relies on instead of testing the edges itself.
int32_t CTrailBlazerLogic::ClassifyPlacement(int32_t type, int32_t a, int32_t b) const
{
    // Each type has its own extent. On size 4 a red vertical takes a from 0 to 3 and b from 0 to
    // 1, while a blue vertical takes 0 to 2 in both.
    if (type < 0 || type > kBluePeg || a < 0 || b < 0 || a > 9 || b > 9 ||
        a >= m_Size + kTrailRange[type][0] || b >= m_Size + kTrailRange[type][1])
        return kOffBoard;
    if (type >= kRedPeg)
    {
        // Red pegs are type 4 and blue pegs type 5, so the parity lights the two colours in turn:
        // red at step 0, blue at step 1.
        if (m_Phase == kPhaseIntro)
            return (m_IntroStep + type) % 2 ? kFree : kBright;
        return type == m_PathType && a == m_PathA && b == m_PathB ? kBright : kPlaced;
    }
    if (IsPlaced(type, a, b))
        return kPlaced;
    switch (type)
    {
    case kBlueVertical:
        return IsPlaced(kRedHorizontal, a, b) ? kCrossing : kFree;
    case kRedHorizontal:
        return IsPlaced(kBlueVertical, a, b) ? kCrossing : kFree;
    case kRedVertical:
        // This pair crosses at shifted indices: red vertical (2, 1) meets blue horizontal (1, 2).
        // At a = 0 the other index is -1, which IsPlaced answers with false.
        return IsPlaced(kBlueHorizontal, a - 1, b + 1) ? kCrossing : kFree;
    default: // kBlueHorizontal
        return IsPlaced(kRedVertical, a + 1, b - 1) ? kCrossing : kFree;
    }
}

bool CTrailBlazerLogic::IsPlaced(int32_t type, int32_t a, int32_t b) const
{
    if (type < 0 || type > kBlueHorizontal || a < 0 || b < 0 || a >= kLayerSize || b >= kLayerSize)
        return false;
    return m_Layers[type][a * kLayerSize + b] != 0;
}

void CTrailBlazerLogic::SetPlaced(int32_t type, int32_t a, int32_t b, bool placed)
{
    // A move off the board (the Banker blocking a bridge of the top row)
    // writes nothing rather than a neighbouring cell.
    if (type < 0 || type > kBlueHorizontal || a < 0 || b < 0 || a >= kLayerSize || b >= kLayerSize)
        return;
    m_Layers[type][a * kLayerSize + b] = placed ? 1 : 0;
}

int32_t CTrailBlazerLogic::CountPlaced() const
{
    int32_t count = 0;
    for (const auto& layer : m_Layers)
        for (uint8_t cell : layer)
            count += cell;
    return count;
}

void CTrailBlazerLogic::PlacePiece(int32_t type, int32_t a, int32_t b)
{
    if ((type != kBlueVertical && type != kBlueHorizontal) ||
        ClassifyPlacement(type, a, b) != kFree)
        return;
    PlayEffectByName("crs_place", true);
    m_RoundWinnings += float(kBridgePrice);
    if (m_pTrailScreen)
        m_pTrailScreen->UpdateStatus(m_RoundIndex, int32_t(m_RoundWinnings));
    SetPlaced(type, a, b, true);
    // Only the flag is raised here; TickPlayer reads it on its next tick and ends the turn.
    m_bPlaced = 1;
    m_LastMove = {type, a, b};
}

// A queue search that takes up a peg again when a cheaper way to it turns up, which is needed
// because steps can cost 0 or 1. It starts from one whole edge at distance 0 and picks the
// cheapest peg of the opposite edge. On an empty size 4 board either side needs 3 bridges, so the
// answer is 3.
int32_t CTrailBlazerLogic::FindShortestTrail(int32_t side, bool placedOnly)
{
    // The trail vectors serve as the queue first and are emptied again before the result goes in.
    m_TrailA.clear();
    m_TrailB.clear();
    std::fill(std::begin(m_Distance), std::end(m_Distance), uint8_t(kUnreached));
    const int32_t n = m_Size;
    for (int32_t i = 0; i < n; ++i)
    {
        // The player runs from w = n - 1 to w = 0, the Banker from v = n - 1 to v = 0. The loop
        // also seeds one point past the side's pegs, but every bridge from there is off the board,
        // so it leads nowhere.
        const int32_t v = side == kPlayer ? i : n - 1;
        const int32_t w = side == kPlayer ? n - 1 : i;
        m_Distance[v * kLayerSize + w] = 0;
        m_Arrival[v * kLayerSize + w] = 'S';
        m_TrailA.push_back(v);
        m_TrailB.push_back(w);
    }
    const int32_t alongA = side == kPlayer ? kBlueHorizontal : kRedHorizontal;
    const int32_t alongB = side == kPlayer ? kBlueVertical : kRedVertical;
    struct Step
    {
        int32_t dv, dw;
        char arrival;
    };
    static constexpr Step kSteps[4] = {{-1, 0, 'L'}, {1, 0, 'R'}, {0, -1, 'U'}, {0, 1, 'D'}};
    for (size_t head = 0; head < m_TrailA.size(); ++head)
    {
        const int32_t v = m_TrailA[head];
        const int32_t w = m_TrailB[head];
        const int32_t d = m_Distance[v * kLayerSize + w];
        for (const Step& step : kSteps)
        {
            const int32_t nv = v + step.dv;
            const int32_t nw = w + step.dw;
            const int32_t type = step.dv != 0 ? alongA : alongB;
            const int32_t c = ClassifyPlacement(type, std::min(v, nv), std::min(w, nw));
            int32_t cost = 0;
            if (c == kPlaced)
                cost = placedOnly ? 1 : 0;
            else if (c == kFree && !placedOnly)
                cost = 1;
            else
                continue;
            // Off-board bridges answer kOffBoard, so (nv, nw) lies on the lattice.
            uint8_t& stored = m_Distance[nv * kLayerSize + nw];
            // Storing only a strictly lower cost ends the search and keeps zero-cost bridges from
            // linking the arrival marks into a loop. A side has at most 72 pegs, so the sum stays
            // below kUnreached and fits a byte.
            if (d + cost < stored)
            {
                stored = uint8_t(d + cost);
                m_Arrival[nv * kLayerSize + nw] = step.arrival;
                m_TrailA.push_back(nv);
                m_TrailB.push_back(nw);
            }
        }
    }
    m_TrailA.clear();
    m_TrailB.clear();
    int32_t best = kUnreached;
    int32_t goalV = -1;
    int32_t goalW = -1;
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t v = side == kPlayer ? i : 0;
        const int32_t w = side == kPlayer ? 0 : i;
        if (m_Distance[v * kLayerSize + w] < best)
        {
            best = m_Distance[v * kLayerSize + w];
            goalV = v;
            goalW = w;
        }
    }
    if (best >= kUnreached)
        return kUnreached;
    int32_t v = goalV;
    int32_t w = goalW;
    // Follows the arrival marks back from the goal to a start peg. Marks left by an earlier search
    // are not met, since each peg on this way was written in this one.
    for (int32_t guard = 0; guard <= kLayerSize * kLayerSize; ++guard)
    {
        m_TrailA.push_back(v);
        m_TrailB.push_back(w);
        const char arrival = m_Arrival[v * kLayerSize + w];
        if (arrival == 'S')
            break;
        // A mark names the step that led here, so the walk undoes it: 'L' came from v + 1.
        v += arrival == 'L' ? 1 : arrival == 'R' ? -1 : 0;
        w += arrival == 'U' ? 1 : arrival == 'D' ? -1 : 0;
    }
    return best;
}

bool CTrailBlazerLogic::GetBridgeBetween(int32_t side, int32_t p, int32_t q, int32_t r, int32_t s,
                                         CMove& out)
{
    // The lower end names the bridge: from (2, 3) to (2, 2) the player's is blue vertical (2, 2).
    // The points must be neighbours, which is not tested here.
    if (p == r)
    {
        out = {side == kPlayer ? kBlueVertical : kRedVertical, p, std::min(q, s)};
        return true;
    }
    if (q == s)
    {
        out = {side == kPlayer ? kBlueHorizontal : kRedHorizontal, std::min(p, r), q};
        return true;
    }
    return false;
}

bool CTrailBlazerLogic::PickTrailBridge(int32_t side, const std::vector<int32_t>& ta,
                                        const std::vector<int32_t>& tb, CMove& out, CMove* last)
{
    const int32_t e = int32_t(ta.size());
    // Fewer than two points hold no bridge, and a single one would make the remainder below divide
    // by zero.
    if (e < 2)
        return false;
    const int32_t start = EngineRand() % (e - 1);
    for (int32_t j = 0; j < e - 1; ++j)
    {
        const int32_t k = (start + j) % (e - 1);
        CMove move;
        if (!GetBridgeBetween(side, ta[size_t(k)], tb[size_t(k)], ta[size_t(k + 1)],
                              tb[size_t(k + 1)], move))
            continue;
        if (last)
            *last = move;
        if (ClassifyPlacement(move.type, move.a, move.b) == kFree)
        {
            out = move;
            return true;
        }
    }
    return false;
}

// Only chooses; TickBanker puts the move on the board. The first two rounds open with a random
// bridge, the first four then block or build by who is closer, and the last two look for a bridge
// that does both.
void CTrailBlazerLogic::ChooseBankerMove()
{
    ++m_BankerMoves;
    const int32_t n = m_Size;
    // m_BankerMoves is already raised and n / 2 is 2 on sizes 4 and 5, so just the first move is
    // random.
    if (m_RoundIndex < 2 && m_BankerMoves < n / 2)
        for (int32_t draw = 0; draw < kTrailMaxDraws; ++draw)
        {
            const int32_t a = EngineRand() % n;
            const int32_t b = EngineRand() % n;
            if (ClassifyPlacement(kRedHorizontal, a, b) == kFree)
            {
                m_LastMove = {kRedHorizontal, a, b};
                return;
            }
        }

    const int32_t player = FindShortestTrail(kPlayer, false);
    // Copied because the Banker's search below reuses the same vectors.
    const std::vector<int32_t> playerA = m_TrailA;
    const std::vector<int32_t> playerB = m_TrailB;
    const int32_t banker = FindShortestTrail(kBanker, false);
    // Without a pair to choose from the Banker's turn adds nothing.
    m_LastMove = CMove();

    if (m_RoundIndex < 4)
    {
        CMove move;
        // Blocks when the player is strictly closer; a tie such as 3 to 3 builds the Banker's own
        // trail.
        if (player < banker)
        {
            if (PickTrailBridge(kPlayer, playerA, playerB, move, nullptr))
            {
                // The red bridge that crosses the player's.
                if (move.type == kBlueVertical)
                    m_LastMove = {kRedHorizontal, move.a, move.b};
                else
                    m_LastMove = {kRedVertical, move.a + 1, move.b - 1};
            }
        }
        else if (PickTrailBridge(kBanker, m_TrailA, m_TrailB, move, nullptr))
            m_LastMove = move;
        return;
    }

    // Rounds 5 and 6: a red bridge of the Banker's trail that also cuts the
    // player's trail; else the last one looked at.
    const std::vector<int32_t> bankerA = m_TrailA;
    const std::vector<int32_t> bankerB = m_TrailB;
    const int32_t e = int32_t(bankerA.size());
    if (e < 2)
        return;
    const int32_t start = EngineRand() % (e - 1);
    const int32_t pe = int32_t(playerA.size());
    for (int32_t j = 0; j < e - 1; ++j)
    {
        const int32_t k = (start + j) % (e - 1);
        CMove red;
        if (!GetBridgeBetween(kBanker, bankerA[size_t(k)], bankerB[size_t(k)],
                              bankerA[size_t(k + 1)], bankerB[size_t(k + 1)], red))
            continue;
        // Set before the tests, so a move remains even when no bridge cuts the player's trail.
        m_LastMove = red;
        if (ClassifyPlacement(red.type, red.a, red.b) != kFree || pe < 2)
            continue;
        const int32_t pstart = EngineRand() % (pe - 1);
        for (int32_t i = 0; i < pe - 1; ++i)
        {
            const int32_t m = (pstart + i) % (pe - 1);
            CMove blue;
            if (!GetBridgeBetween(kPlayer, playerA[size_t(m)], playerB[size_t(m)],
                                  playerA[size_t(m + 1)], playerB[size_t(m + 1)], blue) ||
                ClassifyPlacement(blue.type, blue.a, blue.b) != kFree)
                continue;
            // The crossing rule of ClassifyPlacement seen from the red side: red vertical (2, 1)
            // cuts blue horizontal (1, 2).
            const bool cuts = red.type == kRedVertical
                                  ? blue == CMove{kBlueHorizontal, red.a - 1, red.b + 1}
                                  : blue == CMove{kBlueVertical, red.a, red.b};
            if (cuts)
                return;
        }
    }
}

// A skip request counts as the player's win without a search, so the trail then keeps what the
// last search left, possibly nothing.
bool CTrailBlazerLogic::HasConnected(int32_t side)
{
    if (side == kPlayer && m_pTrailScreen && m_pTrailScreen->TakeSkipRequest())
        return true;
    return FindShortestTrail(side, true) < kUnreached;
}

// A gap of one bridge is not enough: 4 against 3 is false, 5 against 3 true. Afterwards the trail
// vectors hold the Banker's trail.
bool CTrailBlazerLogic::IsPlayerFallingBehind()
{
    const int32_t player = FindShortestTrail(kPlayer, false);
    return player - FindShortestTrail(kBanker, false) > 1;
}

bool CTrailBlazerLogic::IsPlayerPullingAhead()
{
    const int32_t player = FindShortestTrail(kPlayer, false);
    return FindShortestTrail(kBanker, false) - player > 1;
}

void CTrailBlazerLogic::SetPhase(int32_t phase)
{
    if (!TakePhase(phase, m_pTrailScreen))
        return;
    switch (phase)
    {
    case kPhaseFirstTurn:
        m_MoveCount = 0;
        SetPhase(kPhasePlayer);
        break;
    case kPhasePlayer:
        m_Timer = ReloadIdleCountdown();
        break;
    case kPhasePath:
        m_Timer = 0.0f;
        break;
    case kPhaseEnd:
        FinishRoundAs(kResultWin, kResultLoss);
        break;
    default:
        break;
    }
}

void CTrailBlazerLogic::Tick(float seconds)
{
    if (!TickGame(seconds, m_pTrailScreen))
        return;
    switch (m_Phase)
    {
    case kPhaseStart:
    case kPhaseMovie:
        if (!TickIntroMovie(kPhaseMovie, kPhaseIntro, m_pTrailScreen->GetMovieBox(), m_Timer))
            break;
        m_IntroStep = 0;
        m_bPlaced = 0;
        PlayEffectByName("crowd_good", true);
        break;
    case kPhaseIntro:
        if (RunPast(m_Timer, seconds, kTrailIntroStep))
        {
            m_Timer = 0.0f;
            if (++m_IntroStep >= kTrailIntroSteps)
                SetPhase(kPhaseFirstTurn);
        }
        break;
    case kPhasePlayer:
        TickPlayer(seconds);
        break;
    case kPhaseBanker:
        TickBanker(seconds);
        break;
    case kPhasePath:
        if (RunPast(m_Timer, seconds, kTrailPathStep) && IsHostIdle())
        {
            m_Timer = 0.0f;
            // The light starts at the goal end and goes round: with 4 pegs, step 5 lights entry 1.
            // The test keeps an empty trail from dividing by zero, and then no peg is lit.
            if (!m_TrailA.empty())
            {
                const size_t at = size_t(m_PathStep) % m_TrailA.size();
                m_PathA = m_TrailA[at];
                m_PathB = m_TrailB[at];
            }
            if (++m_PathStep > kTrailPathSteps)
                SetPhase(kPhaseEnd);
        }
        break;
    case kPhaseEnd:
        UpdateRoundEnd(seconds);
        break;
    default:
        break;
    }
}

void CTrailBlazerLogic::TickPlayer(float seconds)
{
    if (m_bPlaced)
    {
        m_bPlaced = 0;
        if (HasConnected(kPlayer))
        {
            m_PathType = kBluePeg;
            m_PathStep = 0;
            PlayEffectByName("crowd_cheer", true);
            PlayEffectByName("crs_you_win", true);
            SetPhase(kPhasePath);
            return;
        }
        // In the first round every clear lead gets a remark; later it takes a draw of 51 to 99, 49
        // chances in 100. The searches made here overwrite the trail, but ChooseBankerMove
        // searches anew.
        if (IsPlayerPullingAhead() && (m_RoundIndex == 0 || EngineRand() % 100 > 50))
            PlayHostLineByName(EngineRand() % 100 <= 50 ? "h_generic_good" : "h_crs_good", false);
        ChooseBankerMove();
        m_Timer = 0.0f;
        ++m_MoveCount;
        m_Blink = 0;
        SetPhase(kPhaseBanker);
        return;
    }
    if (IsPopupOpen())
        return;
    // Here m_Timer counts down, and it stands still while a popup is open.
    m_Timer -= seconds;
    if (m_Timer < 0.0f)
    {
        m_Timer = ReloadIdleCountdown();
        if (EngineRand() % 100 <= 50)
            PlayHostLineByName("h_generic_idle", false);
        else
            PlayHostLineByName(m_MoveCount > 0 ? "h_crs_idle" : "h_crs_first_idle", false);
    }
}

void CTrailBlazerLogic::TickBanker(float seconds)
{
    if (!RunPast(m_Timer, seconds, kTrailBlinkStep))
        return;
    m_Timer = 0.0f;
    ++m_Blink;
    if (m_Blink < kTrailBlinks)
    {
        // Odd steps clear the bridge, even ones show it. SetPlaced ignores an empty move of type
        // -1, so such a turn only lets the time pass.
        SetPlaced(m_LastMove.type, m_LastMove.a, m_LastMove.b, m_Blink % 2 == 0);
        return;
    }
    PlayEffectByName("crs_place", true);
    SetPlaced(m_LastMove.type, m_LastMove.a, m_LastMove.b, true);
    // Tested only after the bridge is set for good, since the seventh blink had taken it off the
    // board.
    if (HasConnected(kBanker))
    {
        m_PathType = kRedPeg;
        m_PathStep = 0;
        m_RoundWinnings = 0.0f;
        m_GameTotal = 0.0f;
        m_bLost = 1;
        PlayEffectByName("crs_banker_wins", true);
        PlayHostLineByName("h_crs_lose", false);
        SetPhase(kPhasePath);
        return;
    }
    // This overwrites the trail, so it has to stay behind the win test and its return.
    if (IsPlayerFallingBehind() && (m_RoundIndex == 0 || EngineRand() % 100 > 50))
        PlayHostLineByName("h_crs_bad", false);
    ++m_MoveCount;
    SetPhase(kPhasePlayer);
}
