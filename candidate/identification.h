// SPDX-License-Identifier: Apache-2.0
// Who sits the next test: personal number, persons list lookup with
// confirmation, name entry and registration.
#pragma once

#include <cstdint>

namespace kv::program {

inline constexpr int kNameChars = 37;

inline std::int16_t PersonalNumber = 0;
inline char CandidateName[kNameChars + 1] = {};

// 0: PersonalNumber and CandidateName set; -1: cancelled (Esc or an empty
// name).
std::int16_t IdentifyCandidate();
std::int16_t ReadPersonalNumber();
std::int16_t WaitFirstKey();
std::int16_t NumberValue(const char* text);
// The name part of a persons list line: everything behind the run of
// blanks, dots, tabs and digits that begins the line.
const char* NameInLine(const char* line);

void ResetIdentification();

}  // namespace kv::program
