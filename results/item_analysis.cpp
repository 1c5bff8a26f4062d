// SPDX-License-Identifier: Apache-2.0
#include "results/item_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <unordered_map>

#include "common/escaped_text.h"
#include "common/messages.h"

namespace kv::results {

namespace {

// The share of candidates in each of the upper and lower groups.
constexpr double kGroupShare = 0.27;
// More time-outs than this share flag a task.
constexpr double kTimeOutShare = 0.30;

// One candidate who drew a task: the task's correctness and the share
// correct on the other tasks of the same test, kept as the exact ratio
// rest / others, so that a covariance of exactly 0 comes out as 0.
struct Draw {
  bool correct = false;
  int rest = 0;    // correct answers on the other tasks
  int others = 1;  // the other tasks (at least 1)
};

// Takes its own copy because nth_element reorders it. The values must not be empty; both callers
// check that first. For {4, 1, 3, 2} the middle index is 2, the upper value 3 and the largest
// before it 2, which gives 2.5.
double Median(std::vector<double> values) {
  const std::size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + middle, values.end());
  const double upper = values[middle];
  if (values.size() % 2 == 1) return upper;
  // nth_element leaves nothing greater than the upper value in front of it, so the largest there
  // is the lower of the two middle values.
  return (*std::max_element(values.begin(), values.begin() + middle) + upper) / 2;
}

Summary Summarise(const std::vector<int>& values) {
  Summary summary;
  if (values.empty()) return summary;
  // The 0.0 makes the sum a double; an integer start would cut the mean to a whole number.
  summary.mean = std::accumulate(values.begin(), values.end(), 0.0) / values.size();
  summary.median = Median(std::vector<double>(values.begin(), values.end()));
  const auto [least, most] = std::minmax_element(values.begin(), values.end());
  summary.least = *least;
  summary.most = *most;
  return summary;
}

using Wide = __int128;

// A common denominator beyond this (a task drawn in tests of very many
// different lengths) is replaced by it, the rest scores rounded to it.
constexpr std::int64_t kLargestDenominator = std::int64_t{1} << 40;

// A draw's rest score over the task's common denominator, an exact integer.
struct Ranked {
  std::int64_t rest = 0;
  bool correct = false;
};

// The draws in rising rest score over one common denominator.
std::vector<Ranked> Rank(const std::vector<Draw>& draws) {
  std::int64_t denominator = 1;
  for (const Draw& d : draws) {
    // Draws with 9 and with 14 other tasks meet at 126, so 5 of 9 becomes 70 and 7 of 14 becomes
    // 63. The loop stops at the first value past the limit, and that value then selects the
    // rounding branch below.
    denominator = std::lcm(denominator, static_cast<std::int64_t>(d.others));
    if (denominator > kLargestDenominator) break;
  }
  std::vector<Ranked> ranked;
  ranked.reserve(draws.size());
  for (const Draw& d : draws) {
    // In the exact branch others divides the denominator without remainder, so dividing before
    // multiplying loses nothing.
    const std::int64_t rest =
        denominator <= kLargestDenominator
            ? d.rest * (denominator / d.others)
            : std::llround(static_cast<double>(d.rest) * static_cast<double>(kLargestDenominator) /
                           d.others);
    ranked.push_back({rest, d.correct});
  }
  // The order among equal rest scores is unspecified. GroupShare splits ties evenly and
  // Discrimination sums only the rest scores of the top draws, so neither depends on it.
  std::sort(ranked.begin(), ranked.end(),
            [](const Ranked& a, const Ranked& b) { return a.rest < b.rest; });
  return ranked;
}

// Share correct among the `size` candidates with the highest rest scores
// (`top`) or the lowest; candidates tied at the group's edge share its
// remaining places, so the figure does not depend on their order.
double GroupShare(const std::vector<Ranked>& sorted, std::size_t size, bool top) {
  // The size must be from 1 to n. With rest scores 1, 2, 2, 3 and the top 2 wanted, the edge is 2:
  // the 3 is inside, and the two tied at 2 share the one place left, each counting half.
  const std::size_t n = sorted.size();
  const std::int64_t edge = sorted[top ? n - size : size - 1].rest;
  const auto [lo, hi] =
      std::equal_range(sorted.begin(), sorted.end(), Ranked{edge, false},
                       [](const Ranked& a, const Ranked& b) { return a.rest < b.rest; });
  const auto correct = [](auto from, auto to) {
    return static_cast<double>(std::count_if(from, to, [](const Ranked& d) { return d.correct; }));
  };
  // Inside are only the draws strictly beyond the edge score. The edge draw itself takes a place,
  // so at least one place is always left for the tied ones and tied is never 0.
  const auto inside_begin = top ? hi : sorted.begin();
  const auto inside_end = top ? sorted.end() : lo;
  const auto inside = static_cast<std::size_t>(inside_end - inside_begin);
  const auto tied = static_cast<double>(hi - lo);
  return (correct(inside_begin, inside_end) +
          correct(lo, hi) * static_cast<double>(size - inside) / tied) /
         static_cast<double>(size);
}

// The discrimination figures from integer sums: with n draws, x the
// correctness and y the rest score over the common denominator,
// n²·cov = nΣxy − ΣxΣy exactly.
void Discrimination(TaskFigures& figures, const std::vector<Draw>& draws) {
  // A single draw has no spread to correlate, so the figures stay as they were.
  if (draws.size() < 2) return;
  const std::vector<Ranked> ranked = Rank(draws);
  // A rest score over the common denominator can reach 2^40 and its square 2^80, too much for 64
  // bits.
  const Wide n = static_cast<Wide>(ranked.size());
  Wide sx = 0, sy = 0, sxy = 0, syy = 0;
  for (const Ranked& d : ranked) {
    const Wide y = d.rest;
    sx += d.correct ? 1 : 0;
    sy += y;
    sxy += d.correct ? y : 0;
    syy += y * y;
  }
  // Two draws, one correct with y 2 and one wrong with y 1, give 2·2 − 1·3 = 1; both variances are
  // 1 as well, so the correlation comes out as 1.
  const Wide covariance = n * sxy - sx * sy;
  // Correctness is 0 or 1 and equals its own square, so sx also serves as the sum of squares.
  const Wide variance_x = n * sx - sx * sx;
  const Wide variance_y = n * syy - sy * sy;
  // The integers make this test exact. If the answers are all correct or all wrong, or the rest
  // scores are all equal, there is no correlation and the figure is left alone.
  if (variance_x > 0 && variance_y > 0) {
    // The three values carry the same factor n², which cancels out, as does the common denominator
    // of the rest scores.
    figures.point_biserial =
        static_cast<double>(covariance) /
        std::sqrt(static_cast<double>(variance_x) * static_cast<double>(variance_y));
  }
  // Ten draws give 2.7, rounded to groups of 3; two draws give 0.54, rounded to 1. The floor of 1
  // keeps GroupShare from dividing by 0.
  const std::size_t group =
      std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(kGroupShare * ranked.size())));
  figures.upper_lower = GroupShare(ranked, group, true) - GroupShare(ranked, group, false);
  // The most covariance these marginals allow: the correct answers with
  // the highest rest scores, the last ones in rest order.
  Wide top_rest = 0;
  // sx is the number of correct answers, so this adds up the sx highest rest scores.
  for (std::size_t k = ranked.size() - static_cast<std::size_t>(sx); k < ranked.size(); ++k) {
    top_rest += ranked[k].rest;
  }
  // On the same n² scale as the covariance, so their ratio is 1 when the correct answers fall on
  // the highest rest scores, and negative when the covariance is. It is 0 when either variable
  // does not vary, and then no efficiency is set.
  const Wide most = n * top_rest - sx * sy;
  if (most > 0) figures.efficiency = static_cast<double>(covariance) / static_cast<double>(most);
}

