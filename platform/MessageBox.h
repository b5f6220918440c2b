#pragma once

namespace platform
{

// Shows a modal message box with an OK button when the program has a display
// to show it on; answers false, showing nothing, when it has none (headless
// runs, the offscreen and dummy video drivers), so the caller logs instead.
bool ShowMessageBox(const char* caption, const char* text);

} // namespace platform
