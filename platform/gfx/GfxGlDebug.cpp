/*
 * Turns errors reported by the GL driver into log lines and a running count.
 * GfxPrepareGlDebugContext must run before the context is created and GfxInstallGlDebugOutput once
 * it is current; from then on OnGlMessage does the counting.
 */
#include "platform/gfx/GfxGlDebug.h"

#include "platform/DebugPrint.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace platform
{
namespace
{
std::atomic<bool> g_bDebugEnabled{false};
std::atomic<uint32_t> g_ErrorCount{0};

bool EnvironmentAsksForDebug()
{
    const char* value = std::getenv("TESSARO_GL_DEBUG");
    // Any text other than "0" turns the check on, even "false".
    return value && *value && std::strcmp(value, "0") != 0;
}

void GLAPIENTRY OnGlMessage(GLenum /*source*/, GLenum type, GLuint id, GLenum severity,
                            GLsizei /*length*/, const GLchar* message, const void* /*user*/)
{
    // High-severity messages of any type count as errors too.
    if (type != GL_DEBUG_TYPE_ERROR && severity != GL_DEBUG_SEVERITY_HIGH)
        return;
    g_ErrorCount.fetch_add(1);
    DebugPrintf("CGfxDevice: GL error %u: %s\n", unsigned(id), message ? message : "");
}
} // namespace

void GfxEnableGlDebug(bool on)
{
    g_bDebugEnabled = on;
}

bool GfxIsGlDebugEnabled()
{
    // The environment wins over GfxEnableGlDebug(false).
    return g_bDebugEnabled || EnvironmentAsksForDebug();
}

uint32_t GfxGlDebugErrorCount()
{
    return g_ErrorCount.load();
}

void GfxResetGlDebugErrorCount()
{
    g_ErrorCount = 0;
}

void GfxPrepareGlDebugContext()
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS,
                        GfxIsGlDebugEnabled() ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);
}

void GfxInstallGlDebugOutput()
{
    if (!GfxIsGlDebugEnabled())
        return;
    if (epoxy_gl_version() < 43 && !epoxy_has_gl_extension("GL_KHR_debug"))
    {
        DebugPrintf("CGfxDevice: the driver has no debug output\n");
        return;
    }
    glEnable(GL_DEBUG_OUTPUT);
    // Synchronous output runs the callback inside the GL call that caused it, so a breakpoint
    // there shows the caller.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(OnGlMessage, nullptr);
}
} // namespace platform