// Reads the finished counts and the point-biserial, so it must run after the tally and after
// Discrimination. A task can collect several flags, in the order of the checks here.
void Flag(TaskFigures& figures) {
  // A task that was not drawn gets no flags, not even the one for few draws.
  if (figures.drawn == 0) return;
  if (figures.correct == 0) figures.flags.push_back(TaskFlag::NobodyCorrect);
  // The small margin lets a share equal to the guess score count as at it despite floating-point
  // rounding.
  if (figures.guess_score && figures.Share(figures.correct) <= *figures.guess_score + 1e-12) {
    figures.flags.push_back(TaskFlag::AtOrBelowGuess);
  }
  // When the correct region is unknown (-1), chosen holds wrong answers alone and each region is
  // compared. A tie with the correct count raises no flag, and the first region above it ends the
  // search, so the flag appears once.
  for (int region = 0; region < static_cast<int>(figures.chosen.size()); ++region) {
    if (region != figures.correct_region && figures.chosen[region] > figures.correct) {
      figures.flags.push_back(TaskFlag::DistractorBeatsKey);
      break;
    }
  }
  if (figures.point_biserial && *figures.point_biserial < 0) {
    figures.flags.push_back(TaskFlag::NegativeDiscrimination);
  }
  if (figures.Share(figures.timed_out) > kTimeOutShare)
    figures.flags.push_back(TaskFlag::ManyTimeOuts);
  if (figures.drawn < kReliableDraws) figures.flags.push_back(TaskFlag::FewDraws);
}

