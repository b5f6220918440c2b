/*
 * Writes decoded spans of palettized pictures to surfaces of 15, 16, 24 or 32 bits. Each format
 * struct knows how one depth stores, reads and rebuilds a pixel, and Writers makes the span loops
 * from it. SelectSpanWriter puts those loops, the palette and the shared tables into a
 * CSpanWriter, which the loops get back as their first argument. Blending and shading work on
 * 5-bit channels through table lookups, whatever the depth.
 */
#include "assets/bitmap/SpanWriters.h"

#include <cstring>

namespace
{

CBlendTables MakeTables()
{
    CBlendTables t{};
    for (int a = 0; a < 32; ++a)
    {
        for (int s = 0; s < 32; ++s)
        {
            for (int d = 0; d < 32; ++d)
            {
                // Each product is divided and rounded down on its own. Even the highest alpha does
                // not quite reach the source: s = 31, d = 0, a = 31 gives 961 / 32 = 30.
                int v = d + s * a / 32 - d * a / 32;
                t.blend[a][s][d] = uint8_t(v < 0 ? 0 : v > 31 ? 31 : v);
            }
        }
        for (int c = 0; c < 32; ++c)
        {
            // Level 31 gives black, while level 0 still darkens a little: 31 becomes 30.
            t.shade[a][c] = uint8_t((31 - a) * c / 32);
        }
    }
    for (int d = -63; d <= 63; ++d)
    {
        t.square[d + 63] = uint32_t(d * d);
    }
    return t;
}

struct Channels
{
    int r, g, b;
};

// Each format: how a palette entry is stored, and how a destination pixel
// reads as and is rebuilt from 5-bit channels. Palette entries are 5-5-5
// except on 16-bit surfaces, whose palette is 5-6-5.
struct Format15
{
    static constexpr int kBytes = 2;
    // Copying through memcpy lets p lie at any address, aligned or not.
    static void Put(uint8_t* p, uint16_t e, int) { std::memcpy(p, &e, 2); }
    static Channels Palette(uint16_t e) { return {(e >> 10) & 31, (e >> 5) & 31, e & 31}; }
    static Channels Read(const uint8_t* p)
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return Palette(v);
    }
    static void Write(uint8_t* p, Channels c, int)
    {
        const uint16_t v = uint16_t(c.r << 10 | c.g << 5 | c.b);
        std::memcpy(p, &v, 2);
    }
};

struct Format16
{
    static constexpr int kBytes = 2;
    static void Put(uint8_t* p, uint16_t e, int) { std::memcpy(p, &e, 2); }
    // Green has six bits here. Reading from bit 6 drops the lowest one and Write leaves it zero,
    // so a green of 63 reads as 31 and goes back as 62.
    static Channels Palette(uint16_t e) { return {(e >> 11) & 31, (e >> 6) & 31, e & 31}; }
    static Channels Read(const uint8_t* p)
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return Palette(v);
    }
    static void Write(uint8_t* p, Channels c, int)
    {
        const uint16_t v = uint16_t(c.r << 11 | c.g << 6 | c.b);
        std::memcpy(p, &v, 2);
    }
};

struct Format24
{
    static constexpr int kBytes = 3;
    static void Put(uint8_t* p, uint16_t e, int)
    {
        // The bytes lie blue, green, red, each with its five bits at the top: an entry of 0x7FFF
        // becomes three bytes of 0xF8.
        p[0] = uint8_t(e << 3);
        p[1] = uint8_t((e >> 2) & 0xF8);
        p[2] = uint8_t((e >> 7) & 0xF8);
    }
    static Channels Palette(uint16_t e) { return Format15::Palette(e); }
    static Channels Read(const uint8_t* p) { return {p[2] >> 3, p[1] >> 3, p[0] >> 3}; }
    static void Write(uint8_t* p, Channels c, int)
    {
        p[0] = uint8_t(c.b << 3);
        p[1] = uint8_t(c.g << 3);
        p[2] = uint8_t(c.r << 3);
    }
};

