// SPDX-License-Identifier: Apache-2.0
// A persons list of any bytes: a candidate types number 7, refuses the name
// offered for it (if any), types 12, confirms what is offered for that,
// or else types a name and is registered. Afterwards the list is either
// unchanged or has the registration line and an end mark written over its
// end mark, and a typed name holds no control byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "candidate/identification.h"
#include "machine/key_code.h"
#include "state/test_parameters.h"
#include "tests/fuzz/fuzz_station.h"

namespace {

using namespace kv;

constexpr machine::KeyCode kBackspace = 0x0E08;
constexpr machine::KeyCode kSpace = 0x3920;

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool HasControlByte(const std::string& text) {
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

// What the last line in front of `at` lacks of its line end: nothing when
// a CR and the byte behind it end it (as reading takes a line), or at the
// start.
std::string LineEndBefore(const std::string& list, std::size_t at) {
  if (at == 0) return "";
  const char next_to_last = at >= 2 ? list[at - 2] : '\0';
  if (next_to_last == '\r') return "";
  return list[at - 1] == '\r' ? "\n" : "\r\n";
}

// Registration writes its line over the first end mark of the list's last
// 500 bytes, or behind the last byte when they hold none, after the line
// end that the last line lacks; bytes behind the line stay as they were.
std::string Registered(const std::string& before, const std::string& line) {
  constexpr std::size_t kWindow = 500;
  const std::size_t start = before.size() > kWindow ? before.size() - kWindow : 0;
  std::size_t at = before.find('\x1A', start);
  if (at == std::string::npos) at = before.size();
  std::string after = before.substr(0, at) + LineEndBefore(before, at) + line;
  if (after.size() < before.size()) after += before.substr(after.size());
  return after;
}

void CheckList(const std::string& before, const std::string& after) {
  if (after == before) return;
  char line[program::kNameChars + 16] = {};
  const int length = std::snprintf(line, sizeof line, "%5d.\t%s\r\n\x1A",
                                   int{program::PersonalNumber}, program::CandidateName);
  if (after != Registered(before, std::string(line, static_cast<std::size_t>(length)))) {
    kv::fuzz::Fail("the list is not the old one with the registration line written in");
  }
  if (HasControlByte(program::CandidateName))
    kv::fuzz::Fail("a registered name with a control byte");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path list = kv::fuzz::ScratchFolder() / "persons.lst";
  kv::fuzz::WriteFileOrDie(list, data, size);
  const std::string before(reinterpret_cast<const char*>(data), size);
  kv::fuzz::FuzzStation station;
  std::snprintf(program::Persons, sizeof program::Persons, "%s", "persons.lst");
  station.Type("7");
  station.host().keys.push_back(machine::kKeyEnter);
  station.host().keys.push_back(kBackspace);
  station.Type("12");
  station.host().keys.push_back(machine::kKeyEnter);
  station.host().keys.push_back(machine::kKeyEnter);
  station.Type("Ab");
  station.host().keys.push_back(machine::kKeyEnter);
  station.host().keys.push_back(kSpace);
  try {
    const std::int16_t result = program::IdentifyCandidate();
    if (result == 0 && program::PersonalNumber <= 0) kv::fuzz::Fail("identified without a number");
  } catch (const machine::ProcessExit&) {
    // The keys ran out.
  }
  CheckList(before, ReadWhole(list));
  return 0;
}
