/*
 * Finds a font file for a family and style, opens it with FreeType, and measures or draws its
 * glyphs by 8-bit code. Open goes through FindFaceFile and notes which styles must be imitated;
 * OpenFromMemory takes the bytes directly. SetPixelSize has to succeed before glyphs are measured
 * or drawn, since the scale and the ascent come from it. GetABC and DrawGlyph both go through
 * LoadGlyph, which leaves its result in the face's single glyph slot, so each load replaces the
 * last and one face must not be used by two threads at once.
 */
#include "platform/fonts/FontFace.h"
#include "platform/DebugPrint.h"
#include "platform/fonts/FontRegistry.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace platform
{
namespace
{
const char kStandIn[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kStandInBold[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const char kStandInItalic[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf";
const char kStandInBoldItalic[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf";

// Compares without regard to case. A null on either side never matches, not even another null, so
// names FreeType leaves unset need no check by the callers.
bool SameText(const char* a, const char* b)
{
    if (!a || !b)
        return false;
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // The loop ends when either text does, so the two are equal only if both stand at their
    // terminator: "Sans" against "Sans Mono" compares '\0' with ' ' and fails.
    return *a == *b;
}

bool EndsWithTtf(const std::string& name)
{
    return name.size() > 4 && SameText(name.c_str() + name.size() - 4, ".ttf");
}

bool IsStandardStyle(const char* style)
{
    for (const char* name : {"Regular", "Book", "Normal", "Roman", "Bold", "Italic", "Oblique",
                             "Bold Italic", "Bold Oblique"})
        if (SameText(style, name))
            return true;
    return false;
}

FT_Face Face(void* face)
{
    return static_cast<FT_Face>(face);
}
} // namespace

// Only 0x80 to 0x9F need the table; other codes equal their Unicode value. For example 0x85 reads
// kHigh[5], 0x2026, while 0xE9 stays 0xE9. A zero entry marks an undefined code, which LoadGlyph
// refuses.
uint32_t Windows1252ToUnicode(uint8_t code)
{
    static const uint16_t kHigh[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    if (code >= 0x80 && code < 0xA0)
        return kHigh[code - 0x80];
    return code;
}

std::string CFontFace::FindFaceFile(const char* family, bool bold, bool italic,
                                    const char* fontFolder, bool* styleMatched)
{
    if (styleMatched)
        *styleMatched = false;
    std::string plain;
    // The folder's files first, then the registered ones.
    std::vector<std::string> files;
    if (fontFolder && *fontFolder)
    {
        std::error_code error;
        for (std::filesystem::directory_iterator it(fontFolder, error), end; !error && it != end;
             it.increment(error))
            if (it->is_regular_file(error) && EndsWithTtf(it->path().filename().string()))
                files.push_back(it->path().string());
        // Directory order is unspecified, and the search below keeps the first match, so sorting
        // makes the choice repeatable. Registered files follow in their order of registration,
        // without paths already listed.
        std::sort(files.begin(), files.end());
    }
    for (const std::string& file : GetRegisteredFontFiles())
        if (std::find(files.begin(), files.end(), file) == files.end())
            files.push_back(file);
    if (family && *family && !files.empty())
    {
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) == 0)
        {
            // A family's standard styles win over its other weights (a light
            // or condensed file of the same family and flags).
            std::string found, foundOther, plainOther;
            for (const std::string& file : files)
            {
                FT_Face face = nullptr;
                if (FT_New_Face(library, file.c_str(), 0, &face) != 0)
                    continue;
                const bool same = SameText(face->family_name, family);
                const bool isBold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
                const bool isItalic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
                const bool standard = IsStandardStyle(face->style_name);
                FT_Done_Face(face);
                if (!same)
                    continue;
                // The references pick which slot this file may fill, and the empty() tests let the
                // first file win. Asked for bold, a "Bold" file fills found, while a bold-flagged
                // "Condensed Bold" goes to foundOther and is used only if found stays empty.
                std::string& exact = standard ? found : foundOther;
                if (isBold == bold && isItalic == italic && exact.empty())
                    exact = file;
                std::string& regular = standard ? plain : plainOther;
                if (!isBold && !isItalic && regular.empty())
                    regular = file;
            }
            if (found.empty())
                found = foundOther;
            if (plain.empty())
                plain = plainOther;
            FT_Done_FreeType(library);
            if (!found.empty())
            {
                if (styleMatched)
                    *styleMatched = true;
                return found;
            }
        }
    }
    if (!plain.empty())
        return plain;
    // The stand-in, as the system substitutes an installed face.
    const char* standIn =
        bold ? (italic ? kStandInBoldItalic : kStandInBold) : (italic ? kStandInItalic : kStandIn);
    std::error_code error;
    if (std::filesystem::exists(standIn, error))
    {
        if (styleMatched)
            *styleMatched = true;
        return standIn;
    }
    return std::filesystem::exists(kStandIn, error) ? std::string(kStandIn) : std::string();
}

std::unique_ptr<CFontFace> CFontFace::Open(const char* family, bool bold, bool italic,
                                           const char* fontFolder)
{
    bool styleMatched = false;
    const std::string file = FindFaceFile(family, bold, italic, fontFolder, &styleMatched);
    if (file.empty())
    {
        DebugPrintf("CFontFace: no face for %s and no stand-in\n", family ? family : "(null)");
        return nullptr;
    }
    std::unique_ptr<CFontFace> result(new CFontFace());
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return nullptr;
    // Handing the library to the result at once lets the destructor release it on the failure
    // returns below.
    result->m_Library = library;
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.c_str(), 0, &face) != 0)
    {
        DebugPrintf("CFontFace: %s does not open\n", file.c_str());
        return nullptr;
    }
    result->m_Face = face;
    result->m_FileName = file;
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    if (!styleMatched)
    {
        // Only what the file itself lacks is imitated; a style flag already set on the face must
        // not be applied twice.
        result->m_bEmbolden = bold && (face->style_flags & FT_STYLE_FLAG_BOLD) == 0;
        result->m_bSlant = italic && (face->style_flags & FT_STYLE_FLAG_ITALIC) == 0;
    }
    return result;
}

// The size limit also keeps the cast to FT_Long below in range where that type has 32 bits.
std::unique_ptr<CFontFace> CFontFace::OpenFromMemory(const uint8_t* bytes, size_t size)
{
    if (!bytes || size == 0 || size > kMaxMemoryFaceSize)
        return nullptr;
    std::unique_ptr<CFontFace> result(new CFontFace());
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return nullptr;
    result->m_Library = library;
    // FreeType reads the bytes for as long as the face lives.
    result->m_Memory.assign(bytes, bytes + size);
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, result->m_Memory.data(), FT_Long(size), 0, &face) != 0)
    {
        DebugPrintf("CFontFace: the font data does not open\n");
        return nullptr;
    }
    result->m_Face = face;
    result->m_FileName = "(memory)";
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    return result;
}