int Correct(const CandidateTable& table) {
  return static_cast<int>(
      std::count_if(table.cells.begin(), table.cells.end(),
                    [](const TaskCell& c) { return c.answer == Answer::Correct; }));
}

// Cronbach's alpha of the candidates (their tables) over the tasks that
// vary among them; the tasks that do not are named in `constant`.
std::optional<double> Alpha(const std::vector<const CandidateTable*>& tables,
                            const std::vector<int>& tasks, std::vector<int>& constant) {
  // The constant list must come in empty, since its size is subtracted from the number of tasks
  // below. Four candidates on two tasks, two with both right and two with none, have item
  // variances of 0.25 each and a total variance of 8/4 − 1 = 1, so alpha is 2/1 · (1 − 0.5) = 1.
  const double n = static_cast<double>(tables.size());
  std::map<int, int> sums;  // per task, correct answers
  for (const int task : tasks) sums[task] = 0;
  double total = 0, total_squares = 0;
  for (const CandidateTable* table : tables) {
    double score = 0;
    for (const TaskCell& cell : table->cells) {
      const bool right = cell.answer == Answer::Correct;
      sums[cell.task_number] += right ? 1 : 0;
      score += right ? 1 : 0;
    }
    total += score;
    total_squares += score * score;
  }
  double item_variances = 0;
  // The map runs in rising task number, so the constant tasks are listed in that order.
  for (const auto& [task, sum] : sums) {
    if (sum == 0 || sum == static_cast<int>(tables.size())) {
      constant.push_back(task);
      continue;
    }
    // The variance of a 0-or-1 item, dividing by n and not n − 1; the total variance below divides
    // the same way, as the ratio needs.
    const double p = sum / n;
    item_variances += p * (1 - p);
  }
  // Constant tasks add the same to every total: its variance stays.
  const double k = static_cast<double>(tasks.size() - constant.size());
  const double total_variance = total_squares / n - (total / n) * (total / n);
  // One varying task would divide by 0 in k − 1, and equal totals would divide by a variance of 0,
  // which rounding may leave slightly off. The constant tasks are already listed when no alpha is
  // returned.
  if (k < 2 || total_variance <= 1e-12) return std::nullopt;
  return k / (k - 1) * (1 - item_variances / total_variance);
}

