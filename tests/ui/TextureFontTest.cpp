/*
 * Tests texture fonts from the file up: generating and loading them, naming their paths, handing
 * them out through the manager, measuring text and building quads. The file tests share one set of
 * bytes, generated once for the suite. Each writes those bytes, whole or altered, into a working
 * folder of its own and then loads or builds from there. Whether a font was generated or merely
 * read is told from the "Font Size: " line in the captured log. The measuring and quad tests need
 * no file, since they use a synthetic font with simple glyph widths.
 */
#include "ui/TextureFont.h"
#include "core/FileIOStream.h"
#include "core/Files.h"
#include "core/MemoryIOStream.h"
#include "core/PoolMemoryManager.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "tests/render/RecordingRasterizer.h"
#include "tests/support/LogCapture.h"
#include "tests/ui/FontTestSupport.h"
#include "ui/TextureFontManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using font_test::MakeSyntheticFont;
using font_test::ScopedWorkingDir;

namespace
{
// A file that can't be opened gives an empty vector, not an error, so a comparison with real bytes
// fails in the test that asked.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    // An output stream makes the file but not its folders, so they have to exist first.
    std::filesystem::create_directories(path.parent_path());
    // Opening this way empties an existing file. A shorter content written over a longer one
    // therefore leaves no old tail behind.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The user's cache folder in a folder of the test's own while it lives.
class ScopedCacheHome
{
public:
    // Takes effect at once and lasts until the end of the scope. Nested instances restore in
    // reverse order, so each must be a local that dies before the one it was made after.
    explicit ScopedCacheHome(const std::filesystem::path& folder)
    {
        const char* previous = std::getenv("XDG_CACHE_HOME");
        m_bHad = previous != nullptr;
        // The text is copied because the pointer from getenv may not survive the setenv below.
        m_Previous = previous ? previous : "";
        setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    }
    ~ScopedCacheHome()
    {
        // A variable that was unset is not the same as one that was empty, so m_bHad decides
        // between removing it and setting it back.
        if (m_bHad)
            setenv("XDG_CACHE_HOME", m_Previous.c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
    }
    // A copy would put the old value back a second time, possibly while another instance is still
    // in use.
    ScopedCacheHome(const ScopedCacheHome&) = delete;
    ScopedCacheHome& operator=(const ScopedCacheHome&) = delete;

private:
    bool m_bHad = false;
    std::string m_Previous;
};

// Generating a face takes a size search; the suite generates DejaVu once, as
// the data generator ships a font, and hands the file's bytes to every test
// that needs a real font.
class TextureFontFileTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite. Everything the tests need is copied into the
    // static members, as the folder, log and font here are locals.
    static void SetUpTestSuite()
    {
        ScopedWorkingDir dir;
        testing_support::LogCapture log;
        CTextureFont font;
        // A failure doesn't stop the suite here. The result and the log are kept for the first
        // test to report.
        s_Built = font.BuildInto("data/fonts/DejaVu Sans.omf", 0, "DejaVu Sans", false, false,
                                 nullptr, 256, 256);
        s_GeneratedLog = log.Text();
        s_FilePath = font.GetFilePath();
        s_Bytes = ReadBytes(dir.Path() / "data/fonts/DejaVu Sans.omf");
    }

