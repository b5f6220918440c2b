// The environment-map archive as the reflection manager meets it: the bytes
// are the archive file, whose header entry decides whether maps may be
// loaded. A header the manager trusts is exactly the current one; any other
// file is replaced by an archive holding only a current header.
#include "assets/MobReference.h"
#include "core/Files.h"
#include "lighting/ReflectionManager.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static const std::string path =
        (fuzz_support::TempFolder() / "CachedEnvironmentMaps.mob").string();
    static const uint8_t digest[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    if (!SaveFile(path.c_str(), data, uint32_t(size)))
        return 0;
    CReflectionManager manager;
    manager.AllocateCustomMaps(2, digest, path.c_str());

    CMobReference header(path.c_str(), 0, 0);
    uint32_t headerSize = 0;
    uint8_t* bytes = header.LoadData(&headerSize);
    const bool current =
        CReflectionManager::IsCacheHeaderCurrent(bytes, bytes ? headerSize : 0, 2, digest);
    if (bytes)
        FreeFileBuffer(bytes);
    if (!current)
        fuzz_support::Fail("the archive's header is not current after allocating the maps");
    return 0;
}
