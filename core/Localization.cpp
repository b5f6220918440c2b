/*
 * Writes amounts of money as text and turns data paths into their language folder's form.
 * FormatMoney scales and rounds the amount, writes its digits into a working buffer from the least
 * significant end, then copies that buffer backwards into the caller's. MoneyTextLength limits the
 * digits beforehand so that the working buffer cannot overflow.
 */
#include "core/Localization.h"

#include "core/Files.h"

#include <cmath>
#include <cstring>
#include <strings.h>

// m_CentsScale has to be ten to the power of m_DecimalDigits, or the decimal point lands among the
// wrong digits: 12.5 becomes 1250 and reads 12.50.
const CMoneyLocale MoneyLocale = {1.0, ',', '.', '$', 1, 2, 3, 1, 100.0};

namespace
{
// Indexed by language; LocalizePath lets only 2 to 6 through, so the first two entries just keep
// the positions aligned.
const char* const kLanguageFolders[] = {"", "", "GERMAN", "FRENCH", "SPANISH", "ITALIAN", "DUTCH"};
constexpr int32_t kFirstFolderLanguage = 2;
constexpr int32_t kLastFolderLanguage = 6;

// Characters of a money text with intDigits integer digits.
int32_t MoneyTextLength(int32_t intDigits, int32_t decimals, bool grouping, bool currency,
                        bool negative)
{
    // 1234 with two decimals, grouping, currency sign and '-' takes 4 + 2 + 3 + 1 = 10 characters,
    // as in -$1,234.50.
    int32_t length = intDigits + (negative ? 1 : 0) + (currency ? 1 : 0);
    if (decimals > 0)
        length += decimals + 1;
    if (grouping && MoneyLocale.m_GroupSize > 0)
        length += (intDigits - 1) / MoneyLocale.m_GroupSize;
    return length;
}
} // namespace

int32_t GetLanguageIndex()
{
    return MoneyLocale.m_LanguageIndex;
}

bool LocalizePath(const char* path, int32_t languageIndex, std::string& out)
{
    if (!path)
        return false;
    if (languageIndex < kFirstFolderLanguage || languageIndex > kLastFolderLanguage)
    {
        out = path;
        return false;
    }
    const char* folder = kLanguageFolders[languageIndex];
    const size_t folderLength = std::strlen(folder);
    const char* name = GetFileNameFromPath(path);
    const std::string directory(path, name);
    // Already inside the folder: "data/GERMAN/" ends in "GERMAN" before its
    // separator.
    if (directory.size() >= folderLength + 1 &&
        strncasecmp(directory.c_str() + directory.size() - 1 - folderLength, folder,
                    folderLength) == 0)
    {
        out = path;
        return false;
    }
    out = directory;
    out += folder;
    out += '/';
    out += name;
    return true;
}

void FormatMoney(char* buffer, double amount, bool cents, bool grouping, bool currency,
                 int32_t length)
{
    if (!buffer || length == 0 || length < -1)
        return;
    const CMoneyLocale& locale = MoneyLocale;
    const int32_t decimals = cents && locale.m_DecimalDigits > 0 ? locale.m_DecimalDigits : 0;
    double v = amount * locale.m_Scale;
    if (decimals > 0)
        v *= locale.m_CentsScale;
    v = std::floor(v + 0.5);
    // A NaN amount has no digits to write; it shows as nothing owed.
    if (std::isnan(v))
        v = 0.0;
    // Taken after rounding, so -0.004 with cents has become 0 and gets no '-'.
    const bool negative = v < 0.0;
    if (negative)
        v = -v;

    // The most integer digits whose text fits the working buffer; an amount
    // past them (an infinity among them) becomes the largest that fits.
    int32_t maxIntDigits = 1;
    while (MoneyTextLength(maxIntDigits + 1, decimals, grouping, currency, negative) <=
           kMaxMoneyTextLength)
        ++maxIntDigits;
    const int32_t maxDigits = maxIntDigits + decimals;
    const bool clamped = !(v < std::pow(10.0, double(maxDigits)));

    // Built backwards, least significant digit first.
    char work[kMaxMoneyTextLength + 1];
    int32_t n = 0;
    if (currency && !locale.m_CurrencyFirst)
        work[n++] = locale.m_CurrencySign;
    // The decimals use up their share of the count first: 123450 with two decimals passes five
    // digits, 0 5 4 3 2, before the separator ahead of 1.
    int32_t groupCount = locale.m_GroupSize + decimals;
    uint32_t small = 0;
    bool isSmall = false;
    // At least one integer digit, and with cents every decimal, is written;
    // never more digits than fit.
    for (int32_t digitIndex = 0; digitIndex < maxDigits; ++digitIndex)
    {
        // An amount of 5 cents thus still writes 5, 0 and 0, reading 0.05.
        if (digitIndex > decimals)
        {
            const bool rest = clamped ? true : isSmall ? small != 0 : v != 0.0;
            if (!rest)
                break;
        }
        char digit = '9';
        // Above 32 bits, fmod peels off a digit and the division leaves a fraction that is dropped
        // later; once the rest fits, exact integer division takes over.
        if (!clamped && (isSmall || v <= 4294967295.0))
        {
            if (!isSmall)
            {
                small = uint32_t(v);
                isSmall = true;
            }
            digit = char('0' + small % 10);
            small /= 10;
        }
        else if (!clamped)
        {
            digit = char('0' + int(std::floor(std::fmod(v, 10.0))));
            v /= 10.0;
        }
        if (digitIndex == decimals && decimals > 0)
            work[n++] = locale.m_DecimalPoint;
        if (grouping && locale.m_GroupSize > 0)
        {
            if (groupCount <= 0)
            {
                work[n++] = locale.m_GroupSeparator;
                groupCount = locale.m_GroupSize;
            }
            --groupCount;
        }
        work[n++] = digit;
    }
    if (currency && locale.m_CurrencyFirst)
        work[n++] = locale.m_CurrencySign;
    if (negative)
        work[n++] = '-';

    const int32_t room = length == -1 ? kMaxMoneyTextLength + 1 : length;
    int32_t copied = 0;
    while (n > 0)
    {
        buffer[copied++] = work[--n];
        // The buffer is full, so the last character gives way to the terminator: $123 into a
        // length of 4 becomes $12.
        if (copied == room)
        {
            buffer[copied - 1] = '\0';
            return;
        }
    }
    buffer[copied] = '\0';
}
