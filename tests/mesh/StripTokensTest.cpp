/*
 * Turns triangle lists into token streams with StripifyTokens and decodes them again to see that
 * the same faces come back. A stream is a run of tokens, each a kind, an index count and that many
 * indices. Stripify makes the call and guards the end of the buffer, Decode expands the stream by
 * its own rules, and AsTriangles puts the input into the same form. Triangles are compared in
 * sequence, so a changed order, a flipped winding or a lost face fails the test.
 */
#include "mesh/StripTokens.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace
{
using Triangle = std::array<uint16_t, 3>;

// Rotated so the smallest index comes first; the winding stays.
Triangle Canonical(Triangle t)
{
    // Turning {2, 1, 3} gives {1, 3, 2}. Ties stop the loop because the comparisons are strict, so
    // it ends after two turns at most.
    while (t[0] > t[1] || t[0] > t[2])
        t = {t[1], t[2], t[0]};
    return t;
}

// The triangles a stream draws, in order, degenerate ones left out. Fails
// the test on a malformed stream.
std::vector<Triangle> Decode(const std::vector<uint16_t>& words)
{
    std::vector<Triangle> out;
    size_t at = 0;
    while (at < words.size())
    {
        // EXPECT_LE records the failure but does not stop the function, so the same condition is
        // tested again to leave before reading past the end.
        EXPECT_LE(at + 2, words.size());
        if (at + 2 > words.size())
            break;
        const uint16_t kind = words[at];
        const size_t n = words[at + 1];
        const uint16_t* s = words.data() + at + 2;
        EXPECT_LE(at + 2 + n, words.size());
        if (at + 2 + n > words.size())
            break;
        // Triangles with a repeated corner draw nothing; stitched strips contain them on purpose,
        // so they are dropped here.
        const auto add = [&](uint16_t a, uint16_t b, uint16_t c)
        {
            if (a != b && b != c && a != c)
                out.push_back(Canonical({a, b, c}));
        };
        if (kind == kStripTokenList)
        {
            EXPECT_EQ(n % 3, 0u);
            for (size_t i = 0; i + 2 < n; i += 3)
                add(s[i], s[i + 1], s[i + 2]);
        }
        else if (kind == kStripTokenStrip)
        {
            // Each index after the second adds a triangle, and odd ones swap their first two
            // corners to keep the winding: 0 1 2 3 gives (0, 1, 2) and (2, 1, 3). Writing i + 2 <
            // n avoids n - 2, which would wrap for a count below 2.
            for (size_t i = 0; i + 2 < n; ++i)
                if (i % 2)
                    add(s[i + 1], s[i], s[i + 2]);
                else
                    add(s[i], s[i + 1], s[i + 2]);
        }
        else if (kind == kStripTokenQuads)
        {
            EXPECT_EQ(n % 4, 0u);
            for (size_t i = 0; i + 3 < n; i += 4)
            {
                // Split along the diagonal from corner 1 to corner 3.
                add(s[i], s[i + 1], s[i + 3]);
                // For the quad 0 1 3 2 this gives (1, 3, 2), the same triangle as the input face
                // (2, 1, 3).
                add(s[i + 1], s[i + 2], s[i + 3]);
            }
        }
        else
            ADD_FAILURE() << "unknown token kind " << kind;
        at += 2 + n;
    }
    return out;
}

// Unlike Decode, this keeps faces with repeated corners, so test input must not contain any or the
// two lists would differ.
std::vector<Triangle> AsTriangles(const std::vector<uint16_t>& faces)
{
    std::vector<Triangle> out;
    for (size_t i = 0; i + 2 < faces.size(); i += 3)
        out.push_back(Canonical({faces[i], faces[i + 1], faces[i + 2]}));
    return out;
}

struct Flags
{
    bool quads = false, lists = false, join = false, forceList = false;
};

struct Result
{
    bool ok;
    std::vector<uint16_t> words;
};

// Runs StripifyTokens with one guard word past the capacity it is told about, and cuts the buffer
// to the words reported. A negative capacity asks for ample room: eight words a face, where a lone
// face as its own strip takes five.
Result Stripify(const std::vector<uint16_t>& faces, Flags flags, int32_t capacity = -1)
{
    const int32_t faceCount = int32_t(faces.size() / 3);
    if (capacity < 0)
        capacity = 8 * faceCount + 16;
    std::vector<uint16_t> buffer(size_t(capacity) + 1, 0xBEEF);
    int32_t words = -1;
    const bool ok = StripifyTokens(faceCount, faces.data(), buffer.data(), capacity, &words,
                                   flags.quads, flags.lists, flags.join, flags.forceList);
    EXPECT_GE(words, 0);
    EXPECT_LE(words, capacity);
    EXPECT_EQ(buffer[size_t(capacity)], 0xBEEF) << "written past the capacity";
    buffer.resize(size_t(std::max(words, 0)));
    return {ok, buffer};
}
} // namespace

