// SPDX-License-Identifier: Apache-2.0
// Writes a results file for the analysis figures:
//   kv_bench_results TABLES TASKS_PER_TEST LIBRARY_TASKS FILE
// TABLES candidates' tables, each of TASKS_PER_TEST distinct tasks drawn
// from LIBRARY_TASKS, answered as a class would answer them: stronger
// candidates and easier tasks more often correct, wrong answers on the
// regions other than task k's correct one, k % 4, of four (the tasks of
// kv_bench_library station), now and then a time-out.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "tests/support/results_tables.h"

int main(int argc, char** argv) {
  if (argc != 5 || std::atoi(argv[1]) < 1 || std::atoi(argv[2]) < 1 ||
      std::atoi(argv[3]) < std::atoi(argv[2])) {
    std::cerr << "usage: kv_bench_results TABLES TASKS_PER_TEST LIBRARY_TASKS FILE\n";
    return 2;
  }
  const int tables = std::atoi(argv[1]);
  const int per_test = std::atoi(argv[2]);
  const int library_tasks = std::atoi(argv[3]);
  std::ofstream out(argv[4], std::ios::binary);
  std::mt19937 random(20240301);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> difficulty(library_tasks);
  for (double& d : difficulty) d = unit(random) * 3 - 1.5;
  std::vector<int> tasks(library_tasks);
  std::iota(tasks.begin(), tasks.end(), 0);
  for (int t = 0; t < tables; ++t) {
    const double ability = unit(random) * 4 - 2;
    std::shuffle(tasks.begin(), tasks.end(), random);
    std::vector<kv::testing::Cell> cells;
    int seconds = 0;
    for (int k = 0; k < per_test; ++k) {
      const int task = tasks[k];
      const double chance = 1 / (1 + std::exp(difficulty[task] - ability));
      const int spent = 5 + static_cast<int>(unit(random) * 50);
      if (unit(random) < 0.05) {
        cells.push_back({task, -2, 0});
        seconds += 60;
      } else if (unit(random) < chance) {
        cells.push_back({task, -1, spent});
        seconds += spent;
      } else {
        const int wrong = (task % 4 + 1 + static_cast<int>(unit(random) * 3)) % 4;
        cells.push_back({task, wrong, spent});
        seconds += spent;
      }
    }
    char date[16] = {};
    std::snprintf(date, sizeof date, "2024-%02d-%02d", 1 + t % 12, 1 + t % 28);
    kv::tools::CandidateTable table = kv::testing::Table(
        1 + t % 30000, "Ученик " + std::to_string(t), per_test, seconds, date, cells);
    table.mark = static_cast<char>('2' + std::min(3, table.score * 4 / (per_test + 1)));
    std::string bytes = kv::testing::ResultsTableBytes(table);
    if (t + 1 < tables) bytes.pop_back();  // the next table replaces the end mark
    out << bytes;
  }
  return out ? 0 : 1;
}
