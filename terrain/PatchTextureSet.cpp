/*
 * Reads one terrain texture set from an ini file, packs its ground textures and blend masks into
 * atlases, and turns layer codes into textured quads. ReadSection fills the weighted lists, the
 * two atlas builders replace each entry's rectangle with its place in the atlas, and
 * PointEntriesAtAtlases then swaps the entries' source textures for the atlases, so it has to run
 * after both builders. Drawing goes through CPatchLayerWriter, which prepares lookup rows from the
 * finished lists and emits four vertices for each visible quarter of a square. Choices of mask,
 * turn and ground texture come from a caller's seed, so the order and number of random steps
 * decide how a square looks.
 */
#include "terrain/PatchTextureSet.h"

#include "assets/ContactMaterials.h"
#include "assets/SourceDataSet.h"
#include "core/IniReader.h"
#include "core/PropertyText.h"
#include "core/Settings.h"
#include "core/math/SeededRandom.h"
#include "mesh/Material.h"
#include "mesh/TextureAtlas.h"
#include "mesh/TextureBitmap.h"
#include "platform/DebugPrint.h"
#include "platform/gfx/GfxTypes.h"
#include "render/RasterizerInterface.h"
#include "terrain/GroundBlend.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// What the ini reader answers for a key the set's own section lacks.
constexpr const char* kMissing = "*J*U*N*K*";
constexpr int kValueSize = 1024;

uint32_t Format(platform::GfxFormat f)
{
    return uint32_t(f);
}

// Without render options the answer is 1.0, which lies in the high-detail band (above 0.75) used
// throughout.
float TextureDetail()
{
    const CRenderOptions* options = CSettings::GetRenderOptions();
    return options ? options->m_DetailScalar : 1.0f;
}

// Can still be null when neither data set exists; ReadEntries then adds nothing.
CSourceDataSet* DataSet()
{
    CSourceDataSet* dataSet = GetWorldDataSet();
    return dataSet ? dataSet : CSourceDataSet::GetDefault();
}

// A key of one set: its own section first, then "Default".
class CSetKeys
{
public:
    // Keeps only the two pointers, so both strings must outlive this object.
    CSetKeys(const char* path, const char* section) : m_Path(path), m_Section(section) {}

    std::string Get(const char* key, const char* defaultValue) const
    {
        char value[kValueSize];
        // The marker tells a missing key from a present one: whatever else comes back, even empty
        // text, counts as the section's own value and "Default" is not consulted.
        GetIniString(m_Section, key, kMissing, value, kValueSize, m_Path);
        if (std::strcmp(value, kMissing) != 0)
            return value;
        GetIniString("Default", key, defaultValue, value, kValueSize, m_Path);
        return value;
    }
    bool GetFlag(const char* key, const char* defaultValue) const
    {
        // Text that doesn't start with a number reads as 0 and so as false; "1" and "-1" are both
        // true.
        return std::atoi(Get(key, defaultValue).c_str()) != 0;
    }
    // A count; anything below 0 counts as none.
    uint32_t GetCount(const char* key) const
    {
        const long n = std::strtol(Get(key, "0").c_str(), nullptr, 10);
        // The upper clamp matters where long has 64 bits: a larger value would otherwise be cut to
        // its low 32 bits by the cast.
        return n > 0 ? uint32_t(std::min<long>(n, 0x7FFFFFFF)) : 0;
    }

private:
    const char* m_Path;
    const char* m_Section;
};

std::string Numbered(const char* stem, uint32_t n)
{
    char key[64];
    // The number gets at least two digits: stem "EdgeBlend" with 3 gives "EdgeBlend03", with 12
    // "EdgeBlend12".
    std::snprintf(key, sizeof(key), "%s%.2u", stem, n);
    return key;
}

// Entries 1..count of a list; only the textures the data set finds count.
void ReadEntries(const CSetKeys& keys, const char* nameStem, const char* weightStem, uint32_t count,
                 std::vector<CPatchTextureEntry>& out)
{
    CSourceDataSet* dataSet = DataSet();
    for (uint32_t i = 1; i <= count; ++i)
    {
        // A gap in the numbering is skipped and doesn't end the list, so entries 1 and 3 are both
        // read when 2 is absent.
        const std::string name = keys.Get(Numbered(nameStem, i).c_str(), "");
        if (name.empty() || !dataSet)
            continue;
        // The cast also turns away an object that has the right name but isn't a material.
        auto* texture = dynamic_cast<CMaterial*>(dataSet->GetObjectByName(name.c_str()));
        if (!texture)
            continue;
        CPatchTextureEntry entry;
        // The weight is looked up by the number in the file, not by the position in the list, so
        // skipped entries don't shift the weights of later ones.
        entry.m_Weight =
            std::strtof(keys.Get(Numbered(weightStem, i).c_str(), "1.0").c_str(), nullptr);
        // strtof accepts "inf" and "nan", and one such weight would spoil the sum for the whole
        // list.
        if (!std::isfinite(entry.m_Weight))
            entry.m_Weight = 0.0f;
        entry.m_Texture = texture;
        out.push_back(entry);
    }
}

// Each weight becomes its share of the list's sum plus those before it.
void Normalise(std::vector<CPatchTextureEntry>& list)
{
    // Weights 1, 1, 2 become 0.25, 0.5, 1.0, so a draw of 0.4 lands on the second entry. Expects
    // raw weights: run again over its own output it would add up running totals.
    float sum = 0.0f;
    for (const CPatchTextureEntry& e : list)
        sum += e.m_Weight;
    // A zero sum can't be divided by, and finite weights can still add up to infinity; the list
    // then keeps its raw weights.
    if (sum == 0.0f || !std::isfinite(sum))
        return;
    float running = 0.0f;
    for (CPatchTextureEntry& e : list)
    {
        running += e.m_Weight;
        e.m_Weight = running / sum;
    }
}

