#include "game/rules/ScoreCard.h"

CScoreCard::CScoreCard() = default;
