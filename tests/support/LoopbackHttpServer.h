#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support
{

// A small HTTP/1.0 server on 127.0.0.1 for tests of code that downloads:
// it answers GET requests from a table of paths, one connection at a time,
// closing each after its answer. Paths not in the table get 404.
class LoopbackHttpServer
{
public:
    struct Response
    {
        int status = 200;
        std::string body;
        bool sendLength = true; // a Content-Length header
        // Sends only this many body bytes, then closes (-1: all).
        int64_t cutAfter = -1;
        // Waits this long after each block of blockSize bytes.
        uint32_t delayPerBlockMs = 0;
        size_t blockSize = 1024;
    };

    LoopbackHttpServer(); // listens on a free port; Port() is 0 when that failed
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int Port() const { return m_Port; }
    // "http://127.0.0.1:<port>"
    std::string Address() const;

    // path is the request path as sent ("/updates/version.bin").
    void Serve(const std::string& path, Response response);
    void Serve(const std::string& path, const std::string& body);
    void Remove(const std::string& path);

    // Every request path received, in order.
    std::vector<std::string> Requests() const;
    size_t RequestCount() const;
    // The User-Agent of the last request.
    std::string LastAgent() const;

private:
    void Run();
    void Answer(int socket);

    int m_Listen = -1;
    int m_Port = 0;
    std::atomic<bool> m_Stop{false};
    mutable std::mutex m_Mutex;
    std::map<std::string, Response> m_Routes;
    std::vector<std::string> m_Requests;
    std::string m_LastAgent;
    std::thread m_Thread;
};

} // namespace testing_support
