#pragma once

#include "tests/support/TrueTypeWriter.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace font2d_fixtures
{

// Writes the test family ("Tessaro Test": letters are filled rectangles,
// A and a 500 units wide, each next letter 20 more, the blank 300) as
// "data/fonts/<name>" under the working folder, where the 2D font store
// registers it.
inline std::string WriteGameFontFile(const char* name = "tessaro.ttf")
{
    std::filesystem::create_directories("data/fonts");
    const std::string path = std::string("data/fonts/") + name;
    const std::vector<uint8_t> bytes = testing_support::WriteTrueTypeFont();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

} // namespace font2d_fixtures
