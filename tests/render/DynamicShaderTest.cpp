/*
 * Checks the way a record of feature bytes becomes a vertex shader: the key and vertex kind worked
 * out from it, the fragments chosen, the program joined from them and the cache file that holds
 * the result. The data root, the cache folder and the loaded linker are shared by the whole
 * process, so both fixtures set them up before a test and undo them after it. The cache tests
 * mostly make one shader, then change the file or unload the linker, and create a second shader
 * from the same record to see where its program comes from. The device tests at the end start a
 * window first, because they also need the translated GL shader.
 */
#include "render/DynamicShader.h"
#include "core/Files.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxShaderTranslator.h"
#include "platform/gfx/GfxVertexShader.h"
#include "render/ShaderCacheFile.h"
#include "render/ShaderLinker.h"
#include "render/ShaderTable.h"
#include "tests/render/RasterizerFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using F = CShaderFeatures;

// Fog starts at 1, so a test that wants none must pass {F::kFog, 0}. The pairs are applied in
// order, and a later pair for the same byte wins. The vertex kind is computed last, because it
// depends on the other bytes, and only if it is still 255; a kind given by the caller is kept.
CShaderFeatures Record(std::initializer_list<std::pair<uint32_t, uint8_t>> bytes)
{
    CShaderFeatures f;
    f.Clear();
    f[F::kFog] = 1;
    for (const auto& [index, value] : bytes)
        f[index] = value;
    if (f[F::kVertexKind] == 255)
        f[F::kVertexKind] = uint8_t(ComputeVertexKind(f));
    return f;
}

// A file that cannot be opened gives an empty vector, so a comparison with the expected bytes
// fails instead of the read.
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file. It makes no folders and reports no failure, so the folder must exist
// already.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Shaders made in a folder of the test's own (its data and its stand-in for
// the user's cache folder), with the joiner loaded.
class ShaderCacheTest : public ::testing::Test
{
protected:
    // The data root and the cache folder both lie inside m_Dir, so nothing is read from or left in
    // the real folders.
    void SetUp() override
    {
        CDynamicShader::SetDataRoot(m_Dir.Path().c_str());
        CDynamicShader::SetCacheFolder(CacheFolder().c_str());
        LoadShaderLinker();
    }
    // These settings are static and would carry over into the next test. They are reset here while
    // m_Dir still exists, since members are destroyed only after TearDown.
    void TearDown() override
    {
        UnloadShaderLinker();
        CDynamicShader::SetCacheFolder(nullptr);
        CDynamicShader::SetDataRoot(nullptr);
    }
    // The trailing slash matters: PathOf appends the bare file name directly.
    std::string CacheFolder() const { return m_Dir.Path().string() + "/cache/"; }
    // Where the shader's file is written.
    std::string PathOf(CDynamicShader& shader)
    {
        // GetCacheFileName gives a path below the data folder, of which only the last part is used
        // in the cache folder. Without a slash, npos + 1 wraps to 0 and the whole name is kept.
        const std::string name = shader.GetCacheFileName();
        return CacheFolder() + name.substr(name.find_last_of('/') + 1);
    }

    testing_support::TempDir m_Dir;
    testing_support::LogCapture m_Log;
};
} // namespace

