#include "render/FvfBuffers.h"

#include "render/VBTranslator.h"

#include <cstring>

namespace
{
struct FormatRow
{
    uint32_t Fvf;
    uint32_t Stride;
    bool Software;
};

// Ids 0 to 23, in table order.
constexpr FormatRow kFormats[24] = {
    {0x2C4, 40, false}, {0xC2, 20, false}, {0x112, 32, false}, {0x112, 32, true},
    {0x152, 36, false}, {0x152, 36, true}, {0x212, 40, false}, {0x212, 40, true},
    {0x242, 32, false}, {0x242, 32, true}, {0, 32, false},     {0, 32, true},
    {0, 24, false},     {0, 24, true},     {0, 32, false},     {0, 32, true},
    {0, 16, false},     {0, 16, true},     {0, 24, false},     {0, 32, true},
    {0, 24, false},     {0, 24, true},     {0, 16, false},     {0, 16, true},
};

class CPackedStandIn : public CBufferInterface
{
public:
    explicit CPackedStandIn(int32_t id) : m_Id(id) {}
    int32_t GetFormatId() override { return m_Id; }
    uint32_t GetFVF() override { return 0; }
    uint32_t GetStride() override { return kFormats[m_Id].Stride; }
    bool IsSoftware() override { return kFormats[m_Id].Software; }

private:
    int32_t m_Id;
};

void Put(uint8_t*& at, const void* value, size_t bytes)
{
    std::memcpy(at, value, bytes);
    at += bytes;
}
} // namespace

void CFvfBuffer::AppendShaderDeclarations(std::string& text)
{
    // The plain layout's inputs as the generated shaders number them; the
    // layouts with colours or a second set are read through their codes.
    if (m_Id == 2 || m_Id == 3)
        text += "dcl_position0 v0\r\ndcl_normal0 v3\r\ndcl_texcoord0 v2\r\n";
}

void CFvfBuffer::WriteVertex(CVBTranslator& translator, int32_t section, int32_t vertex,
                             uint8_t* destination)
{
    if (m_Id < 2 || m_Id > 7)
        return;
    CVector3 position;
    CVector3 normal;
    translator.GetPosition(section, vertex, position);
    translator.GetNormal(section, vertex, normal);
    float uv[2];
    translator.GetUV(section, vertex, 0, uv);
    uint8_t* at = destination;
    Put(at, &position, 12);
    Put(at, &normal, 12);
    if (m_Id == 4 || m_Id == 5)
    {
        const uint32_t colour = translator.GetColour(section, vertex);
        Put(at, &colour, 4);
    }
    Put(at, uv, 8);
    if (m_Id == 6 || m_Id == 7)
    {
        translator.GetUV(section, vertex, 2, uv);
        Put(at, uv, 8);
    }
}

std::unique_ptr<CBufferInterface> CreateFvfBuffer(int32_t id)
{
    if (id < 0 || id > 9)
        return nullptr;
    const FormatRow& row = kFormats[id];
    return std::make_unique<CFvfBuffer>(id, row.Fvf, row.Stride, row.Software);
}

std::unique_ptr<CBufferInterface> CreatePackedBuffer(int32_t id)
{
    if (id < 10 || id > 23)
        return nullptr;
    return std::make_unique<CPackedStandIn>(id);
}