// The folder of the entry's source file: its asset's first reference name
// up to and including the last slash or backslash.
std::string FolderOf(const CPatchTextureEntry& entry)
{
    if (!entry.m_Texture || entry.m_Texture->GetNames().empty() || !entry.m_Texture->GetNames()[0])
        return "";
    const std::string name = entry.m_Texture->GetNames()[0];
    // "art/ground/a.tga" gives "art/ground/". A name without a separator gives an empty folder,
    // and the packed file's name then starts with no path.
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? "" : name.substr(0, slash + 1);
}

// The set's name as part of a file name: separators become '_', so a name
// from the file cannot reach outside the texture folder.
std::string SafeFileNamePart(const std::string& name)
{
    std::string safe = name;
    for (char& c : safe)
        if (c == '/' || c == '\\')
            c = '_';
    return safe;
}

void CreateDeviceTexture(CRasterizerInterface* rasterizer, CMaterial* atlas,
                         std::vector<uint32_t> formats)
{
    // Without a rasterizer or a bitmap this does nothing, so an atlas can be packed with no device
    // at hand.
    CTextureBitmap* bitmap = atlas->GetTextureBitmap();
    if (!rasterizer || !bitmap)
        return;
    rasterizer->CreateCustomTextureWithFormats(bitmap, std::move(formats), bitmap->GetWidth(),
                                               bitmap->GetHeight(), 1, false, false, false, false,
                                               true);
}

// The 3 x 3 points of each quarter's corners NW, NE, SE, SW (quarters NW,
// NE, SW, SE).
constexpr uint8_t kQuarterCorners[4][4] = {{0, 1, 4, 3}, {1, 2, 5, 4}, {3, 4, 7, 6}, {4, 5, 8, 7}};

using Float4 = float __attribute__((vector_size(16)));

Float4 Load4(const float* values)
{
    Float4 v;
    // Copying the bytes lets the source have any alignment, which a direct load through a Float4
    // pointer would not.
    std::memcpy(&v, values, sizeof(v));
    return v;
}

// A quarter's ground coordinates as fractions of the texture, corners NW
// and NE in one row (u, v, u, v) and SE and SW in the other.
struct GroundRows
{
    alignas(16) float m_First[4];
    alignas(16) float m_Second[4];
};

struct GroundTables
{
    // A quarter's own whole texture given `steps` quarter turns: each turn
    // gives every corner the coordinates the corner before it had.
    GroundRows m_Own[4]; // [steps]
    // One texture over the whole square, turned `steps` quarter turns: the
    // quarter takes the half-size block of the quarter the turn hands on
    // to it (NW -> NE -> SE -> SW -> NW), then turns it as its own texture.
    GroundRows m_Square[4][4]; // [steps][quarter]
};

