// Saveable elements created by the class name stored in the data: known and
// unknown names, and the element's own fields after it.

#include "core/SaveableElement.h"
#include "core/MemoryIOStream.h"
#include "core/Serialize.h"
#include "tests/fuzz/FuzzShape.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0; // each level of nesting costs a few bytes: keep the depth sane
    CMemoryIOStream in;
    in.SetMemory(data, static_cast<int>(size), false);
    CSaveableElement* element = nullptr;
    SerializeSaveablePointer(element, in, false);
    delete element;
    return 0;
}
