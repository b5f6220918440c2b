// Where the board's tiles are on the screen and which picture each shows.
#include "game/screens/FollowTheLeaderScreen.h"

#include <cstdio>
#include <string>

const char* CFollowTheLeaderUIElement::GetTextureName(int32_t index)
{
    static const std::string* names = []
    {
        static std::string table[kTextureCount];
        table[0] = "Taken";
        table[1] = "Taken_Bust";
        table[2] = "Taken_Player";
        char name[32];
        for (int32_t c = 0; c < 8; ++c)
        {
            std::snprintf(name, sizeof(name), "Arrow%04d", int(2 * c));
            table[3 + c] = name;
            table[11 + c] = std::string(name) + "_h";
            table[35 + c] = std::string(name) + "_g";
            std::snprintf(name, sizeof(name), "Arrow%04d", int(2 * c + 1));
            table[19 + c] = std::string(name) + "a";
            table[27 + c] = std::string(name) + "b";
        }
        return table;
    }();
    return index >= 0 && index < kTextureCount ? names[index].c_str() : "";
}

bool CFollowTheLeaderScreen::TileAtCursor(int32_t cx, int32_t cy, int32_t screenWidth,
                                          int32_t screenHeight, int32_t size, int32_t& x,
                                          int32_t& y)
{
    x = -1;
    y = -1;
    if (size <= 0)
        return false;
    // The board's pixels are those of a 800 x 600 screen: a cursor on a
    // screen of another size is scaled to it first.
    if (screenWidth > 0 && screenHeight > 0)
    {
        cx = int32_t(int64_t(cx) * 800 / screenWidth);
        cy = int32_t(int64_t(cy) * 600 / screenHeight);
    }
    const int32_t cw = kBoardWidth / size;
    const int32_t ch = kBoardHeight / size;
    if (cw <= 0 || ch <= 0 || cx < kBoardLeft || cx >= kBoardLeft + size * cw || cy < kBoardTop ||
        cy >= kBoardTop + size * ch)
        return false;
    x = (cx - kBoardLeft) / cw;
    y = (cy - kBoardTop) / ch;
    return true;
}
