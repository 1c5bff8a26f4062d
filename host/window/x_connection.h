// SPDX-License-Identifier: Apache-2.0
// The X server connection behind an SDL window, kept apart because Xlib's
// headers define macros that clash with ordinary names.
#pragma once

#include <SDL.h>

namespace kv::host::window {

// -1 when the window is not on X11.
int XConnectionOf(SDL_Window* window);

// Whether Xlib holds events of the window's connection that it read while
// waiting for a reply and that SDL has not taken yet: they are no longer on
// the connection, so a wait on it would not see them. True when that
// cannot be told (not X11, Xlib not found).
class XQueue {
 public:
  XQueue() = default;
  explicit XQueue(SDL_Window* window);
  bool MayHoldEvents() const;

 private:
  void* display_ = nullptr;        // Xlib's Display
  void* events_queued_ = nullptr;  // Xlib's XEventsQueued
};

}  // namespace kv::host::window
