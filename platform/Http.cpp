/*
 * Performs one blocking HTTP GET through libcurl and sorts its outcome into a result code. HttpGet
 * keeps a Transfer on its stack and shares it with Write and Progress, which libcurl calls from
 * inside curl_easy_perform. Write has SeeHeaders judge the answer before it passes on body bytes,
 * and Progress watches for a cancel. Whichever of them ends the transfer records the reason and
 * sets `stop`, which HttpGet tests before it looks at libcurl's own code. Each call has its own
 * handle, so calls share no transfer state.
 */
#include "platform/Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace platform
{
namespace
{

// Borrows HttpGet's arguments and locals, so it is valid only during that call and frees nothing.
// Code that sets `stop` must also set result->code.
struct Transfer
{
    const HttpOptions* options = nullptr;
    const HttpHeaderFunction* onHeaders = nullptr;
    const HttpBlockFunction* onBlock = nullptr;
    size_t blockSize = 1024;
    CURL* curl = nullptr;
    HttpResult* result = nullptr;
    bool headersSeen = false;
    bool stop = false; // the reason is already in result->code
};

bool Cancelled(const Transfer& transfer)
{
    // Without a flag the transfer cannot be cancelled.
    return transfer.options->cancel && transfer.options->cancel->load();
}

// Runs once per transfer, when the answer's status line and headers are in.
bool SeeHeaders(Transfer& transfer)
{
    // Write asks again for each piece of data; later calls repeat the first verdict, so onHeaders
    // runs at most once.
    if (transfer.headersSeen)
        return !transfer.stop;
    transfer.headersSeen = true;
    HttpResult& result = *transfer.result;
    curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_off_t length = -1;
    if (curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        length = -1;
    result.contentLength = length >= 0 ? int64_t(length) : -1;
    // Only a 2xx answer carries the content asked for: the body of a
    // redirect (not followed) or of an error is never delivered.
    if (result.status < 200 || result.status >= 300)
    {
        result.code = HttpResult::Code::Status;
        transfer.stop = true;
        return false;
    }
    const int64_t limit = transfer.options->maxBytes;
    // A length equal to the limit passes. An unknown length (-1) passes too, and is left to the
    // running count in Write.
    if (limit > 0 && result.contentLength > limit)
    {
        result.code = HttpResult::Code::TooLarge;
        transfer.stop = true;
        return false;
    }
    if (*transfer.onHeaders && !(*transfer.onHeaders)(result.status, result.contentLength))
    {
        result.code = HttpResult::Code::Stopped;
        transfer.stop = true;
        return false;
    }
    return true;
}

// Any return value other than the full byte count makes libcurl abort the transfer.
size_t Write(char* data, size_t size, size_t count, void* user)
{
    Transfer& transfer = *static_cast<Transfer*>(user);
    const size_t total = size * count;
    if (!SeeHeaders(transfer))
        return CURL_WRITEFUNC_ERROR;
    HttpResult& result = *transfer.result;
    // Handed on in blocks of the caller's size, with the cancel flag polled
    // before each, so that a cancel stops the transfer within one block.
    for (size_t at = 0; at < total;)
    {
        if (Cancelled(transfer))
        {
            result.code = HttpResult::Code::Cancelled;
            transfer.stop = true;
            return CURL_WRITEFUNC_ERROR;
        }
        // Blocks do not span calls, so the last one of a call may be short: 2500 bytes at a block
        // size of 1024 go out as 1024, 1024 and 452.
        const size_t block = std::min(transfer.blockSize, total - at);
        const int64_t limit = transfer.options->maxBytes;
        // Tested before delivery, so the caller never receives more than maxBytes. The crossing
        // block is dropped whole: with a limit of 1500, a second block of 1024 is refused and
        // received stays 1024.
        if (limit > 0 && result.received + int64_t(block) > limit)
        {
            result.code = HttpResult::Code::TooLarge;
            transfer.stop = true;
            return CURL_WRITEFUNC_ERROR;
        }
        // Counted before the callback runs, so a block that onBlock rejects is still included in
        // received.
        result.received += int64_t(block);
        if (*transfer.onBlock &&
            !(*transfer.onBlock)(reinterpret_cast<const uint8_t*>(data) + at, block))
        {
            result.code = HttpResult::Code::Stopped;
            transfer.stop = true;
            return CURL_WRITEFUNC_ERROR;
        }
        at += block;
    }
    return total;
}

// libcurl also calls this while no data moves, so a cancel is noticed during connecting or a
// stall, when Write is not running. A nonzero return aborts the transfer.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    Transfer& transfer = *static_cast<Transfer*>(user);
    if (Cancelled(transfer))
    {
        // A reason recorded earlier is kept.
        if (!transfer.stop)
            transfer.result->code = HttpResult::Code::Cancelled;
        transfer.stop = true;
        return 1;
    }
    return 0;
}

bool HasScheme(const std::string& url, const char* scheme)
{
    const size_t length = std::char_traits<char>::length(scheme);
    if (url.size() < length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (char(std::tolower(static_cast<unsigned char>(url[i]))) != scheme[i])
            return false;
    return true;
}

} // namespace

HttpResult HttpGet(const std::string& url, const HttpOptions& options,
                   const HttpHeaderFunction& onHeaders, const HttpBlockFunction& onBlock,
                   size_t blockSize)
{
    static std::once_flag s_Init;
    // Global setup must come before any handle is made; call_once makes simultaneous first callers
    // wait for it.
    std::call_once(s_Init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    HttpResult result;
    // The result starts out as Refused, so the two early returns only add their text.
    if (!HasScheme(url, "http://") && !HasScheme(url, "https://"))
    {
        result.errorText = "only http:// and https:// addresses are fetched";
        return result;
    }
    CURL* curl = curl_easy_init();
    if (!curl)
    {
        result.errorText = "libcurl could not start a transfer";
        return result;
    }
    Transfer transfer;
    transfer.options = &options;
    transfer.onHeaders = &onHeaders;
    transfer.onBlock = &onBlock;
    // A block size of 0 would keep the loop in Write from ever advancing.
    transfer.blockSize = std::max<size_t>(1, blockSize);
    transfer.curl = curl;
    transfer.result = &result;

    // Must live as long as the handle uses it. Starting empty lets the end of the function tell
    // whether libcurl wrote a message.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Only the two schemes, also after anything the server says.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // "*" matches every host, which also overrides proxies named in the environment.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, options.agent ? options.agent : "");
    // Keeps libcurl from using signals for time-outs, which matters when several threads make
    // transfers.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(options.connectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // libcurl takes whole seconds, so the time is rounded up: 1500 ms becomes 2. The minimum is 1
    // because 0 would turn the check off.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                     long(std::max<uint32_t>(1, (options.stallTimeoutMs + 999) / 1000)));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, long(std::max<size_t>(1024, transfer.blockSize)));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // Progress is not called unless this is switched off.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    // Content is taken as sent: no transfer decoding that could hide the
    // real length.
    curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);

    const CURLcode code = curl_easy_perform(curl);
    // Tested first because a stop made by a callback also reaches here as a libcurl error, which
    // would otherwise replace the real reason.
    if (transfer.stop)
    {
        // The reason is already set.
    }
    else if (code == CURLE_OK)
    {
        // An empty body calls no write: the headers are seen here.
        if (SeeHeaders(transfer))
        {
            // 480 bytes received of an announced 500 is a Read failure; without an announced
            // length, the clean end of the transfer is enough.
            if (result.contentLength >= 0 && result.received != result.contentLength)
                result.code = HttpResult::Code::Read;
            else
                result.code = HttpResult::Code::Ok;
        }
    }
    else
    {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // Connect means nothing was heard from the server. The status is fetched afresh because a
        // transfer can break after the status line but before Write first runs.
        if (status == 0 && result.received == 0 && !transfer.headersSeen)
            result.code = HttpResult::Code::Connect;
        else
        {
            result.status = status;
            result.code = HttpResult::Code::Read;
        }
        result.errorText = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
    }
    curl_easy_cleanup(curl);
    return result;
}

std::string UrlEncodePathPart(const std::string& part)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned bytes keep both table indexes within 0 to 15. A '/' (0x2F) becomes "%2F", so a part
    // cannot add path levels, and UTF-8 characters are encoded byte by byte.
    for (unsigned char c : part)
    {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
            out += char(c);
        else
        {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

} // namespace platform
