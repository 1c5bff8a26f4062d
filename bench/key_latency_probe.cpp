// SPDX-License-Identifier: Apache-2.0
// Key press to changed pixels in the station's window, measured from
// outside as a candidate sees it: a key sent through the X server's XTEST
// extension, then the window's pixels read back until the typed character
// appears (or goes, for Backspace). Built and run by bench/window_cpu.sh:
//   key_latency_probe WINDOW_ID SAMPLES
// The window must be waiting at a text prompt: the cursor's blink shows
// where the next character goes, and only that cell's glyph rows (above
// the cursor's scan lines) are watched, so the blink itself never counts.
// Prints "median_ms=… max_ms=… samples=…".
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

// From libXtst (its header is not needed for one call).
extern "C" int XTestFakeKeyEvent(Display* display, unsigned int keycode, Bool is_press,
                                 unsigned long delay);

namespace {

using Clock = std::chrono::steady_clock;

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
};

std::vector<unsigned long> Grab(Display* display, Window window, const Box& box) {
  std::vector<unsigned long> pixels;
  XImage* image = XGetImage(display, window, box.x, box.y, static_cast<unsigned>(box.width),
                            static_cast<unsigned>(box.height), AllPlanes, ZPixmap);
  if (!image) return pixels;
  for (int y = 0; y < box.height; ++y) {
    for (int x = 0; x < box.width; ++x) pixels.push_back(XGetPixel(image, x, y));
  }
  XDestroyImage(image);
  return pixels;
}

// The bounding box of the pixels that differ between two grabs of the
// whole window; width 0 when none do.
Box Difference(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b, int width,
               int height) {
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * width + x;
      if (a[i] == b[i]) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

void Tap(Display* display, KeySym key) {
  const KeyCode code = XKeysymToKeycode(display, key);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  XFlush(display);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: key_latency_probe WINDOW_ID SAMPLES\n");
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const int samples = std::atoi(argv[2]);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "key_latency_probe: no display\n");
    return 1;
  }
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  const Box whole{0, 0, attributes.width, attributes.height};

  // Find the cursor: what changes while nothing is typed.
  Box cursor;
  const std::vector<unsigned long> first = Grab(display, window, whole);
  for (int i = 0; i < 40 && cursor.width == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cursor = Difference(first, Grab(display, window, whole), whole.width, whole.height);
  }
  if (cursor.width == 0) {
    std::fprintf(stderr, "key_latency_probe: no blinking cursor found\n");
    return 1;
  }
  // The cell's glyph rows, above the cursor's two scan lines (rows 14 and
  // 15 of 16); the window shows the 25 text rows in its height.
  const int cell_height = attributes.height / 25;
  const Box glyph{cursor.x, std::max(0, cursor.y - cell_height * 14 / 16), cursor.width,
                  cell_height * 12 / 16};

  std::vector<double> latencies_ms;
  for (int i = 0; i < samples; ++i) {
    const std::vector<unsigned long> before = Grab(display, window, glyph);
    const auto sent = Clock::now();
    Tap(display, i % 2 == 0 ? XK_1 : XK_BackSpace);
    for (;;) {
      if (Grab(display, window, glyph) != before) break;
      if (Clock::now() - sent > std::chrono::seconds(2)) {
        std::fprintf(stderr, "key_latency_probe: no change within 2 s\n");
        return 1;
      }
    }
    latencies_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    // Apart like keystrokes, and at any phase of the 60 Hz timer.
    std::this_thread::sleep_for(std::chrono::milliseconds(97 + 13 * (i % 5)));
  }
  XCloseDisplay(display);
  std::sort(latencies_ms.begin(), latencies_ms.end());
  std::printf("median_ms=%.2f max_ms=%.2f samples=%d\n", latencies_ms[latencies_ms.size() / 2],
              latencies_ms.back(), samples);
  return 0;
}
