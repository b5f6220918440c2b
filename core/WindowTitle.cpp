/*
 * Sends title text to one shared setter, or to the debug log while none is set.
 */
#include "core/WindowTitle.h"

#include "platform/DebugPrint.h"

#include <atomic>

namespace
{
std::atomic<WindowTitleSetter> g_TitleSetter{nullptr};
} // namespace

void SetWindowTitleSetter(WindowTitleSetter setter)
{
    g_TitleSetter = setter;
}

void SetGameWindowTitle(const char* title)
{
    const char* text = title ? title : "";
    // One load serves test and call, so clearing the setter in between cannot yield a null call.
    if (WindowTitleSetter setter = g_TitleSetter)
        setter(text);
    else
        DebugPrintf("Window title: %s\n", text);
}