// Runs at compile time and fills both tables in one pass; k is the corner in the order NW, NE, SE,
// SW.
constexpr GroundTables MakeGroundTables()
{
    GroundTables t{};
    constexpr float kOwnU[4] = {0.0f, 1.0f, 1.0f, 0.0f}, kOwnV[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    constexpr int kColumn[4] = {0, 1, 0, 1}, kRow[4] = {0, 0, 1, 1};
    // Place going clockwise from the north-west, and its inverse (the same
    // permutation).
    constexpr int kClockwise[4] = {0, 1, 3, 2};
    for (uint32_t steps = 0; steps < 4; ++steps)
        for (uint32_t k = 0; k < 4; ++k)
        {
            // The unsigned subtraction wraps and the mask brings it back to 0..3: with one turn,
            // corner NW (0) gives 3, so it takes what SW had.
            const uint32_t from = (k - steps) & 3;
            float* own = k < 2 ? t.m_Own[steps].m_First : t.m_Own[steps].m_Second;
            // Corners 0 and 1 go in the first row and 2 and 3 in the second, each at float 0 or 2
            // of its row; SW (3) thus fills floats 2 and 3 of the second.
            own[2 * (k & 1)] = kOwnU[from];
            own[2 * (k & 1) + 1] = kOwnV[from];
            for (int q = 0; q < 4; ++q)
            {
                // Quarters are numbered by rows but turn clockwise, hence the lookup on the way in
                // and out. One turn for NW: place 0 becomes 3, which is quarter 2, so NW shows the
                // SW block.
                const int block = kClockwise[(uint32_t(kClockwise[q]) - steps) & 3];
                const float c = float(kColumn[block]), r = float(kRow[block]);
                float* square =
                    k < 2 ? t.m_Square[steps][q].m_First : t.m_Square[steps][q].m_Second;
                // Corners NE and SE sit on the block's east edge, SE and SW on its south edge.
                // Unturned, quarter SE spans 0.5 to 1 both ways. Here v grows southwards, whereas
                // kOwnV gives the north corners 1.
                square[2 * (k & 1)] = from == 1 || from == 2 ? (c + 1) * 0.5f : c * 0.5f;
                square[2 * (k & 1) + 1] = from >= 2 ? (r + 1) * 0.5f : r * 0.5f;
            }
        }
    return t;
}

constexpr GroundTables kGroundTables = MakeGroundTables();

// A mask rectangle (U0, V0, U1, V1) turned `steps` quarter turns, as the
// mask coordinates of corners NW and NE (u, v, u, v) and of SE and SW.
// Unturned, NW takes (U0, V1), NE (U1, V1), SE (U1, V0) and SW (U0, V0);
// each turn gives every corner the coordinates the corner before it had.
void TurnedMask(Float4 rect, uint32_t steps, Float4& first, Float4& second)
{
    // The shuffle indices pick lanes of the rectangle: 0 is U0, 1 V0, 2 U1, 3 V1. For one turn 0,
    // 1, 0, 3 gives NW (U0, V0), which SW had, and NE (U0, V1), which NW had.
    switch (steps & 3)
    {
    case 0:
        first = __builtin_shufflevector(rect, rect, 0, 3, 2, 3);
        second = __builtin_shufflevector(rect, rect, 2, 1, 0, 1);
        break;
    case 1:
        first = __builtin_shufflevector(rect, rect, 0, 1, 0, 3);
        second = __builtin_shufflevector(rect, rect, 2, 3, 2, 1);
        break;
    case 2:
        first = __builtin_shufflevector(rect, rect, 2, 1, 0, 1);
        second = __builtin_shufflevector(rect, rect, 0, 3, 2, 3);
        break;
    default:
        first = __builtin_shufflevector(rect, rect, 2, 3, 2, 1);
        second = __builtin_shufflevector(rect, rect, 0, 1, 0, 3);
        break;
    }
}

// An entry's rectangle as (U0, V0, U1, V1).
Float4 EntryRect(const CPatchTextureEntry& e)
{
    // Load4 reads four floats in a row from m_U0, so the rectangle's fields must stay together in
    // the order U0, V0, U1, V1; the check catches a moved last field.
    static_assert(offsetof(CPatchTextureEntry, m_V1) == offsetof(CPatchTextureEntry, m_U0) + 12);
    return Load4(&e.m_U0);
}

// The mask list of each kind that draws (Full to DoubleInvCorner).
constexpr std::vector<CPatchTextureEntry> CPatchTextureSet::*kMaskLists[6] = {
    &CPatchTextureSet::m_FullMasks,          &CPatchTextureSet::m_CornerBlends,
    &CPatchTextureSet::m_InvCornerBlends,    &CPatchTextureSet::m_EdgeBlends,
    &CPatchTextureSet::m_DoubleCornerBlends, &CPatchTextureSet::m_DoubleInvCornerBlends};

inline const CPatchTextureEntry* PickEntry(const std::vector<CPatchTextureEntry>& list,
                                           uint32_t& seed)
{
    // An empty list leaves the seed as it was, so it has no effect on later draws.
    if (list.empty())
        return nullptr;
    // A single entry is taken whatever the step gives.
    if (list.size() == 1)
    {
        SeededRandStep(seed);
        return &list.front();
    }
    // The weights are running shares after Normalise, so the first one that reaches the draw owns
    // the interval the draw fell in.
    const float u = SeededRandFraction(seed);
    for (const CPatchTextureEntry& e : list)
        if (e.m_Weight >= u)
            return &e;
    // Reached when no weight is as large as the draw, for example in a list whose weights are all
    // 0, which Normalise leaves alone.
    return &list.back();
}

// PickEntry over `size` entries from `begin`.
inline const CPatchTextureEntry* PickFrom(const CPatchTextureEntry* begin, uint32_t size,
                                          uint32_t& seed)
{
    // Follows PickEntry step for step. The two must stay alike, or a layer would be drawn with
    // other masks than ChooseQuarterMasks reports for the same seed.
    if (size == 0)
        return nullptr;
    // A single entry is taken whatever the step gives.
    if (size == 1)
    {
        SeededRandStep(seed);
        return begin;
    }
    const float u = SeededRandFraction(seed);
    for (const CPatchTextureEntry* e = begin; e != begin + size; ++e)
        if (e->m_Weight >= u)
            return e;
    return begin + size - 1;
}

// ChooseQuarterMasks, answering which quarters (bit 0 NW .. bit 3 SE) have
// a mask.
[[gnu::always_inline]] inline uint32_t ChooseMasks(const CPatchTextureSet& set, uint32_t code,
                                                   uint32_t& seed,
                                                   const CPatchTextureEntry* masks[4],
                                                   uint32_t turns[4])
{
    // The code holds one byte per quarter, NW in the highest. Its low four bits are the kind and
    // bits 4 and 5 the quarter turns: 0x0F130F0F draws only NE, with kind 3 (an edge blend) turned
    // once.
    uint32_t withMask = 0;
    for (int q = 0; q < 4; ++q)
    {
        const uint32_t layer = (code >> (24 - 8 * q)) & 0xFF;
        masks[q] = nullptr;
        // Turns stay in their bit positions, 0x00 to 0x30; shift right by 4 for the number of
        // turns.
        turns[q] = layer & 0x30;
        // Bit 3 set (kinds 8 and up, and 6 and 7) draws nothing.
        const uint32_t kind = layer & 0x0F;
        if (kind > ground_blend::kDoubleInvCorner)
            continue;
        masks[q] = PickEntry(set.*kMaskLists[kind], seed);
        // A full mask ignores the turn in the code and draws one at random. With no full mask the
        // turn is marked 255 and the seed doesn't move.
        if (kind == ground_blend::kFull)
            turns[q] = masks[q] ? SeededRandStep(seed) & 0x30 : 255;
        withMask |= uint32_t(masks[q] != nullptr) << q;
    }
    return withMask;
}
} // namespace

// Gives code outside this file the same weighted pick; the caller's seed moves on unless the list
// is empty, and an empty list answers null.
const CPatchTextureEntry* PickTextureEntry(const std::vector<CPatchTextureEntry>& list,
                                           uint32_t& seed)
{
    return PickEntry(list, seed);
}

CPatchTextureSet::CPatchTextureSet()
{
    BuildGroundBlendTable();
}

CPatchTextureSet::~CPatchTextureSet()
{
    // The pass materials are copies made by PreparePassMaterials and belong to this set. An atlas
    // is deleted only if this set's own packing created it; a lone ground texture or a shared
    // blend atlas is left to its owner.
    delete m_PassGroundMaterial;
    delete m_PassBlendMaterial;
    if (m_OwnsGroundAtlas)
        delete m_GroundAtlas;
    if (m_OwnsBlendAtlas)
        delete m_BlendAtlas;
}

