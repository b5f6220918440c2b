#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform
{

// The GL driver a program binary was made by; a binary is only ever given
// back to the same vendor, renderer and version.
struct GfxDriverIdentity
{
    std::string Vendor;
    std::string Renderer;
    std::string Version;
};

// A linked program as the driver gave it (glGetProgramBinary), with the key
// of the program texts it was linked from.
struct GfxProgramBinary
{
    uint64_t Key = 0;
    uint32_t Format = 0; // the driver's binary format enum
    std::vector<uint8_t> Bytes;
};

// One file of the program binary cache, little-endian:
//   0  "TSPB"
//   4  u32 file version (kVersion)
//   8  u64 program key
//   16 u32 driver binary format
//   20 u32 binary size
//   24 u64 checksum (FNV-1a over every byte of the file but these 8)
//   32 u16 length + vendor, u16 length + renderer, u16 length + version
//   then the binary.
// Programs are linked on every machine from the same texts, so a refused
// file only costs the compile it was to save.
class CGfxProgramBinaryFile
{
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr size_t kFixedSize = 32;
    static constexpr size_t kMostTextBytes = 1024;
    static constexpr size_t kMostBinaryBytes = 64u << 20;

    static std::vector<uint8_t> Write(const GfxDriverIdentity& driver,
                                      const GfxProgramBinary& binary);
    // False, with a line naming the fault, for a file that is short, has
    // another tag or version, a size that does not add up, a wrong checksum,
    // another key than `key`, or another driver than `driver`.
    static bool Read(const uint8_t* bytes, size_t size, const GfxDriverIdentity& driver,
                     uint64_t key, GfxProgramBinary& binary);
};

// Where program binaries are kept: "<folder>/program-<key, 16 hex digits>.bin".
class CGfxProgramBinaryCache
{
public:
    // An empty folder keeps nothing.
    CGfxProgramBinaryCache(std::string folder, GfxDriverIdentity driver);

    bool IsEnabled() const { return !m_Folder.empty(); }
    const GfxDriverIdentity& GetDriver() const { return m_Driver; }
    std::string PathOf(uint64_t key) const;
    // False (quietly when there is no file) when the key has no usable file.
    bool Load(uint64_t key, GfxProgramBinary& binary) const;
    // Writes the file whole or not at all, making the folder when missing.
    bool Save(const GfxProgramBinary& binary) const;

    // "$XDG_CACHE_HOME/Ombrel Games/Tessaro/programs" (~/.cache when unset);
    // empty when neither is known.
    static std::string DefaultFolder();
    // The hash of a program text, and the key of a program: both texts'
    // hashes and the options that shape what they compile to.
    static uint64_t HashText(const char* text, size_t size);
    static uint64_t KeyOf(uint64_t vertexText, uint64_t pixelText, uint32_t options);

private:
    std::string m_Folder;
    GfxDriverIdentity m_Driver;
};

} // namespace platform