// A name for finding the same candidate again: lower case, blanks
// between words single.
std::string NameKey(const std::string& name) {
  std::string key;
  bool blank = false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Unsigned, so that the comparisons with UTF-8 bytes such as 0xD0 hold where char is signed.
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == ' ' || c == '\t') {
      // A blank is only noted here and written before the next character. Leading blanks are
      // dropped because the key is still empty, trailing ones because nothing follows: "  Two
      // WORDS " becomes "two words".
      blank = !key.empty();
      continue;
    }
    if (blank) key += ' ';
    blank = false;
    if (c >= 'A' && c <= 'Z') {
      key += static_cast<char>(c - 'A' + 'a');
    } else if (c == 0xD0 && i + 1 < name.size()) {
      // Cyrillic capitals: U+0410..U+042F are D0 90..D0 AF, Ё is D0 81.
      const auto next = static_cast<unsigned char>(name[++i]);
      // The first sixteen capitals keep their lead byte: D0 90 becomes D0 B0.
      if (next >= 0x90 && next <= 0x9F) {
        key += '\xD0';
        key += static_cast<char>(next + 0x20);
      } else if (next >= 0xA0 && next <= 0xAF) {
        // The small letters of the other sixteen lie under lead byte D1: D0 A0 becomes D1 80.
        key += '\xD1';
        key += static_cast<char>(next - 0x20);
      } else if (next == 0x81) {
        key += "\xD1\x91";
      } else {
        // Other characters under D0, small letters among them, pass unchanged. The second byte was
        // already consumed above, so it has to be written here.
        key += '\xD0';
        key += static_cast<char>(next);
      }
    } else {
      key += static_cast<char>(c);
    }
  }
  return key;
}

Sitting SittingOf(const CandidateTable& table) {
  return {table.date, table.personal_number, table.name, table.mark, table.score};
}

// Lists people who sat more than once, first those sharing a personal number, then those whose
// name key occurs under different numbers. One sitting can appear in both kinds of group.
std::vector<RepeatSitter> Repeats(const std::vector<const CandidateTable*>& tables) {
  std::map<int, std::vector<const CandidateTable*>> by_number;
  for (const CandidateTable* table : tables) by_number[table->personal_number].push_back(table);
  std::vector<RepeatSitter> repeats;
  const auto in_date_order = [](RepeatSitter& repeat) {
    // Stable, so sittings of the same date stay in the order in which the tables came.
    std::stable_sort(repeat.sittings.begin(), repeat.sittings.end(),
                     [](const Sitting& a, const Sitting& b) { return a.date < b.date; });
  };
  // Each number once, under its first name, for the name groups.
  std::map<std::string, std::vector<const CandidateTable*>> by_name;
  for (const auto& [number, sat] : by_number) {
    if (sat.size() > 1) {
      RepeatSitter repeat{number, sat.front()->name, {}};
      for (const CandidateTable* table : sat) repeat.sittings.push_back(SittingOf(*table));
      in_date_order(repeat);
      repeats.push_back(std::move(repeat));
    }
    // One table per distinct name key within this number. Repeated sittings under one number thus
    // add a single entry to by_name, and two entries there mean two different numbers.
    std::map<std::string, const CandidateTable*> names;
    for (const CandidateTable* table : sat) names.emplace(NameKey(table->name), table);
    for (const auto& [key, table] : names) {
      // Tables without a name must not be grouped together as one person.
      if (!key.empty()) by_name[key].push_back(table);
    }
  }
  for (const auto& [key, sat] : by_name) {
    if (sat.size() < 2) continue;
    // The number 0 stands for a group spanning several personal numbers.
    RepeatSitter repeat{0, sat.front()->name, {}};
    for (const CandidateTable* first : sat) {
      // The name group holds just one table per number, so the remaining sittings under that
      // number and name are fetched again here.
      for (const CandidateTable* table : by_number[first->personal_number]) {
        if (NameKey(table->name) == key) repeat.sittings.push_back(SittingOf(*table));
      }
    }
    in_date_order(repeat);
    repeats.push_back(std::move(repeat));
  }
  return repeats;
}