// The face belongs to the library, so it goes first. m_Memory is destroyed after this body has
// run, so the bytes outlive the face that reads them.
CFontFace::~CFontFace()
{
    if (m_Face)
        FT_Done_Face(Face(m_Face));
    if (m_Library)
        FT_Done_FreeType(static_cast<FT_Library>(m_Library));
}

bool CFontFace::SetPixelSize(int size)
{
    if (size <= 0 || FT_Set_Pixel_Sizes(Face(m_Face), 0, FT_UInt(size)) != 0)
        return false;
    const FT_Size_Metrics& metrics = Face(m_Face)->size->metrics;
    // FreeType's metrics are in 1/64 pixel, and adding 63 before the shift rounds up so that no
    // part of a row is lost. An ascender of 700 gives 763 >> 6 = 11; a descender of -150 gives 213
    // >> 6 = 3, for a height of 14.
    m_Ascent = int((metrics.ascender + 63) >> 6);
    m_Descent = int((-metrics.descender + 63) >> 6);
    return true;
}

// Leaves the glyph in the face's slot, as an outline or, with render, as a coverage bitmap. Code
// 0, undefined codes and characters the face lacks return false, so the font's missing-glyph box
// is never drawn.
bool CFontFace::LoadGlyph(uint8_t code, bool render)
{
    FT_Face face = Face(m_Face);
    const uint32_t unicode = Windows1252ToUnicode(code);
    if (!unicode)
        return false;
    const FT_UInt index = FT_Get_Char_Index(face, unicode);
    if (!index)
        return false;
    if (m_bSlant)
    {
        // The shear the system applies to a face without an italic.
        FT_Matrix shear = {0x10000, 0x0366A, 0, 0x10000};
        // The transform stays on the face and takes effect in FT_Load_Glyph, so it is set before
        // loading. The matrix is 16.16 fixed point: 0x366A is about 0.21, moving a point 10 pixels
        // above the baseline some 2 pixels right.
        FT_Set_Transform(face, &shear, nullptr);
    }
    else
        FT_Set_Transform(face, nullptr, nullptr);
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return false;
    FT_GlyphSlot slot = face->glyph;
    if (m_bEmbolden && slot->format == FT_GLYPH_FORMAT_OUTLINE)
    {
        // The product is the em height in 1/64 pixel, so the added weight is 1/24 em: at 24
        // pixels, 1536 / 24 = 64, one pixel. This must precede rendering, which turns the outline
        // into a bitmap.
        const FT_Pos strength = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24;
        FT_Outline_Embolden(&slot->outline, strength);
        slot->metrics.width += strength;
        slot->metrics.horiAdvance += strength;
    }
    if (render && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return false;
    return true;
}

bool CFontFace::GetABC(uint8_t code, GlyphABC& out)
{
    out = GlyphABC();
    if (!LoadGlyph(code, false))
        return false;
    FT_GlyphSlot slot = Face(m_Face)->glyph;
    FT_BBox box;
    // The box is in 1/64 pixel. With xMin 64, xMax 512 and an advance of 640, A is 1, B is 7 and C
    // is 2. A glyph without ink, such as a space, puts its whole advance in C. A or C is negative
    // when ink reaches outside the advance.
    FT_Outline_Get_CBox(&slot->outline, &box);
    const float advance = float(slot->advance.x) / 64.0f;
    if (box.xMax > box.xMin)
    {
        out.a = float(box.xMin) / 64.0f;
        out.b = float(box.xMax - box.xMin) / 64.0f;
    }
    else
        out.a = 0.0f;
    out.c = advance - out.a - out.b;
    return true;
}

bool CFontFace::DrawGlyph(uint8_t code, int x, int y, uint8_t* plane, int pitch, int width,
                          int height)
{
    if (!LoadGlyph(code, true))
        return false;
    const FT_GlyphSlot slot = Face(m_Face)->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int left = x + slot->bitmap_left;
    // bitmap_top is the distance from the baseline up to the first row, and the baseline lies
    // m_Ascent below the cell's top. With y 10, ascent 15 and bitmap_top 12 the first row lands on
    // 13.
    const int top = y + m_Ascent - slot->bitmap_top;
    for (int row = 0; row < int(bitmap.rows); ++row)
    {
        const int py = top + row;
        // Pixels outside the plane are skipped one by one, so a glyph may hang over any edge; one
        // wholly outside still returns true.
        if (py < 0 || py >= height)
            continue;
        const uint8_t* source = bitmap.buffer + row * bitmap.pitch;
        for (int column = 0; column < int(bitmap.width); ++column)
        {
            const int px = left + column;
            if (px < 0 || px >= width)
                continue;
            uint8_t& target = plane[py * pitch + px];
            // Taking the larger value keeps neighbouring glyphs that overlap from erasing or
            // overflowing each other's coverage.
            target = std::max(target, source[column]);
        }
    }
    return true;
}

std::vector<KerningPair> CFontFace::GetKerningPairs()
{
    std::vector<KerningPair> pairs;
    FT_Face face = Face(m_Face);
    if (!FT_HAS_KERNING(face))
        return pairs;
    // Glyph indices are looked up once per code, since the pair loop below runs up to 223 x 223
    // times. Index 0 marks a code without a glyph and is skipped.
    FT_UInt indices[256] = {};
    for (int code = 33; code < 256; ++code)
        if (const uint32_t unicode = Windows1252ToUnicode(uint8_t(code)))
            indices[code] = FT_Get_Char_Index(face, unicode);
    for (int first = 33; first < 256; ++first)
    {
        if (!indices[first])
            continue;
        for (int second = 33; second < 256; ++second)
        {
            if (!indices[second])
                continue;
            FT_Vector kern;
            // Default mode scales to the current size and rounds to the pixel grid, so the amounts
            // hold only until the next SetPixelSize. A kern of -128 is stored as -2.
            if (FT_Get_Kerning(face, indices[first], indices[second], FT_KERNING_DEFAULT, &kern) ==
                    0 &&
                kern.x != 0)
                pairs.push_back({uint8_t(first), uint8_t(second), int32_t(kern.x >> 6)});
        }
    }
    return pairs;
}

} // namespace platform