// The small cases, each stream given in full and decoded back to its faces.
TEST(StripTokensTest, SmallStreamsAsTheyAreWritten)
{
    const std::vector<uint16_t> pair = {0, 1, 2, 2, 1, 3};
    const std::vector<uint16_t> one = {4, 5, 6};
    // Kinds 4, 5 and 7 are list, strip and quads. Two unconnected faces take 2 * (2 + 3) = 10
    // words as strips and 2 + 6 = 8 as a list, so 7 words hold neither. In the stitched case 3 and
    // 7 are each repeated, which puts the face 7 8 9 at position 6; an even position keeps its
    // winding.
    const struct
    {
        const char* name;
        std::vector<uint16_t> faces;
        Flags flags;
        int32_t capacity;
        bool ok;
        std::vector<uint16_t> words;
    } cases[] = {
        {"a pair as a quad", pair, {.quads = true}, -1, true, {7, 4, 0, 1, 3, 2}},
        {"a pair as a strip", pair, {}, -1, true, {5, 4, 0, 1, 2, 3}},
        {"one face as a list", one, {.lists = true}, -1, true, {4, 3, 4, 5, 6}},
        {"one face as a strip", one, {}, -1, true, {5, 3, 4, 5, 6}},
        {"forced list",
         pair,
         {.quads = true, .lists = true, .forceList = true},
         8,
         true,
         {4, 6, 0, 1, 2, 2, 1, 3}},
        {"forced without lists", pair, {.quads = true, .forceList = true}, -1, false, {}},
        {"room for neither the strips nor a list", {0, 1, 2, 4, 5, 6}, {}, 7, false, {}},
        {"room for the strips", {0, 1, 2, 4, 5, 6}, {}, 10, true, {5, 3, 0, 1, 2, 5, 3, 4, 5, 6}},
        {"no faces", {}, {.lists = true}, 4, true, {}},
        {"one word of room", one, {}, 1, false, {}},
        // A lone face after a strip is stitched onto it through degenerate
        // triangles, its winding kept.
        {"a lone face stitched on",
         {0, 1, 2, 2, 1, 3, 7, 8, 9},
         {.join = true},
         -1,
         true,
         {5, 9, 0, 1, 2, 3, 3, 7, 7, 8, 9}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        testing_support::LogCapture log;
        const Result result = Stripify(c.faces, c.flags, c.capacity);
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.words, c.words);
        if (c.ok)
        {
            EXPECT_EQ(Decode(result.words), AsTriangles(c.faces));
        }
        // A list of more than one face at the start marks the fallback. The message below names 2
        // faces, which suits the one case that falls back; a case with another face count would
        // need its own text.
        const bool fellBack = c.ok && !c.words.empty() && c.words[0] == 4 && c.faces.size() > 3;
        EXPECT_EQ(
            log.Contains("StripifyTokens: Fallback to Indexed Triangle List! Count = 2 faces"),
            fellBack);
    }
}

// Runs of strips of every length, lone faces and pairs, under every mix of
// the options, decode back to the faces in their order.
TEST(StripTokensTest, MixedFacesDecodeToTheInputUnderEveryOption)
{
    // A fixed seed and a plain remainder give the same faces on every run and platform.
    std::mt19937 random(7);
    std::vector<uint16_t> faces;
    uint16_t next = 0;
    for (int run = 0; run < 300; ++run)
    {
        const int length = int(random() % 7) + 1;
        // A strip: triangle k of (v0, v1, ...) with odd ones reversed.
        for (int k = 0; k < length; ++k)
        {
            const uint16_t a = uint16_t(next + k), b = uint16_t(next + k + 1),
                           c = uint16_t(next + k + 2);
            if (k % 2)
                faces.insert(faces.end(), {b, a, c});
            else
                faces.insert(faces.end(), {a, b, c});
        }
        // A run of length triangles uses length + 2 vertices, so runs share none. At most 300 * 9
        // = 2700 indices are used, well within 16 bits.
        next = uint16_t(next + length + 2);
    }
    for (int mask = 0; mask < 8; ++mask)
    {
        const Flags flags = {
            .quads = (mask & 1) != 0, .lists = (mask & 2) != 0, .join = (mask & 4) != 0};
        SCOPED_TRACE(mask);
        const Result result = Stripify(faces, flags);
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(Decode(result.words), AsTriangles(faces));
        if (flags.join && !flags.lists && !flags.quads)
        {
            // With joining alone, the first token's count plus its two header words must make up
            // the whole stream.
            EXPECT_EQ(result.words[1] + 2u, result.words.size()) << "one stitched strip";
        }
    }
}

// A joined strip longer than one token can count is split before it
// passes 65535 indices, and so is a fallback list of more than 21845 faces.
TEST(StripTokensTest, LongStreamsSplitIntoTokensThatFit)
{
    std::vector<uint16_t> faces;
    // The index wraps after 16384 pairs, but a stays a multiple of 4 and is at most 65532, so a +
    // 3 still fits and no face becomes degenerate.
    for (uint32_t q = 0; q < 35000; ++q)
    {
        const uint16_t a = uint16_t(4 * q), b = uint16_t(a + 1), c = uint16_t(a + 2),
                       d = uint16_t(a + 3);
        faces.insert(faces.end(), {a, b, c, c, b, d});
    }
    const std::vector<Triangle> expected = AsTriangles(faces);
    const Result joined = Stripify(faces, {.join = true});
    ASSERT_TRUE(joined.ok);
    EXPECT_EQ(Decode(joined.words), expected);
    // Each pair takes four indices and two more for stitching, about 210000 in total, so one token
    // cannot hold them. The first must be nearly full before the split.
    EXPECT_GT(joined.words[1], 60000u);
    EXPECT_GT(joined.words.size(), size_t(joined.words[1]) + 2) << "a second token";

    testing_support::LogCapture log;
    // A token holds at most 65535 / 3 = 21845 faces. Three full ones cover 65535 of the 70000 and
    // a fourth takes the other 4465, hence four two-word headers. This is the exact need, so one
    // word less must fail.
    const int32_t listWords = 3 * 70000 + 2 * 4;
    const Result list = Stripify(faces, {.lists = true, .forceList = true}, listWords);
    ASSERT_TRUE(list.ok);
    ASSERT_EQ(list.words.size(), size_t(listWords));
    EXPECT_EQ(list.words[1], 65535u);
    EXPECT_EQ(Decode(list.words), expected);
    EXPECT_FALSE(Stripify(faces, {.lists = true, .forceList = true}, listWords - 1).ok);
}
