// SPDX-License-Identifier: Apache-2.0
// The window: one SDL2 window showing the PC's screen, its keyboard the
// PC's keyboard.
//
// The picture goes to the window surface (drawn by X11's shared-memory put
// image), not to a renderer texture: only the rectangles that changed are
// sent, so an unchanged frame sends nothing, while a texture is uploaded
// and drawn whole on every present.
//
// Pacing: a key-ready poll that finds no key shows the frame and waits
// for the next 1/60 s tick (events still handled, a key ends the wait at
// once); a blocking read waits on events. Keys enter the PC's buffer as
// key_queue.h says: one per look while the program polls or reads, as they
// come during a pause. A virtual clock moves as the
// headless one does: a frame per poll, a sleep's delay, nothing for a
// blocking read.
//
// Closing: the window's close button ends the run as an abandoned test
// (exit code 1, nothing written). Alt+F4 must not: a window manager turns it
// into the same close request, which SDL cannot tell from the button, so a
// close request while Alt is held, or within a second of an Alt+F4 seen by
// the window, is ignored; an Alt+F4 that reaches the window is the PC key
// it is on a PC. SIGINT and its kin are ignored, SIGTERM ends the run as
// the close button does, SIGHUP is ignored (the window outlives the
// terminal it was started from) but in a kiosk session, which it ends as
// a logout does.
//
// Kiosk: the window stays full screen (Alt+Enter does nothing) and keeps
// its keyboard grab, so Alt+Tab and the Super key stay with the station.
//
// Screenshots (Ctrl+F5): one a second, a hundred a session, into the
// --screenshots folder or beside the configuration; in a kiosk session
// only with --screenshots.
#include <SDL.h>
#include <poll.h>

// Built with AddressSanitizer (GCC says so one way, clang another).
#if defined(__SANITIZE_ADDRESS__)
#define KV_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_LEAK_CHECKS 1
#endif
#endif
#if KV_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <chrono>
#include <clocale>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "common/cp866.h"
#include "common/exit_status.h"
#include "host/configuration_folder.h"
#include "host/display_timing.h"
#include "host/front_end.h"
#include "host/key_queue.h"
#include "host/operator_exit.h"
#include "host/screen_changes.h"
#include "host/screenshot_allowance.h"
#include "host/station_signals.h"
#include "host/window/window_keys.h"
#include "host/window/window_picture.h"
#include "host/window/x_connection.h"
#include "machine/frame_png.h"
#include "machine/machine.h"

namespace kv::host {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

using common::kExitAbandoned;
constexpr microseconds kFrame = kDisplayFrame;
// How long a blocking wait sleeps at most before it looks at the signals.
constexpr milliseconds kLongestWait{250};
constexpr milliseconds kAltF4Grace{1000};
constexpr milliseconds kTitleNoticeTime{3000};
constexpr std::string_view kTitle = "Kvalitor";

class WindowFrontEnd : public FrontEnd {
 public:
  explicit WindowFrontEnd(const HostOptions& options)
      : kiosk_(options.kiosk),
        exit_chord_(options.kiosk_exit),
        screenshots_folder_(options.screenshots_folder),
        fullscreen_(options.fullscreen),
        scale_(options.scale),
        configuration_(options.program_arguments.empty()
                           ? std::nullopt
                           : std::optional<std::string>(options.program_arguments.front())) {}
  ~WindowFrontEnd() override { Close(); }

  std::string Start(machine::Machine& machine) override;
  void Finish(machine::Machine& machine) override;
  void WaitForKey(machine::Machine& machine) override;
  void IdlePoll(machine::Machine& machine) override;
  void Sleep(machine::Machine& machine, microseconds delay) override;
  void Restart(machine::Machine& machine) override;
  void HoldFaultScreen(machine::Machine& machine) override;
  bool SessionEnded() const override { return operator_ended_ || StationSignals::StopRequested(); }

