#pragma once

#include "render/BufferInterface.h"

#include <memory>

// The float layouts (ids 2 to 7), read by the fixed-function pipeline
// through their flexible-vertex-format codes: position and normal as three
// floats each, then texture coordinates, a colour or a second set.

// 32 bytes: position, normal, first coordinates.
class CBasicSourceBuffer : public CBufferInterface
{
public:
    int32_t GetFormatId() override { return 2; }
    uint32_t GetFVF() override { return 0x112; }
    uint32_t GetStride() override { return 32; }
    void CreateDeclaration() override;
    void AppendShaderDeclarations(std::string& text) override;
    void WriteVertex(CVBTranslator& translator, int32_t section, int32_t vertex,
                     uint8_t* destination) override;
    void ReadPosition(const uint8_t* vertex, CRenderableSource* owner, CVector3& out) override;
    bool ReadAttribute(const uint8_t* vertex, CRenderableSource* owner, int32_t set,
                       float* out) override;
};

using CBasicSourceBufferSoftware = CSoftwareTwin<CBasicSourceBuffer, 3>;

// 36 bytes: position, normal, the colour of the colour set, first
// coordinates.
class CSourceVCBuffer : public CBufferInterface
{
public:
    int32_t GetFormatId() override { return 4; }
    uint32_t GetFVF() override { return 0x152; }
    uint32_t GetStride() override { return 36; }
    void WriteVertex(CVBTranslator& translator, int32_t section, int32_t vertex,
                     uint8_t* destination) override;
    void ReadPosition(const uint8_t* vertex, CRenderableSource* owner, CVector3& out) override;
    bool ReadAttribute(const uint8_t* vertex, CRenderableSource* owner, int32_t set,
                       float* out) override;
};

using CSourceVCBufferSoftware = CSoftwareTwin<CSourceVCBuffer, 5>;

// 40 bytes: position, normal, first and second coordinates.
class CSourceVCBufferT2 : public CBufferInterface
{
public:
    int32_t GetFormatId() override { return 6; }
    uint32_t GetFVF() override { return 0x212; }
    uint32_t GetStride() override { return 40; }
    void WriteVertex(CVBTranslator& translator, int32_t section, int32_t vertex,
                     uint8_t* destination) override;
    void ReadPosition(const uint8_t* vertex, CRenderableSource* owner, CVector3& out) override;
    bool ReadAttribute(const uint8_t* vertex, CRenderableSource* owner, int32_t set,
                       float* out) override;
};

using CSourceVCBufferT2Software = CSoftwareTwin<CSourceVCBufferT2, 7>;

// The float layout of table id 2 to 7; null for other ids.
std::unique_ptr<CBufferInterface> CreateSourceBuffer(int32_t id);
