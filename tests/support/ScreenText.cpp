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

} // namespace

std::string Squeezed(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            out += char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

namespace
{
// A colour's weakest channel: near 255 only for white and the palest tints,
// the game's ink.
uint32_t Lightness(uint32_t c)
{
    return std::min(std::min(c >> 16 & 0xFF, c >> 8 & 0xFF), c & 0xFF);
}

// Writes the picture as a binary PPM (which Tesseract reads without an
// image library of ours), enlarged scale times; with inkOnly, the
// near-white pixels (the game's words) dark on a light ground instead.
bool WritePicture(const std::filesystem::path& path, uint32_t width, uint32_t height,
                  const std::vector<uint32_t>& rgb, int scale, bool inkOnly)
{
    const uint32_t times = uint32_t(scale);
    const uint32_t w = width * times;
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << w << " " << height * times << "\n255\n";
    // Each row of the picture once, its pixels widened, then written as
    // many times as it is enlarged.
    std::vector<char> row(size_t(w) * 3);
    for (uint32_t y = 0; y < height; ++y)
    {
        const uint32_t* source = rgb.data() + size_t(y) * width;
        char* to = row.data();
        for (uint32_t x = 0; x < width; ++x)
        {
            uint32_t c = source[x];
            if (inkOnly)
                c = Lightness(c) > 200 ? 0x000000u : 0xFFFFFFu;
            for (uint32_t i = 0; i < times; ++i, to += 3)
            {
                to[0] = char(c >> 16 & 0xFF);
                to[1] = char(c >> 8 & 0xFF);
                to[2] = char(c & 0xFF);
            }
        }
        for (uint32_t i = 0; i < times; ++i)
            out.write(row.data(), std::streamsize(row.size()));
    }
    return bool(out);
}

// Runs Tesseract over one picture; its text, or false with the reason.
bool RunTesseract(const std::string& tesseract, const std::filesystem::path& picture,
                  const char* layout, std::string& text, std::string& error,
                  const std::vector<std::string>& options = {})
{
    const std::filesystem::path base = picture.parent_path() / picture.stem();
    const std::filesystem::path log = base.string() + ".log";
    std::filesystem::remove(base.string() + ".txt");
    // One thread: tests run side by side, and the reader's own threads only
    // fight over the cores then.
    std::vector<std::string> args = {tesseract, picture.string(), base.string(), "--psm", layout};
    args.insert(args.end(), options.begin(), options.end());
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
// The reader's program for a picture it can read; empty, with the reason in
// error, when Tesseract is missing or there is no picture.
std::string ReaderFor(uint32_t width, uint32_t height, const std::vector<uint32_t>& rgb, int scale,
                      std::string& error)
{
    const std::string tesseract = FindTesseract();
    if (tesseract.empty())
    {
        error = "tesseract is not installed: install Debian's tesseract-ocr and "
                "tesseract-ocr-eng (tools/install-deps does)";
        return {};
    }
    if (width == 0 || height == 0 || rgb.size() < size_t(width) * height || scale < 1)
    {
        error = "no picture to read";
        return {};
    }
    return tesseract;
}
// A part's letters (1) within its cw x ch pixels: its near-white ink,
// without the light rim round a button's face: a frame round a word makes
// the reader take it for a picture. The part lies inside the picture.
std::vector<uint8_t> PartLetters(uint32_t width, const std::vector<uint32_t>& rgb,
                                 const CScreenPart& part)
{
    const uint32_t cw = uint32_t(part.right - part.left + 1);
    const uint32_t ch = uint32_t(part.bottom - part.top + 1);
    // A pale caption (a button's disabled look) has no near-white ink:
    // its lightest pixels are its letters then.
    std::vector<uint32_t> light(size_t(cw) * ch);
    uint32_t lightest = 0;
    for (uint32_t y = 0; y < ch; ++y)
        for (uint32_t x = 0; x < cw; ++x)
        {
            const uint32_t c =
                rgb[size_t(uint32_t(part.top) + y) * width + uint32_t(part.left) + x];
            light[size_t(y) * cw + x] = Lightness(c);
            lightest = std::max(lightest, light[size_t(y) * cw + x]);
        }
    const uint32_t inkAbove = lightest > 235 ? 200u : lightest * 17 / 20;
    std::vector<uint8_t> ink(size_t(cw) * ch);
    for (size_t i = 0; i < ink.size(); ++i)
        ink[i] = light[i] > inkAbove ? 1 : 0;
    // No letter runs across half the part, a rim's sides do: runs of ink
    // along each row (lines of cw pixels) and each column (lines of ch).
    std::vector<uint8_t> rim(ink.size());
    const auto markLongRuns = [&](uint32_t lines, uint32_t length, auto index)
    {
        for (uint32_t line = 0; line < lines; ++line)
            for (uint32_t at = 0, run = 0; at <= length; ++at)
            {
                if (at < length && ink[index(line, at)])
                {
                    ++run;
                    continue;
                }
                if (run * 2 >= length)
                    for (uint32_t r = at - run; r < at; ++r)
                        rim[index(line, r)] = 1;
                run = 0;
            }
    };
    markLongRuns(ch, cw, [cw](uint32_t y, uint32_t x) { return size_t(y) * cw + x; });
    markLongRuns(cw, ch, [cw](uint32_t x, uint32_t y) { return size_t(y) * cw + x; });
    for (size_t i = 0; i < ink.size(); ++i)
        ink[i] = ink[i] && !rim[i] ? 1 : 0;
    return ink;
}
} // namespace

CScreenText ReadScreenText(uint32_t width, uint32_t height, const std::vector<uint32_t>& rgb,
                           int scale, const std::filesystem::path& folder, const EnoughRead& enough)
{
    CScreenText result;
    const std::string tesseract = ReaderFor(width, height, rgb, scale, result.error);
    if (tesseract.empty())
        return result;
    // The white ink alone, then the picture as shown: the reader takes
    // light letters on coloured panels better without the panels, and
    // quicker (the game's words are nearly all white); dark letters on a
    // light ground read only as shown.
    for (const bool inkOnly : {true, false})
    {
        const std::filesystem::path picture = folder / (inkOnly ? "ink.ppm" : "screen.ppm");
        if (!WritePicture(picture, width, height, rgb, scale, inkOnly))
        {
            result.error = "could not write " + picture.string();
            return result;
        }
        std::string text;
        // Sparse text: a game screen's words stand in scattered blocks, not
        // in the columns of a page.
        if (!RunTesseract(tesseract, picture, "11", text, result.error))
            return result;
        result.text += text;
        if (enough && enough(result.text))
            break;
    }
    result.ok = true;
    return result;
}

CScreenText ReadScreenParts(uint32_t width, uint32_t height, const std::vector<uint32_t>& rgb,
                            const std::vector<CScreenPart>& parts, int scale,
                            const std::filesystem::path& folder, const EnoughRead& enough,
                            size_t firstLayout)
{
    CScreenText result;
    const std::string tesseract = ReaderFor(width, height, rgb, scale, result.error);
    if (tesseract.empty())
        return result;
    // The parts inside the picture, each once (stacked plates share their
    // place); none, nothing to read.
    std::vector<CScreenPart> cut;
    for (CScreenPart part : parts)
    {
        part.left = std::max(part.left, 0);
        part.top = std::max(part.top, 0);
        part.right = std::min(part.right, int32_t(width) - 1);
        part.bottom = std::min(part.bottom, int32_t(height) - 1);
        const bool known = std::any_of(cut.begin(), cut.end(),
                                       [&](const CScreenPart& c)
                                       {
                                           return c.left == part.left && c.top == part.top &&
                                                  c.right == part.right && c.bottom == part.bottom;
                                       });
        if (!known && part.left <= part.right && part.top <= part.bottom)
            cut.push_back(part);
    }
    if (cut.empty())
    {
        result.ok = true;
        return result;
    }
    // A white margin round the stack and between its lines, as wide as the
    // letters are tall, keeps the lines apart for the reader.
    const uint32_t gap = 12u * uint32_t(scale);
    uint32_t w = 0;
    uint32_t h = gap;
    for (const CScreenPart& part : cut)
    {
        w = std::max(w, uint32_t(part.right - part.left + 1) * uint32_t(scale));
        h += 2 * (uint32_t(part.bottom - part.top + 1) * uint32_t(scale) + gap);
    }
    w += 2 * gap;
    std::vector<uint32_t> stack(size_t(w) * h, 0xFFFFFFu);
    uint32_t y0 = gap;
    for (const CScreenPart& part : cut)
    {
        const uint32_t cw = uint32_t(part.right - part.left + 1);
        const uint32_t ch = uint32_t(part.bottom - part.top + 1);
        const std::vector<uint8_t> letters = PartLetters(width, rgb, part);
        for (const bool inkOnly : {false, true})
        {
            for (uint32_t y = 0; y < ch * uint32_t(scale); ++y)
                for (uint32_t x = 0; x < cw * uint32_t(scale); ++x)
                {
                    const uint32_t sx = x / uint32_t(scale);
                    const uint32_t sy = y / uint32_t(scale);
                    const size_t at = size_t(sy) * cw + sx;
                    const uint32_t c = inkOnly ? (letters[at] ? 0x000000u : 0xFFFFFFu)
                                               : rgb[size_t(uint32_t(part.top) + sy) * width +
                                                     uint32_t(part.left) + sx] &
                                                     0xFFFFFFu;
                    stack[size_t(y0 + y) * w + gap + x] = c;
                }
            y0 += ch * uint32_t(scale) + gap;
        }
    }
    const std::filesystem::path picture = folder / "parts.ppm";
    if (!WritePicture(picture, w, h, stack, 1, false))
    {
        result.error = "could not write " + picture.string();
        return result;
    }
    // Read three times: as one column of lines of various sizes (a title's
    // words stay on their line), as sparse text (a lone short word, "OK" or
    // a figure, the column reading passes over) and as one block of even
    // lines (a single digit, a count of "0", that both others pass over).
    constexpr const char* kLayouts[] = {"4", "11", "6"};
    for (size_t i = firstLayout; i < std::size(kLayouts); ++i)
    {
        std::string text;
        if (!RunTesseract(tesseract, picture, kLayouts[i], text, result.error))
            return result;
        result.text += text + "\n";
        result.layouts = i + 1;
        if (enough && enough(result.text))
            break;
    }
    result.ok = true;
    return result;
}

CScreenText ReadScreenCharacter(uint32_t width, uint32_t height, const std::vector<uint32_t>& rgb,
                                const CScreenPart& part, int scale,
                                const std::filesystem::path& folder, const std::string& allowed)
{
    CScreenText result;
    const std::string tesseract = ReaderFor(width, height, rgb, scale, result.error);
    if (tesseract.empty())
        return result;
    CScreenPart cut = part;
    cut.left = std::max(cut.left, 0);
    cut.top = std::max(cut.top, 0);
    cut.right = std::min(cut.right, int32_t(width) - 1);
    cut.bottom = std::min(cut.bottom, int32_t(height) - 1);
    if (cut.left > cut.right || cut.top > cut.bottom)
    {
        result.error = "the part lies outside the picture";
        return result;
    }
    const std::vector<uint8_t> letters = PartLetters(width, rgb, cut);
    const uint32_t cw = uint32_t(cut.right - cut.left + 1);
    const uint32_t ch = uint32_t(cut.bottom - cut.top + 1);
    // The patches of touching ink: a speck of a face's rim beside the glyph
    // makes the reader take it for another sign.
    std::vector<int32_t> patch(letters.size(), -1);
    std::vector<size_t> sizes;
    for (size_t start = 0; start < letters.size(); ++start)
    {
        if (!letters[start] || patch[start] >= 0)
            continue;
        const int32_t id = int32_t(sizes.size());
        std::vector<size_t> open = {start};
        patch[start] = id;
        size_t size = 0;
        while (!open.empty())
        {
            const size_t at = open.back();
            open.pop_back();
            ++size;
            const int32_t x = int32_t(at % cw);
            const int32_t y = int32_t(at / cw);
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx)
                {
                    const int32_t nx = x + dx;
                    const int32_t ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= int32_t(cw) || ny >= int32_t(ch))
                        continue;
                    const size_t next = size_t(ny) * cw + size_t(nx);
                    if (letters[next] && patch[next] < 0)
                    {
                        patch[next] = id;
                        open.push_back(next);
                    }
                }
        }
        sizes.push_back(size);
    }
    if (sizes.empty())
    {
        result.ok = true; // no ink: no character
        return result;
    }
    // A glyph may come apart where a thin join falls below the ink's
    // lightness (a J's hook): the patches of some size are all its own.
    const size_t largest = *std::max_element(sizes.begin(), sizes.end());
    std::vector<uint8_t> glyph(letters.size());
    for (size_t i = 0; i < patch.size(); ++i)
        glyph[i] = patch[i] >= 0 && sizes[size_t(patch[i])] * 8 >= largest ? 1 : 0;
    uint32_t left = cw, top = ch, right = 0, bottom = 0;
    for (size_t i = 0; i < glyph.size(); ++i)
        if (glyph[i])
        {
            left = std::min(left, uint32_t(i % cw));
            right = std::max(right, uint32_t(i % cw));
            top = std::min(top, uint32_t(i / cw));
            bottom = std::max(bottom, uint32_t(i / cw));
        }
    // Dark on white, cut close round the glyph: a lone sign amid a wide
    // white ground is often read as nothing.
    const uint32_t times = uint32_t(scale);
    const uint32_t gap = 5u * times;
    const uint32_t gw = (right - left + 1) * times;
    const uint32_t gh = (bottom - top + 1) * times;
    const uint32_t w = gw + 2 * gap;
    const uint32_t h = gh + 2 * gap;
    std::vector<uint32_t> picture(size_t(w) * h, 0xFFFFFFu);
    for (uint32_t y = 0; y < gh; ++y)
        for (uint32_t x = 0; x < gw; ++x)
            if (glyph[size_t(top + y / times) * cw + left + x / times])
                picture[size_t(gap + y) * w + gap + x] = 0x000000u;
    const std::filesystem::path file = folder / "character.ppm";
    if (!WritePicture(file, w, h, picture, 1, false))
    {
        result.error = "could not write " + file.string();
        return result;
    }
    std::vector<std::string> options;
    if (!allowed.empty())
        options = {"-c", "tessedit_char_whitelist=" + allowed};
    std::string text;
    // Read as one word: as a single character the reader finds no sign at
    // all in a good share of the plain capitals it is given (B, D, O, R,
    // ...), while as a word of the allowed characters it reads each of them.
    if (!RunTesseract(tesseract, file, "8", text, result.error, options))
        return result;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            result.text += c;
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
