// SPDX-License-Identifier: Apache-2.0
// The Rasch model over the answers of many sittings, each of which drew
// its own tasks: every task of the library calibrated on one scale, every
// sitting given an ability on it. Pure computation: no files, no texts.
//
// Scale and conventions (those of R's eRm, whose RM() and
// person.parameter() give the same figures):
// - P(correct) = 1 / (1 + exp(difficulty − ability)), in logits.
// - Difficulties by conditional maximum likelihood, the persons of each
//   set of tasks sat (a pattern group of the incomplete design) taken
//   together, normed to sum 0 over the calibrated tasks. eRm reports
//   easiness (betapar): our difficulty is its negative.
// - Standard errors from the exact information matrix of that likelihood
//   under the sum-0 norm (eRm takes the same matrix from a numerical
//   Hessian: its figures agree to about 1e-5).
// - Abilities by maximum likelihood given the difficulties, one per group
//   and raw score, with the standard error 1/sqrt(information) (eRm's,
//   again from a numerical Hessian, agree to about 1e-4). A sitting
//   all right or all wrong has no maximum-likelihood estimate: as eRm, its
//   ability is the group's natural cubic spline through the abilities of
//   the raw scores observed in that group (extended linearly) at 0 or at
//   the number of tasks, when that group has at least 4 such scores; else
//   none. Either way it has no standard error.
// - Weighted likelihood estimates (Warm 1989), finite for every raw
//   score, with 1/sqrt(information) at that estimate.
// - Infit and outfit mean squares and their standardised forms (Wright
//   and Masters' cube-root t) over the sittings that are neither all
//   right nor all wrong, as eRm's itemfit().
// - Person separation reliability as eRm's SepRel(): (var − mean of the
//   squared standard errors) / var over those sittings' abilities, var
//   with n − 1.
//
// Tasks that nobody drew, that every sitting answered correctly or every
// sitting answered wrongly are left out and named. So is every task
// outside the largest set that the answers tie together (the largest
// strongly connected part of "some sitting answered this right and that
// wrong"): on two such parts, or in a design that splits the library in
// two, the likelihood has no finite maximum, so they cannot share a
// scale.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kv::results {

// Task numbers run from 0 to this, as the station's do.
inline constexpr int kRaschLargestTask = 32767;

struct RaschAnswer {
  int task = 0;          // from 0
  bool correct = false;  // a time-out is wrong
};

// The sparse sitting × task matrix: each sitting's answers, a task at
// most once per sitting.
class RaschResponses {
 public:
  // Tasks 0 to task_count − 1 are listed even when nobody drew them.
  explicit RaschResponses(int task_count = 0)
      : task_count_(std::clamp(task_count, 0, kRaschLargestTask + 1)) {}

  // False, and nothing added, for a task number outside 0 ..
  // kRaschLargestTask or a task given twice; a task beyond the count so
  // far widens it.
  bool AddSitting(std::span<const RaschAnswer> answers);

  int TaskCount() const { return task_count_; }
  std::size_t Sittings() const { return begin_.size() - 1; }
  std::span<const RaschAnswer> Sitting(std::size_t s) const {
    return {answers_.data() + begin_[s], begin_[s + 1] - begin_[s]};
  }

 private:
  int task_count_ = 0;
  std::vector<std::size_t> begin_ = {0};
  std::vector<RaschAnswer> answers_;
};

struct RaschOptions {
  int few_draws = 10;        // a task drawn fewer times is calibrated but flagged
  int max_iterations = 100;  // Newton–Raphson steps at most
  double tolerance = 1e-10;  // converged when no difficulty moves more (logits)
};

enum class RaschExclusion : std::uint8_t {
  NotDrawn,
  AllCorrect,
  AllWrong,
  NotLinked,  // outside the largest part the answers tie together, or alone
};

enum class RaschStatus : std::uint8_t {
  Calibrated,
  NotConverged,  // the iterations ran out: figures given, not to be trusted
  TooFewTasks,   // fewer than 2 tasks left to calibrate: no figures
  TooManyTasks,  // more than kRaschMostTasks left: no figures
};

// The information matrix is dense: its size bounds the tasks calibrated at once.
inline constexpr int kRaschMostTasks = 2000;

struct RaschTask {
  int task = 0;
  int drawn = 0;
  int correct = 0;
  std::optional<RaschExclusion> excluded;
  bool few_draws = false;  // calibrated, but drawn fewer than few_draws times
  // When calibrated:
  std::optional<double> difficulty;
  std::optional<double> standard_error;
  // When some sitting neither all right nor all wrong drew it:
  std::optional<double> outfit, infit;      // mean squares, 1 expected
  std::optional<double> outfit_t, infit_t;  // standardised, 0 expected
  int fit_sittings = 0;                     // the sittings they cover
};

struct RaschExcluded {
  int task = 0;
  RaschExclusion why = RaschExclusion::NotDrawn;
};

struct RaschPerson {
  int tasks = 0;                         // calibrated tasks the sitting answered
  int score = 0;                         // of those, correct
  std::optional<double> ability;         // maximum likelihood (spline for all right / all wrong)
  std::optional<double> standard_error;  // none for all right / all wrong
  bool extreme = false;                  // all right or all wrong (or no calibrated task)
  std::optional<double> warm;            // weighted likelihood estimate
  std::optional<double> warm_standard_error;
};

struct RaschCalibration {
  RaschStatus status = RaschStatus::TooFewTasks;
  std::vector<RaschTask> tasks;         // by task number, every task
  std::vector<RaschExcluded> excluded;  // rising task number
  std::vector<RaschPerson> persons;     // one per sitting, in the order added
  std::optional<double> separation_reliability;
  int calibrated_tasks = 0;
  int pattern_groups = 0;  // distinct sets of calibrated tasks sat
  int iterations = 0;
  double log_likelihood = 0;  // conditional, at the estimate
};

RaschCalibration CalibrateRasch(const RaschResponses& responses, const RaschOptions& options = {});

}  // namespace kv::results
