// Property text: every reader over the input, with the keys the text itself
// holds as well as fixed ones.

#include "core/PropertyText.h"
#include "tests/fuzz/FuzzSupport.h"

#include <string>
#include <vector>

// The key list is completed before the readers run, so the pointers taken from its strings stay
// valid throughout the loop.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = fuzz_support::Text(data, size);
    const char* t = text.c_str();
    std::vector<std::string> keys = {"Width", "Name", "Block", ""};
    ScanPropertyKeys(t,
                     [&](const char* token, const char*)
                     {
                         keys.emplace_back(token);
                         // Returns false once the twelfth key is in: four fixed keys plus eight
                         // from the text.
                         return keys.size() < 12;
                     });
    for (const std::string& key : keys)
    {
        const char* k = key.c_str();
        ReadPropertyFloat(t, k, 1.0f);
        ReadPropertyBool(t, k, false);
        ReadPropertyVector2(t, k);
        ReadPropertyVector3(t, k);
        ReadPropertyColor(t, k, CColor{});
        GetPropertyString(t, k, false, false, "default");
        GetPropertyString(t, k, false, true, "default");
        // A null result is accepted. A pointer equal to the text's end is too, as it points at the
        // terminator.
        if (const char* at = GetPropertyString(t, k, true, false, nullptr))
            if (at < t || at > t + text.size())
                fuzz_support::Fail("value pointer outside the text");
        std::string out;
        ReadPropertyQuotedString(t, k, out);
        // Emptied between readers so that each starts with a blank string.
        out.clear();
        ReadPropertyBlock(t, k, out, 0);
        out.clear();
        ReadPropertyBlock(t, k, out, 1);
        // The returned array belongs to the caller; delete[] also accepts null.
        delete[] ReadPropertyBlockAlloc(t, k);
        FindPropertyKeyToken(t, k);
        const char* position = nullptr;
        out.clear();
        ReadPropertyValue(t, k, out, position);
        FindPropertyKey(t, k);
        HasPropertyKeyword(t, k);
    }
    return 0;
}
