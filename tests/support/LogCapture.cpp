/*
 * Routes the debug print sink into whichever capture was built last. Keep is static, so it finds
 * its object through one shared atomic pointer. Each capture saves the pointer and sink it
 * replaced, so nested captures must be destroyed in reverse order of construction.
 */
#include "tests/support/LogCapture.h"

#include <atomic>
#include <utility>

namespace testing_support
{

namespace
{
std::atomic<LogCapture*> g_pActive{nullptr};
} // namespace

LogCapture::LogCapture()
{
    m_pOuter = g_pActive.exchange(this);
    m_PreviousSink = SetDebugPrintSink(&Keep);
}

LogCapture::~LogCapture()
{
    SetDebugPrintSink(m_PreviousSink);
    g_pActive = m_pOuter;
}

void LogCapture::Keep(const char* text)
{
    if (LogCapture* capture = g_pActive.load())
    {
        std::lock_guard lock(capture->m_Mutex);
        capture->m_Lines.emplace_back(text);
    }
}

std::string LogCapture::Text() const
{
    std::lock_guard lock(m_Mutex);
    std::string text;
    for (const std::string& line : m_Lines)
        text += line;
    return text;
}

std::vector<std::string> LogCapture::Lines() const
{
    std::lock_guard lock(m_Mutex);
    return m_Lines;
}

bool LogCapture::Contains(std::string_view text) const
{
    std::lock_guard lock(m_Mutex);
    for (const std::string& line : m_Lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

std::vector<std::string> LogCapture::Take()
{
    std::lock_guard lock(m_Mutex);
    // Emptied under the lock that Keep takes, so a message printed meanwhile lands in this result
    // or the next, never both.
    return std::exchange(m_Lines, {});
}

void LogCapture::Clear()
{
    std::lock_guard lock(m_Mutex);
    m_Lines.clear();
}

} // namespace testing_support
