/*
 * Turns a font face into a texture of 256 glyphs with metrics and kerning, keeps it as a font
 * file, and lays out text from it. Build loads the file from the data folder or the user's cache,
 * and otherwise goes through GenerateFace, Generate and PackGlyphs to draw it and SaveAs to keep
 * it. ReadFrom and Generate both end in MakeVariants, which fills m_pMaterials; Finalise follows
 * to set the draw state and make the device textures. Measuring and quad building share m_Metrics
 * and m_Kerning, in units of the line height and indexed by text byte.
 */
#include "ui/TextureFont.h"
#include "core/FileIOStream.h"
#include "core/Files.h"
#include "core/MemoryIOStream.h"
#include "core/PoolMemoryManager.h"
#include "core/Serialize.h"
#include "core/Settings.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "platform/DebugPrint.h"
#include "platform/fonts/FontFace.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "render/TextureFormatCodes.h"
#include "ui/TextXFormNode.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
// The clear and set masks leave bits 20 and 21 (kRenderModeMask) alone, so applying them to a
// variant keeps its render mode.
constexpr uint32_t kFontMaterialClear = 0x000C0000u;
constexpr uint32_t kFontMaterialSet = 0x00030A00u;
constexpr uint32_t kRenderModeMask = 0x00300000u;
constexpr uint32_t kBitmapFontFlag = 0x800u;
const char kFontFolder[] = "data/fonts/";

const uint8_t* IdentityTable()
{
    // Built on the first call and kept for the whole run, so callers may hold the pointer.
    static const struct Table
    {
        uint8_t codes[256];
        Table()
        {
            for (int i = 0; i < 256; ++i)
                codes[i] = uint8_t(i);
        }
    } table;
    return table.codes;
}

// A multiple of 16 stays as it is: 48 gives 48, 50 gives 64.
uint32_t RoundUp16(uint32_t value)
{
    return (value % 16) ? value + 16 - value % 16 : value;
}

// The packer over a FreeType face: 0 fits, 1 does not fit, 2 face failure.
int PackGlyphs(platform::CFontFace& face, uint32_t width, uint32_t height, bool measureOnly,
               const uint8_t* table, const CTextureFont::GlyphMetrics* pixels,
               CTextureFont::GlyphRect* rects, uint8_t* plane)
{
    // A face that cannot measure a plain letter is reported as failed, which the size search must
    // tell apart from a size that is too large.
    platform::GlyphABC probe;
    if (!face.GetABC('x', probe))
        return 2;
    // The plane has four pixels per texel each way; Generate averages them down to coverage.
    const uint32_t W = 4 * width, H = 4 * height;
    const int tmHeight = face.GetHeight();
    // For a face 50 pixels high a row takes 64 + 16 = 80 pixels.
    const uint32_t rowStep = RoundUp16(uint32_t(tmHeight)) + 16;
    uint32_t x = 16, y = 16;
    for (int i = 0; i < 256; ++i)
    {
        const uint8_t c = table[i];
        // The test is on the mapped code, not the slot. The zero rectangle marks a slot without
        // ink: BuildQuads skips a glyph whose right edge is 0.
        if (c <= 32)
        {
            if (!measureOnly)
                rects[i] = {0.0f, 0.0f, 0.0f, 0.0f};
            continue;
        }
        // Clamped first, since converting a negative float to unsigned is undefined.
        const uint32_t w = uint32_t(std::max(0.0f, pixels[i].b));
        if (x + w + 4 > W)
        {
            y += rowStep;
            x = 16;
        }
        // Checked before drawing and identically in both modes, so a size that passes the
        // measuring run has the same layout when drawn.
        if (y + rowStep > H)
            return 1;
        if (!measureOnly)
        {
            // The pen sits where the ink starts at x.
            face.DrawGlyph(c, int(x) - int(pixels[i].a), int(y), plane, int(W), int(W), int(H));
            // Texture fractions, two plane pixels (half a texel) beyond the ink on each side, so
            // filtering at the edge keeps the soft border.
            rects[i] = {float(int(x) - 2) / float(W), float(int(y) - 2) / float(H),
                        float(x + w + 2) / float(W),
                        float(uint32_t(int(y) + tmHeight + 2)) / float(H)};
        }
        // Starts stay on multiples of 16 with at least 16 pixels between glyphs: ink from 16 to 46
        // puts the next glyph at 48 + 16 = 64. That gap is 4 texels, so neighbours do not bleed
        // into each other when filtered.
        x = RoundUp16(x + w) + 16;
    }
    return 0;
}

