// SPDX-License-Identifier: Apache-2.0
#include "results/rasch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"
#include "tests/support/results_tables.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"
#include "tools/export/results_csv.h"

namespace kv::tools {
namespace {

constexpr const char* kRscript = "/usr/bin/Rscript";

// eRm on the matrix in data.txt (sittings × tasks, NA where not drawn):
// the calibrated tasks' difficulties (eRm's easiness negated), standard
// errors and fits, every sitting's ability and its standard error, the
// separation reliability, and, as a check of our own on Warm's estimate,
// its root found by uniroot from eRm's difficulties.
constexpr const char* kErm = R"r(
suppressMessages(library(eRm))
X <- as.matrix(read.table("data.txt", header = TRUE, check.names = FALSE))
rownames(X) <- paste0("P", seq_len(nrow(X)))
m <- suppressWarnings(RM(X))
pp <- suppressWarnings(person.parameter(m))
fit <- suppressWarnings(itemfit(pp))
d <- -m$betapar
names(d) <- sub("^beta ", "", names(m$betapar))
write.table(data.frame(task = names(d), difficulty = d, se = m$se.beta,
                       outfit = fit$i.outfitMSQ, infit = fit$i.infitMSQ,
                       outfit_t = fit$i.outfitZ, infit_t = fit$i.infitZ),
            "tasks.txt", quote = FALSE, row.names = FALSE)
se <- rep(NA, nrow(X)); names(se) <- rownames(X)
for (v in pp$se.theta) se[names(v)] <- v
warm <- sapply(seq_len(nrow(X)), function(p) {
  b <- d[!is.na(X[p, names(d)])]; r <- sum(X[p, names(d)], na.rm = TRUE)
  if (length(b) == 0) return(NA)
  f <- function(t) { P <- plogis(t - b); W <- P * (1 - P)
    r - sum(P) + sum(W * (1 - 2 * P)) / (2 * sum(W)) }
  uniroot(f, c(-30, 30), tol = 1e-12)$root })
write.table(data.frame(ability = pp$theta.table[, 1], se = se, warm = warm),
            "persons.txt", quote = FALSE, row.names = FALSE)
writeLines(c(setdiff(colnames(X), names(d))), "excluded.txt")
writeLines(format(SepRel(pp)$sep.rel, digits = 15), "reliability.txt")
)r";

// A generator of our own, so the data are the same everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // The state steps on modulo 2^64 by unsigned wrap-around. Its top 53 bits, divided by 2^53, give
  // a double in [0, 1) without rounding; 1 itself never comes out, which Normal and Below depend
  // on.
  double Uniform() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state_ >> 11) / 9007199254740992.0;
  }
  // The Box–Muller transform, using its cosine half, so each call takes two uniform draws. Taking
  // u as 1 − Uniform() moves the range to (0, 1], which keeps the logarithm away from 0.
  double Normal() {
    const double u = 1 - Uniform();
    return std::sqrt(-2 * std::log(u)) * std::cos(6.283185307179586 * Uniform());
  }
  // Gives 0 .. n − 1 for a positive n; Below(1) is 0 but still uses up a draw.
  int Below(int n) { return static_cast<int>(Uniform() * n); }

 private:
  // Each draw moves this on, so adding, dropping or reordering calls changes all the data made
  // after that point.
  std::uint64_t state_;
};