TEST(ShaderFeatures, PackedKeysAndVertexKinds)
{
    // The expected keys are sums over a base of 7. A bone adds 1, a point light 4, a directional
    // light 32, fog 1 adds 0x400 and each step of the vertex kind 0x04000000. The second case is 7
    // + 4 + 2 * 4 + 2 * 32 + 0x400 + 3 * 0x04000000 = 0x0C000453.
    struct Case
    {
        CShaderFeatures features;
        uint32_t key;
    } cases[] = {
        {Record({{F::kVertexKind, 1}}), 0x04000407u},
        {Record({{F::kBones, 4}, {F::kPointLights, 2}, {F::kDirLights, 2}, {F::kVertexKind, 3}}),
         0x0C000453u},
        // Bytes are added, not masked: 4 bones weigh as much as one point light.
        {Record({{F::kFog, 0}, {F::kBones, 4}, {F::kVertexKind, 0}}), 11u},
        {Record({{F::kFog, 0}, {F::kPointLights, 1}, {F::kVertexKind, 0}}), 11u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackShaderKey(c.features), c.key);

    // The cases with two bytes set fix which one wins: facing 2 gives 5 and wave warp gives 4
    // although bones alone would give 3. kFlag100 gives 7 by itself, but a second UV set or a
    // point light beside it turns that into 6.
    struct KindCase
    {
        CShaderFeatures features;
        int32_t kind;
    } kinds[] = {
        {Record({{F::kFacing, 2}, {F::kBones, 2}}), 5},
        {Record({{F::kBones, 2}, {F::kWaveWarp, 1}}), 4},
        {Record({{F::kOutputMode, 1}}), 4},
        {Record({{F::kBones, 4}}), 3},
        {Record({{F::kRefraction, 1}}), 2},
        {Record({{F::kFlag100, 1}, {F::kSecondUV, 1}}), 6},
        {Record({{F::kFlag100, 1}}), 7},
        {Record({{F::kFlag100, 1}, {F::kPointLights, 1}}), 6},
        {Record({{F::kVertexColour, 1}}), 6},
        {Record({}), 1},
    };
    for (const KindCase& c : kinds)
        EXPECT_EQ(ComputeVertexKind(c.features), c.kind);
    // Kinds 0 and 9 share format 2; the fragment test below expects uncompressed inputs for the
    // same two kinds.
    EXPECT_EQ(GetBufferFormatForVertexKind(0), 2);
    EXPECT_EQ(GetBufferFormatForVertexKind(9), 2);
    EXPECT_EQ(GetBufferFormatForVertexKind(4), 10);
}

TEST_F(ShaderCacheTest, BoneBudgetLeavesTheConstantsTheirRegisters)
{
    // Bones, three lights and wave warp together make palette and constants compete for the 96
    // constant registers of a vs.1.1 program.
    CDynamicShader skinned(
        Record({{F::kBones, 3}, {F::kPointLights, 2}, {F::kDirLights, 1}, {F::kWaveWarp, 1}}));
    ASSERT_TRUE(skinned.Generate()) << m_Log.Text();
    EXPECT_EQ(skinned.GetBoneCapacity(), 21u);
    // 99 is no valid register, so a call that returned true without filling both values in would
    // fail the checks below.
    uint32_t first = 99, last = 99;
    ASSERT_TRUE(skinned.GetBoneRegisterRange(first, last));
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 63u);
    // Every constant the program reads lies above the palette; each light
    // has registers of its own.
    for (uint32_t i = 0; i < CShaderCacheRecord::kConstants; ++i)
    {
        // -1 marks a constant the program does not use. The others must lie in 64 to 95, since a
        // register below 64 would be overwritten by the bone palette.
        const int32_t reg = skinned.GetConstantMap()[i];
        EXPECT_TRUE(reg == -1 || (reg >= 64 && reg < 96)) << i << " " << reg;
    }
    // The two point lights must not share their first register, or setting one would overwrite the
    // other. The directional check also rules out -1, so that light really has a register.
    EXPECT_NE(skinned.GetPointLightRegister(0, 0), skinned.GetPointLightRegister(1, 0));
    EXPECT_GE(skinned.GetDirLightRegister(0, 1), 64);

    // Without bones there is no palette: the capacity is 0 and the range call answers false.
    CDynamicShader plain(Record({{F::kPointLights, 1}, {F::kDirLights, 1}}));
    ASSERT_TRUE(plain.Generate());
    EXPECT_EQ(plain.GetBoneCapacity(), 0u);
    EXPECT_FALSE(plain.GetBoneRegisterRange(first, last));
}

TEST_F(ShaderCacheTest, FragmentChoiceForInputsAndFog)
{
    // Only the selection runs here, without joining. The list holds indices into the shader table,
    // so each is turned into its name before comparing.
    auto has = [](const CShaderFeatures& f, const char* name)
    {
        CDynamicShader shader(f);
        std::vector<uint32_t> list;
        shader.SelectFragments(list);
        for (uint32_t index : list)
            if (std::strcmp(GetShaderTableName(index), name) == 0)
                return true;
        return false;
    };
    for (uint8_t kind : {0, 9})
    {
        const auto f = Record({{F::kVertexKind, kind}});
        EXPECT_TRUE(has(f, "f_move_uncompressed_position"));
        EXPECT_TRUE(has(f, "f_move_uncompressed_objectspace_normal"));
        EXPECT_TRUE(has(f, "f_move_uncompressed_texture0"));
    }
    // The fog coordinates go to a texture output after those already taken. Alone they use t1; the
    // second UV set and the reflection push them two further, to t3.
    EXPECT_TRUE(has(Record({{F::kFog, 3}, {F::kSecondUV, 1}, {F::kReflection, 1}}),
                    "f_output_texture_height_fog_t3"));
    EXPECT_TRUE(has(Record({{F::kFog, 3}}), "f_output_texture_height_fog_t1"));
}