    static inline bool s_Built = false;
    static inline std::string s_GeneratedLog;
    static inline std::string s_FilePath;
    static inline std::vector<uint8_t> s_Bytes;
};

TEST_F(TextureFontFileTest, GeneratesFromTheFaceAndWritesItsFile)
{
    EXPECT_TRUE(s_Built) << s_GeneratedLog;
    EXPECT_NE(s_GeneratedLog.find("Font Size: "), std::string::npos) << s_GeneratedLog;
    EXPECT_EQ(s_FilePath, "data/fonts/DejaVu Sans.omf") << s_GeneratedLog;
    // A glyph record takes 28 bytes and a 4-byte kerning count, so 256 of them alone fill 8192
    // bytes, before any texture.
    ASSERT_GT(s_Bytes.size(), 256u * 32u);

    ScopedWorkingDir dir;
    WriteBytes(dir.Path() / "data/fonts/DejaVu Sans.omf", s_Bytes);
    CTextureFont font;
    ASSERT_TRUE(font.Load("data/fonts/DejaVu Sans.omf"));
    EXPECT_STREQ(font.GetFaceName(), "DejaVu Sans");
    EXPECT_GT(font.GetLineHeight(), 0.0f);
    EXPECT_GT(font.GetNominalSize(), 0.0f);
    // These are fatal checks because the materials are dereferenced further down.
    for (int i = 0; i < CTextureFont::kVariants; ++i)
        ASSERT_NE(font.GetMaterial(i), nullptr);
    // Codes up to the blank carry no ink; "A" does, and its texels are inked.
    for (int code : {0, 9, 32})
        EXPECT_EQ(font.GetGlyphRect(uint8_t(code)).right, 0.0f) << code;
    // The rectangle is in fractions of the texture. Multiplied by the width of 256 it gives
    // texels, so a left side of 0.25 would be column 64.
    const CTextureFont::GlyphRect& a = font.GetGlyphRect('A');
    ASSERT_GT(a.right, a.left);
    ASSERT_GT(a.bottom, a.top);
    EXPECT_GT(font.GetGlyphMetrics('A').b, 0.0f);
    // A blank has no inked rectangle but must still move the text along, so its c has to be above
    // zero.
    EXPECT_GT(font.GetGlyphMetrics(' ').c, 0.0f);
    CTextureBitmap* bitmap = font.GetMaterial(0)->GetTextureBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), 256u);
    // Counts the clearly opaque texels inside the rectangle of "A". An empty or misplaced
    // rectangle would leave the count near zero.
    uint32_t inked = 0;
    const uint32_t x0 = uint32_t(a.left * 256.0f), x1 = uint32_t(a.right * 256.0f);
    const uint32_t y0 = uint32_t(a.top * 256.0f), y1 = uint32_t(a.bottom * 256.0f);
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x)
            if (bitmap->GetTexel(x, y, 0).a > 128)
                ++inked;
    EXPECT_GT(inked, 4u);
    // The variants differ only in their render-mode bits.
    for (uint32_t v = 0; v < 4; ++v)
        EXPECT_EQ((font.GetMaterial(int(v))->m_MaterialFlags >> 20) & 3u, v);
}

TEST_F(TextureFontFileTest, RoundTripsThroughItsFile)
{
    ScopedWorkingDir dir;
    WriteBytes(dir.Path() / "data/fonts/DejaVu Sans.omf", s_Bytes);
    CTextureFont font;
    ASSERT_TRUE(font.Load("data/fonts/DejaVu Sans.omf"));
    // Puts at least one known entry into the kerning lists, so the file that is saved has a pair
    // to carry.
    font.AddKerningPair('A', 'V', -0.125f);
    ASSERT_TRUE(font.Save("data/fonts/copy.omf"));
    CTextureFont again;
    ASSERT_TRUE(again.Load("data/fonts/copy.omf"));
    EXPECT_EQ(again.GetFilePath(), "data/fonts/copy.omf");
    // Compared exactly, not nearly: the value must come back from the file unchanged.
    EXPECT_EQ(again.GetLineHeight(), font.GetLineHeight());
    for (int i = 0; i < 256; ++i)
    {
        EXPECT_EQ(std::memcmp(&again.GetGlyphRect(uint8_t(i)), &font.GetGlyphRect(uint8_t(i)),
                              sizeof(CTextureFont::GlyphRect)),
                  0)
            << i;
        // Only the number of pairs is compared here. The width of "AV" below also depends on the
        // amount of the added pair.
        EXPECT_EQ(again.GetKerning(uint8_t(i)).size(), font.GetKerning(uint8_t(i)).size()) << i;
    }
    EXPECT_FLOAT_EQ(again.GetWidth("AV", -1, false, false), font.GetWidth("AV", -1, false, false));
    EXPECT_EQ(again.GetMaterial(0)->GetTextureBitmap()->GetWidth(), 256u);
}

