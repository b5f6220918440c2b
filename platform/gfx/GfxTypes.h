#pragma once

// Types of the graphics device layer: a device in the shape the renderer was
// designed against (states, stages, surfaces, locks, flexible vertex formats),
// carried out over OpenGL 3.3 core. Values that cross into files or settings
// (pixel formats, vertex-format codes, compare functions, primitive kinds) keep
// the numbering the stored data uses; the rest share that numbering, so the
// renderer and the device speak one language.

#include <cstdint>
#include <cstring>

namespace platform
{

// --- Pixel formats -----------------------------------------------------------

constexpr uint32_t GfxFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
           (uint32_t(uint8_t(d)) << 24);
}

enum class GfxFormat : uint32_t
{
    Unknown = 0,
    R8G8B8 = 20,
    A8R8G8B8 = 21,
    X8R8G8B8 = 22,
    R5G6B5 = 23,
    X1R5G5B5 = 24,
    A1R5G5B5 = 25,
    A4R4G4B4 = 26,
    R3G3B2 = 27,
    A8 = 28,
    A8R3G3B2 = 29,
    X4R4G4B4 = 30,
    P8 = 41,
    L8 = 50,
    A8L8 = 51,
    D16Lockable = 70,
    D32 = 71,
    D15S1 = 73,
    D24S8 = 75,
    D24X8 = 77,
    D24X4S4 = 79,
    D16 = 80,
    D32FLockable = 82,
    D24FS8 = 83,
    Index16 = 101,
    Index32 = 102,
    R16F = 111,
    G16R16F = 112,
    A16B16G16R16F = 113,
    R32F = 114,
    G32R32F = 115,
    A32B32G32R32F = 116,
    UYVY = GfxFourCC('U', 'Y', 'V', 'Y'),
    YUY2 = GfxFourCC('Y', 'U', 'Y', '2'),
    DXT1 = GfxFourCC('D', 'X', 'T', '1'),
    DXT2 = GfxFourCC('D', 'X', 'T', '2'),
    DXT3 = GfxFourCC('D', 'X', 'T', '3'),
    DXT4 = GfxFourCC('D', 'X', 'T', '4'),
    DXT5 = GfxFourCC('D', 'X', 'T', '5'),
};

// --- Resources ---------------------------------------------------------------

enum class GfxPool : uint32_t
{
    Default = 0,   // device memory; must be released before a reset
    Managed = 1,   // device memory with a system copy; survives a reset
    SystemMem = 2, // system memory; source of surface updates
    Scratch = 3,   // system memory, any format, never drawn
};

enum class GfxResourceType : uint32_t
{
    Surface = 1,
    Texture = 3,
    CubeTexture = 5,
    VertexBuffer = 6,
    IndexBuffer = 7,
};

// Usage flags of resources.
constexpr uint32_t kGfxUsageRenderTarget = 0x1;
constexpr uint32_t kGfxUsageDepthStencil = 0x2;
constexpr uint32_t kGfxUsageWriteOnly = 0x8;
constexpr uint32_t kGfxUsageSoftwareProcessing = 0x10;
constexpr uint32_t kGfxUsageDynamic = 0x200;
constexpr uint32_t kGfxUsageAutoGenMipmap = 0x400;

// Lock flags.
constexpr uint32_t kGfxLockReadOnly = 0x10;
constexpr uint32_t kGfxLockNoSysLock = 0x800;
constexpr uint32_t kGfxLockNoOverwrite = 0x1000;
constexpr uint32_t kGfxLockDiscard = 0x2000;

enum class GfxCubeFace : uint32_t
{
    PositiveX = 0,
    NegativeX = 1,
    PositiveY = 2,
    NegativeY = 3,
    PositiveZ = 4,
    NegativeZ = 5,
};

struct GfxRect
{
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
};

struct GfxLockedRect
{
    int32_t Pitch = 0;    // bytes per row (per row of 4x4 blocks for block formats)
    void* Bits = nullptr; // first byte of the locked rectangle
};

struct GfxSurfaceDesc
{
    GfxFormat Format = GfxFormat::Unknown;
    GfxResourceType Type = GfxResourceType::Surface;
    uint32_t Usage = 0;
    GfxPool Pool = GfxPool::Default;
    uint32_t Width = 0;
    uint32_t Height = 0;
};

// --- Drawing -----------------------------------------------------------------

