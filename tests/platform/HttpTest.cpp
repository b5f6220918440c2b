// GET over libcurl against a loopback server the test starts.
// ctest-labels: threads

#include "platform/Http.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TlsTestServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

using platform::HttpGet;
using platform::HttpOptions;
using platform::HttpResult;
using testing_support::LoopbackHttpServer;

namespace
{

// What one request delivered: the blocks joined into body, with their number and largest size kept
// to show how the transfer was cut up.
struct Fetched
{
    HttpResult result;
    std::string body;
    int blocks = 0;
    size_t largestBlock = 0;
};

// Runs a request with a block size of 1024 and gathers what arrives. The callback accepts every
// block, so an early end comes from HttpGet or the server and not from here.
Fetched Fetch(const std::string& url, const HttpOptions& options = {})
{
    Fetched out;
    out.result = HttpGet(
        url, options, nullptr,
        [&](const uint8_t* bytes, size_t count)
        {
            out.body.append(reinterpret_cast<const char*>(bytes), count);
            ++out.blocks;
            out.largestBlock = std::max(out.largestBlock, count);
            return true;
        },
        1024);
    return out;
}

// Steps through the alphabet by 7, giving a, h, o, v, c and so on, and repeats after 26 bytes.
// Since 1024 is not a multiple of 26, the second full block starts with s instead of a, so lost or
// swapped blocks show up in a comparison.
std::string Pattern(size_t size)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = char('a' + i * 7 % 26);
    return text;
}

} // namespace

TEST(HttpGet, DeliversTheBodyInBlocksWithStatusAndLength)
{
    LoopbackHttpServer server;
    ASSERT_NE(server.Port(), 0);
    const std::string body = Pattern(5000);
    // The page is registered under its encoded name, so the request finds it only if
    // UrlEncodePathPart turns the space into %20.
    server.Serve("/files/a%20b.bin", body);

    const Fetched got =
        Fetch(server.Address() + "/files/" + platform::UrlEncodePathPart("a b.bin"));
    EXPECT_EQ(got.result.code, HttpResult::Code::Ok) << got.result.errorText;
    EXPECT_EQ(got.result.status, 200);
    EXPECT_EQ(got.result.contentLength, 5000);
    EXPECT_EQ(got.body, body);
    EXPECT_LE(got.largestBlock, 1024u);
    // Four blocks of 1024 hold only 4096 bytes, so 5000 need at least five; the network may split
    // them further.
    EXPECT_GE(got.blocks, 5);
    EXPECT_EQ(server.LastAgent(), "Ombrel Updater");
}

TEST(HttpGet, EndsOnlyWhenTheTransferEndsCleanly)
{
    LoopbackHttpServer server;
    ASSERT_NE(server.Port(), 0);
    LoopbackHttpServer::Response cut;
    cut.body = Pattern(4000);
    cut.cutAfter = 1500;
    server.Serve("/cut", cut);
    LoopbackHttpServer::Response noLength;
    noLength.body = Pattern(300);
    noLength.sendLength = false;
    server.Serve("/nolength", noLength);
    server.Serve("/empty", std::string());

    const Fetched cutOff = Fetch(server.Address() + "/cut");
    // The reply starts well and breaks off after 1500 of 4000 bytes. That must be an error, or a
    // caller would take the part for the whole file.
    EXPECT_EQ(cutOff.result.code, HttpResult::Code::Read);
    const Fetched missing = Fetch(server.Address() + "/absent");
    EXPECT_EQ(missing.result.code, HttpResult::Code::Status);
    EXPECT_EQ(missing.result.status, 404);
    EXPECT_TRUE(missing.body.empty()) << "an error page is not handed on as content";
    // A redirect is not followed, and its body is not the content either.
    LoopbackHttpServer::Response moved;
    moved.status = 302;
    moved.body = "the redirect's own page";
    server.Serve("/moved", moved);
    const Fetched redirect = Fetch(server.Address() + "/moved");
    EXPECT_EQ(redirect.result.code, HttpResult::Code::Status);
    EXPECT_EQ(redirect.result.status, 302);
    EXPECT_TRUE(redirect.body.empty());
    const Fetched open = Fetch(server.Address() + "/nolength");
    EXPECT_EQ(open.result.code, HttpResult::Code::Ok);
    // -1 stands for a length the server did not state, as opposed to the 0 of an empty page below.
    // Here the end of the connection is what ends the body.
    EXPECT_EQ(open.result.contentLength, -1);
    EXPECT_EQ(open.body.size(), 300u);
    const Fetched empty = Fetch(server.Address() + "/empty");
    EXPECT_EQ(empty.result.code, HttpResult::Code::Ok);
    EXPECT_EQ(empty.result.contentLength, 0);
}

