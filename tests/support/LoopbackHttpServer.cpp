/*
 * Serves canned answers to real socket clients from one background thread, while the test changes
 * the routes and reads the request log from its own thread. The constructor binds the socket and
 * starts the thread; Run accepts a client, and Answer reads its request head, looks up the path
 * and sends the reply. Routes, request log and last agent are shared under one mutex, and an
 * atomic flag ends the loops. Waits on sockets are cut into 20 ms polls so that the flag is
 * noticed soon.
 */
#include "tests/support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace testing_support
{
namespace
{

// Loops because send may take only part of the bytes. False means the connection failed, and some
// bytes may already have gone out.
bool SendAll(int socket, const char* bytes, size_t count)
{
    while (count > 0)
    {
        // MSG_NOSIGNAL turns a write to a client that hung up into an error return; without it
        // SIGPIPE would by default end the whole test process.
        const ssize_t sent = send(socket, bytes, count, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes += sent;
        count -= size_t(sent);
    }
    return true;
}

const char* Reason(int status)
{
    switch (status)
    {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer()
{
    m_Listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_Listen < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname then reads the choice back into
    // address.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (bind(m_Listen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(m_Listen, 8) != 0 ||
        getsockname(m_Listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        // Leaves the port at 0 and starts no thread, so the destructor finds nothing to join or
        // close.
        close(m_Listen);
        m_Listen = -1;
        return;
    }
    m_Port = ntohs(address.sin_port);
    m_Thread = std::thread([this] { Run(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The flag goes up first, or the join would never return; the socket is closed only after the
    // thread has stopped polling it.
    m_Stop = true;
    if (m_Thread.joinable())
        m_Thread.join();
    if (m_Listen >= 0)
        close(m_Listen);
}

std::string LoopbackHttpServer::Address() const
{
    return "http://127.0.0.1:" + std::to_string(m_Port);
}

void LoopbackHttpServer::Serve(const std::string& path, Response response)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Routes[path] = std::move(response);
}

void LoopbackHttpServer::Serve(const std::string& path, const std::string& body)
{
    Response response;
    response.body = body;
    Serve(path, std::move(response));
}

void LoopbackHttpServer::Remove(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Routes.erase(path);
}

std::vector<std::string> LoopbackHttpServer::Requests() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Requests;
}

size_t LoopbackHttpServer::RequestCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Requests.size();
}

std::string LoopbackHttpServer::LastAgent() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_LastAgent;
}

void LoopbackHttpServer::Run()
{
    while (!m_Stop)
    {
        pollfd waiting{m_Listen, POLLIN, 0};
        if (poll(&waiting, 1, 20) <= 0)
            continue;
        const int client = accept4(m_Listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        Answer(client);
        close(client);
    }
}

void LoopbackHttpServer::Answer(int client)
{
    // The request head, up to its blank line.
    std::string head;
    // A client that connects but never completes its head is dropped after five seconds, so it
    // can't hold up the clients waiting behind it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536)
    {
        if (m_Stop || std::chrono::steady_clock::now() > deadline)
            return;
        pollfd waiting{client, POLLIN, 0};
        if (poll(&waiting, 1, 20) <= 0)
            continue;
        char buffer[4096];
        const ssize_t count = recv(client, buffer, sizeof(buffer), 0);
        if (count <= 0)
            return;
        head.append(buffer, size_t(count));
    }
    const size_t firstSpace = head.find(' ');
    const size_t secondSpace = head.find(' ', firstSpace + 1);
    if (firstSpace == std::string::npos || secondSpace == std::string::npos)
        return;
    const std::string path = head.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    std::string agent;
    const size_t agentAt = head.find("User-Agent: ");
    // 12 is the length of "User-Agent: ". The match is case-sensitive, and without the header the
    // agent stays empty.
    if (agentAt != std::string::npos)
        agent = head.substr(agentAt + 12, head.find("\r\n", agentAt) - agentAt - 12);

    Response response;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Logged before the lookup and the reply, so paths answered with 404 or cut short count
        // too.
        m_Requests.push_back(path);
        m_LastAgent = agent;
        auto found = m_Routes.find(path);
        // Copied, so that the lock is free during a slow send and Serve or Remove can change the
        // table meanwhile.
        if (found != m_Routes.end())
            response = found->second;
        else
        {
            response.status = 404;
            response.body = "not found";
        }
    }
    std::string reply = "HTTP/1.0 " + std::to_string(response.status) + " " +
                        Reason(response.status) + "\r\nConnection: close\r\n";
    // States the full body size even when cutAfter shortens what is sent, which lets a test show
    // its client a broken download.
    if (response.sendLength)
        reply += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    reply += "\r\n";
    if (!SendAll(client, reply.data(), reply.size()))
        return;
    size_t toSend = response.body.size();
    if (response.cutAfter >= 0)
        toSend = std::min(toSend, size_t(response.cutAfter));
    // At least 1, since a block size of 0 would never advance the loop. With 2500 bytes and blocks
    // of 1024 the sends are 1024, 1024 and 452, each followed by the delay.
    const size_t block = std::max<size_t>(1, response.blockSize);
    for (size_t at = 0; at < toSend && !m_Stop; at += block)
    {
        if (!SendAll(client, response.body.data() + at, std::min(block, toSend - at)))
            return;
        if (response.delayPerBlockMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(response.delayPerBlockMs));
    }
}

} // namespace testing_support
