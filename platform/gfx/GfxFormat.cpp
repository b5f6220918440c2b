/*
 * Keeps one constant table of pixel formats and answers questions about their size, layout and
 * use. Each row pairs a format with a name and a GfxFormatInfo made by a small builder; FindRow
 * scans the rows, and the describe, name, pitch and size functions all go through it. Creation
 * checks combine the table's flags with two hand-written lists, one for textures and one for
 * render targets, so a new format may need a row and an entry in either list. Nothing here calls
 * GL or changes state, so call order does not matter.
 */
#include "platform/gfx/GfxFormat.h"

namespace platform
{
namespace
{
struct FormatRow
{
    GfxFormat Format;
    const char* Name;
    GfxFormatInfo Info;
};

// Zero masks mean the format has no such channel or that masks do not describe it. The other
// builders start from this one, so they all get Known set and then add their own flags.
GfxFormatInfo Color(uint32_t bytes, uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    GfxFormatInfo info;
    info.Known = true;
    info.BytesPerPixel = bytes;
    info.AlphaMask = a;
    info.RedMask = r;
    info.GreenMask = g;
    info.BlueMask = b;
    return info;
}

// The size is that of a whole 4x4 block, and the masks stay zero because a compressed block has no
// fixed bits per channel.
GfxFormatInfo Block(uint32_t blockBytes)
{
    GfxFormatInfo info = Color(blockBytes, 0, 0, 0, 0);
    info.Block = true;
    return info;
}

GfxFormatInfo DepthInfo(uint32_t bytes, bool stencil)
{
    GfxFormatInfo info = Color(bytes, 0, 0, 0, 0);
    info.Depth = true;
    info.Stencil = stencil;
    return info;
}

GfxFormatInfo FloatInfo(uint32_t bytes)
{
    GfxFormatInfo info = Color(bytes, 0, 0, 0, 0);
    info.Float = true;
    return info;
}

// YUV rows pass two bytes, the average per pixel; GfxRowPitch does not use that figure, because
// those pixels are stored in pairs.
GfxFormatInfo Special(uint32_t bytes, bool palettized, bool yuv)
{
    GfxFormatInfo info = Color(bytes, 0, 0, 0, 0);
    info.Palettized = palettized;
    info.Yuv = yuv;
    return info;
}

// Row order has no effect as long as a format appears once. L8 and A8L8 repeat one mask for red,
// green and blue, so the single luminance byte reads as grey. A row alone does not make a format
// usable: DXT2 and DXT4 have sizes here, but GfxCheckFormat refuses them.
const FormatRow kFormats[] = {
    {GfxFormat::R8G8B8, "R8G8B8", Color(3, 0, 0xFF0000, 0xFF00, 0xFF)},
    {GfxFormat::A8R8G8B8, "A8R8G8B8", Color(4, 0xFF000000, 0xFF0000, 0xFF00, 0xFF)},
    {GfxFormat::X8R8G8B8, "X8R8G8B8", Color(4, 0, 0xFF0000, 0xFF00, 0xFF)},
    {GfxFormat::R5G6B5, "R5G6B5", Color(2, 0, 0xF800, 0x07E0, 0x001F)},
    {GfxFormat::X1R5G5B5, "X1R5G5B5", Color(2, 0, 0x7C00, 0x03E0, 0x001F)},
    {GfxFormat::A1R5G5B5, "A1R5G5B5", Color(2, 0x8000, 0x7C00, 0x03E0, 0x001F)},
    {GfxFormat::A4R4G4B4, "A4R4G4B4", Color(2, 0xF000, 0x0F00, 0x00F0, 0x000F)},
    {GfxFormat::R3G3B2, "R3G3B2", Color(1, 0, 0xE0, 0x1C, 0x03)},
    {GfxFormat::A8, "A8", Color(1, 0xFF, 0, 0, 0)},
    {GfxFormat::A8R3G3B2, "A8R3G3B2", Color(2, 0xFF00, 0xE0, 0x1C, 0x03)},
    {GfxFormat::X4R4G4B4, "X4R4G4B4", Color(2, 0, 0x0F00, 0x00F0, 0x000F)},
    {GfxFormat::P8, "P8", Special(1, true, false)},
    {GfxFormat::L8, "L8", Color(1, 0, 0xFF, 0xFF, 0xFF)},
    {GfxFormat::A8L8, "A8L8", Color(2, 0xFF00, 0xFF, 0xFF, 0xFF)},
    {GfxFormat::D16Lockable, "D16_LOCKABLE", DepthInfo(2, false)},
    {GfxFormat::D32, "D32", DepthInfo(4, false)},
    {GfxFormat::D15S1, "D15S1", DepthInfo(2, true)},
    {GfxFormat::D24S8, "D24S8", DepthInfo(4, true)},
    {GfxFormat::D24X8, "D24X8", DepthInfo(4, false)},
    {GfxFormat::D24X4S4, "D24X4S4", DepthInfo(4, true)},
    {GfxFormat::D16, "D16", DepthInfo(2, false)},
    {GfxFormat::D32FLockable, "D32F_LOCKABLE", DepthInfo(4, false)},
    {GfxFormat::D24FS8, "D24FS8", DepthInfo(4, true)},
    {GfxFormat::Index16, "INDEX16", Color(2, 0, 0, 0, 0)},
    {GfxFormat::Index32, "INDEX32", Color(4, 0, 0, 0, 0)},
    {GfxFormat::R16F, "R16F", FloatInfo(2)},
    {GfxFormat::G16R16F, "G16R16F", FloatInfo(4)},
    {GfxFormat::A16B16G16R16F, "A16B16G16R16F", FloatInfo(8)},
    {GfxFormat::R32F, "R32F", FloatInfo(4)},
    {GfxFormat::G32R32F, "G32R32F", FloatInfo(8)},
    {GfxFormat::A32B32G32R32F, "A32B32G32R32F", FloatInfo(16)},
    {GfxFormat::UYVY, "UYVY", Special(2, false, true)},
    {GfxFormat::YUY2, "YUY2", Special(2, false, true)},
    {GfxFormat::DXT1, "DXT1", Block(8)},
    {GfxFormat::DXT2, "DXT2", Block(16)},
    {GfxFormat::DXT3, "DXT3", Block(16)},
    {GfxFormat::DXT4, "DXT4", Block(16)},
    {GfxFormat::DXT5, "DXT5", Block(16)},
};

// Returns a pointer into the constant table, so it stays valid, or null for a format without a
// row; both callers turn null into a fallback.
const FormatRow* FindRow(GfxFormat format)
{
    for (const FormatRow& row : kFormats)
    {
        if (row.Format == format)
            return &row;
    }
    return nullptr;
}

bool IsColorTextureFormat(GfxFormat format)
{
    switch (format)
    {
    case GfxFormat::R8G8B8:
    case GfxFormat::A8R8G8B8:
    case GfxFormat::X8R8G8B8:
    case GfxFormat::R5G6B5:
    case GfxFormat::X1R5G5B5:
    case GfxFormat::A1R5G5B5:
    case GfxFormat::A4R4G4B4:
    case GfxFormat::R3G3B2:
    case GfxFormat::A8:
    case GfxFormat::A8R3G3B2:
    case GfxFormat::X4R4G4B4:
    case GfxFormat::P8:
    case GfxFormat::L8:
    case GfxFormat::A8L8:
    case GfxFormat::R16F:
    case GfxFormat::G16R16F:
    case GfxFormat::A16B16G16R16F:
    case GfxFormat::R32F:
    case GfxFormat::G32R32F:
    case GfxFormat::A32B32G32R32F:
    case GfxFormat::UYVY:
    case GfxFormat::YUY2:
    case GfxFormat::DXT1:
    case GfxFormat::DXT3:
    case GfxFormat::DXT5:
        return true;
    default:
        return false;
    }
}

// Narrower than the texture list: 24-bit, 3-3-2, alpha-only, luminance, palettized, YUV and block
// formats can be sampled but not drawn to.
bool IsRenderTargetFormat(GfxFormat format)
{
    switch (format)
    {
    case GfxFormat::A8R8G8B8:
    case GfxFormat::X8R8G8B8:
    case GfxFormat::R5G6B5:
    case GfxFormat::X1R5G5B5:
    case GfxFormat::A1R5G5B5:
    case GfxFormat::A4R4G4B4:
    case GfxFormat::X4R4G4B4:
    case GfxFormat::R16F:
    case GfxFormat::G16R16F:
    case GfxFormat::A16B16G16R16F:
    case GfxFormat::R32F:
    case GfxFormat::G32R32F:
    case GfxFormat::A32B32G32R32F:
        return true;
    default:
        return false;
    }
}
} // namespace

const GfxFormatInfo& GfxDescribeFormat(GfxFormat format)
{
    // Static, so the returned reference outlives the call. Its defaults leave Known false and the
    // sizes zero, so a format without a row measures zero bytes instead of failing.
    static const GfxFormatInfo kUnknown;
    const FormatRow* row = FindRow(format);
    return row ? row->Info : kUnknown;
}

const char* GfxFormatName(GfxFormat format)
{
    const FormatRow* row = FindRow(format);
    return row ? row->Name : "UNKNOWN";
}

uint32_t GfxRowPitch(GfxFormat format, uint32_t width)
{
    const GfxFormatInfo& info = GfxDescribeFormat(format);
    // Partly covered blocks still take full storage, so the width rounds up: DXT1 at width 5 gives
    // (5 + 3) / 4 = 2 blocks of 8 bytes, a pitch of 16.
    if (info.Block)
        return ((width + 3) / 4) * info.BytesPerPixel;
    // An odd last pixel still needs a whole four-byte pair: width 5 gives 3 pairs, 12 bytes, where
    // 5 * 2 would give only 10.
    if (info.Yuv)
        return ((width + 1) / 2) * 4;
    return width * info.BytesPerPixel;
}

uint32_t GfxRowCount(GfxFormat format, uint32_t height)
{
    return GfxIsBlockFormat(format) ? (height + 3) / 4 : height;
}

uint64_t GfxSurfaceBytes(GfxFormat format, uint32_t width, uint32_t height)
{
    // The cast comes first so that the product is formed in 64 bits. DXT5 at 10x10 has a pitch of
    // 48 and 3 block rows, 144 bytes.
    return uint64_t(GfxRowPitch(format, width)) * GfxRowCount(format, height);
}

bool GfxCheckFormat(uint32_t usage, GfxResourceType type, GfxFormat format)
{
    const GfxFormatInfo& info = GfxDescribeFormat(format);
    if (!info.Known)
        return false;
    // Tested before the render target flag, so the depth rules decide when both flags are set.
    if (usage & kGfxUsageDepthStencil)
        return info.Depth && (type == GfxResourceType::Surface || type == GfxResourceType::Texture);
    if (info.Depth)
        return false;
    // The format alone decides here; the resource type is not consulted.
    if (usage & kGfxUsageRenderTarget)
        return IsRenderTargetFormat(format);
    switch (type)
    {
    case GfxResourceType::Surface:
        return IsColorTextureFormat(format);
    case GfxResourceType::Texture:
        return IsColorTextureFormat(format);
    case GfxResourceType::CubeTexture:
        // Two pixels per word cannot make a cube face.
        return IsColorTextureFormat(format) && !info.Yuv;
    case GfxResourceType::IndexBuffer:
        // The index formats are in neither list above, so this is the one case that accepts them.
        return format == GfxFormat::Index16 || format == GfxFormat::Index32;
    default:
        return false;
    }
}

bool GfxCheckDepthStencilMatch(GfxFormat renderTargetFormat, GfxFormat depthFormat)
{
    // Pixel sizes are not compared, so a 16-bit R5G6B5 target with a 32-bit D24S8 depth surface
    // passes.
    return IsRenderTargetFormat(renderTargetFormat) && GfxIsDepthFormat(depthFormat);
}

} // namespace platform
