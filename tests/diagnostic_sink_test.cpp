// SPDX-License-Identifier: Apache-2.0
#include "tools/commands/diagnostic_sink.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace kv::tools {
namespace {

// Checks how DiagnosticSink words its messages and which exit status it ends with. Text goes to
// std::cerr, so the tests swap in a string stream's buffer and put the real one back before that
// stream goes away. The status depends on the calls made so far: kUsage holds against a later
// failure, and kFailure against a later EndWith.
TEST(DiagnosticSinkTest, EachDiagnosticIsOneLineInItsShape) {
  DiagnosticSink sink;
  EXPECT_EQ(sink.Line(common::Said("no command yet")), "kvaltool: no command yet");
  sink.Name("persons import");
  const struct {
    common::Diagnostic diagnostic;
    std::string line;
  } cases[] = {
      {{"", 0, "cannot be read"}, "kvaltool persons import: cannot be read"},
      {{"class.txt", 0, "empty"}, "kvaltool persons import: class.txt: empty"},
      {{"class.txt", 3, "no name"}, "class.txt:3: no name"},
  };
  for (const auto& c : cases) EXPECT_EQ(sink.Line(c.diagnostic), c.line);

  std::ostringstream said;
  std::streambuf* const standard_error = std::cerr.rdbuf(said.rdbuf());
  sink.Say(common::Diagnostics{cases[0].diagnostic, cases[2].diagnostic});
  std::cerr.rdbuf(standard_error);
  EXPECT_EQ(said.str(), "kvaltool persons import: cannot be read\nclass.txt:3: no name\n");
  // Say only reports, so the status is still the initial one.
  EXPECT_EQ(sink.status(), kSuccess);

  // Lines that never carried the command's name keep their own shape.
  said.str("");
  std::cerr.rdbuf(said.rdbuf());
  // Unlike Say, this call adds no command name, and it sets kFailure.
  sink.FailAsLines({cases[0].diagnostic, cases[1].diagnostic, cases[2].diagnostic});
  std::cerr.rdbuf(standard_error);
  EXPECT_EQ(said.str(), "cannot be read\nclass.txt: empty\nclass.txt:3: no name\n");
  EXPECT_EQ(sink.status(), kFailure);
}

TEST(DiagnosticSinkTest, AWrongCommandLineOutranksAFailureWhichOutranksTheStationsStatus) {
  const struct {
    const char* name;
    std::vector<std::function<void(DiagnosticSink&)>> steps;
    int status;
  } cases[] = {
      {"nothing said", {}, kSuccess},
      {"a note", {[](DiagnosticSink& s) { s.Say("note"); }}, kSuccess},
      {"the station's own", {[](DiagnosticSink& s) { s.EndWith(10); }}, 10},
      {"failed after the station",
       {[](DiagnosticSink& s) { s.EndWith(10); }, [](DiagnosticSink& s) { s.Failed(); }},
       kFailure},
      {"success does not undo a failure",
       {[](DiagnosticSink& s) { s.Fail("why"); }, [](DiagnosticSink& s) { s.EndWith(0); }},
       kFailure},
      {"usage stays",
       {[](DiagnosticSink& s) { s.Usage("wrong"); }, [](DiagnosticSink& s) { s.Fail("why"); }},
       kUsage},
  };
  std::ostringstream said;
  std::streambuf* const standard_error = std::cerr.rdbuf(said.rdbuf());
  for (const auto& c : cases) {
    // Each case needs a fresh sink, since a status left by the one before would carry over.
    DiagnosticSink sink;
    // The steps run in the order listed, which decides the result: EndWith(10) followed by
    // Failed() ends in kFailure, not 10.
    for (const auto& step : c.steps) step(sink);
    EXPECT_EQ(sink.status(), c.status) << c.name;
  }
  std::cerr.rdbuf(standard_error);
}

}  // namespace
}  // namespace kv::tools