void CPatchTextureSet::ReadSection(const char* path, const char* section, uint32_t index)
{
    const CSetKeys keys(path, section);
    m_Index = index;

    const std::string material = keys.Get("MaterialType", "");
    // A set without a material type gets index 0 without a lookup.
    m_MaterialIndex = material.empty() ? 0 : FindContactMaterial(material.c_str());
    // The material type serves as the name unless a "Name" key is found in either section.
    m_Name = material;
    const std::string name = keys.Get("Name", kMissing);
    if (name != kMissing)
        m_Name = name;

    m_RotateGroundTextures = keys.GetFlag("RotateGroundTextures", "0");
    m_UseSpecificMapping = keys.GetFlag("UseSpecificMapping", "0");
    m_FourTexturesPerPatch = keys.GetFlag("FourTexturesPerPatch", "0");
    m_IsWalkable = keys.GetFlag("IsWalkable", "1");
    m_IsBuildable = keys.GetFlag("IsBuildable", "1");
    m_UserData = keys.Get("UserData", "NILL");
    const std::string mapColor = keys.Get("MapColor", kMissing);
    if (mapColor != kMissing)
    {
        // The value is put back behind its key because the text handed to the parser has the form
        // "key=value".
        const CVector3 rgb = ReadPropertyVector3(("MapColor=" + mapColor).c_str(), "MapColor");
        // Whole channel values, so that the colour matches ground-map pixels
        // exactly (a round trip through 1/255 could lose one).
        auto channel = [](float v)
        { return uint8_t(std::isfinite(v) ? std::clamp(std::lround(v), 0L, 255L) : 0L); };
        // The channels go in reversed, z first and x third. Values are rounded and clamped, so
        // 254.6 becomes 255 and -3 becomes 0; a value that isn't finite becomes 0.
        m_MapColor = CColor{channel(rgb.z), channel(rgb.y), channel(rgb.x), 255};
    }

    const bool highDetail = TextureDetail() > 0.75f;
    // At lower detail just GroundTexture01 is tried, whatever the count key says. At high detail a
    // missing count means no ground textures at all, and BuildGroundAtlas then returns at once.
    const uint32_t grounds = highDetail ? std::min(keys.GetCount("NumGroundTextures"), 4u) : 1u;
    ReadEntries(keys, "GroundTexture", "GroundTextureWeight", grounds, m_GroundTextures);

    struct MaskKeys
    {
        const char* m_Count;
        const char* m_Name;
        const char* m_Weight;
        std::vector<CPatchTextureEntry>* m_List;
    };
    // One table drives both the reading and the normalising below. The stems are spelled out since
    // they don't follow from the count key: "NumDoubleInvCornerBlends" goes with
    // "DoubleInvCorner01".
    const MaskKeys masks[] = {
        {"NumCornerBlends", "CornerBlend", "CornerBlendWeight", &m_CornerBlends},
        {"NumInvCornerBlends", "InvCornerBlend", "InvCornerBlendWeight", &m_InvCornerBlends},
        {"NumDoubleCornerBlends", "DoubleCornerBlend", "DoubleCornerBlendWeight",
         &m_DoubleCornerBlends},
        {"NumDoubleInvCornerBlends", "DoubleInvCorner", "DoubleInvCornerWeight",
         &m_DoubleInvCornerBlends},
        {"NumEdgeBlends", "EdgeBlend", "EdgeBlendWeight", &m_EdgeBlends},
        {"NumFullMasks", "FullMask", "FullMaskWeight", &m_FullMasks},
    };
    for (const MaskKeys& m : masks)
    {
        // Below high detail the count key isn't read and entry 01 alone is tried.
        uint32_t count = 1;
        if (highDetail)
        {
            count = keys.GetCount(m.m_Count);
            // The cap also bounds the number of ini lookups, since ReadEntries tries each number
            // up to the count even when the keys are absent.
            if (count > kMaxMaskEntries)
            {
                DebugPrintf("PatchTexture %s: %s %u cut to %u\n", section, m.m_Count, count,
                            kMaxMaskEntries);
                count = kMaxMaskEntries;
            }
        }
        ReadEntries(keys, m.m_Name, m.m_Weight, count, *m.m_List);
    }
    // Only reported, not fatal: quarters of the full kind then have no mask and are not drawn.
    if (m_FullMasks.empty())
        DebugPrintf("PatchTexture %s has no full mask!\n", section);

    // Must wait until the lists are complete, because each share depends on the sum of the whole
    // list.
    Normalise(m_GroundTextures);
    for (const MaskKeys& m : masks)
        Normalise(*m.m_List);
}

