#pragma once

#include "game/rules/FairpickLogic.h"

#include <cstdint>
#include <vector>

class CTrailScreen;

// The bridge game against the Banker on two interleaved lattices of pegs:
// the player joins the top and bottom edges with blue bridges, the Banker
// the left and right edges with red ones; bridges never cross. The sides
// take turns, each blue bridge pays $100, the first side joined wins the
// round and a loss ends the game with nothing.
class CTrailBlazerLogic : public CFairpickLogic, public CBankerDuelPhases
{
public:
    static constexpr int32_t kGameType = 15;
    static constexpr int32_t kResultWin = 16;
    static constexpr int32_t kResultLoss = 117;
    static constexpr int32_t kBridgePrice = 100;
    static constexpr int32_t kLayerSize = 10;
    static constexpr int32_t kUnreached = 255;

    enum Phase
    {
        kPhasePath = 6,
        kPhaseEnd = 7,
    };
    enum Piece
    {
        kRedVertical = 0,
        kBlueVertical = 1,
        kRedHorizontal = 2,
        kBlueHorizontal = 3,
        kRedPeg = 4,
        kBluePeg = 5,
    };
    // What ClassifyPlacement answers.
    enum Placement
    {
        kPlaced = 0,
        kFree = 1,
        kCrossing = 2,
        kOffBoard = 3,
        kBright = 4,
    };
    enum Side
    {
        kPlayer = 0,
        kBanker = 1,
    };
    struct CMove
    {
        int32_t type = -1;
        int32_t a = 0;
        int32_t b = 0;
        bool operator==(const CMove&) const = default;
    };

    CTrailBlazerLogic();
    ~CTrailBlazerLogic() override;

    const char* GetName() override { return "CTrailBlazerLogic"; }
    void Tick(float seconds) override;
    void Destroy() override;
    void StartRound() override;
    void SetPhase(int32_t phase) override;

    // Board size of a round index (4 to 9).
    static int32_t GetBoardSize(int32_t roundIndex);
    int32_t GetSize() const { return m_Size; }
    int32_t ClassifyPlacement(int32_t type, int32_t a, int32_t b) const;
    // The player's bridge: only a free blue bridge is placed.
    void PlacePiece(int32_t type, int32_t a, int32_t b);
    bool IsPlaced(int32_t type, int32_t a, int32_t b) const;
    // Writes a bridge's layer cell; nothing for a position off the layers.
    void SetPlaced(int32_t type, int32_t a, int32_t b, bool placed);
    // The sum of all four layers' cells, for checks that nothing else moved.
    int32_t CountPlaced() const;

    // Shortest trail between the side's edges: free bridges cost 1 and
    // placed ones nothing; with placedOnly only placed bridges pass, each
    // costing 1. kUnreached when none; the trail holds it, goal first.
    int32_t FindShortestTrail(int32_t side, bool placedOnly);
    static bool GetBridgeBetween(int32_t side, int32_t p, int32_t q, int32_t r, int32_t s,
                                 CMove& out);
    void ChooseBankerMove();
    bool HasConnected(int32_t side);
    bool IsPlayerFallingBehind();
    bool IsPlayerPullingAhead();

    const CMove& GetLastMove() const { return m_LastMove; }
    void SetLastMove(const CMove& move) { m_LastMove = move; }
    const std::vector<int32_t>& GetTrailA() const { return m_TrailA; }
    const std::vector<int32_t>& GetTrailB() const { return m_TrailB; }
    int32_t GetBankerMoveCount() const { return m_BankerMoves; }
    int32_t GetPathType() const { return m_PathType; }
    CTrailScreen* GetTrailScreen() const { return m_pTrailScreen; }
    // For tests: the round index the next StartRound plays.
    void SetRoundIndex(int32_t index) { m_RoundIndex = int8_t(index); }

private:
    void TickPlayer(float seconds);
    void TickBanker(float seconds);
    // The first free bridge between consecutive trail points, from a random
    // start; false without one.
    bool PickTrailBridge(int32_t side, const std::vector<int32_t>& ta,
                         const std::vector<int32_t>& tb, CMove& out, CMove* last);

    CTrailScreen* m_pTrailScreen = nullptr;
    uint8_t m_Layers[4][kLayerSize * kLayerSize] = {};
    int32_t m_Size = 4;
    CMove m_LastMove;
    uint8_t m_bPlaced = 0;
    int32_t m_MoveCount = 0;
    int32_t m_BankerMoves = 0;
    int32_t m_IntroStep = 0;
    int32_t m_Blink = 0;
    float m_Timer = 0.0f;
    int32_t m_PathType = -1;
    int32_t m_PathA = -1;
    int32_t m_PathB = -1;
    int32_t m_PathStep = 0;
    uint8_t m_Distance[kLayerSize * kLayerSize] = {};
    char m_Arrival[kLayerSize * kLayerSize] = {};
    std::vector<int32_t> m_TrailA;
    std::vector<int32_t> m_TrailB;
};
