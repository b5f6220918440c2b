// The property tokenizer: every token of the input, with a few delimiter
// sets, comment markers and buffer sizes; tokens always move forward and
// stay inside the text.

#include "core/PropertyTokenizer.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string text = fuzz_support::Text(data + 1, size - 1);
    static const char* const kDelimiters[] = {"{}=,()\"", "", "=;"};
    static const char* const kMarkers[] = {"//", ";", "#!"};
    static const int kBuffers[] = {2048, 2, 16};
    const int choice = data[0];
    CPropertyTokenizer tokenizer(text.c_str(), kDelimiters[choice % 3], kMarkers[(choice / 3) % 3],
                                 kBuffers[(choice / 9) % 3]);
    const char* end = text.c_str() + text.size();
    const char* last = text.c_str();
    for (;;)
    {
        tokenizer.SkipCommentLine();
        const char* token = tokenizer.NextToken();
        if (!token || !*token)
            break;
        const char* cursor = tokenizer.GetCursor();
        if (cursor <= last || cursor > end || tokenizer.GetTokenStart() < text.c_str())
            fuzz_support::Fail("token outside the text or not moving forward");
        last = cursor;
    }
    return 0;
}
