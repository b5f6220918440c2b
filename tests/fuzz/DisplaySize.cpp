// The display-size file read at start-up: any content gives a usable size
// or leaves the one given.

#include "tests/fuzz/FuzzSupport.h"
#include "world/WinGameApp.h"

#include <filesystem>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool inFolder = []
    {
        std::filesystem::create_directories(fuzz_support::TempFolder() / "data");
        std::filesystem::current_path(fuzz_support::TempFolder());
        return true;
    }();
    (void)inFolder;
    {
        std::ofstream file("data/Rez.ini", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    int32_t displaySize[2] = {800, 600};
    CWinGameApp::ReadDisplaySize(displaySize);
    for (int32_t side : displaySize)
        if (side < 1 || side >= 65536)
            fuzz_support::Fail("display size out of range");
    return 0;
}
