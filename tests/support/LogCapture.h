#pragma once

#include "platform/DebugPrint.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support
{

// Keeps the engine's debug log while it lives: installs a sink on
// construction and puts the previous sink back on destruction. Each message
// is kept as printed (one entry per DebugPrintf call, its "\n" included).
// Captures nest; the innermost one receives the log. Messages may come from
// any thread.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything printed, in order.
    std::string Text() const;
    // The messages, one per print.
    std::vector<std::string> Lines() const;
    // Whether one message holds the text.
    bool Contains(std::string_view text) const;
    // The messages so far; the capture starts empty again.
    std::vector<std::string> Take();
    void Clear();

private:
    static void Keep(const char* text);

    mutable std::mutex m_Mutex;
    std::vector<std::string> m_Lines;
    DebugPrintSink m_PreviousSink = nullptr;
    LogCapture* m_pOuter = nullptr;
};

} // namespace testing_support
