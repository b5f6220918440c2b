#pragma once

#include <cstdint>

// A compression library behind one interface. The caller owns the four
// cursors; they are handed to the library for each call and taken back.
class CCompressBase
{
public:
    static constexpr int kStreamEnd = 1;
    static constexpr int kProgress = 0;
    static constexpr int kWrongFormat = -9999;
    static constexpr int kFailure = -10000;

    virtual ~CCompressBase() = default;

    // Starts compressing (true) or decompressing (false); false when the
    // library could not start.
    virtual bool Initialize(bool compress) = 0;
    virtual int Compress(const uint8_t*& nextIn, uint32_t& availIn, uint8_t*& nextOut,
                         uint32_t& availOut, bool finish) = 0;
    virtual int Decompress(const uint8_t*& nextIn, uint32_t& availIn, uint8_t*& nextOut,
                           uint32_t& availOut) = 0;

protected:
    bool m_bCompress = false;
};
