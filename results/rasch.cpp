// SPDX-License-Identifier: Apache-2.0
#include "results/rasch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <unordered_map>

namespace kv::results {

bool RaschResponses::AddSitting(std::span<const RaschAnswer> answers) {
  std::vector<int> tasks;
  tasks.reserve(answers.size());
  for (const RaschAnswer& answer : answers) {
    if (answer.task < 0 || answer.task > kRaschLargestTask) return false;
    tasks.push_back(answer.task);
  }
  std::sort(tasks.begin(), tasks.end());
  if (std::adjacent_find(tasks.begin(), tasks.end()) != tasks.end()) return false;
  if (!tasks.empty()) task_count_ = std::max(task_count_, tasks.back() + 1);
  answers_.insert(answers_.end(), answers.begin(), answers.end());
  begin_.push_back(answers_.size());
  return true;
}

namespace {

// Difference in difficulty below which two tasks count as tied: the
// closed form of their joint probability would cancel.
constexpr double kTied = 1e-4;
// Abilities are sought within this margin around the difficulties.
constexpr double kAbilityMargin = 50;
// The largest move of a difficulty in one Newton step.
constexpr double kLargestStep = 3;

double Logistic(double x) {
  return 1 / (1 + std::exp(-x));
}

// One set of calibrated tasks sat, with how many of its sittings made
// each raw score.
struct Group {
  std::vector<int> tasks;   // calibrated indices, rising
  std::vector<int> scores;  // scores[r]: sittings with raw score r
};

struct VectorHash {
  std::size_t operator()(const std::vector<int>& v) const {
    std::size_t hash = v.size();
    for (const int x : v) hash = (hash * 1000003) ^ static_cast<std::size_t>(x);
    return hash;
  }
};

// The distribution of the raw score over a group's tasks for an ability
// of `shift` (the Poisson binomial: the elementary symmetric functions,
// scaled), kept as ratios of neighbours.
struct ScoreDistribution {
  std::vector<double> ratio;        // ratio[r] = P(r) / P(r + 1), r = 0 .. m − 1
  std::vector<double> probability;  // P(r), or log P(r) when in_logs
  bool in_logs = false;
  double log_q = 0;  // Σ log(1 − p) over the tasks