void CPatchTextureSet::BuildGroundAtlas(bool allowAlphaGround, CRasterizerInterface* rasterizer)
{
    if (m_GroundTextures.empty())
        return;
    std::vector<CTextureAtlasEntry> entries(m_GroundTextures.size());
    bool alpha = false;
    // The packing side starts at 128 and grows to the widest texture. Widths count as at most
    // 16384, so the doubling further down stays within 32768.
    int32_t side = 128;
    for (size_t i = 0; i < m_GroundTextures.size(); ++i)
    {
        CMaterial* texture = m_GroundTextures[i].m_Texture;
        entries[i].m_pMaterial = texture;
        if (texture->m_RenderFlags & CMaterial::kTextureHasAlpha)
            alpha = true;
        if (const CTextureBitmap* bitmap = texture->GetTextureBitmap())
            side = std::max(side, int32_t(std::min<uint32_t>(bitmap->GetWidth(), 1u << 14)));
    }
    // One texture with alpha is enough to make the whole atlas an alpha one, provided the caller
    // allows it.
    alpha = alpha && allowAlphaGround;

    const float detail = TextureDetail();
    // A single texture needs no packing: it serves as the atlas itself, isn't owned, and its entry
    // keeps the rectangle it already has.
    if (m_GroundTextures.size() == 1)
    {
        m_GroundAtlas = m_GroundTextures[0].m_Texture;
        m_OwnsGroundAtlas = false;
    }
    else
    {
        // With a widest texture of 256 the side becomes 512 above 0.75, 128 below 0.25 and stays
        // 256 in between.
        if (detail > 0.75f)
            side *= 2;
        else if (detail < 0.25f)
            side /= 2;
        char file[64];
        // Set 7 named "Grass", with its first texture in "art/g/", gives
        // "art/g/PACKED_07_Grass.tga".
        std::snprintf(file, sizeof(file), "PACKED_%02u_", m_Index);
        const std::string name =
            FolderOf(m_GroundTextures[0]) + file + SafeFileNamePart(m_Name) + ".tga";
        bool created = false;
        m_GroundAtlas = PackTexturesIntoAtlas(entries, side, name.c_str(), &created, 0, 0, 1, 1);
        // An atlas that was not created by this call is used but not deleted with the set.
        m_OwnsGroundAtlas = m_GroundAtlas && created;
        if (!m_GroundAtlas)
            return;
        for (size_t i = 0; i < entries.size(); ++i)
        {
            // Packing entries were made in list order, so the same index pairs each rectangle with
            // its texture.
            CPatchTextureEntry& e = m_GroundTextures[i];
            e.m_U0 = entries[i].m_UMin, e.m_V0 = entries[i].m_VMin;
            e.m_U1 = entries[i].m_UMax, e.m_V1 = entries[i].m_VMax;
        }
    }

    // PreparePassMaterials later branches on blend mode 1280, the value given here to alpha
    // ground.
    m_GroundAtlas->SetBlendState(alpha ? 1280 : 256, 0, 0, true);

    using platform::GfxFormat;
    std::vector<uint32_t> formats;
    // Tests the atlas's own flag and not `alpha`, which is also false when the caller disallows
    // alpha; an atlas that still carries alpha is then not offered DXT1.
    const bool dxt1 = !(m_GroundAtlas->m_RenderFlags & CMaterial::kTextureHasAlpha);
    if (alpha)
        formats = detail > 0.75f
                      ? std::vector<uint32_t>{Format(GfxFormat::A8R8G8B8),
                                              Format(GfxFormat::A4R4G4B4), Format(GfxFormat::DXT3)}
                      : std::vector<uint32_t>{Format(GfxFormat::DXT3), Format(GfxFormat::A8R8G8B8),
                                              Format(GfxFormat::A4R4G4B4)};
    else if (detail > 0.75f)
    {
        // At high detail the uncompressed formats lead and DXT1 comes last; in the other branch
        // DXT1 leads, as it needs only 4 bits a pixel.
        formats = {Format(GfxFormat::R8G8B8), Format(GfxFormat::R5G6B5),
                   Format(GfxFormat::X1R5G5B5)};
        if (dxt1)
            formats.push_back(Format(GfxFormat::DXT1));
    }
    else
    {
        if (dxt1)
            formats.push_back(Format(GfxFormat::DXT1));
        formats.insert(formats.end(), {Format(GfxFormat::R5G6B5), Format(GfxFormat::X1R5G5B5),
                                       Format(GfxFormat::R8G8B8)});
    }
    // The atlas may be a material that already has its device texture, for example a single ground
    // texture used by two sets, so a second one isn't made.
    if (m_GroundAtlas->GetDeviceTexture())
        DebugPrintf("Warning duplicate terrain texture, %s\n", m_GroundAtlas->GetName());
    else
        CreateDeviceTexture(rasterizer, m_GroundAtlas, std::move(formats));
}

void CPatchTextureSet::BuildBlendAtlas(CRasterizerInterface* rasterizer)
{
    // These point into the six lists, so no list may grow or shrink until the rectangles have been
    // written back.
    std::vector<CPatchTextureEntry*> masks;
    for (std::vector<CPatchTextureEntry>* list :
         {&m_CornerBlends, &m_InvCornerBlends, &m_EdgeBlends, &m_DoubleCornerBlends,
          &m_DoubleInvCornerBlends, &m_FullMasks})
        for (CPatchTextureEntry& e : *list)
            masks.push_back(&e);
    if (masks.empty())
        return;
    std::vector<CTextureAtlasEntry> entries(masks.size());
    for (size_t i = 0; i < masks.size(); ++i)
        entries[i].m_pMaterial = masks[i]->m_Texture;

    const float detail = TextureDetail();
    // The border widens as detail falls: 8 from 0.75 up, 12 at 0.5, 16 below 0.25.
    const int32_t border = detail < 0.25f ? 16 : detail < 0.75f ? 12 : 8;
    char file[64];
    // Named by blend group and not by set index, so sets of one group in the same folder arrive at
    // the same file name.
    std::snprintf(file, sizeof(file), "PACKED_%02u_BLEND.tga", m_BlendGroup);
    const std::string name = FolderOf(*masks[0]) + file;
    bool created = false;
    m_BlendAtlas = PackTexturesIntoAtlas(entries, 256, name.c_str(), &created, border, 0, 1, 1);
    m_OwnsBlendAtlas = m_BlendAtlas && created;
    if (!m_BlendAtlas)
        return;
    // The file keeps the premultiplied colours, so a later load finds them
    // ready.
    if (m_OwnsBlendAtlas && m_BlendAtlas->GetTextureBitmap())
    {
        // Has to precede WriteTarga, or the file would hold the colours as they were before.
        m_BlendAtlas->GetTextureBitmap()->SetPremultipliedAlpha(true);
        m_BlendAtlas->WriteTarga(name.c_str(), false, 0);
    }
    for (size_t i = 0; i < masks.size(); ++i)
    {
        masks[i]->m_U0 = entries[i].m_UMin, masks[i]->m_V0 = entries[i].m_VMin;
        masks[i]->m_U1 = entries[i].m_UMax, masks[i]->m_V1 = entries[i].m_VMax;
    }
    m_BlendAtlas->m_MaterialFlags |= 0x30800u;
    // The flag bits are changed directly on the member, so the derived flags have to be refreshed
    // by hand; the same pairing follows each flag change in PreparePassMaterials.
    m_BlendAtlas->UpdateDerivedFlags();
    m_BlendAtlas->SetBlendState(512, 0, 0, true);

    using platform::GfxFormat;
    std::vector<uint32_t> formats =
        detail < 0.25f
            ? std::vector<uint32_t>{Format(GfxFormat::A8R3G3B2), Format(GfxFormat::A4R4G4B4),
                                    Format(GfxFormat::A8R8G8B8)}
            : std::vector<uint32_t>{Format(GfxFormat::A8R8G8B8), Format(GfxFormat::A8R3G3B2),
                                    Format(GfxFormat::A4R4G4B4)};
    if (!m_BlendAtlas->GetDeviceTexture())
        CreateDeviceTexture(rasterizer, m_BlendAtlas, std::move(formats));
}

