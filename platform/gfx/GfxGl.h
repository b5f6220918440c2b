#pragma once

// OpenGL details of the graphics device layer, seen only by its own sources.

#include <epoxy/gl.h>

#include "platform/gfx/GfxTypes.h"

namespace platform
{

// How a device format lives in GL. Formats GL cannot hold as they are
// (palettes, YUV, 3-3-2 with alpha, block formats without S3TC support) are
// converted to 32-bit BGRA on upload (Expand).
struct GfxGlFormat
{
    GLenum InternalFormat = 0;
    GLenum Format = 0;
    GLenum Type = 0;
    bool Compressed = false;
    bool Expand = false;
    bool Depth = false;
    GLint Swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
};

bool GfxGetGlFormat(GfxFormat format, bool nativeCompression, GfxGlFormat& out);

GLenum GfxGlCompare(uint32_t compare);
GLenum GfxGlBlend(uint32_t blend);
GLenum GfxGlBlendOp(uint32_t op);
GLenum GfxGlStencilOp(uint32_t op);
GLenum GfxGlAddress(uint32_t address);

// Whether the current context rasterizes on the CPU (Mesa's llvmpipe,
// softpipe or swrast), where each texture tap and copy costs CPU time; Mesa's
// no-op driver counts as one.
bool GfxIsSoftwareRasterizer();

} // namespace platform
