/*
 * Shows a modal box through SDL, unless an installed handler answers in its place or there is no
 * display. The handler is asked first, so it also works in headless runs.
 */
#include "platform/MessageBox.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace platform
{
namespace
{
// Atomic, so that a handler can be swapped while another thread is about to show a box.
std::atomic<MessageBoxHandler> g_Handler{nullptr};

constexpr int kOkButton = 1;
constexpr int kCancelButton = 2;

bool IsHeadlessDriver(const char* driver)
{
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

bool HasDisplay()
{
    // A running video driver settles the question. Before video starts, the environment has to
    // tell: a headless driver asked for by name outweighs a display being present.
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return !IsHeadlessDriver(SDL_GetCurrentVideoDriver());
    if (IsHeadlessDriver(std::getenv("SDL_VIDEODRIVER")))
        return false;
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}
} // namespace

MessageBoxAnswer ShowMessageBox(const char* caption, const char* text, MessageBoxButtons buttons)
{
    // Done before the handler is called, so neither it nor SDL receives a null string.
    caption = caption ? caption : "";
    text = text ? text : "";
    if (MessageBoxHandler handler = g_Handler.load())
        return handler(caption, text, buttons);
    if (!HasDisplay())
        return MessageBoxAnswer::NotShown;

    const bool withCancel = buttons == MessageBoxButtons::OkCancel;
    const SDL_MessageBoxButtonData buttonData[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kOkButton, "OK"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kCancelButton, "Cancel"},
    };
    SDL_MessageBoxData box = {};
    box.flags = withCancel ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_ERROR;
    box.window = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetKeyboardFocus() : nullptr;
    box.title = caption;
    box.message = text;
    // OK comes first in the array, so a count of 1 leaves Cancel out.
    box.numbuttons = withCancel ? 2 : 1;
    box.buttons = buttonData;
    // Matches neither button id, so a box closed without a button is told apart from OK.
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0)
        return MessageBoxAnswer::NotShown;
    if (pressed == kOkButton)
        return MessageBoxAnswer::Ok;
    // Closed without a button: Cancel where there is one.
    return withCancel ? MessageBoxAnswer::Cancel : MessageBoxAnswer::Ok;
}

bool ShowMessageBox(const char* caption, const char* text)
{
    return ShowMessageBox(caption, text, MessageBoxButtons::Ok) != MessageBoxAnswer::NotShown;
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    return g_Handler.exchange(handler);
}

} // namespace platform
