#include "tests/support/ScreenText.h"
#include "platform/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace testing_support
{
namespace
{
// Tesseract along PATH; empty when it is not installed.
std::string FindTesseract()
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path && *path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':'))
    {
        if (folder.empty())
            continue;
        const std::string candidate = folder + "/tesseract";
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::string();
}

std::string ReadWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lower case without blanks: the reader's line breaks and spacing are no
// part of what a word says.
std::string Squeezed(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            out += char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
} // namespace

namespace
{
// Writes the picture as a binary PPM (which Tesseract reads without an
// image library of ours), enlarged scale times; with inkOnly, the
// near-white pixels (the game's words) dark on a light ground instead.
bool WritePicture(const std::filesystem::path& path, uint32_t width, uint32_t height,
                  const std::vector<uint32_t>& rgb, int scale, bool inkOnly)
{
    const uint32_t w = width * uint32_t(scale);
    const uint32_t h = height * uint32_t(scale);
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << w << " " << h << "\n255\n";
    std::vector<char> row(size_t(w) * 3);
    for (uint32_t y = 0; y < h; ++y)
    {
        const uint32_t* source = rgb.data() + size_t(y / uint32_t(scale)) * width;
        for (uint32_t x = 0; x < w; ++x)
        {
            uint32_t c = source[x / uint32_t(scale)];
            if (inkOnly)
            {
                const uint32_t least = std::min({c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF});
                c = least > 200 ? 0x000000u : 0xFFFFFFu;
            }
            row[size_t(x) * 3] = char(c >> 16 & 0xFF);
            row[size_t(x) * 3 + 1] = char(c >> 8 & 0xFF);
            row[size_t(x) * 3 + 2] = char(c & 0xFF);
        }
        out.write(row.data(), std::streamsize(row.size()));
    }
    return bool(out);
}

// Runs Tesseract over one picture; its text, or false with the reason.
bool RunTesseract(const std::string& tesseract, const std::filesystem::path& picture,
                  std::string& text, std::string& error)
{
    const std::filesystem::path base = picture.parent_path() / picture.stem();
    const std::filesystem::path log = base.string() + ".log";
    std::filesystem::remove(base.string() + ".txt");
    // Sparse text: a game screen's words stand in scattered blocks, not in
    // the columns of a page. One thread: tests run side by side, and the
    // reader's own threads only fight over the cores then.
    std::vector<std::string> args = {tesseract, picture.string(), base.string(), "--psm", "11"};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = {"OMP_THREAD_LIMIT=1"};
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "OMP_THREAD_LIMIT=", 17) != 0)
            environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t id = 0;
    const int started =
        ::posix_spawn(&id, tesseract.c_str(), &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
    {
        error = "tesseract could not be started: " + std::string(std::strerror(started));
        return false;
    }
    int exitCode = -1;
    if (!platform::WaitForProcess(id, 120000, &exitCode))
    {
        ::kill(id, SIGKILL);
        platform::WaitForProcess(id, 5000, &exitCode);
        error = "tesseract did not finish reading " + picture.string();
        return false;
    }
    if (exitCode != 0)
    {
        error = "tesseract failed (exit " + std::to_string(exitCode) + "): " + ReadWhole(log);
        return false;
    }
    text = ReadWhole(base.string() + ".txt");
    return true;
}
} // namespace

CScreenText ReadScreenText(uint32_t width, uint32_t height, const std::vector<uint32_t>& rgb,
                           int scale, const std::filesystem::path& folder)
{
    CScreenText result;
    const std::string tesseract = FindTesseract();
    if (tesseract.empty())
    {
        result.error = "tesseract is not installed: install Debian's tesseract-ocr and "
                       "tesseract-ocr-eng (tools/install-deps does)";
        return result;
    }
    if (width == 0 || height == 0 || rgb.size() < size_t(width) * height || scale < 1)
    {
        result.error = "no picture to read";
        return result;
    }
    // The picture as shown, then its white ink alone: the reader takes
    // light letters on coloured panels better that way.
    for (const bool inkOnly : {false, true})
    {
        const std::filesystem::path picture = folder / (inkOnly ? "ink.ppm" : "screen.ppm");
        if (!WritePicture(picture, width, height, rgb, scale, inkOnly))
        {
            result.error = "could not write " + picture.string();
            return result;
        }
        std::string text;
        if (!RunTesseract(tesseract, picture, text, result.error))
            return result;
        result.text += text;
    }
    result.ok = true;
    return result;
}

bool ShowsWords(const std::string& text, const std::vector<std::string>& words,
                std::vector<std::string>* missing)
{
    const std::string squeezed = Squeezed(text);
    bool all = true;
    for (const std::string& word : words)
        if (squeezed.find(Squeezed(word)) == std::string::npos)
        {
            all = false;
            if (missing)
                missing->push_back(word);
        }
    return all;
}

} // namespace testing_support
