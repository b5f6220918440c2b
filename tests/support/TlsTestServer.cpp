#include "tests/support/TlsTestServer.h"

#include "platform/Process.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace testing_support
{
namespace
{

// Port 0 lets the system pick a free port, which the script reports through port_file. It writes a
// .tmp file and renames it, so the polling constructor finds either no file or the whole number.
const char kServerScript[] = R"(import functools, http.server, os, ssl, sys
root, cert, key, port_file = sys.argv[1:5]
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=root)
server = http.server.HTTPServer(('127.0.0.1', 0), handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(port_file + '.tmp', 'w') as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + '.tmp', port_file)
server.serve_forever()
)";

// True only if the program started, ended within the wait and returned 0.
bool Run(const std::string& program, const std::vector<std::string>& args, const std::string& log)
{
    platform::ProcessId id = 0;
    if (!platform::StartProcess(program, args, &id, log.c_str()))
        return false;
    int code = -1;
    return platform::WaitForProcess(id, 60000, &code) && code == 0;
}

} // namespace

// Takes the first executable match in PATH order, skipping empty entries; an empty result means
// none was found.
std::string TlsTestServer::FindProgram(const char* name)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':'))
    {
        const std::string candidate = folder + "/" + name;
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::string();
}

TlsTestServer::TlsTestServer(const std::filesystem::path& root, const std::filesystem::path& work,
                             bool selfSigned)
{
    const std::string python = FindProgram("python3");
    const std::string openssl = FindProgram("openssl");
    if (python.empty() || openssl.empty())
    {
        m_Problem = "python3 or openssl is not installed";
        return;
    }
    std::filesystem::create_directories(work);
    const std::string w = work.string() + "/";
    const std::string log = w + "openssl.log";
    {
        // Signing a request does not carry extensions over by itself, so the address that clients
        // check is supplied through this file.
        std::ofstream ext(w + "server.ext");
        ext << "subjectAltName=IP:127.0.0.1\n";
    }
    // Either server.pem signs itself, or a new CA signs it. The CA steps are chained with &&
    // because signing needs the CA's files and the request.
    bool made;
    if (selfSigned)
        made = Run(openssl,
                   {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", w + "server.key",
                    "-out", w + "server.pem", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                    "subjectAltName=IP:127.0.0.1"},
                   log);
    else
        made = Run(openssl,
                   {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", w + "ca.key",
                    "-out", w + "ca.pem", "-days", "2", "-subj", "/CN=Tessaro Test CA"},
                   log) &&
               Run(openssl,
                   {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", w + "server.key", "-out",
                    w + "server.csr", "-subj", "/CN=127.0.0.1"},
                   log) &&
               Run(openssl,
                   {"x509", "-req", "-in", w + "server.csr", "-CA", w + "ca.pem", "-CAkey",
                    w + "ca.key", "-CAcreateserial", "-out", w + "server.pem", "-days", "2",
                    "-extfile", w + "server.ext"},
                   log);
    if (!made)
    {
        m_Problem = "openssl could not make the certificates (see " + log + ")";
        return;
    }
    // Without a CA, m_CaFile is left alone, so a test can see the certificate refused.
    if (!selfSigned)
        m_CaFile = w + "ca.pem";
    {
        std::ofstream script(w + "server.py");
        script << kServerScript;
    }
    const std::string portFile = w + "port";
    platform::ProcessId id = 0;
    if (!platform::StartProcess(
            python, {w + "server.py", root.string(), w + "server.pem", w + "server.key", portFile},
            &id, (w + "server.log").c_str()))
    {
        m_Problem = "python3 did not start";
        return;
    }
    // Stored before the polling starts, so that after a timeout the destructor still stops the
    // child.
    m_Pid = id;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline)
    {
        std::ifstream port(portFile);
        if (port >> m_Port)
            return;
        int code = 0;
        // A zero wait only polls. A script that has exited will write no port, so the loop ends
        // early, and clearing m_Pid keeps the destructor from signalling a process ID that may
        // have been reused.
        if (platform::WaitForProcess(id, 0, &code))
        {
            m_Pid = 0;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_Port = 0;
    m_Problem = "the https server did not start (see " + w + "server.log)";
}

TlsTestServer::~TlsTestServer()
{
    if (m_Pid > 0)
    {
        ::kill(m_Pid, SIGTERM);
        int code = 0;
        if (!platform::WaitForProcess(m_Pid, 5000, &code))
        {
            ::kill(m_Pid, SIGKILL);
            platform::WaitForProcess(m_Pid, 5000, &code);
        }
    }
}

} // namespace testing_support
