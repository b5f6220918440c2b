#pragma once

#include "world/3DUIActionLayer.h"

#include <cstdint>

class C3DUIButton;
class C3DUIButtonGroup;
class C3DUITextField;
class CInputEvent;
class CScoreCard;

// The high-score entry after the last game of a tournament: the total goes
// into the table of the tournament's length and, when it ranks among the ten
// best, the player types up to three initials and confirms them. The host
// comments the result.
class CHighScore : public C3DUIActionLayer
{
public:
    static constexpr const char* kMeshPath = "DATA/UI/POPUPS/highscores/highscores.mesh";
    static constexpr int32_t kMaxInitials = 3;

    explicit CHighScore(float score);
    ~CHighScore() override;

    // Pushing the layer builds it.
    void Activate(bool flag) override;
    virtual void Build();
    void Tick(float seconds) override;
    void Destroy() override;
    void HandleInputEvent(CInputEvent* event) override;
    const char* GetName() override;

    void InsertHighScore(float score);
    void FillTable();
    void SetEntryMode(bool on);
    void SetEntryButtonVisible(bool on);
    void UpdateInitialsEntry();
    bool CommitInitials(int32_t rank, const char* initials);

    // The table of a tournament length: 8 games table 1, 13 table 2, any
    // other table 0.
    static int TableOfLength(int32_t length);

    int32_t GetRank() const { return m_Rank; }
    bool IsEntryMode() const { return m_bEntryMode; }
    int32_t GetVoiceHandle() const { return m_VoiceHandle; }

private:
    C3DUIButtonGroup* m_pMain = nullptr;
    C3DUIButtonGroup* m_pInitials = nullptr;
    CScoreCard* m_pScoreCard = nullptr;
    C3DUIButton* m_pEntryOkay = nullptr;
    C3DUIButton* m_pMainOkay = nullptr;
    C3DUITextField* m_pInitialsColumn = nullptr;
    C3DUITextField* m_pScoresColumn = nullptr;
    C3DUITextField* m_pEntryField = nullptr;
    int32_t m_VoiceHandle = -1;
    int8_t m_Rank = -1;
    float m_Score;
    bool m_bEntryMode = false;
    uint8_t m_LastInitialsLength = 255;
    bool m_bBuilt = false;
};
