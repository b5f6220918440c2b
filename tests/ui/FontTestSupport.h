#pragma once

#include "mesh/AnimationInfo.h"
#include "tests/support/TempDir.h"
#include "ui/TextureFont.h"

#include <cstring>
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

// An "Idle" sequence of ten seconds whose glyphs start 0.1 s apart, by
// glyph number: each glyph of a line playing it gets a node of its own.
inline void MakeStaggeredIdleTable(CAnimationInfo& table)
{
    table.SetCount(2);
    CAnimationSequence& header = table.m_Records[0];
    std::strcpy(header.m_Name, "Idle");
    header.m_Kind = CAnimationSequence::kKindHeader;
    header.m_Extra = 1;
    header.m_Duration = 10.0f;
    CAnimationSequence& stagger = table.m_Records[1];
    stagger.m_Kind = CAnimationSequence::kKindStagger;
    stagger.m_Rate = 0.1f;
    stagger.m_Extra = 0;
}

} // namespace font_test
