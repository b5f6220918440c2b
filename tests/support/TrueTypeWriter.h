#pragma once

// A writer of small TrueType font files for tests and fuzz seeds: one family
// whose letters A-Z and a-z are filled rectangles, each letter wider than
// the one before, so that measurements and ink are easy to predict.
// Header-only, so the fuzz seed writer can use it too.

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support
{

struct TrueTypeDesc
{
    std::string family = "Tessaro Test";
    int unitsPerEm = 1000;
    int ascender = 800;
    int descender = -200;
    // Letter i (0 for A and a) advances baseAdvance + i x advanceStep units
    // and fills its advance but inkInset units on each side, from the
    // baseline to inkTop.
    int baseAdvance = 500;
    int advanceStep = 20;
    int inkInset = 50;
    int inkTop = 700;
    // The blank: no ink.
    int spaceAdvance = 300;
    // A kerning pair (first, second letter codes, units) when amount != 0.
    char kernFirst = 'A';
    char kernSecond = 'V';
    int kernAmount = 0;
};

namespace truetype_detail
{
inline void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
inline void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v >> 16);
    Put16(out, v & 0xFFFF);
}
inline uint32_t Checksum(const std::vector<uint8_t>& table)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < table.size(); i += 4)
    {
        uint32_t word = 0;
        for (size_t k = 0; k < 4; ++k)
            word = word << 8 | (i + k < table.size() ? table[i + k] : 0);
        sum += word;
    }
    return sum;
}
} // namespace truetype_detail

