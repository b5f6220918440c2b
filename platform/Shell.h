#pragma once

namespace platform
{

// The Windows game explorer (parental controls) and the media-center shell
// have no Linux counterpart. These answer as the game expects when they are
// absent.

enum class GameAccess
{
    Allowed,
    Refused,
    NoGameExplorer, // no parental-controls service: the game runs
};

// Asks the parental-controls service whether the program may run.
GameAccess QueryGameAccess(const char* programPath);

// Starts the media-center shell again. False: there is none.
bool StartMediaCenterShell();

} // namespace platform
