#pragma once

// The texture fonts made for the UI, by face and style.
class CTextureFontManager
{
public:
    CTextureFontManager() = default;
    ~CTextureFontManager() = default;
    CTextureFontManager(const CTextureFontManager&) = delete;
    CTextureFontManager& operator=(const CTextureFontManager&) = delete;
};
