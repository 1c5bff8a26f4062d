// SPDX-License-Identifier: Apache-2.0
#include "host/terminal/terminal_query.h"

#include <gtest/gtest.h>

namespace kv::host {
namespace {

// Checks how the bytes a terminal sends back at start-up are sorted into answers and typed keys,
// and how a way of drawing pictures is chosen from those answers. The first test feeds whole
// replies, mixed and cut ones to ReadTerminalAnswers and compares the flags, the cell size and the
// bytes left over. The second passes such answers to ChooseTerminalGraphics together with the
// requested mode and a multiplexer flag.
TEST(TerminalQueryTest, AnswersAreTakenOutAndKeysLeft) {
  struct Case {
    const char* what;
    std::string bytes;
    bool attributes, sixel, kitty;
    // The reply names the height first: 6;13;6 is a cell 6 wide and 13 high. Both stay 0 when no
    // such reply came.
    int cell_width, cell_height;
    std::string keys;
  };
  const Case cases[] = {
      {"xterm -ti vt340", "\x1B[6;13;6t\x1B[?63;1;2;3;4;6;9;15;22;29c", true, true, false, 6, 13,
       ""},
      {"kitty", "\x1B_Gi=31;OK\x1B\\\x1B[6;20;10t\x1B[?62;c", true, false, true, 10, 20, ""},
      {"a kitty error is still kitty", "\x1B_Gi=31;ENOTSUPPORTED:x\x1B\\\x1B[?62;22c", true, false,
       true, 0, 0, ""},
      {"attribute 4 only as a whole number", "\x1B[?64;14;40c", true, false, false, 0, 0, ""},
      {"keys around the answers", "1\x1B[A\x1B[?62c2", true, false, false, 0, 0, "1\x1B[A2"},
      {"no answer yet, a cut sequence kept", "7\x1B[?6", false, false, false, 0, 0, "7\x1B[?6"},
  };
  for (const Case& c : cases) {
    // Receives what was no answer, in its original order, so that it can still be decoded as keys.
    std::string keys;
    const TerminalAnswers answers = ReadTerminalAnswers(c.bytes, keys);
    EXPECT_EQ(answers.attributes_seen, c.attributes) << c.what;
    EXPECT_EQ(answers.sixel, c.sixel) << c.what;
    EXPECT_EQ(answers.kitty, c.kitty) << c.what;
    EXPECT_EQ(answers.cell_width, c.cell_width) << c.what;
    EXPECT_EQ(answers.cell_height, c.cell_height) << c.what;
    EXPECT_EQ(keys, c.keys) << c.what;
  }
}

TEST(TerminalQueryTest, AutoFollowsTheAnswersButNeverInsideAMultiplexer) {
  TerminalAnswers both;
  both.sixel = both.kitty = true;
  TerminalAnswers sixel;
  sixel.sixel = true;
  using G = TerminalGraphics;
  EXPECT_EQ(ChooseTerminalGraphics(G::Auto, both, false), G::Kitty);
  EXPECT_EQ(ChooseTerminalGraphics(G::Auto, sixel, false), G::Sixel);
  EXPECT_EQ(ChooseTerminalGraphics(G::Auto, {}, false), G::Blocks);
  // The flag overrides the answers under Auto alone; the explicit Sixel below is kept in spite of
  // it, and without any answer.
  EXPECT_EQ(ChooseTerminalGraphics(G::Auto, both, true), G::Blocks);
  EXPECT_EQ(ChooseTerminalGraphics(G::Sixel, {}, true), G::Sixel);
  EXPECT_EQ(ChooseTerminalGraphics(G::Blocks, both, false), G::Blocks);
}

}  // namespace
}  // namespace kv::host