 private:
  void Close();
  // Handles every event waiting; true when a key was typed.
  bool PumpEvents(machine::Machine& machine);
  // Whether SDL or Xlib may hold an event, or the pump is due anyway.
  bool PumpNeeded() const;
  // Waits for events until the moment, handling them; returns early when
  // a key was typed (true) unless keep_waiting.
  bool WaitUntil(machine::Machine& machine, Clock::time_point until, bool keep_waiting);
  bool HandleEvent(const SDL_Event& event, machine::Machine& machine);
  bool HandleKeyDown(const SDL_KeyboardEvent& key, machine::Machine& machine);
  bool HandleText(const char* utf8);
  // The key joins the queue; false when the queue is full and it is lost.
  bool Push(machine::KeyCode key);
  void CloseRequested();
  void StopIfAsked() const;
  void Present(machine::Machine& machine);
  bool CursorPhase(Clock::time_point now) const;
  Clock::time_point NextBlinkChange(Clock::time_point now) const;
  void SetFullscreen(bool on);
  void TakeScreenshot(const machine::Machine& machine);
  void UpdateTitle();
  void SurfaceLost() { surface_ = nullptr; }
  bool AcquireSurface();

  bool kiosk_ = false;
  bool operator_ended_ = false;
  std::optional<ExitChord> exit_chord_;  // the operator's, in a kiosk session
  OperatorExit operator_exit_;
  std::string screenshots_folder_;  // "": beside the configuration
  bool fullscreen_ = false;
  int scale_ = 0;                             // asked for; 0: the display's choice
  int window_scale_ = 1;                      // the window's, out of full screen
  std::optional<std::string> configuration_;  // the program's first argument
  std::unique_ptr<StationSignals> signals_;
  std::unique_ptr<class CharacterTypeOfC> character_type_;
  bool sdl_started_ = false;
  SDL_Window* window_ = nullptr;
  // The X server connection, so that a wait sleeps on it instead of SDL's
  // timed wait, which reads the connection many times a frame; -1 on other
  // video drivers.
  int x_connection_ = -1;
  window::XQueue x_queue_;
  // The last wait on the X connection timed out and nothing has been
  // pumped since: SDL holds no event, and whatever the server sends
  // meanwhile waits on the connection for the next pump.
  bool connection_quiet_ = false;
  // SDL's pump does more than read events (it keeps the screen saver off,
  // among others), so it runs at least this often.
  Clock::time_point last_pump_ = Clock::now();
  SDL_Surface* surface_ = nullptr;  // the window's; not owned
  SDL_Surface* staging_ = nullptr;  // XRGB8888, when the window's format differs
  KeyQueue queue_;
  ScreenChanges changes_;
  window::ScaledPicture picture_;
  std::vector<SDL_Rect> rects_;

  bool russian_ = false;
  bool right_ctrl_alone_ = false;
  bool drop_text_ = false;  // the key just pressed gave its code already
  SDL_Scancode text_key_ = SDL_SCANCODE_UNKNOWN;
  Clock::time_point blink_start_ = Clock::now();
  std::optional<Clock::time_point> alt_f4_seen_;
  Clock::time_point next_tick_ = Clock::now();
  std::string notice_;
  Clock::time_point notice_until_ = Clock::now();
  ScreenshotAllowance screenshots_;
  bool screenshots_refusal_said_ = false;
};

// SDL 2.26's X11 keyboard input reads past the end of a text buffer while
// the character type is UTF-8 (AddressSanitizer shows it in every key
// event). The window runs under the C character type, as it always did,
// which still gives the host layout's Cyrillic; the process's own comes back
// when the window closes (until then the C library's own texts on the
// standard error are in ASCII).
class CharacterTypeOfC {
 public:
  CharacterTypeOfC() {
    const char* now = std::setlocale(LC_CTYPE, nullptr);
    saved_ = now != nullptr ? now : "C";
    std::setlocale(LC_CTYPE, "C");
  }
  ~CharacterTypeOfC() { std::setlocale(LC_CTYPE, saved_.c_str()); }
  CharacterTypeOfC(const CharacterTypeOfC&) = delete;
  CharacterTypeOfC& operator=(const CharacterTypeOfC&) = delete;