// The game's data folder is not the game's to write: an old version there is
// generated again into the user's cache, and the data's file stays.
TEST_F(TextureFontFileTest, AnOldVersionInTheDataIsGeneratedAgainIntoTheUsersCache)
{
    ScopedWorkingDir dir;
    ScopedCacheHome cache(dir.Path() / "cache");
    std::vector<uint8_t> old = s_Bytes;
    // The file begins with a two-byte version, and changing its first byte is enough to make the
    // file an old one.
    old[0] = 1;
    WriteBytes(dir.Path() / "data/fonts/DejaVu Sans.omf", old);
    testing_support::LogCapture log;
    CTextureFont font;
    font.Build(0, "DejaVu Sans", false, false, false, nullptr, 256, 256);
    // This line in the log shows that the font was generated and not read from the old file.
    EXPECT_TRUE(log.Contains("Font Size: "));
    const std::filesystem::path cached =
        dir.Path() / "cache/Ombrel Games/Tessaro/fonts/DejaVu Sans.omf";
    EXPECT_EQ(font.GetFilePath(), cached.string());
    // Holds only while generation is repeatable: the same face, style and texture size must give
    // the same bytes as the suite's first run.
    EXPECT_EQ(ReadBytes(cached), s_Bytes);
    EXPECT_EQ(ReadBytes(dir.Path() / "data/fonts/DejaVu Sans.omf"), old);
}

// Each broken file is refused, and the font keeps what it had, so a line
// whose file went bad still draws from the texture it holds.
TEST_F(TextureFontFileTest, BrokenFilesAreRefusedAndTheFontKeepsItsTexture)
{
    ScopedWorkingDir dir;
    // Offsets follow the file's layout: two bytes of version, then the face with its closing zero.
    // For "DejaVu Sans", 11 characters, faceEnd is 2 + 11 + 1 = 14.
    const size_t faceEnd = 2 + std::strlen("DejaVu Sans") + 1;
    // Fourteen more header bytes follow the face, so the first glyph starts at 28 here. A change
    // to the header's layout must be repeated in this sum, or the cases below break the wrong
    // field.
    const size_t firstGlyph = faceEnd + 4 + 1 + 1 + 4 + 4;
    auto cut = [&](size_t n)
    { return std::vector<uint8_t>(s_Bytes.begin(), s_Bytes.begin() + long(n)); };
    // Overwrites the kerning count of the first glyph, 28 bytes into its record. One case asks for
    // a huge count. The other asks for an eighth of the file size, which is less than the bytes
    // left, so comparing the count alone with those bytes would let it through.
    auto withCount = [&](uint32_t count)
    {
        std::vector<uint8_t> bytes = s_Bytes;
        std::memcpy(bytes.data() + firstGlyph + 28, &count, 4);
        return bytes;
    };
    // The version is kept intact so that the reader gets as far as the face, which then runs to
    // the end of the file without a zero.
    std::vector<uint8_t> unterminated(s_Bytes.begin(), s_Bytes.begin() + 2);
    unterminated.insert(unterminated.end(), 64, 'x');
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"version only", cut(2)},
        {"wrong version",
         [&]
         {
             auto b = s_Bytes;
             b[1] = 7;
             return b;
         }()},
        {"face without end", unterminated},
        {"header cut", cut(faceEnd + 5)},
        {"glyphs cut", cut(firstGlyph + 100)},
        {"kerning count past the end", withCount(0x7FFFFFFFu)},
        {"kerning count a little past the end", withCount(uint32_t(s_Bytes.size() / 8))},
        {"texture cut", cut(s_Bytes.size() - 100)},
    };
    WriteBytes(dir.Path() / "data/fonts/good.omf", s_Bytes);
    CTextureFont font;
    ASSERT_TRUE(font.Load("data/fonts/good.omf"));
    // The address is compared later, so even an equal material made anew by a failed load would be
    // noticed.
    CMaterial* const kept = font.GetMaterial(0);
    const float keptWidth = font.GetWidth("Tessaro", -1, false, false);
    for (const auto& c : cases)
    {
        WriteBytes(dir.Path() / "data/fonts/bad.omf", c.bytes);
        testing_support::LogCapture log;
        EXPECT_FALSE(font.Load("data/fonts/bad.omf")) << c.name;
        // Being refused is not enough: each failure must also leave a message in the log.
        EXPECT_TRUE(log.Contains("CTextureFont: ")) << c.name;
        EXPECT_EQ(font.GetMaterial(0), kept) << c.name;
        EXPECT_EQ(font.GetFilePath(), "data/fonts/good.omf") << c.name;
        EXPECT_FLOAT_EQ(font.GetWidth("Tessaro", -1, false, false), keptWidth) << c.name;
    }
}