enum class GfxPrimitiveType : uint32_t
{
    PointList = 1,
    LineList = 2,
    LineStrip = 3,
    TriangleList = 4,
    TriangleStrip = 5,
    TriangleFan = 6,
};

constexpr uint32_t kGfxClearTarget = 0x1;
constexpr uint32_t kGfxClearZBuffer = 0x2;
constexpr uint32_t kGfxClearStencil = 0x4;

struct GfxViewport
{
    uint32_t X = 0;
    uint32_t Y = 0;
    uint32_t Width = 0;
    uint32_t Height = 0;
    float MinZ = 0.0f;
    float MaxZ = 1.0f;
};

// --- Render states -----------------------------------------------------------

// The render states the renderer sets, in a dense numbering of our own (the
// state cache is an array indexed by it). Values are those of the enums below;
// floats travel as their bit pattern (GfxFloatBits).
enum class GfxRenderState : uint32_t
{
    ZEnable,
    FillMode,
    ShadeMode,
    ZWriteEnable,
    AlphaTestEnable,
    SrcBlend,
    DestBlend,
    CullMode,
    ZFunc,
    AlphaRef,
    AlphaFunc,
    DitherEnable,
    AlphaBlendEnable,
    FogEnable,
    SpecularEnable,
    FogColor,
    FogTableMode,
    FogStart,
    FogEnd,
    FogDensity,
    RangeFogEnable,
    StencilEnable,
    StencilFail,
    StencilZFail,
    StencilPass,
    StencilFunc,
    StencilRef,
    StencilMask,
    StencilWriteMask,
    TextureFactor,
    Lighting,
    Ambient,
    FogVertexMode,
    ColorVertex,
    LocalViewer,
    NormalizeNormals,
    DiffuseMaterialSource,
    SpecularMaterialSource,
    AmbientMaterialSource,
    EmissiveMaterialSource,
    ClipPlaneEnable,
    ColorWriteEnable,
    BlendOp,
    ScissorTestEnable,
    SlopeScaleDepthBias,
    DepthBias,
    Count
};

enum class GfxCompare : uint32_t
{
    Never = 1,
    Less = 2,
    Equal = 3,
    LessEqual = 4,
    Greater = 5,
    NotEqual = 6,
    GreaterEqual = 7,
    Always = 8,
};

enum class GfxBlend : uint32_t
{
    Zero = 1,
    One = 2,
    SrcColor = 3,
    InvSrcColor = 4,
    SrcAlpha = 5,
    InvSrcAlpha = 6,
    DestAlpha = 7,
    InvDestAlpha = 8,
    DestColor = 9,
    InvDestColor = 10,
    SrcAlphaSat = 11,
};

enum class GfxBlendOp : uint32_t
{
    Add = 1,
    Subtract = 2,
    RevSubtract = 3,
    Min = 4,
    Max = 5,
};

enum class GfxCull : uint32_t
{
    None = 1,
    CW = 2,  // cull faces whose corners run clockwise on screen
    CCW = 3, // cull faces whose corners run counter-clockwise on screen
};

enum class GfxFill : uint32_t
{
    Point = 1,
    Wireframe = 2,
    Solid = 3,
};

enum class GfxShade : uint32_t
{
    Flat = 1,
    Gouraud = 2,
};

enum class GfxFogMode : uint32_t
{
    None = 0,
    Exp = 1,
    Exp2 = 2,
    Linear = 3,
};

enum class GfxMaterialSource : uint32_t
{
    Material = 0,
    Color1 = 1, // the vertex's diffuse colour
    Color2 = 2, // the vertex's specular colour
};

enum class GfxStencilOp : uint32_t
{
    Keep = 1,
    Zero = 2,
    Replace = 3,
    IncrSat = 4,
    DecrSat = 5,
    Invert = 6,
    Incr = 7,
    Decr = 8,
};

// Colour write mask bits.
constexpr uint32_t kGfxColorWriteRed = 0x1;
constexpr uint32_t kGfxColorWriteGreen = 0x2;
constexpr uint32_t kGfxColorWriteBlue = 0x4;
constexpr uint32_t kGfxColorWriteAlpha = 0x8;

// --- Texture stages and samplers ----------------------------------------------

constexpr uint32_t kGfxMaxStages = 8;

enum class GfxStageState : uint32_t
{
    ColorOp,
    ColorArg1,
    ColorArg2,
    AlphaOp,
    AlphaArg1,
    AlphaArg2,
    TexCoordIndex,
    TextureTransformFlags,
    ColorArg0,
    AlphaArg0,
    ResultArg,
    Count
};