// Results tables of sittings that drew `per_sitting` of `tasks` tasks at
// random (or, with `booklet`, tasks booklet(s) + 0 .. per_sitting − 1),
// answering as the Rasch model says for the given difficulties and a
// normal ability; a wrong answer is a time-out now and then. Task
// `always_right`, when given, is answered right by everyone who draws it.
std::vector<CandidateTable> Sittings(int count, int tasks, int per_sitting, std::uint64_t seed,
                                     int always_right = -1, int (*booklet)(int) = nullptr) {
  // One generator serves all the sittings in turn, so the seed together with the arguments fixes
  // the whole set of tables.
  Random random(seed);
  std::vector<CandidateTable> tables;
  for (int s = 0; s < count; ++s) {
    const double ability = 1.3 * random.Normal();
    std::vector<int> drawn(tasks);
    // A booklet wraps round at the last task: with 12 tasks and a start of 4 the order is 4 .. 11,
    // then 0 .. 3, of which the first per_sitting are used.
    for (int t = 0; t < tasks; ++t) drawn[t] = booklet ? (booklet(s) + t) % tasks : t;
    // A Fisher–Yates shuffle stopped after per_sitting places: each place swaps with itself or a
    // later one, so no task is drawn twice. It needs per_sitting to be at most `tasks`.
    for (int t = 0; t < per_sitting && !booklet; ++t)
      std::swap(drawn[t], drawn[t + random.Below(tasks - t)]);
    std::vector<kv::testing::Cell> cells;
    for (int t = 0; t < per_sitting; ++t) {
      const int task = drawn[t];
      // Difficulties are spread evenly from −2 to 2; of 11 tasks, task 0 has −2, task 5 has 0 and
      // task 10 has 2. A single task would divide by zero.
      const double difficulty = -2 + 4.0 * task / (tasks - 1);
      // A task as difficult as the sitting is able comes out right half the time. For always_right
      // the draw is skipped altogether, so naming such a task also shifts the random numbers that
      // follow.
      const bool right =
          task == always_right || random.Uniform() < 1 / (1 + std::exp(difficulty - ability));
      // The second figure is −1 for a right answer, −2 for a time-out, which one wrong answer in
      // five becomes on average, and 1 for any other wrong answer.
      cells.push_back({task, right ? -1 : (random.Uniform() < 0.2 ? -2 : 1), 10});
    }
    tables.push_back(kv::testing::Table(s + 1, "Ученик " + std::to_string(s + 1), per_sitting, 60,
                                        "2024-05-13", cells));
  }
  return tables;
}

// What the R script wrote, read back from its four files. Tasks are keyed by number because eRm
// leaves some out; persons stay in the order of the matrix rows, which is the order of the
// sittings.
struct Erm {
  std::map<int, std::vector<double>>
      tasks;  // task → difficulty, se, outfit, infit, outfit_t, infit_t
  std::vector<std::vector<double>> persons;  // ability, se, warm (NaN for NA)
  std::vector<int> excluded;
  double reliability = 0;
};

// R writes a missing figure as NA, on which std::stod would throw; as NaN it can be told apart
// later with std::isnan.
double Number(const std::string& word) {
  return word == "NA" ? NAN : std::stod(word);
}

