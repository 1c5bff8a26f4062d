// SPDX-License-Identifier: Apache-2.0
#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "machine/machine.h"
#include "platform/keyboard.h"

namespace kv::platform {

namespace {

// Text output ends in WriteConsole, which draws the bytes on the bound machine's screen and passes
// the same bytes to the host if one is attached. PutLine and Print first turn newlines into CR LF;
// ReadLine echoes keys through the same path. Clearing touches the screen alone, and operator
// notes go to the host alone.
constexpr std::uint8_t kClearAttribute = 0x1E;  // yellow on blue
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kBackspace = '\b';
constexpr char kBell = '\a';

// Standard output in text mode: each newline reaches the screen as CR LF.
std::string WithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (const char c : text) {
    // A CR already in the text stays, so CR LF becomes CR CR LF.
    if (c == kLineFeed) out += kCarriageReturn;
    out += c;
  }
  return out;
}

bool IsPrintable(std::uint8_t byte) {
  return byte >= 0x20 && byte != 0x7F;
}

}  // namespace

void ClearScreen() {
  machine::Machine& pc = machine::Bound();
  pc.video.ScrollUp(0, kClearAttribute, 0, 0, machine::kTextRows - 1, machine::kTextColumns - 1);
  pc.video.SetCursor(0, 0);
}

void WriteConsole(std::string_view bytes) {
  machine::Machine& pc = machine::Bound();
  pc.video.Write(bytes);
  if (pc.host != nullptr) pc.host->ConsoleOutput(bytes);
}

void NoteForOperator(std::string_view cp866) {
  machine::Machine& pc = machine::Bound();
  if (pc.host != nullptr) pc.host->OperatorNote(cp866);
}

void PutLine(std::string_view text) {
  std::string out = WithCrLf(text);
  out += "\r\n";
  WriteConsole(out);
}

int Print(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::va_list again;
  // The first vsnprintf uses up its argument list, so a second pass needs its own copy.
  va_copy(again, arguments);
  char small[256] = {};
  const int length = std::vsnprintf(small, sizeof small, format, arguments);
  va_end(arguments);
  if (length < 0) {
    va_end(again);
    return -1;
  }
  std::string text;
  // The length excludes the terminator: 255 characters fit in the array, 256 take the second pass.
  if (static_cast<std::size_t>(length) < sizeof small) {
    text.assign(small, static_cast<std::size_t>(length));
  } else {
    text.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<std::size_t>(length));
  }
  va_end(again);
  WriteConsole(WithCrLf(text));
  return length;
}

int ReadLine(char* buffer, int capacity_chars) {
  const int capacity = capacity_chars < 0 ? 0 : capacity_chars;
  int length = 0;
  for (;;) {
    const std::uint8_t ch = machine::CharCode(ReadKey());
    if (ch == static_cast<std::uint8_t>(kCarriageReturn)) {
      WriteConsole("\r\n");
      break;
    }
    if (ch == static_cast<std::uint8_t>(kBackspace)) {
      if (length > 0) {
        --length;
        // BS only moves the cursor, so a blank overwrites the character and another BS steps back.
        WriteConsole("\b \b");
      }
      continue;
    }
    if (!IsPrintable(ch)) continue;
    if (length >= capacity) {
      WriteConsole(std::string_view(&kBell, 1));
      continue;
    }
    buffer[length++] = static_cast<char>(ch);
    const char echo = static_cast<char>(ch);
    WriteConsole(std::string_view(&echo, 1));
  }
  // The terminator comes on top of the capacity: with capacity_chars 3 the buffer must hold 4
  // bytes.
  buffer[length] = '\0';
  return length;
}

}  // namespace kv::platform