 private:
  std::string saved_;
};

std::string WindowFrontEnd::Start(machine::Machine& /*machine*/) {
  character_type_ = std::make_unique<CharacterTypeOfC>();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_WINDOWS_NO_CLOSE_ON_ALT_F4, "1");
  // The window surface as plain memory put to the window, not a texture.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
#if KV_LEAK_CHECKS
  // libdbus, which SDL asks for a session bus, keeps an allocation for
  // good; not a leak of ours to report.
  __lsan_disable();
#endif
  const int started = SDL_Init(SDL_INIT_VIDEO);
#if KV_LEAK_CHECKS
  __lsan_enable();
#endif
  if (started != 0) return std::string("the window cannot be opened: ") + SDL_GetError();
  sdl_started_ = true;
  signals_ = std::make_unique<StationSignals>(kiosk_ ? OnHangup::Stop : OnHangup::Ignore);
  int scale = scale_;
  if (scale <= 0) {
    SDL_Rect usable{0, 0, 640, 480};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 640, 480};
    scale = window::DefaultScale(usable.w, usable.h);
  }
  window_scale_ = scale;
  const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  window_ = SDL_CreateWindow(std::string(kTitle).c_str(), SDL_WINDOWPOS_CENTERED,
                             SDL_WINDOWPOS_CENTERED, 640 * scale, 480 * scale, flags);
  if (!window_) return std::string("the window cannot be opened: ") + SDL_GetError();
  SDL_SetWindowMinimumSize(window_, 320, 240);
  x_connection_ = window::XConnectionOf(window_);
  x_queue_ = window::XQueue(window_);
  if (fullscreen_) SetFullscreen(true);
  SDL_StartTextInput();
  blink_start_ = Clock::now();
  next_tick_ = Clock::now();
  return {};
}

void WindowFrontEnd::Close() {
  if (staging_) SDL_FreeSurface(staging_);
  staging_ = nullptr;
  surface_ = nullptr;
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  if (sdl_started_) SDL_Quit();
  sdl_started_ = false;
  signals_.reset();
  character_type_.reset();
}

void WindowFrontEnd::Finish(machine::Machine& /*machine*/) {
  Close();
}

void WindowFrontEnd::Restart(machine::Machine& /*machine*/) {
  // A close request comes as a window event and then a quit event; the
  // first ended the last run, the other is the same request. Keys typed
  // meanwhile were meant for the run that ended.
  SDL_PumpEvents();
  SDL_FlushEvent(SDL_QUIT);
  SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
  queue_.Clear();
  changes_.Invalidate();
  blink_start_ = Clock::now();
}

void WindowFrontEnd::HoldFaultScreen(machine::Machine& machine) {
  // Only a key typed once the screen shows puts it away.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
  queue_.Clear();
  machine.keyboard.Reset();
  try {
    WaitForKey(machine);
  } catch (const machine::ProcessExit&) {
    // The close button, or SIGTERM: the run's exit code stays.
  }
  machine.keyboard.Reset();
}

void WindowFrontEnd::StopIfAsked() const {
  if (StationSignals::StopRequested()) throw machine::ProcessExit{kExitAbandoned};
}

void WindowFrontEnd::CloseRequested() {
  const bool alt_held = (SDL_GetModState() & KMOD_ALT) != 0;
  const bool after_alt_f4 = alt_f4_seen_ && Clock::now() - *alt_f4_seen_ < kAltF4Grace;
  if (alt_held || after_alt_f4) return;
  throw machine::ProcessExit{kExitAbandoned};
}

bool WindowFrontEnd::Push(machine::KeyCode key) {
  blink_start_ = Clock::now();  // the cursor shows at once where typing goes on
  return queue_.Add(key);
}