// The hash depends on the order of the tasks, so the caller sorts them before using them as a key.
struct TasksHash {
  std::size_t operator()(const std::vector<int>& tasks) const {
    std::size_t hash = tasks.size();
    for (const int task : tasks) hash = hash * 1000003 ^ static_cast<std::size_t>(task);
    return hash;
  }
};

// Works out the figures of the sittings that share one test length. Task numbers index the vectors
// here and must not be negative; AnalyseSittings refuses such results before calling.
TestFigures Test(int tasks_per_test, const std::vector<const CandidateTable*>& tables) {
  TestFigures test;
  test.tasks_per_test = tasks_per_test;
  test.sittings = static_cast<int>(tables.size());
  std::vector<int> scores, seconds;
  std::unordered_map<std::vector<int>, std::vector<const CandidateTable*>, TasksHash> same_tasks;
  std::vector<bool> drawn;
  for (const CandidateTable* table : tables) {
    // Mark '2' goes to slot 0 and '5' to slot 3; other characters are left out of the tally.
    if (table->mark >= '2' && table->mark <= '5') ++test.marks[table->mark - '2'];
    scores.push_back(table->score);
    seconds.push_back(table->seconds);
    std::vector<int> tasks;
    for (const TaskCell& cell : table->cells) {
      tasks.push_back(cell.task_number);
      if (cell.task_number >= static_cast<int>(drawn.size())) drawn.resize(cell.task_number + 1);
      drawn[cell.task_number] = true;
    }
    // Candidates who had the same tasks in a different order belong to one group.
    std::sort(tasks.begin(), tasks.end());
    same_tasks[tasks].push_back(table);
  }
  test.score = Summarise(scores);
  test.seconds = Summarise(seconds);
  test.tasks_drawn = static_cast<int>(std::count(drawn.begin(), drawn.end(), true));
  std::vector<bool> with_alpha(drawn.size());
  for (const auto& [tasks, sat] : same_tasks) {
    test.largest_same_tasks = std::max(test.largest_same_tasks, static_cast<int>(sat.size()));
    // A group too small for alpha still counts towards the largest group above.
    if (static_cast<int>(sat.size()) < kAlphaCandidates || tasks.size() < 2) continue;
    AlphaGroup group{tasks, static_cast<int>(sat.size()), std::nullopt, {}};
    group.alpha = Alpha(sat, tasks, group.constant_tasks);
    test.alpha.push_back(std::move(group));
    // Marked even when Alpha returned nothing, so this records membership in a large enough group
    // and not a computed value.
    for (const int task : tasks) with_alpha[task] = true;
  }
  // The hash map has no defined order; sorting by task list makes the output repeatable.
  std::sort(test.alpha.begin(), test.alpha.end(),
            [](const AlphaGroup& a, const AlphaGroup& b) { return a.tasks < b.tasks; });
  test.tasks_with_alpha = static_cast<int>(std::count(with_alpha.begin(), with_alpha.end(), true));
  test.repeats = Repeats(tables);
  std::vector<int> numbers;
  for (const CandidateTable* table : tables) numbers.push_back(table->personal_number);
  std::sort(numbers.begin(), numbers.end());
  // unique drops only neighbouring duplicates, hence the sort before it.
  test.people = static_cast<int>(std::unique(numbers.begin(), numbers.end()) - numbers.begin());
  return test;
}

}  // namespace