TEST_F(ShaderCacheTest, TextFixupsNameTheOutputsTheAssemblerTakes)
{
    CDynamicShader shader(Record({{F::kVertexKind, 0}}));
    ASSERT_TRUE(shader.Generate());
    std::string text;
    ASSERT_TRUE(shader.ApplyTextFixups(text));
    // rfind with position 0 can match only at the very start, so this checks that the text begins
    // with the version line and the first declaration.
    EXPECT_EQ(text.rfind("vs.1.1\r\ndcl_position0 v0\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("mov oD0, r4"), std::string::npos);
    // The joined text must not keep the short name d0 for a colour output; the line above expects
    // oD0 in its place.
    EXPECT_EQ(text.find(" d0"), std::string::npos);
    EXPECT_NE(text.find("mul oFog, "), std::string::npos);
    // Seven characters are the five of "; end" and the line break's two.
    EXPECT_EQ(text.substr(text.size() - 7), "; end\r\n");
    // The text is written beside the cache file.
    const std::string vsh = PathOf(shader).substr(0, PathOf(shader).size() - 3) + "vsh";
    EXPECT_TRUE(FileExists(vsh.c_str()));
}

TEST_F(ShaderCacheTest, ASecondShaderReadsTheFileWithoutJoining)
{
    const auto record = Record({{F::kBones, 2}, {F::kPointLights, 1}, {F::kDirLights, 1}});
    CDynamicShader first(record);
    first.Create();
    ASSERT_TRUE(first.IsValid()) << m_Log.Text();
    const std::string path = PathOf(first);
    const std::vector<uint8_t> bytes = ReadBytes(path);
    // A file longer than the header holds at least part of a program, so the comparisons below are
    // not made on empty code.
    ASSERT_GT(bytes.size(), CShaderCacheRecord::kHeaderSize);

    UnloadShaderLinker(); // the next run has the file only
    CDynamicShader second(record);
    second.Create();
    ASSERT_TRUE(second.IsValid());
    // With the linker unloaded, this code can only have come from the file. The bone capacity and
    // the constant map must come back too, because the caller needs them to know where to put its
    // constants.
    EXPECT_EQ(second.GetCode(), first.GetCode());
    EXPECT_EQ(second.GetBoneCapacity(), first.GetBoneCapacity());
    EXPECT_EQ(0, std::memcmp(second.GetConstantMap(), first.GetConstantMap(),
                             sizeof(int32_t) * CShaderCacheRecord::kConstants));
    // Reading a good file must not write it again or change it.
    EXPECT_EQ(ReadBytes(path), bytes);
}

// Files made by another build are never used: another version is refused
// and made again, and the generator's stamp in the name leaves files of
// another stamp unread.
TEST_F(ShaderCacheTest, FilesOfAnotherBuildAreMadeAgain)
{
    const auto record = Record({{F::kBones, 2}, {F::kDirLights, 1}});
    CDynamicShader first(record);
    first.Create();
    ASSERT_TRUE(first.IsValid()) << m_Log.Text();
    const std::string path = PathOf(first);
    // The stamp text is 11 characters of prefix, 16 hex digits and a dash, 28 in all, which fits
    // with its terminator.
    char stamp[40];
    std::snprintf(stamp, sizeof(stamp), "VShader073-%016llx-",
                  static_cast<unsigned long long>(CDynamicShader::GetGeneratorStamp()));
    EXPECT_NE(path.find(stamp), std::string::npos) << path;
    const std::vector<uint8_t> bytes = ReadBytes(path);

    std::vector<uint8_t> older = bytes;
    // The version is a little-endian number at offset 0, so changing the first byte alone turns 73
    // into 72.
    older[0] = 72;
    CShaderCacheRecord read;
    EXPECT_FALSE(ReadShaderCacheFile(older.data(), older.size(), read));
    EXPECT_TRUE(m_Log.Contains("CDynamicShader: cache file refused: another version\n"));
    WriteBytes(path, older);
    CDynamicShader second(record);
    second.Create();
    ASSERT_TRUE(second.IsValid());
    EXPECT_EQ(second.GetCode(), first.GetCode());
    // Create has replaced the refused file, and the new one matches the first byte for byte.
    EXPECT_EQ(ReadBytes(path), bytes);

    // A file of another stamp holding another program, under the name the
    // record would have had in that build: this build makes its own.
    const auto otherRecord = Record({{F::kPointLights, 1}});
    CDynamicShader other(otherRecord);
    other.Create();
    ASSERT_TRUE(other.IsValid());
    // The two programs must differ, or the check on the third shader could not tell whether it had
    // used the stale file.
    ASSERT_NE(other.GetCode(), first.GetCode());
    const std::vector<uint8_t> otherBytes = ReadBytes(PathOf(other));
    // With the good file gone, only the one with the foreign stamp is left in the folder for this
    // record.
    std::remove(path.c_str());
    std::string stale = path;
    // Skipping 11 characters passes over "VShader073-", so just the 16 digits of the stamp change
    // while version and key stay the same.
    stale.replace(stale.find(stamp) + 11, 16, "0123456789abcdef");
    WriteBytes(stale, otherBytes);
    CDynamicShader third(record);
    third.Create();
    ASSERT_TRUE(third.IsValid());
    EXPECT_EQ(third.GetCode(), first.GetCode());
    EXPECT_EQ(ReadBytes(path), bytes);
    // The file with the other stamp is neither overwritten nor removed.
    EXPECT_EQ(ReadBytes(stale), otherBytes);
}

// The cache's name and header as shipped files have them. Each field's
// offset is named once here, so a change of layout is a change of this table.
TEST_F(ShaderCacheTest, FileNameAndHeaderBytesKeepTheirLayout)
{
    // The first key is 7 + 1 bone + 4 for the point light = 12. In the last, byte 19 with value 4
    // sets the top bit, giving 0x80000007, which is -2147483641 when signed. The number is padded
    // with zeros to 12 characters including its minus sign, hence the two dashes in that name.
    const struct
    {
        CShaderFeatures features;
        const char* name;
    } names[] = {
        {Record({{F::kFog, 0}, {F::kBones, 1}, {F::kPointLights, 1}, {F::kVertexKind, 0}}),
         "-000000000012.bin"},
        {Record({{F::kVertexKind, 1}, {F::kFog, 0}}), "-000067108871.bin"},
        // The key is printed as a signed 32-bit number.
        {Record({{F::kFog, 0}, {F::kVertexKind, 0}, {19, 4}}), "--02147483641.bin"},
    };
    // The version, then the stamp of the generator that made the program,
    // sixteen hex digits, then the key.
    char stamp[32];
    std::snprintf(stamp, sizeof(stamp), "%016llx",
                  static_cast<unsigned long long>(CDynamicShader::GetGeneratorStamp()));
    const std::string prefix = std::string("data/ombcore/dx9/compiled_pc/VShader073-") + stamp;
    for (const auto& n : names)
        EXPECT_EQ(CDynamicShader(n.features).GetCacheFileName(), prefix + n.name);

    // The offsets follow from the sizes: 12 + 20 feature bytes = 32, 32 + 67 constants * 4 = 300,
    // 300 + 8 lights * 16 = 428 and 428 + 8 lights * 12 = 524, where the code begins.
    constexpr size_t kVersionAt = 0, kBonesAt = 4, kCodeOffsetAt = 8, kFeaturesAt = 12,
                     kConstantsAt = 32, kDirLightsAt = 300, kPointLightsAt = 428, kCodeAt = 524;
    // Puts the number together byte by byte, lowest first, so the check does not depend on the
    // byte order of the machine. The caller must make sure that four bytes follow the offset.
    const auto u32At = [](const std::vector<uint8_t>& b, size_t at)
    {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
               uint32_t(b[at + 3]) << 24;
    };
    const auto record = Record({{F::kBones, 2}, {F::kPointLights, 2}, {F::kDirLights, 1}});
    CDynamicShader shader(record);
    shader.Create();
    ASSERT_TRUE(shader.IsValid()) << m_Log.Text();
    const std::vector<uint8_t> bytes = ReadBytes(PathOf(shader));
    // This has to stop the test on failure, because the reads below index the bytes without a
    // bounds check.
    ASSERT_EQ(bytes.size(), kCodeAt + 4 * shader.GetCode().size());
    EXPECT_EQ(u32At(bytes, kVersionAt), 73u);
    EXPECT_EQ(u32At(bytes, kBonesAt), shader.GetBoneCapacity());
    EXPECT_GT(shader.GetBoneCapacity(), 0u);
    EXPECT_EQ(u32At(bytes, kCodeOffsetAt), 524u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + kFeaturesAt, bytes.begin() + kConstantsAt),
              std::vector<uint8_t>(record.m_Bytes, record.m_Bytes + 20));
    for (size_t i = 0; i < 67; ++i)
        EXPECT_EQ(int32_t(u32At(bytes, kConstantsAt + 4 * i)), shader.GetConstantMap()[i]) << i;
    // Only the lights of the record are compared: one directional light with four registers and
    // two point lights with three each.
    for (uint32_t k = 0; k < 1; ++k)
        for (uint32_t r = 0; r < 4; ++r)
            EXPECT_EQ(int32_t(u32At(bytes, kDirLightsAt + 16 * k + 4 * r)),
                      shader.GetDirLightRegister(k, r));
    for (uint32_t j = 0; j < 2; ++j)
        for (uint32_t r = 0; r < 3; ++r)
            EXPECT_EQ(int32_t(u32At(bytes, kPointLightsAt + 12 * j + 4 * r)),
                      shader.GetPointLightRegister(j, r));
    // Rules out that the loop above merely compared -1 with -1 for the second light.
    EXPECT_NE(shader.GetPointLightRegister(1, 0), -1);
    for (size_t t = 0; t < shader.GetCode().size(); ++t)
        ASSERT_EQ(u32At(bytes, kCodeAt + 4 * t), shader.GetCode()[t]) << t;
}

TEST_F(ShaderCacheTest, BrokenFilesAreRefusedAndMadeAgain)
{
    const auto record = Record({{F::kBones, 2}, {F::kDirLights, 1}, {F::kPointLights, 1}});
    CDynamicShader good(record);
    good.Create();
    ASSERT_TRUE(good.IsValid());
    const std::string path = PathOf(good);
    const std::vector<uint8_t> bytes = ReadBytes(path);
    // Takes the bytes by value, so each case damages a copy and the good file's bytes stay intact
    // for the comparison at the end.
    auto put = [](std::vector<uint8_t> b, size_t at, int32_t value)
    {
        std::memcpy(&b[at], &value, 4);
        return b;
    };
    const size_t pointMap = 428, dirMap = 300, constantMap = 32;
    struct Case
    {
        // Most cases sit right at a limit: register 96 is one past the last, and -2 is the first
        // value below the -1 that marks an unused constant. An offset of -1 reads as 0xFFFFFFFF
        // when unsigned, which would overflow a careless sum. Dropping one byte leaves a code
        // length that is not a multiple of four.
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"empty", {}},
        {"cut inside the header", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 300)},
        {"header only", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 524)},
        {"code offset past the end", put(bytes, 8, int32_t(bytes.size()))},
        {"code offset inside the header", put(bytes, 8, 100)},
        {"code offset huge", put(bytes, 8, -1)},
        {"partial token", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1)},
        {"bone capacity 33", put(bytes, 4, 33)},
        {"version 72", put(bytes, 0, 72)},
        {"version 74", put(bytes, 0, 74)},
        {"constant register 96", put(bytes, constantMap + 4 * 5, 96)},
        {"constant register -2", put(bytes, constantMap, -2)},
        {"directional light register", put(bytes, dirMap + 4, 1000)},
        {"point light register", put(bytes, pointMap, -7)},
    };
    // Every case is tried twice: the reader alone must refuse the bytes, then Create must get past
    // the same bytes on disk, make the same program and restore the file exactly.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CShaderCacheRecord read;
        EXPECT_FALSE(ReadShaderCacheFile(c.file.data(), c.file.size(), read));
        WriteBytes(path, c.file);
        CDynamicShader again(record);
        again.Create();
        EXPECT_TRUE(again.IsValid());
        EXPECT_EQ(again.GetCode(), good.GetCode());
        EXPECT_EQ(ReadBytes(path), bytes);
    }
    // A light beyond the record's light count is never read, so its map
    // entry is not judged.
    std::vector<uint8_t> unused = put(bytes, pointMap + 12 * 3, 5000);
    CShaderCacheRecord read;
    EXPECT_TRUE(ReadShaderCacheFile(unused.data(), unused.size(), read));
}

