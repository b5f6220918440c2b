#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform
{

// Widths of one glyph in pixels at the current size: A is the space before
// the ink, B the ink width, C the space after (advance = A + B + C).
struct GlyphABC
{
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
};

// A kerning pair between two 8-bit character codes, in whole pixels.
struct KerningPair
{
    uint8_t first = 0;
    uint8_t second = 0;
    int32_t amount = 0;
};

// One TrueType face opened through FreeType, addressed with 8-bit codes:
// codes 128-255 are the Windows-1252 characters. The face is found by family
// name, any case, among the ".ttf" files of a folder and the registered font
// files (platform/fonts/FontRegistry.h), else
// DejaVu Sans stands in; bold and italic come from a matching file when there
// is one, else the outline is emboldened or slanted.
class CFontFace
{
public:
    ~CFontFace();
    CFontFace(const CFontFace&) = delete;
    CFontFace& operator=(const CFontFace&) = delete;

    // Null when neither the family nor the stand-in opens.
    static std::unique_ptr<CFontFace> Open(const char* family, bool bold, bool italic,
                                           const char* fontFolder);
    // A face from font-file bytes (copied); null when FreeType refuses them.
    static std::unique_ptr<CFontFace> OpenFromMemory(const uint8_t* bytes, size_t size);
    static constexpr size_t kMaxMemoryFaceSize = 64u * 1024u * 1024u;
    // The file a family resolves to (for tests and the log); empty when none.
    static std::string FindFaceFile(const char* family, bool bold, bool italic,
                                    const char* fontFolder, bool* styleMatched);

    // An em of size pixels; false when FreeType refuses the size.
    bool SetPixelSize(int size);
    // Ascent + descent at the current size, in whole pixels.
    int GetHeight() const { return m_Ascent + m_Descent; }
    int GetAscent() const { return m_Ascent; }
    // False when the code has no glyph loadable at this size (its widths are
    // then zero).
    bool GetABC(uint8_t code, GlyphABC& out);
    // Adds the coverage of one character into an 8-bit plane (the larger of
    // old and new per pixel); the pen is at x, the text cell's top at y.
    bool DrawGlyph(uint8_t code, int x, int y, uint8_t* plane, int pitch, int width, int height);
    // The face's kerning table for every pair of codes above 32.
    std::vector<KerningPair> GetKerningPairs();
    const std::string& GetFileName() const { return m_FileName; }

private:
    CFontFace() = default;
    bool LoadGlyph(uint8_t code, bool render);

    void* m_Library = nullptr; // FT_Library, one per face so faces may live on any thread
    void* m_Face = nullptr;    // FT_Face
    std::string m_FileName;
    std::vector<uint8_t> m_Memory; // the bytes of a face opened from memory
    bool m_bEmbolden = false;
    bool m_bSlant = false;
    int m_Ascent = 0;
    int m_Descent = 0;
};

// The Unicode character of an 8-bit Windows-1252 code (0 when undefined).
uint32_t Windows1252ToUnicode(uint8_t code);

} // namespace platform