  double Log(std::size_t r) const { return in_logs ? probability[r] : std::log(probability[r]); }
};

// The odds of a task at the shift, kept finite.
double Odds(double shift, double difficulty) {
  return std::exp(std::clamp(shift - difficulty, -700.0, 700.0));
}

// Sums the tasks of the given odds in one at a time (the summation
// algorithm: every term positive and the total always 1, so every figure
// keeps its relative precision); in logarithms when a far tail would
// underflow.
void Distribute(const double* odds, std::size_t m, ScoreDistribution& out) {
  std::vector<double>& work = out.probability;
  work.assign(m + 1, 0);
  work[0] = 1;
  out.in_logs = false;
  double q_product = 1, log_q = 0;
  for (std::size_t j = 0; j < m; ++j) {
    const double p = odds[j] / (1 + odds[j]);
    const double q = 1 / (1 + odds[j]);
    for (std::size_t r = j + 1; r > 0; --r) work[r] = work[r] * q + work[r - 1] * p;
    work[0] *= q;
    q_product *= q;
    if (q_product < 1e-200) {
      log_q += std::log(q_product);
      q_product = 1;
    }
  }
  out.log_q = log_q + std::log(q_product);
  out.ratio.resize(m);
  bool underflow = false;
  for (std::size_t r = 0; r <= m; ++r) {
    if (!(work[r] >= std::numeric_limits<double>::min())) underflow = true;
  }
  if (!underflow) {
    for (std::size_t r = 0; r < m; ++r) out.ratio[r] = work[r] / work[r + 1];
    return;
  }
  out.in_logs = true;
  std::vector<double>& lg = work;
  std::fill(lg.begin(), lg.end(), -std::numeric_limits<double>::infinity());
  lg[0] = 0;
  const auto add = [](double a, double b) {
    if (a < b) std::swap(a, b);
    return b == -std::numeric_limits<double>::infinity() ? a : a + std::log1p(std::exp(b - a));
  };
  for (std::size_t j = 0; j < m; ++j) {
    const double lp = std::log(odds[j]) - std::log1p(odds[j]);
    const double lq = -std::log1p(odds[j]);
    for (std::size_t r = j + 1; r > 0; --r) lg[r] = add(lg[r] + lq, lg[r - 1] + lp);
    lg[0] += lq;
  }
  for (std::size_t r = 0; r < m; ++r) out.ratio[r] = std::exp(lg[r] - lg[r + 1]);
}

// P(task correct | raw score r) and its complement, from the score
// distribution's ratios and the task's odds at the same shift, for r in
// [from, to] at least (0 ≤ from ≤ to ≤ m): forward from r = 0 while it is
// below 1/2, backward from r = m above, each way the direction in which
// rounding errors shrink.
void Conditional(const std::vector<double>& ratio, double odds, std::size_t from, std::size_t to,
                 double* right, double* wrong) {
  const std::size_t m = ratio.size();
  right[0] = 0;
  wrong[0] = 1;
  std::size_t r = 0;
  while (r < to && right[r] < 0.5) {
    right[r + 1] = std::min(1.0, odds * ratio[r] * wrong[r]);
    wrong[r + 1] = 1 - right[r + 1];
    ++r;
  }
  if (r == to && right[r] < 0.5) return;
  right[m] = 1;
  wrong[m] = 0;
  for (std::size_t s = m; s-- > std::max(r, from);) {
    wrong[s] = std::min(1.0, right[s + 1] / (odds * ratio[s]));
    right[s] = 1 - wrong[s];
  }
}

// A dense symmetric matrix, row-major.
struct Matrix {
  int n = 0;
  std::vector<double> a;
  void Resize(int size) {
    n = size;
    a.assign(static_cast<std::size_t>(size) * size, 0);
  }
  double& operator()(int i, int j) { return a[static_cast<std::size_t>(i) * n + j]; }
};

// Cholesky factor in place (lower triangle); false when not positive
// definite.
bool Cholesky(Matrix& m) {
  for (int j = 0; j < m.n; ++j) {
    double d = m(j, j);
    for (int k = 0; k < j; ++k) d -= m(j, k) * m(j, k);
    if (!(d > 0)) return false;
    d = std::sqrt(d);
    m(j, j) = d;
    for (int i = j + 1; i < m.n; ++i) {
      double s = m(i, j);
      const double* ri = &m(i, 0);
      const double* rj = &m(j, 0);
      for (int k = 0; k < j; ++k) s -= ri[k] * rj[k];
      m(i, j) = s / d;
    }
  }
  return true;
}

void SolveCholesky(Matrix& l, std::vector<double>& x) {
  const int n = l.n;
  for (int i = 0; i < n; ++i) {
    double s = x[i];
    for (int k = 0; k < i; ++k) s -= l(i, k) * x[k];
    x[i] = s / l(i, i);
  }
  for (int i = n; i-- > 0;) {
    double s = x[i];
    for (int k = i + 1; k < n; ++k) s -= l(k, i) * x[k];
    x[i] = s / l(i, i);
  }
}

// The conditional likelihood over the groups.
class Likelihood {
 public:
  Likelihood(const std::vector<Group>& groups, const std::vector<double>& correct, int tasks)
      : groups_(groups), correct_(correct), tasks_(tasks) {}

