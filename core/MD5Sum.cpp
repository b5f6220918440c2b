#include "core/MD5Sum.h"

#include <bit>
#include <cstring>

// The digest bytes are the state words as they lie in memory.
static_assert(std::endian::native == std::endian::little);

namespace
{
constexpr uint32_t kInitialWords[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
}

void CMD5Sum::Init()
{
    std::memcpy(m_Words, kInitialWords, sizeof(m_Words));
}

bool CMD5Sum::HasDigest() const
{
    return std::memcmp(m_Words, kInitialWords, sizeof(m_Words)) != 0;
}

bool CMD5Sum::operator==(const CMD5Sum& other) const
{
    return std::memcmp(m_Words, other.m_Words, sizeof(m_Words)) == 0;
}