TEST(HttpGet, RefusesBodiesPastTheLimitWithOrWithoutALength)
{
    LoopbackHttpServer server;
    ASSERT_NE(server.Port(), 0);
    server.Serve("/big", Pattern(10000));
    LoopbackHttpServer::Response noLength;
    noLength.body = Pattern(10000);
    noLength.sendLength = false;
    server.Serve("/bignolength", noLength);

    HttpOptions options;
    options.maxBytes = 4096;
    const Fetched stated = Fetch(server.Address() + "/big", options);
    EXPECT_EQ(stated.result.code, HttpResult::Code::TooLarge);
    EXPECT_TRUE(stated.body.empty()) << "a stated length past the limit delivers nothing";
    const Fetched streamed = Fetch(server.Address() + "/bignolength", options);
    EXPECT_EQ(streamed.result.code, HttpResult::Code::TooLarge);
    // Without a stated length the limit shows only while blocks arrive, so up to 4096 bytes may
    // have been handed on before the failure. A caller has to discard them.
    EXPECT_LE(streamed.body.size(), 4096u);
}

TEST(HttpGet, RefusesOtherSchemesAndReportsNoConnection)
{
    // libcurl can itself handle file and ftp addresses and guesses a scheme when none is given, so
    // the refusal has to come from HttpGet. Refused, unlike Connect, tells that the address itself
    // was turned down.
    for (const char* url :
         {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "", "127.0.0.1/x"})
    {
        const Fetched got = Fetch(url);
        EXPECT_EQ(got.result.code, HttpResult::Code::Refused) << url;
    }
    // A port nobody listens on: bind one, learn its number, close it.
    int port = 0;
    {
        // The inner scope destroys the server before the request below, which frees the port while
        // its number is kept.
        LoopbackHttpServer closed;
        port = closed.Port();
    }
    HttpOptions options;
    options.connectTimeoutMs = 2000;
    const Fetched got = Fetch("http://127.0.0.1:" + std::to_string(port) + "/x", options);
    EXPECT_EQ(got.result.code, HttpResult::Code::Connect);
}

TEST(HttpGet, CancelStopsWithinOneBlock)
{
    LoopbackHttpServer server;
    ASSERT_NE(server.Port(), 0);
    LoopbackHttpServer::Response slow;
    slow.body = Pattern(64 * 1024);
    // The delay stretches the transfer, so the cancel falls in the middle of the 64 KiB body and
    // not after its end.
    slow.delayPerBlockMs = 20;
    server.Serve("/slow", slow);

    // The options hold only a pointer to this flag, so it must outlive the call. Being atomic, it
    // could also be set from another thread.
    std::atomic<bool> cancel{false};
    HttpOptions options;
    options.cancel = &cancel;
    std::string body;
    size_t blocksAfterCancel = 0;
    const HttpResult result = HttpGet(
        server.Address() + "/slow", options, nullptr,
        [&](const uint8_t* bytes, size_t count)
        {
            // Tested before this block can set the flag, so the block that cancels is not counted,
            // only those delivered after it.
            if (cancel)
                ++blocksAfterCancel;
            body.append(reinterpret_cast<const char*>(bytes), count);
            if (body.size() >= 3000)
                cancel = true;
            // Still true after cancelling, so that the stop comes from the flag and not from the
            // callback's answer.
            return true;
        },
        1024);
    EXPECT_EQ(result.code, HttpResult::Code::Cancelled);
    EXPECT_EQ(blocksAfterCancel, 0u);
    // The body is below 3000 bytes before the cancelling block and that block adds at most 1024,
    // so it ends at 4023 or less.
    EXPECT_LT(body.size(), 5000u);
}

TEST(HttpGet, HttpsVerifiesTheServerAgainstTheGivenAuthority)
{
    testing_support::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "root");
    {
        // The scope closes the file, so its text is written out before a server reads it.
        std::ofstream file(dir.Path() / "root" / "hello.txt");
        file << "secure hello";
    }
    testing_support::TlsTestServer signedServer(dir.Path() / "root", dir.Path() / "ca", false);
    // A machine that cannot run the TLS server skips the test. Once the first server runs, the
    // second is expected to run too, so its failure counts as an error.
    if (!signedServer.IsRunning())
        GTEST_SKIP() << signedServer.Problem();
    // Serves the same folder as the first server, so the two differ in their certificates and not
    // in their content.
    testing_support::TlsTestServer selfSigned(dir.Path() / "root", dir.Path() / "self", true);
    ASSERT_TRUE(selfSigned.IsRunning()) << selfSigned.Problem();

    HttpOptions options;
    options.caFile = signedServer.CaFile();
    const Fetched got = Fetch(signedServer.Address() + "/hello.txt", options);
    EXPECT_EQ(got.result.code, HttpResult::Code::Ok) << got.result.errorText;
    EXPECT_EQ(got.body, "secure hello");

    // The same authority does not vouch for a self-signed server, and the
    // system's authorities vouch for neither.
    const Fetched self = Fetch(selfSigned.Address() + "/hello.txt", options);
    // A rejected certificate is reported like a failed connection. The TLS handshake comes before
    // the request, so no content can have arrived.
    EXPECT_EQ(self.result.code, HttpResult::Code::Connect);
    EXPECT_TRUE(self.body.empty());
    const Fetched noAuthority = Fetch(signedServer.Address() + "/hello.txt");
    EXPECT_EQ(noAuthority.result.code, HttpResult::Code::Connect);
}
