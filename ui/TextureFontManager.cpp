/*
 * Hands out texture fonts by face, character set and style, making a font on the first request and
 * returning the stored one afterwards. Clear drops the records whose font has no holder, so a
 * pointer from GetFont outlives a Clear only while its font is held. The current manager is a
 * plain pointer set from outside and not owned here.
 */
#include "ui/TextureFontManager.h"
#include "core/Files.h"
#include "ui/TextureFont.h"

#include <strings.h>

namespace
{
CTextureFontManager* g_pCurrentFontManager = nullptr;
}

CTextureFontManager* GetCurrentFontManager()
{
    return g_pCurrentFontManager;
}

void SetCurrentFontManager(CTextureFontManager* current)
{
    g_pCurrentFontManager = current;
}

CTextureFontManager::CTextureFontManager() : m_bHasDefaultFile(FileExists("data/fonts/default.omf"))
{
}

CTextureFontManager::~CTextureFontManager() = default;

void CTextureFontManager::Clear()
{
    // A font some text still draws with stays (and is found again); the
    // rest go.
    std::erase_if(m_Records, [](const Record& record) { return !record.font->IsHeld(); });
}

void CTextureFontManager::SetDefaultFace(const char* face)
{
    m_DefaultFace = face ? face : "Times New Roman";
}

CTextureFont* CTextureFontManager::GetFont(const char* face, bool bold, bool italic)
{
    return GetFont(m_DefaultCharSet, face, bold, italic);
}

CTextureFont* CTextureFontManager::GetFont(int32_t charSet, const char* face, bool bold,
                                           bool italic)
{
    // A face that could not name a file is the default face (see MakeFontPath).
    const char* name = CTextureFont::IsSafeFaceName(face) ? face : "default";
    for (Record& record : m_Records)
        if (strcasecmp(record.face.c_str(), name) == 0 && record.charSet == charSet &&
            record.bold == uint8_t(bold) && record.italic == uint8_t(italic))
            return record.font.get();
    // With a default file present, a face without its own file shares the plain default font of
    // character set 0. The nested call goes no deeper, because its name is "default".
    if (m_bHasDefaultFile && strcasecmp(name, "default") != 0)
    {
        const std::string path = CTextureFont::MakeFontPath(charSet, name, bold, italic);
        if (!FileExists(path.c_str()))
            return GetFont(0, "default", false, false);
    }
    auto font = std::make_unique<CTextureFont>();
    font->Build(charSet, name, bold, italic, false, nullptr, 512, 512);
    // Taken before the move below empties the local pointer.
    CTextureFont* result = font.get();
    m_Records.push_back({name, charSet, uint8_t(bold), uint8_t(italic), std::move(font)});
    return result;
}
