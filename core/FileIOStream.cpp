/*
 * Reads or writes a file on disk that may begin with a header block, whose size and memory are
 * kept outside this class's own members. Opening for reading loads the header and leaves the file
 * at the payload; for a writer, FlushBuffer rewrites the block in place. Seek from the start and
 * Tell count from the payload, while GetSize counts the whole file.
 */
#include "core/FileIOStream.h"

#include "core/Files.h"
#include "platform/DebugPrint.h"

#include <algorithm>

CFileIOStream::~CFileIOStream()
{
    CFileIOStream::CloseFile();
}

// A failed open only logs, since ThrowBadFileException returns; the result is then false. The
// result of closing the previous file is dropped, so call CloseFile first where it matters.
bool CFileIOStream::OpenFile(const char* name, bool write)
{
    CloseFile();
    m_pFile = OpenResolvedFile(name, write ? "wb" : "rb");
    if (!m_pFile)
        ThrowBadFileException(name ? name : "");
    CIOStream::OpenFile(name, write);
    m_bOpen = m_pFile != nullptr;
    m_bHeaderBlockFlag = false;
    if (m_bOpen && !write)
        FillBuffer();
    return m_bOpen;
}

bool CFileIOStream::CloseFile()
{
    bool ok = true;
    if (m_pFile)
    {
        if (!m_bOpen)
            DebugPrintf(
                "CFileIOStream::CloseFile() - Huh, we had a file pointer but we weren't open???\n");
        // A written file only counts as saved once its buffered bytes reached
        // the disk without an error.
        if (m_bWrite && std::ferror(m_pFile))
            ok = false;
        // fclose writes out what is still buffered, so a full disk may show only here; for a file
        // being read its failure is ignored.
        if (std::fclose(m_pFile) != 0 && m_bWrite)
            ok = false;
        m_pFile = nullptr;
    }
    m_bOpen = false;
    return ok;
}

void CFileIOStream::ReportReadError()
{
    DebugPrintf("CFileIOStream::ReadFromStream encountered error %d !\n", std::ferror(m_pFile));
    ThrowBadFileException(m_Name.c_str());
}

bool CFileIOStream::FillBuffer()
{
    if (!m_pFile)
        return false;
    // With a 16-byte header the next read starts at byte 16. A file shorter than its header is not
    // reported; only a real read error is.
    std::fseek(m_pFile, 0, SEEK_SET);
    if (m_HeaderBlockSize > 0)
    {
        const size_t got =
            std::fread(m_pHeaderBlock, 1, static_cast<size_t>(m_HeaderBlockSize), m_pFile);
        if (got < static_cast<size_t>(m_HeaderBlockSize) && std::ferror(m_pFile))
            ReportReadError();
    }
    m_bHeaderBlockFlag = true;
    return true;
}

bool CFileIOStream::FlushBuffer()
{
    if (!m_pFile || !m_pHeaderBlock)
        return false;
    // The position is kept so that payload writing goes on where it was once the header at byte 0
    // is rewritten.
    const long previous = std::ftell(m_pFile);
    if (previous < 0 || std::fseek(m_pFile, 0, SEEK_SET) != 0)
        return false;
    const size_t written =
        std::fwrite(m_pHeaderBlock, 1, static_cast<size_t>(m_HeaderBlockSize), m_pFile);
    const bool back = std::fseek(m_pFile, previous, SEEK_SET) == 0;
    return back && written == static_cast<size_t>(m_HeaderBlockSize);
}

int CFileIOStream::ReadFromStream(void* dest, int elementSize, int count)
{
    if (!m_bHeaderBlockFlag && m_HeaderBlockSize > 0)
        FillBuffer();
    const int64_t bytes = ByteCount(elementSize, count);
    if (!m_pFile || m_bWrite || bytes < 0 || (bytes > 0 && !dest))
        return 0;
    const size_t got = bytes > 0 ? std::fread(dest, 1, static_cast<size_t>(bytes), m_pFile) : 0;
    if (got < static_cast<size_t>(bytes) && std::ferror(m_pFile))
        ReportReadError();
    // The position counts what was asked for; the hash only what arrived.
    RecordTransfer(dest, static_cast<int64_t>(got), bytes);
    // Whole elements only: 18 bytes out of ten 4-byte elements give 4. An element size of 0 moves
    // nothing and answers count.
    return elementSize > 0 ? static_cast<int>(got / static_cast<size_t>(elementSize)) : count;
}

bool CFileIOStream::WriteToStream(const void* src, int elementSize, int count)
{
    const int64_t bytes = ByteCount(elementSize, count);
    if (!m_pFile || !m_bWrite || bytes < 0 || (bytes > 0 && !src))
        return false;
    if (!m_bHeaderBlockFlag && m_HeaderBlockSize > 0)
    {
        // Reserve the header block ahead of the payload.
        if (std::fwrite(m_pHeaderBlock, 1, static_cast<size_t>(m_HeaderBlockSize), m_pFile) !=
            static_cast<size_t>(m_HeaderBlockSize))
            return false;
    }
    const size_t put = bytes > 0 ? std::fwrite(src, 1, static_cast<size_t>(bytes), m_pFile) : 0;
    RecordTransfer(src, static_cast<int64_t>(put), bytes);
    return put == static_cast<size_t>(bytes);
}

bool CFileIOStream::Seek(int offset, int origin)
{
    if (!m_pFile)
        return false;
    int result;
    switch (origin)
    {
    case kSeekCurrent:
        result = std::fseek(m_pFile, offset, SEEK_CUR);
        break;
    case kSeekStart:
        // The offset counts from the payload: with a 16-byte header, offset 0 goes to byte 16. The
        // other origins use the offset unchanged.
        result = std::fseek(m_pFile, long(offset) + m_HeaderBlockSize, SEEK_SET);
        break;
    case kSeekEnd:
        result = std::fseek(m_pFile, offset, SEEK_END);
        break;
    default:
        return false;
    }
    m_Position = Tell();
    return result == 0;
}

int CFileIOStream::Tell()
{
    if (!m_pFile)
        return 0;
    return static_cast<int>(std::ftell(m_pFile) - m_HeaderBlockSize);
}

int CFileIOStream::GetSize()
{
    if (!m_pFile)
        return 0;
    const long previous = std::ftell(m_pFile);
    if (previous < 0 || std::fseek(m_pFile, 0, SEEK_END) != 0)
        return 0;
    const long size = std::ftell(m_pFile);
    std::fseek(m_pFile, previous, SEEK_SET);
    return size < 0 ? 0 : static_cast<int>(size);
}

int64_t CFileIOStream::GetRemainingBytes()
{
    if (!m_pFile || m_bWrite)
        return -1;
    const long position = std::ftell(m_pFile);
    if (position < 0)
        return -1;
    // A header not yet passed is left out: 100 bytes with a 16-byte header give 84 from position 0
    // and 60 from position 40. Past the end gives 0.
    return std::max<int64_t>(int64_t(GetSize()) - std::max<int64_t>(position, m_HeaderBlockSize),
                             0);
}