enum class GfxTextureOp : uint32_t
{
    Disable = 1,
    SelectArg1 = 2,
    SelectArg2 = 3,
    Modulate = 4,
    Modulate2x = 5,
    Modulate4x = 6,
    Add = 7,
    AddSigned = 8,
    AddSigned2x = 9,
    Subtract = 10,
    AddSmooth = 11,
    BlendDiffuseAlpha = 12,
    BlendTextureAlpha = 13,
    BlendFactorAlpha = 14,
    BlendTextureAlphaPM = 15,
    BlendCurrentAlpha = 16,
    PreModulate = 17,
    ModulateAlphaAddColor = 18,
    ModulateColorAddAlpha = 19,
    ModulateInvAlphaAddColor = 20,
    ModulateInvColorAddAlpha = 21,
    BumpEnvMap = 22,
    BumpEnvMapLuminance = 23,
    DotProduct3 = 24,
    MultiplyAdd = 25,
    Lerp = 26,
};

// Texture-stage arguments: a selector in the low bits plus modifier flags.
constexpr uint32_t kGfxArgSelectMask = 0xF;
constexpr uint32_t kGfxArgDiffuse = 0;
constexpr uint32_t kGfxArgCurrent = 1;
constexpr uint32_t kGfxArgTexture = 2;
constexpr uint32_t kGfxArgTFactor = 3;
constexpr uint32_t kGfxArgSpecular = 4;
constexpr uint32_t kGfxArgTemp = 5;
constexpr uint32_t kGfxArgConstant = 6;
constexpr uint32_t kGfxArgComplement = 0x10;
constexpr uint32_t kGfxArgAlphaReplicate = 0x20;

// Texture-coordinate index: a set number in the low 16 bits, a generation mode
// in the high bits.
constexpr uint32_t kGfxTexGenPassThru = 0x00000;
constexpr uint32_t kGfxTexGenCameraSpaceNormal = 0x10000;
constexpr uint32_t kGfxTexGenCameraSpacePosition = 0x20000;
constexpr uint32_t kGfxTexGenCameraSpaceReflection = 0x30000;
constexpr uint32_t kGfxTexGenSphereMap = 0x40000;

// Texture transform flags: a count of 0 (disabled) to 4 plus the projected flag.
constexpr uint32_t kGfxTexTransformDisable = 0;
constexpr uint32_t kGfxTexTransformCount1 = 1;
constexpr uint32_t kGfxTexTransformCount2 = 2;
constexpr uint32_t kGfxTexTransformCount3 = 3;
constexpr uint32_t kGfxTexTransformCount4 = 4;
constexpr uint32_t kGfxTexTransformProjected = 256;

enum class GfxSamplerState : uint32_t
{
    AddressU,
    AddressV,
    AddressW,
    BorderColor,
    MagFilter,
    MinFilter,
    MipFilter,
    MipMapLodBias,
    MaxMipLevel,
    MaxAnisotropy,
    Count
};

enum class GfxTextureAddress : uint32_t
{
    Wrap = 1,
    Mirror = 2,
    Clamp = 3,
    Border = 4,
    MirrorOnce = 5,
};

enum class GfxTextureFilter : uint32_t
{
    None = 0,
    Point = 1,
    Linear = 2,
    Anisotropic = 3,
};

// --- Transforms, lights, material ----------------------------------------------

enum class GfxTransform : uint32_t
{
    World,
    View,
    Projection,
    Texture0,
    Texture1,
    Texture2,
    Texture3,
    Texture4,
    Texture5,
    Texture6,
    Texture7,
    Count
};