// Our figures and eRm's on the same results file, read back as analyse
// reads it.
void Compare(const std::vector<CandidateTable>& written, int tasks,
             const std::vector<int>& excluded, const char* name) {
  // A failed ASSERT below leaves this function only, so the calling test goes on to its next
  // design; the trace says which design failed.
  SCOPED_TRACE(name);
  const ResultsReading reading = ReadResultsTables(kv::testing::ResultsFileBytes(written));
  ASSERT_EQ(reading.tables.size(), written.size());
  ASSERT_TRUE(reading.problems.empty());
  results::RaschResponses responses(tasks);
  std::ostringstream matrix;
  // The header holds bare task numbers. The script reads it with check.names = FALSE, so R does
  // not put an X before them, and strips eRm's "beta " prefix, so the names come back as plain
  // numbers.
  for (int t = 0; t < tasks; ++t) matrix << (t ? " " : "") << t;
  matrix << "\n";
  // One pass feeds both sides, so our responses and R's matrix hold the same answers in the same
  // order. A task without a cell stays NA, and a time-out counts as 0 like any wrong answer.
  for (const CandidateTable& table : reading.tables) {
    std::vector<results::RaschAnswer> answers;
    std::vector<std::string> row(tasks, "NA");
    for (const TaskCell& cell : table.cells) {
      answers.push_back({cell.task_number, cell.answer == Answer::Correct});
      row[cell.task_number] = cell.answer == Answer::Correct ? "1" : "0";
    }
    ASSERT_TRUE(responses.AddSitting(answers));
    for (int t = 0; t < tasks; ++t) matrix << (t ? " " : "") << row[t];
    matrix << "\n";
  }
  const results::RaschCalibration ours = results::CalibrateRasch(responses);
  ASSERT_EQ(ours.status, results::RaschStatus::Calibrated);

  const std::filesystem::path folder = kv::testing::MakeTempFolder();
  kv::testing::files::WriteBytes(folder / "data.txt", matrix.str());
  kv::testing::files::WriteBytes(folder / "erm.R", kErm);
  // Run inside the folder because the script names its files without a path.
  const auto run =
      kv::testing::RunProgram({kRscript, "erm.R"}, folder, {}, std::chrono::seconds(300));
  ASSERT_EQ(run.exit_code, 0) << "R with eRm is needed (scripts/install-deps):\n" << run.output;
  Erm erm;
  {
    std::istringstream in(kv::testing::files::ReadBytes(folder / "tasks.txt"));
    std::string line;
    // The first line holds the column names; the same goes for persons.txt below.
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string task, word;
      fields >> task;
      // The figures keep the column order of the script's data frame, and `mine` further down
      // lists ours in that same order; the two must change together.
      std::vector<double>& figures = erm.tasks[std::stoi(task)];
      while (fields >> word) figures.push_back(Number(word));
    }
    std::istringstream people(kv::testing::files::ReadBytes(folder / "persons.txt"));
    std::getline(people, line);
    while (std::getline(people, line)) {
      std::istringstream fields(line);
      std::string word;
      erm.persons.emplace_back();
      while (fields >> word) erm.persons.back().push_back(Number(word));
    }
    std::istringstream names(kv::testing::files::ReadBytes(folder / "excluded.txt"));
    // Empty when eRm kept every task. The script lists the numbers in column order, so they ascend
    // and can be compared with ours as a list.
    while (std::getline(names, line)) {
      if (!line.empty()) erm.excluded.push_back(std::stoi(line));
    }
    erm.reliability = std::stod(kv::testing::files::ReadBytes(folder / "reliability.txt"));
  }
  std::filesystem::remove_all(folder);

  EXPECT_EQ(erm.excluded, excluded);
  std::vector<int> ours_excluded;
  for (const results::RaschExcluded& e : ours.excluded) ours_excluded.push_back(e.task);
  EXPECT_EQ(ours_excluded, excluded);
  // With equal counts, and each of eRm's tasks found to have figures of ours in the loop below,
  // neither side can hold a task that the other lacks.
  ASSERT_EQ(erm.tasks.size(), static_cast<std::size_t>(ours.calibrated_tasks));
  // The largest differences, printed: what the agreement reaches.
  double worst[6] = {};
  for (const auto& [task, e] : erm.tasks) {
    SCOPED_TRACE("task " + std::to_string(task));
    const results::RaschTask& t = ours.tasks[task];
    // All six must be there before they are dereferenced, and a calibrated task in these designs
    // has them all.
    ASSERT_TRUE(t.difficulty && t.standard_error && t.outfit && t.infit && t.outfit_t && t.infit_t);
    const double mine[6] = {*t.difficulty, *t.standard_error, *t.outfit,
                            *t.infit,      *t.outfit_t,       *t.infit_t};
    for (int f = 0; f < 6; ++f) worst[f] = std::max(worst[f], std::abs(mine[f] - e[f]));
  }
  // The fits get ten times the room of the difficulties and their errors.
  EXPECT_LT(worst[0], 1e-3) << "difficulty";
  EXPECT_LT(worst[1], 1e-3) << "standard error";
  for (int f = 2; f < 6; ++f) EXPECT_LT(worst[f], 1e-2) << "fit " << f;
  // Persons are matched by position alone, so the two lists must be of equal length before they
  // are indexed.
  ASSERT_EQ(erm.persons.size(), ours.persons.size());
  double worst_ability = 0, worst_error = 0, worst_warm = 0;
  int extrapolated = 0, none = 0;
  for (std::size_t p = 0; p < ours.persons.size(); ++p) {
    SCOPED_TRACE("sitting " + std::to_string(p));
    const results::RaschPerson& mine = ours.persons[p];
    const std::vector<double>& e = erm.persons[p];
    // First both sides must agree on whether a figure exists. This also keeps NaN out of std::max,
    // which would drop it silently and hide the disagreement.
    ASSERT_EQ(std::isnan(e[0]), !mine.ability);
    ASSERT_EQ(std::isnan(e[1]), !mine.standard_error);
    if (mine.ability) worst_ability = std::max(worst_ability, std::abs(*mine.ability - e[0]));
    if (mine.standard_error)
      worst_error = std::max(worst_error, std::abs(*mine.standard_error - e[1]));
    // Unlike the ability, Warm's estimate is finite for sittings that are all right or all wrong,
    // so each sitting here must have one.
    ASSERT_TRUE(mine.warm);
    worst_warm = std::max(worst_warm, std::abs(*mine.warm - e[2]));
    // Counts the extreme sittings for the printed line: those given an extrapolated ability, and
    // those left with none.
    if (mine.extreme) (mine.ability ? extrapolated : none) += 1;
  }
  EXPECT_LT(worst_ability, 1e-3);
  EXPECT_LT(worst_error, 1e-3);
  EXPECT_LT(worst_warm, 1e-4);  // R solves with eRm's difficulties
  ASSERT_TRUE(ours.separation_reliability);
  EXPECT_NEAR(*ours.separation_reliability, erm.reliability, 1e-3);
  std::printf(
      "%s: largest differences from eRm: difficulty %.1e, its SE %.1e, outfit %.1e, infit %.1e, "
      "outfit t %.1e, infit t %.1e, ability %.1e, its SE %.1e, reliability %.1e; Warm %.1e; "
      "all right/all wrong: %d extrapolated, %d without an estimate\n",
      name, worst[0], worst[1], worst[2], worst[3], worst[4], worst[5], worst_ability, worst_error,
      std::abs(*ours.separation_reliability - erm.reliability), worst_warm, extrapolated, none);
}

