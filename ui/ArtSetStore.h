#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CFont;
class CTextureFontManager;

// The 2D UI's font store, made by the world: one font per distinct request
// of each kind (TrueType and texture font), made on the first request and
// kept until Clear. It adds the game's ".ttf" files to the platform's font
// registry while it lives.
class CArtSetStore
{
public:
    // One request's values and the font made for it (owned).
    struct FontRecord
    {
        std::string face;
        int32_t size = 0;
        uint32_t colour = 0;
        int32_t charSet = 0;
        uint8_t bold = 0;
        uint8_t italic = 0;
        uint8_t shadow = 0;
        int32_t shadowDx = 0;
        int32_t shadowDy = 0;
        uint32_t shadowColour = 0;
        int32_t scaleShift = 0;
        CFont* font = nullptr;
    };

    // The folder whose ".ttf" files (subfolders included) are registered.
    static constexpr const char* kFontFolder = "data/fonts";

    // The texture fonts come from the manager (not owned; may be null: no
    // texture fonts).
    explicit CArtSetStore(CTextureFontManager* fontManager = nullptr);
    ~CArtSetStore();
    CArtSetStore(const CArtSetStore&) = delete;
    CArtSetStore& operator=(const CArtSetStore&) = delete;

    CFont* GetFontForCharset(int32_t charSet, const char* face, int32_t size, bool useTextureFont,
                             uint32_t colour, bool bold, bool italic, bool shadow, int32_t shadowDx,
                             int32_t shadowDy, uint32_t shadowColour, int32_t scaleShift);
    CFont* GetFont(const char* face, bool useTextureFont, int32_t size, uint32_t colour, bool bold,
                   bool italic, bool shadow, int32_t shadowDx, int32_t shadowDy,
                   uint32_t shadowColour, int32_t scaleShift);
    // The world's default 2D font.
    CFont* GetDefaultFont();
    int32_t FindTrueTypeFontRecord(const FontRecord& request) const;
    int32_t FindTextureFontRecord(const FontRecord& request) const;
    void Clear();

    int32_t GetCharSet() const { return m_CharSet; }
    void SetCharSet(int32_t charSet) { m_CharSet = charSet; }
    const std::vector<FontRecord>& GetTrueTypeRecords() const { return m_TrueTypeFonts; }
    const std::vector<FontRecord>& GetTextureFontRecords() const { return m_TextureFonts; }

    // Adds or removes the ".ttf" files under the font folder in the
    // platform's registry; the count of files.
    static int32_t RegisterFontFiles();
    static int32_t UnregisterFontFiles();

private:
    CTextureFontManager* m_pFontManager;
    int32_t m_CharSet = 1;
    std::vector<FontRecord> m_TrueTypeFonts;
    std::vector<FontRecord> m_TextureFonts;
};

// The running world's art-set store, or null. The world sets it when it
// publishes its services and clears it when it goes.
CArtSetStore* GetCurrentArtSetStore();
void SetCurrentArtSetStore(CArtSetStore* current);
