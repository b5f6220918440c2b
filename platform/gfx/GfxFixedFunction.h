#pragma once

#include "platform/gfx/GfxTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace platform
{

// The fixed-function pipeline as GLSL. Each combination of the states that
// shape the pipeline is packed into a key; the program text is generated once
// per key and cached by the device. Values that change often (matrices,
// lights, colours, fog distances, the alpha reference) are uniform-block
// data, not part of a key.
//
// Every vertex program, generated or translated from vs.1.1, hands the pixel
// program the same outputs: v_Diffuse, v_Specular, v_Tex[8], v_Fog (the
// vertex fog factor, 1 = no fog) and v_FogDepth (eye depth for table fog).

// Shapes the vertex program.
struct GfxFfVertexKey
{
    uint8_t PositionT = 0; // pre-transformed screen positions with rhw
    uint8_t HasNormal = 0;
    uint8_t HasDiffuse = 0;
    uint8_t HasSpecular = 0;
    uint8_t TexSetSize[8] = {}; // floats per texture set of the vertex, 0 = absent
    uint8_t Lighting = 0;
    uint8_t LightTypes[kGfxMaxActiveLights] = {}; // 0 = off, else GfxLightType
    uint8_t ColorVertex = 0;
    uint8_t DiffuseSource = 0;
    uint8_t AmbientSource = 0;
    uint8_t SpecularSource = 0;
    uint8_t EmissiveSource = 0;
    uint8_t SpecularEnable = 0;
    uint8_t LocalViewer = 0;
    uint8_t NormalizeNormals = 0;
    uint8_t FogVertexMode = 0; // GfxFogMode computed per vertex, 0 = none
    uint8_t RangeFog = 0;
    uint8_t StageCount = 0;        // stages whose coordinates are needed
    uint8_t TexCoordIndex[8] = {}; // set number | generation mode << 4
    uint8_t TexTransform[8] = {};  // count 0..4 | 0x80 projected
};

struct GfxFfPixelStage
{
    uint8_t ColorOp = 0;
    uint8_t ColorArg0 = 0;
    uint8_t ColorArg1 = 0;
    uint8_t ColorArg2 = 0;
    uint8_t AlphaOp = 0;
    uint8_t AlphaArg0 = 0;
    uint8_t AlphaArg1 = 0;
    uint8_t AlphaArg2 = 0;
    uint8_t ResultTemp = 0;
    uint8_t TextureKind = 0; // 0 none, 1 2D, 2 cube
    uint8_t Projected = 0;   // coordinate count whose last one divides, 0 = not
};

// Shapes the pixel program.
struct GfxFfPixelKey
{
    GfxFfPixelStage Stages[kGfxMaxStages];
    uint8_t StageCount = 0;
    uint8_t AlphaFunc = 0; // GfxCompare, 0 = no alpha test
    uint8_t Fog = 0;       // 0 off, 1 vertex factor, 2 exp, 3 exp2, 4 linear (per pixel)
    uint8_t SpecularAdd = 0;
};

// Options that depend on the GL driver, fixed for a device.
struct GfxGlslOptions
{
    // Without clip control the vertex program flips y and maps depth 0..1 to
    // -1..1 itself.
    bool ManualClipSpace = false;
};

template <typename Key>
struct GfxKeyHash
{
    // Eight bytes a step: a key is hashed whenever the states that shape a
    // program change, often several times a frame.
    size_t operator()(const Key& key) const
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&key);
        uint64_t hash = 1469598103934665603ull;
        size_t i = 0;
        for (; i + 8 <= sizeof(Key); i += 8)
        {
            uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
            hash ^= hash >> 29;
        }
        for (; i < sizeof(Key); ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
        return size_t(hash);
    }
};

template <typename Key>
struct GfxKeyEqual
{
    bool operator()(const Key& a, const Key& b) const
    {
        return std::memcmp(&a, &b, sizeof(Key)) == 0;
    }
};

class CGfxFixedFunction
{
public:
    static std::string VertexProgram(const GfxFfVertexKey& key, const GfxGlslOptions& options);
    static std::string PixelProgram(const GfxFfPixelKey& key);
    // The uniform blocks and outputs shared by all vertex programs.
    static std::string VertexPrologue();
    // Turns the Direct3D clip position `pos` into gl_Position: the half-pixel
    // offset and, without clip control, the y flip and the depth range.
    static std::string VertexEpilogue(const GfxGlslOptions& options);
};

// Attribute locations of the fixed-function inputs.
constexpr uint32_t kGfxAttribPosition = 0;
constexpr uint32_t kGfxAttribBlendWeight = 1;
constexpr uint32_t kGfxAttribBlendIndices = 2;
constexpr uint32_t kGfxAttribNormal = 3;
constexpr uint32_t kGfxAttribPSize = 4;
constexpr uint32_t kGfxAttribDiffuse = 5;
constexpr uint32_t kGfxAttribSpecular = 6;
constexpr uint32_t kGfxAttribTexCoord0 = 8;

// Uniform block bindings. Transform and lighting hold what changes a few
// times a frame; draw, pixel and constants what may change on every draw
// (they are streamed, see CGfxUniformRing).
constexpr uint32_t kGfxBlockTransform = 0;
constexpr uint32_t kGfxBlockLighting = 1;
constexpr uint32_t kGfxBlockPixel = 2;
constexpr uint32_t kGfxBlockConstants = 3;
constexpr uint32_t kGfxBlockDraw = 4;

// The blocks as the CPU fills them (std140 layout).
struct GfxTransformBlock
{
    float Projection[16];
    float TexMatrix[8][16];
    float Viewport[4];    // x, y, width, height
    float DepthRange[4];  // min z, max z, 1 / (max - min) or 0
    float PixelOffset[4]; // NDC offset of half a pixel: 1 / width, -1 / height
};

struct GfxLightBlockEntry
{
    float Diffuse[4];
    float Specular[4];
    float Ambient[4];
    float Position[4];  // eye space
    float Direction[4]; // eye space, towards where the light shines
    float Params0[4];   // range, falloff, attenuation 0, attenuation 1
    float Params1[4];   // attenuation 2, cos(theta / 2), cos(phi / 2), 0
};

struct GfxLightingBlock
{
    float GlobalAmbient[4];
    GfxLightBlockEntry Lights[kGfxMaxActiveLights];
};

struct GfxDrawBlock
{
    float WorldView[16];
    float NormalMatrix[16];
    float MatDiffuse[4];
    float MatAmbient[4];
    float MatSpecular[4];
    float MatEmissive[4];
    float MatPower[4];
};

struct GfxPixelBlock
{
    float TextureFactor[4];
    float FogColor[4];
    float FogParams[4]; // start, end, density, 1 / (end - start)
    float AlphaRef[4];  // reference 0..255
};

constexpr uint32_t kGfxMaxShaderConstants = 96;

} // namespace platform