// A 4x4 matrix of sixteen floats, row by row, for row vectors (v' = v M): the
// translation sits in the fourth row.
struct GfxMatrix
{
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

struct GfxColorValue
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

enum class GfxLightType : uint32_t
{
    Point = 1,
    Spot = 2,
    Directional = 3,
};

struct GfxLight
{
    GfxLightType Type = GfxLightType::Directional;
    GfxColorValue Diffuse;
    GfxColorValue Specular;
    GfxColorValue Ambient;
    float Position[3] = {0, 0, 0};
    float Direction[3] = {0, 0, 1};
    float Range = 0.0f;
    float Falloff = 0.0f;
    float Attenuation0 = 0.0f;
    float Attenuation1 = 0.0f;
    float Attenuation2 = 0.0f;
    float Theta = 0.0f; // inner cone angle, radians
    float Phi = 0.0f;   // outer cone angle, radians
};

constexpr uint32_t kGfxMaxActiveLights = 8;

struct GfxMaterial
{
    GfxColorValue Diffuse;
    GfxColorValue Ambient;
    GfxColorValue Specular;
    GfxColorValue Emissive;
    float Power = 0.0f;
};

// --- Vertex formats --------------------------------------------------------------

// Flexible vertex-format codes (stored in the renderer's buffer formats).
constexpr uint32_t kGfxFvfPositionMask = 0x400E;
constexpr uint32_t kGfxFvfXYZ = 0x002;
constexpr uint32_t kGfxFvfXYZRHW = 0x004;
constexpr uint32_t kGfxFvfXYZB1 = 0x006;
constexpr uint32_t kGfxFvfXYZB2 = 0x008;
constexpr uint32_t kGfxFvfXYZB3 = 0x00A;
constexpr uint32_t kGfxFvfXYZB4 = 0x00C;
constexpr uint32_t kGfxFvfXYZB5 = 0x00E;
constexpr uint32_t kGfxFvfXYZW = 0x4002;
constexpr uint32_t kGfxFvfNormal = 0x010;
constexpr uint32_t kGfxFvfPSize = 0x020;
constexpr uint32_t kGfxFvfDiffuse = 0x040;
constexpr uint32_t kGfxFvfSpecular = 0x080;
constexpr uint32_t kGfxFvfTexCountMask = 0xF00;
constexpr uint32_t kGfxFvfTexCountShift = 8;
constexpr uint32_t kGfxFvfLastBetaUByte4 = 0x1000;
constexpr uint32_t kGfxFvfLastBetaColor = 0x8000;
// Size of texture set n: two bits at 16 + 2n (0: 2 floats, 1: 3, 2: 4, 3: 1).
constexpr uint32_t GfxFvfTexCount(uint32_t n)
{
    return n << kGfxFvfTexCountShift;
}
constexpr uint32_t GfxFvfTexSize(uint32_t set, uint32_t floats)
{
    return (floats == 1 ? 3u : floats == 3 ? 1u : floats == 4 ? 2u : 0u) << (16 + 2 * set);
}

enum class GfxDeclType : uint8_t
{
    Float1 = 0,
    Float2 = 1,
    Float3 = 2,
    Float4 = 3,
    Color = 4, // four bytes B, G, R, A read as (R, G, B, A) in 0..1
    UByte4 = 5,
    Short2 = 6,
    Short4 = 7,
    UByte4N = 8,
    Short2N = 9,
    Short4N = 10,
    UShort2N = 11,
    UShort4N = 12,
    UDec3 = 13,
    Dec3N = 14,
    Float16x2 = 15,
    Float16x4 = 16,
    Unused = 17,
};

enum class GfxDeclUsage : uint8_t
{
    Position = 0,
    BlendWeight = 1,
    BlendIndices = 2,
    Normal = 3,
    PSize = 4,
    TexCoord = 5,
    Tangent = 6,
    Binormal = 7,
    TessFactor = 8,
    PositionT = 9,
    Color = 10,
    Fog = 11,
    Depth = 12,
    Sample = 13,
};

struct GfxVertexElement
{
    uint16_t Stream = 0xFF; // 0xFF ends a list
    uint16_t Offset = 0;
    GfxDeclType Type = GfxDeclType::Unused;
    uint8_t Method = 0;
    GfxDeclUsage Usage = GfxDeclUsage::Position;
    uint8_t UsageIndex = 0;
};

constexpr GfxVertexElement GfxDeclEnd()
{
    return GfxVertexElement{};
}

constexpr uint32_t kGfxMaxStreams = 4;
// Vertex array objects a device keeps, one for each input layout it drew
// with lately (declaration, program inputs, stream buffers, offsets and
// strides).
constexpr uint32_t kGfxMaxVertexArrays = 32;

// --- Device ------------------------------------------------------------------------

struct GfxDisplayMode
{
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint32_t RefreshRate = 0;
    GfxFormat Format = GfxFormat::Unknown;
};

constexpr uint32_t kGfxPresentIntervalDefault = 0;
constexpr uint32_t kGfxPresentIntervalOne = 1;
constexpr uint32_t kGfxPresentIntervalImmediate = 0x80000000u;

struct GfxPresentParams
{
    uint32_t BackBufferWidth = 0;  // 0: the window's drawable size
    uint32_t BackBufferHeight = 0; // 0: the window's drawable size
    GfxFormat BackBufferFormat = GfxFormat::X8R8G8B8;
    bool Windowed = true;
    bool EnableAutoDepthStencil = true;
    GfxFormat AutoDepthStencilFormat = GfxFormat::D24S8;
    uint32_t FullScreenRefreshRate = 0;
    uint32_t PresentationInterval = kGfxPresentIntervalDefault;
};

// What the device offers; renderer capability tests read this record.
struct GfxCaps
{
    uint32_t MaxTextureWidth = 0;
    uint32_t MaxTextureHeight = 0;
    uint32_t MaxCubeEdge = 0;
    bool TexturePow2Only = false; // every texture edge must be a power of two
    bool TextureNonPow2Conditional = false;
    bool CubeTextures = true;
    bool VolumeTextures = false;
    bool MipmappedCubeTextures = true;
    bool CubeLinearMipFilter = true;
    bool MipLinearFilter = true;
    bool MinAnisotropic = false;
    bool MagAnisotropic = false;
    uint32_t MaxAnisotropy = 1;
    uint32_t MaxSimultaneousTextures = kGfxMaxStages;
    uint32_t MaxTextureBlendStages = kGfxMaxStages;
    bool HardwareTransformAndLight = true;
    uint32_t VertexShaderVersion = 0x0101; // major.minor in the low 16 bits
    uint32_t PixelShaderVersion = 0;       // no pixel programs
    uint32_t MaxVertexShaderConst = 96;
    uint32_t MaxActiveLights = kGfxMaxActiveLights;
    uint32_t MaxUserClipPlanes = 0;
    uint32_t MaxStreams = kGfxMaxStreams;
    uint32_t MaxVertexIndex = 0xFFFFFF;
    uint32_t MaxPrimitiveCount = 0xFFFFFF;
    bool ColorWriteEnable = true;
    bool DynamicTextures = true;
    bool AlphaPalette = true; // a palette entry's flags byte is its alpha
    bool TextureOpModulate4x = true;
    bool PresentIntervalImmediate = true;
    bool PresentIntervalOne = true;
    bool CompressedTexturesNative = false; // DXT uploaded as S3TC (else decoded)
    uint32_t GlVersion = 0;                // e.g. 45 for 4.5
};

enum class GfxDeviceStatus : uint32_t
{
    Ok,
    Lost,     // nothing can be drawn; wait
    NotReset, // release default-pool resources and reset
};

// One entry of a 256-colour texture palette; the flags byte is the alpha.
struct GfxPaletteEntry
{
    uint8_t Red = 0;
    uint8_t Green = 0;
    uint8_t Blue = 0;
    uint8_t Flags = 0;
};

struct GfxGammaRamp
{
    uint16_t Red[256];
    uint16_t Green[256];
    uint16_t Blue[256];
};

// Per-frame work counters; Present closes a frame and starts the next.
struct GfxFrameCounters
{
    uint32_t DrawCalls = 0;
    uint32_t Primitives = 0;
    uint32_t StatesSent = 0;    // state sets that changed a value
    uint32_t StatesSkipped = 0; // state sets that repeated the current value
    uint32_t GlStateCalls = 0;  // GL state calls issued
    uint32_t ProgramBinds = 0;
    uint32_t ProgramCacheMisses = 0; // programs built: linked, or loaded from a binary
    uint32_t ProgramBinaryLoads = 0; // programs loaded from a kept binary
    uint32_t TextureBinds = 0;
    uint32_t TextureUploads = 0; // texture levels (or rectangles) sent to GL
    uint32_t BufferUploads = 0;
    uint64_t UploadBytes = 0;
    uint32_t CursorChanges = 0; // cursor images set, the system's own included
};

inline uint32_t GfxFloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

inline float GfxBitsFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Grows the pending range [begin, end) to cover [first, last); an empty
// range (begin == end) becomes [first, last).
constexpr void GfxGrowRange(uint32_t& begin, uint32_t& end, uint32_t first, uint32_t last)
{
    if (begin == end)
    {
        begin = first;
        end = last;
        return;
    }
    begin = first < begin ? first : begin;
    end = last > end ? last : end;
}

// A 32-bit colour word 0xAARRGGBB from bytes.
constexpr uint32_t GfxColorArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}

} // namespace platform