bool WindowFrontEnd::HandleKeyDown(const SDL_KeyboardEvent& key, machine::Machine& machine) {
  const SDL_Scancode scancode = key.keysym.scancode;
  const Uint16 mod = key.keysym.mod;
  drop_text_ = false;
  text_key_ = scancode;
  if (scancode == SDL_SCANCODE_RCTRL) {
    if (!key.repeat) right_ctrl_alone_ = true;
    return false;
  }
  right_ctrl_alone_ = false;
  window::KeyModifiers modifiers;
  modifiers.shift = (mod & KMOD_SHIFT) != 0;
  modifiers.ctrl = (mod & KMOD_CTRL) != 0;
  modifiers.num_lock = (mod & KMOD_NUM) != 0;
  modifiers.caps_lock = (mod & KMOD_CAPS) != 0;
  const bool any_alt = (mod & KMOD_ALT) != 0;
  // The right Alt may be AltGr, which types; with other keys it is Alt.
  modifiers.alt =
      window::TypesCharacter(scancode, modifiers.num_lock) ? (mod & KMOD_LALT) != 0 : any_alt;

  // The window's own keys; the program never sees them.
  if (any_alt && !modifiers.ctrl && scancode == SDL_SCANCODE_RETURN) {
    drop_text_ = true;
    if (!key.repeat && !kiosk_) SetFullscreen(!fullscreen_);
    return false;
  }
  if (kiosk_ && exit_chord_ && !key.repeat) {
    const std::optional<PcKey> pressed = window::ControlKeyOf(scancode);
    if (pressed && exit_chord_->Matches(*pressed, {modifiers.shift, modifiers.ctrl, any_alt}) &&
        operator_exit_.Press(Clock::now())) {
      operator_ended_ = true;
      throw machine::ProcessExit{kExitOperatorEnded};
    }
  }
  if (modifiers.ctrl && !any_alt && scancode == SDL_SCANCODE_F5) {
    drop_text_ = true;
    if (!key.repeat) TakeScreenshot(machine);
    return false;
  }
  if (any_alt && scancode == SDL_SCANCODE_F4) alt_f4_seen_ = Clock::now();

  if (const auto code = window::KeyForPressedKey(scancode, modifiers)) {
    drop_text_ = true;
    return Push(*code);
  }
  if (russian_ && !modifiers.ctrl && !any_alt) {
    if (const auto character =
            window::RussianLayoutCharacter(scancode, modifiers.shift, modifiers.caps_lock)) {
      drop_text_ = true;
      if (const auto code = window::KeyForTypedCharacter(*character, scancode)) {
        return Push(*code);
      }
      return false;
    }
  }
  // Ctrl or Alt with a key that gives no PC code: any text it makes is not
  // typing either.
  if (modifiers.ctrl || modifiers.alt) drop_text_ = true;
  return false;
}

bool WindowFrontEnd::HandleText(const char* utf8) {
  if (drop_text_) {
    drop_text_ = false;
    return false;
  }
  const std::string_view text(utf8);
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++characters) text::DecodeUtf8(text, i);
  // One character has the key just pressed; more come from an input
  // method, each with the key that carries it.
  const SDL_Scancode scancode = characters == 1 ? text_key_ : SDL_SCANCODE_UNKNOWN;
  text_key_ = SDL_SCANCODE_UNKNOWN;
  bool pushed = false;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t character = text::DecodeUtf8(text, i);
    if (const auto code = window::KeyForTypedCharacter(character, scancode)) {
      pushed = Push(*code) || pushed;
    }
  }
  return pushed;
}

bool WindowFrontEnd::HandleEvent(const SDL_Event& event, machine::Machine& machine) {
  switch (event.type) {
    case SDL_QUIT:
      CloseRequested();
      return false;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          CloseRequested();
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
          SurfaceLost();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
          changes_.Invalidate();
          break;
        default:
          break;
      }
      return false;
    case SDL_KEYDOWN:
      return HandleKeyDown(event.key, machine);
    case SDL_KEYUP:
      if (event.key.keysym.scancode == SDL_SCANCODE_RCTRL && right_ctrl_alone_) {
        right_ctrl_alone_ = false;
        russian_ = !russian_;
        UpdateTitle();
      }
      return false;
    case SDL_TEXTINPUT:
      return HandleText(event.text.text);
    default:
      return false;
  }
}

bool WindowFrontEnd::PumpEvents(machine::Machine& machine) {
  bool key = false;
  SDL_Event event;
  while (SDL_PollEvent(&event)) key = HandleEvent(event, machine) || key;
  connection_quiet_ = false;
  last_pump_ = Clock::now();
  StopIfAsked();
  return key;
}

bool WindowFrontEnd::PumpNeeded() const {
  return x_queue_.MayHoldEvents() || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) ||
         Clock::now() - last_pump_ >= kLongestWait;
}