// A font the data does not ship is generated in play into the user's cache,
// however writable the data folder is, and read from there the next time; a
// font the data ships is read from the data.
TEST_F(TextureFontFileTest, AFontMadeInPlayGoesToTheUsersCacheAndTheDatasOwnIsReadFirst)
{
    ScopedWorkingDir dir;
    const std::filesystem::path cache = dir.Path() / "cache";
    ScopedCacheHome home(cache);
    // The data folder exists and can be written, so the choice of the cache can't be put down to a
    // failed write.
    std::filesystem::create_directories(dir.Path() / "data/fonts");
    CTextureFont font;
    // Bold is asked for, which gives the file its "_b" and keeps it apart from the plain face
    // shipped further down.
    font.Build(0, "DejaVu Sans", true, false, false, nullptr, 256, 256);
    const std::string expected = cache.string() + "/Ombrel Games/Tessaro/fonts/DejaVu Sans_b.omf";
    EXPECT_EQ(font.GetFilePath(), expected);
    EXPECT_TRUE(std::filesystem::exists(expected));
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path() / "data/fonts"));
    // The next start finds it there without generating.
    {
        // A new capture for this build alone, so lines from the generation above can't be mistaken
        // for its own.
        testing_support::LogCapture log;
        CTextureFont again;
        again.Build(0, "DejaVu Sans", true, false, false, nullptr, 256, 256);
        EXPECT_FALSE(log.Contains("Font Size: "));
        EXPECT_TRUE(again.IsBold());
        EXPECT_EQ(again.GetFilePath(), expected);
    }
    // Shipped with the data: read from there.
    {
        WriteBytes(dir.Path() / "data/fonts/DejaVu Sans.omf", s_Bytes);
        testing_support::LogCapture log;
        CTextureFont shipped;
        shipped.Build(0, "DejaVu Sans", false, false, false, nullptr, 256, 256);
        EXPECT_FALSE(log.Contains("Font Size: "));
        EXPECT_EQ(shipped.GetFilePath(), "data/fonts/DejaVu Sans.omf");
    }
    // With no cache folder, the font is usable but has no path.
    WriteBytes(cache / "blocked", {1});
    // The variable now names a regular file, under which no folder can be made. This instance is
    // destroyed before home, so the values are put back in the right order.
    ScopedCacheHome blocked(cache / "blocked");
    CTextureFont lost;
    // Italic has no file yet in either place, which forces a generation whose result can't be
    // stored.
    lost.Build(0, "DejaVu Sans", false, true, false, nullptr, 256, 256);
    EXPECT_TRUE(lost.GetFilePath().empty());
    EXPECT_NE(lost.GetMaterial(0), nullptr);
    // The one entry is the shipped file written above. A second would mean that the failed cache
    // write had fallen back to the data folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path() / "data/fonts"),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(TextureFontFileTest, TheManagerHandsOutTheDefaultFontForFacesWithoutAFile)
{
    ScopedWorkingDir dir;
    WriteBytes(dir.Path() / "data/fonts/default.omf", s_Bytes);
    WriteBytes(dir.Path() / "data/fonts/Own.omf", s_Bytes);
    CTextureFontManager manager;
    EXPECT_STREQ(manager.GetDefaultFace(), "Times New Roman");
    // Neither face has a file, and the two requests differ in face and style, yet both must end at
    // the same record and at default.omf without a style suffix.
    CTextureFont* first = manager.GetFont("Arial", true, false);
    CTextureFont* second = manager.GetFont(0, "Courier", false, true);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->GetFilePath(), "data/fonts/default.omf");
    EXPECT_EQ(manager.GetFontCount(), 1u);
    // A face with its own file gets its own record; lookups ignore case.
    CTextureFont* own = manager.GetFont("Own", false, false);
    EXPECT_NE(own, first);
    EXPECT_EQ(manager.GetFont("OWN", false, false), own);
    EXPECT_EQ(manager.GetFontCount(), 2u);
    // A face that would leave the font folder is the default face.
    EXPECT_EQ(manager.GetFont("../../Own", false, false), first);
    manager.Clear();
    EXPECT_EQ(manager.GetFontCount(), 0u);
    // A null name must leave the built-in default face in force.
    manager.SetDefaultFace(nullptr);
    EXPECT_STREQ(manager.GetDefaultFace(), "Times New Roman");
}

