#pragma once

#include <filesystem>
#include <string>

namespace testing_support
{

// An https:// server on 127.0.0.1 for tests of certificate checks: Python's
// http.server serving a folder, with a certificate made by the openssl tool
// in the test's own folder, either signed by a certificate authority of the
// test's own (CaFile()) or self-signed.
class TlsTestServer
{
public:
    // Serves root; work holds the keys and certificates.
    TlsTestServer(const std::filesystem::path& root, const std::filesystem::path& work,
                  bool selfSigned);
    ~TlsTestServer(); // stops the server
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    // False when python3 or openssl is missing or the server did not start;
    // Problem() says why.
    bool IsRunning() const { return m_Port != 0; }
    const std::string& Problem() const { return m_Problem; }
    int Port() const { return m_Port; }
    std::string Address() const { return "https://127.0.0.1:" + std::to_string(m_Port); }
    // The authority that signed the server's certificate (empty when
    // self-signed).
    const std::string& CaFile() const { return m_CaFile; }

    // A program found along PATH; empty when there is none.
    static std::string FindProgram(const char* name);

private:
    int m_Pid = 0;
    int m_Port = 0;
    std::string m_CaFile;
    std::string m_Problem;
};

} // namespace testing_support
