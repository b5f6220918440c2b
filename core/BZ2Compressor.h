/*
 * Declares a bzip2 compressor that serves one direction at a time and can be restarted in either.
 */
#pragma once

#include "core/CompressBase.h"

#include <memory>

struct BZ2StreamState;

// bzip2 through libbz2: block size 2 (200 kB), no verbosity, default work
// factor.
class CBZ2Compressor : public CCompressBase
{
public:
    CBZ2Compressor();
    ~CBZ2Compressor() override;

    bool Initialize(bool compress) override;
    int Compress(const uint8_t*& nextIn, uint32_t& availIn, uint8_t*& nextOut, uint32_t& availOut,
                 bool finish) override;
    int Decompress(const uint8_t*& nextIn, uint32_t& availIn, uint8_t*& nextOut,
                   uint32_t& availOut) override;

private:
    void End();

    std::unique_ptr<BZ2StreamState> m_pStream;
    // True only between a successful start and End; the step calls refuse to work without it.
    bool m_bRunning = false;
};
