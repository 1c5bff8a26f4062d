// SPDX-License-Identifier: Apache-2.0
// What the results say about each task and each test: how often a task
// was drawn and answered, which regions drew the candidates, how well it
// tells stronger candidates from weaker ones, and per test the marks,
// scores, times, internal consistency and who sat more than once.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "common/outcome.h"
#include "results/rasch.h"
#include "results/results_table.h"

namespace kv::results {

// What the library says of a task; regions 0 when its record cannot be
// read.
struct TaskKey {
  int regions = 0;  // ChoiceCount
  int correct = 0;  // CorrectChoice
};

enum class TaskFlag : std::uint8_t {
  NobodyCorrect,
  AtOrBelowGuess,      // share correct at or below the random guess score
  DistractorBeatsKey,  // a wrong region chosen more often than the correct one
  NegativeDiscrimination,
  ManyTimeOuts,  // more than 30 % timed out
  FewDraws,      // drawn fewer than 10 times: the figures are unreliable
};

// The flag in words.
const char* TaskFlagText(TaskFlag flag);
// Why a task was left out of the Rasch calibration, in words.
const char* RaschExclusionText(RaschExclusion why);

struct TaskFigures {
  int task = 0;
  int drawn = 0;
  int correct = 0;
  int wrong = 0;
  int timed_out = 0;
  // Per region, how often it was chosen: the correct region counts the
  // correct answers. Without the library only wrong regions are known.
  std::vector<int> chosen;
  int correct_region = -1;               // -1: not known (no library)
  std::optional<double> median_seconds;  // of the answers given, time-outs left out
  std::optional<double> mean_seconds;
  // Correlation of the task's correctness with the candidate's share
  // correct on the other tasks of the same test.
  std::optional<double> point_biserial;
  // Share correct in the top 27 % by that rest score minus the bottom 27 %.
  std::optional<double> upper_lower;
  std::optional<double> guess_score;  // 1 / regions
  // The rest-score covariance as a share of the most that the task's share
  // correct allows (the correct answers given to the strongest candidates).
  std::optional<double> efficiency;
  std::vector<TaskFlag> flags;

  double Share(int count) const { return drawn > 0 ? static_cast<double>(count) / drawn : 0; }
};

struct Summary {
  double mean = 0;
  double median = 0;
  int least = 0;
  int most = 0;
};

// Cronbach's alpha over the candidates who sat one set of tasks. Tasks
// that all of them answered right, or all wrong, do not vary and are left
// out of it (as psych::alpha drops them).
struct AlphaGroup {
  std::vector<int> tasks;  // rising
  int candidates = 0;
  std::optional<double> alpha;  // none when the total scores do not vary or fewer than 2 tasks vary
  std::vector<int> constant_tasks;  // of `tasks`, those left out, rising
};

struct Sitting {
  std::string date;
  int personal_number = 0;
  std::string name;
  char mark = '2';
  int score = 0;
};

// Sittings of one candidate: the same number (under one name or several:
// each sitting keeps its own), or the same name under different numbers
// (personal_number 0 then).
struct RepeatSitter {
  int personal_number = 0;
  std::string name;
  std::vector<Sitting> sittings;  // in date order
};

struct TestFigures {
  int tasks_per_test = 0;
  int sittings = 0;
  int people = 0;                 // distinct personal numbers among the sittings
  std::array<int, 4> marks = {};  // sittings with mark 2, 3, 4 and 5
  Summary score;
  Summary seconds;
  // Sets of tasks that at least kAlphaCandidates candidates sat.
  std::vector<AlphaGroup> alpha;
  int largest_same_tasks = 0;  // the most candidates who sat one set of tasks
  int tasks_with_alpha = 0;    // tasks in some set of `alpha`
  int tasks_drawn = 0;         // distinct tasks drawn in this test
  std::vector<RepeatSitter> repeats;
};

inline constexpr int kAlphaCandidates = 10;
inline constexpr int kReliableDraws = 10;

struct Analysis {
  std::vector<TaskFigures> tasks;  // by task number: every library task, else every task drawn
  std::vector<TestFigures> tests;  // by tasks per test
  int sittings = 0;
  std::string first_date, last_date;
  // Every sitting's answers on one Rasch scale, a time-out as wrong: its
  // persons in the order of the sittings, tasks flagged when drawn fewer
  // than kReliableDraws times. A task number beyond kRaschLargestTask, or
  // a task's second answer in one sitting, is left out of it.
  RaschCalibration rasch;
};

// The figures of the sittings, the Rasch calibration among them. With the library's keys (one per
// library task) every library task is listed; why not when the results do not belong to that
// library (a task number beyond it, a region it does not have, or a wrong answer on its correct
// region).
common::Outcome<Analysis> AnalyseSittings(const std::vector<CandidateTable>& sittings,
                                          const std::vector<TaskKey>* library);

}  // namespace kv::results
