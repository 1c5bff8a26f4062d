// SPDX-License-Identifier: Apache-2.0
#include "results/item_analysis.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"
#include "tests/support/results_tables.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"
#include "tools/export/analysis_text.h"

namespace kv::tools {
namespace {

using kv::testing::Table;
// Answers from 0 up are region numbers, so the two outcomes that name no region get negative
// values.
constexpr int C = -1;  // correct
constexpr int T = -2;  // time out

// Ten candidates who sat tasks 0, 1 and 2 of a library of four; the
// expected figures below were worked out by hand from these cells.
std::vector<CandidateTable> Class() {
  // A cell is a task, an answer and seconds, and an answer of 0 or more is the wrong region
  // chosen. A timed-out cell holds 0 seconds, while its sitting's total counts 60 for it: the
  // fourth row is 9 + 15 + 60 = 84. Number 1 sits twice, and so does one name that differs in case
  // and a trailing blank under numbers 2 and 9. The row of number 9 lists its tasks as 2, 0, 1,
  // which must not split the group alpha is taken over.
  return {
      Table(1, "Анна", 3, 60, "2024-03-01", {{0, C, 10}, {1, C, 20}, {2, C, 30}}, '5'),
      Table(2, "Борис", 3, 77, "2024-03-01", {{0, C, 12}, {1, 0, 30}, {2, C, 35}}, '4'),
      Table(3, "Вера", 3, 53, "2024-03-01", {{0, 1, 8}, {1, C, 25}, {2, 3, 20}}, '3'),
      Table(4, "Глеб", 3, 84, "2024-03-01", {{0, 1, 9}, {1, 0, 15}, {2, T, 0}}, '2'),
      Table(5, "Дина", 3, 51, "2024-03-01", {{0, C, 11}, {1, 0, 18}, {2, 0, 22}}, '3'),
      Table(1, "Анна", 3, 46, "2024-03-05", {{0, C, 7}, {1, C, 14}, {2, 1, 25}}, '4'),
      Table(9, "борис ", 3, 89, "2024-03-05", {{2, T, 0}, {0, 2, 13}, {1, C, 16}}, '3'),
      Table(10, "Ева", 3, 36, "2024-03-04", {{0, C, 10}, {1, C, 12}, {2, C, 14}}, '5'),
      Table(11, "Жанна", 3, 63, "2024-03-04", {{0, 1, 20}, {1, 0, 21}, {2, 1, 22}}, '2'),
      Table(12, "Зоя", 3, 88, "2024-03-04", {{0, C, 9}, {1, T, 0}, {2, C, 19}}, '4'),
  };
}

// The index is the task number, and each key gives the count of regions and then the correct one:
// task 1 has regions 0 and 1, and 1 is correct. Task 3 is in the library but in no sitting of
// Class().
const std::vector<results::TaskKey> kLibrary = {{3, 0}, {2, 1}, {4, 2}, {3, 1}};

TEST(ItemAnalysisTest, TaskFiguresAreThoseWorkedOutByHand) {
  const auto analysis = results::AnalyseSittings(Class(), &kLibrary);
  ASSERT_TRUE(analysis) << analysis.diagnostics().front().what;
  ASSERT_EQ(analysis->tasks.size(), 4u);
  const struct {
    int correct, wrong, timed_out;
    // Answers per region, with the correct ones counted at the key's region: task 2 has 4 at index
    // 2 and its four wrong answers as 1, 2 and 1. Time-outs chose no region, so these add up to 8
    // of 10 draws.
    std::vector<int> chosen;
    // Median and mean leave time-outs out: task 1 gives 171 / 9 = 19. Efficiency is the covariance
    // of being correct with the rest score, divided by the largest one possible for as many
    // correct answers. For task 0 that is 3.5/10 - 0.6 * 0.45 = 0.08, over 4/10 - 0.27 = 0.13 had
    // the six best rest scores been the correct ones.
    double median, mean, point_biserial, upper_lower, guess, efficiency;
    // Task 1 is flagged because 5 of 10 correct equals its guess score of 1/2, so the limit itself
    // counts. Two time-outs in ten draws, as in task 2, are not yet many.
    std::vector<results::TaskFlag> flags;
  } expected[] = {
      // Rest scores 1, 1, .5 ×5, 0 ×3; the top three take both 1s and a
      // share of the five tied at .5 (3 of them correct): (2 + 3/5) / 3.
      {6, 4, 0, {6, 3, 1}, 10, 10.9, 0.466569, 2.6 / 3 - 1.0 / 3, 1.0 / 3, 0.08 / 0.13, {}},
      {5, 4, 1, {4, 5}, 18, 19.0, 0.0, 0.0, 0.5, 0.0, {results::TaskFlag::AtOrBelowGuess}},
      {4, 4, 2, {1, 2, 4, 1}, 22, 23.375, 0.466569, 2.0 / 3 - 0.4 / 3, 0.25, 0.08 / 0.13, {}},
  };
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE("task " + std::to_string(k));
    const results::TaskFigures& task = analysis->tasks[k];
    const auto& e = expected[k];
    EXPECT_EQ(task.drawn, 10);
    EXPECT_EQ(task.correct, e.correct);
    EXPECT_EQ(task.wrong, e.wrong);
    EXPECT_EQ(task.timed_out, e.timed_out);
    EXPECT_EQ(task.chosen, e.chosen);
    EXPECT_EQ(task.correct_region, kLibrary[k].correct);
    EXPECT_DOUBLE_EQ(task.median_seconds.value(), e.median);
    EXPECT_NEAR(task.mean_seconds.value(), e.mean, 1e-9);
    // For task 0 this is 0.08 / (sqrt(0.24) * 0.35). The expected value is written with six
    // digits, hence the wider tolerance.
    EXPECT_NEAR(task.point_biserial.value(), e.point_biserial, 1e-6);
    // In task 2 three sittings have rest score 1 and two of them are correct, which gives 2/3. The
    // lowest three are two at 0, neither correct, and a one-fifth share of the five tied at .5,
    // two of them correct: 0.4/3.
    EXPECT_NEAR(task.upper_lower.value(), e.upper_lower, 1e-9);
    EXPECT_NEAR(task.guess_score.value(), e.guess, 1e-9);
    EXPECT_NEAR(task.efficiency.value(), e.efficiency, 1e-9);
    EXPECT_EQ(task.flags, e.flags);
  }
  // A library task that nobody drew still gets an entry, with a zero for each of its three
  // regions. Figures that need draws stay empty, and no flag is raised, not even FewDraws.
  const results::TaskFigures& never = analysis->tasks[3];
  EXPECT_EQ(never.drawn, 0);
  EXPECT_EQ(never.chosen, (std::vector<int>{0, 0, 0}));
  EXPECT_FALSE(never.point_biserial || never.upper_lower || never.median_seconds);
  EXPECT_TRUE(never.flags.empty());
}

TEST(ItemAnalysisTest, TestFiguresAlphaAndRepeatSitters) {
  const auto analysis = results::AnalyseSittings(Class(), &kLibrary);
  ASSERT_TRUE(analysis) << analysis.diagnostics().front().what;
  EXPECT_EQ(analysis->first_date, "2024-03-01");
  EXPECT_EQ(analysis->last_date, "2024-03-05");
  ASSERT_EQ(analysis->tests.size(), 1u);
  const results::TestFigures& test = analysis->tests[0];
  EXPECT_EQ(test.tasks_per_test, 3);
  EXPECT_EQ(test.sittings, 10);
  EXPECT_EQ(test.marks, (std::array<int, 4>{2, 3, 3, 2}));
  EXPECT_DOUBLE_EQ(test.score.mean, 1.5);
  EXPECT_DOUBLE_EQ(test.score.median, 1.5);
  EXPECT_EQ(test.score.least, 0);
  EXPECT_EQ(test.score.most, 3);
  EXPECT_DOUBLE_EQ(test.seconds.mean, 64.7);
  // With ten sittings the median is the mean of the middle two, 60 and 63.
  EXPECT_DOUBLE_EQ(test.seconds.median, 61.5);
  EXPECT_EQ(test.seconds.least, 36);
  EXPECT_EQ(test.seconds.most, 89);
  // Totals 3 2 1 0 1 2 1 3 0 2 (variance 1.05); item variances .24 .25 .24.
  ASSERT_EQ(test.alpha.size(), 1u);
  EXPECT_EQ(test.alpha[0].tasks, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(test.alpha[0].candidates, 10);
  // Alpha is k/(k - 1) * (1 - sum of the item variances / variance of the totals), here with k = 3
  // and .24 + .25 + .24 = 0.73.
  EXPECT_NEAR(test.alpha[0].alpha.value(), 1.5 * (1 - 0.73 / 1.05), 1e-9);
  EXPECT_EQ(test.tasks_with_alpha, 3);
  EXPECT_EQ(test.tasks_drawn, 3);

  ASSERT_EQ(test.repeats.size(), 2u);
  EXPECT_EQ(test.repeats[0].personal_number, 1);
  ASSERT_EQ(test.repeats[0].sittings.size(), 2u);
  EXPECT_EQ(test.repeats[0].sittings[1].date, "2024-03-05");
  // Case and the trailing blank do not keep the names apart. The entry itself carries 0 because
  // its two sittings share no number.
  EXPECT_EQ(test.repeats[1].personal_number, 0);  // the same name, numbers 2 and 9
  ASSERT_EQ(test.repeats[1].sittings.size(), 2u);
  EXPECT_EQ(test.repeats[1].sittings[0].personal_number, 2);
  EXPECT_EQ(test.repeats[1].sittings[1].personal_number, 9);

  // One candidate fewer: no set of tasks sat by ten, so no alpha.
  std::vector<CandidateTable> nine = Class();
  nine.pop_back();
  const auto fewer = results::AnalyseSittings(nine, &kLibrary);
  EXPECT_TRUE(fewer->tests[0].alpha.empty());
  EXPECT_EQ(fewer->tests[0].largest_same_tasks, 9);
  EXPECT_EQ(fewer->tests[0].tasks_with_alpha, 0);
}

TEST(ItemAnalysisTest, Flags) {
  using enum results::TaskFlag;
  // In the first case one time-out in three draws is already many, and region 2, chosen twice,
  // beats a key nobody chose. In the second the correct answers have rest score 0 and the wrong
  // ones 1, while region 1 only ties with the key at two each, so DistractorBeatsKey stays away.
  // In the third the correct and the timed-out sittings both have rest scores 1 and 0, so nothing
  // is negative.
  const struct {
    const char* name;
    std::vector<std::vector<kv::testing::Cell>> sittings;  // tasks 0 and 1
    std::vector<results::TaskFlag> flags;                  // of task 0
  } cases[] = {
      {"nobody correct",
       {{{0, 2, 5}, {1, C, 5}}, {{0, T, 0}, {1, C, 5}}, {{0, 2, 5}, {1, 0, 5}}},
       {NobodyCorrect, AtOrBelowGuess, DistractorBeatsKey, ManyTimeOuts, FewDraws}},
      {"negative",
       {{{0, C, 5}, {1, 0, 5}},
        {{0, C, 5}, {1, 0, 5}},
        {{0, 1, 5}, {1, C, 5}},
        {{0, 1, 5}, {1, C, 5}}},
       {NegativeDiscrimination, FewDraws}},
      {"time outs",
       {{{0, T, 0}, {1, C, 5}},
        {{0, C, 5}, {1, C, 5}},
        {{0, T, 0}, {1, 0, 5}},
        {{0, C, 5}, {1, 0, 5}}},
       {ManyTimeOuts, FewDraws}},
  };
  // Three regions put the guess score at 1/3, so the last two cases, with 2 of 4 correct, stay
  // clear of AtOrBelowGuess.
  const std::vector<results::TaskKey> library = {{3, 0}, {3, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CandidateTable> tables;
    for (const auto& cells : c.sittings)
      tables.push_back(Table(1, "A", 2, 10, "2024-01-01", cells));
    const auto analysis = results::AnalyseSittings(tables, &library);
    ASSERT_TRUE(analysis) << analysis.diagnostics().front().what;
    // The flags are compared as a vector, so their order counts too.
    EXPECT_EQ(analysis->tasks[0].flags, c.flags);
  }
}

TEST(ItemAnalysisTest, ResultsOfAnotherLibraryAreRefused) {
  const struct {
    const char* name;
    kv::testing::Cell cell;
    const char* says;
  } cases[] = {
      {"task beyond",
       {4, C, 5},
       "the results name task 4 (7 Ян, 2024-01-01), but the library has tasks 0 to 3"},
      {"region beyond", {1, 2, 5}, "region 2 of task 1 chosen as a wrong answer"},
      {"wrong on the correct region", {1, 1, 5}, "region 1 is correct"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto refused =
        results::AnalyseSittings({Table(7, "Ян", 1, 5, "2024-01-01", {c.cell})}, &kLibrary);
    ASSERT_FALSE(refused);
    const std::string& error = refused.diagnostics().front().what;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  // Without a library the same results are read as they stand.
  const auto analysis =
      results::AnalyseSittings({Table(7, "Ян", 1, 5, "2024-01-01", {{4, 2, 5}})}, nullptr);
  ASSERT_TRUE(analysis);
  // With no library the sizes come from the results: task 4 makes five tasks, and region 2 makes
  // three counts for it. No key is known, so there is no correct region and no guess score.
  ASSERT_EQ(analysis->tasks.size(), 5u);
  EXPECT_EQ(analysis->tasks[4].chosen, (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(analysis->tasks[4].correct_region, -1);
  EXPECT_FALSE(analysis->tasks[4].guess_score);
}

TEST(ItemAnalysisTest, AlphaLeavesOutTasksThatDoNotVaryAsPsychDoes) {
  // Twelve candidates on tasks 0 to 4: task 3 everybody right, task 4
  // everybody wrong. psych::alpha drops both; counted in k they would
  // lower alpha.
  const bool right[12][3] = {{1, 1, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 0, 0}, {0, 1, 0},
                             {0, 0, 1}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 1, 0}, {0, 0, 1}};
  std::vector<CandidateTable> tables;
  // The same answers go to R as a table of ones and zeros, its first line naming the columns for
  // header = TRUE. A time-out is a 0 there, like a wrong answer.
  std::string matrix = "t0 t1 t2 t3 t4\n";
  for (int c = 0; c < 12; ++c) {
    std::vector<kv::testing::Cell> cells;
    for (int t = 0; t < 3; ++t) {
      cells.push_back({t, right[c][t] ? C : 1, 5});
      matrix += right[c][t] ? "1 " : "0 ";
    }
    cells.push_back({3, C, 5});
    cells.push_back({4, T, 0});
    matrix += "1 0\n";
    tables.push_back(Table(c + 1, "Ученик", 5, 25, "2024-04-01", cells));
  }
  const auto analysis = results::AnalyseSittings(tables, nullptr);
  ASSERT_TRUE(analysis) << analysis.diagnostics().front().what;
  ASSERT_EQ(analysis->tests[0].alpha.size(), 1u);
  const results::AlphaGroup& group = analysis->tests[0].alpha[0];
  EXPECT_EQ(group.tasks, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(group.constant_tasks, (std::vector<int>{3, 4}));
  ASSERT_TRUE(group.alpha);

  const std::filesystem::path folder = kv::testing::MakeTempFolder();
  kv::testing::files::WriteBytes(folder / "data.txt", matrix);
  // The program runs in the temporary folder, which is why the R code can name data.txt without a
  // path.
  const auto run = kv::testing::RunProgram(
      {"/usr/bin/Rscript", "-e",
       "suppressMessages(library(psych)); X <- read.table('data.txt', header = TRUE); "
       "cat(format(suppressWarnings(alpha(X, warnings = FALSE))$total$raw_alpha, digits = 15))"},
      folder);
  // The folder goes before the exit code is asserted, since a failed ASSERT leaves the test at
  // once.
  std::filesystem::remove_all(folder);
  ASSERT_EQ(run.exit_code, 0) << "R with psych is needed (scripts/install-deps):\n" << run.output;
  EXPECT_NEAR(*group.alpha, std::stod(run.output), 1e-9) << run.output;
  const std::string text = AnalysisText(*analysis, "here");
  EXPECT_NE(text.find("who sat tasks 0 1 2 3 4, 2 tasks left out: all answered them alike\n"),
            std::string::npos)
      << text;

  // Only constant tasks left that vary: no alpha.
  for (CandidateTable& table : tables) {
    // With tasks 1 to 4 correct for everybody only task 0 varies, and k/(k - 1) has no value for k
    // = 1.
    for (TaskCell& cell : table.cells) {
      if (cell.task_number > 0) cell.answer = Answer::Correct;
    }
  }
  const auto constant = results::AnalyseSittings(tables, nullptr);
  EXPECT_EQ(constant->tests[0].alpha[0].constant_tasks, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_FALSE(constant->tests[0].alpha[0].alpha);
}

TEST(ItemAnalysisTest, ACovarianceOfExactlyZeroIsZero) {
  // Task 0 wrong with rest scores 1/3 and 2/3 (tests of 4 tasks), right
  // with 1/6 and 5/6 (tests of 7): the same mean, so no covariance at
  // all, which rest scores rounded to floats made slightly negative.
  const std::vector<CandidateTable> tables = {
      Table(1, "А", 4, 20, "2024-04-01", {{0, 1, 5}, {1, C, 5}, {2, 1, 5}, {3, 1, 5}}),
      Table(2, "Б", 4, 20, "2024-04-01", {{0, 1, 5}, {1, C, 5}, {2, C, 5}, {3, 1, 5}}),
      Table(3, "В", 7, 35, "2024-04-01",
            {{0, C, 5}, {1, C, 5}, {2, 1, 5}, {3, 1, 5}, {4, 1, 5}, {5, 1, 5}, {6, 1, 5}}),
      Table(4, "Г", 7, 35, "2024-04-01",
            {{0, C, 5}, {1, C, 5}, {2, C, 5}, {3, C, 5}, {4, C, 5}, {5, C, 5}, {6, 1, 5}}),
  };
  const auto analysis = results::AnalyseSittings(tables, nullptr);
  ASSERT_TRUE(analysis) << analysis.diagnostics().front().what;
  const results::TaskFigures& task = analysis->tasks[0];
  // Compared exactly, not with a tolerance: a tiny negative value would be enough to add
  // NegativeDiscrimination to the flags checked below.
  EXPECT_EQ(task.point_biserial.value(), 0.0);
  EXPECT_EQ(task.efficiency.value(), 0.0);
  EXPECT_EQ(task.flags, (std::vector<results::TaskFlag>{results::TaskFlag::FewDraws}));
}

}  // namespace
}  // namespace kv::tools
