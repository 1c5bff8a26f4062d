// The configuration file and the test parameters it sets.
#pragma once

#include <cstdint>

namespace kv::program {

inline constexpr int kPathChars = 64;  // LibName, Persons and Output hold at most this many

// Test parameters, set by LoadConfiguration; only Persons changes later
// (identification names "students.nam" at the first registration).
inline char LibName[kPathChars + 1] = {};
inline std::int16_t ManyTask = 0;
inline std::int16_t MarkThreshold[3] = {};  // scores for marks 3, 4, 5
inline std::int16_t TotalTime = 0;          // seconds
inline std::int16_t TaskTime = 0;           // seconds
inline std::int16_t ShowTime = 0;           // seconds
inline char Persons[kPathChars + 1] = {};
inline char Output[kPathChars + 1] = {};
inline std::int16_t ShowVerdict = 0;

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
std::int16_t ReadNumericParameter(const char* key, const char* description,
                                  const char* too_large_text, std::int16_t limit,
                                  std::int16_t default_value);

void ResetConfiguration();

}  // namespace kv::program
