#pragma once

// The game window's title, for the layers below the world (progress of a
// long bake, a debug key's report). The world publishes the setter with its
// services (over the window's own title) and clears it when it goes; without
// one the title goes to the debug log only.
using WindowTitleSetter = void (*)(const char* title);
void SetWindowTitleSetter(WindowTitleSetter setter);
void SetGameWindowTitle(const char* title);
