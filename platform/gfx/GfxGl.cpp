/*
 * Translates the device layer's formats and render-state values into the enums OpenGL expects.
 * GfxGetGlFormat fills a GfxGlFormat saying how a surface is stored and uploaded, using builders
 * that start from Make and then add a swizzle or a flag. The render-state functions are plain
 * switches over raw uint32_t values, and each maps a value it does not list to a default instead
 * of reporting it. Only GfxIsSoftwareRasterizer calls GL, so it alone needs a current context.
 */
#include "platform/gfx/GfxGl.h"

#include <string>

namespace platform
{
namespace
{
// The struct's defaults leave the swizzle at identity and the flags false, so the other builders
// set only what differs.
GfxGlFormat Make(GLenum internalFormat, GLenum format, GLenum type)
{
    GfxGlFormat result;
    result.InternalFormat = internalFormat;
    result.Format = format;
    result.Type = type;
    return result;
}

// Works on a copy of the format. Each entry names the stored channel, or the constant, that a
// shader reads as red, green, blue or alpha, which lets a format GL lacks live in a similar one.
GfxGlFormat Swizzled(GfxGlFormat format, GLint r, GLint g, GLint b, GLint a)
{
    format.Swizzle[0] = r;
    format.Swizzle[1] = g;
    format.Swizzle[2] = b;
    format.Swizzle[3] = a;
    return format;
}

// Storage and upload layout equal those of A8R8G8B8. Expand tells the caller that the source
// pixels are not in that layout yet and have to be converted before the upload.
GfxGlFormat Expanded()
{
    GfxGlFormat result = Make(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV);
    result.Expand = true;
    return result;
}

// Format and Type stay zero because GL's compressed uploads take the internal format and a byte
// count, not a pixel layout.
GfxGlFormat CompressedFormat(GLenum internalFormat)
{
    GfxGlFormat result = Make(internalFormat, 0, 0);
    result.Compressed = true;
    return result;
}

GfxGlFormat DepthFormat(GLenum internalFormat, GLenum format, GLenum type)
{
    GfxGlFormat result = Make(internalFormat, format, type);
    result.Depth = true;
    return result;
}
} // namespace

// Returns false and leaves out untouched for a format without a case, such as DXT2, DXT4 or the
// index formats. nativeCompression affects only DXT1, DXT3 and DXT5.
bool GfxGetGlFormat(GfxFormat format, bool nativeCompression, GfxGlFormat& out)
{
    switch (format)
    {
    case GfxFormat::A8R8G8B8:
        // With a _REV type the first channel of GL_BGRA takes the lowest bits, so blue is 0xFF and
        // alpha 0xFF000000, matching the masks in the format table.
        out = Make(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV);
        return true;
    case GfxFormat::X8R8G8B8:
        // The unused top byte is uploaded into alpha and may hold anything, so the swizzle makes
        // alpha read as one. X1R5G5B5 and X4R4G4B4 do the same.
        out = Swizzled(Make(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV), GL_RED, GL_GREEN,
                       GL_BLUE, GL_ONE);
        return true;
    case GfxFormat::R8G8B8:
        out = Make(GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE);
        return true;
    case GfxFormat::R5G6B5:
        out = Make(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
        return true;
    case GfxFormat::X1R5G5B5:
        out = Swizzled(Make(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV), GL_RED, GL_GREEN,
                       GL_BLUE, GL_ONE);
        return true;
    case GfxFormat::A1R5G5B5:
        out = Make(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV);
        return true;
    case GfxFormat::A4R4G4B4:
        out = Make(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV);
        return true;
    case GfxFormat::X4R4G4B4:
        out = Swizzled(Make(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV), GL_RED, GL_GREEN,
                       GL_BLUE, GL_ONE);
        return true;
    case GfxFormat::R3G3B2:
        out = Make(GL_R3_G3_B2, GL_RGB, GL_UNSIGNED_BYTE_3_3_2);
        return true;
    case GfxFormat::A8:
        // Core GL has no alpha or luminance formats, so A8, L8 and A8L8 keep their bytes in red
        // and green and the swizzle puts them back: an A8 texel of 0x80 reads as (0, 0, 0, about
        // 0.5).
        out = Swizzled(Make(GL_R8, GL_RED, GL_UNSIGNED_BYTE), GL_ZERO, GL_ZERO, GL_ZERO, GL_RED);
        return true;
    case GfxFormat::L8:
        out = Swizzled(Make(GL_R8, GL_RED, GL_UNSIGNED_BYTE), GL_RED, GL_RED, GL_RED, GL_ONE);
        return true;
    case GfxFormat::A8L8:
        // The low byte, luminance, lands in red and the high byte, alpha, in green.
        out = Swizzled(Make(GL_RG8, GL_RG, GL_UNSIGNED_BYTE), GL_RED, GL_RED, GL_RED, GL_GREEN);
        return true;
    case GfxFormat::R16F:
        // Channels missing from the one- and two-channel float formats read as one; without the
        // swizzle GL would return zero for green and blue.
        out = Swizzled(Make(GL_R16F, GL_RED, GL_HALF_FLOAT), GL_RED, GL_ONE, GL_ONE, GL_ONE);
        return true;
    case GfxFormat::G16R16F:
        out = Swizzled(Make(GL_RG16F, GL_RG, GL_HALF_FLOAT), GL_RED, GL_GREEN, GL_ONE, GL_ONE);
        return true;
    case GfxFormat::A16B16G16R16F:
        out = Make(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT);
        return true;
    case GfxFormat::R32F:
        out = Swizzled(Make(GL_R32F, GL_RED, GL_FLOAT), GL_RED, GL_ONE, GL_ONE, GL_ONE);
        return true;
    case GfxFormat::G32R32F:
        out = Swizzled(Make(GL_RG32F, GL_RG, GL_FLOAT), GL_RED, GL_GREEN, GL_ONE, GL_ONE);
        return true;
    case GfxFormat::A32B32G32R32F:
        out = Make(GL_RGBA32F, GL_RGBA, GL_FLOAT);
        return true;
    case GfxFormat::P8:
    case GfxFormat::YUY2:
    case GfxFormat::UYVY:
    case GfxFormat::A8R3G3B2:
        out = Expanded();
        return true;
    case GfxFormat::DXT1:
        // The RGBA variant keeps DXT1's one-bit transparency; the RGB variant would show those
        // texels as opaque black.
        out = nativeCompression ? CompressedFormat(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT) : Expanded();
        return true;
    case GfxFormat::DXT3:
        out = nativeCompression ? CompressedFormat(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT) : Expanded();
        return true;
    case GfxFormat::DXT5:
        out = nativeCompression ? CompressedFormat(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT) : Expanded();
        return true;
    case GfxFormat::D16:
    case GfxFormat::D16Lockable:
    case GfxFormat::D15S1:
        out = DepthFormat(GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT);
        return true;
    case GfxFormat::D24X8:
        out = DepthFormat(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT);
        return true;
    case GfxFormat::D24S8:
    case GfxFormat::D24X4S4:
    case GfxFormat::D24FS8:
        // GL_UNSIGNED_INT_24_8 holds depth in the top 24 bits and stencil in the low 8.
        out = DepthFormat(GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8);
        return true;
    case GfxFormat::D32:
        out = DepthFormat(GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT);
        return true;
    case GfxFormat::D32FLockable:
        out = DepthFormat(GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT);
        return true;
    default:
        return false;
    }
}

// A value without a case passes every test, so a bad comparison shows up as too much drawn, not as
// nothing drawn.
GLenum GfxGlCompare(uint32_t compare)
{
    switch (GfxCompare(compare))
    {
    case GfxCompare::Never:
        return GL_NEVER;
    case GfxCompare::Less:
        return GL_LESS;
    case GfxCompare::Equal:
        return GL_EQUAL;
    case GfxCompare::LessEqual:
        return GL_LEQUAL;
    case GfxCompare::Greater:
        return GL_GREATER;
    case GfxCompare::NotEqual:
        return GL_NOTEQUAL;
    case GfxCompare::GreaterEqual:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

// An unlisted factor becomes GL_ONE, which leaves that side of the blend unscaled.
GLenum GfxGlBlend(uint32_t blend)
{
    switch (GfxBlend(blend))
    {
    case GfxBlend::Zero:
        return GL_ZERO;
    case GfxBlend::One:
        return GL_ONE;
    case GfxBlend::SrcColor:
        return GL_SRC_COLOR;
    case GfxBlend::InvSrcColor:
        return GL_ONE_MINUS_SRC_COLOR;
    case GfxBlend::SrcAlpha:
        return GL_SRC_ALPHA;
    case GfxBlend::InvSrcAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case GfxBlend::DestAlpha:
        return GL_DST_ALPHA;
    case GfxBlend::InvDestAlpha:
        return GL_ONE_MINUS_DST_ALPHA;
    case GfxBlend::DestColor:
        return GL_DST_COLOR;
    case GfxBlend::InvDestColor:
        return GL_ONE_MINUS_DST_COLOR;
    case GfxBlend::SrcAlphaSat:
        return GL_SRC_ALPHA_SATURATE;
    default:
        return GL_ONE;
    }
}

// GL_FUNC_SUBTRACT is source minus destination, and the reverse form swaps them. GL_MIN and GL_MAX
// ignore the blend factors.
GLenum GfxGlBlendOp(uint32_t op)
{
    switch (GfxBlendOp(op))
    {
    case GfxBlendOp::Subtract:
        return GL_FUNC_SUBTRACT;
    case GfxBlendOp::RevSubtract:
        return GL_FUNC_REVERSE_SUBTRACT;
    case GfxBlendOp::Min:
        return GL_MIN;
    case GfxBlendOp::Max:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

GLenum GfxGlStencilOp(uint32_t op)
{
    switch (GfxStencilOp(op))
    {
    case GfxStencilOp::Zero:
        return GL_ZERO;
    case GfxStencilOp::Replace:
        return GL_REPLACE;
    // The names cross over: GL_INCR and GL_DECR clamp, so they serve the saturating operations,
    // while plain Incr and Decr take the _WRAP forms. In an 8-bit stencil, 255 stays 255 under
    // IncrSat and becomes 0 under Incr.
    case GfxStencilOp::IncrSat:
        return GL_INCR;
    case GfxStencilOp::DecrSat:
        return GL_DECR;
    case GfxStencilOp::Invert:
        return GL_INVERT;
    case GfxStencilOp::Incr:
        return GL_INCR_WRAP;
    case GfxStencilOp::Decr:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

GLenum GfxGlAddress(uint32_t address)
{
    switch (GfxTextureAddress(address))
    {
    case GfxTextureAddress::Mirror:
        return GL_MIRRORED_REPEAT;
    // Clamping to the edge keeps filtering on the edge texels, so the border colour comes in only
    // through Border.
    case GfxTextureAddress::Clamp:
        return GL_CLAMP_TO_EDGE;
    case GfxTextureAddress::Border:
        return GL_CLAMP_TO_BORDER;
    case GfxTextureAddress::MirrorOnce:
        return GL_MIRROR_CLAMP_TO_EDGE;
    default:
        return GL_REPEAT;
    }
}

bool GfxIsSoftwareRasterizer()
{
    // glGetString returns null when no context is current, and the answer is then false. The
    // result is not cached, so each call queries the driver again.
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string name = renderer ? renderer : "";
    // Mesa's no-op driver (GALLIUM_NOOP=1, "NOOP") stands in for the
    // software rasterizer it wraps: the benchmarks run under it to see the
    // CPU work of the very calls the drawing driver gets, so it takes the
    // same paths.
    return name.find("llvmpipe") != std::string::npos ||
           name.find("softpipe") != std::string::npos || name.find("swrast") != std::string::npos ||
           name.find("NOOP") != std::string::npos;
}

} // namespace platform
