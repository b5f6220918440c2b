/*
 * Checks that compiled shader programs kept on disk survive a write and a read, are refused when
 * damaged or made for something else, and are reused by a later device. The first tests work on
 * byte vectors and hashes alone and need no GL context. The device tests call DrawFrame several
 * times with one folder. Each call makes and destroys its own device, so the files in that folder
 * are what one call hands to the next. The frame counters then tell whether programs were loaded
 * or built, and the pixels tell whether they still draw the same picture.
 */
#include "platform/gfx/GfxProgramBinary.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxShaderAssembler.h"
#include "platform/gfx/GfxVertexDeclaration.h"
#include "platform/gfx/GfxVertexShader.h"
#include "tests/support/GfxTestContext.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace platform;
using testing_support::CGfxTestContext;
using testing_support::LogCapture;
using testing_support::TempDir;

namespace
{
// The file name tests change one of these three names at a time; the vendor's six letters put its
// text at bytes 34 to 39 of a written file.
const GfxDriverIdentity kDriver{"Vendor", "Renderer 1.0", "3.3 Core 22.3.6"};

// The bytes follow a fixed pattern that wraps at 256, so a lost or shifted byte shows up in a
// comparison. Size 3 gives 3, 10, 17; index 36 gives 255 and index 37 wraps to 6.
GfxProgramBinary Binary(uint64_t key, size_t size)
{
    GfxProgramBinary binary;
    binary.Key = key;
    binary.Format = 0x8E21;
    for (size_t i = 0; i < size; ++i)
        binary.Bytes.push_back(uint8_t(i * 7 + 3));
    return binary;
}

TEST(GfxProgramBinaryFile, ReadsWhatItWrites)
{
    // The sizes go from a single byte, the least a file may hold since zero is refused below, to
    // 4096; the empty names check that a length of zero is read back correctly.
    const struct
    {
        GfxDriverIdentity Driver;
        size_t Size;
    } cases[] = {
        {kDriver, 1},
        {{"", "", ""}, 4096},
        // Longer names than a file keeps are cut the same way on both sides.
        {{std::string(3000, 'v'), "r", "v"}, 10},
    };
    for (const auto& c : cases)
    {
        const GfxProgramBinary written = Binary(0x0123456789ABCDEFull, c.Size);
        const std::vector<uint8_t> file = CGfxProgramBinaryFile::Write(c.Driver, written);
        GfxProgramBinary read;
        // The reader gets the same uncut names the writer got, so the 3000-letter vendor matches
        // only if both sides shorten it alike.
        ASSERT_TRUE(
            CGfxProgramBinaryFile::Read(file.data(), file.size(), c.Driver, written.Key, read))
            << c.Size;
        EXPECT_EQ(read.Key, written.Key);
        EXPECT_EQ(read.Format, written.Format);
        EXPECT_EQ(read.Bytes, written.Bytes);
    }
}

// Every fault gives a clean refusal naming it, and leaves the output alone.
TEST(GfxProgramBinaryFile, RefusesBrokenFiles)
{
    const uint64_t key = 42;
    const std::vector<uint8_t> good = CGfxProgramBinaryFile::Write(kDriver, Binary(key, 64));
    using Edit = std::function<void(std::vector<uint8_t>&)>;
    // Makes an edit that stores a 32-bit value low byte first, the order the file uses. The inner
    // lambda captures by copy because it runs long after set32 has returned. Below, offset 4 is
    // the file version and offset 20 the binary's size.
    const auto set32 = [](size_t at, uint32_t value)
    {
        return [=](std::vector<uint8_t>& f)
        {
            for (int i = 0; i < 4; ++i)
                f[at + size_t(i)] = uint8_t(value >> (8 * i));
        };
    };
    // Each case does one edit to a good file or asks with a different driver or key, and names the
    // reason that must be logged. The edits leave the stored checksum as it was, so a bad size
    // field must be reported as such and not merely as a checksum mismatch. Likewise the flipped
    // vendor letter at byte 35 must count as damage, not as another driver.
    const struct
    {
        const char* Name;
        Edit Change;
        GfxDriverIdentity Driver;
        uint64_t Key;
        const char* Reason;
    } cases[] = {
        {"empty", [](auto& f) { f.clear(); }, kDriver, key, "shorter than its header"},
        {"header cut", [](auto& f) { f.resize(31); }, kDriver, key, "shorter than its header"},
        {"other tag", [](auto& f) { f[0] = 'X'; }, kDriver, key, "not a program binary"},
        {"other version", set32(4, 2), kDriver, key, "another file version"},
        {"no binary", set32(20, 0), kDriver, key, "binary size out of range"},
        {"huge binary", set32(20, 0xFFFFFFFFu), kDriver, key, "binary size out of range"},
        {"name past the end",
         [](auto& f)
         {
             // The first name's length becomes 0x03FF, or 1023 bytes, far more than this small
             // file has left.
             f[32] = 0xFF;
             f[33] = 0x03;
         },
         kDriver, key, "driver names cut short"},
        {"name too long",
         [](auto& f)
         {
             // Length 0x0401, or 1025 bytes, which must be refused with the same reason as the
             // case above.
             f[32] = 0x01;
             f[33] = 0x04;
         },
         kDriver, key, "driver names cut short"},
        {"binary cut", [](auto& f) { f.pop_back(); }, kDriver, key, "size does not match"},
        {"byte added", [](auto& f) { f.push_back(0); }, kDriver, key, "size does not match"},
        {"binary byte flipped", [](auto& f) { f.back() ^= 0x10; }, kDriver, key,
         "checksum does not match"},
        {"format changed", [](auto& f) { f[16] ^= 1; }, kDriver, key, "checksum does not match"},
        {"name byte flipped", [](auto& f) { f[35] ^= 1; }, kDriver, key, "checksum does not match"},
        {"other key", [](auto&) {}, kDriver, key + 1, "made for another program"},
        {"other vendor",
         [](auto&) {},
         {"Other", kDriver.Renderer, kDriver.Version},
         key,
         "made by another driver"},
        {"other renderer",
         [](auto&) {},
         {kDriver.Vendor, "Renderer 2.0", kDriver.Version},
         key,
         "made by another driver"},
        {"other version",
         [](auto&) {},
         {kDriver.Vendor, kDriver.Renderer, "3.3 Core 23.0"},
         key,
         "made by another driver"},
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> file = good;
        c.Change(file);
        // A fresh capture for each case, so a message logged by an earlier one cannot satisfy the
        // check.
        LogCapture log;
        // Key 7 and three bytes differ from the file's key 42 and 64 bytes, so a reader that fills
        // the output before it refuses is caught.
        GfxProgramBinary read = Binary(7, 3);
        EXPECT_FALSE(CGfxProgramBinaryFile::Read(file.data(), file.size(), c.Driver, c.Key, read))
            << c.Name;
        EXPECT_TRUE(log.Contains(std::string("CGfxProgramBinaryFile: ") + c.Reason))
            << c.Name << ": " << log.Text();
        EXPECT_EQ(read.Key, 7u) << c.Name;
        EXPECT_EQ(read.Bytes.size(), 3u) << c.Name;
    }
}

TEST(GfxProgramBinaryCache, KeysTellTextsAndOptionsApart)
{
    const uint64_t a = CGfxProgramBinaryCache::HashText("void main(){}", 13);
    const uint64_t b = CGfxProgramBinaryCache::HashText("void main(){ }", 14);
    // Swapping the two texts must change the key, so a combination that ignores their order, such
    // as a plain sum or exclusive or, would fail here.
    EXPECT_NE(CGfxProgramBinaryCache::KeyOf(a, b, 0), CGfxProgramBinaryCache::KeyOf(b, a, 0));
    EXPECT_NE(CGfxProgramBinaryCache::KeyOf(a, b, 0), CGfxProgramBinaryCache::KeyOf(a, b, 1));
    EXPECT_EQ(CGfxProgramBinaryCache::KeyOf(a, b, 1), CGfxProgramBinaryCache::KeyOf(a, b, 1));
}

// --- On a device ------------------------------------------------------------------

std::vector<std::filesystem::path> Files(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // With the error code overload a folder that cannot be opened gives an empty list instead of
    // an exception. The order of the entries is unspecified.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        files.push_back(entry.path());
    return files;
}

// Pixels stays empty when no device could be made, which ExpectBothHalvesDrawn reports through its
// size check.
struct Frame
{
    std::vector<uint32_t> Pixels;
    GfxFrameCounters Counters;
};

// One start of the game, as far as programs go: a new device keeping its
// binaries in `folder`, drawing with a fixed-function program and a vs.1.1
// one.
Frame DrawFrame(const std::filesystem::path& folder)
{
    GfxDeviceOptions options;
    options.ProgramBinaryFolder = folder.string();
    CGfxTestContext context(64, 64, options);
    Frame frame;
    if (!context.Device())
        return frame;
    context->BeginScene();
    context->SetRenderState(GfxRenderState::CullMode, uint32_t(GfxCull::None));
    context->Clear(0, nullptr, kGfxClearTarget | kGfxClearZBuffer, 0xFF000000, 1.0f, 0);
    // Counting starts after the clear and is read before EndScene, so the counters cover the two
    // draws and not the read-back.
    context->ResetFrameCounters();
    context.SelectStage0(GfxTextureOp::SelectArg2);
    context.DrawQuad(0, 0, 32, 64, 0xFF20C040);

    // The shader passes the position through untouched and takes its colour from constant 8, so
    // the register set below has to match this text.
    const std::string text = "vs.1.1\n"
                             "dcl_positiont v0\n"
                             "mov oPos, v0\n"
                             "mov oD0, c8\n";
    std::vector<uint32_t> tokens;
    std::string errors;
    CGfxShaderAssembler::Assemble(text.c_str(), text.size(), tokens, &errors);
    CGfxVertexShader* shader = context->CreateVertexShader(tokens.data(), tokens.size());
    const GfxVertexElement elements[] = {
        {0, 0, GfxDeclType::Float4, 0, GfxDeclUsage::PositionT, 0},
        GfxDeclEnd(),
    };
    CGfxVertexDeclaration* declaration = context->CreateVertexDeclaration(elements);
    // Without either object the right half keeps the black of the clear, and ExpectBothHalvesDrawn
    // fails on it.
    if (shader && declaration)
    {
        const float color[4] = {0.25f, 0.5f, 1.0f, 1.0f};
        context->SetVertexShaderConstantF(8, color, 1);
        context->SetVertexShader(shader);
        context->SetVertexDeclaration(declaration);
        // The shader's output is in clip space: x from 0 to 1 covers columns 32 to 63 of the 64,
        // beside the quad that fills columns 0 to 31.
        const float v[6][4] = {{0, 1, 0.5f, 1}, {1, 1, 0.5f, 1},  {1, -1, 0.5f, 1},
                               {0, 1, 0.5f, 1}, {1, -1, 0.5f, 1}, {0, -1, 0.5f, 1}};
        context->DrawPrimitiveUP(GfxPrimitiveType::TriangleList, 2, v, sizeof(v[0]));
        // Both are taken off the device before the references held here are released.
        context->SetVertexShader(nullptr);
        context->SetVertexDeclaration(nullptr);
    }
    if (declaration)
        declaration->Release();
    if (shader)
        shader->Release();
    frame.Counters = context->GetFrameCounters();
    context->EndScene();
    frame.Pixels = context.ReadBackBuffer();
    return frame;
}

// Samples the middle row at columns 16 and 48, the centre of each half. The second colour is
// constant 8 in bytes: 0.25 is 63.75, about 0x40, and 0.5 is 127.5, about 0x80; the tolerance of 2
// absorbs the rounding. A failed size check leaves this helper but not the test that called it.
void ExpectBothHalvesDrawn(const Frame& frame)
{
    ASSERT_EQ(frame.Pixels.size(), 64u * 64u);
    EXPECT_LE(testing_support::ColorDistance(frame.Pixels[32 * 64 + 16], 0xFF20C040), 2);
    EXPECT_LE(testing_support::ColorDistance(frame.Pixels[32 * 64 + 48], 0xFF4080FF), 2);
}

TEST(GfxProgramBinaryCache, ProgramsDrawnBeforeAreLoadedOnTheNextStart)
{
    TempDir dir;
    // The test does not create this subfolder; the cache has to do so on the first start.
    const std::filesystem::path folder = dir.Path() / "programs";
    const Frame first = DrawFrame(folder);
    ExpectBothHalvesDrawn(first);
    // One miss and one file for each of the two programs, the fixed-function one and the vs.1.1
    // one.
    EXPECT_EQ(first.Counters.ProgramCacheMisses, 2u);
    EXPECT_EQ(first.Counters.ProgramBinaryLoads, 0u);
    EXPECT_EQ(Files(folder).size(), 2u);

    const Frame second = DrawFrame(folder);
    ExpectBothHalvesDrawn(second);
    EXPECT_EQ(second.Counters.ProgramBinaryLoads, 2u);
    EXPECT_EQ(second.Pixels, first.Pixels);
}

std::vector<uint8_t> ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

// The driver names a kept file carries (three length-prefixed texts at 32).
GfxDriverIdentity DriverOf(const std::vector<uint8_t>& file)
{
    // Lengths are two bytes, low byte first, and are used as read, so the file must be well
    // formed. For kDriver the texts start at 34, 42 and 56, after lengths of 6, 12 and 15, and the
    // last ends at 71.
    std::string texts[3];
    size_t at = 32;
    for (std::string& text : texts)
    {
        const size_t length = file[at] | size_t(file[at + 1]) << 8;
        text.assign(reinterpret_cast<const char*>(&file[at + 2]), length);
        at += 2 + length;
    }
    return {texts[0], texts[1], texts[2]};
}

TEST(GfxProgramBinaryCache, BrokenOrRefusedFilesAreBuiltAgainAndReplaced)
{
    TempDir dir;
    const std::filesystem::path folder = dir.Path() / "programs";
    const Frame first = DrawFrame(folder);
    const std::vector<std::filesystem::path> files = Files(folder);
    ASSERT_EQ(files.size(), 2u);
    // One file cut short; the other whole and for this driver, but holding
    // bytes the driver will not take.
    std::filesystem::resize_file(files[0], std::filesystem::file_size(files[0]) / 2);
    {
        const std::vector<uint8_t> kept = ReadAll(files[1]);
        const GfxDriverIdentity driver = DriverOf(kept);
        // The key is the hexadecimal part of the file's name, after a prefix of eight characters.
        // Read checks it against the key stored inside, so a change to the naming shows up here.
        const uint64_t key = std::stoull(files[1].stem().string().substr(8), nullptr, 16);
        GfxProgramBinary binary;
        ASSERT_TRUE(CGfxProgramBinaryFile::Read(kept.data(), kept.size(), driver, key, binary));
        // Size, format and key stay as they were, and Write computes a checksum that fits the new
        // bytes. The file therefore passes Read, and the refusal has to come from the driver
        // itself.
        std::fill(binary.Bytes.begin(), binary.Bytes.end(), uint8_t(0xA5));
        const std::vector<uint8_t> forged = CGfxProgramBinaryFile::Write(driver, binary);
        // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
        // before the next device opens the file.
        std::ofstream(files[1], std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(forged.data()), std::streamsize(forged.size()));
    }
    LogCapture log;
    const Frame second = DrawFrame(folder);
    ExpectBothHalvesDrawn(second);
    // A binary the driver refuses must not be counted as a load.
    EXPECT_EQ(second.Counters.ProgramBinaryLoads, 0u);
    EXPECT_EQ(second.Pixels, first.Pixels);
    EXPECT_TRUE(log.Contains("CGfxProgramBinaryFile: size does not match")) << log.Text();
    EXPECT_TRUE(log.Contains("CGfxProgramCache: the driver refused a kept program")) << log.Text();

    // Built again from their texts and kept anew.
    const Frame third = DrawFrame(folder);
    // Two loads show that the second start replaced both bad files and did not merely build around
    // them.
    EXPECT_EQ(third.Counters.ProgramBinaryLoads, 2u);
    EXPECT_EQ(third.Pixels, first.Pixels);
}

TEST(GfxProgramBinaryCache, DefaultFolderIsUnderTheUserCache)
{
    const char* previous = std::getenv("XDG_CACHE_HOME");
    // Copied at once because setenv may invalidate the pointer from getenv; afterwards the pointer
    // is only compared with null, to tell an unset variable from an empty one. The checks are
    // EXPECTs, so a failure still reaches the restoring code at the end.
    const std::string saved = previous ? previous : "";
    setenv("XDG_CACHE_HOME", "/cache/home", 1);
    EXPECT_EQ(CGfxProgramBinaryCache::DefaultFolder(), "/cache/home/Ombrel Games/Tessaro/programs");
    // A relative cache home is ignored, as the base directory rules say.
    setenv("XDG_CACHE_HOME", "relative", 1);
    const char* home = std::getenv("HOME");
    // The fallback can be predicted only from an absolute HOME, so the check is skipped without
    // one.
    if (home && home[0] == '/')
    {
        EXPECT_EQ(CGfxProgramBinaryCache::DefaultFolder(),
                  std::string(home) + "/.cache/Ombrel Games/Tessaro/programs");
    }
    if (previous)
        setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
}

} // namespace
