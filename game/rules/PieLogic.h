#pragma once

#include "game/rules/FairpickLogic.h"

#include <cstdint>
#include <vector>

class CPieScreen;

// The spinner game: a pie of 24 slices of money and busts, spun a set number
// of times per round over up to six rounds. After each of the first five
// rounds the Banker makes an offer; a refusal adds busts to the pie.
class CPieLogic : public CFairpickLogic
{
public:
    static constexpr int32_t kGameType = 1;
    static constexpr int32_t kSliceCount = 24;
    static constexpr int32_t kLastRound = 6;
    // Slice values below zero: a bust placed by the fill, one added after a
    // refused offer.
    static constexpr float kBust = -1.0f;
    static constexpr float kAddedBust = -2.0f;
    static constexpr const char* kIniPath = "data/ui/ingame/pieceofthepie/pie.ini";
    static constexpr const char* kOfferText = "The Banker is making you an offer to leave now with "
                                              "your current winnings.  Quandor?";

    // Result codes of the round's end.
    static constexpr int32_t kResultBust = 120;
    static constexpr int32_t kResultAccepted = 21;
    static constexpr int32_t kResultAllRounds = 22;

    enum Phase
    {
        kStart = 0,
        kFirstFill = 1,
        kShuffle = 2,
        kWaitForSpin = 3,
        kSpinning = 4,
        kShowResult = 5,
        kApply = 6,
        kRoundOver = 7,
        kOffer = 8,
        kAddBusts = 9,
        kNextRound = 10,
        kClosingRemark = 11,
        kRoundEnd = 12,
    };

    CPieLogic();
    ~CPieLogic() override;

    void Tick(float seconds) override;
    // Takes the screen with it.
    void Destroy() override;
    void StartRound() override;
    void SetPhase(int32_t phase) override;
    const char* GetName() override { return "CPieLogic"; }

    void LoadSliceValues(bool fullFill);
    float PickListValue() const;
    void ShowAllSlices();
    void AddBust();
    int32_t GetPointerSlice() const;
    void ReadLandedValue();
    void UpdatePointerSlice(bool clickSound);
    bool IsNextToBust(int32_t slice) const;
    int32_t GetSpinCount() const;
    int32_t GetAddedBusts() const;
    float ComputeOffer() const;
    void MakeOffer();

    // The rules on plain slices, shared by the members above.
    //
    // The slice under the pointer for a spinner at phase (0 to 1) of a
    // sequence of length; 0 to 23.
    static int32_t PointerSliceAt(float phase, float length);
    static float OfferFor(const float (&slices)[kSliceCount], float roundWinnings);
    static bool IsNextToBustIn(const float (&slices)[kSliceCount], int32_t slice);
    static float PickFrom(const std::vector<float>& values);
    // Every slice gets a picked value, then random money slices become busts
    // until the pie holds busts; stops early once no slice holds money.
    static void FillSlices(float (&slices)[kSliceCount], const std::vector<float>& values,
                           int32_t busts);
    // Turns a random money slice into an added bust; the slice, or -1 when
    // no slice holds money.
    static int32_t PlaceAddedBust(float (&slices)[kSliceCount]);

    CPieScreen* GetPieScreen() const { return m_pPieScreen; }
    float GetSlice(int32_t slice) const
    {
        return slice >= 0 && slice < kSliceCount ? m_Slices[slice] : 0.0f;
    }

    CPieScreen* m_pPieScreen = nullptr;
    std::vector<float> m_Values;
    float m_Slices[kSliceCount] = {};
    bool m_bSpinRequest = false;
    float m_Offer = 0.0f;
    int8_t m_Spins = 0;
    float m_Timer = 0.0f;
    float m_LandedValue = 0.0f;
    float m_BustsToAdd = 0.0f;
    float m_LostAmount = 0.0f;
    uint8_t m_PointerSlice = 0;
    bool m_bIndicatorToggle = false;

private:
    void EnterPhase(int32_t phase) override;
    void PlayEndRemark();
    void PlayMoneyRemark();
    void IdleRemarks(float seconds);
    int32_t ReadRoundKey(const char* format) const;
};
