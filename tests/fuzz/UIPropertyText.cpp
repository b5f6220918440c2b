// UI node property text: presence, values and number lists of the keys the
// UI reads, and of the first words the text itself holds.

#include "ui/UIPropertyText.h"
#include "tests/fuzz/FuzzSupport.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = fuzz_support::Text(data, size);
    std::vector<std::string> keys = {"type", "ID", "opaque", "location", "Down", "x"};
    if (!text.empty())
        keys.push_back(text.substr(0, text.find_first_of("=,\n")));
    for (const std::string& key : keys)
    {
        std::string value;
        const bool present = GetProperty(text.c_str(), key.c_str(), &value);
        if (present != GetProperty(text.c_str(), key.c_str(), nullptr))
            fuzz_support::Fail("presence differs without a value");
        if (value.size() > text.size())
            fuzz_support::Fail("value longer than the text");
        float floats[4];
        GetPropertyFloats(text.c_str(), key.c_str(), floats, 4, 1.0f);
    }
    return 0;
}
