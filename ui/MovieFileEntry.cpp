/*
 * Reads one file whole into an aligned memory block on its own thread. The constructor opens the
 * file, sizes the block and starts the reader; PollRead or WaitRead later ends the read through
 * FinishRead, which keeps or drops the data. An open m_File marks a read whose result has not been
 * taken yet.
 */
#include "ui/MovieFileEntry.h"

#include "platform/DebugPrint.h"
#include "platform/Files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CMovieFileEntry::CMovieFileEntry(const char* path) : m_Path(path ? path : "")
{
    std::string resolved;
    platform::ResolvePath(m_Path.c_str(), resolved);
    m_File = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_File < 0)
        return;
    struct stat info = {};
    // The upper limit keeps m_Size plus the alignment slack within 32 bits.
    if (::fstat(m_File, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        uint64_t(info.st_size) > UINT32_MAX - kAlignment)
    {
        CloseRead();
        return;
    }
    m_Size = uint32_t(info.st_size);
    m_pRawBlock = std::malloc(size_t(m_Size) + kAlignment - 1);
    if (!m_pRawBlock)
    {
        CloseRead();
        m_Size = 0;
        return;
    }
    // Rounds up to the next multiple of 64: a block at 0x1010 gives 0x1040. The 63 spare bytes
    // cover the shift, and m_pRawBlock stays the pointer to free.
    m_pData = reinterpret_cast<uint8_t*>(
        (reinterpret_cast<uintptr_t>(m_pRawBlock) + kAlignment - 1) & ~(kAlignment - 1));
    // Started last, because the thread uses m_File, m_pData and m_Size.
    m_Reader = std::thread([this] { ReadWhole(); });
}

CMovieFileEntry::~CMovieFileEntry()
{
    CloseRead();
    DiscardData();
}

void CMovieFileEntry::ReadWhole()
{
    uint64_t done = 0;
    int error = 0;
    while (done < m_Size)
    {
        // pread may return less than was asked for, so the loop goes on from done.
        const ssize_t got = ::pread(m_File, m_pData + done, size_t(m_Size - done), off_t(done));
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        if (got == 0)
            break; // the end of the file came first
        done += uint64_t(got);
    }
    m_BytesRead = done;
    m_ReadError = error;
    // Release order makes both results visible to a PollRead that sees the flag set.
    m_bReadDone.store(true, std::memory_order_release);
}

void CMovieFileEntry::FinishRead()
{
    if (m_Reader.joinable())
        m_Reader.join();
    if (m_File >= 0)
    {
        ::close(m_File);
        m_File = -1;
    }
    if (m_ReadError != 0)
    {
        DebugPrintf("Random error %d in reading a file.\n", m_ReadError);
        DiscardData();
    }
    else if (m_BytesRead < m_Size)
    {
        DebugPrintf("Tried to read %d bytes, ran into an EOF after %d bytes.\n", int(m_Size),
                    int(m_BytesRead));
        DiscardData();
    }
}

bool CMovieFileEntry::PollRead()
{
    if (m_File < 0)
        return m_pData != nullptr;
    if (!m_bReadDone.load(std::memory_order_acquire))
        return false;
    FinishRead();
    return m_pData != nullptr;
}

void CMovieFileEntry::WaitRead()
{
    if (m_File >= 0)
        FinishRead();
}

void CMovieFileEntry::CloseRead()
{
    // A read still running writes into the block: it ends before the block
    // may go.
    if (m_Reader.joinable())
        m_Reader.join();
    if (m_File >= 0)
    {
        ::close(m_File);
        m_File = -1;
    }
}

void CMovieFileEntry::DiscardData()
{
    std::free(m_pRawBlock);
    m_pRawBlock = nullptr;
    m_pData = nullptr;
}

void CMovieFileEntry::Release()
{
    // A new entry starts at zero, so a Release without an AddRef deletes it too.
    if (m_RefCount > 0)
        --m_RefCount;
    if (m_RefCount == 0)
        delete this;
}
