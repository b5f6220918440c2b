#pragma once

#include <cstdint>

namespace platform
{
// The GL debug check: while it is on (GfxEnableGlDebug, or TESSARO_GL_DEBUG
// set to anything but "0" in the environment), devices are created on a
// debug context and every error the driver reports is counted and logged.
void GfxEnableGlDebug(bool on);
bool GfxIsGlDebugEnabled();
// Errors reported since the program started (or since the last reset).
uint32_t GfxGlDebugErrorCount();
void GfxResetGlDebugErrorCount();

// Called around context creation by the device: asks for a debug context,
// then installs the message callback on the new current context.
void GfxPrepareGlDebugContext();
void GfxInstallGlDebugOutput();
} // namespace platform
