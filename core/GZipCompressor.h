/*
 * Declares the zlib codec, which holds one stream for one direction at a time.
 */
#pragma once

#include "core/CompressBase.h"

#include <memory>

// Keeps zlib.h out of includers. The unique_ptr needs the complete type to delete it, so the
// destructor is defined in the .cpp.
struct z_stream_s;

// zlib (deflate with the zlib header and checksum) at the default level.
class CGZipCompressor : public CCompressBase
{
public:
    CGZipCompressor();
    ~CGZipCompressor() override;

    bool Initialize(bool compress) override;
    int Compress(const uint8_t*& nextIn, uint32_t& availIn, uint8_t*& nextOut, uint32_t& availOut,
                 bool finish) override;
    int Decompress(const uint8_t*& nextIn, uint32_t& availIn, uint8_t*& nextOut,
                   uint32_t& availOut) override;

private:
    void End();

    std::unique_ptr<z_stream_s> m_pStream;
    bool m_bRunning = false;
};