// The game's data folder is not the game's to write: a shader made goes to
// the user's cache folder, however writable the data is, and a copy the data
// ships is read first; one that does not read is left as it is while the
// shader is made into the cache.
TEST_F(ShaderCacheTest, ShadersMadeGoToTheUsersCacheFolderAndTheDatasOwnCopyIsReadFirst)
{
    testing_support::TempDir cache;
    // The value is copied because setenv may invalidate the string getenv returned. Afterwards the
    // pointer only tells whether the variable was set at all. The test uses EXPECT throughout,
    // since a failed ASSERT would return before the variable is restored.
    const char* oldCache = std::getenv("XDG_CACHE_HOME");
    const std::string saved = oldCache ? oldCache : "";
    setenv("XDG_CACHE_HOME", cache.Path().c_str(), 1);
    // Drops the folder the fixture chose, so that the default below XDG_CACHE_HOME applies.
    CDynamicShader::SetCacheFolder(nullptr);

    const auto record = Record({{F::kDirLights, 1}, {F::kPointLights, 1}});
    CDynamicShader shader(record);
    shader.Create();
    EXPECT_TRUE(shader.IsValid()) << m_Log.Text();
    const std::string name = shader.GetCacheFileName();
    const std::string inCache = cache.Path().string() + "/Ombrel Games/Tessaro/compiled_pc/" +
                                name.substr(name.find_last_of('/') + 1);
    const std::string inData = m_Dir.Path().string() + "/" + name;
    EXPECT_TRUE(FileExists(inCache.c_str())) << inCache;
    EXPECT_TRUE(FileExists((inCache.substr(0, inCache.size() - 3) + "vsh").c_str()));
    // Not even an empty folder may appear in the data root.
    EXPECT_FALSE(std::filesystem::exists(m_Dir.Path() / "data"));

    // Shipped with the data (and gone from the cache): read from there.
    const std::vector<uint8_t> bytes = ReadBytes(inCache);
    std::filesystem::create_directories(std::filesystem::path(inData).parent_path());
    WriteBytes(inData, bytes);
    // Removing the cached copy leaves the one in the data as the only source.
    std::filesystem::remove(inCache);
    UnloadShaderLinker(); // the next run has the file only
    {
        CDynamicShader again(record);
        again.Create();
        EXPECT_TRUE(again.IsValid());
        EXPECT_EQ(again.GetCode(), shader.GetCode());
        // Reading the shipped copy does not put another into the cache.
        EXPECT_FALSE(FileExists(inCache.c_str()));
    }
    // A shipped copy that does not read: made into the cache, the data's
    // copy left as it was.
    LoadShaderLinker();
    // Three bytes are too few even for the version field, so the reader must refuse them.
    WriteBytes(inData, {1, 2, 3});
    {
        CDynamicShader made(record);
        made.Create();
        EXPECT_TRUE(made.IsValid()) << m_Log.Text();
        EXPECT_EQ(made.GetCode(), shader.GetCode());
        EXPECT_EQ(ReadBytes(inCache), bytes);
        EXPECT_EQ(ReadBytes(inData), (std::vector<uint8_t>{1, 2, 3}));
    }

    if (oldCache)
        setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
}

