#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform
{

// What a GET answered. `status` is the HTTP status (0 when no answer came);
// `contentLength` is -1 when the server sent none.
struct HttpResult
{
    enum class Code
    {
        Ok,        // the transfer ended cleanly with all of its content
        Refused,   // bad address, or a scheme other than http:// and https://
        Connect,   // no connection, TLS or certificate failure, time-out before an answer
        Status,    // the server answered other than 2xx (the body is not delivered)
        Read,      // the transfer broke off, timed out or came short of its content length
        TooLarge,  // more bytes than the caller's limit, by the content length or on the way
        Cancelled, // the cancel flag was raised
        Stopped,   // the body callback asked to stop
    };
    Code code = Code::Refused;
    long status = 0;
    int64_t contentLength = -1;
    int64_t received = 0;
    std::string errorText;
};

struct HttpOptions
{
    // A user agent sent with every request.
    const char* agent = "Ombrel Updater";
    // Certificate authorities to trust for https:// in place of the
    // system's (tests give their own). Peer and host name verification
    // stay on either way.
    std::string caFile;
    uint32_t connectTimeoutMs = 10000;
    // A transfer that moves fewer than 1 byte per second for this long
    // counts as broken.
    uint32_t stallTimeoutMs = 30000;
    // Refuses a body longer than this (by its content length before any
    // byte is delivered, or once that many bytes have come); 0: no limit.
    int64_t maxBytes = 0;
    // Polled between blocks; when it becomes true the transfer stops.
    const std::atomic<bool>* cancel = nullptr;
};

// Called once the status and headers are known (content length -1 when
// none was sent) and before the first block; false stops the transfer.
using HttpHeaderFunction = std::function<bool(long status, int64_t contentLength)>;
// Receives the body in blocks as it arrives; false stops the transfer.
using HttpBlockFunction = std::function<bool(const uint8_t* bytes, size_t count)>;

// GET over libcurl. Only http:// and https:// are fetched; redirects are
// not followed, no proxy is used (the update server is contacted directly),
// and the body is handed over in blocks of at most blockSize bytes.
HttpResult HttpGet(const std::string& url, const HttpOptions& options,
                   const HttpHeaderFunction& onHeaders, const HttpBlockFunction& onBlock,
                   size_t blockSize = 1024);

// Percent-encodes one path component (everything but unreserved characters).
std::string UrlEncodePathPart(const std::string& part);

} // namespace platform
