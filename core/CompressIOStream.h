#pragma once

#include "core/IOStream.h"

#include <cstdint>
#include <memory>

class CCompressBase;

// Compression layered over another stream (owned). Writing produces a plain
// bzip2 or zlib stream, or the bytes unchanged, with nothing of our own
// around it. Reading recognises bzip2 by its signature, tries zlib
// otherwise, and falls back to the bytes as they are, so every reader also
// accepts uncompressed data.
class CCompressIOStream : public CIOStream
{
public:
    static constexpr int kKindZlib = 1;
    static constexpr int kKindBzip2 = 2;
    static constexpr int kKindNone = 3;
    // What every other kind value selects.
    static constexpr int kDefaultKind = kKindBzip2;

    CCompressIOStream(CIOStream* inner, int kind);
    ~CCompressIOStream() override;

    bool SetBufferSize(int size) override;
    bool SetBufferData(const void* bytes, int count) override;
    uint8_t* GetBuffer() override;
    int GetSize() override;
    bool OpenFile(const char* name, bool write) override;
    bool CloseFile() override;
    bool EndCompression() override;
    int ReadFromStream(void* dest, int elementSize, int count) override;
    bool WriteToStream(const void* src, int elementSize, int count) override;
    bool Seek(int offset, int origin) override;
    int Tell() override;

    // The kind in use: the one chosen when written, detected when read, and
    // kKindNone once compression has ended or fell back to raw data.
    int GetKind() const { return m_Kind; }

private:
    static constexpr int kAreaSize = 2048;

    bool CompressBlock(const uint8_t* bytes, uint32_t count, bool finish);
    bool StartReading();
    int ReadRaw(void* dest, int elementSize, int count);

    CIOStream* m_pInner;
    std::unique_ptr<CCompressBase> m_pCompressor;
    const uint8_t* m_pNextIn = nullptr;
    uint32_t m_AvailIn = 0;
    uint8_t m_InputArea[kAreaSize];
    uint8_t m_OutputArea[kAreaSize];
    uint32_t m_PendingCount = 0;
    int m_Kind;
    // The kind asked for at construction; every open for writing uses it.
    int m_RequestedKind;
    bool m_bFirstRead = false;
    // Something failed since the stream was opened for writing: the data
    // that reaches the inner stream is incomplete.
    bool m_bWriteFailed = false;
    // The decompressor has delivered bytes, so the data is in its format.
    bool m_bProducedOutput = false;
};