bool WindowFrontEnd::WaitUntil(machine::Machine& machine, Clock::time_point until,
                               bool keep_waiting) {
  bool key = false;
  for (;;) {
    StopIfAsked();
    const Clock::time_point now = Clock::now();
    if (now >= until) return key;
    const auto left = std::chrono::ceil<milliseconds>(until - now);
    const int wait_ms = static_cast<int>(std::min(left, kLongestWait).count());
    if (x_connection_ >= 0) {
      // Whatever the server has sent is read into SDL's queue first (what
      // is still on the connection wakes the wait at once); then the
      // connection is quiet until it sends more or the time is up.
      if (PumpNeeded()) {
        key = PumpEvents(machine) || key;
        if (key && !keep_waiting) return key;
      }
      pollfd connection{x_connection_, POLLIN, 0};
      if (poll(&connection, 1, wait_ms) > 0) {
        key = PumpEvents(machine) || key;
      } else {
        connection_quiet_ = true;
      }
      if (key && !keep_waiting) return key;
      continue;
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, wait_ms)) {
      key = HandleEvent(event, machine) || key;
      key = PumpEvents(machine) || key;
      if (key && !keep_waiting) return key;
    }
  }
}

bool WindowFrontEnd::CursorPhase(Clock::time_point now) const {
  return ((now - blink_start_) / kCursorBlinkHalfPeriod) % 2 == 0;
}

Clock::time_point WindowFrontEnd::NextBlinkChange(Clock::time_point now) const {
  const auto halves = (now - blink_start_) / kCursorBlinkHalfPeriod + 1;
  return blink_start_ + halves * kCursorBlinkHalfPeriod;
}

bool WindowFrontEnd::AcquireSurface() {
  if (surface_) return true;
  surface_ = SDL_GetWindowSurface(window_);
  if (!surface_) return false;
  if (staging_ && (staging_->w != surface_->w || staging_->h != surface_->h)) {
    SDL_FreeSurface(staging_);
    staging_ = nullptr;
  }
  SDL_Surface* target = surface_;
  if (surface_->format->format != SDL_PIXELFORMAT_RGB888) {
    if (!staging_) {
      staging_ =
          SDL_CreateRGBSurfaceWithFormat(0, surface_->w, surface_->h, 32, SDL_PIXELFORMAT_RGB888);
    }
    if (!staging_) return false;
    target = staging_;
  }
  picture_.SetTarget(static_cast<std::uint32_t*>(target->pixels), target->w, target->h,
                     target->pitch / 4);
  changes_.Invalidate();
  return true;
}

void WindowFrontEnd::Present(machine::Machine& machine) {
  if (notice_.size() && Clock::now() >= notice_until_) {
    notice_.clear();
    UpdateTitle();
  }
  if (!AcquireSurface()) return;
  const ScreenUpdate& update = changes_.Collect(machine, CursorPhase(Clock::now()));
  if (update.spans.empty() && !update.whole) return;
  const std::vector<window::PixelRect>& drawn = picture_.Draw(changes_.frame(), update);
  if (drawn.empty()) return;
  rects_.clear();
  for (const window::PixelRect& r : drawn) rects_.push_back({r.x, r.y, r.width, r.height});
  if (staging_) {
    for (SDL_Rect& r : rects_) {
      SDL_Rect destination = r;
      SDL_BlitSurface(staging_, &r, surface_, &destination);
    }
  }
  if (SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size())) != 0) {
    SurfaceLost();
  }
}

void WindowFrontEnd::IdlePoll(machine::Machine& machine) {
  // A poll that follows a quiet wait leaves the pump to the wait below,
  // which comes before any key could be missed: the answer frame polls
  // once a frame, and each pump reads the connection several times.
  if (connection_quiet_ && !PumpNeeded()) {
    connection_quiet_ = false;
    StopIfAsked();
  } else {
    PumpEvents(machine);
  }
  queue_.EnterOne(machine.keyboard);
  Present(machine);
  if (machine.keyboard.Empty()) {
    // The next tick of a 60 Hz timer; a poll that came late starts anew.
    const Clock::time_point now = Clock::now();
    next_tick_ += kFrame;
    if (next_tick_ <= now || next_tick_ > now + 2 * kFrame) next_tick_ = now + kFrame;
    if (WaitUntil(machine, next_tick_, false)) queue_.EnterOne(machine.keyboard);
  }
  if (machine.clock.kind() == machine::Clock::Kind::Virtual) machine.clock.Advance(kFrame);
}

