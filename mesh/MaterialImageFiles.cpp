// Image files of materials: Targa, bitmap-library images and the system's
// DDS-style texture files.
#include "assets/MobReference.h"
#include "assets/bitmap/ImageFormats.h"
#include "assets/bitmap/OMBitmap.h"
#include "core/Files.h"
#include "core/Settings.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "platform/DebugPrint.h"
#include "platform/MessageBox.h"
#include "render/RasterizerInterface.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace
{

// The DDS-style file: a four-byte tag, the header words up to byte 112, then
// the levels. Byte offsets of the fields read.
constexpr size_t kDDSDataStart = 112;
constexpr size_t kDDSHeight = 12;
constexpr size_t kDDSWidth = 16;
constexpr size_t kDDSLevelCount = 28;
constexpr size_t kDDSPixelFlags = 64;
constexpr size_t kDDSFourCC = 68;
constexpr size_t kDDSBits = 72;
constexpr size_t kDDSMasks = 76;
constexpr uint32_t kDDSCompressed = 4;

// Ties a block format's tag in a file to the bitmap flag that marks it in memory and to its
// storage cost. Loading searches the table by tag, saving searches it by flag, so a format added
// here works in both directions.
struct CBlockFormat
{
    const char* fourCC;
    uint32_t flag;
    // Averaged over a block: at 4 bits a 4 x 4 block takes 8 bytes, at 8 bits it takes 16.
    uint32_t bits;
};
constexpr CBlockFormat kBlockFormats[] = {
    {"dxt1", 0x4000, 4},  {"dxt2", 0x8000, 8},  {"dxt3", CTextureBitmap::kDXT3, 8},
    {"dxt4", 0x10000, 8}, {"dxt5", 0x20000, 8},
};

// Assembles the value byte by byte, low byte first, so it needs no alignment and gives the same
// result on a host of any byte order: 00 01 00 00 reads as 256.
uint32_t GetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Keeps the low 16 bits and drops the rest without notice, so callers must check the range first;
// EncodeTarga refuses sides above 0xFFFF for this reason.
void PutU16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// The part of a path after its last slash of either kind.
std::string BaseName(const char* path)
{
    // A std::string must not be built from a null pointer, so null becomes an empty name.
    const std::string text = path ? path : "";
    const size_t slash = text.find_last_of("/\\");
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

uint32_t LevelSide(uint32_t side, uint32_t level)
{
    // Shifting a 32-bit value by 32 or more is undefined, and levels come straight from a file
    // header. Sides stop at 1: 256 gives 32 at level 3 and 1 from level 8 on.
    return level >= 32 ? 1u : std::max(1u, side >> level);
}

// A level's bytes: whole 4 x 4 blocks for block formats, else every pixel.
// Sides read from a file may make sizes no file holds: those answer
// UINT64_MAX.
uint64_t DDSLevelSize(uint32_t width, uint32_t height, uint32_t level, bool blocks, uint32_t bits)
{
    uint64_t w = LevelSide(width, level);
    uint64_t h = LevelSide(height, level);
    if (blocks)
    {
        // Rounds each side up to a multiple of four. A 10 x 6 level counts as 12 x 8, which at 4
        // bits per pixel is 96 * 4 / 8 = 48 bytes.
        w = (w + 3) & ~uint64_t(3);
        h = (h + 3) & ~uint64_t(3);
    }
    uint64_t pixels = 0;
    uint64_t bitCount = 0;
    // Even 64 bits can be too few: two sides of 4294967295 round up to 2^32 each, and their
    // product would wrap to 0 and pass as an empty level.
    if (__builtin_mul_overflow(w, h, &pixels) || __builtin_mul_overflow(pixels, bits, &bitCount))
        return UINT64_MAX;
    return bitCount / 8;
}

// Null means that no block flag is set, which EncodeDDS takes as plain pixels described by masks.
// If several flags were set, the earliest table entry would win.
const CBlockFormat* BlockFormatOfFlags(uint32_t flags)
{
    for (const CBlockFormat& format : kBlockFormats)
        if (flags & format.flag)
            return &format;
    return nullptr;
}

// Message boxes interrupt only a player in a window.
bool IsWindowed()
{
    const CRenderOptions* options = CSettings::GetRenderOptions();
    return options && !options->m_bFullScreen;
}
} // namespace

// Owns the loaded buffer for the length of the call: the decoder below works from it, and it is
// freed on success and failure alike.
bool CMaterial::LoadTarga(CMobReference& reference, uint32_t requestFlags)
{
    uint32_t size = 0;
    uint8_t* data = reference.LoadData(&size);
    if (!data)
    {
        DebugPrintf("CMaterial: %s cannot be read\n", reference.GetFileName().c_str());
        return false;
    }
    const bool ok = LoadTargaFromMemory(data, size, requestFlags, reference.GetFileName().c_str());
    FreeFileBuffer(data);
    return ok;
}

// Decodes first and touches the material only once the pixels are ready, so a file that fails to
// decode leaves the material as it was. Rows are then put top first, run-length 24-bit pixels are
// widened, and the result goes to InitFromPixels.
bool CMaterial::LoadTargaFromMemory(const uint8_t* data, size_t size, uint32_t requestFlags,
                                    const char* fileName)
{
    CTargaPixels targa;
    const char* problem = nullptr;
    const ETargaDecodeResult result = DecodeTargaPixels(data, size, targa, &problem);
    if (result == ETargaDecodeResult::Unsupported)
    {
        DebugPrintf("Error Loading Targa - Must be 24 or 32 bit true color (no palletes)!\n");
        if (IsWindowed())
            platform::ShowMessageBox(fileName ? fileName : "",
                                     "Targa must be uncompressed true color! (24 or 32 bit)");
        return false;
    }
    if (result != ETargaDecodeResult::Ok)
    {
        DebugPrintf("CMaterial: %s: %s\n", fileName ? fileName : "", problem);
        return false;
    }
    // Taken before any widening below, so it records whether the file itself had a fourth byte.
    // Widened pixels therefore still get an alpha mask of 0.
    const bool alpha = targa.bytesPerPixel == 4;
    uint32_t bytesPerPixel = targa.bytesPerPixel;
    std::vector<uint8_t> pixels = std::move(targa.pixels);
    // A texture's first row is its top row. The origin bit says which row
    // the file holds first: clear, the bottom one (the usual Targa).
    if (!(targa.descriptor & kTargaTopOrigin))
    {
        const size_t rowBytes = size_t(targa.width) * bytesPerPixel;
        // Half the height is enough because each step swaps a pair: with 5 rows, 0 and 4 then 1
        // and 3 change places and row 2 stays. An odd middle row must not be swapped, as
        // swap_ranges needs ranges that do not overlap.
        for (size_t y = 0; y < size_t(targa.height) / 2; ++y)
            std::swap_ranges(pixels.begin() + ptrdiff_t(y * rowBytes),
                             pixels.begin() + ptrdiff_t((y + 1) * rowBytes),
                             pixels.begin() + ptrdiff_t((size_t(targa.height) - 1 - y) * rowBytes));
    }
    // Type 10 is run-length true colour in the Targa format. Uncompressed 24-bit files skip this
    // step and are handed on with three bytes per pixel.
    if (targa.imageType == 10 && !alpha)
    {
        // Run-length pixels are expanded to four bytes, the fourth opaque.
        std::vector<uint8_t> wide(pixels.size() / 3 * 4);
        for (size_t i = 0, o = 0; i + 3 <= pixels.size(); i += 3, o += 4)
        {
            std::memcpy(&wide[o], &pixels[i], 3);
            wide[o + 3] = 0xFF;
        }
        // The buffer and its pixel size must change together, since InitFromPixels is told the
        // layout only through bytesPerPixel and the masks.
        pixels.swap(wide);
        bytesPerPixel = 4;
    }
    const std::string name = BaseName(fileName);
    InitFromPixels(pixels.data(), bytesPerPixel, uint32_t(targa.width), uint32_t(targa.height),
                   kArgbRed, kArgbGreen, kArgbBlue, alpha ? kArgbAlpha : 0u, requestFlags,
                   name.c_str());
    // The flags are added after InitFromPixels and before UpdateDerivedFlags, so that the update
    // runs with them already set.
    m_MaterialFlags |= kTwoSided | kFromTarga;
    UpdateDerivedFlags();
    return true;
}

// The old textures are released before the file is opened, so a failed load does not bring them
// back. Accepted images are repacked into four-byte pixels without row padding.
bool CMaterial::LoadImageFile(const char* path, uint32_t requestFlags)
{
    ReleaseTextures();
    CBitmapHandle image = LoadBitmapFile(path);
    if (!image || !image->Common().m_pPixels)
    {
        DebugPrintf("CMaterial: %s cannot be read as an image\n", path ? path : "");
        return false;
    }
    const OMBitmapCommon& common = image->Common();
    if (common.m_Bits != 24 && common.m_Bits != 32)
    {
        DebugPrintf("Bitmap Must be 24 or 32 bit color!");
        return false;
    }
    const uint32_t width = uint32_t(common.m_Width);
    const uint32_t height = uint32_t(common.m_Height);
    const size_t sourceBytes = size_t(common.m_Bits / 8);
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
    {
        // Rows are found through the pitch and not through width times pixel size, because bitmap
        // rows may be padded at the end.
        const uint8_t* row = common.m_pPixels + ptrdiff_t(y) * common.m_Pitch;
        for (uint32_t x = 0; x < width; ++x)
        {
            const uint8_t* in = row + x * sourceBytes;
            uint8_t* out = &pixels[(size_t(y) * width + x) * 4];
            // Swaps the first and third bytes, so source bytes 10 20 30 become 30 20 10. This
            // order belongs to the masks passed below, 0xFF for red and 0xFF0000 for blue;
            // changing one without the other exchanges red and blue. The alpha mask there is 0, so
            // the fourth byte is copied but not declared as alpha.
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = sourceBytes == 4 ? in[3] : 0;
        }
    }
    const std::string name = BaseName(path);
    InitFromPixels(pixels.data(), 4, width, height, 0xFFu, 0xFF00u, 0xFF0000u, 0, requestFlags,
                   name.c_str());
    m_MaterialFlags |= kFromImageFile;
    UpdateDerivedFlags();
    return true;
}

// Builds a whole Targa file in memory: header, palette if there is one, then one level's pixels.
// Reloading and format conversion act on the material's own bitmap and not on a copy, whereas
// flipping touches only the output. Some failures come after those conversions, so false does not
// mean the bitmap is unchanged.
bool CMaterial::EncodeTarga(std::vector<uint8_t>& out, bool flip, uint32_t level)
{
    out.clear();
    CTextureBitmap* bitmap = m_pTextureBitmap;
    if (!bitmap)
    {
        DebugPrintf("CMaterial: %s has no bitmap to write\n", m_Name);
        return false;
    }
    if (!bitmap->HasPixels() && !bitmap->ReloadFromSource())
        return false;
    // DXT3 blocks have to be unpacked before the mask test below, which is about whole pixels.
    if ((bitmap->GetFlags() & CTextureBitmap::kDXT3) && !bitmap->ConvertFromDXT3(GetRasterizer()))
        return false;
    const bool palettised = (bitmap->GetFlags() & CTextureBitmap::kPalettised) != 0;
    if (!palettised && (bitmap->GetBitsPerPixel() != 32 || bitmap->GetRedMask() != kArgbRed ||
                        bitmap->GetGreenMask() != kArgbGreen ||
                        bitmap->GetBlueMask() != kArgbBlue || bitmap->GetAlphaMask() != kArgbAlpha))
    {
        bitmap->ConvertToFormat(32, kArgbRed, kArgbGreen, kArgbBlue, kArgbAlpha);
        // The outcome is judged by the bitmap's format afterwards, because a pixel size other than
        // four bytes would make the size computed below wrong.
        if (bitmap->GetBitsPerPixel() != 32 || bitmap->GetAlphaMask() != kArgbAlpha)
        {
            DebugPrintf("CMaterial: %s cannot be made 32-bit ARGB\n", m_Name);
            return false;
        }
    }
    const uint32_t levelCount = std::max(1u, bitmap->GetLevelCount());
    const uint32_t width = bitmap->GetLevelWidth(level);
    const uint32_t height = bitmap->GetLevelHeight(level);
    const uint32_t bytesPerPixel = palettised ? 1 : 4;
    // Computed in 64 bits: the largest sides let through, 65535 x 65535 at four bytes, need about
    // 17 thousand million bytes, more than 32 bits can count.
    const uint64_t levelBytes = uint64_t(width) * height * bytesPerPixel;
    const uint8_t* pixels = bitmap->GetLevelData(level);
    if (level >= levelCount || !pixels || width > 0xFFFF || height > 0xFFFF ||
        uint64_t(bitmap->GetLevelOffset(level)) + levelBytes > bitmap->GetDataSize())
    {
        DebugPrintf("CMaterial: %s has no level %u to write\n", m_Name, level);
        return false;
    }

    uint8_t header[18] = {};
    if (palettised)
    {
        // Byte 1 announces a colour map and image type 1 says that pixels are indices into it. The
        // map is declared as 256 entries of 32 bits whatever the bitmap's own count is.
        header[1] = 1;
        header[2] = 1;
        PutU16(header + 5, 256);
        header[7] = 32;
        header[16] = uint8_t(bitmap->GetBitsPerPixel());
    }
    else
    {
        header[2] = 2;
        header[16] = 32;
    }
    PutU16(header + 12, width);
    PutU16(header + 14, height);
    // The bitmap's rows run top down; written as they are, the file says so
    // with the origin bit, and flipped it is the usual bottom-up Targa.
    header[17] = uint8_t(flip ? 8 : 8 | kTargaTopOrigin);
    out.assign(header, header + sizeof(header));
    if (palettised)
    {
        uint8_t map[1024] = {};
        const uint32_t* palette = bitmap->GetPalette();
        const uint32_t entries = std::min(256u, bitmap->GetPaletteEntryCount());
        // Entries the palette lacks stay zero, which keeps the map at its declared size: 16
        // entries fill 64 bytes and leave 960 zero. A missing palette leaves the whole map zero.
        for (uint32_t i = 0; palette && i < entries; ++i)
            PutU32(map + i * 4, palette[i]);
        out.insert(out.end(), map, map + sizeof(map));
    }
    // The pixels begin at byte 18, or at 18 + 1024 = 1042 after a palette. The flip has to count
    // its rows from here or it would move header bytes.
    const size_t start = out.size();
    out.insert(out.end(), pixels, pixels + levelBytes);
    if (flip)
    {
        const size_t rowBytes = size_t(width) * bytesPerPixel;
        for (uint32_t y = 0; y < height / 2; ++y)
            std::swap_ranges(out.begin() + ptrdiff_t(start + y * rowBytes),
                             out.begin() + ptrdiff_t(start + (y + 1) * rowBytes),
                             out.begin() + ptrdiff_t(start + (height - 1 - y) * rowBytes));
    }
    return true;
}

// The file is encoded completely before the disk is touched, so a level that cannot be encoded
// creates or overwrites nothing.
bool CMaterial::WriteTarga(const char* path, bool flip, uint32_t level)
{
    std::vector<uint8_t> bytes;
    if (!EncodeTarga(bytes, flip, level))
        return false;
    if (!path || !*path || !SaveFile(path, bytes.data(), uint32_t(bytes.size())))
    {
        DebugPrintf("Error Creating File - Check Path and File Exists!\n");
        return false;
    }
    return true;
}

bool CMaterial::LoadDDS(CMobReference& reference)
{
    uint32_t size = 0;
    uint8_t* data = reference.LoadData(&size);
    if (!data)
    {
        DebugPrintf("CMaterial: %s cannot be read\n", reference.GetFileName().c_str());
        return false;
    }
    const bool ok = LoadDDSFromMemory(data, size, reference.GetFileName().c_str());
    FreeFileBuffer(data);
    return ok;
}

// Checks the header and the size of every level before InitFromMipData is called, so a rejected
// file leaves the material untouched. Level offsets are not stored in the file; they are rebuilt
// by adding up level sizes.
bool CMaterial::LoadDDSFromMemory(const uint8_t* data, size_t size, const char* fileName)
{
    const char* shown = fileName ? fileName : "";
    if (!data || size < kDDSDataStart)
    {
        DebugPrintf("CMaterial: %s is too short for a DDS header\n", shown);
        return false;
    }
    // The tag's letters may be of either case but its fourth byte must be zero. Common DDS files
    // have a space there and are refused, which matters because their pixel data also starts at
    // another offset.
    if (std::tolower(data[0]) != 'd' || std::tolower(data[1]) != 'd' ||
        std::tolower(data[2]) != 's' || data[3] != 0)
    {
        DebugPrintf("CMaterial: %s is not a DDS file\n", shown);
        return false;
    }
    const uint32_t height = GetU32(data + kDDSHeight);
    const uint32_t width = GetU32(data + kDDSWidth);
    const uint32_t levels = GetU32(data + kDDSLevelCount);
    const bool blocks = (GetU32(data + kDDSPixelFlags) & kDDSCompressed) != 0;
    // Block formats carry their colours and alpha in the blocks: masks a
    // writer left in the header mean nothing for them and are not taken, or
    // they would make alpha of block bytes (the writer stores none).
    uint32_t masks[4] = {};
    if (!blocks)
        for (size_t i = 0; i < 4; ++i)
            masks[i] = GetU32(data + kDDSMasks + 4 * i);
    uint32_t bits = GetU32(data + kDDSBits);
    uint32_t formatFlags = 0;
    if (blocks)
    {
        const CBlockFormat* found = nullptr;
        for (const CBlockFormat& format : kBlockFormats)
            if (std::memcmp(data + kDDSFourCC, format.fourCC, 4) == 0)
                found = &format;
        if (!found)
        {
            DebugPrintf("CMaterial: %s holds an unknown compressed format\n", shown);
            return false;
        }
        formatFlags = found->flag;
        // The table's value replaces the header's bit count, which is not relied on for block
        // formats.
        bits = found->bits;
    }
    else if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
    {
        DebugPrintf("CMaterial: %s has %u bits per pixel\n", shown, bits);
        return false;
    }
    if (width == 0 || height == 0)
    {
        DebugPrintf("CMaterial: %s has no pixels (%u x %u)\n", shown, width, height);
        return false;
    }
    // Each level holds at least a byte, so the file's size bounds the loop.
    const uint64_t available = size - kDDSDataStart;
    std::vector<uint32_t> offsets;
    uint64_t total = 0;
    for (uint32_t level = 0; level < levels; ++level)
    {
        offsets.push_back(uint32_t(total));
        const uint64_t levelSize = DDSLevelSize(width, height, level, blocks, bits);
        // The subtraction cannot wrap, since total never passes available, whereas total +
        // levelSize could when the size is UINT64_MAX. A 4 x 4 dxt1 file with three levels takes 8
        // bytes for each, giving offsets 0, 8, 16 and a total of 24.
        if (levelSize > available - total)
        {
            DebugPrintf("CMaterial: %s is cut short: %u levels of %u x %u need more than its "
                        "%zu bytes\n",
                        shown, levels, width, height, size);
            return false;
        }
        total += levelSize;
    }
    const std::string name = BaseName(fileName);
    // The division is a whole-number one: dxt1 passes 0 bytes per pixel and the other block
    // formats 1, so the block layout is told by formatFlags.
    InitFromMipData(data + kDDSDataStart, uint32_t(total), offsets.data(), levels, bits / 8, width,
                    height, masks[0], masks[1], masks[2], masks[3], formatFlags, name.c_str());
    return true;
}

// Unlike EncodeTarga it neither reloads nor converts: the pixels must be present already and are
// written in the format they have. Palettised bitmaps are refused, as this layout has no place for
// a palette.
bool CMaterial::EncodeDDS(std::vector<uint8_t>& out)
{
    out.clear();
    CTextureBitmap* bitmap = m_pTextureBitmap;
    if (!bitmap || !bitmap->HasPixels() || (bitmap->GetFlags() & CTextureBitmap::kPalettised))
    {
        DebugPrintf("CMaterial: %s has no pixels a DDS file can hold\n", m_Name);
        return false;
    }
    const CBlockFormat* format = BlockFormatOfFlags(bitmap->GetFlags());
    const uint32_t bits = format ? format->bits : bitmap->GetBitsPerPixel();
    const uint32_t width = bitmap->GetWidth();
    const uint32_t height = bitmap->GetHeight();
    out.assign(kDDSDataStart, 0);
    // Four bytes include the literal's closing zero, which the loader requires as the fourth byte
    // of the tag.
    std::memcpy(out.data(), "dds", 4);
    PutU32(&out[4], uint32_t(kDDSDataStart - 4));
    PutU32(&out[kDDSHeight], height);
    PutU32(&out[kDDSWidth], width);
    PutU32(&out[kDDSLevelCount], bitmap->GetLevelCount());
    PutU32(&out[kDDSBits], bits);
    if (format)
    {
        PutU32(&out[kDDSPixelFlags], kDDSCompressed);
        std::memcpy(&out[kDDSFourCC], format->fourCC, 4);
    }
    else
    {
        PutU32(&out[kDDSMasks], bitmap->GetRedMask());
        PutU32(&out[kDDSMasks + 4], bitmap->GetGreenMask());
        PutU32(&out[kDDSMasks + 8], bitmap->GetBlueMask());
        PutU32(&out[kDDSMasks + 12], bitmap->GetAlphaMask());
    }
    for (uint32_t level = 0; level < bitmap->GetLevelCount(); ++level)
    {
        // Uses the same size rule as the loader. Levels are written one after another without
        // padding, so the loader finds each one from the sizes alone.
        const uint64_t bytes = DDSLevelSize(width, height, level, format != nullptr, bits);
        const uint8_t* data = bitmap->GetLevelData(level);
        if (!data || uint64_t(bitmap->GetLevelOffset(level)) + bytes > bitmap->GetDataSize())
        {
            DebugPrintf("CMaterial: level %u of %s lies outside its pixels\n", level, m_Name);
            // Earlier levels may have been appended already; clearing keeps a caller from saving
            // part of a file.
            out.clear();
            return false;
        }
        out.insert(out.end(), data, data + bytes);
    }
    return true;
}

// Creates a new material that the caller owns, or returns null when the load fails. The reference
// is copied because LoadTarga takes one it may change.
CSourceAsset* CMaterial::LoadTargaAsset(const CMobReference& reference, uint32_t requestFlags)
{
    CMobReference own = reference;
    auto* material = new CMaterial();
    if (material->LoadTarga(own, requestFlags))
        return material;
    delete material;
    return nullptr;
}