// Takes the place of BuildBlendAtlas. The copied lists carry the rectangles, so the other set must
// have built its atlas first, and it must outlive this set if it owns that atlas.
void CPatchTextureSet::ShareBlendAtlas(const CPatchTextureSet& other)
{
    m_BlendAtlas = other.m_BlendAtlas;
    m_OwnsBlendAtlas = false;
    m_CornerBlends = other.m_CornerBlends;
    m_InvCornerBlends = other.m_InvCornerBlends;
    m_EdgeBlends = other.m_EdgeBlends;
    m_DoubleCornerBlends = other.m_DoubleCornerBlends;
    m_DoubleInvCornerBlends = other.m_DoubleInvCornerBlends;
    m_FullMasks = other.m_FullMasks;
}

void CPatchTextureSet::PreparePassMaterials()
{
    // Alpha ground needs its own flags on both atlases plus separate copies for the passes. Other
    // ground only has the flags of the two atlases adjusted, at the end of the function.
    if (m_GroundAtlas && m_GroundAtlas->GetBlendMode() == 1280)
    {
        m_GroundAtlas->m_MaterialFlags = (m_GroundAtlas->m_MaterialFlags & ~0x100001u) | 0x200000u;
        m_GroundAtlas->UpdateDerivedFlags();
        if (m_BlendAtlas)
        {
            m_BlendAtlas->m_MaterialFlags =
                (m_BlendAtlas->m_MaterialFlags & ~0x100000u) | 0x200001u;
            m_BlendAtlas->UpdateDerivedFlags();
        }
        // Deleting the previous copy first lets this function run more than once.
        delete m_PassGroundMaterial;
        m_PassGroundMaterial = new CMaterial;
        m_PassGroundMaterial->CopyFrom(*m_GroundAtlas);
        m_PassGroundMaterial->m_MaterialFlags =
            (m_PassGroundMaterial->m_MaterialFlags & ~0x100001u) | 0x200000u;
        m_PassGroundMaterial->UpdateDerivedFlags();
        delete m_PassBlendMaterial;
        // Cleared before the test, so that without a blend atlas the pointer doesn't keep the
        // deleted material.
        m_PassBlendMaterial = nullptr;
        if (m_BlendAtlas)
        {
            m_PassBlendMaterial = new CMaterial;
            m_PassBlendMaterial->CopyFrom(*m_BlendAtlas);
            // The copy differs from the blend atlas in two bits: 0x1 is off and 0x100000 is on,
            // where the atlas has them the other way round.
            m_PassBlendMaterial->m_MaterialFlags =
                (m_PassBlendMaterial->m_MaterialFlags & ~0x1u) | 0x300000u;
            m_PassBlendMaterial->UpdateDerivedFlags();
        }
        return;
    }
    if (m_BlendAtlas)
    {
        // For ground without alpha the two atlases get opposite settings: the bits of 0x300001 are
        // all set on the blend atlas and all cleared on the ground atlas.
        m_BlendAtlas->m_MaterialFlags |= 0x300001u;
        m_BlendAtlas->UpdateDerivedFlags();
    }
    if (m_GroundAtlas)
    {
        m_GroundAtlas->m_MaterialFlags &= ~0x300001u;
        m_GroundAtlas->UpdateDerivedFlags();
    }
}

void CPatchTextureSet::PointEntriesAtAtlases()
{
    // Afterwards the source textures can no longer be reached through the entries, and both
    // builders need them for packing and for the folder name. Where an atlas is null, its entries
    // become null too.
    for (std::vector<CPatchTextureEntry>* list :
         {&m_CornerBlends, &m_InvCornerBlends, &m_EdgeBlends, &m_DoubleCornerBlends,
          &m_DoubleInvCornerBlends, &m_FullMasks})
        for (CPatchTextureEntry& e : *list)
            e.m_Texture = m_BlendAtlas;
    for (CPatchTextureEntry& e : m_GroundTextures)
        e.m_Texture = m_GroundAtlas;
}

const std::vector<CPatchTextureEntry>* CPatchTextureSet::GetMaskList(uint32_t kind) const
{
    switch (kind)
    {
    case ground_blend::kFull:
        return &m_FullMasks;
    case ground_blend::kCorner:
        return &m_CornerBlends;
    case ground_blend::kInvCorner:
        return &m_InvCornerBlends;
    case ground_blend::kEdge:
        return &m_EdgeBlends;
    case ground_blend::kDoubleCorner:
        return &m_DoubleCornerBlends;
    case ground_blend::kDoubleInvCorner:
        return &m_DoubleInvCornerBlends;
    default:
        // Kinds without a list answer null; the CPatchLayerWriter constructor relies on this as it
        // runs through all 16 values of the four kind bits.
        return nullptr;
    }
}

void CPatchTextureSet::ChooseQuarterMasks(uint32_t code, uint32_t& seed,
                                          const CPatchTextureEntry* masks[4],
                                          uint32_t turns[4]) const
{
    ChooseMasks(*this, code, seed, masks, turns);
}

void CPatchTextureSet::MakeLayerCorners(const CVector3 points[9], const CColor* colours,
                                        float alpha, CLayerCorner corners[9])
{
    // Clamping comes first because converting a float outside the byte's range is undefined. The
    // fraction is dropped: 0.5 gives 127.5, then 127, so the word is 0x7F000000.
    const uint32_t alphaWord = uint32_t(uint8_t(std::clamp(alpha, 0.0f, 1.0f) * 255.0f)) << 24;
    for (int i = 0; i < 9; ++i)
        corners[i] = {points[i].x, points[i].y, points[i].z,
                      (colours ? colours[i].GetWord() & 0x00FFFFFFu : 0x808080u) | alphaWord};
}

