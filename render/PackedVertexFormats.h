#pragma once

#include "render/BufferInterface.h"

#include <cstdint>
#include <memory>

// The quantisation of the packed vertex formats. Positions and texture
// coordinates become 16-bit values spanning minus to plus the owning
// source's position range R (attribute range A), normals bytes; every
// result is truncated toward zero after adding 0.5 and keeps its low 16
// (or 8) bits.
namespace vertex_packing
{
// Toward zero; NaN gives 0 and values past the int32 range its ends.
int32_t Truncate(float value);
// (v + R) x (0.5 x 65535 x inverse) + 0.5: -R gives 0, +R 65535. An
// inverse of 0 (a range that is not positive) gives 0.
uint16_t PackBiased(float value, float range, float inverse);
float UnpackBiased(uint16_t packed, float range);
// v x 32767 x inverse + 0.5.
uint16_t PackSigned(float value, float inverse);
float UnpackSigned(uint16_t packed, float range);
// t x 65535 + 0.5 (the second texture set, which spans 0 to 1).
uint16_t PackPlain(float value);
float UnpackPlain(uint16_t packed);
// (n + 1) x 127.5 + 0.5.
uint8_t PackNormal(float value);
// A facing-vector component: trunc(c x inverse x 128 + 128) in 0..255.
uint8_t PackFacing(float value, float inverse);
// Swaps bytes 0 and 2 of the word at `word`: a shader reading the word as a
// colour, which presents bytes 2, 1, 0, 3 as x, y, z, w, then sees the
// bytes in their stored order.
void ExchangeBytes(uint8_t* word);
} // namespace vertex_packing

// 32 bytes, 16-bit position and coordinates (signed without the colour
// flag), normal, skin words and the warp word.
class CPackedBuffer32 : public CBufferInterface
{
public:
    int32_t GetFormatId() override { return 10; }
    uint32_t GetFVF() override { return 0; }
    uint32_t GetStride() override { return 32; }
    void CreateDeclaration() override;
    void AppendShaderDeclarations(std::string& text) override;
    void WriteVertex(CVBTranslator& translator, int32_t section, int32_t vertex,
                     uint8_t* destination) override;
    void ReadPosition(const uint8_t* vertex, CRenderableSource* owner, CVector3& out) override;
    bool ReadAttribute(const uint8_t* vertex, CRenderableSource* owner, int32_t set,
                       float* out) override;
};

using CPackedBuffer32Soft = CSoftwareTwin<CPackedBuffer32, 11>;

// 24 bytes, 16-bit position and coordinates, normal, the second-set word
// (second coordinates or colour) and the warp word.
class CPackedBuffer24 : public CBufferInterface
{
public:
    int32_t GetFormatId() override { return 12; }
    uint32_t GetFVF() override { return 0; }
    uint32_t GetStride() override { return 24; }
    void CreateDeclaration() override;
    void AppendShaderDeclarations(std::string& text) override;
    void WriteVertex(CVBTranslator& translator, int32_t section, int32_t vertex,
                     uint8_t* destination) override;
    void ReadPosition(const uint8_t* vertex, CRenderableSource* owner, CVector3& out) override;
    bool ReadAttribute(const uint8_t* vertex, CRenderableSource* owner, int32_t set,
                       float* out) override;
};

using CPackedBuffer24Soft = CSoftwareTwin<CPackedBuffer24, 13>;

// 32 bytes, float position, normal, coordinates, the second-set word, the
// facing (auxiliary) vector and the warp word.
class CFacingBuffer32 : public CBufferInterface
{
public:
    int32_t GetFormatId() override { return 14; }
    uint32_t GetFVF() override { return 0; }
    uint32_t GetStride() override { return 32; }
    void CreateDeclaration() override;
    void AppendShaderDeclarations(std::string& text) override;
    void WriteVertex(CVBTranslator& translator, int32_t section, int32_t vertex,
                     uint8_t* destination) override;
    void ReadPosition(const uint8_t* vertex, CRenderableSource* owner, CVector3& out) override;
    bool ReadAttribute(const uint8_t* vertex, CRenderableSource* owner, int32_t set,
                       float* out) override;
};