// Every record the selection can make joins, assembles and translates; a
// covering set of them (each feature value with every skinning and light
// count) also compiles on the GL driver.
class GeneratedShadersOnDevice : public testing_support::RasterizerFixture
{
protected:
    // The rasterizer comes up before the shader settings, and TearDown undoes the steps in
    // reverse.
    void SetUp() override
    {
        RasterizerFixture::SetUp();
        CDynamicShader::SetDataRoot(m_Dir.Path().c_str());
        LoadShaderLinker();
    }
    void TearDown() override
    {
        UnloadShaderLinker();
        CDynamicShader::SetDataRoot(nullptr);
        RasterizerFixture::TearDown();
    }
    testing_support::TempDir m_Dir;
};

TEST_F(GeneratedShadersOnDevice, EveryFeatureCompiles)
{
    StartWindowed();
    // The second number is the highest value to try, counting from 1. The values add up to 17, so
    // each of the nine bases below gives 1 + 17 + 1 = 19 records, which makes 172 with the one
    // added at the end.
    struct Feature
    {
        uint32_t byte;
        uint8_t values;
    } features[] = {{F::kFog, 3},          {F::kReflection, 1},    {F::kUVTransform, 1},
                    {F::kWaveWarp, 1},     {F::kRefraction, 1},    {F::kSecondUV, 1},
                    {F::kVertexColour, 1}, {F::kOutputMode, 1},    {F::kNormalOffsets, 1},
                    {F::kFacing, 3},       {F::kAlphaDistance, 1}, {F::kFlag100, 1},
                    {F::kLocalSecondUV, 1}};
    std::vector<CShaderFeatures> records;
    for (uint8_t bones : {0, 2, 4})
        for (uint8_t lights : {0, 1, 2})
        {
            auto base =
                Record({{F::kBones, bones}, {F::kPointLights, lights}, {F::kDirLights, lights}});
            records.push_back(base);
            // One feature at a time is changed on a copy of the base. Fog 1 repeats the base
            // itself, as Record already sets it.
            for (const Feature& feature : features)
                for (uint8_t v = 1; v <= feature.values; ++v)
                {
                    auto f = base;
                    f[feature.byte] = v;
                    // The base already holds a computed kind, so it must be worked out again for
                    // the changed byte.
                    f[F::kVertexKind] = uint8_t(ComputeVertexKind(f));
                    records.push_back(f);
                }
            // One more record has all the features at their highest values, to catch programs that
            // fit only while the features are used singly.
            auto all = base;
            for (const Feature& feature : features)
                all[feature.byte] = feature.values;
            all[F::kFog] = 3;
            all[F::kVertexKind] = uint8_t(ComputeVertexKind(all));
            records.push_back(all);
        }
    // Kind 0 is given outright, so Record does not compute one.
    records.push_back(Record({{F::kVertexKind, 0}, {F::kDirLights, 1}, {F::kPointLights, 1}}));

    for (const CShaderFeatures& f : records)
    {
        CDynamicShader shader(f);
        shader.Create();
        // Stops at the first record that fails and names its key; the GL check below goes on to
        // the next record instead. A GL shader name of 0 means there is no shader.
        ASSERT_TRUE(shader.IsValid()) << "key " << shader.GetShaderId() << "\n" << m_Log.Text();
        ASSERT_NE(shader.GetVertexShader(), nullptr);
        EXPECT_NE(shader.GetVertexShader()->GetGlShader(), 0u)
            << "key " << shader.GetShaderId() << "\n"
            << shader.GetVertexShader()->GetGlsl();
    }
}

TEST_F(GeneratedShadersOnDevice, AFileTheDeviceRefusesLeavesTheShaderInvalid)
{
    StartWindowed();
    const auto record = Record({{F::kDirLights, 1}, {F::kPointLights, 1}});
    CDynamicShader made(record);
    made.Create();
    ASSERT_TRUE(made.IsValid());
    const std::string path = CDynamicShader::FindCacheFile(made.GetCacheFileName());
    std::vector<uint8_t> bytes = ReadBytes(path);
    // Keeps the valid header and drops the program. Two whole words take its place, written lowest
    // byte first, so the file's size still fits and the refusal has to come later than the header
    // checks.
    bytes.resize(CShaderCacheRecord::kHeaderSize);
    for (uint32_t token : {0x12345678u, 0x0000FFFFu})
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(token >> (8 * i)));
    WriteBytes(path, bytes);

    UnloadShaderLinker(); // nothing can make it again
    CDynamicShader refused(record);
    refused.Create();
    // With no linker to fall back on, Create must leave no half-made vertex shader behind.
    EXPECT_FALSE(refused.IsValid());
    EXPECT_EQ(refused.GetVertexShader(), nullptr);
}