namespace
{
// Texture memory as a rasterizer would report it: two bytes a texel of
// every texture made.
int32_t g_FontTextureBytes = 0;
// Only the second slot ever changes. The counter read here is global and outlives a test, so a
// test has to reset it before use.
void SampleFontTextureBytes(int32_t sample[CPoolMemoryManager::kKindCount])
{
    sample[0] = 0;
    sample[1] = g_FontTextureBytes;
    sample[2] = 0;
}

// Adds up the size of every texture made and otherwise behaves as the recording rasterizer.
// Nothing is taken off again, so the total only grows until it is reset.
class CCountingRasterizer : public testing_support::CRecordingRasterizer
{
public:
    int32_t CreateCustomTextureWithFormats(CTextureBitmap* bitmap, std::vector<uint32_t> formats,
                                           uint32_t width, uint32_t height, uint32_t depth, bool a,
                                           bool b, bool c, bool d, bool e) override
    {
        g_FontTextureBytes += int32_t(width * height * 2);
        return CRecordingRasterizer::CreateCustomTextureWithFormats(
            bitmap, std::move(formats), width, height, depth, a, b, c, d, e);
    }
};
} // namespace

// The performance overlay's memory pages show a font's textures under the
// fonts, whichever activity asked for the font.
TEST_F(TextureFontFileTest, ItsTexturesAreChargedToTheFontMemoryContext)
{
    ScopedWorkingDir dir;
    WriteBytes(dir.Path() / "data/fonts/DejaVu Sans.omf", s_Bytes);
    CCountingRasterizer rasterizer;
    CRenderContext context;
    context.Init(&rasterizer, nullptr);
    // Must be in place before the font is loaded, since its textures are made through the current
    // context's rasterizer.
    SetCurrentRenderContext(&context);
    CPoolMemoryManager::SetSampleFunction(SampleFontTextureBytes);
    // Zeroed before the memory manager and the font exist, so the total holds this font's textures
    // alone.
    g_FontTextureBytes = 0;
    {
        CPoolMemoryManager memory;
        // Stands for some other activity that happens to ask for the font. Load has to charge its
        // own context and then come back to this one.
        memory.PushContext(CPoolMemoryManager::kContextMisc);
        CTextureFont font;
        EXPECT_TRUE(font.Load("data/fonts/DejaVu Sans.omf"));
        EXPECT_EQ(memory.GetCurrentContext(), CPoolMemoryManager::kContextMisc);
        // The four variants draw from one 256 x 256 texture.
        EXPECT_EQ(g_FontTextureBytes, 256 * 256 * 2);
        // Index 1 is the slot that the sample function fills with texture bytes: 256 * 256 * 2 =
        // 131072 for the one texture.
        EXPECT_EQ(memory.GetContextCounters(CPoolMemoryManager::kContextFont)[1],
                  g_FontTextureBytes);
        EXPECT_EQ(memory.GetContextCounters(CPoolMemoryManager::kContextMisc)[1], 0);
    }
    // The font and the memory manager are gone by now. The global hooks are cleared before the
    // local context and rasterizer go, or later tests would reach dead objects.
    CPoolMemoryManager::SetSampleFunction(nullptr);
    SetCurrentRenderContext(nullptr);
    context.DetachRasterizer();
}

