#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <string>
#include <thread>

// One movie file read whole into memory by a background read. Reference
// counted: the cache holds one reference and every movie that uses the
// data another; the last Release deletes the entry.
class CMovieFileEntry
{
public:
    // Data blocks start on this boundary.
    static constexpr uintptr_t kAlignment = 64;

    // Opens the file (found as platform::ResolvePath finds it) and starts
    // reading it; without a file, or for an empty one, the entry has no data.
    explicit CMovieFileEntry(const char* path);
    CMovieFileEntry(const CMovieFileEntry&) = delete;
    CMovieFileEntry& operator=(const CMovieFileEntry&) = delete;

    // True when the data is complete; never blocks.
    bool PollRead();
    // Blocks until the read has ended one way or the other.
    void WaitRead();
    // Ends the read (waiting for it) and closes the file.
    void CloseRead();
    void DiscardData();
    void AddRef() { ++m_RefCount; }
    // Drops one reference; the last waits for a running read, then frees
    // the data and deletes the entry.
    void Release();

    const std::string& GetPath() const { return m_Path; }
    const uint8_t* GetData() const { return m_pData; }
    uint32_t GetSize() const { return m_Size; }
    uint32_t GetRefCount() const { return m_RefCount; }
    bool IsReading() const { return m_File >= 0; }

    // The cache's bookkeeping: the entry's node in its recency list.
    std::list<CMovieFileEntry*>::iterator m_Position;
    bool m_bListed = false;

private:
    ~CMovieFileEntry();
    // The background read: the whole file from offset 0.
    void ReadWhole();
    // Takes the result of an ended read: keeps the data when all of it
    // arrived, else logs and discards it.
    void FinishRead();

    std::string m_Path;
    void* m_pRawBlock = nullptr;
    uint8_t* m_pData = nullptr;
    uint32_t m_RefCount = 0;
    uint32_t m_Size = 0;
    int m_File = -1;
    std::thread m_Reader;
    std::atomic<bool> m_bReadDone{false};
    // Written by the reader before it sets m_bReadDone.
    uint64_t m_BytesRead = 0;
    int m_ReadError = 0;
};
