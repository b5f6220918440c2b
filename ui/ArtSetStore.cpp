/*
 * Hands out fonts for the 2D UI from two lists, one of TrueType fonts and one of texture fonts,
 * where each record pairs a request with the font made for it. GetDefaultFont and GetFont fill in
 * values and end in GetFontForCharset, which searches the lists, makes what is missing and returns
 * a pointer the store still owns. The constructor registers the font files with the platform, and
 * the destructor frees the fonts before it takes the files out again.
 */
#include "ui/ArtSetStore.h"

#include "platform/Files.h"
#include "platform/fonts/FontRegistry.h"
#include "ui/2DTextureFont.h"
#include "ui/TrueTypeFont.h"

#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace
{
CArtSetStore* g_pCurrentArtSetStore = nullptr;

// The texture font is made this much larger than the requested size.
constexpr float kTextureFontScale = 1.175f;

bool SameFontRequest(const CArtSetStore::FontRecord& a, const CArtSetStore::FontRecord& b)
{
    // The face matches without regard to case. scaleShift is left out because only TrueType fonts
    // take it; FindTrueTypeFontRecord compares it itself.
    if (strcasecmp(a.face.c_str(), b.face.c_str()) != 0 || a.size != b.size ||
        a.charSet != b.charSet || a.colour != b.colour || a.bold != b.bold ||
        a.italic != b.italic || a.shadow != b.shadow)
        return false;
    // Shadow colour and offsets count only when the shadow is on: two requests without one match
    // even if their offsets differ.
    return !a.shadow || (a.shadowColour == b.shadowColour && a.shadowDx == b.shadowDx &&
                         a.shadowDy == b.shadowDy);
}

// The ".ttf" files under the font folder, subfolders included.
std::vector<std::string> ListFontFiles()
{
    std::vector<std::string> files;
    std::string folder;
    // A folder that can't be resolved gives an empty list, so nothing is registered and no error
    // is raised.
    if (!platform::ResolvePath(CArtSetStore::kFontFolder, folder))
        return files;
    std::error_code error;
    // The error_code overloads make a failure to open or step through a folder end the walk
    // instead of throwing; files found until then are kept.
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
    {
        const std::string name = it->path().filename().string();
        // The length test keeps the suffix pointer inside the name and leaves out a file called
        // just ".ttf".
        if (it->is_regular_file(error) && name.size() > 4 &&
            strcasecmp(name.c_str() + name.size() - 4, ".ttf") == 0)
            files.push_back(std::filesystem::absolute(it->path(), error).string());
    }
    // Directory order is unspecified; sorting makes the registration order repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

CArtSetStore::CArtSetStore(CTextureFontManager* fontManager) : m_pFontManager(fontManager)
{
    RegisterFontFiles();
}

CArtSetStore::~CArtSetStore()
{
    Clear();
    UnregisterFontFiles();
}

int32_t CArtSetStore::FindTrueTypeFontRecord(const FontRecord& request) const
{
    for (size_t i = 0; i < m_TrueTypeFonts.size(); ++i)
        if (SameFontRequest(m_TrueTypeFonts[i], request) &&
            m_TrueTypeFonts[i].scaleShift == request.scaleShift)
            return int32_t(i);
    return -1;
}

int32_t CArtSetStore::FindTextureFontRecord(const FontRecord& request) const
{
    // scaleShift is not compared, so requests differing only in it share one texture font.
    for (size_t i = 0; i < m_TextureFonts.size(); ++i)
        if (SameFontRequest(m_TextureFonts[i], request))
            return int32_t(i);
    return -1;
}

CFont* CArtSetStore::GetFontForCharset(int32_t charSet, const char* face, int32_t size,
                                       bool useTextureFont, uint32_t colour, bool bold, bool italic,
                                       bool shadow, int32_t shadowDx, int32_t shadowDy,
                                       uint32_t shadowColour, int32_t scaleShift)
{
    FontRecord request;
    // A null face becomes an empty string, since a std::string must not be built from null.
    request.face = face ? face : "";
    request.size = size;
    request.colour = colour;
    request.charSet = charSet;
    request.bold = bold;
    request.italic = italic;
    request.shadow = shadow;
    request.shadowDx = shadowDx;
    request.shadowDy = shadowDy;
    request.shadowColour = shadowColour;
    request.scaleShift = scaleShift;

    CFont* answer = nullptr;
    if (!useTextureFont)
    {
        const int32_t index = FindTrueTypeFontRecord(request);
        if (index >= 0)
            answer = m_TrueTypeFonts[size_t(index)].font;
        else
        {
            FontRecord record = request;
            record.font =
                new CTrueTypeFont(charSet, request.face.c_str(), size, colour, bold, italic, shadow,
                                  shadowDx, shadowDy, shadowColour, scaleShift);
            m_TrueTypeFonts.push_back(record);
            answer = record.font;
        }
    }
    // This part runs for TrueType requests too: the first one of its kind also makes the matching
    // texture font, though the TrueType font is returned.
    const int32_t index = FindTextureFontRecord(request);
    if (index < 0)
    {
        // The record keeps the requested size so that later lookups match: a request for 16 is
        // stored as 16 while its font is made at 16 x 1.175 = 18.8.
        FontRecord record = request;
        record.font = new C2DTextureFont(m_pFontManager, charSet, request.face.c_str(),
                                         float(size) * kTextureFontScale, colour, bold, italic,
                                         shadow, shadowDx, shadowDy, shadowColour);
        m_TextureFonts.push_back(record);
        if (!answer)
            answer = record.font;
    }
    else if (!answer)
    {
        // Only a texture font that already existed and is now handed out gets its device objects
        // restored.
        answer = m_TextureFonts[size_t(index)].font;
        answer->RestoreDeviceObjects();
    }
    return answer;
}

CFont* CArtSetStore::GetFont(const char* face, bool useTextureFont, int32_t size, uint32_t colour,
                             bool bold, bool italic, bool shadow, int32_t shadowDx,
                             int32_t shadowDy, uint32_t shadowColour, int32_t scaleShift)
{
    // The store's current character set becomes part of the request, so after SetCharSet the same
    // arguments lead to another record; fonts made earlier stay.
    return GetFontForCharset(m_CharSet, face, size, useTextureFont, colour, bold, italic, shadow,
                             shadowDx, shadowDy, shadowColour, scaleShift);
}

CFont* CArtSetStore::GetDefaultFont()
{
    return GetFont("Comic Sans MS", true, 16, 0xFFFFFFFFu, true, false, true, 2, 2, 0, 0);
}

void CArtSetStore::Clear()
{
    // Every font pointer handed out before is dead after this; callers must ask again. The font
    // files stay registered.
    for (std::vector<FontRecord>* list : {&m_TrueTypeFonts, &m_TextureFonts})
    {
        for (FontRecord& record : *list)
            delete record.font;
        list->clear();
    }
}

int32_t CArtSetStore::RegisterFontFiles()
{
    const std::vector<std::string> files = ListFontFiles();
    for (const std::string& file : files)
        platform::RegisterFontFile(file);
    return int32_t(files.size());
}

int32_t CArtSetStore::UnregisterFontFiles()
{
    // The folder is listed afresh, and the result counts only the files the registry reports as
    // removed.
    const std::vector<std::string> files = ListFontFiles();
    int32_t removed = 0;
    for (const std::string& file : files)
        removed += platform::UnregisterFontFile(file) ? 1 : 0;
    return removed;
}

CArtSetStore* GetCurrentArtSetStore()
{
    return g_pCurrentArtSetStore;
}

void SetCurrentArtSetStore(CArtSetStore* current)
{
    // The pointer isn't owned and the store's destructor doesn't reset it, so it must be set to
    // null before the store goes.
    g_pCurrentArtSetStore = current;
}
