#pragma once

namespace platform
{

enum class MessageBoxButtons
{
    Ok,
    OkCancel,
};

enum class MessageBoxAnswer
{
    NotShown, // no display to show it on: the caller logs instead
    Ok,
    Cancel,
};

// Shows a modal message box when the program has a display to show it on and
// answers the button pressed (closing the box counts as Cancel where there
// is one); answers NotShown, showing nothing, when it has none (headless
// runs, the offscreen and dummy video drivers).
MessageBoxAnswer ShowMessageBox(const char* caption, const char* text, MessageBoxButtons buttons);

// An OK box; false when it could not be shown.
bool ShowMessageBox(const char* caption, const char* text);

// Replaces the display for every box (tests answer boxes through it); null
// restores the display. Returns the previous handler.
using MessageBoxHandler = MessageBoxAnswer (*)(const char* caption, const char* text,
                                               MessageBoxButtons buttons);
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

} // namespace platform