  // Log-likelihood at `difficulty`; with `gradient` and `hessian` also its
  // derivatives (the Hessian's lower triangle is filled).
  double Evaluate(const std::vector<double>& difficulty, std::vector<double>* gradient,
                  Matrix* hessian) {
    double value = 0;
    for (int i = 0; i < tasks_; ++i) value -= correct_[i] * difficulty[i];
    if (gradient) {
      gradient->assign(tasks_, 0);
      for (int i = 0; i < tasks_; ++i) (*gradient)[i] = -correct_[i];
      hessian->Resize(tasks_);
    }
    for (const Group& group : groups_) {
      const std::size_t m = group.tasks.size();
      double shift = 0;
      for (const int t : group.tasks) shift += difficulty[t];
      shift /= static_cast<double>(m);
      odds_.resize(m);
      for (std::size_t a = 0; a < m; ++a) odds_[a] = Odds(shift, difficulty[group.tasks[a]]);
      Distribute(odds_.data(), m, distribution_);
      for (std::size_t r = 1; r < m; ++r) {
        const int n = group.scores[r];
        if (n == 0) continue;
        value -= n * (distribution_.Log(r) - static_cast<double>(r) * shift - distribution_.log_q);
      }
      if (gradient) Derivatives(group, difficulty, *gradient, *hessian);
    }
    return value;
  }

 private:
  void Derivatives(const Group& group, const std::vector<double>& difficulty,
                   std::vector<double>& gradient, Matrix& hessian) {
    const std::size_t m = group.tasks.size();
    std::size_t from = m, to = 0;
    for (std::size_t r = 1; r < m; ++r) {
      if (group.scores[r] > 0) {
        from = std::min(from, r);
        to = r;
      }
    }
    if (to == 0) return;
    right_.resize(m * (m + 1));
    wrong_.resize(m * (m + 1));
    for (std::size_t a = 0; a < m; ++a) {
      Conditional(distribution_.ratio, odds_[a], from, to, &right_[a * (m + 1)],
                  &wrong_[a * (m + 1)]);
    }
    without_.clear();
    for (std::size_t r = 1; r < m; ++r) {
      const double n = group.scores[r];
      if (n == 0) continue;
      for (std::size_t a = 0; a < m; ++a) {
        const int i = group.tasks[a];
        const double pa = right_[a * (m + 1) + r];
        gradient[i] += n * pa;
        hessian(i, i) -= n * pa * wrong_[a * (m + 1) + r];
        for (std::size_t b = 0; b < a; ++b) {
          const int j = group.tasks[b];
          const double pb = right_[b * (m + 1) + r];
          const double both = std::abs(difficulty[i] - difficulty[j]) >= kTied
                                  ? (odds_[a] * pb - odds_[b] * pa) / (odds_[a] - odds_[b])
                                  : pa * Without(group, difficulty, a, b, r - 1);
          // Tasks are rising, so i > j: the lower triangle.
          hessian(i, j) -= n * (both - pa * pb);
        }
      }
    }
  }

  // P(task b correct | raw score s on the group's tasks other than a),
  // for tied tasks a and b. The score distribution without a follows from
  // the group's and a's conditional probabilities, g'(s) ∝ (1 − π_a(s)) g(s)
  // ∝ π_a(s + 1) g(s + 1), in whichever form keeps its precision. Kept per
  // pair of difficulties: tasks of equal difficulty give equal figures.
  double Without(const Group& group, const std::vector<double>& difficulty, std::size_t a,
                 std::size_t b, std::size_t s) {
    const std::size_t m = group.tasks.size();
    const std::pair<double, double> key{difficulty[group.tasks[a]], difficulty[group.tasks[b]]};
    auto found = without_.find(key);
    if (found == without_.end()) {
      std::vector<double> right(m + 1), wrong(m + 1), ratio(m - 1);
      Conditional(distribution_.ratio, odds_[a], 0, m, right.data(), wrong.data());
      const std::vector<double>& t = distribution_.ratio;
      for (std::size_t r = 0; r + 1 < m; ++r) {
        ratio[r] = wrong[r + 1] >= right[r + 2] ? t[r] * wrong[r] / wrong[r + 1]
                                                : t[r + 1] * right[r + 1] / right[r + 2];
      }
      std::vector<double> b_right(m), b_wrong(m);
      Conditional(ratio, odds_[b], 0, m - 1, b_right.data(), b_wrong.data());
      found = without_.emplace(key, std::move(b_right)).first;
    }
    return found->second[s];
  }