const char* TaskFlagText(TaskFlag flag) {
  switch (flag) {
    case TaskFlag::NobodyCorrect:
      return text::TrLater("nobody answered it correctly");
    case TaskFlag::AtOrBelowGuess:
      return text::TrLater("share correct at or below the random guess score");
    case TaskFlag::DistractorBeatsKey:
      return text::TrLater("a wrong region was chosen more often than the correct one");
    case TaskFlag::NegativeDiscrimination:
      return text::TrLater("negative discrimination");
    case TaskFlag::ManyTimeOuts:
      // The percentage is written out in the text and has to change together with kTimeOutShare.
      return text::TrLater("more than 30 % timed out");
    case TaskFlag::FewDraws:
      // The number in the text is separate from kReliableDraws, which decides the flag; change
      // both together.
      return text::TrLater("drawn fewer than 10 times: the figures are unreliable");
  }
  return "";
}

const char* RaschExclusionText(RaschExclusion why) {
  switch (why) {
    case RaschExclusion::NotDrawn:
      return text::TrLater("never drawn");
    case RaschExclusion::AllCorrect:
      return text::TrLater("every answer correct");
    case RaschExclusion::AllWrong:
      return text::TrLater("no answer correct");
    case RaschExclusion::NotLinked:
      return text::TrLater("its answers do not tie it to the other tasks");
  }
  return "";
}

namespace {

// The Rasch calibration of the sittings' answers.
RaschCalibration Calibrated(const std::vector<CandidateTable>& sittings, int task_count) {
  // Turns each sitting into a list of right-or-not answers, time-outs counting as not right, and
  // hands them to the calibration.
  RaschResponses responses(task_count);
  std::vector<RaschAnswer> answers;
  for (const CandidateTable& table : sittings) {
    // Cleared per sitting, so the search for repeats looks within one test only.
    answers.clear();
    for (const TaskCell& cell : table.cells) {
      const bool repeated = std::any_of(
          answers.begin(), answers.end(),
          [&cell](const RaschAnswer& answer) { return answer.task == cell.task_number; });
      // A task met twice in one sitting counts with its first answer; numbers above the
      // calibration's limit are left out.
      if (cell.task_number > kRaschLargestTask || repeated) continue;
      answers.push_back({cell.task_number, cell.answer == Answer::Correct});
    }
    responses.AddSitting(answers);
  }
  RaschOptions options;
  // The same limit as for the FewDraws flag, so both call the same tasks thinly drawn.
  options.few_draws = kReliableDraws;
  return CalibrateRasch(responses, options);
}

}  // namespace

