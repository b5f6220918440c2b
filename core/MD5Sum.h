#pragma once

#include <cstdint>

// An MD5 digest (RFC 1321): the four state words A, B, C, D. The initial
// words mean "no digest yet"; the 16 digest bytes are the words in
// little-endian order.
class CMD5Sum
{
public:
    CMD5Sum() { Init(); }

    void Init();
    bool HasDigest() const;
    void ResetDigest() { Init(); }

    // The 16 digest bytes.
    const uint8_t* GetDigestBytes() const { return reinterpret_cast<const uint8_t*>(m_Words); }
    bool operator==(const CMD5Sum& other) const;

protected:
    uint32_t m_Words[4];
};
