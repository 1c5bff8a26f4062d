// SPDX-License-Identifier: Apache-2.0
// The configuration file: finding and reading it, and setting the test
// parameters (state/test_parameters.h) from it.
#pragma once

#include <cstdint>

namespace kv::program {

// The loader's working state: the name the configuration file was asked
// for (argument 1, or "KVALCONF") and its handle, open only while
// LoadConfiguration runs (FindConfigValue reads through it).
inline const char* ConfigFileName = "KVALCONF";
inline std::int16_t ConfigHandle = -1;

// 0 when every parameter has a value and the library is open; -1 after
// printing why not.
std::int16_t LoadConfiguration(std::int16_t argc, char** argv);
// 0 with the value (the rest of the line behind the key, leading blanks and
// tabs skipped) in the buffer; -1 with the buffer empty.
std::int16_t FindConfigValue(const char* key, char* value);
// A numeric value as the station reads it: a signed 32-bit decimal number,
// white space skipped, optional sign, the digits up to the first other
// character; none read as 0. A number beyond 32 bits stops at the nearest
// 32-bit bound, which no limit admits.
std::int32_t ReadDecimal32(const char* text);
// The value when it lies from minimum to limit; otherwise the default,
// after the messages that say why (too_large_text, if any, when it lies
// above the limit).
std::int16_t ReadNumericParameter(const char* key, const char* description,
                                  const char* too_large_text, std::int16_t minimum,
                                  std::int16_t limit, std::int16_t default_value);

void ResetConfiguration();

}  // namespace kv::program
