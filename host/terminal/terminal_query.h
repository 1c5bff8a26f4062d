// SPDX-License-Identifier: Apache-2.0
// What the terminal can show, asked of the terminal itself: the kitty
// graphics protocol's query (a 1 × 1 image the terminal only checks), the
// size of a cell in pixels (CSI 16 t) and the primary device attributes
// (CSI c), which every terminal answers, last, so that their answer ends
// the wait. Attribute 4 in that answer is Sixel; an answer to the kitty
// query, OK or an error, is the kitty protocol. Inside tmux or screen
// nothing is asked: pictures do not pass them.
#pragma once

#include <string>
#include <string_view>

#include "host/options.h"

namespace kv::host {

inline constexpr std::string_view kTerminalQuery =
    "\x1B_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1B\\\x1B[16t\x1B[c";

struct TerminalAnswers {
  bool attributes_seen = false;  // the answer to CSI c: nothing more comes
  bool sixel = false;
  bool kitty = false;
  int cell_width = 0;  // pixels; 0: not told
  int cell_height = 0;
};

// Takes the answers out of what the terminal sent; the rest (keys typed
// meanwhile, a sequence cut off at the end) is left in `keys`.
TerminalAnswers ReadTerminalAnswers(std::string_view bytes, std::string& keys);

// Whether the station runs inside a terminal multiplexer ($TMUX, $STY, or
// a TERM of screen or tmux).
bool InsideMultiplexer();

// The way pictures are shown: the one asked for; in auto, half blocks in a
// multiplexer, else kitty or Sixel as the terminal answered, else blocks.
TerminalGraphics ChooseTerminalGraphics(TerminalGraphics asked, const TerminalAnswers& answers,
                                        bool multiplexer);

}  // namespace kv::host