inline std::vector<uint8_t> WriteTrueTypeFont(const TrueTypeDesc& desc = TrueTypeDesc())
{
    using truetype_detail::Put16;
    using truetype_detail::Put32;
    constexpr int kLetters = 26;
    constexpr int kGlyphs = kLetters + 2; // .notdef first, the blank last
    auto advance = [&](int letter) { return desc.baseAdvance + letter * desc.advanceStep; };
    const int maxAdvance = advance(kLetters - 1);

    std::vector<uint8_t> glyf, loca, hmtx;
    Put32(loca, 0);
    Put16(hmtx, uint32_t(desc.baseAdvance));
    Put16(hmtx, 0);
    Put32(loca, 0); // .notdef has no outline
    for (int letter = 0; letter < kLetters; ++letter)
    {
        const int x0 = desc.inkInset, x1 = advance(letter) - desc.inkInset;
        const int y0 = 0, y1 = desc.inkTop;
        Put16(glyf, 1); // one contour
        for (int v : {x0, y0, x1, y1})
            Put16(glyf, uint32_t(uint16_t(int16_t(v))));
        Put16(glyf, 3); // last point
        Put16(glyf, 0); // no instructions
        for (int i = 0; i < 4; ++i)
            glyf.push_back(0x01); // on the curve, long deltas
        const int xs[4] = {x0, x0, x1, x1}, ys[4] = {y0, y1, y1, y0};
        int previous = 0;
        for (int x : xs)
        {
            Put16(glyf, uint32_t(uint16_t(int16_t(x - previous))));
            previous = x;
        }
        previous = 0;
        for (int y : ys)
        {
            Put16(glyf, uint32_t(uint16_t(int16_t(y - previous))));
            previous = y;
        }
        while (glyf.size() % 4)
            glyf.push_back(0);
        Put32(loca, uint32_t(glyf.size()));
        Put16(hmtx, uint32_t(advance(letter)));
        Put16(hmtx, uint32_t(desc.inkInset));
    }
    Put32(loca, uint32_t(glyf.size())); // the blank has no outline
    Put16(hmtx, uint32_t(desc.spaceAdvance));
    Put16(hmtx, 0);

    std::vector<uint8_t> head;
    Put32(head, 0x00010000);
    Put32(head, 0x00010000);
    Put32(head, 0); // checksum adjustment
    Put32(head, 0x5F0F3CF5);
    Put16(head, 0x000B);
    Put16(head, uint32_t(desc.unitsPerEm));
    for (int i = 0; i < 4; ++i)
        Put32(head, 0); // created, modified
    for (int v : {0, desc.descender, maxAdvance, desc.ascender})
        Put16(head, uint32_t(uint16_t(int16_t(v))));
    Put16(head, 0); // mac style
    Put16(head, 8);
    Put16(head, 2);
    Put16(head, 1); // long offsets
    Put16(head, 0);

    std::vector<uint8_t> hhea;
    Put32(hhea, 0x00010000);
    Put16(hhea, uint32_t(uint16_t(int16_t(desc.ascender))));
    Put16(hhea, uint32_t(uint16_t(int16_t(desc.descender))));
    Put16(hhea, 0);
    Put16(hhea, uint32_t(maxAdvance));
    Put16(hhea, 0);
    Put16(hhea, 0);
    Put16(hhea, uint32_t(maxAdvance));
    Put16(hhea, 1); // caret slope rise
    for (int i = 0; i < 6; ++i)
        Put16(hhea, 0); // caret slope run and offset, reserved
    Put16(hhea, 0);     // metric data format
    Put16(hhea, kGlyphs);

    std::vector<uint8_t> maxp;
    Put32(maxp, 0x00010000);
    Put16(maxp, kGlyphs);
    Put16(maxp, 4);
    Put16(maxp, 1);
    Put16(maxp, 0);
    Put16(maxp, 0);
    Put16(maxp, 2);
    for (int i = 0; i < 8; ++i)
        Put16(maxp, 0);

    // Format 4: the blank to the last glyph, A-Z and a-z both to glyphs
    // 1-26, then the closing segment.
    std::vector<uint8_t> cmap;
    Put16(cmap, 0);
    Put16(cmap, 1);
    Put16(cmap, 3);
    Put16(cmap, 1);
    Put32(cmap, 12);
    constexpr int kSegments = 4;
    const uint16_t starts[kSegments] = {' ', 'A', 'a', 0xFFFF};
    const uint16_t ends[kSegments] = {' ', 'Z', 'z', 0xFFFF};
    const uint16_t deltas[kSegments] = {uint16_t(kGlyphs - 1 - ' '), uint16_t(1 - 'A'),
                                        uint16_t(1 - 'a'), 1};
    Put16(cmap, 4);
    Put16(cmap, 16 + 4 * 2 * kSegments);
    Put16(cmap, 0);
    Put16(cmap, 2 * kSegments);
    Put16(cmap, 8); // search range
    Put16(cmap, 2); // entry selector
    Put16(cmap, 0); // range shift
    for (uint16_t v : ends)
        Put16(cmap, v);
    Put16(cmap, 0);
    for (uint16_t v : starts)
        Put16(cmap, v);
    for (uint16_t v : deltas)
        Put16(cmap, v);
    for (int i = 0; i < kSegments; ++i)
        Put16(cmap, 0);

    std::vector<uint8_t> name;
    {
        const std::string style = "Regular";
        std::vector<uint8_t> strings;
        struct Record
        {
            uint16_t platform, encoding, language, id;
            std::string text;
            bool wide;
        };
        const Record records[] = {{1, 0, 0, 1, desc.family, false},
                                  {1, 0, 0, 2, style, false},
                                  {3, 1, 0x409, 1, desc.family, true},
                                  {3, 1, 0x409, 2, style, true}};
        Put16(name, 0);
        Put16(name, 4);
        Put16(name, 6 + 12 * 4);
        for (const Record& r : records)
        {
            const size_t offset = strings.size();
            for (char c : r.text)
            {
                if (r.wide)
                    strings.push_back(0);
                strings.push_back(uint8_t(c));
            }
            for (uint32_t v : {uint32_t(r.platform), uint32_t(r.encoding), uint32_t(r.language),
                               uint32_t(r.id), uint32_t(strings.size() - offset), uint32_t(offset)})
                Put16(name, v);
        }
        name.insert(name.end(), strings.begin(), strings.end());
    }

    std::vector<uint8_t> post;
    Put32(post, 0x00030000);
    for (int i = 0; i < 7; ++i)
        Put32(post, 0);

    std::vector<uint8_t> kern;
    if (desc.kernAmount != 0)
    {
        auto glyphOf = [](char c) { return uint16_t(c >= 'a' ? c - 'a' + 1 : c - 'A' + 1); };
        Put16(kern, 0);
        Put16(kern, 1);
        Put16(kern, 0);
        Put16(kern, 14 + 6);
        Put16(kern, 0x0001); // horizontal, format 0
        Put16(kern, 1);
        Put16(kern, 6);
        Put16(kern, 0);
        Put16(kern, 0);
        Put16(kern, glyphOf(desc.kernFirst));
        Put16(kern, glyphOf(desc.kernSecond));
        Put16(kern, uint32_t(uint16_t(int16_t(desc.kernAmount))));
    }

    struct Table
    {
        const char* tag;
        const std::vector<uint8_t>* bytes;
    };
    std::vector<Table> tables = {{"cmap", &cmap}, {"glyf", &glyf}, {"head", &head}, {"hhea", &hhea},
                                 {"hmtx", &hmtx}, {"kern", &kern}, {"loca", &loca}, {"maxp", &maxp},
                                 {"name", &name}, {"post", &post}};
    if (kern.empty())
        tables.erase(tables.begin() + 5);
    std::vector<uint8_t> out;
    const uint16_t count = uint16_t(tables.size());
    Put32(out, 0x00010000);
    Put16(out, count);
    uint16_t power = 1, log = 0;
    while (power * 2 <= count)
    {
        power = uint16_t(power * 2);
        ++log;
    }
    Put16(out, power * 16u);
    Put16(out, log);
    Put16(out, count * 16u - power * 16u);
    uint32_t offset = 12 + 16 * uint32_t(count);
    for (const Table& table : tables)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(table.tag[i]));
        Put32(out, truetype_detail::Checksum(*table.bytes));
        Put32(out, offset);
        Put32(out, uint32_t(table.bytes->size()));
        offset += uint32_t((table.bytes->size() + 3) & ~size_t(3));
    }
    for (const Table& table : tables)
    {
        out.insert(out.end(), table.bytes->begin(), table.bytes->end());
        while (out.size() % 4)
            out.push_back(0);
    }
    return out;
}

} // namespace testing_support