  const std::vector<Group>& groups_;
  const std::vector<double>& correct_;
  int tasks_ = 0;
  ScoreDistribution distribution_;
  std::vector<double> right_, wrong_, odds_;
  std::map<std::pair<double, double>, std::vector<double>> without_;
};

// Strongly connected parts of the graph "some sitting answered i right
// and j wrong" (Kosaraju); part[i] is the part of task i.
std::vector<int> StrongParts(int n, const std::vector<std::uint8_t>& edge, int& parts) {
  const auto at = [&](int i, int j) { return edge[static_cast<std::size_t>(i) * n + j] != 0; };
  std::vector<int> order;
  std::vector<bool> seen(n, false);
  std::vector<std::pair<int, int>> stack;
  for (int start = 0; start < n; ++start) {
    if (seen[start]) continue;
    seen[start] = true;
    stack.push_back({start, 0});
    while (!stack.empty()) {
      auto& [v, next] = stack.back();
      while (next < n && (seen[next] || !at(v, next))) ++next;
      if (next == n) {
        order.push_back(v);
        stack.pop_back();
      } else {
        seen[next] = true;
        stack.push_back({next, 0});
      }
    }
  }
  std::vector<int> part(n, -1);
  parts = 0;
  std::vector<int> todo;
  for (int k = n; k-- > 0;) {
    const int root = order[k];
    if (part[root] >= 0) continue;
    part[root] = parts;
    todo.push_back(root);
    while (!todo.empty()) {
      const int v = todo.back();
      todo.pop_back();
      for (int u = 0; u < n; ++u) {
        if (part[u] < 0 && at(u, v)) {
          part[u] = parts;
          todo.push_back(u);
        }
      }
    }
    ++parts;
  }
  return part;
}

// Over tasks of difficulties d at an ability: the expected raw score and
// its complement (each summed from its own side, so neither tail rounds
// away), the information and the third cumulant.
struct Moments {
  double right = 0, wrong = 0, information = 0, skew = 0;
};

Moments MomentsAt(const std::vector<double>& d, double theta) {
  Moments moments;
  for (const double di : d) {
    const double e = std::exp(-std::abs(theta - di));
    const double small = e / (1 + e), large = 1 / (1 + e);
    const double p = theta >= di ? large : small;
    const double q = theta >= di ? small : large;
    moments.right += p;
    moments.wrong += q;
    moments.information += p * q;
    moments.skew += p * q * (q - p);
  }
  return moments;
}

// The root in θ of a function that falls from positive to negative over
// the bracket [lo, hi], by Newton steps of slope −information where they
// stay inside the bracket, bisection where they do not.
template <typename Residual>
double FallingRoot(const std::vector<double>& d, double theta, const Residual& residual,
                   double& information) {
  double lo = *std::min_element(d.begin(), d.end()) - kAbilityMargin;
  double hi = *std::max_element(d.begin(), d.end()) + kAbilityMargin;
  theta = std::clamp(theta, lo, hi);
  for (int step = 0; step < 200; ++step) {
    const Moments moments = MomentsAt(d, theta);
    const double f = residual(moments);
    if (moments.information > 0 &&
        std::abs(f / moments.information) < 1e-12 * std::max(1.0, std::abs(theta))) {
      theta += f / moments.information;
      break;
    }
    if (f > 0)
      lo = theta;
    else
      hi = theta;
    double next = moments.information > 0 ? theta + f / moments.information : (lo + hi) / 2;
    if (!(next > lo && next < hi)) next = (lo + hi) / 2;
    theta = next;
    if (hi - lo < 1e-13) break;
  }
  information = MomentsAt(d, theta).information;
  return theta;
}

// The maximum-likelihood ability for a raw score 0 < score < m.
double MaximumLikelihood(const std::vector<double>& d, int score, double& information) {
  const double m = static_cast<double>(d.size());
  const double start = std::log(score / (m - score)) + std::accumulate(d.begin(), d.end(), 0.0) / m;
  return FallingRoot(
      d, start,
      [&](const Moments& x) { return score > m / 2 ? (score - m) + x.wrong : score - x.right; },
      information);
}

// Warm's weighted likelihood estimate: the root of
// score − Σp + Σp(1 − p)(1 − 2p) / (2 Σp(1 − p)), which has one for every
// score 0 .. m.
double WeightedLikelihood(const std::vector<double>& d, int score, double start,
                          double& information) {
  const double m = static_cast<double>(d.size());
  return FallingRoot(
      d, start,
      [&](const Moments& x) {
        const double residual = score > m / 2 ? (score - m) + x.wrong : score - x.right;
        return residual + (x.information > 0 ? x.skew / (2 * x.information) : 0);
      },
      information);
}

// The natural cubic spline through (x, y), x rising, extended linearly
// beyond its ends, at `at` (outside the knots only, as it is used).
double NaturalSplineOutside(const std::vector<double>& x, const std::vector<double>& y, double at) {
  const std::size_t n = x.size();
  // Second derivatives: zero at both ends, tridiagonal inside.
  std::vector<double> second(n, 0), c(n, 0), rhs(n, 0);
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const double h0 = x[i] - x[i - 1], h1 = x[i + 1] - x[i];
    const double diag = 2 * (h0 + h1) - (i > 1 ? h0 * c[i - 1] : 0);
    c[i] = h1 / diag;
    rhs[i] =
        (6 * ((y[i + 1] - y[i]) / h1 - (y[i] - y[i - 1]) / h0) - (i > 1 ? h0 * rhs[i - 1] : 0)) /
        diag;
  }
  for (std::size_t i = n - 1; i-- > 1;) second[i] = rhs[i] - c[i] * second[i + 1];
  if (at < x[0]) {
    const double h = x[1] - x[0];
    const double slope = (y[1] - y[0]) / h - h * (2 * second[0] + second[1]) / 6;
    return y[0] + slope * (at - x[0]);
  }
  const double h = x[n - 1] - x[n - 2];
  const double slope = (y[n - 1] - y[n - 2]) / h + h * (2 * second[n - 1] + second[n - 2]) / 6;
  return y[n - 1] + slope * (at - x[n - 1]);
}

// Wright and Masters' standardisation of a mean square whose variance is
// `variance`.
std::optional<double> Standardised(double mean_square, double variance) {
  if (!(variance > 0)) return std::nullopt;
  const double q = std::sqrt(variance);
  return (std::cbrt(mean_square) - 1) * (3 / q) + q / 3;
}

}  // namespace

