#pragma once

#include <cstdint>
#include <string>

// How the game writes amounts of money and which language it runs in. The
// record is constant for the process: nothing changes it at run time.
struct CMoneyLocale
{
    double m_Scale;          // every amount is multiplied by it first
    char m_GroupSeparator;   // between groups of digits
    char m_DecimalPoint;     // before the cents
    char m_CurrencySign;     // one character
    uint8_t m_CurrencyFirst; // 1: the sign before the number, 0: after it
    int32_t m_DecimalDigits; // digits after the point when cents are asked
    int32_t m_GroupSize;     // digits per group
    int32_t m_LanguageIndex; // see GetLanguageIndex
    double m_CentsScale;     // applied when cents are asked
};

extern const CMoneyLocale MoneyLocale;

// The language the game runs in: 1 for the base language, which has no
// folder of its own; 2..6 name the folders of LocalizePath.
int32_t GetLanguageIndex();

// The language folder's form of a data path: the folder of the language
// (2 "GERMAN", 3 "FRENCH", 4 "SPANISH", 5 "ITALIAN", 6 "DUTCH") inserted
// before the file name, "data/ui/x.mesh" at 3 giving "data/ui/FRENCH/x.mesh".
// True when out holds that form; false when out is the path unchanged (an
// index without a folder, or a path already inside the folder). A null path
// gives false and leaves out alone.
bool LocalizePath(const char* path, int32_t languageIndex, std::string& out);

// The longest text FormatMoney writes, terminator not counted. Amounts whose
// text would be longer (and infinities) are written as the largest amount of
// this length, their sign kept.
constexpr int32_t kMaxMoneyTextLength = 255;

// Writes the amount as the game shows it: the currency sign first, the
// digits grouped by three, with cents when asked and a leading '-' for a
// negative amount ("-$1,234.50"). Halves round up before the sign is taken.
// length is the size of buffer, terminator included (-1: large enough for
// any amount, kMaxMoneyTextLength + 1); a text that does not fit is cut to
// length - 1 characters. A NaN amount is written as 0. A null buffer or a
// length of 0 writes nothing.
void FormatMoney(char* buffer, double amount, bool cents, bool grouping, bool currency,
                 int32_t length);
