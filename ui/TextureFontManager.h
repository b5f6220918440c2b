#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CTextureFont;

// The texture fonts made for the UI, by face, character set and style; owns
// them until Clear (the level loader runs it), which keeps those a text line
// or 2D font still draws with, or its end.
class CTextureFontManager
{
public:
    CTextureFontManager();
    ~CTextureFontManager();
    CTextureFontManager(const CTextureFontManager&) = delete;
    CTextureFontManager& operator=(const CTextureFontManager&) = delete;

    // Never null: a face without its own file gets "default.omf" when that
    // exists, else a font generated from the face.
    CTextureFont* GetFont(int32_t charSet, const char* face, bool bold, bool italic);
    CTextureFont* GetFont(const char* face, bool bold, bool italic);
    void Clear();
    void SetDefaultFace(const char* face);
    const char* GetDefaultFace() const { return m_DefaultFace.c_str(); }
    size_t GetFontCount() const { return m_Records.size(); }

private:
    struct Record
    {
        std::string face;
        int32_t charSet;
        uint8_t bold;
        uint8_t italic;
        std::unique_ptr<CTextureFont> font;
    };

    std::string m_DefaultFace = "Times New Roman";
    int32_t m_DefaultCharSet = 0;
    std::vector<Record> m_Records;
    bool m_bHasDefaultFile = false;
};

// The running world's font manager, or null. The world sets it when it
// publishes its services and clears it when it goes.
CTextureFontManager* GetCurrentFontManager();
void SetCurrentFontManager(CTextureFontManager* current);
