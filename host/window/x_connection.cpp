// SPDX-License-Identifier: Apache-2.0
#include "host/window/x_connection.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

namespace kv::host::window {

int XConnectionOf(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    return ConnectionNumber(info.info.x11.display);
  }
#else
  (void)window;
#endif
  return -1;
}

XQueue::XQueue(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  // SDL loads Xlib itself, privately; the library it has loaded is asked
  // for the one function, never loaded again.
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (xlib == nullptr) return;
  events_queued_ = dlsym(xlib, "XEventsQueued");
  dlclose(xlib);  // SDL's reference keeps it loaded
  if (events_queued_ != nullptr) display_ = info.info.x11.display;
#else
  (void)window;
#endif
}

bool XQueue::MayHoldEvents() const {
  if (display_ == nullptr) return true;
#if defined(SDL_VIDEO_DRIVER_X11)
  using EventsQueued = int (*)(Display*, int);
  // QueuedAlready: only what Xlib holds, without reading or flushing.
  return reinterpret_cast<EventsQueued>(events_queued_)(static_cast<Display*>(display_),
                                                        QueuedAlready) > 0;
#else
  return true;
#endif
}

}  // namespace kv::host::window
