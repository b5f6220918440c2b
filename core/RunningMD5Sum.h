#pragma once

#include "core/MD5Sum.h"

#include <cstdint>

// MD5 over data that arrives in pieces. Finish pads the message and leaves
// the digest in the state words.
class CRunningMD5Sum : public CMD5Sum
{
public:
    CRunningMD5Sum() = default;

    // Starts a new message: initial words, length 0, empty block.
    void Restart();
    // count -1: the bytes are a NUL-terminated text.
    void Update(const void* bytes, int count);
    void Finish();

private:
    void Transform(const uint8_t* block);

    uint32_t m_BitLength[2] = {0, 0}; // low, high
    uint8_t m_Block[64] = {};
    uint32_t m_BlockCount = 0;
};