RaschCalibration CalibrateRasch(const RaschResponses& responses, const RaschOptions& options) {
  RaschCalibration result;
  const int task_count = responses.TaskCount();
  const std::size_t sittings = responses.Sittings();
  result.tasks.resize(task_count);
  for (int t = 0; t < task_count; ++t) result.tasks[t].task = t;
  for (std::size_t s = 0; s < sittings; ++s) {
    for (const RaschAnswer& answer : responses.Sitting(s)) {
      ++result.tasks[answer.task].drawn;
      if (answer.correct) ++result.tasks[answer.task].correct;
    }
  }
  std::vector<int> candidates;
  for (RaschTask& task : result.tasks) {
    if (task.drawn == 0) {
      task.excluded = RaschExclusion::NotDrawn;
    } else if (task.correct == task.drawn) {
      task.excluded = RaschExclusion::AllCorrect;
    } else if (task.correct == 0) {
      task.excluded = RaschExclusion::AllWrong;
    } else {
      candidates.push_back(task.task);
    }
  }
  result.persons.resize(sittings);
  const auto finish_excluded = [&] {
    for (const RaschTask& task : result.tasks) {
      if (task.excluded) result.excluded.push_back({task.task, *task.excluded});
    }
  };
  if (candidates.size() > static_cast<std::size_t>(kRaschMostTasks)) {
    result.status = RaschStatus::TooManyTasks;
    finish_excluded();
    return result;
  }

  // Keep the largest part that the answers tie together; a lone task has
  // nothing to be compared with.
  if (candidates.size() == 1) {
    result.tasks[candidates[0]].excluded = RaschExclusion::NotLinked;
    candidates.clear();
  }
  std::vector<int> index(task_count, -1);  // task → its candidate index, then its calibrated index
  const int n_candidates = static_cast<int>(candidates.size());
  for (int c = 0; c < n_candidates; ++c) index[candidates[c]] = c;
  if (n_candidates >= 2) {
    std::vector<std::uint8_t> edge(static_cast<std::size_t>(n_candidates) * n_candidates, 0);
    std::vector<int> right, wrong;
    for (std::size_t s = 0; s < sittings; ++s) {
      right.clear();
      wrong.clear();
      for (const RaschAnswer& answer : responses.Sitting(s)) {
        const int c = index[answer.task];
        if (c >= 0) (answer.correct ? right : wrong).push_back(c);
      }
      for (const int i : right) {
        for (const int j : wrong) edge[static_cast<std::size_t>(i) * n_candidates + j] = 1;
      }
    }
    int parts = 0;
    const std::vector<int> part = StrongParts(n_candidates, edge, parts);
    std::vector<long> size(parts, 0), answers(parts, 0);
    for (int c = 0; c < n_candidates; ++c) {
      ++size[part[c]];
      answers[part[c]] += result.tasks[candidates[c]].drawn;
    }
    int best = 0;
    for (int p = 1; p < parts; ++p) {
      if (size[p] > size[best] || (size[p] == size[best] && answers[p] > answers[best])) best = p;
    }
    std::vector<int> kept;
    for (int c = 0; c < n_candidates; ++c) {
      if (part[c] == best && size[best] >= 2) {
        kept.push_back(candidates[c]);
      } else {
        result.tasks[candidates[c]].excluded = RaschExclusion::NotLinked;
      }
    }
    candidates = std::move(kept);
  }
  finish_excluded();
  std::fill(index.begin(), index.end(), -1);
  const int k = static_cast<int>(candidates.size());
  for (int c = 0; c < k; ++c) index[candidates[c]] = c;
  result.calibrated_tasks = k;

  // Each sitting's calibrated tasks and score; the groups of equal sets.
  std::vector<Group> groups;
  std::vector<int> group_of(sittings, -1);
  std::vector<double> correct(k, 0);  // correct answers of sittings neither all right nor all wrong
  {
    std::unordered_map<std::vector<int>, int, VectorHash> group_index;
    std::vector<int> tasks;
    for (std::size_t s = 0; s < sittings; ++s) {
      tasks.clear();
      int score = 0;
      for (const RaschAnswer& answer : responses.Sitting(s)) {
        const int c = index[answer.task];
        if (c < 0) continue;
        tasks.push_back(c);
        if (answer.correct) ++score;
      }
      RaschPerson& person = result.persons[s];
      person.tasks = static_cast<int>(tasks.size());
      person.score = score;
      person.extreme = score == 0 || score == person.tasks;
      if (tasks.empty()) continue;
      std::sort(tasks.begin(), tasks.end());
      auto [at, added] = group_index.try_emplace(tasks, static_cast<int>(groups.size()));
      if (added) groups.push_back({tasks, std::vector<int>(tasks.size() + 1, 0)});
      group_of[s] = at->second;
      ++groups[at->second].scores[score];
      if (!person.extreme) {
        for (const RaschAnswer& answer : responses.Sitting(s)) {
          if (answer.correct && index[answer.task] >= 0) ++correct[index[answer.task]];
        }
      }
    }
  }
  result.pattern_groups = static_cast<int>(groups.size());
  if (k < 2) {
    result.status = RaschStatus::TooFewTasks;
    return result;
  }

  // Newton–Raphson on the conditional likelihood, from the logits of the
  // shares wrong; the step solves (−H + 11ᵀ) Δ = g, which keeps the sum 0.
  std::vector<double> difficulty(k);
  for (int c = 0; c < k; ++c) {
    const RaschTask& task = result.tasks[candidates[c]];
    difficulty[c] = std::log(static_cast<double>(task.drawn - task.correct) / task.correct);
  }
  const double mean = std::accumulate(difficulty.begin(), difficulty.end(), 0.0) / k;
  for (double& d : difficulty) d -= mean;
  Likelihood likelihood(groups, correct, k);
  std::vector<double> gradient, step, trial(k);
  Matrix hessian;
  const auto factor = [&](Matrix& m) {
    // −H + 11ᵀ, positive definite on a design the answers tie together;
    // a ridge for what rounding leaves of that.
    Matrix a;
    a.Resize(k);
    for (double ridge = 0;; ridge = ridge == 0 ? 1e-10 : ridge * 100) {
      for (int i = 0; i < k; ++i) {
        for (int j = 0; j <= i; ++j) a(i, j) = -m(i, j) + 1 + (i == j ? ridge : 0);
      }
      if (Cholesky(a) || ridge > 1e6) break;
    }
    m = std::move(a);
  };
  double value = likelihood.Evaluate(difficulty, &gradient, &hessian);
  bool converged = false;
  int iteration = 0;
  while (iteration < options.max_iterations && !converged) {
    ++iteration;
    factor(hessian);
    step = gradient;
    SolveCholesky(hessian, step);
    double largest = 0;
    for (const double x : step) largest = std::max(largest, std::abs(x));
    if (!std::isfinite(largest)) break;
    double scale = largest > kLargestStep ? kLargestStep / largest : 1;
    double next = value;
    for (int halving = 0; halving < 60; ++halving, scale /= 2) {
      for (int c = 0; c < k; ++c) trial[c] = difficulty[c] + scale * step[c];
      next = likelihood.Evaluate(trial, nullptr, nullptr);
      if (next >= value - 1e-12 * std::abs(value)) break;
    }
    const double moved = largest * scale;
    if (!(next >= value - 1e-12 * std::abs(value))) {
      converged = largest < 1e-6;  // no better point: as close as the arithmetic goes
      break;
    }
    difficulty = trial;
    value = likelihood.Evaluate(difficulty, &gradient, &hessian);
    converged = moved < options.tolerance;
  }
  result.iterations = iteration;
  result.log_likelihood = value;
  result.status = converged ? RaschStatus::Calibrated : RaschStatus::NotConverged;

  // Standard errors: the diagonal of the pseudo-inverse of the
  // information, (−H + 11ᵀ)⁻¹ − 11ᵀ / k².
  factor(hessian);
  std::vector<double> unit(k);
  for (int c = 0; c < k; ++c) {
    std::fill(unit.begin(), unit.end(), 0);
    unit[c] = 1;
    SolveCholesky(hessian, unit);
    const double variance = unit[c] - 1.0 / (static_cast<double>(k) * k);
    RaschTask& task = result.tasks[candidates[c]];
    task.difficulty = difficulty[c];
    if (variance > 0) task.standard_error = std::sqrt(variance);
    task.few_draws = task.drawn < options.few_draws;
  }

  // Abilities per group and raw score made, those of a group side by side
  // from first[g] in rising score.
  struct Estimate {
    int score = 0;
    std::optional<double> ability, error, warm, warm_error;
  };
  std::vector<Estimate> estimates;
  std::vector<std::size_t> first(groups.size() + 1, 0);
  std::vector<double> d, x, y;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const Group& group = groups[g];
    const int m = static_cast<int>(group.tasks.size());
    d.clear();
    for (const int t : group.tasks) d.push_back(difficulty[t]);
    first[g] = estimates.size();
    x.clear();
    y.clear();
    for (int r = 0; r <= m; ++r) {
      if (group.scores[r] == 0) continue;
      Estimate e;
      e.score = r;
      double information = 0;
      if (r > 0 && r < m) {
        e.ability = MaximumLikelihood(d, r, information);
        if (information > 0) e.error = 1 / std::sqrt(information);
        x.push_back(r);
        y.push_back(*e.ability);
      }
      const double start = e.ability ? *e.ability
                                     : std::log((r + 0.5) / (m - r + 0.5)) +
                                           std::accumulate(d.begin(), d.end(), 0.0) / m;
      e.warm = WeightedLikelihood(d, r, start, information);
      if (information > 0) e.warm_error = 1 / std::sqrt(information);
      estimates.push_back(e);
    }
    if (x.size() >= 4) {
      if (group.scores[0] > 0) estimates[first[g]].ability = NaturalSplineOutside(x, y, 0);
      if (group.scores[m] > 0) estimates.back().ability = NaturalSplineOutside(x, y, m);
    }
  }
  first[groups.size()] = estimates.size();
  std::vector<double> abilities, errors;
  for (std::size_t s = 0; s < sittings; ++s) {
    if (group_of[s] < 0) continue;
    RaschPerson& person = result.persons[s];
    const auto g = static_cast<std::size_t>(group_of[s]);
    const Estimate& e =
        *std::find_if(estimates.begin() + first[g], estimates.begin() + first[g + 1],
                      [&](const Estimate& at) { return at.score == person.score; });
    person.ability = e.ability;
    person.standard_error = e.error;
    person.warm = e.warm;
    person.warm_standard_error = e.warm_error;
    if (!person.extreme && e.ability && e.error) {
      abilities.push_back(*e.ability);
      errors.push_back(*e.error);
    }
  }
  if (abilities.size() >= 2) {
    const double n = static_cast<double>(abilities.size());
    const double average = std::accumulate(abilities.begin(), abilities.end(), 0.0) / n;
    double squares = 0, error_squares = 0;
    for (std::size_t p = 0; p < abilities.size(); ++p) {
      squares += (abilities[p] - average) * (abilities[p] - average);
      error_squares += errors[p] * errors[p];
    }
    const double variance = squares / (n - 1);
    if (variance > 0) result.separation_reliability = (variance - error_squares / n) / variance;
  }

  // Fit over the sittings neither all right nor all wrong.
  struct Sums {
    int n = 0;
    double z2 = 0, y2 = 0, w = 0, c_over_w2 = 0, c_less_w2 = 0;
  };
  std::vector<Sums> sums(k);
  for (std::size_t s = 0; s < sittings; ++s) {
    const RaschPerson& person = result.persons[s];
    if (group_of[s] < 0 || person.extreme || !person.ability) continue;
    for (const RaschAnswer& answer : responses.Sitting(s)) {
      const int c = index[answer.task];
      if (c < 0) continue;
      const double p = Logistic(*person.ability - difficulty[c]);
      const double w = p * (1 - p);
      const double y = (answer.correct ? 1 : 0) - p;
      const double kurtosis = w * ((1 - p) * (1 - p) * (1 - p) + p * p * p);
      Sums& sum = sums[c];
      ++sum.n;
      sum.z2 += y * y / w;
      sum.y2 += y * y;
      sum.w += w;
      sum.c_over_w2 += kurtosis / (w * w);
      sum.c_less_w2 += kurtosis - w * w;
    }
  }
  for (int c = 0; c < k; ++c) {
    const Sums& sum = sums[c];
    RaschTask& task = result.tasks[candidates[c]];
    task.fit_sittings = sum.n;
    if (sum.n == 0 || !(sum.w > 0)) continue;
    const double n = sum.n;
    task.outfit = sum.z2 / n;
    task.infit = sum.y2 / sum.w;
    task.outfit_t = Standardised(*task.outfit, sum.c_over_w2 / (n * n) - 1 / n);
    task.infit_t = Standardised(*task.infit, sum.c_less_w2 / (sum.w * sum.w));
  }
  return result;
}

}  // namespace kv::results
