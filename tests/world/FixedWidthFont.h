#pragma once

#include "ui/Font.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace world_test_fonts
{

// A 2D font of 10-pixel lines and 5-pixel characters that breaks after a
// newline or at the last blank before the width, and writes down the lines
// it is asked to draw ("x,y:text").
class CFixedWidthFont : public CFont
{
public:
    void DrawTextBlock(CFontTarget&, const char*, int32_t, int32_t, int32_t, int32_t,
                       int32_t) override
    {
    }
    void DrawTextLine(CFontTarget&, int32_t x, int32_t y, const char* text, int32_t, int32_t,
                      int32_t, int32_t, int32_t length) override
    {
        const size_t count = length < 0 ? std::strlen(text) : size_t(length);
        m_Drawn.push_back(std::to_string(x) + "," + std::to_string(y) + ":" +
                          std::string(text, count));
    }
    int32_t GetLineHeight() override { return 10; }
    int32_t GetTextHeight(const char*) override { return 10; }
    int32_t GetBreakIndex(const char* text, int32_t width) override
    {
        int32_t blank = -1;
        for (int32_t i = 0; text[i]; ++i)
        {
            if (text[i] == '\n')
                return i;
            if ((i + 1) * 5 > width)
                return blank > 0 ? blank : i - 1;
            if (text[i] == ' ')
                blank = i;
        }
        return -1;
    }
    int32_t GetTextWidth(const char* text, int32_t count, bool) override
    {
        int32_t n = count < 0 ? int32_t(std::strlen(text)) : count;
        while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\n'))
            --n;
        return 5 * n;
    }

    std::vector<std::string> m_Drawn;
};

} // namespace world_test_fonts