CQuadVertex* CPatchTextureSet::WriteLayer(const CLayerCorner corners[9], uint32_t code,
                                          uint32_t seed, uint8_t quarters, CQuadVertex* out) const
{
    // Builds a writer for this one call. For many layers of one set, keeping a single
    // CPatchLayerWriter avoids preparing the rows each time.
    return CPatchLayerWriter(*this).Write(corners, code, seed, quarters, out);
}

namespace
{
// One quarter's quad from its corners (kQuarterCorners) and the mask
// coordinates at its turn (corners NW and NE, then SE and SW),
// its ground texture's low corner and extent and the fractions of it at
// its corners; answers the end of what it wrote.
[[gnu::always_inline]] inline CQuadVertex*
WriteQuarter(const CLayerCorner corners[9], const uint8_t corner[4], const float maskFirst[4],
             const float maskSecond[4], Float4 groundLow, Float4 groundSpan,
             const GroundRows& fractions, CQuadVertex* out)
{
    // Two corners' mask and ground coordinates to a row.
    const Float4 mask01 = Load4(maskFirst), mask23 = Load4(maskSecond);
    // A fraction of 0 is the rectangle's low edge and 1 its high edge: low 0.5 and extent 0.5 with
    // fraction 0.5 give 0.75.
    const Float4 ground01 = groundLow + Load4(fractions.m_First) * groundSpan;
    const Float4 ground23 = groundLow + Load4(fractions.m_Second) * groundSpan;
    // Indices 0 to 3 take from the mask row and 4 to 7 from the ground row, so each result is one
    // corner's mask u, v followed by its ground u, v.
    const Float4 tails[4] = {__builtin_shufflevector(mask01, ground01, 0, 1, 4, 5),
                             __builtin_shufflevector(mask01, ground01, 2, 3, 6, 7),
                             __builtin_shufflevector(mask23, ground23, 0, 1, 4, 5),
                             __builtin_shufflevector(mask23, ground23, 2, 3, 6, 7)};
    // The copies below write whole 16-byte halves, so the corner must be exactly the first half of
    // a vertex.
    static_assert(sizeof(CLayerCorner) == 16 && sizeof(CQuadVertex) == 32);
    for (int k = 0; k < 4; ++k)
    {
        // Position and colour, then the mask and ground coordinates.
        char* vertex = reinterpret_cast<char*>(out + k);
        std::memcpy(vertex, &corners[corner[k]], 16);
        std::memcpy(vertex + 16, &tails[k], 16);
    }
    return out + 4;
}
} // namespace

// Keeps pointers to the set's list storage and copies of its rectangles, so the set must outlive
// the writer and its lists must not change meanwhile. Create it after the atlases are built.
CPatchLayerWriter::CPatchLayerWriter(const CPatchTextureSet& set)
    : m_FourTextures(set.m_FourTexturesPerPatch), m_RotateGround(set.m_RotateGroundTextures)
{
    static_assert(sizeof(TurnedRows) == 2 * sizeof(Float4));
    for (uint32_t kind = 0; kind < 16; ++kind)
        if (const std::vector<CPatchTextureEntry>* list = set.GetMaskList(kind))
        {
            m_Masks[kind] = {list->data(), uint32_t(list->size())};
            if (list->size() != 1)
                continue;
            for (uint32_t steps = 0; steps < 4; ++steps)
            {
                Float4 first, second;
                TurnedMask(EntryRect(list->front()), steps, first, second);
                // The index has the layout of a layer byte, so kind 3 turned once is row 0x13 and
                // WriteCode can look it up with the byte's low six bits.
                TurnedRows& rows = m_Turned[kind | steps << 4];
                std::memcpy(rows.m_First, &first, sizeof(first));
                std::memcpy(rows.m_Second, &second, sizeof(second));
            }
        }
    m_Ground = {set.m_GroundTextures.data(), uint32_t(set.m_GroundTextures.size())};
}

