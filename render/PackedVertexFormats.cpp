/*
 * Turns mesh corners into compact vertices of 16, 24 or 32 bytes and reads positions and texture
 * coordinates back out of them. A WriteVertex pulls its corner through the CVBTranslator, scales
 * it with the ranges of the translator's source, stores it byte by byte and finally swaps two
 * bytes in selected words that the shader reads as colours. The read methods undo the swap and the
 * scaling with the owner's ranges, so those must be the same at reading as they were at writing.
 * Within a format, the declaration, the shader inputs, the writer and the readers describe one
 * layout and have to change together. CreatePackedBuffer picks the format by number.
 */
#include "render/PackedVertexFormats.h"

#include "core/math/Color.h"
#include "mesh/GeometryBuffer.h"
#include "platform/gfx/GfxTypes.h"
#include "render/RenderableSource.h"
#include "render/VBTranslator.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace vertex_packing
{
// Float to integer conversion with a defined result for every input; a plain C++ cast is undefined
// for NaN and for values outside the int32_t range. The packers below rely on it before they
// narrow to 8 or 16 bits.
int32_t Truncate(float value)
{
    if (std::isnan(value))
        return 0;
    // 2147483648 is 2^31, one more than the largest int32_t. The largest int32_t itself has no
    // exact float, so the test is made against this power of two.
    if (value >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    // Strictly less, because -2^31 itself still fits and can go through the cast.
    if (value < -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// Maps -range..range onto 0..65535; inverse has to be 1 / range. With range 2, the value -2 gives
// 0, 0 gives 32768 and 2 gives 65535. Nothing is clamped: the narrowing keeps the low 16 bits, so
// a value just past the range wraps to the other end. The range must therefore cover the data.
uint16_t PackBiased(float value, float range, float inverse)
{
    return uint16_t(Truncate((value + range) * (0.5f * 65535.0f * inverse) + 0.5f));
}

// The middle, 32767.5, is not a whole number, so with a nonzero range no packed value reads back
// as exactly 0: a packed 0 is 32768 and returns as about range / 65535.
float UnpackBiased(uint16_t packed, float range)
{
    // q x 2R / 65535 - R, taken from the middle value so that values near 0
    // keep their precision (0.000015259: 1 / 65535 in single precision).
    return (float(packed) - 32767.5f) * (2.0f * range * 0.000015259f);
}

// Signed counterpart of PackBiased, without an offset, so 0 stays exactly 0 in both directions.
// With range 2 (inverse 0.5) the value 1 gives 16384. The result carries the two's complement bits
// of the signed number in an unsigned type.
uint16_t PackSigned(float value, float inverse)
{
    return uint16_t(Truncate(value * 32767.0f * inverse + 0.5f));
}

// The int16_t cast brings back the sign that PackSigned stored as plain bits. The constant is 1 /
// 32767, so 16384 with range 2 returns about 1.00003.
float UnpackSigned(uint16_t packed, float range)
{
    return float(int16_t(packed)) * range * 0.00003051851f;
}

// For coordinates in 0..1 only, as no range is applied: 1 gives 65535, while 1.5 would become
// 98303, keep the low bits 32767 and read back as about 0.5.
uint16_t PackPlain(float value)
{
    return uint16_t(Truncate(value * 65535.0f + 0.5f));
}

float UnpackPlain(uint16_t packed)
{
    return float(packed) * 0.000015259f;
}

// Maps -1..1 onto 0..255: -1 gives 0, 0 gives 128 and 1 gives 255. There is no clamp, so
// components are expected to be normalised; one that reached 256 would wrap to 0.
uint8_t PackNormal(float value)
{
    return uint8_t(Truncate((value + 1.0f) * 127.5f + 0.5f));
}

// Unlike the other packers this one clamps, and it has to: a component equal to the range gives 1
// x 128 + 128 = 256, one more than a byte holds. Zero gives 128 and minus the range gives 0.
uint8_t PackFacing(float value, float inverse)
{
    const int32_t q = Truncate(value * inverse * 128.0f + 128.0f);
    return uint8_t(q < 0 ? 0 : (q > 255 ? 255 : q));
}

// Swaps bytes 0 and 2 and leaves 1 and 3. A vertex colour is stored blue first but reaches the
// shader red first, so after this swap the shader sees the four bytes in the order they were
// packed. Applying it twice restores the word.
void ExchangeBytes(uint8_t* word)
{
    const uint8_t first = word[0];
    word[0] = word[2];
    word[2] = first;
}
} // namespace vertex_packing

namespace
{
using namespace vertex_packing;
using platform::GfxDeclType;
using platform::GfxDeclUsage;
using platform::GfxVertexElement;

// All four bytes are equal, so the byte exchange leaves this value unchanged.
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// What the writers and readers use of the source that owns the geometry.
struct OwnerRanges
{
    float Position = 0.0f;
    float InvPosition = 0.0f;
    float Attribute = 0.0f;
    float InvAttribute = 0.0f;
    // Scales the facing vector of CFacingBuffer32. There is no forward range beside it, since the
    // read methods here do not decode that vector.
    float InvExtra = 0.0f;
    bool Skinned = false;
    bool Warped = false;
};

// Without an owner everything stays zero or false: biased values then read back as 0, and no skin
// or warp data is requested.
OwnerRanges Ranges(const CRenderableSource* owner)
{
    OwnerRanges r;
    if (!owner)
        return r;
    r.Position = owner->m_PositionRange;
    r.InvPosition = owner->m_InvPositionRange;
    r.Attribute = owner->m_AttributeRange;
    r.InvAttribute = owner->m_InvAttributeRange;
    r.InvExtra = owner->m_InvExtraRange;
    r.Skinned = owner->m_pSkeleton != nullptr;
    // Warp parameters exist exactly when the source has its warp block (or
    // a billboard's wind record, whose bend bytes take the warp word).
    r.Warped = owner->m_pParams != nullptr || owner->m_pWindRecord != nullptr;
    return r;
}

// Whether the owner's geometry (at read time the packed geometry itself)
// carries the second texture set.
bool HasSecondSet(CRenderableSource* owner)
{
    // Checked in this order so that a missing owner or an owner without geometry counts as having
    // no second set.
    return owner && owner->m_pGeometry && owner->m_pGeometry->HasUVSet(2);
}

// Stores the low byte first by shifting, so the layout does not depend on the processor's byte
// order. Put32 and Get32 follow the same order.
void Put16(uint8_t* v, size_t at, uint16_t x)
{
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
}

void Put32(uint8_t* v, size_t at, uint32_t x)
{
    for (size_t i = 0; i < 4; ++i)
        v[at + i] = uint8_t(x >> (8 * i));
}

uint32_t Get32(const uint8_t* v, size_t at)
{
    return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 |
           uint32_t(v[at + 3]) << 24;
}

// The word at `at` as it was before the exchange, when it was exchanged.
uint32_t Word(const uint8_t* v, size_t at, bool exchanged)
{
    const uint32_t w = Get32(v, at);
    if (!exchanged)
        return w;
    // Puts bytes 0 and 2 back without touching the vertex: 0xAABBCCDD becomes 0xAADDCCBB.
    return (w & 0xFF00FF00u) | (w & 0xFFu) << 16 | ((w >> 16) & 0xFFu);
}

// The 16-bit value at byte `at` (2-aligned) of a possibly exchanged word.
uint16_t Half(const uint8_t* v, size_t at, bool exchanged)
{
    // The exchange swaps the low bytes of a word's two halves, so a half cannot be read from its
    // own two bytes alone. The whole word is restored first and then shifted: at 10, the word at 8
    // is read and moved down by 16 bits.
    return uint16_t(Word(v, at & ~size_t(3), exchanged) >> (8 * (at & 2)));
}

// Copies the bits unchanged, so positions stored this way come back exactly and need no range. The
// copy also avoids any alignment demand on the vertex pointer.
void PutFloats(uint8_t* v, size_t at, const CVector3& p)
{
    const float values[3] = {p.x, p.y, p.z};
    std::memcpy(v + at, values, sizeof(values));
}

void GetFloats(const uint8_t* v, size_t at, CVector3& out)
{
    float values[3];
    std::memcpy(values, v + at, sizeof(values));
    out = {values[0], values[1], values[2]};
}

// Fills 8 bytes, two words: x and y in the first, z and a zero half in the second. Both words have
// to be exchanged afterwards, because GetBiasedPosition is called with exchanged set for them.
void PutBiasedPosition(uint8_t* v, size_t at, const CVector3& p, const OwnerRanges& o)
{
    Put16(v, at, PackBiased(p.x, o.Position, o.InvPosition));
    Put16(v, at + 2, PackBiased(p.y, o.Position, o.InvPosition));
    Put16(v, at + 4, PackBiased(p.z, o.Position, o.InvPosition));
    Put16(v, at + 6, 0);
}

void GetBiasedPosition(const uint8_t* v, size_t at, bool exchanged, float range, CVector3& out)
{
    out = {UnpackBiased(Half(v, at, exchanged), range),
           UnpackBiased(Half(v, at + 2, exchanged), range),
           UnpackBiased(Half(v, at + 4, exchanged), range)};
}

void PutBiasedUV(uint8_t* v, size_t at, const float uv[2], const OwnerRanges& o)
{
    Put16(v, at, PackBiased(uv[0], o.Attribute, o.InvAttribute));
    Put16(v, at + 2, PackBiased(uv[1], o.Attribute, o.InvAttribute));
}

void GetBiasedUV(const uint8_t* v, size_t at, bool exchanged, float range, float* out)
{
    out[0] = UnpackBiased(Half(v, at, exchanged), range);
    out[1] = UnpackBiased(Half(v, at + 2, exchanged), range);
}

void PutNormal(uint8_t* v, size_t at, const CVector3& n)
{
    v[at] = PackNormal(n.x);
    v[at + 1] = PackNormal(n.y);
    v[at + 2] = PackNormal(n.z);
    // The unused fourth byte gets 0x80, the same code PackNormal gives for a component of 0.
    v[at + 3] = 0x80;
}

// Colours travel through the float interface as raw bits: the four bytes land in out[0], which is
// then not a meaningful number, and out[1] is not written. Callers have to copy the bits back out,
// as SecondSetWord does.
void PutColourResult(float* out, uint32_t colour)
{
    std::memcpy(out, &colour, sizeof(colour));
}

// Each offset is the start of a 4-byte word and may be listed only once, since a second exchange
// would undo the first.
void ExchangeWords(uint8_t* v, std::initializer_list<size_t> offsets)
{
    for (size_t at : offsets)
        ExchangeBytes(v + at);
}

// The corner's data every format starts from.
struct Corner
{
    CVector3 Position = {0.0f, 0.0f, 0.0f};
    CVector3 Normal = {0.0f, 0.0f, 0.0f};
    float UV[2] = {0.0f, 0.0f};
};

// The zeros in Corner are what gets packed for any value the translator leaves untouched; the
// result of GetAttribute is not checked.
Corner ReadCorner(CVBTranslator& t, int32_t s, int32_t i)
{
    Corner c;
    t.GetPosition(s, i, c.Position);
    t.GetNormal(s, i, c.Normal);
    t.GetAttribute(s, i, 0, c.UV);
    return c;
}

// The second coordinates as two plain u16 when the geometry has them; else
// its colour set's colour in the light multiplier's range; else white.
uint32_t SecondSetWord(CVBTranslator& t, int32_t s, int32_t i, bool& hasSecondSet)
{
    // Tells the writer which of the two meanings the word got. ReadSecondSet has no such mark in
    // the vertex and asks the owner's geometry instead, so both answers must agree for the word to
    // be decoded correctly.
    float value[2] = {0.0f, 0.0f};
    hasSecondSet = t.GetAttribute(s, i, 2, value);
    if (hasSecondSet)
        return uint32_t(PackPlain(value[0])) | uint32_t(PackPlain(value[1])) << 16;
    if (t.GetAttribute(s, i, 1, value))
    {
        uint32_t colour = 0;
        std::memcpy(&colour, value, sizeof(colour));
        // The conversion is a replaceable function pointer; while none is set, the colour is
        // stored as it came.
        return g_pColorCompress ? g_pColorCompress(colour) : colour;
    }
    return kWhite;
}

// Set 1 and 2 of the formats with a second-set word at `at`, exchanged
// always or only when the owner has the second set.
bool ReadSecondSet(const uint8_t* v, size_t at, bool alwaysExchanged, CRenderableSource* owner,
                   int32_t set, float* out)
{
    const bool second = HasSecondSet(owner);
    // The same decision the writer took: restore the byte order when the format exchanges this
    // word every time, or when it holds coordinates.
    const uint32_t word = Word(v, at, alwaysExchanged || second);
    // The word holds either coordinates or a colour. When coordinates occupy it, there is no
    // colour to return and white stands in for it.
    if (set == 1)
        PutColourResult(out, second ? kWhite : word);
    else
    {
        out[0] = UnpackPlain(uint16_t(word));
        out[1] = UnpackPlain(uint16_t(word >> 16));
    }
    return true;
}

void SkinWords(CVBTranslator& t, int32_t s, int32_t i, const OwnerRanges& o, bool colourPacked,
               uint32_t& weights, uint32_t& slots)
{
    // Default for geometry without a skeleton: full weight, 255, in the first byte and slot 0, so
    // the vertex follows one bone.
    weights = 0xFFu;
    slots = 0;
    if (o.Skinned)
        t.GetSkinWeights(s, i, weights, slots);
    if (colourPacked)
    {
        // Three constant registers per bone; the byte keeps the low bits.
        uint32_t tripled = 0;
        // Each byte is tripled and masked on its own, so an overflow cannot carry into the
        // neighbouring slot. Slots 0x00030201 become 0x00090603; 85 is the highest slot whose
        // triple, 255, still fits.
        for (int b = 0; b < 4; ++b)
            tripled |= (((slots >> (8 * b)) & 0xFFu) * 3u & 0xFFu) << (8 * b);
        slots = tripled;
    }
    // A vertex whose weights are all zero would be attached to no bone, so it falls back to the
    // unskinned default of full weight on slot 0.
    if (weights == 0)
    {
        weights = 0xFFu;
        slots = 0;
    }
}

uint32_t WarpWord(CVBTranslator& t, int32_t s, int32_t i, const OwnerRanges& o)
{
    // The warp data arrives through the translator's colour call. Sources without warp get 0, and
    // the translator is not asked.
    return o.Warped ? t.GetColour(s, i) : 0u;
}

// All formats here use a single vertex stream, so stream and method are fixed at 0 and only
// offset, type and usage vary.
constexpr GfxVertexElement Element(uint16_t offset, GfxDeclType type, GfxDeclUsage usage,
                                   uint8_t index = 0)
{
    GfxVertexElement e;
    e.Stream = 0;
    e.Offset = offset;
    e.Type = type;
    e.Method = 0;
    e.Usage = usage;
    e.UsageIndex = index;
    return e;
}

constexpr GfxDeclType kColour = GfxDeclType::Color;
constexpr GfxDeclType kFloat3 = GfxDeclType::Float3;

struct Input
{
    const char* Usage;
    int Register;
};

// Appends one line per input, such as "dcl_position0 v0", ended by a carriage return and line
// feed. The usage text must match a usage and index in the same format's declaration, which is
// what links a shader register to its vertex bytes.
void AppendInputs(std::string& text, std::initializer_list<Input> inputs)
{
    for (const Input& input : inputs)
    {
        text += "dcl_";
        text += input.Usage;
        text += " v";
        text += std::to_string(input.Register);
        text += "\r\n";
    }
}

// A set the format does not carry: white for the colour, (0, 0) for the
// second coordinates, nothing for others.
bool ReadAbsentSet(int32_t set, float* out)
{
    if (set == 1)
    {
        PutColourResult(out, kWhite);
        return true;
    }
    if (set == 2)
    {
        out[0] = out[1] = 0.0f;
        return true;
    }
    return false;
}
} // namespace

// --- 32 bytes, skinned ---------------------------------------------------------------

void CPackedBuffer32::CreateDeclaration()
{
    using U = GfxDeclUsage;
    // Both forms place their data at the same offsets and differ in how the bytes are encoded.
    // IsColourPacked is tested again in the writer and the readers, and its answer must stay the
    // same for the life of the buffer's data.
    if (IsColourPacked())
    {
        // The word at 12 is what the generated shaders read as their
        // tangent input (the normal, or the tangent of a basis).
        const GfxVertexElement elements[] = {Element(0, kColour, U::Position, 0),
                                             Element(4, kColour, U::Position, 1),
                                             Element(8, kColour, U::TexCoord, 0),
                                             Element(12, kColour, U::Tangent, 0),
                                             Element(16, kColour, U::Binormal, 0),
                                             Element(20, kColour, U::BlendWeight, 0),
                                             Element(24, kColour, U::BlendIndices, 0),
                                             Element(28, kColour, U::BlendWeight, 1),
                                             platform::GfxDeclEnd()};
        MakeDeclaration(elements);
        return;
    }
    // These types deliver the bytes in memory order, so this form needs no exchange. The bone
    // slots use the type that is not normalised and reach the shader as whole numbers, and
    // SkinWords leaves them untripled here.
    const GfxVertexElement elements[] = {Element(0, GfxDeclType::Short4N, U::Position, 0),
                                         Element(8, GfxDeclType::Short2N, U::TexCoord, 0),
                                         Element(12, GfxDeclType::UByte4N, U::Tangent, 0),
                                         Element(16, GfxDeclType::UByte4N, U::Binormal, 0),
                                         Element(20, GfxDeclType::UByte4N, U::BlendWeight, 0),
                                         Element(24, GfxDeclType::UByte4, U::BlendIndices, 0),
                                         Element(28, kColour, U::BlendWeight, 1),
                                         platform::GfxDeclEnd()};
    MakeDeclaration(elements);
}

void CPackedBuffer32::AppendShaderDeclarations(std::string& text)
{
    AppendInputs(text, {{"position0", 0},
                        {"position1", 1},
                        {"texcoord0", 2},
                        {"tangent0", 3},
                        {"binormal0", 4},
                        {"blendweight0", 11},
                        {"blendindices0", 12},
                        {"blendweight1", 15}});
}

void CPackedBuffer32::WriteVertex(CVBTranslator& t, int32_t s, int32_t i, uint8_t* d)
{
    const OwnerRanges o = Ranges(t.GetSource());
    const bool colourPacked = IsColourPacked();
    const Corner c = ReadCorner(t, s, i);
    // The signed form writes nothing to bytes 6 and 7, so this clear is what makes the fourth
    // position component 0.
    std::memset(d, 0, 32);
    if (colourPacked)
    {
        PutBiasedPosition(d, 0, c.Position, o);
        PutBiasedUV(d, 8, c.UV, o);
    }
    else
    {
        Put16(d, 0, PackSigned(c.Position.x, o.InvPosition));
        Put16(d, 2, PackSigned(c.Position.y, o.InvPosition));
        Put16(d, 4, PackSigned(c.Position.z, o.InvPosition));
        Put16(d, 8, PackSigned(c.UV[0], o.InvAttribute));
        Put16(d, 10, PackSigned(c.UV[1], o.InvAttribute));
    }
    PutNormal(d, 12, c.Normal);
    // Each byte is what PackNormal gives for 0, so the binormal is stored as a zero vector.
    Put32(d, 16, 0x80808080u);
    uint32_t weights = 0;
    uint32_t slots = 0;
    SkinWords(t, s, i, o, colourPacked, weights, slots);
    Put32(d, 20, weights);
    Put32(d, 24, slots);
    Put32(d, 28, WarpWord(t, s, i, o));
    // Comes last because the Put functions write whole words in their plain order. The warp word
    // at 28 is left out: it is already a colour and is declared as one in both forms.
    if (colourPacked)
        ExchangeWords(d, {0, 4, 8, 12, 16, 20, 24});
}

void CPackedBuffer32::ReadPosition(const uint8_t* v, CRenderableSource* owner, CVector3& out)
{
    const OwnerRanges o = Ranges(owner);
    if (IsColourPacked())
    {
        GetBiasedPosition(v, 0, true, o.Position, out);
        return;
    }
    // Read without restoring any byte order, as the signed form was never exchanged. The fourth
    // component is ignored.
    out = {UnpackSigned(Half(v, 0, false), o.Position), UnpackSigned(Half(v, 2, false), o.Position),
           UnpackSigned(Half(v, 4, false), o.Position)};
}

bool CPackedBuffer32::ReadAttribute(const uint8_t* v, CRenderableSource* owner, int32_t set,
                                    float* out)
{
    if (set != 0)
        return ReadAbsentSet(set, out);
    const OwnerRanges o = Ranges(owner);
    if (IsColourPacked())
    {
        GetBiasedUV(v, 8, true, o.Attribute, out);
        return true;
    }
    out[0] = UnpackSigned(Half(v, 8, false), o.Attribute);
    out[1] = UnpackSigned(Half(v, 10, false), o.Attribute);
    return true;
}

// --- 24 bytes, second set and warp -------------------------------------------------

void CPackedBuffer24::CreateDeclaration()
{
    using U = GfxDeclUsage;
    // The normal comes before the coordinates here, at 8 and 12; CPackedBuffer16 and
    // CPackedBuffer24S have them the other way round.
    const GfxVertexElement elements[] = {Element(0, kColour, U::Position, 0),
                                         Element(4, kColour, U::Position, 1),
                                         Element(8, kColour, U::Normal, 0),
                                         Element(12, kColour, U::TexCoord, 0),
                                         Element(16, kColour, U::TexCoord, 1),
                                         Element(20, kColour, U::BlendWeight, 0),
                                         platform::GfxDeclEnd()};
    MakeDeclaration(elements);
}

void CPackedBuffer24::AppendShaderDeclarations(std::string& text)
{
    AppendInputs(text, {{"position0", 0},
                        {"position1", 1},
                        {"normal0", 3},
                        {"texcoord0", 2},
                        {"texcoord1", 14},
                        {"blendweight0", 15}});
}

void CPackedBuffer24::WriteVertex(CVBTranslator& t, int32_t s, int32_t i, uint8_t* d)
{
    const OwnerRanges o = Ranges(t.GetSource());
    const Corner c = ReadCorner(t, s, i);
    std::memset(d, 0, 24);
    PutBiasedPosition(d, 0, c.Position, o);
    PutNormal(d, 8, c.Normal);
    PutBiasedUV(d, 12, c.UV, o);
    bool second = false;
    Put32(d, 16, SecondSetWord(t, s, i, second));
    Put32(d, 20, WarpWord(t, s, i, o));
    ExchangeWords(d, {0, 4, 8, 12, 16});
    if (second)
        ExchangeBytes(d + 20);
}

void CPackedBuffer24::ReadPosition(const uint8_t* v, CRenderableSource* owner, CVector3& out)
{
    GetBiasedPosition(v, 0, true, Ranges(owner).Position, out);
}

bool CPackedBuffer24::ReadAttribute(const uint8_t* v, CRenderableSource* owner, int32_t set,
                                    float* out)
{
    if (set == 0)
    {
        GetBiasedUV(v, 12, true, Ranges(owner).Attribute, out);
        return true;
    }
    // Passes true because WriteVertex exchanges the word at 16 whether it holds coordinates or a
    // colour.
    if (set == 1 || set == 2)
        return ReadSecondSet(v, 16, true, owner, set, out);
    return false;
}

// --- 32 bytes, facing ----------------------------------------------------------------

void CFacingBuffer32::CreateDeclaration()
{
    using U = GfxDeclUsage;
    // The float position takes 12 bytes in one element, which leaves the second position usage
    // free for the facing vector at 24.
    const GfxVertexElement elements[] = {Element(0, kFloat3, U::Position, 0),
                                         Element(12, kColour, U::Normal, 0),
                                         Element(16, kColour, U::TexCoord, 0),
                                         Element(20, kColour, U::Color, 0),
                                         Element(24, kColour, U::Position, 1),
                                         Element(28, kColour, U::BlendWeight, 0),
                                         platform::GfxDeclEnd()};
    MakeDeclaration(elements);
}

void CFacingBuffer32::AppendShaderDeclarations(std::string& text)
{
    AppendInputs(text, {{"position0", 0},
                        {"normal0", 3},
                        {"texcoord0", 2},
                        {"color0", 14},
                        {"position1", 5},
                        {"blendweight0", 15}});
}

void CFacingBuffer32::WriteVertex(CVBTranslator& t, int32_t s, int32_t i, uint8_t* d)
{
    const OwnerRanges o = Ranges(t.GetSource());
    const Corner c = ReadCorner(t, s, i);
    std::memset(d, 0, 32);
    PutFloats(d, 0, c.Position);
    PutNormal(d, 12, c.Normal);
    PutBiasedUV(d, 16, c.UV, o);
    bool second = false;
    Put32(d, 20, SecondSetWord(t, s, i, second));
    CVector3 facing = {0.0f, 0.0f, 0.0f};
    t.GetAuxVector(s, i, facing);
    // Stored z, y, x: read as a colour the shader sees x, y, z.
    d[24] = PackFacing(facing.z, o.InvExtra);
    d[25] = PackFacing(facing.y, o.InvExtra);
    d[26] = PackFacing(facing.x, o.InvExtra);
    d[27] = 0x80;
    Put32(d, 28, WarpWord(t, s, i, o));
    // The facing word is left out because its bytes were already stored in swapped order;
    // exchanging it would turn x and z around.
    ExchangeWords(d, {12, 16});
    // Only coordinates are exchanged; a colour keeps the order it came in. ReadAttribute therefore
    // passes false and lets the owner's second set decide.
    if (second)
        ExchangeBytes(d + 20);
}

void CFacingBuffer32::ReadPosition(const uint8_t* v, CRenderableSource* /*owner*/, CVector3& out)
{
    GetFloats(v, 0, out);
}

bool CFacingBuffer32::ReadAttribute(const uint8_t* v, CRenderableSource* owner, int32_t set,
                                    float* out)
{
    if (set == 0)
    {
        GetBiasedUV(v, 16, true, Ranges(owner).Attribute, out);
        return true;
    }
    if (set == 1 || set == 2)
        return ReadSecondSet(v, 20, false, owner, set, out);
    return false;
}

// --- 16 bytes ------------------------------------------------------------------------

void CPackedBuffer16::CreateDeclaration()
{
    using U = GfxDeclUsage;
    const GfxVertexElement elements[] = {
        Element(0, kColour, U::Position, 0), Element(4, kColour, U::Position, 1),
        Element(8, kColour, U::TexCoord, 0), Element(12, kColour, U::Normal, 0),
        platform::GfxDeclEnd()};
    MakeDeclaration(elements);
}

void CPackedBuffer16::AppendShaderDeclarations(std::string& text)
{
    AppendInputs(text, {{"position0", 0}, {"position1", 1}, {"texcoord0", 2}, {"normal0", 3}});
}

// The smallest of the quantised formats: position, coordinates and normal fill all 16 bytes, so
// skin, warp and second-set data of the source are not stored.
void CPackedBuffer16::WriteVertex(CVBTranslator& t, int32_t s, int32_t i, uint8_t* d)
{
    const OwnerRanges o = Ranges(t.GetSource());
    const Corner c = ReadCorner(t, s, i);
    std::memset(d, 0, 16);
    PutBiasedPosition(d, 0, c.Position, o);
    PutBiasedUV(d, 8, c.UV, o);
    PutNormal(d, 12, c.Normal);
    ExchangeWords(d, {0, 4, 8, 12});
}

void CPackedBuffer16::ReadPosition(const uint8_t* v, CRenderableSource* owner, CVector3& out)
{
    GetBiasedPosition(v, 0, true, Ranges(owner).Position, out);
}

bool CPackedBuffer16::ReadAttribute(const uint8_t* v, CRenderableSource* owner, int32_t set,
                                    float* out)
{
    if (set != 0)
        return ReadAbsentSet(set, out);
    GetBiasedUV(v, 8, true, Ranges(owner).Attribute, out);
    return true;
}

// --- 24 bytes, skinned ---------------------------------------------------------------

void CPackedBuffer24S::CreateDeclaration()
{
    using U = GfxDeclUsage;
    const GfxVertexElement elements[] = {Element(0, kColour, U::Position, 0),
                                         Element(4, kColour, U::Position, 1),
                                         Element(8, kColour, U::TexCoord, 0),
                                         Element(12, kColour, U::Normal, 0),
                                         Element(16, kColour, U::BlendWeight, 0),
                                         Element(20, kColour, U::BlendIndices, 0),
                                         platform::GfxDeclEnd()};
    MakeDeclaration(elements);
}

void CPackedBuffer24S::AppendShaderDeclarations(std::string& text)
{
    AppendInputs(text, {{"position0", 0},
                        {"position1", 1},
                        {"texcoord0", 2},
                        {"normal0", 3},
                        {"blendweight0", 11},
                        {"blendindices0", 12}});
}

void CPackedBuffer24S::WriteVertex(CVBTranslator& t, int32_t s, int32_t i, uint8_t* d)
{
    const OwnerRanges o = Ranges(t.GetSource());
    const Corner c = ReadCorner(t, s, i);
    std::memset(d, 0, 24);
    PutBiasedPosition(d, 0, c.Position, o);
    PutBiasedUV(d, 8, c.UV, o);
    PutNormal(d, 12, c.Normal);
    uint32_t weights = 0;
    uint32_t slots = 0;
    // IsColourPacked decides only whether the slots are tripled here. The encodings and the
    // exchange below are the same in either case, unlike in CPackedBuffer32.
    SkinWords(t, s, i, o, IsColourPacked(), weights, slots);
    Put32(d, 16, weights);
    Put32(d, 20, slots);
    ExchangeWords(d, {0, 4, 8, 12, 16, 20});
}

void CPackedBuffer24S::ReadPosition(const uint8_t* v, CRenderableSource* owner, CVector3& out)
{
    GetBiasedPosition(v, 0, true, Ranges(owner).Position, out);
}

bool CPackedBuffer24S::ReadAttribute(const uint8_t* v, CRenderableSource* owner, int32_t set,
                                     float* out)
{
    if (set != 0)
        return ReadAbsentSet(set, out);
    GetBiasedUV(v, 8, true, Ranges(owner).Attribute, out);
    return true;
}

// --- 24 bytes, float position ----------------------------------------------------

void CPackedBuffer24W::CreateDeclaration()
{
    using U = GfxDeclUsage;
    const GfxVertexElement elements[] = {
        Element(0, kFloat3, U::Position, 0), Element(12, kColour, U::Normal, 0),
        Element(16, kColour, U::TexCoord, 0), Element(20, kColour, U::TexCoord, 1),
        platform::GfxDeclEnd()};
    MakeDeclaration(elements);
}

void CPackedBuffer24W::AppendShaderDeclarations(std::string& text)
{
    AppendInputs(text, {{"position0", 0}, {"normal0", 3}, {"texcoord0", 2}, {"texcoord1", 14}});
}

void CPackedBuffer24W::WriteVertex(CVBTranslator& t, int32_t s, int32_t i, uint8_t* d)
{
    const OwnerRanges o = Ranges(t.GetSource());
    const Corner c = ReadCorner(t, s, i);
    std::memset(d, 0, 24);
    PutFloats(d, 0, c.Position);
    PutNormal(d, 12, c.Normal);
    PutBiasedUV(d, 16, c.UV, o);
    bool second = false;
    Put32(d, 20, SecondSetWord(t, s, i, second));
    ExchangeWords(d, {12, 16});
    // Same rule as in CFacingBuffer32: the word at 20 is exchanged only when it holds coordinates.
    if (second)
        ExchangeBytes(d + 20);
}

void CPackedBuffer24W::ReadPosition(const uint8_t* v, CRenderableSource* /*owner*/, CVector3& out)
{
    GetFloats(v, 0, out);
}

bool CPackedBuffer24W::ReadAttribute(const uint8_t* v, CRenderableSource* owner, int32_t set,
                                     float* out)
{
    if (set == 0)
    {
        GetBiasedUV(v, 16, true, Ranges(owner).Attribute, out);
        return true;
    }
    if (set == 1 || set == 2)
        return ReadSecondSet(v, 20, false, owner, set, out);
    return false;
}

// --- 16 bytes, float position ----------------------------------------------------

void CPackedBuffer16W::CreateDeclaration()
{
    using U = GfxDeclUsage;
    const GfxVertexElement elements[] = {Element(0, kFloat3, U::Position, 0),
                                         Element(12, kColour, U::TexCoord, 0),
                                         platform::GfxDeclEnd()};
    MakeDeclaration(elements);
}

void CPackedBuffer16W::AppendShaderDeclarations(std::string& text)
{
    AppendInputs(text, {{"position0", 0}, {"texcoord0", 2}});
}

namespace
{
// Shared by the single-vertex and the run writer, so both produce identical bytes for the same
// input. Only the coordinates are scaled, and their word is the only one exchanged.
void Put16W(uint8_t* d, const CVector3& position, const float uv[2], const OwnerRanges& o)
{
    std::memset(d, 0, 16);
    PutFloats(d, 0, position);
    PutBiasedUV(d, 12, uv, o);
    ExchangeBytes(d + 12);
}
} // namespace

void CPackedBuffer16W::WriteVertex(CVBTranslator& t, int32_t s, int32_t i, uint8_t* d)
{
    const OwnerRanges o = Ranges(t.GetSource());
    // Fetches the two values directly instead of calling ReadCorner, because this format has no
    // room for a normal.
    CVector3 position = {0.0f, 0.0f, 0.0f};
    float uv[2] = {0.0f, 0.0f};
    t.GetPosition(s, i, position);
    t.GetAttribute(s, i, 0, uv);
    Put16W(d, position, uv, o);
}

// Fast path that takes arrays instead of a translator. It reads 2 x count floats from uvs, the
// pair of vertex i starting at 2 x i, and writes 16 x count bytes, so the destination must be that
// large. The ranges are looked up once for the run. A count of 0 writes nothing and still returns
// true.
bool CPackedBuffer16W::WritePositionUVRun(CRenderableSource* owner, const CVector3* positions,
                                          const float* uvs, int32_t count, uint8_t* destination)
{
    const OwnerRanges o = Ranges(owner);
    for (int32_t i = 0; i < count; ++i, destination += 16)
        Put16W(destination, positions[i], uvs + 2 * i, o);
    return true;
}

void CPackedBuffer16W::ReadPosition(const uint8_t* v, CRenderableSource* /*owner*/, CVector3& out)
{
    GetFloats(v, 0, out);
}

bool CPackedBuffer16W::ReadAttribute(const uint8_t* v, CRenderableSource* owner, int32_t set,
                                     float* out)
{
    if (set != 0)
        return ReadAbsentSet(set, out);
    GetBiasedUV(v, 12, true, Ranges(owner).Attribute, out);
    return true;
}

// Formats come in pairs: the even number gives the plain class and the next odd one its Soft
// variant, from 10 and 11 up to 22 and 23. The caller owns the new object and must handle null,
// the answer for any other number.
std::unique_ptr<CBufferInterface> CreatePackedBuffer(int32_t id)
{
    switch (id)
    {
    case 10:
        return std::make_unique<CPackedBuffer32>();
    case 11:
        return std::make_unique<CPackedBuffer32Soft>();
    case 12:
        return std::make_unique<CPackedBuffer24>();
    case 13:
        return std::make_unique<CPackedBuffer24Soft>();
    case 14:
        return std::make_unique<CFacingBuffer32>();
    case 15:
        return std::make_unique<CFacingBuffer32Soft>();
    case 16:
        return std::make_unique<CPackedBuffer16>();
    case 17:
        return std::make_unique<CPackedBuffer16Soft>();
    case 18:
        return std::make_unique<CPackedBuffer24S>();
    case 19:
        return std::make_unique<CPackedBuffer24SSoft>();
    case 20:
        return std::make_unique<CPackedBuffer24W>();
    case 21:
        return std::make_unique<CPackedBuffer24WSoft>();
    case 22:
        return std::make_unique<CPackedBuffer16W>();
    case 23:
        return std::make_unique<CPackedBuffer16WSoft>();
    default:
        return nullptr;
    }
}
