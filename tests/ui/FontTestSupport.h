#pragma once

#include "tests/support/TempDir.h"
#include "ui/TextureFont.h"

#include <filesystem>

namespace font_test
{

// Tests run inside their own temporary folder, where "data/fonts" lives.
using testing_support::ScopedWorkingDir;

// A font with made-up metrics: every printable glyph is 0.1 before, 0.4 of
// ink and 0.1 after; a blank is 0.3 of space and has no ink.
inline void MakeSyntheticFont(CTextureFont& font)
{
    for (int i = 0; i < 256; ++i)
    {
        if (i <= 32)
            font.SetGlyph(uint8_t(i), {0.0f, 0.0f, 0.3f}, {0.0f, 0.0f, 0.0f, 0.0f});
        else
            font.SetGlyph(uint8_t(i), {0.1f, 0.4f, 0.1f}, {0.25f, 0.5f, 0.5f, 0.75f});
    }
}

} // namespace font_test
