// SPDX-License-Identifier: Apache-2.0
#include "common/messages.h"

#include <libintl.h>

#include <clocale>
#include <filesystem>
#include <map>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "common/own_executable.h"

namespace kv::text {

namespace {

constexpr const char* kDomain = "kvalitor";

// share/locale of an installation (bin/../share/locale), or the build
// tree's locale/ beside the folder of the executable (tools/, host/).
std::filesystem::path CatalogueFolder() {
  const std::filesystem::path& self = kv::common::OwnExecutable();
  if (self.empty()) return {};
  std::error_code error;
  const std::filesystem::path above = self.parent_path().parent_path();
  for (const std::filesystem::path& folder : {above / "share" / "locale", above / "locale"}) {
    if (std::filesystem::is_directory(folder, error)) return folder;
  }
  return {};
}

}  // namespace

void StartMessages() {
  // The character type too: without it the C library's own texts
  // (strerror) come out transliterated to ASCII.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  const std::filesystem::path folder = CatalogueFolder();
  if (!folder.empty()) bindtextdomain(kDomain, folder.c_str());
  bind_textdomain_codeset(kDomain, "UTF-8");
  textdomain(kDomain);
}

// The catalogue is looked up once per message: gettext takes locks and
// reads the environment on every call, which a listing of thousands of
// tasks would pay for each line. The language does not change during a
// run, and a message text is a literal whose address stays.
const char* Tr(const char* english) {
  thread_local std::unordered_map<const char*, const char*> looked_up;
  const auto [entry, fresh] = looked_up.try_emplace(english, nullptr);
  if (fresh) entry->second = dgettext(kDomain, english);
  return entry->second;
}

namespace {

std::string Filled(std::string_view format, std::initializer_list<std::string_view> arguments) {
  std::string text;
  FillPieces(format, arguments, [&text](std::string_view piece) { text += piece; });
  return text;
}

}  // namespace

std::string TrFormat(const char* english, std::initializer_list<std::string_view> arguments) {
  return Filled(Tr(english), arguments);
}

// The plural forms of the catalogues' languages depend on n only through
// n mod 100 once n is 100 or more (Russian: n mod 10 and n mod 100), so
// counts from 200 on are looked up as 100 + n mod 100.
const char* TrPlural(const char* one, const char* many, unsigned long n) {
  const unsigned long form = n < 200 ? n : 100 + n % 100;
  thread_local std::map<std::pair<const char*, unsigned long>, const char*> looked_up;
  const auto [entry, fresh] = looked_up.try_emplace({one, form}, nullptr);
  if (fresh) entry->second = dngettext(kDomain, one, many, form);
  return entry->second;
}

std::string TrCount(const char* one, const char* many, unsigned long n,
                    std::initializer_list<std::string_view> arguments) {
  return Filled(TrPlural(one, many, n), arguments);
}

}  // namespace kv::text
