// The ini reader over a file holding the input: every section it lists,
// every key of each, and each key's value, with buffers of several sizes.

#include "core/IniReader.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// The names of a NUL-separated list ending in an empty name.
std::vector<std::string> Names(const std::vector<char>& list)
{
    std::vector<std::string> names;
    for (size_t at = 0; at < list.size() && list[at] != '\0';)
    {
        const size_t length = strnlen(&list[at], list.size() - at);
        names.emplace_back(&list[at], length);
        at += length + 1;
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = (fuzz_support::TempFolder() / "fuzz.ini").string();
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const char* file = path.c_str();
    std::vector<char> list(4096);
    GetIniString(nullptr, nullptr, "", list.data(), int(list.size()), file);
    std::vector<std::string> sections = Names(list);
    sections.push_back("Missing");
    for (size_t s = 0; s < sections.size() && s < 8; ++s)
    {
        GetIniString(sections[s].c_str(), nullptr, "", list.data(), int(list.size()), file);
        std::vector<std::string> keys = Names(list);
        keys.push_back("Missing");
        for (size_t k = 0; k < keys.size() && k < 8; ++k)
            for (int bufferSize : {1, 2, 7, 256})
            {
                std::vector<char> value(size_t(bufferSize), 'x');
                GetIniString(sections[s].c_str(), keys[k].c_str(), "default", value.data(),
                             bufferSize, file);
                if (std::memchr(value.data(), '\0', value.size()) == nullptr)
                    fuzz_support::Fail("value not terminated inside its buffer");
            }
    }
    return 0;
}
