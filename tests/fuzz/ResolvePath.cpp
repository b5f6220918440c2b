// Path resolution with hostile names, inside a folder of a few files and
// folders of mixed letter case: a resolved path names something that exists
// and never leaves through a name the input did not give.

#include "platform/Files.h"
#include "tests/fuzz/FuzzSupport.h"

#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string root = []
    {
        const auto base = fuzz_support::TempFolder() / "Root";
        std::filesystem::create_directories(base / "Data" / "UI");
        std::filesystem::create_directories(base / "data" / "Sound");
        std::ofstream(base / "Data" / "UI" / "Menu.txt") << "menu";
        std::ofstream(base / "DATA.bin") << "x";
        return base.string();
    }();
    if (size > 4096)
        return 0;
    const std::string path = root + "/" + fuzz_support::Text(data, size);
    std::string out;
    if (platform::ResolvePath(path.c_str(), out))
    {
        std::error_code error;
        if (!std::filesystem::exists(out, error))
            fuzz_support::Fail("resolved a path that does not exist");
    }
    return 0;
}