TEST(RaschTest, AgreesWithErmOnCompleteBookletAndRandomDesigns) {
  // 10 tasks and an eleventh that everybody answers right, which both
  // leave out; the extreme sittings get eRm's extrapolated abilities.
  // Task 9 is answered as task 8: tied difficulties.
  std::vector<CandidateTable> complete = Sittings(250, 11, 11, 1, 10);
  for (CandidateTable& table : complete) {
    // Everyone draws all 11 tasks in this design, so each pointer is set by the loop below. The
    // shuffle puts the cells in a different order for each table, hence the lookup by task number.
    TaskCell* cell[11] = {};
    for (TaskCell& c : table.cells) cell[c.task_number] = &c;
    // The score must follow the answer that is about to be replaced: with task 8 right and task 9
    // wrong it goes up by 1, the other way round down by 1. This has to come before cell 9 is
    // overwritten.
    table.score += (cell[8]->answer == Answer::Correct) - (cell[9]->answer == Answer::Correct);
    *cell[9] = {9, cell[8]->answer, cell[8]->region, cell[8]->seconds};
  }
  Compare(complete, 11, {10}, "complete design");
  // Two booklets of 8 tasks, 4 of them shared: the extreme sittings of
  // each booklet get that booklet's extrapolation.
  Compare(Sittings(200, 12, 8, 3, -1, [](int s) { return s % 2 * 4; }), 12, {}, "two booklets");
  // 5 drawn of 20, nearly every sitting a pattern of its own: extreme
  // sittings have no ML ability there.
  Compare(Sittings(200, 20, 5, 2), 20, {}, "5 of 20");
}