void WindowFrontEnd::Sleep(machine::Machine& machine, microseconds delay) {
  const Clock::time_point until = Clock::now() + delay;
  for (;;) {
    PumpEvents(machine);
    queue_.EnterAll(machine.keyboard);
    Present(machine);
    const Clock::time_point now = Clock::now();
    if (now >= until) break;
    WaitUntil(machine, std::min(until, NextBlinkChange(now)), true);
  }
  if (machine.clock.kind() == machine::Clock::Kind::Virtual) machine.clock.Advance(delay);
}

void WindowFrontEnd::WaitForKey(machine::Machine& machine) {
  for (;;) {
    PumpEvents(machine);
    queue_.EnterOne(machine.keyboard);
    Present(machine);
    if (!machine.keyboard.Empty()) return;
    WaitUntil(machine, NextBlinkChange(Clock::now()), false);
  }
}

void WindowFrontEnd::SetFullscreen(bool on) {
  fullscreen_ = on;
  // A window manager makes the window cover the display; without one (a
  // station's kiosk session) only the window's own size and place do, so
  // both are set.
  SDL_Rect display{0, 0, 640 * window_scale_, 480 * window_scale_};
  SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &display);
  if (on) {
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, display.x, display.y);
    SDL_SetWindowSize(window_, display.w, display.h);
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowBordered(window_, SDL_TRUE);
    SDL_SetWindowSize(window_, 640 * window_scale_, 480 * window_scale_);
    SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }
  SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
  // The system's own keys (Alt+Tab, Super) to the station while it covers
  // the screen, where the system lets a window have them.
  SDL_SetWindowKeyboardGrab(window_, on ? SDL_TRUE : SDL_FALSE);
  SurfaceLost();
}

void WindowFrontEnd::TakeScreenshot(const machine::Machine& machine) {
  const auto refuse = [&](std::string_view why) {
    if (screenshots_refusal_said_) return;
    screenshots_refusal_said_ = true;
    std::cerr << "kvalitor: " << why << "\n";
  };
  if (kiosk_ && screenshots_folder_.empty()) {
    refuse("no screenshots in a kiosk session without --screenshots=DIR");
    return;
  }
  if (!screenshots_.Take(Clock::now())) {
    if (screenshots_.used_up()) {
      refuse("no more screenshots: the session has taken " +
             std::to_string(ScreenshotAllowance::kMostPerSession));
    }
    return;
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32] = {};
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::filesystem::path folder = screenshots_folder_.empty()
                                           ? ConfigurationFolder(configuration_)
                                           : std::filesystem::path(screenshots_folder_);
  std::filesystem::path path;
  std::error_code error;
  for (int n = 0;; ++n) {
    const std::string name = std::string("kvalitor-") + stamp +
                             (n == 0 ? std::string() : "-" + std::to_string(n)) + ".png";
    path = folder / name;
    if (!std::filesystem::exists(path, error)) break;
  }
  const std::string failure = machine::WritePng(machine::RenderFrame(machine), path);
  if (failure.empty()) {
    notice_ = "screenshot " + path.filename().string();
    std::cerr << "kvalitor: screenshot " << path.string() << "\n";
  } else {
    notice_ = "no screenshot";
    std::cerr << "kvalitor: " << failure << "\n";
  }
  notice_until_ = Clock::now() + kTitleNoticeTime;
  UpdateTitle();
}

void WindowFrontEnd::UpdateTitle() {
  std::string title(kTitle);
  if (russian_) title += " [RU]";
  if (!notice_.empty()) title += " - " + notice_;
  SDL_SetWindowTitle(window_, title.c_str());
}

}  // namespace

std::unique_ptr<FrontEnd> MakeWindowFrontEnd(const HostOptions& options) {
  return std::make_unique<WindowFrontEnd>(options);
}

}  // namespace kv::host
