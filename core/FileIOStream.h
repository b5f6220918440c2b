#pragma once

#include "core/IOStream.h"

#include <cstdio>

// A stream over a file on disk, opened in binary mode through the engine's
// path resolution. Opening for writing creates or empties the file.
class CFileIOStream : public CIOStream
{
public:
    CFileIOStream() = default;
    ~CFileIOStream() override;

    bool FillBuffer() override;
    bool FlushBuffer() override;
    int GetSize() override;
    bool OpenFile(const char* name, bool write) override;
    bool CloseFile() override;
    int ReadFromStream(void* dest, int elementSize, int count) override;
    bool WriteToStream(const void* src, int elementSize, int count) override;
    bool Seek(int offset, int origin) override;
    int Tell() override;
    int64_t GetRemainingBytes() override;

private:
    void ReportReadError();

    std::FILE* m_pFile = nullptr;
};
