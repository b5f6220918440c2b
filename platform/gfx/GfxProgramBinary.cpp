/*
 * Keeps linked GL programs on disk between runs, one per file, and gives one back only to the
 * program and driver it was made for. CGfxProgramBinaryCache turns a key into a path and moves the
 * bytes; CGfxProgramBinaryFile lays them out and judges them on the way back. A key starts as
 * HashText of both program texts, which KeyOf joins with the options, so a changed text looks for
 * another file. Numbers are stored byte by byte, which keeps the layout independent of the
 * machine.
 */
#include "platform/gfx/GfxProgramBinary.h"

#include "platform/AtomicFile.h"
#include "platform/DebugPrint.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace platform
{
namespace
{
constexpr char kTag[4] = {'T', 'S', 'P', 'B'};
constexpr size_t kChecksumAt = 24;

// Folds bytes into a running hash, so calls can be chained: passing one result on as the next
// call's hash equals one call over both runs joined.
uint64_t Fnv(uint64_t hash, const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

constexpr uint64_t kFnvStart = 1469598103934665603ull;

uint64_t Checksum(const uint8_t* bytes, size_t size)
{
    // Bytes 24 to 31 are stepped over, since the checksum cannot count itself. The size must be at
    // least 32 or the second count would wrap; Read checks that first.
    uint64_t hash = Fnv(kFnvStart, bytes, kChecksumAt);
    return Fnv(hash, bytes + kChecksumAt + 8, size - kChecksumAt - 8);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

void Put64(std::vector<uint8_t>& out, size_t at, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

uint32_t Get32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

uint64_t Get64(const uint8_t* bytes)
{
    return uint64_t(Get32(bytes)) | uint64_t(Get32(bytes + 4)) << 32;
}

void PutText(std::vector<uint8_t>& out, const std::string& text)
{
    // Read cuts the driver's strings the same way before comparing, or a name over 1024 bytes
    // would never match its own file. The length fits the two prefix bytes: 1024 is written as 0,
    // 4.
    const size_t length = std::min(text.size(), CGfxProgramBinaryFile::kMostTextBytes);
    out.push_back(uint8_t(length));
    out.push_back(uint8_t(length >> 8));
    out.insert(out.end(), text.begin(), text.begin() + std::ptrdiff_t(length));
}

// Reads a length-prefixed text at `at`, moving past it.
bool GetText(const uint8_t* bytes, size_t size, size_t& at, std::string& text)
{
    // The position never passes size, so this subtraction cannot wrap.
    if (size - at < 2)
        return false;
    const size_t length = size_t(bytes[at]) | size_t(bytes[at + 1]) << 8;
    at += 2;
    if (length > CGfxProgramBinaryFile::kMostTextBytes || size - at < length)
        return false;
    text.assign(reinterpret_cast<const char*>(bytes + at), length);
    at += length;
    return true;
}

// The driver's strings as the file keeps them (cut to the longest kept).
std::string Kept(const std::string& text)
{
    return text.substr(0, CGfxProgramBinaryFile::kMostTextBytes);
}
} // namespace

std::vector<uint8_t> CGfxProgramBinaryFile::Write(const GfxDriverIdentity& driver,
                                                  const GfxProgramBinary& binary)
{
    std::vector<uint8_t> out(kFixedSize, 0);
    std::memcpy(out.data(), kTag, sizeof(kTag));
    Put32(out, 4, kVersion);
    Put64(out, 8, binary.Key);
    Put32(out, 16, binary.Format);
    Put32(out, 20, uint32_t(binary.Bytes.size()));
    PutText(out, driver.Vendor);
    PutText(out, driver.Renderer);
    PutText(out, driver.Version);
    out.insert(out.end(), binary.Bytes.begin(), binary.Bytes.end());
    // Comes last, because the checksum covers the finished bytes, texts and binary included.
    Put64(out, kChecksumAt, Checksum(out.data(), out.size()));
    return out;
}

bool CGfxProgramBinaryFile::Read(const uint8_t* bytes, size_t size, const GfxDriverIdentity& driver,
                                 uint64_t key, GfxProgramBinary& binary)
{
    const auto refuse = [](const char* why)
    {
        DebugPrintf("CGfxProgramBinaryFile: %s\n", why);
        return false;
    };
    if (!bytes || size < kFixedSize)
        return refuse("shorter than its header");
    if (std::memcmp(bytes, kTag, sizeof(kTag)) != 0)
        return refuse("not a program binary");
    if (Get32(bytes + 4) != kVersion)
        return refuse("another file version");
    const uint32_t length = Get32(bytes + 20);
    if (length == 0 || length > kMostBinaryBytes)
        return refuse("binary size out of range");
    size_t at = kFixedSize;
    GfxDriverIdentity made;
    if (!GetText(bytes, size, at, made.Vendor) || !GetText(bytes, size, at, made.Renderer) ||
        !GetText(bytes, size, at, made.Version))
        return refuse("driver names cut short");
    // The binary must end exactly where the file does, so a cut file and one with extra bytes are
    // both refused. With names of 5, 8 and 10 bytes it starts at 32 + 3 * 2 + 23 = 61.
    if (size - at != length)
        return refuse("size does not match the binary's");
    if (Get64(bytes + kChecksumAt) != Checksum(bytes, size))
        return refuse("checksum does not match");
    if (Get64(bytes + 8) != key)
        return refuse("made for another program");
    if (made.Vendor != Kept(driver.Vendor) || made.Renderer != Kept(driver.Renderer) ||
        made.Version != Kept(driver.Version))
        return refuse("made by another driver");
    // Filled only after the last check, so a refused file leaves the caller's value as it was.
    binary.Key = key;
    binary.Format = Get32(bytes + 16);
    binary.Bytes.assign(bytes + at, bytes + size);
    return true;
}

CGfxProgramBinaryCache::CGfxProgramBinaryCache(std::string folder, GfxDriverIdentity driver)
    : m_Folder(std::move(folder)), m_Driver(std::move(driver))
{
}

std::string CGfxProgramBinaryCache::PathOf(uint64_t key) const
{
    char name[40];
    std::snprintf(name, sizeof(name), "program-%016" PRIx64 ".bin", key);
    return m_Folder + "/" + name;
}

bool CGfxProgramBinaryCache::Load(uint64_t key, GfxProgramBinary& binary) const
{
    if (!IsEnabled())
        return false;
    std::ifstream in(PathOf(key), std::ios::binary);
    if (!in)
        return false;
    // Never more than a file can hold.
    std::vector<uint8_t> bytes;
    char chunk[65536];
    const size_t most = CGfxProgramBinaryFile::kFixedSize + 3 * (2 + 1024) +
                        CGfxProgramBinaryFile::kMostBinaryBytes;
    while (in && bytes.size() <= most)
    {
        // The last read comes up short and fails the stream, yet gcount still tells how much
        // arrived: 70000 bytes come as 65536 and then 4464.
        in.read(chunk, sizeof(chunk));
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    }
    if (bytes.size() > most)
    {
        DebugPrintf("CGfxProgramBinaryCache: %s is too large\n", PathOf(key).c_str());
        return false;
    }
    return CGfxProgramBinaryFile::Read(bytes.data(), bytes.size(), m_Driver, key, binary);
}

bool CGfxProgramBinaryCache::Save(const GfxProgramBinary& binary) const
{
    // Read refuses a binary of length zero, so an empty one is not worth a file.
    if (!IsEnabled() || binary.Bytes.empty())
        return false;
    std::error_code error;
    // This form does not throw; a folder that could not be made shows as a failed write below.
    std::filesystem::create_directories(m_Folder, error);
    const std::vector<uint8_t> bytes = CGfxProgramBinaryFile::Write(m_Driver, binary);
    std::string why;
    if (!WriteFileAtomically(PathOf(binary.Key), bytes.data(), bytes.size(), &why))
    {
        DebugPrintf("CGfxProgramBinaryCache: cannot keep a program: %s\n", why.c_str());
        return false;
    }
    return true;
}

std::string CGfxProgramBinaryCache::DefaultFolder()
{
    std::string base;
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    // Only an absolute path counts. A relative or empty one falls through to HOME, and without
    // that the empty result turns the cache off.
    if (cacheHome && cacheHome[0] == '/')
        base = cacheHome;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        base = std::string(home) + "/.cache";
    else
        return std::string();
    return base + "/Ombrel Games/Tessaro/programs";
}

uint64_t CGfxProgramBinaryCache::HashText(const char* text, size_t size)
{
    return Fnv(kFnvStart, reinterpret_cast<const uint8_t*>(text), size);
}

uint64_t CGfxProgramBinaryCache::KeyOf(uint64_t vertexText, uint64_t pixelText, uint32_t options)
{
    uint8_t bytes[20];
    // Each hash has its own place, so it matters which text is which, and the low byte goes first
    // on any machine.
    for (int i = 0; i < 8; ++i)
    {
        bytes[i] = uint8_t(vertexText >> (8 * i));
        bytes[8 + i] = uint8_t(pixelText >> (8 * i));
    }
    for (int i = 0; i < 4; ++i)
        bytes[16 + i] = uint8_t(options >> (8 * i));
    return Fnv(kFnvStart, bytes, sizeof(bytes));
}

} // namespace platform
