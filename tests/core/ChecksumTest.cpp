/*
 * Pins down the CRC-32 and MD5 results that callers may depend on. The CRC tests start from a
 * running value of 0 and show that it can be carried from one buffer, or one file, to the next.
 * The file tests build two temporary directories with equal contents but different name case and
 * creation order, and expect the same sum from both. The MD5 test compares published digests with
 * sums fed whole and in single bytes, following the order Update, Finish, then reading the digest.
 */
#include "core/Crc32.h"
#include "core/RunningMD5Sum.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
std::string Hex(const uint8_t* bytes, int count)
{
    std::string text;
    char pair[3];
    // Two digits and the terminating null fill the buffer exactly; the zero padding keeps a byte
    // such as 0x0C as "0c".
    for (int i = 0; i < count; ++i)
    {
        std::snprintf(pair, sizeof(pair), "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

void WriteTextFile(const std::filesystem::path& path, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the contents are on hand for the
    // next reader. Binary mode keeps the bytes as given.
    std::ofstream(path, std::ios::binary) << text;
}
} // namespace

TEST(Crc32, KnownValueAndChaining)
{
    EXPECT_EQ(UpdateCrc32(0, "abc", 3), 0x2C17398Cu);
    EXPECT_EQ(UpdateCrc32(UpdateCrc32(0, "a", 1), "bc", 2), 0x2C17398Cu);
    // With no bytes the running value comes back unchanged.
    EXPECT_EQ(UpdateCrc32(0, "anything", 0), 0u);
    // Unreflected, no inversion: a single zero byte leaves 0, a 0x01 byte
    // gives the polynomial itself.
    const uint8_t one = 1;
    // The set bit moves up seven places and leaves the top on the eighth shift, which brings in
    // the polynomial once.
    EXPECT_EQ(UpdateCrc32(0, &one, 1), 0x04C11DB7u);
}

TEST(Crc32, OfFilesAndWildcards)
{
    testing_support::TempDir a, b;
    // The same files, created in a different order and letter case.
    WriteTextFile(a.Path() / "alpha.dat", "first");
    WriteTextFile(a.Path() / "Beta.dat", "second");
    WriteTextFile(a.Path() / "skip.txt", "not matched");
    WriteTextFile(b.Path() / "beta.dat", "second");
    WriteTextFile(b.Path() / "ALPHA.dat", "first");

    const std::string single = (a.Path() / "alpha.dat").string();
    EXPECT_EQ(Crc32OfFiles(single.c_str(), 8192), UpdateCrc32(0, "first", 5));
    // Five bytes in chunks of 2 end with a short chunk, which must not change the sum.
    EXPECT_EQ(Crc32OfFiles(single.c_str(), 2), UpdateCrc32(0, "first", 5)) << "small chunks";

    // The files are chained in name order with case ignored: by byte value "Beta.dat" would come
    // before "alpha.dat". The names themselves do not enter the sum.
    const uint32_t expected = UpdateCrc32(UpdateCrc32(0, "first", 5), "second", 6);
    EXPECT_EQ(Crc32OfFiles((a.Path() / "*.dat").string().c_str(), 8192), expected);
    EXPECT_EQ(Crc32OfFiles((b.Path() / "*.DAT").string().c_str(), 8192), expected);
    // A pattern without matches and a missing file both give 0, so the result alone does not tell
    // them from empty input.
    EXPECT_EQ(Crc32OfFiles((a.Path() / "*.none").string().c_str(), 8192), 0u);
    EXPECT_EQ(Crc32OfFiles((a.Path() / "missing.dat").string().c_str(), 8192), 0u);
}

TEST(MD5, Rfc1321TestSuite)
{
    // 80 characters run past MD5's 64-byte block. The table below keeps a pointer into this
    // string, so it must stay alive and unchanged while the table is used.
    std::string eighty;
    for (int i = 0; i < 8; ++i)
        eighty += "1234567890";
    const struct
    {
        const char* message;
        const char* digest;
    } vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {eighty.c_str(), "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& v : vectors)
    {
        CRunningMD5Sum whole;
        EXPECT_FALSE(whole.HasDigest());
        // A length of -1 takes the text up to its terminating null.
        whole.Update(v.message, -1);
        whole.Finish();
        EXPECT_EQ(Hex(whole.GetDigestBytes(), 16), v.digest) << '"' << v.message << '"';

        // Fed one byte at a time across block boundaries.
        CRunningMD5Sum pieces;
        // For the empty message this loop never runs, so Finish is also tried without any Update.
        for (const char* c = v.message; *c; ++c)
            pieces.Update(c, 1);
        pieces.Finish();
        EXPECT_TRUE(pieces == whole);
    }
    CRunningMD5Sum sum;
    sum.Update("abc", 3);
    sum.Finish();
    EXPECT_TRUE(sum.HasDigest());
    sum.ResetDigest();
    EXPECT_FALSE(sum.HasDigest());
}
