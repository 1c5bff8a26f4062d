#include "tests/support/console_text.h"

#include "common/cp866.h"

namespace kv::testing {

std::string ConsoleText(std::string_view cp866) {
  const std::string text = kv::text::Cp866ToUtf8(cp866);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

}  // namespace kv::testing
