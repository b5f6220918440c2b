/*
 * Packs vertices into the plain float layouts and unpacks them again. WriteVertex pulls position,
 * normal and attributes for one vertex of a section from the translator and stores them at fixed
 * byte offsets; ReadPosition and ReadAttribute take them back from the same offsets, so the two
 * sides must change together, along with the stride and format code in the header. Attribute set 0
 * is the first coordinates, set 1 the colour and set 2 the second coordinates. CreateSourceBuffer
 * picks the layout for an id.
 */
#include "render/SourceVertexBuffers.h"

#include "core/math/Color.h"
#include "platform/gfx/GfxTypes.h"
#include "render/VBTranslator.h"

#include <cstring>

namespace
{
// Opaque white, the same value in any channel order; stands in wherever a vertex has no colour of
// its own.
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Position and normal, three floats each, at 0 and 12.
void PutPositionAndNormal(CVBTranslator& t, int32_t s, int32_t i, uint8_t* d)
{
    // Zeroed beforehand, so that defined values are stored even if the translator leaves them
    // alone.
    CVector3 position = {0.0f, 0.0f, 0.0f};
    CVector3 normal = {0.0f, 0.0f, 0.0f};
    t.GetPosition(s, i, position);
    t.GetNormal(s, i, normal);
    const float values[6] = {position.x, position.y, position.z, normal.x, normal.y, normal.z};
    std::memcpy(d, values, sizeof(values));
}

void PutUV(CVBTranslator& t, int32_t s, int32_t i, int32_t set, uint8_t* at)
{
    // The result of GetAttribute is not checked: a set that the translator does not fill in is
    // stored as 0, 0.
    float uv[2] = {0.0f, 0.0f};
    t.GetAttribute(s, i, set, uv);
    std::memcpy(at, uv, sizeof(uv));
}

void GetPosition(const uint8_t* v, CVector3& out)
{
    // Copied with memcpy because the vertex is raw bytes, with no promise of float alignment.
    float values[3];
    std::memcpy(values, v, sizeof(values));
    out = {values[0], values[1], values[2]};
}

// Puts the bits of the word into the first float without converting the number; out[1] is not
// written.
void PutWord(float* out, uint32_t word)
{
    std::memcpy(out, &word, sizeof(word));
}

platform::GfxVertexElement Element(uint16_t offset, platform::GfxDeclType type,
                                   platform::GfxDeclUsage usage)
{
    platform::GfxVertexElement e;
    e.Stream = 0;
    e.Offset = offset;
    e.Type = type;
    e.Method = 0;
    e.Usage = usage;
    e.UsageIndex = 0;
    return e;
}
} // namespace

void CBasicSourceBuffer::CreateDeclaration()
{
    using platform::GfxDeclType;
    using platform::GfxDeclUsage;
    // The offsets follow WriteVertex: 12 + 12 + 8 bytes, ending at the stride of 32.
    const platform::GfxVertexElement elements[] = {
        Element(0, GfxDeclType::Float3, GfxDeclUsage::Position),
        Element(12, GfxDeclType::Float3, GfxDeclUsage::Normal),
        Element(24, GfxDeclType::Float2, GfxDeclUsage::TexCoord), platform::GfxDeclEnd()};
    MakeDeclaration(elements);
}

void CBasicSourceBuffer::AppendShaderDeclarations(std::string& text)
{
    // The register numbers have to match those the shader text reads: the normal is in v3 and the
    // coordinates in v2, not in sequence.
    text += "dcl_position0 v0\r\ndcl_normal0 v3\r\ndcl_texcoord0 v2\r\n";
}

void CBasicSourceBuffer::WriteVertex(CVBTranslator& t, int32_t s, int32_t i, uint8_t* d)
{
    PutPositionAndNormal(t, s, i, d);
    PutUV(t, s, i, 0, d + 24);
}