// Slot i receives the metrics of code table[i], in plane pixels; from here on everything is
// indexed by slot, which is the byte found in the text.
void FillPixelMetrics(platform::CFontFace& face, const uint8_t* table,
                      CTextureFont::GlyphMetrics* out)
{
    for (int i = 0; i < 256; ++i)
    {
        platform::GlyphABC abc;
        face.GetABC(table[i], abc);
        out[i] = {abc.a, abc.b, abc.c};
    }
}
} // namespace

CTextureFont::CTextureFont() = default;

CTextureFont::~CTextureFont()
{
    ReleaseMaterials();
}

void CTextureFont::ReleaseMaterials()
{
    // The pointers are nulled as well, because MakeVariants may leave them empty and Finalise and
    // BuildQuads test them.
    for (CMaterial*& material : m_pMaterials)
    {
        delete material;
        material = nullptr;
    }
}

// Accepts ASCII letters, digits, blank, '-' and '_' only, so no dot or slash can lead the path out
// of the font folder. Null and empty names are refused.
bool CTextureFont::IsSafeFaceName(const char* face)
{
    if (!face || !*face)
        return false;
    for (const char* p = face; *p; ++p)
    {
        const unsigned char c = static_cast<unsigned char>(*p);
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

// The name carries every setting that selects a font: "Serif", bold, character set 204 gives
// data/fonts/Serif_b_204.omf. Character set 0 adds nothing.
std::string CTextureFont::MakeFontPath(int32_t charSet, const char* face, bool bold, bool italic)
{
    // The face comes from mesh properties; only a plain name may name a file.
    std::string path = kFontFolder;
    path += IsSafeFaceName(face) ? face : "default";
    if (bold)
        path += "_b";
    if (italic)
        path += "_i";
    if (charSet != 0)
        path += "_" + std::to_string(charSet);
    return path + ".omf";
}

// Returns an empty string when the environment gives no cache folder; Build then skips the cache
// lookup, and SaveAs fails without writing.
std::string CTextureFont::UserCachePath(const std::string& fontPath)
{
    std::string base;
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is ignored, as the XDG base directory rules ask, and HOME is tried
    // instead.
    if (xdg && xdg[0] == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && home[0])
        base = std::string(home) + "/.cache";
    else
        return std::string();
    // Only the file name is kept: data/fonts/Serif_b.omf is looked up as Serif_b.omf in the cache
    // folder.
    const size_t slash = fontPath.find_last_of('/');
    return base + "/Ombrel Games/Tessaro/fonts/" +
           (slash == std::string::npos ? fontPath : fontPath.substr(slash + 1));
}

float CTextureFont::KernAmount(uint8_t c, uint8_t d) const
{
    // The first match wins, so a pair added twice keeps its earlier amount. At the end of a text
    // callers pass 0 as the second glyph.
    for (const KerningPair& pair : m_Kerning[c])
        if (pair.second == d)
            return pair.amount;
    return 0.0f;
}

void CTextureFont::SetGlyph(uint8_t glyph, const GlyphMetrics& metrics, const GlyphRect& rect)
{
    m_Metrics[glyph] = metrics;
    m_Rects[glyph] = rect;
}

void CTextureFont::AddKerningPair(uint8_t glyph, uint8_t second, float amount)
{
    m_Kerning[glyph].push_back({second, amount});
}

// Takes ownership of the material and frees the previous set. Variant 0 is the material itself
// with render mode 0, the others are copies that differ in their mode bits. Null leaves the font
// without materials.
void CTextureFont::MakeVariants(CMaterial* material)
{
    ReleaseMaterials();
    if (!material)
        return;
    material->m_MaterialFlags &= ~(kRenderModeMask | 1u);
    m_pMaterials[0] = material;
    for (uint32_t v = 1; v < uint32_t(kVariants); ++v)
    {
        auto* copy = new CMaterial();
        copy->CopyFrom(*material);
        // The index goes into the mode bits: variant 1 gets 0x00100000.
        copy->m_MaterialFlags = (copy->m_MaterialFlags & ~(kRenderModeMask | 1u)) | (v << 20);
        m_pMaterials[v] = copy;
    }
}

// May run more than once on the same materials: the flags come out the same, and a material that
// already has a device texture gets no second one.
void CTextureFont::Finalise()
{
    if (!m_pMaterials[0])
        return;
    // The performance overlay shows the fonts' textures under their own
    // memory context, whoever asked for the font.
    CMemoryContextScope memory(CPoolMemoryManager::kContextFont);
    CRenderContext* context = GetCurrentRenderContext();
    for (CMaterial* material : m_pMaterials)
    {
        if (!material)
            continue;
        material->m_MaterialFlags =
            (material->m_MaterialFlags & ~kFontMaterialClear) | kFontMaterialSet;
        material->SetBlendState(0x300, 0, 0, true);
        material->UpdateDerivedFlags();
        material->m_Bias = -0.8f;
        CTextureBitmap* bitmap = material->GetTextureBitmap();
        // Without a context or rasterizer the font still measures text and builds quads; only the
        // device texture is left out.
        if (bitmap && !material->GetDeviceTexture() && context && context->GetRasterizer())
            context->GetRasterizer()->CreateCustomTextureWithFormats(
                bitmap, {kFormatA4R4G4B4, kFormatA8R8G8B8}, bitmap->GetWidth(), bitmap->GetHeight(),
                1, false, true, false, false, true);
    }
}

// The order of the fields is the file format and must match ReadFrom: header, 256 glyph records
// each followed by its kerning pairs, then the material. A change here needs a new version number,
// as ReadFrom accepts only 0.
bool CTextureFont::WriteTo(CIOStream& stream)
{
    uint16_t version = 0;
    std::string face = m_FaceName;
    uint32_t charSet = uint32_t(m_CharSet);
    bool ok =
        SerializeUInt16(&version, stream, true) && SerializeZString(&face, stream, true) &&
        SerializeUInt32(&charSet, stream, true) && SerializeByteBlock(&m_bBold, 1, stream, true) &&
        SerializeByteBlock(&m_bItalic, 1, stream, true) &&
        SerializeInt32(&m_LineHeight, stream, true) && SerializeInt32(&m_NominalSize, stream, true);
    for (int i = 0; ok && i < 256; ++i)
    {
        GlyphRect& r = m_Rects[i];
        GlyphMetrics& m = m_Metrics[i];
        uint32_t count = uint32_t(m_Kerning[i].size());
        ok = SerializeInt32(&r.left, stream, true) && SerializeInt32(&r.top, stream, true) &&
             SerializeInt32(&r.right, stream, true) && SerializeInt32(&r.bottom, stream, true) &&
             SerializeInt32(&m.a, stream, true) && SerializeInt32(&m.b, stream, true) &&
             SerializeInt32(&m.c, stream, true) && SerializeUInt32(&count, stream, true);
        for (KerningPair& pair : m_Kerning[i])
        {
            // Pads the pair to 8 bytes, the size ReadFrom uses to check the pair count.
            uint16_t zero = 0;
            ok = ok && SerializeUInt16(&pair.second, stream, true) &&
                 SerializeUInt16(&zero, stream, true) && SerializeInt32(&pair.amount, stream, true);
        }
    }
    // A font without a material fails here, after the rest has gone to the stream, which is why
    // Save writes to memory first.
    return ok && m_pMaterials[0] && m_pMaterials[0]->WriteToStream(stream, false, false, nullptr);
}

bool CTextureFont::ReadFrom(CIOStream& stream)
{
    // Everything is read aside first: a refused file leaves the font as it was.
    uint16_t version = 0xFFFF;
    // The value starts as 0xFFFF so that a read which stores nothing cannot pass for version 0.
    if (!SerializeUInt16(&version, stream, false) || version != 0)
    {
        DebugPrintf("CTextureFont: version %u is not 0\n", unsigned(version));
        return false;
    }
    std::string face;
    for (;;)
    {
        char c = 0;
        if (!SerializeByteBlock(&c, 1, stream, false))
        {
            DebugPrintf("CTextureFont: the face name runs past the end\n");
            return false;
        }
        if (!c)
            break;
        face += c;
    }
    uint32_t charSet = 0;
    uint8_t bold = 0, italic = 0;
    float lineHeight = 0.0f, nominal = 0.0f;
    if (!SerializeUInt32(&charSet, stream, false) || !SerializeByteBlock(&bold, 1, stream, false) ||
        !SerializeByteBlock(&italic, 1, stream, false) ||
        !SerializeInt32(&lineHeight, stream, false) || !SerializeInt32(&nominal, stream, false))
    {
        DebugPrintf("CTextureFont: the header is cut short\n");
        return false;
    }
    auto rects = std::make_unique<GlyphRect[]>(256);
    auto metrics = std::make_unique<GlyphMetrics[]>(256);
    auto kerning = std::make_unique<std::vector<KerningPair>[]>(256);
    for (int i = 0; i < 256; ++i)
    {
        GlyphRect& r = rects[size_t(i)];
        GlyphMetrics& m = metrics[size_t(i)];
        uint32_t count = 0;
        if (!(SerializeInt32(&r.left, stream, false) && SerializeInt32(&r.top, stream, false) &&
              SerializeInt32(&r.right, stream, false) && SerializeInt32(&r.bottom, stream, false) &&
              SerializeInt32(&m.a, stream, false) && SerializeInt32(&m.b, stream, false) &&
              SerializeInt32(&m.c, stream, false) && SerializeUInt32(&count, stream, false)))
        {
            DebugPrintf("CTextureFont: glyph %d is cut short\n", i);
            return false;
        }
        // Checks the claimed count before looping over it. The product is taken in 64 bits, since
        // 0x20000000 pairs of 8 bytes would wrap to 0 in 32. A negative remainder skips the check
        // and leaves it to the reads below.
        const int64_t left = stream.RemainingBytes();
        if (left >= 0 && uint64_t(count) * 8u > uint64_t(left))
        {
            DebugPrintf("CTextureFont: glyph %d claims %u kerning pairs in %lld bytes\n", i,
                        unsigned(count), static_cast<long long>(left));
            return false;
        }
        for (uint32_t k = 0; k < count; ++k)
        {
            KerningPair pair{0, 0.0f};
            uint16_t zero = 0;
            if (!(SerializeUInt16(&pair.second, stream, false) &&
                  SerializeUInt16(&zero, stream, false) &&
                  SerializeInt32(&pair.amount, stream, false)))
            {
                DebugPrintf("CTextureFont: kerning of glyph %d is cut short\n", i);
                return false;
            }
            kerning[size_t(i)].push_back(pair);
        }
    }
    // The texture loads at full detail whatever the detail setting.
    const bool lowDetail = CRenderOptions::s_bLowDetail;
    // The option is global, so it is changed only around the material's read.
    CRenderOptions::s_bLowDetail = false;
    auto material = std::make_unique<CMaterial>();
    const bool materialRead = material->ReadFromStreamLocked(stream, true);
    // Restored before the result is tested, so a failed read does not leave the option changed.
    CRenderOptions::s_bLowDetail = lowDetail;
    if (!materialRead || !material->GetTextureBitmap())
    {
        DebugPrintf("CTextureFont: the texture does not read\n");
        return false;
    }
    material->GetTextureBitmap()->ClearFlags(kBitmapFontFlag);

    // Nothing below can refuse the file any more, so the font changes as a whole.
    m_FaceName = face;
    m_CharSet = int32_t(charSet);
    m_bBold = bold;
    m_bItalic = italic;
    m_LineHeight = lineHeight;
    m_NominalSize = nominal;
    for (int i = 0; i < 256; ++i)
    {
        m_Rects[i] = rects[size_t(i)];
        m_Metrics[i] = metrics[size_t(i)];
        m_Kerning[i] = std::move(kerning[size_t(i)]);
    }
    // Ownership passes from the unique_ptr to the font.
    MakeVariants(material.release());
    return true;
}

bool CTextureFont::Load(const char* path)
{
    CMemoryContextScope memory(CPoolMemoryManager::kContextFont);
    bool ok = false;
    if (path && *path)
    {
        CFileIOStream stream;
        stream.OpenFile(path, false);
        if (stream.IsOpen())
        {
            ok = ReadFrom(stream);
            stream.CloseFile();
        }
        // Set only on success: Build still needs the original path after a failed load to derive
        // the cache path.
        if (ok)
            m_FilePath = path;
    }
    // Runs after a failed load too, where it acts on the materials the font had before, if there
    // are any.
    Finalise();
    return ok;
}

bool CTextureFont::Save(const char* path)
{
    if (!path || !*path)
        return false;
    // The whole font is put together in memory, so a failure in WriteTo does not touch a file
    // already at the path.
    CMemoryIOStream stream;
    if (!WriteTo(stream))
    {
        DebugPrintf("CTextureFont: %s could not be written\n", path);
        return false;
    }
    // Everything up to and including the last slash; a bare file name gives an empty string and no
    // folder is made.
    const std::string folder(path, std::strrchr(path, '/') ? std::strrchr(path, '/') + 1 : path);
    if (!folder.empty())
        CreateDirectoryPath(folder.c_str());
    return SaveFile(path, stream.GetMemory(), uint32_t(stream.GetSize()));
}

bool CTextureFont::SaveAs(const std::string& path)
{
    if (!path.empty() && Save(path.c_str()))
    {
        // The path may be m_FilePath itself, as when BuildInto calls. Assigning it to itself
        // changes nothing, and on failure the message is printed before the member is cleared.
        m_FilePath = path;
        return true;
    }
    DebugPrintf("CTextureFont: %s could not be saved\n",
                path.empty() ? m_FilePath.c_str() : path.c_str());
    m_FilePath.clear();
    return false;
}

// Draws the face at the largest size the search finds to fit the texture, then replaces metrics,
// kerning and materials. It reads m_FaceName, m_bBold and m_bItalic, so GenerateFace sets those
// first. A face that does not open leaves the glyphs and materials untouched.
bool CTextureFont::Generate(const uint8_t* table, uint32_t width, uint32_t height)
{
    std::unique_ptr<platform::CFontFace> face =
        platform::CFontFace::Open(m_FaceName.c_str(), m_bBold != 0, m_bItalic != 0, kFontFolder);
    if (!face)
        return false;
    GlyphMetrics pixels[256];
    // Sizes are in plane pixels, so 288 stands for 72 texels.
    int size = 288;
    bool doubling = true;
    bool first = true;
    for (;;)
    {
        int result = 2;
        if (face->SetPixelSize(size))
        {
            FillPixelMetrics(*face, table, pixels);
            result = PackGlyphs(*face, width, height, true, table, pixels, m_Rects, nullptr);
        }
        // The search doubles while the glyphs fit, then steps down by one from the first size that
        // does not. If 288 and 576 fit and 1152 does not, it tries 1151, 1150 and so on and stops
        // at the first that fits. If 288 itself is too large, it goes down from 287.
        if (first)
        {
            first = false;
            if (result == 0)
            {
                size *= 2;
                continue;
            }
            doubling = false;
            size -= 1;
            continue;
        }
        if (doubling)
        {
            if (result == 0)
            {
                size *= 2;
                continue;
            }
            doubling = false;
            size -= 1;
            continue;
        }
        // Only "does not fit" goes on shrinking; a face failure ends the search, and the size
        // never drops below 1.
        if (result == 1 && size > 1)
        {
            size -= 1;
            continue;
        }
        break;
    }
    DebugPrintf("Font Size: %d\n", size);
    face->SetPixelSize(size);
    FillPixelMetrics(*face, table, pixels);
    const uint32_t W = 4 * width, H = 4 * height;
    std::vector<uint8_t> plane(size_t(W) * H, 0);
    // The same sizes and metrics as the measuring run, now filling m_Rects and the plane.
    PackGlyphs(*face, width, height, false, table, pixels, m_Rects, plane.data());

    // Each 4 x 4 block of coverage becomes one white texel of that alpha.
    std::vector<uint32_t> image(size_t(width) * height);
    for (uint32_t ty = 0; ty < height; ++ty)
        for (uint32_t tx = 0; tx < width; ++tx)
        {
            // At most 16 * 255 = 4080, and (4080 + 7) / 16 = 255, so the sum stays within the
            // alpha byte. Eight covered pixels of sixteen give 127.
            uint32_t sum = 0;
            for (uint32_t dy = 0; dy < 4; ++dy)
                for (uint32_t dx = 0; dx < 4; ++dx)
                    sum += plane[size_t(ty * 4 + dy) * W + tx * 4 + dx];
            image[size_t(ty) * width + tx] = ((sum + 7) / 16) << 24 | 0xFFFFFFu;
        }
    auto material = std::make_unique<CMaterial>();
    material->InitFromPixels(image.data(), 4, width, height, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u,
                             width == height ? 275u : 274u, m_FaceName.c_str());
    if (CTextureBitmap* bitmap = material->GetTextureBitmap())
    {
        if (bitmap->GetLevelCount() > 3)
            bitmap->TruncateLevels(3);
        bitmap->SetFlags(kBitmapFontFlag);
    }
    material->SetBlendState(0x300, 0, 0, true);
    material->m_MaterialFlags =
        (material->m_MaterialFlags & ~kFontMaterialClear) | kFontMaterialSet;
    material->UpdateDerivedFlags();

    const int tmHeight = face->GetHeight();
    // Back from plane pixels to texels: size 288 gives a nominal size of 72.
    m_NominalSize = float(size) * 0.25f;
    m_LineHeight = tmHeight > 0 ? float(tmHeight) * 0.25f : m_NominalSize;
    // Metrics and kerning are divided by the face's height, so a line is 1 high: 100 pixels of ink
    // in a face 200 high become 0.5. The fallback of 1 avoids a division by zero.
    const float unit = tmHeight > 0 ? float(tmHeight) : 1.0f;
    for (int i = 0; i < 256; ++i)
        m_Metrics[i] = {pixels[i].a / unit, pixels[i].b / unit, pixels[i].c / unit};
    for (auto& list : m_Kerning)
        list.clear();
    // The face names pairs by code, the font by slot. Several slots may map to one code, so every
    // matching pair of slots gets the amount.
    for (const platform::KerningPair& pair : face->GetKerningPairs())
        for (int i = 0; i < 256; ++i)
            if (table[i] == pair.first)
                for (int j = 0; j < 256; ++j)
                    if (table[j] == pair.second)
                        m_Kerning[i].push_back({uint16_t(j), float(pair.amount) / unit});
    MakeVariants(material.release());
    return true;
}

// Tries the data folder, then the user's cache, and generates only when neither loads; force skips
// both lookups. Nothing is returned: after a failure in GenerateFace m_FilePath is empty.
void CTextureFont::Build(int32_t charSet, const char* face, bool bold, bool italic, bool force,
                         const uint8_t* codeTable, uint32_t width, uint32_t height)
{
    m_FilePath = MakeFontPath(charSet, face, bold, italic);
    if (!force)
    {
        if (FileExists(m_FilePath.c_str()) && Load(m_FilePath.c_str()))
            return;
        const std::string cached = UserCachePath(m_FilePath);
        if (!cached.empty() && FileExists(cached.c_str()) && Load(cached.c_str()))
            return;
    }
    // The game's data folder is not the game's to write: a font made in play
    // is kept in the user's cache.
    if (!GenerateFace(charSet, face, bold, italic, codeTable, width, height))
        return;
    // When saving fails m_FilePath is cleared, but the generated font stays in memory and is
    // finalised for use.
    SaveAs(UserCachePath(m_FilePath));
    Finalise();
}

// Generates without looking for an existing file. False can also mean that the font was made but
// not saved; it is finalised in that case too.
bool CTextureFont::BuildInto(const char* path, int32_t charSet, const char* face, bool bold,
                             bool italic, const uint8_t* codeTable, uint32_t width, uint32_t height)
{
    m_FilePath = path ? path : "";
    if (!GenerateFace(charSet, face, bold, italic, codeTable, width, height))
        return false;
    const bool saved = SaveAs(m_FilePath);
    Finalise();
    return saved;
}

bool CTextureFont::GenerateFace(int32_t charSet, const char* face, bool bold, bool italic,
                                const uint8_t* codeTable, uint32_t width, uint32_t height)
{
    m_FaceName = IsSafeFaceName(face) ? face : "default";
    m_bBold = bold ? 1 : 0;
    m_bItalic = italic ? 1 : 0;
    // A custom table is recorded as character set 0xffff in the font, while the file name in Build
    // still uses the charSet passed in.
    m_CharSet = codeTable ? 0xffff : charSet;
    const uint8_t* table = codeTable ? codeTable : IdentityTable();
    if (Generate(table, width, height))
        return true;
    DebugPrintf("CTextureFont: %s could not be generated\n", m_FaceName.c_str());
    m_FilePath.clear();
    return false;
}

// A glyph's right bearing and kerning wait in pending until the next glyph, so the last one's are
// left out unless lastBearing asks for them. Blanks gather in run and count only once ink follows,
// or when trailingBlanks is set. With a = 0, b = 0.5, c = 0.1 for a letter and b = 0.25 for a
// blank without bearings or kerning, the letter and a blank measure 0.85 with trailing blanks and
// 0.5 without. A negative maxChars means the whole text.
float CTextureFont::GetWidth(const char* text, int maxChars, bool trailingBlanks,
                             bool lastBearing) const
{
    if (!text)
        return 0.0f;
    float pending = 0.0f, sum = 0.0f, run = 0.0f;
    for (int i = 0; text[i] && (maxChars < 0 || i < maxChars); ++i)
    {
        // Through uint8_t, because a signed char above 127 would index the tables with a negative
        // number.
        const uint8_t c = uint8_t(text[i]);
        const uint8_t d = uint8_t(text[i + 1]);
        float advance = pending + m_Metrics[c].a + m_Metrics[c].b;
        pending = m_Metrics[c].c + KernAmount(c, d);
        if (lastBearing)
        {
            advance += pending;
            pending = 0.0f;
        }
        if (c <= 32)
            run += advance;
        else
        {
            sum += run + advance;
            run = 0.0f;
        }
    }
    return trailingBlanks ? sum + run : sum;
}

// Walks the text until its width reaches x. sum is the right edge of the last counted character h,
// m the edge before it, l the counted character before h, and s the start of the current word. An
// x beyond the text gives the index after the last counted character.
int CTextureFont::GetIndexAtX(const char* text, float x, bool stopAtFirst, bool blanksCount,
                              bool wordMode, bool addBearing, bool newlineStops) const
{
    if (!text)
        return 0;
    float sum = 0.0f, m = 0.0f, pending = 0.0f, run = 0.0f;
    int h = -1, l = -1, s = 0;
    bool previousBlank = true;
    for (int i = 0; text[i]; ++i)
    {
        const uint8_t c = uint8_t(text[i]);
        const uint8_t d = uint8_t(text[i + 1]);
        // After a run of blanks s rests on the first character of the next word; previousBlank
        // starts true so the text's start counts as a word start.
        if (previousBlank)
            s = i;
        float advance = pending + m_Metrics[c].a + m_Metrics[c].b;
        pending = m_Metrics[c].c + KernAmount(c, d);
        if (addBearing)
        {
            advance += pending;
            pending = 0.0f;
        }
        if (c > 32 || blanksCount)
        {
            m = sum;
            l = h;
            h = i;
            sum += run + advance;
            run = 0.0f;
        }
        else
            run += advance;
        previousBlank = c <= 32;
        // With stopAtFirst a break at 0 is not accepted: if the first word is already too wide,
        // the walk goes on until another word starts, so a caller splitting lines there always
        // moves forward.
        bool stop = x <= sum && (!stopAtFirst || s > 0);
        // A newline ends the walk whatever the width, and the next word starts after it.
        if (!stop && newlineStops && c == '\n')
        {
            s = i + 1;
            stop = true;
        }
        if (stop)
        {
            if (stopAtFirst)
                return s;
            // Index of the character x falls in, or of the first uncounted blank before it.
            if (wordMode)
                return l + 1;
            // The nearer edge wins, a tie going right. With two letters 0.5 wide, x = 0.6 lies
            // nearer to 0.5 and gives 1, x = 0.9 gives 2.
            return std::fabs(m - x) < std::fabs(sum - x) ? l + 1 : h + 1;
        }
    }
    return h + 1;
}

// Writes four vertices per visible glyph, at most maxQuads glyphs, and returns the number of
// glyphs. With nodes, each quad is centred on its own node, which carries the glyph's place in the
// line, so an animation turns or scales the glyph about its middle; nodes needs one entry per
// quad.
int CTextureFont::BuildQuads(const char* text, float* widthOut, const ClipRect* clip, int maxQuads,
                             CQuadVertex* quads, CTextXFormNode* nodes) const
{
    float tw = 512.0f, th = 512.0f;
    if (m_pMaterials[0] && m_pMaterials[0]->GetTextureBitmap())
    {
        tw = float(m_pMaterials[0]->GetTextureBitmap()->GetWidth());
        th = float(m_pMaterials[0]->GetTextureBitmap()->GetHeight());
    }
    // One unit of 1/th is added above and below as a border. With nodes the range is centred on 0,
    // because the node itself sits at -0.5.
    const float unclippedTop = nodes ? 0.5f + 1.0f / th : 1.0f / th;
    const float unclippedBottom = nodes ? -0.5f - 1.0f / th : -(1.0f + 1.0f / th);
    const float d = 1.0f + 2.0f / th;
    float top = unclippedTop, bottom = unclippedBottom;
    if (clip)
    {
        if (clip->top < 0.0f)
            top = clip->top + (nodes ? 0.5f : 0.0f);
        if (clip->bottom > -1.0f)
            bottom = clip->bottom + (nodes ? 0.5f : 0.0f);
    }
    int count = 0;
    int n = maxQuads;
    float cursor = 0.0f, pending = 0.0f;
    for (int i = 0; text && text[i]; ++i)
    {
        const uint8_t c = uint8_t(text[i]);
        const GlyphMetrics& gm = m_Metrics[c];
        const GlyphRect& r = m_Rects[c];
        const float g = cursor + pending + gm.a;
        // A glyph without overlap gives no quad but still moves the cursor below, so the glyphs
        // after it keep their places.
        const bool culled = n <= 0 || (clip && (clip->right <= g || clip->left >= g + gm.b));
        if (r.right != 0.0f && !culled)
        {
            // Cuts the texture in the same proportion as the quad: a clip bottom of -0.5 lands
            // exactly halfway down the glyph's rectangle, with or without nodes.
            const float vTop = r.top + (r.bottom - r.top) * (unclippedTop - top) / d;
            const float vBottom = r.top + (r.bottom - r.top) * (unclippedTop - bottom) / d;
            float offset = 0.0f;
            float left = g - 1.0f / tw, right = g + gm.b + 1.0f / tw;
            if (nodes)
            {
                CXForm placement;
                placement.SetIdentity();
                placement.position = {0.0f, g + gm.b / 2.0f, -0.5f};
                nodes[count].SetLocalMatrix(placement);
                offset = g + gm.b / 2.0f;
                left = -(gm.b / 2.0f + 1.0f / tw);
                right = gm.b / 2.0f + 1.0f / tw;
            }
            const float fullLeft = left, fullRight = right;
            float uLeft = r.left, uRight = r.right;
            if (clip)
            {
                // The clip rectangle is in line units; subtracting the glyph's centre brings it
                // into the node's space, where left and right are.
                const float clipLeft = clip->left - offset, clipRight = clip->right - offset;
                if (clipLeft > left && clipLeft < right)
                    left = clipLeft;
                if (clipRight < right && clipRight > left)
                    right = clipRight;
                const float span = fullRight - fullLeft;
                // Uses the unclipped edges: cutting a quarter off the left moves uLeft a quarter
                // of the way to r.right.
                uLeft = r.left + (r.right - r.left) * (left - fullLeft) / span;
                uRight = r.left + (r.right - r.left) * (right - fullLeft) / span;
            }
            CQuadVertex* q = quads + size_t(count) * 4;
            // Top left, top right, bottom right, bottom left, in the line's plane at x = 0.
            q[0] = {0.0f, left, top, 0xFFFFFFFFu, uLeft, vTop, 0.0f, 0.0f};
            q[1] = {0.0f, right, top, 0xFFFFFFFFu, uRight, vTop, 0.0f, 0.0f};
            q[2] = {0.0f, right, bottom, 0xFFFFFFFFu, uRight, vBottom, 0.0f, 0.0f};
            q[3] = {0.0f, left, bottom, 0xFFFFFFFFu, uLeft, vBottom, 0.0f, 0.0f};
            --n;
            ++count;
        }
        cursor = g + gm.b;
        pending = gm.c + KernAmount(c, uint8_t(text[i + 1]));
    }
    // The last glyph's right bearing is not included, while trailing blanks are.
    if (widthOut)
        *widthOut = cursor;
    return count;
}

// Returns an array the caller must free with delete[], or null when nothing is visible. The node
// array returned through nodesOut belongs to the caller as well.
CQuadVertex* CTextureFont::BuildQuadsAlloc(const char* text, float* widthOut, uint32_t* countOut,
                                           const ClipRect* clip, CTextXFormNode** nodesOut) const
{
    // On entry *nodesOut must be null or an array from an earlier call; it is freed even when the
    // new text gives no quads.
    if (nodesOut)
    {
        delete[] * nodesOut;
        *nodesOut = nullptr;
    }
    if (countOut)
        *countOut = 0;
    // The line spans 0 down to -1, so such a clip shows none of it. The width is not written on
    // this path.
    if (!text || (clip && (clip->top <= -1.0f || clip->bottom >= 0.0f)))
        return nullptr;
    uint32_t count = 0;
    float cursor = 0.0f, pending = 0.0f;
    // Counts with the same cursor steps and culling as BuildQuads. The two must stay alike, or the
    // arrays sized here would not match the glyphs built.
    for (int i = 0; text[i]; ++i)
    {
        const uint8_t c = uint8_t(text[i]);
        const float g = cursor + pending + m_Metrics[c].a;
        const bool culled = clip && (clip->right <= g || clip->left >= g + m_Metrics[c].b);
        if (m_Rects[c].right != 0.0f && !culled)
            ++count;
        cursor = g + m_Metrics[c].b;
        pending = m_Metrics[c].c + KernAmount(c, uint8_t(text[i + 1]));
    }
    if (!count)
    {
        // These flags give the same width BuildQuads reports: trailing blanks in, last bearing
        // out.
        if (widthOut)
            *widthOut = GetWidth(text, -1, true, false);
        return nullptr;
    }
    auto* quads = new CQuadVertex[size_t(count) * 4];
    CTextXFormNode* nodes = nodesOut ? new CTextXFormNode[count] : nullptr;
    const int built = BuildQuads(text, widthOut, clip, int(count), quads, nodes);
    if (countOut)
        *countOut = uint32_t(built);
    if (nodesOut)
        *nodesOut = nodes;
    return quads;
}
