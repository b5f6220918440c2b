// The board's rules on plain cells: reading a level's rows, the money
// operations, the Banker's simulated offer and the draw of a cell.
#include "core/IniReader.h"
#include "core/PropertyTokenizer.h"
#include "core/Random.h"
#include "game/rules/TryingTimesLogic.h"
#include "platform/DebugPrint.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// A token's index is its cell type, so the order has to follow the enum values that ApplyTo and
// the others switch on.
const char* const kTryingTokens[CTryingTimesLogic::kCellTypeCount] = {
    "MUL2",  "MUL3",  "DIV2",  "ADD1K",   "SUB1K",  "ADD2K",
    "SUB2K", "ADD5K", "SUB5K", "SHUFFLE", "STRIKE",
};
} // namespace

int32_t CTryingTimesLogic::CellTypeOf(const char* token)
{
    if (!token)
        return -1;
    for (int32_t type = 0; type < kCellTypeCount; ++type)
        if (strcasecmp(token, kTryingTokens[type]) == 0)
            return type;
    return -1;
}

// Appends to what earlier rows left: count runs on over the whole board. Unknown words are skipped
// without being counted, so a misspelt token shows up later as a board that is too short.
void CTryingTimesLogic::ParseRow(const char* row, int32_t (&cells)[kCellCount], int32_t& count)
{
    if (!row)
        return;
    CPropertyTokenizer tokens(row, kDelimiters, "//", 256);
    for (;;)
    {
        tokens.SkipCommentLine();
        const char* token = tokens.NextToken();
        if (!token || !*token)
            break;
        const int32_t type = CellTypeOf(token);
        if (type < 0)
            continue;
        // Cells beyond the board are counted but not stored, so ParseBoard can report how many
        // were found.
        if (count >= 0 && count < kCellCount)
            cells[count] = type;
        ++count;
    }
}

// Wants text in every row but checks only the total of cells, so rows may differ in length. On
// failure cells may already hold part of the board.
bool CTryingTimesLogic::ParseBoard(const std::string (&rows)[kRowCount], int32_t level,
                                   int32_t (&cells)[kCellCount], std::string& error)
{
    int32_t count = 0;
    char text[96];
    for (int32_t r = 0; r < kRowCount; ++r)
    {
        if (rows[r].empty())
        {
            std::snprintf(text, sizeof(text), "Missing row %d in level %d data\n", int(r + 1),
                          int(level));
            error = text;
            return false;
        }
        ParseRow(rows[r].c_str(), cells, count);
    }
    if (count != kCellCount)
    {
        std::snprintf(text, sizeof(text), "Expecting exactly %d values. Found %d\n",
                      int(kCellCount), int(count));
        error = text;
        return false;
    }
    return true;
}

bool CTryingTimesLogic::ReadBoard(const char* file, int32_t level, int32_t (&cells)[kCellCount],
                                  int32_t& threshold, std::string& error)
{
    std::string rows[kRowCount];
    char key[64];
    char value[250];
    for (int32_t r = 0; r < kRowCount; ++r)
    {
        std::snprintf(key, sizeof(key), "Level%d_Row%d", int(level), int(r + 1));
        value[0] = '\0';
        GetIniString("GameData", key, "", value, int(sizeof(value)), file);
        rows[r] = value;
    }
    if (!ParseBoard(rows, level, cells, error))
        return false;
    // Read after the rows have passed, so a failed board leaves threshold as it was.
    std::snprintf(key, sizeof(key), "Level%d_Threshold", int(level));
    value[0] = '\0';
    GetIniString("GameData", key, "", value, int(sizeof(value)), file);
    threshold = std::atoi(value);
    return true;
}

// The floor at zero applies after each cell, which makes the order count: from 500, SUB1K then
// ADD2K gives 2000, the other way round 1500. Shuffle and strike leave the amount alone.
float CTryingTimesLogic::ApplyTo(int32_t type, float amount)
{
    switch (type)
    {
    case kMul2:
        amount = amount * 2.0f;
        break;
    case kMul3:
        amount = amount * 3.0f;
        break;
    case kDiv2:
        amount = amount * 0.5f;
        break;
    case kAdd1K:
        amount = amount + 1000.0f;
        break;
    case kSub1K:
        amount = amount - 1000.0f;
        break;
    case kAdd2K:
        amount = amount + 2000.0f;
        break;
    case kSub2K:
        amount = amount - 2000.0f;
        break;
    case kAdd5K:
        amount = amount + 5000.0f;
        break;
    case kSub5K:
        amount = amount - 5000.0f;
        break;
    default:
        break;
    }
    return amount < 0.0f ? 0.0f : amount;
}

// Expects the amount after the cell was applied; doubling zero still gives zero and so gets no
// cheer.
const char* CTryingTimesLogic::CrowdCueFor(int32_t type, float amount)
{
    switch (type)
    {
    case kDiv2:
    case kSub1K:
    case kSub2K:
    case kSub5K:
    case kStrike:
        return "crowd_boo";
    case kMul2:
    case kMul3:
    case kAdd5K:
        return amount > 0.0f ? "crowd_cheer" : "crowd_ok";
    default:
        return "crowd_ok";
    }
}

// Averages 20 simulated games over the undrawn cells, then takes the middle between that mean and
// the money in hand. With 1000 in hand a mean of 3000 offers 2000; a mean of 500 gives 750, which
// is raised to 1000, because the offer falls neither below the money in hand nor below 100.
float CTryingTimesLogic::OfferFor(const int32_t (&types)[kCellCount],
                                  const uint8_t (&drawn)[kCellCount], float roundWinnings,
                                  int32_t strikes)
{
    float sum = 0.0f;
    for (int run = 0; run < 20; ++run)
    {
        int32_t left[kCellCount];
        int32_t n = 0;
        for (int32_t i = 0; i < kCellCount; ++i)
            if (!drawn[i])
                left[n++] = types[i];
        for (int32_t j = 0; j < n; ++j)
        {
            const int32_t k = EngineRand() % n;
            const int32_t swap = left[j];
            left[j] = left[k];
            left[k] = swap;
        }
        float s = roundWinnings;
        int32_t t = strikes;
        for (int32_t i = 0; i < n && i < 5; ++i)
        {
            if (left[i] == kStrike)
            {
                // Strikes already taken count, so with two of them the first one drawn ends the
                // run at zero. A strike also uses up one of the five draws.
                if (++t >= 3)
                {
                    s = 0.0f;
                    break;
                }
                continue;
            }
            s = ApplyTo(left[i], s);
        }
        DebugPrintf("sim:%f\n", double(s));
        if (s > 1000000.0f)
            s = 1000000.0f;
        sum = sum + s;
    }
    const float mean = sum / 20.0f;
    float offer = (mean + roundWinnings) * 0.5f;
    if (offer < 100.0f)
        offer = 100.0f;
    if (roundWinnings > offer)
        offer = roundWinnings;
    return offer;
}

// Picks a random cell and walks on to the next undrawn one, wrapping at the end: if 4 and 5 are
// drawn and 6 is not, a pick of 4 lands on 6. The result is marked as drawn at once; -1 means none
// was left.
int32_t CTryingTimesLogic::DrawCell(uint8_t (&drawn)[kCellCount])
{
    // With every cell drawn the walk below would never end.
    bool any = false;
    for (uint8_t flag : drawn)
        any = any || !flag;
    if (!any)
        return -1;
    int32_t k = EngineRand() % kCellCount;
    while (drawn[k])
        k = (k + 1) % kCellCount;
    drawn[k] = 1;
    return k;
}