void CBasicSourceBuffer::ReadPosition(const uint8_t* v, CRenderableSource* /*owner*/, CVector3& out)
{
    GetPosition(v, out);
}

bool CBasicSourceBuffer::ReadAttribute(const uint8_t* v, CRenderableSource* /*owner*/, int32_t set,
                                       float* out)
{
    if (set == 0)
    {
        std::memcpy(out, v + 24, 8);
        return true;
    }
    // The layout stores no colour, yet the set counts as present and reads as white. Other sets
    // answer false and leave `out` alone.
    if (set == 1)
    {
        PutWord(out, kWhite);
        return true;
    }
    return false;
}

void CSourceVCBuffer::WriteVertex(CVBTranslator& t, int32_t s, int32_t i, uint8_t* d)
{
    PutPositionAndNormal(t, s, i, d);
    // The first four bytes of the colour set's element, in the light
    // multiplier's range like every vertex colour handed to the device.
    float element[2];
    // Stays white, and skips the conversion, when the source has no colour set.
    uint32_t colour = kWhite;
    if (t.GetAttribute(s, i, 1, element))
    {
        std::memcpy(&colour, element, sizeof(colour));
        if (g_pColorCompress)
            colour = g_pColorCompress(colour);
    }
    // The flexible vertex format puts the diffuse colour before the texture coordinates, so the
    // colour takes 24 to 27 and the coordinates move to 28.
    std::memcpy(d + 24, &colour, sizeof(colour));
    PutUV(t, s, i, 0, d + 28);
}

void CSourceVCBuffer::ReadPosition(const uint8_t* v, CRenderableSource* /*owner*/, CVector3& out)
{
    GetPosition(v, out);
}

bool CSourceVCBuffer::ReadAttribute(const uint8_t* v, CRenderableSource* /*owner*/, int32_t set,
                                    float* out)
{
    if (set == 0)
    {
        std::memcpy(out, v + 28, 8);
        return true;
    }
    if (set == 1)
    {
        // Four bytes, so just the first float of `out` is set. The colour comes back as stored,
        // after any g_pColorCompress.
        std::memcpy(out, v + 24, 4);
        return true;
    }
    return false;
}

void CSourceVCBufferT2::WriteVertex(CVBTranslator& t, int32_t s, int32_t i, uint8_t* d)
{
    PutPositionAndNormal(t, s, i, d);
    PutUV(t, s, i, 0, d + 24);
    // Set 2, not 1, is the second pair of coordinates, since set 1 means the colour. It fills
    // bytes 32 to 39 of the 40.
    PutUV(t, s, i, 2, d + 32);
}

void CSourceVCBufferT2::ReadPosition(const uint8_t* v, CRenderableSource* /*owner*/, CVector3& out)
{
    GetPosition(v, out);
}

bool CSourceVCBufferT2::ReadAttribute(const uint8_t* v, CRenderableSource* /*owner*/, int32_t set,
                                      float* out)
{
    if (set == 0 || set == 2)
    {
        std::memcpy(out, v + (set == 0 ? 24 : 32), 8);
        return true;
    }
    if (set == 1)
    {
        PutWord(out, kWhite);
        return true;
    }
    return false;
}

std::unique_ptr<CBufferInterface> CreateSourceBuffer(int32_t id)
{
    // Even ids are the base layouts, and each odd id is the software twin of the one before it: 5
    // goes with 4.
    switch (id)
    {
    case 2:
        return std::make_unique<CBasicSourceBuffer>();
    case 3:
        return std::make_unique<CBasicSourceBufferSoftware>();
    case 4:
        return std::make_unique<CSourceVCBuffer>();
    case 5:
        return std::make_unique<CSourceVCBufferSoftware>();
    case 6:
        return std::make_unique<CSourceVCBufferT2>();
    case 7:
        return std::make_unique<CSourceVCBufferT2Software>();
    default:
        return nullptr;
    }
}
