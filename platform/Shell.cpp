/*
 * Both functions return constants and touch no system service.
 */
#include "platform/Shell.h"

namespace platform
{

GameAccess QueryGameAccess(const char* /*programPath*/)
{
    return GameAccess::NoGameExplorer;
}

bool StartMediaCenterShell()
{
    return false;
}

} // namespace platform