// The software twin of the facing format is the 32-byte packed format.
using CFacingBuffer32Soft = CSoftwareTwin<CPackedBuffer32, 15>;

// 16 bytes: 16-bit position and coordinates, normal.
class CPackedBuffer16 : public CBufferInterface
{
public:
    int32_t GetFormatId() override { return 16; }
    uint32_t GetFVF() override { return 0; }
    uint32_t GetStride() override { return 16; }
    void CreateDeclaration() override;
    void AppendShaderDeclarations(std::string& text) override;
    void WriteVertex(CVBTranslator& translator, int32_t section, int32_t vertex,
                     uint8_t* destination) override;
    void ReadPosition(const uint8_t* vertex, CRenderableSource* owner, CVector3& out) override;
    bool ReadAttribute(const uint8_t* vertex, CRenderableSource* owner, int32_t set,
                       float* out) override;
};

using CPackedBuffer16Soft = CSoftwareTwin<CPackedBuffer16, 17>;

// 24 bytes, skinned: 16-bit position and coordinates, normal, skin words.
class CPackedBuffer24S : public CBufferInterface
{
public:
    int32_t GetFormatId() override { return 18; }
    uint32_t GetFVF() override { return 0; }
    uint32_t GetStride() override { return 24; }
    void CreateDeclaration() override;
    void AppendShaderDeclarations(std::string& text) override;
    void WriteVertex(CVBTranslator& translator, int32_t section, int32_t vertex,
                     uint8_t* destination) override;
    void ReadPosition(const uint8_t* vertex, CRenderableSource* owner, CVector3& out) override;
    bool ReadAttribute(const uint8_t* vertex, CRenderableSource* owner, int32_t set,
                       float* out) override;
};

// The software twin of the skinned 24-byte format is the 32-byte format.
using CPackedBuffer24SSoft = CSoftwareTwin<CPackedBuffer32, 19>;

// 24 bytes, float position, normal, coordinates and the second-set word.
class CPackedBuffer24W : public CBufferInterface
{
public:
    int32_t GetFormatId() override { return 20; }
    uint32_t GetFVF() override { return 0; }
    uint32_t GetStride() override { return 24; }
    void CreateDeclaration() override;
    void AppendShaderDeclarations(std::string& text) override;
    void WriteVertex(CVBTranslator& translator, int32_t section, int32_t vertex,
                     uint8_t* destination) override;
    void ReadPosition(const uint8_t* vertex, CRenderableSource* owner, CVector3& out) override;
    bool ReadAttribute(const uint8_t* vertex, CRenderableSource* owner, int32_t set,
                       float* out) override;
};

// The software twin of the float-position 24-byte format is the 16-bit
// 24-byte format.
using CPackedBuffer24WSoft = CSoftwareTwin<CPackedBuffer24, 21>;

// 16 bytes: float position and coordinates only.
class CPackedBuffer16W : public CBufferInterface
{
public:
    int32_t GetFormatId() override { return 22; }
    uint32_t GetFVF() override { return 0; }
    uint32_t GetStride() override { return 16; }
    void CreateDeclaration() override;
    void AppendShaderDeclarations(std::string& text) override;
    void WriteVertex(CVBTranslator& translator, int32_t section, int32_t vertex,
                     uint8_t* destination) override;
    bool WritePositionUVRun(CRenderableSource* owner, const CVector3* positions, const float* uvs,
                            int32_t count, uint8_t* destination) override;
    void ReadPosition(const uint8_t* vertex, CRenderableSource* owner, CVector3& out) override;
    bool ReadAttribute(const uint8_t* vertex, CRenderableSource* owner, int32_t set,
                       float* out) override;
};

using CPackedBuffer16WSoft = CSoftwareTwin<CPackedBuffer16W, 23>;

// The packed format of table id 10 to 23; null for other ids.
std::unique_ptr<CBufferInterface> CreatePackedBuffer(int32_t id);