TEST(RaschTest, DegenerateDataNeverFailsAndSaysWhy) {
  using enum results::RaschExclusion;
  using Answers = std::vector<std::vector<results::RaschAnswer>>;
  // Each case gives the number of tasks, the sittings, and the status and exclusions expected. The
  // exclusions are compared by position, so they are listed in ascending task order.
  const struct {
    const char* name;
    int tasks;
    Answers sittings;
    results::RaschStatus status;
    std::vector<results::RaschExcluded> excluded;
  } cases[] = {
      {"nothing", 0, {}, results::RaschStatus::TooFewTasks, {}},
      {"no sittings", 2, {}, results::RaschStatus::TooFewTasks, {{0, NotDrawn}, {1, NotDrawn}}},
      {"one sitting",
       2,
       {{{0, true}, {1, false}}},
       results::RaschStatus::TooFewTasks,
       {{0, AllCorrect}, {1, AllWrong}}},
      {"one task",
       1,
       {{{0, true}}, {{0, false}}},
       results::RaschStatus::TooFewTasks,
       {{0, NotLinked}}},
      {"everything right",
       2,
       {{{0, true}, {1, true}}, {{0, true}, {1, true}}},
       results::RaschStatus::TooFewTasks,
       {{0, AllCorrect}, {1, AllCorrect}}},
      {"everything wrong, a task not drawn",
       3,
       {{{0, false}, {1, false}}},
       results::RaschStatus::TooFewTasks,
       {{0, AllWrong}, {1, AllWrong}, {2, NotDrawn}}},
      // Task 0 always right where 1 is wrong, never the other way: no
      // finite difference between them.
      {"a Guttman pair",
       2,
       {{{0, true}, {1, false}}, {{0, true}, {1, true}}, {{0, false}, {1, false}}},
       results::RaschStatus::TooFewTasks,
       {{0, NotLinked}, {1, NotLinked}}},
      // Tasks 0–2 and 3–4 never drawn together: the larger half is kept.
      {"two halves",
       5,
       {{{0, true}, {1, false}, {2, true}},
        {{0, false}, {1, true}, {2, false}},
        {{0, true}, {1, true}, {2, false}},
        {{0, false}, {1, false}, {2, true}},
        {{3, true}, {4, false}},
        {{3, false}, {4, true}}},
       results::RaschStatus::Calibrated,
       {{3, NotLinked}, {4, NotLinked}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    results::RaschResponses responses(c.tasks);
    for (const auto& answers : c.sittings) ASSERT_TRUE(responses.AddSitting(answers));
    const results::RaschCalibration calibration = results::CalibrateRasch(responses);
    EXPECT_EQ(calibration.status, c.status);
    // The sizes must match before the loop indexes both lists.
    ASSERT_EQ(calibration.excluded.size(), c.excluded.size());
    for (std::size_t e = 0; e < c.excluded.size(); ++e) {
      EXPECT_EQ(calibration.excluded[e].task, c.excluded[e].task);
      EXPECT_EQ(calibration.excluded[e].why, c.excluded[e].why);
    }
    // Each sitting keeps its place among the persons even when nothing could be calibrated.
    ASSERT_EQ(calibration.persons.size(), c.sittings.size());
    double sum = 0;
    for (const results::RaschTask& task : calibration.tasks) {
      // A difficulty exists exactly when the task was kept and the calibration succeeded. In "two
      // halves" that means tasks 0 to 2 have one and tasks 3 and 4 do not; in the other cases no
      // task has one.
      EXPECT_EQ(task.difficulty.has_value(),
                !task.excluded && c.status == results::RaschStatus::Calibrated);
      if (task.difficulty) {
        EXPECT_TRUE(std::isfinite(*task.difficulty) && std::isfinite(task.standard_error.value()));
        sum += *task.difficulty;
      }
    }
    // Rasch difficulties are fixed only up to a common shift, and the calibration settles it by
    // making them sum to 0. Without any difficulties the sum is 0 as well.
    EXPECT_NEAR(sum, 0, 1e-12);
    for (const results::RaschPerson& person : calibration.persons) {
      if (person.warm) {
        EXPECT_TRUE(std::isfinite(*person.warm));
      }
      EXPECT_EQ(person.warm.has_value(),
                calibration.status == results::RaschStatus::Calibrated && person.tasks > 0);
    }
  }
  // More tasks than the dense information matrix is made for.
  results::RaschResponses wide(results::kRaschMostTasks + 1);
  std::vector<results::RaschAnswer> all(results::kRaschMostTasks + 1);
  for (int t = 0; t <= results::kRaschMostTasks; ++t) all[t] = {t, true};
  wide.AddSitting(all);
  for (results::RaschAnswer& answer : all) answer.correct = false;
  wide.AddSitting(all);
  const results::RaschCalibration too_many = results::CalibrateRasch(wide);
  EXPECT_EQ(too_many.status, results::RaschStatus::TooManyTasks);
  EXPECT_FALSE(too_many.tasks[0].difficulty || too_many.persons[0].warm);

  // Two sittings, each one right and one wrong: both tasks at 0.
  results::RaschResponses two(2);
  two.AddSitting(std::vector<results::RaschAnswer>{{0, true}, {1, false}});
  two.AddSitting(std::vector<results::RaschAnswer>{{0, false}, {1, true}});
  const results::RaschCalibration pair = results::CalibrateRasch(two);
  // With one right of two, a sitting tells about the difference of the difficulties: information
  // 1/2 · 1/2 = 1/4, so 1/2 for both sittings and a variance of 2. As the two sum to 0, each is
  // half the difference, with variance 2/4 = 0.5.
  EXPECT_NEAR(pair.tasks[0].difficulty.value(), 0, 1e-12);
  EXPECT_NEAR(pair.tasks[0].standard_error.value(), std::sqrt(0.5), 1e-12);
}

TEST(RaschTest, SmallRandomDataGiveFiniteFiguresOrSayWhyNot) {
  // Every shape of small data: few sittings, few tasks, many missing,
  // Guttman patterns by chance, parts never drawn together.
  Random random(7);
  for (int round = 0; round < 2000; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // 1 to 6 tasks and 1 to 9 sittings.
    const int tasks = 1 + random.Below(6);
    const int sittings = 1 + random.Below(9);
    results::RaschResponses responses(tasks);
    for (int s = 0; s < sittings; ++s) {
      std::vector<results::RaschAnswer> answers;
      for (int t = 0; t < tasks; ++t) {
        // A task is left out of a sitting three times in ten. A sitting can end up with no answers
        // at all, and AddSitting must accept that too.
        if (random.Uniform() < 0.7) answers.push_back({t, random.Uniform() < 0.5});
      }
      ASSERT_TRUE(responses.AddSitting(answers));
    }
    const results::RaschCalibration calibration = results::CalibrateRasch(responses);
    // Data without finite estimates must be caught by the exclusions beforehand, not show up as an
    // iteration that fails to settle.
    ASSERT_NE(calibration.status, results::RaschStatus::NotConverged);
    const bool calibrated = calibration.status == results::RaschStatus::Calibrated;
    // A lone task has nothing to be compared with, so two is the least that can be calibrated.
    EXPECT_EQ(calibrated, calibration.calibrated_tasks >= 2);
    // No task goes missing: of 5 tasks with 3 calibrated, 2 must be listed as excluded. Without a
    // calibration the list has to name every task.
    EXPECT_EQ(calibration.excluded.size() + (calibrated ? calibration.calibrated_tasks : 0),
              static_cast<std::size_t>(tasks));
    double sum = 0;
    for (const results::RaschTask& task : calibration.tasks) {
      if (!task.difficulty) continue;
      ASSERT_TRUE(std::isfinite(*task.difficulty) && task.standard_error);
      ASSERT_TRUE(std::isfinite(*task.standard_error));
      sum += *task.difficulty;
      // A fit may be absent, but one that is given must be a finite number.
      for (const auto& fit : {task.outfit, task.infit, task.outfit_t, task.infit_t}) {
        ASSERT_TRUE(!fit || std::isfinite(*fit));
      }
    }
    EXPECT_NEAR(sum, 0, 1e-9);
    for (const results::RaschPerson& person : calibration.persons) {
      for (const auto& figure :
           {person.ability, person.standard_error, person.warm, person.warm_standard_error}) {
        ASSERT_TRUE(!figure || std::isfinite(*figure));
      }
      // An extreme sitting may have an extrapolated ability, but it never has a standard error for
      // it.
      EXPECT_EQ(person.standard_error.has_value(), calibrated && !person.extreme);
    }
  }
}

TEST(RaschTest, TiedTasksAndFewDrawsAndBadSittings) {
  // Tasks 0 and 1 with the same answers in a complete design: equal
  // difficulties, where the joint probability of the two is found the long
  // way. Task 2 is drawn 8 times of 10: flagged, calibrated all the same.
  results::RaschResponses responses(3);
  // Rows are sittings and columns are tasks. Tasks 0 and 1 mirror each other: {1, 0, 0} is matched
  // by {0, 1, 0} and {1, 0, 1} by {0, 1, 1}. Swapping the two tasks leaves the data unchanged, so
  // their figures must be equal.
  const bool right[10][3] = {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1},
                             {1, 0, 1}, {0, 1, 1}, {1, 1, 0}, {0, 0, 0}, {1, 1, 1}};
  for (int s = 0; s < 10; ++s) {
    std::vector<results::RaschAnswer> answers = {{0, right[s][0]}, {1, right[s][1]}};
    // The last two sittings lack task 2, which makes two patterns of drawn tasks, {0, 1, 2} and
    // {0, 1}: the two pattern groups expected below.
    if (s < 8) answers.push_back({2, right[s][2]});
    ASSERT_TRUE(responses.AddSitting(answers));
  }
  const results::RaschCalibration calibration = results::CalibrateRasch(responses);
  ASSERT_EQ(calibration.status, results::RaschStatus::Calibrated);
  EXPECT_NEAR(calibration.tasks[0].difficulty.value(), calibration.tasks[1].difficulty.value(),
              1e-9);
  EXPECT_NEAR(calibration.tasks[0].standard_error.value(),
              calibration.tasks[1].standard_error.value(), 1e-9);
  // Ten draws are enough to go without the flag and eight are not.
  EXPECT_FALSE(calibration.tasks[0].few_draws);
  EXPECT_TRUE(calibration.tasks[2].few_draws);
  EXPECT_EQ(calibration.pattern_groups, 2);
  // One Newton step is not enough: said, and the figures still given.
  results::RaschOptions hurried;
  hurried.max_iterations = 1;
  const results::RaschCalibration first = results::CalibrateRasch(responses, hurried);
  EXPECT_EQ(first.status, results::RaschStatus::NotConverged);
  EXPECT_EQ(first.iterations, 1);
  EXPECT_NEAR(first.tasks[2].difficulty.value(), calibration.tasks[2].difficulty.value(), 0.1);

  // Refused in turn: a task given twice, a negative number, and 32768, one more than a signed
  // 16-bit number holds. In the last the valid answer comes first, so a sitting must be refused
  // whole.
  EXPECT_FALSE(responses.AddSitting(std::vector<results::RaschAnswer>{{0, true}, {0, false}}));
  EXPECT_FALSE(responses.AddSitting(std::vector<results::RaschAnswer>{{-1, true}}));
  EXPECT_FALSE(responses.AddSitting(std::vector<results::RaschAnswer>{{1, true}, {32768, true}}));
  // The refused sittings left nothing behind: still the ten added above.
  EXPECT_EQ(responses.Sittings(), 10u);
  // A number beyond the 3 tasks declared is no error: task 7 widens the count to 8. Had the
  // refused 32768 widened it earlier, the count would be larger.
  EXPECT_TRUE(responses.AddSitting(std::vector<results::RaschAnswer>{{7, true}}));
  EXPECT_EQ(responses.TaskCount(), 8);
}

}  // namespace
}  // namespace kv::tools