[[gnu::always_inline]] inline CQuadVertex*
CPatchLayerWriter::WriteCode(const CLayerCorner corners[9], uint32_t code, uint32_t seed,
                             uint32_t quarters, CQuadVertex* out) const
{
    // Each quarter's mask coordinates at its turn, with the picks and turns
    // of ChooseQuarterMasks: a one-entry list's from the table made up
    // front, a longer list's worked out here.
    const TurnedRows* maskRows[4] = {};
    TurnedRows picked[4];
    uint32_t drawn = 0;
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q)
    {
        // Takes the quarters from the highest byte down, in the order ChooseMasks uses, so both
        // spend the seed alike.
        const uint32_t layer = (code >> (24 - 8 * q)) & 0xFF;
        const uint32_t kind = layer & 0x0F;
        const List& list = m_Masks[kind];
        if (list.m_Size == 1)
        {
            // The value isn't needed, but the step is: PickEntry makes it for a one-entry list
            // too, and the later draws must start from the same state.
            SeededRandStep(seed);
            uint32_t index = layer & 0x3F;
            // With no kind bits added this indexes the rows of kind 0, the place of the full masks
            // in kMaskLists; the turn in the code is ignored.
            if (kind == ground_blend::kFull)
                index = SeededRandStep(seed) & 0x30;
            maskRows[q] = &m_Turned[index];
            drawn |= 1u << q;
        }
        else if (list.m_Size > 1)
        {
            const CPatchTextureEntry* mask = PickFrom(list.m_Begin, list.m_Size, seed);
            uint32_t turn = layer & 0x30;
            if (kind == ground_blend::kFull)
                turn = SeededRandStep(seed) & 0x30;
            Float4 first, second;
            TurnedMask(EntryRect(*mask), turn >> 4, first, second);
            std::memcpy(picked[q].m_First, &first, sizeof(first));
            std::memcpy(picked[q].m_Second, &second, sizeof(second));
            // `picked` is declared outside the loop because these pointers are read after it ends.
            maskRows[q] = &picked[q];
            drawn |= 1u << q;
        }
    }
    // Hidden quarters are dropped only now, after their masks were drawn, so leaving some out
    // doesn't change the look of the others.
    drawn &= quarters;
    // Without ground textures there is nothing to pick from, and PickFrom would answer null.
    if (drawn == 0 || m_Ground.m_Size == 0)
        return out;
    const CPatchTextureEntry* ground[4];
    ground[0] = PickFrom(m_Ground.m_Begin, m_Ground.m_Size, seed);

    // A texture's rectangle as its low corner and its extent, twice over
    // (u, v, u, v).
    auto placeIn = [](const CPatchTextureEntry& e, Float4& low, Float4& span)
    {
        const Float4 g = EntryRect(e);
        // Keeping low corner and extent lets WriteQuarter place two corners with one multiply and
        // one add.
        low = __builtin_shufflevector(g, g, 0, 1, 0, 1);
        span = __builtin_shufflevector(g, g, 2, 3, 2, 3) - low;
    };
    // Each quarter's ground texture as its low corner and extent, and the
    // fractions of it at the quarter's corners.
    Float4 groundLow[4], groundSpan[4];
    const GroundRows* groundFractions[4];
    if (m_FourTextures)
    {
        // All texture picks come before the turns; mixing the two would change the result for a
        // given seed.
        for (int q = 1; q < 4; ++q)
            ground[q] = PickFrom(m_Ground.m_Begin, m_Ground.m_Size, seed);
        for (int q = 0; q < 4; ++q)
        {
            // Bits 4 and 5 of the random value give 0 to 3 turns. With rotation off no step is
            // made.
            const uint32_t steps = m_RotateGround ? (SeededRandStep(seed) >> 4) & 3 : 0;
            placeIn(*ground[q], groundLow[q], groundSpan[q]);
            groundFractions[q] = &kGroundTables.m_Own[steps];
        }
    }
    else
    {
        uint32_t steps = 0;
        if (m_RotateGround)
        {
            // The next state, without advancing the seed.
            const uint32_t s = seed * 1664525u + 1013904223u;
            const uint32_t t1 = s ^ (s >> 8);
            const uint32_t t2 = s ^ (t1 >> 8);
            // The shifts fold the four bytes of the state into the lowest one by exclusive or:
            // 0x12345658 gives 0x28, hence 2 turns. This brings in the high bits, which vary
            // better than the low ones in a generator of this kind.
            steps = ((s ^ (t2 >> 8)) >> 4) & 3;
        }
        placeIn(*ground[0], groundLow[0], groundSpan[0]);
        for (int q = 0; q < 4; ++q)
        {
            // The four quarters share one rectangle and differ only in their fractions, so the
            // texture runs unbroken over the whole square.
            groundLow[q] = groundLow[0], groundSpan[q] = groundSpan[0];
            groundFractions[q] = &kGroundTables.m_Square[steps][q];
        }
    }

    // Each drawn quarter, its number known to the compiler.
    if (drawn & 1)
        out = WriteQuarter(corners, kQuarterCorners[0], maskRows[0]->m_First, maskRows[0]->m_Second,
                           groundLow[0], groundSpan[0], *groundFractions[0], out);
    // `out` moves only past quarters that are written, so the quads lie without gaps: with NE and
    // SE drawn, NE takes vertices 0 to 3 and SE 4 to 7.
    if (drawn & 2)
        out = WriteQuarter(corners, kQuarterCorners[1], maskRows[1]->m_First, maskRows[1]->m_Second,
                           groundLow[1], groundSpan[1], *groundFractions[1], out);
    if (drawn & 4)
        out = WriteQuarter(corners, kQuarterCorners[2], maskRows[2]->m_First, maskRows[2]->m_Second,
                           groundLow[2], groundSpan[2], *groundFractions[2], out);
    if (drawn & 8)
        out = WriteQuarter(corners, kQuarterCorners[3], maskRows[3]->m_First, maskRows[3]->m_Second,
                           groundLow[3], groundSpan[3], *groundFractions[3], out);
    return out;
}

// Needs room for up to 16 vertices at `out` and answers the end of what was written, which equals
// `out` when nothing is drawn.
CQuadVertex* CPatchLayerWriter::Write(const CLayerCorner corners[9], uint32_t code, uint32_t seed,
                                      uint8_t quarters, CQuadVertex* out) const
{
    return WriteCode(corners, code, seed, quarters, out);
}

CQuadVertex* CPatchLayerWriter::WriteSquares(const CLayerSquare* squares, size_t count,
                                             uint32_t type, uint8_t rank, CQuadVertex* out) const
{
    // The table and the own-type setting are fetched once and used for the whole run of squares.
    const std::vector<ground_blend::CBlendChoice>* table = ground_blend::GetBlendTable();
    const bool ownTypeOnly = ground_blend::IsOwnTypeOnlyHeld();
    // The mask keeps the shift below 64, where it is defined; types 64 apart, such as 6 and 70,
    // test the same bit.
    const uint64_t bit = uint64_t(1) << (type & 63);
    for (const CLayerSquare* square = squares; square != squares + count; ++square)
    {
        if (!(square->m_TypeMask & bit))
            continue;
        CBlendResult result;
        // A local copy, as the squares are read-only; each square starts from its own seed, so its
        // look doesn't depend on the squares before it.
        uint32_t seed = square->m_Seed;
        if (ground_blend::ClassifyBlendWith(table, ownTypeOnly, result, rank,
                                            square->m_Neighbourhood, seed, -1))
            out = WriteCode(square->m_Corners, result.m_Code, seed, square->m_Quarters, out);
    }
    return out;
}

void CPatchTextureSet::DrawLayer(const CVector3 points[9], uint32_t code, uint32_t seed,
                                 const CColor* colours, float alpha, uint8_t quarters,
                                 std::vector<CQuadVertex>& quads) const
{
    CLayerCorner corners[9];
    MakeLayerCorners(points, colours, alpha, corners);
    // The layer is built on the stack first, so that only the vertices really written are
    // appended; the buffer must hold four quarters of four.
    CQuadVertex built[kMaxLayerVertices];
    CQuadVertex* end = WriteLayer(corners, code, seed, quarters, built);
    quads.insert(quads.end(), built, end);
}
