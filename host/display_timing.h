// SPDX-License-Identifier: Apache-2.0
// The display's refresh, which every front end paces a polling station to:
// a key-ready poll that finds no key lets one frame pass, so the answer
// frame's animation runs at the PC's speed whatever shows it.
#pragma once

#include <chrono>

namespace kv::host {

inline constexpr int kFramesPerSecond = 60;
inline constexpr std::chrono::microseconds kDisplayFrame{16'667};
// Half a period of the text cursor's blink: 16 frames.
inline constexpr std::chrono::milliseconds kCursorBlinkHalfPeriod{267};

}  // namespace kv::host
