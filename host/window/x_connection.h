// The descriptor of the X server connection behind an SDL window, kept
// apart because Xlib's headers define macros that clash with ordinary names.
#pragma once

#include <SDL.h>

namespace kv::host::window {

// -1 when the window is not on X11.
int XConnectionOf(SDL_Window* window);

}  // namespace kv::host::window
