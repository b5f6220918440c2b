#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CIOStream;
class CMaterial;
class CTextXFormNode;
struct CQuadVertex;

// One texture holding the 256 glyphs of a face, with per-glyph metrics,
// kerning pairs and texture rectangles. Metrics and quads are in line units
// (1.0 = the line height). Loaded from its ".omf" file in "data/fonts/" when
// the data ships it, else from the user's cache folder, else generated from
// the face and written to the user's cache folder: the game's data folder is
// not the game's to write.
class CTextureFont
{
public:
    struct KerningPair
    {
        uint16_t second;
        float amount;
    };
    struct GlyphMetrics
    {
        float a, b, c;
    };
    struct GlyphRect
    {
        float left, top, right, bottom;
    };
    // Clip rectangle in line units relative to the line origin (z up).
    struct ClipRect
    {
        float left, top, right, bottom;
    };

    static constexpr int kVariants = 4;

    CTextureFont();
    virtual ~CTextureFont();

    // What draws with the font (a text line, a 2D font) holds it while it
    // does; the font manager's Clear keeps a held font.
    void AddHolder() { ++m_Holders; }
    void ReleaseHolder() { --m_Holders; }
    bool IsHeld() const { return m_Holders > 0; }
    CTextureFont(const CTextureFont&) = delete;
    CTextureFont& operator=(const CTextureFont&) = delete;

    // The font of that face and style in a texture of width x height pixels:
    // loads the font file (from the data, then from the user's cache) unless
    // force is set, else (or when loading fails) generates it and saves it
    // to the user's cache; a failed save leaves the file path empty.
    void Build(int32_t charSet, const char* face, bool bold, bool italic, bool force,
               const uint8_t* codeTable, uint32_t width, uint32_t height);
    // Generates the font of that face and style, without looking for a file,
    // and saves it to path: how the data generator ships a font. False (the
    // file path empty) when it could not be generated or saved.
    bool BuildInto(const char* path, int32_t charSet, const char* face, bool bold, bool italic,
                   const uint8_t* codeTable, uint32_t width, uint32_t height);
    // Reads a font file; true when a version-0 file was read whole. A refused
    // file leaves the font's glyphs and materials as they were.
    bool Load(const char* path);
    // Reads a font from a stream (the file reader and the fuzz target).
    bool ReadFrom(CIOStream& stream);
    bool Save(const char* path);
    bool WriteTo(CIOStream& stream);
    // Brings the four materials into drawing state and creates their device
    // textures; also restores them after a device reset.
    void Finalise();

    float GetWidth(const char* text, int maxChars, bool trailingBlanks, bool lastBearing) const;
    int GetIndexAtX(const char* text, float x, bool stopAtFirst, bool blanksCount, bool wordMode,
                    bool addBearing, bool newlineStops) const;
    int BuildQuads(const char* text, float* widthOut, const ClipRect* clip, int maxQuads,
                   CQuadVertex* quads, CTextXFormNode* nodes) const;
    // The quads of a text in a new array (4 vertices per quad, delete[]),
    // with glyph nodes when asked (the old array is released first); null
    // without text, with a clip wholly above or below, or without textured
    // glyphs.
    CQuadVertex* BuildQuadsAlloc(const char* text, float* widthOut, uint32_t* countOut,
                                 const ClipRect* clip, CTextXFormNode** nodesOut) const;

    // "data/fonts/" + face [+ "_b"] [+ "_i"] [+ "_" charset] + ".omf". A face
    // with anything but letters, digits, blanks, '-' and '_' is taken as the
    // default face, so a face text never steers the path.
    static std::string MakeFontPath(int32_t charSet, const char* face, bool bold, bool italic);
    static bool IsSafeFaceName(const char* face);
    // Where a font generated in play is kept: the user's cache folder.
    static std::string UserCachePath(const std::string& fontPath);

    CMaterial* GetMaterial(int variant) const
    {
        return variant >= 0 && variant < kVariants ? m_pMaterials[variant] : nullptr;
    }
    const std::string& GetFilePath() const { return m_FilePath; }
    const char* GetFaceName() const { return m_FaceName.empty() ? nullptr : m_FaceName.c_str(); }
    float GetNominalSize() const { return m_NominalSize; }
    float GetLineHeight() const { return m_LineHeight; }
    const GlyphMetrics& GetGlyphMetrics(uint8_t glyph) const { return m_Metrics[glyph]; }
    const GlyphRect& GetGlyphRect(uint8_t glyph) const { return m_Rects[glyph]; }
    const std::vector<KerningPair>& GetKerning(uint8_t glyph) const { return m_Kerning[glyph]; }
    int32_t GetCharSet() const { return m_CharSet; }
    bool IsBold() const { return m_bBold != 0; }
    bool IsItalic() const { return m_bItalic != 0; }

    // For tests: replaces metrics, rectangles and kerning of one glyph.
    void SetGlyph(uint8_t glyph, const GlyphMetrics& metrics, const GlyphRect& rect);
    void AddKerningPair(uint8_t glyph, uint8_t second, float amount);

private:
    int32_t m_Holders = 0;
    float KernAmount(uint8_t c, uint8_t d) const;
    void ReleaseMaterials();
    void MakeVariants(CMaterial* material);
    bool Generate(const uint8_t* table, uint32_t width, uint32_t height);
    // Stores the face, style and character set and generates the font; a
    // failure is logged and empties the file path.
    bool GenerateFace(int32_t charSet, const char* face, bool bold, bool italic,
                      const uint8_t* codeTable, uint32_t width, uint32_t height);
    // Saves to path, which becomes the file path; a failure is logged and
    // empties it.
    bool SaveAs(const std::string& path);

    std::vector<KerningPair> m_Kerning[256];
    GlyphMetrics m_Metrics[256] = {};
    GlyphRect m_Rects[256] = {};
    CMaterial* m_pMaterials[kVariants] = {};
    float m_NominalSize = -1.0f;
    float m_LineHeight = -1.0f;
    std::string m_FilePath;
    std::string m_FaceName;
    uint8_t m_bBold = 0;
    uint8_t m_bItalic = 0;
    int32_t m_CharSet = 0;
};