// Checks all sittings before counting anything, because the later loops index by task number
// without checking again. Then come the tallies, the figures per task, the calibration and the
// figures per test length. The first contradiction with the library ends the run with a message.
common::Outcome<Analysis> AnalyseSittings(const std::vector<CandidateTable>& sittings,
                                          const std::vector<TaskKey>* library) {
  Analysis analysis;
  analysis.sittings = static_cast<int>(sittings.size());
  // Without a library the count grows with the results: a highest task number of 17 gives 18
  // entries.
  int task_count = library ? static_cast<int>(library->size()) : 0;
  for (const CandidateTable& table : sittings) {
    if (analysis.first_date.empty() || table.date < analysis.first_date)
      analysis.first_date = table.date;
    if (table.date > analysis.last_date) analysis.last_date = table.date;
    for (const TaskCell& cell : table.cells) {
      if (cell.task_number < 0 || (library && cell.task_number >= task_count)) {
        return common::Said(text::TrFormat(
            "the results name task {1} ({2} {3}, {4}), but the library has tasks 0 to {5}",
            {text::Arg(cell.task_number), text::Arg(table.personal_number),
             common::EscapeControls(table.name), table.date, text::Arg(task_count - 1)}));
      }
      // A key without regions gives nothing to compare with. For one with 4 regions where 2 is
      // correct, a wrong answer may name 0, 1 or 3.
      if (library && cell.answer == Answer::Wrong && (*library)[cell.task_number].regions > 0) {
        const TaskKey& key = (*library)[cell.task_number];
        if (cell.region < 0 || cell.region >= key.regions || cell.region == key.correct) {
          return common::Said(text::TrFormat(
              "the results have region {1} of task {2} chosen as a wrong answer ({3} {4}, {5}), "
              "but "
              "in the library it has {6} regions and region {7} is correct",
              {text::Arg(cell.region), text::Arg(cell.task_number),
               text::Arg(table.personal_number), common::EscapeControls(table.name), table.date,
               text::Arg(key.regions), text::Arg(key.correct)}));
        }
      }
      task_count = std::max(task_count, cell.task_number + 1);
    }
  }

  std::vector<TaskFigures> tasks(task_count);
  std::vector<std::vector<Draw>> draws(task_count);
  std::vector<std::vector<int>> seconds(task_count);
  for (int k = 0; k < task_count; ++k) {
    tasks[k].task = k;
    if (library) {
      const TaskKey& key = (*library)[k];
      // The floor of 0 keeps a negative region count from turning into a huge size.
      tasks[k].chosen.assign(std::max(0, key.regions), 0);
      // A correct region outside the task's regions is stored as -1, so it can be used as an index
      // whenever it is not negative.
      tasks[k].correct_region = key.correct >= 0 && key.correct < key.regions ? key.correct : -1;
      if (key.regions > 0) tasks[k].guess_score = 1.0 / key.regions;
    }
  }
  for (const CandidateTable& table : sittings) {
    const int correct = Correct(table);
    // 0 for a test of one task, which then adds no draw below: a rest share would divide by 0.
    const int others = static_cast<int>(table.cells.size()) - 1;
    for (const TaskCell& cell : table.cells) {
      TaskFigures& figures = tasks[cell.task_number];
      ++figures.drawn;
      const bool right = cell.answer == Answer::Correct;
      if (right) {
        ++figures.correct;
        // Counted under the library's region, not the cell's, whose region is checked only for
        // wrong answers.
        if (figures.correct_region >= 0) ++figures.chosen[figures.correct_region];
      } else if (cell.answer == Answer::Wrong) {
        ++figures.wrong;
        // Without a library, or for a key without regions, the list starts empty and grows to the
        // highest region chosen.
        if (cell.region >= static_cast<int>(figures.chosen.size()))
          figures.chosen.resize(cell.region + 1);
        ++figures.chosen[cell.region];
      } else {
        ++figures.timed_out;
      }
      // Time-outs would pull the answer times towards the limit, so they are left out, as are
      // negative times.
      if (cell.answer != Answer::TimeOut && cell.seconds >= 0)
        seconds[cell.task_number].push_back(cell.seconds);
      // The task's own answer is taken out of the score, or it would correlate with itself: with 6
      // of 10 correct, this one included, the rest is 5 of 9.
      if (others > 0) draws[cell.task_number].push_back({right, correct - (right ? 1 : 0), others});
    }
  }
  for (int k = 0; k < task_count; ++k) {
    TaskFigures& figures = tasks[k];
    if (!seconds[k].empty()) {
      figures.mean_seconds =
          std::accumulate(seconds[k].begin(), seconds[k].end(), 0.0) / seconds[k].size();
      figures.median_seconds = Median(std::vector<double>(seconds[k].begin(), seconds[k].end()));
      seconds[k] = {};
    }
    // Must come before Flag, which reads the point-biserial set here.
    Discrimination(figures, draws[k]);
    draws[k] = {};
    Flag(figures);
  }
  analysis.tasks = std::move(tasks);
  analysis.rasch = Calibrated(sittings, task_count);

  // The pointers refer to the caller's sittings, which stay unchanged throughout. The map puts the
  // tests in rising order of length.
  std::map<int, std::vector<const CandidateTable*>> by_test;
  for (const CandidateTable& table : sittings) by_test[table.tasks].push_back(&table);
  for (const auto& [tasks_per_test, tables] : by_test) {
    analysis.tests.push_back(Test(tasks_per_test, tables));
  }
  return analysis;
}

}  // namespace kv::results