// The suffixes come in a fixed order: "_b", "_i", then the character set unless it is 0. A face
// that is empty, null or holds a slash, backslash or dot becomes "default", but the style suffix
// stays.
TEST(TextureFontPathTest, NamesFilesByFaceAndStyleAndRefusesPathsInFaces)
{
    const struct
    {
        int32_t charSet;
        const char* face;
        bool bold, italic;
        const char* path;
    } cases[] = {
        {0, "Arial", true, false, "data/fonts/Arial_b.omf"},
        {128, "Arial", true, true, "data/fonts/Arial_b_i_128.omf"},
        {0, "Times New Roman", false, true, "data/fonts/Times New Roman_i.omf"},
        {0, "my-face_2", false, false, "data/fonts/my-face_2.omf"},
        {0, "../../../home/x", false, false, "data/fonts/default.omf"},
        {0, "sub/face", true, false, "data/fonts/default_b.omf"},
        {0, "C:\\face", false, false, "data/fonts/default.omf"},
        {0, "face.omf", false, false, "data/fonts/default.omf"},
        {0, "", false, false, "data/fonts/default.omf"},
        {0, nullptr, false, false, "data/fonts/default.omf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CTextureFont::MakeFontPath(c.charSet, c.face, c.bold, c.italic), c.path)
            << (c.face ? c.face : "(null)");
}

// In the synthetic font a letter has 0.1 of space, 0.4 of ink and 0.1 of space, an advance of 0.6.
// The last space is left out unless asked for, so "a" measures 0.5 and "ab" 0.6 + 0.5 = 1.1.
TEST(TextureFontMeasureTest, WidthCountsTrailingBlanksAndBearingOnRequest)
{
    CTextureFont font;
    MakeSyntheticFont(font);
    const float a = font.GetWidth("a", -1, false, false);
    EXPECT_FLOAT_EQ(a, 0.5f);
    EXPECT_FLOAT_EQ(font.GetWidth("a ", -1, false, false), a);
    // The blank adds the pending space after "a" (its own has no ink).
    EXPECT_FLOAT_EQ(font.GetWidth("a ", -1, true, false), a + 0.1f);
    EXPECT_FLOAT_EQ(font.GetWidth("a", -1, false, true), 0.6f);
    // The second argument limits the characters measured, so this is the width of "ab".
    EXPECT_FLOAT_EQ(font.GetWidth("abc", 2, false, false), 1.1f);
    EXPECT_FLOAT_EQ(font.GetWidth(nullptr, -1, true, true), 0.0f);
    font.AddKerningPair('a', 'b', -0.05f);
    // Kerning belongs to the ordered pair: "ab" shrinks from 1.1 to 1.05, while "ba" stays as it
    // was.
    EXPECT_FLOAT_EQ(font.GetWidth("ab", -1, false, false), 1.05f);
    EXPECT_FLOAT_EQ(font.GetWidth("ba", -1, false, false), 1.1f);
}

TEST(TextureFontMeasureTest, IndexAtXInWrapAndNearestModes)
{
    CTextureFont font;
    // Letters start at 0, 0.6, 1.2 and 1.8. In nearest mode 0.55 is closest to 0.6 and gives 1,
    // 1.3 is closest to 1.2 and gives 2, and a distance past the end gives the text's length.
    MakeSyntheticFont(font);
    auto wrap = [&](const char* text, float x)
    { return font.GetIndexAtX(text, x, true, true, true, false, true); };
    auto nearest = [&](const char* text, float x)
    { return font.GetIndexAtX(text, x, false, true, false, true, true); };
    EXPECT_EQ(wrap("abcdefghij", 1.0f), 10); // one long word: no break point
    EXPECT_EQ(wrap("ab cd", 1.5f), 3);       // "cd" starts at index 3
    EXPECT_EQ(wrap("ab", 5.0f), 2);          // everything fits
    EXPECT_EQ(wrap("a\nbc", 5.0f), 2);       // after the newline
    EXPECT_EQ(nearest("abcd", 0.0f), 0);
    EXPECT_EQ(nearest("abcd", 0.55f), 1);
    EXPECT_EQ(nearest("abcd", 1.3f), 2);
    EXPECT_EQ(nearest("abcd", 9.0f), 4);
}

TEST(TextureFontQuadsTest, BlanksAndClippedGlyphsMakeNoQuadsButAdvance)
{
    CTextureFont font;
    MakeSyntheticFont(font);
    // Both start at values the call can't give, which shows that it fills them in even when it
    // returns no quads.
    float width = -1.0f;
    uint32_t count = 99;
    EXPECT_EQ(font.BuildQuadsAlloc("   ", &width, &count, nullptr, nullptr), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_FLOAT_EQ(width, 0.6f);

    // Glyph 0 ("a") lies wholly left of the clip; "b" and "c" make quads.
    const CTextureFont::ClipRect clip{0.6f, 0.0f, 5.0f, -1.0f};
    CQuadVertex* quads = font.BuildQuadsAlloc("abc", &width, &count, &clip, nullptr);
    ASSERT_NE(quads, nullptr);
    EXPECT_EQ(count, 2u);
    // The width is that of the whole text, 0.6 + 0.6 + 0.5, although "a" was clipped away.
    EXPECT_FLOAT_EQ(width, 1.7f);
    EXPECT_NEAR(quads[0].y, 0.7f - 1.0f / 512.0f, 1e-6f); // "b" still at its place
    EXPECT_EQ(quads[0].color, 0xFFFFFFFFu);
    // The array belongs to the caller and has to be freed with delete[].
    delete[] quads;

    // A clip wholly above or below the line gives nothing.
    for (const CTextureFont::ClipRect& away : {CTextureFont::ClipRect{0.0f, -1.0f, 9.0f, -2.0f},
                                               CTextureFont::ClipRect{0.0f, 1.0f, 9.0f, 0.0f}})
    {
        // The line spans 0 to -1, and these clips only touch its lower and upper edge. Touching
        // without overlap counts as outside.
        EXPECT_EQ(font.BuildQuadsAlloc("abc", &width, &count, &away, nullptr), nullptr);
        EXPECT_EQ(count, 0u);
    }

    // A clip through a glyph moves its side and its texture coordinate.
    const CTextureFont::ClipRect half{0.0f, 0.0f, 0.3f, -1.0f};
    // The ink of "a" runs from 0.1 to 0.5, so the clip's right side at 0.3 cuts it in the middle.
    quads = font.BuildQuadsAlloc("a", &width, &count, &half, nullptr);
    ASSERT_NE(quads, nullptr);
    // The array holds corners while count holds quads, so quads[1] is another corner of the same
    // glyph. Its texture coordinate must move with it, or the glyph would be squeezed instead of
    // cut.
    EXPECT_FLOAT_EQ(quads[1].y, 0.3f);
    EXPECT_GT(quads[1].u0, 0.25f);
    EXPECT_LT(quads[1].u0, 0.5f);
    delete[] quads;
}
} // namespace
