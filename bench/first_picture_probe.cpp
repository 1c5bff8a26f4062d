// SPDX-License-Identifier: Apache-2.0
// The time from starting the station in its window to its first picture,
// as one sees it: the command is started, and the X server is asked for
// the window's pixels until one of them is not black (the banner).
// Built and run by bench/window_cpu.sh:
//   first_picture_probe SAMPLES COMMAND [ARGUMENTS...]
// Each sample starts the command afresh (its output to /dev/null) and
// ends it with SIGTERM.
// Prints "median_ms=… max_ms=… samples=…".
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A window that has gone or is not yet mapped makes XGetImage fail; that
// is no reason to stop.
int IgnoreErrors(Display*, XErrorEvent*) {
  return 0;
}

// The station's top-level window, or 0 while there is none.
Window FindStation(Display* display) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      if (std::strncmp(name, "Kvalitor", 8) == 0) found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

bool ShowsAPicture(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) {
    return false;
  }
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return false;
  bool lit = false;
  for (int y = 0; y < attributes.height && !lit; ++y) {
    for (int x = 0; x < attributes.width && !lit; ++x)
      lit = (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
  }
  XDestroyImage(image);
  return lit;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || std::atoi(argv[1]) < 1) {
    std::fprintf(stderr, "usage: first_picture_probe SAMPLES COMMAND [ARGUMENTS...]\n");
    return 2;
  }
  const int samples = std::atoi(argv[1]);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "first_picture_probe: no display\n");
    return 1;
  }
  XSetErrorHandler(IgnoreErrors);
  std::vector<double> times_ms;
  for (int i = 0; i < samples; ++i) {
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
      const int null = open("/dev/null", O_RDWR);
      if (null >= 0) {
        dup2(null, 1);
        dup2(null, 2);
      }
      execvp(argv[2], argv + 2);
      _exit(127);
    }
    bool shown = false;
    while (!shown && Clock::now() - start < std::chrono::seconds(10)) {
      const Window window = FindStation(display);
      shown = window != 0 && ShowsAPicture(display, window);
      if (!shown) usleep(500);
    }
    const double elapsed_ms =
        std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    if (!shown) {
      std::fprintf(stderr, "first_picture_probe: no picture within 10 s\n");
      return 1;
    }
    times_ms.push_back(elapsed_ms);
    // The window has gone before the next start.
    while (FindStation(display) != 0) usleep(1000);
  }
  XCloseDisplay(display);
  std::sort(times_ms.begin(), times_ms.end());
  std::printf("median_ms=%.1f max_ms=%.1f samples=%d\n", times_ms[times_ms.size() / 2],
              times_ms.back(), samples);
  return 0;
}
