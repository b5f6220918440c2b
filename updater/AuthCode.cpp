/*
 * Builds a short printable code from an MD5 digest over a fixed text, the server and the path, and
 * checks a given code by computing it afresh.
 */
#include "updater/AuthCode.h"

#include "core/RunningMD5Sum.h"

namespace updater
{
namespace
{

// The constants of this check alone; a code made with others never matches.
const char kFixedText[] = "TessaroUpdates06";
const char kSeparator[] = "|#";
const char kAlphabet[] = "Q7wErT9yUi0OpAs2DfGh4JkLz6XcVb8NmqW1eRt3YuIoPaSdFgHjKlZxCvBn5M-_";
static_assert(sizeof(kFixedText) == 17 && sizeof(kSeparator) == 3 && sizeof(kAlphabet) == 65);

} // namespace

std::string ComputeAuthCode(const std::string& server, const std::string& path)
{
    const std::string text = std::string(kFixedText) + kSeparator + server + kSeparator + path;
    CRunningMD5Sum sum;
    sum.Restart();
    sum.Update(text.data(), int(text.size()));
    sum.Finish();
    const uint8_t* digest = sum.GetDigestBytes();
    std::string code;
    for (size_t i = 0; i < kAuthCodeLength; ++i)
    {
        // Six bits per character, lowest first, may straddle two bytes: i = 1 starts at bit 6 and
        // joins the top two bits of byte 0 to the low four of byte 1. For i = 20 the start is bit
        // 120, in byte 15, and the test against 16 avoids reading past the digest.
        const size_t bit = 6 * i;
        const size_t byte = bit / 8;
        const unsigned word = digest[byte] | (byte + 1 < 16 ? digest[byte + 1] << 8 : 0);
        code += kAlphabet[(word >> (bit % 8)) & 63];
    }
    return code;
}

bool CheckAuthCode(const std::string& server, const std::string& path, const std::string& code)
{
    return ComputeAuthCode(server, path) == code;
}

} // namespace updater