// 32 bits; with kAlpha the 5-bit alpha (0..31, or 0xFF for opaque
// colours) goes into the top byte.
template <bool kAlpha>
struct Format32
{
    static constexpr int kBytes = 4;
    static uint32_t Expand(Channels c) { return uint32_t(c.r << 19 | c.g << 11 | c.b << 3); }
    static void Put(uint8_t* p, uint16_t e, int)
    {
        const uint32_t v = Expand(Palette(e)) | (kAlpha ? 0xFF000000u : 0u);
        std::memcpy(p, &v, 4);
    }
    static Channels Palette(uint16_t e) { return Format15::Palette(e); }
    static Channels Read(const uint8_t* p)
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return {int(v >> 19) & 31, int(v >> 11) & 31, int(v >> 3) & 31};
    }
    static void Write(uint8_t* p, Channels c, int alpha)
    {
        // The shift by 27 puts the five alpha bits at the top of the highest byte, so a blended
        // pixel gets at most 0xF8 there, below the 0xFF that Put writes. The callers mask alpha to
        // 0..31.
        const uint32_t v = Expand(c) | (kAlpha ? uint32_t(alpha) << 27 : 0u);
        std::memcpy(p, &v, 4);
    }
};

// F is one of the format structs. The depth is settled at compile time, so no loop has to test it
// per pixel, and the signatures must match the pointers in CSpanWriter for Fill to assign them.
template <class F>
struct Writers
{
    static void Literal(const CSpanWriter& w, uint8_t* dst, const uint8_t* idx, int n)
    {
        for (int i = 0; i < n; ++i, dst += F::kBytes)
        {
            F::Put(dst, w.palette[idx[i]], 0);
        }
    }
    static void Run(const CSpanWriter& w, uint8_t* dst, uint8_t index, int n)
    {
        const uint16_t e = w.palette[index];
        for (int i = 0; i < n; ++i, dst += F::kBytes)
        {
            F::Put(dst, e, 0);
        }
    }
    static void Stipple(const CSpanWriter& w, uint8_t* dst, uint8_t index, int n)
    {
        const uint16_t e = w.palette[index];
        // n counts the pixels covered, not those written: n = 5 writes pixels 0, 2 and 4.
        for (int i = 0; i < n; i += 2, dst += 2 * F::kBytes)
        {
            F::Put(dst, e, 0);
        }
    }
    static void Translucent(const CSpanWriter& w, uint8_t* dst, const uint8_t* pairs, int n)
    {
        for (int i = 0; i < n; ++i, dst += F::kBytes)
        {
            // The mask keeps the alpha inside the table's 32 entries. Write also gets it as the
            // pixel's new alpha, in place of what the surface held.
            const int a = pairs[2 * i + 1] & 31;
            const Channels s = F::Palette(w.palette[pairs[2 * i]]);
            const Channels d = F::Read(dst);
            const auto& b = w.tables->blend[a];
            F::Write(dst, {b[s.r][d.r], b[s.g][d.g], b[s.b][d.b]}, a);
        }
    }
    static void ShadeOne(const CSpanWriter& w, uint8_t* dst, int level)
    {
        const Channels d = F::Read(dst);
        const auto& s = w.tables->shade[level];
        F::Write(dst, {s[d.r], s[d.g], s[d.b]}, level);
    }
    static void Shade(const CSpanWriter& w, uint8_t* dst, const uint8_t* levels, int n)
    {
        for (int i = 0; i < n; ++i, dst += F::kBytes)
        {
            ShadeOne(w, dst, levels[i] & 31);
        }
    }
    static void ShadeRun(const CSpanWriter& w, uint8_t* dst, uint8_t level, int n)
    {
        for (int i = 0; i < n; ++i, dst += F::kBytes)
        {
            ShadeOne(w, dst, level & 31);
        }
    }
    static void Fill(CSpanWriter& w)
    {
        w.bytesPerPixel = F::kBytes;
        w.literal = Literal;
        w.run = Run;
        w.stipple = Stipple;
        w.translucent = Translucent;
        w.shade = Shade;
        w.shadeRun = ShadeRun;
    }
};

} // namespace

const CBlendTables& BuildBlendTables()
{
    // The first call builds the tables; the language makes other threads that arrive meanwhile
    // wait until they are complete.
    static const CBlendTables tables = MakeTables();
    return tables;
}

bool SelectSpanWriter(int bits, bool clear, const uint16_t* palette, CSpanWriter& out)
{
    // The reset clears any earlier selection. After an unknown depth the palette and tables are
    // set but the writers stay null, so the result must be tested before they are called.
    out = CSpanWriter{};
    out.palette = palette;
    out.tables = &BuildBlendTables();
    switch (bits)
    {
    case 15:
        Writers<Format15>::Fill(out);
        return true;
    case 16:
        Writers<Format16>::Fill(out);
        return true;
    case 24:
        Writers<Format24>::Fill(out);
        return true;
    case 32:
        if (clear)
        {
            Writers<Format32<true>>::Fill(out);
        }
        else
        {
            Writers<Format32<false>>::Fill(out);
        }
        return true;
    default:
        return false;
    }
}
