// SPDX-License-Identifier: Apache-2.0
// 32 stations on one folder, a slow station among them holding the shared
// results file's lock for long stretches, SIGTERM and SIGKILL at moments
// drawn from a fixed seed: every table that a station showed is in the
// results file or in the spool, none twice, none cut, as kvaltool reads
// them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/cp866.h"
#include "tests/support/config_writer.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"
#include "tests/support/table_frame.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using kv::testing::files::Count;
using kv::testing::files::ReadBytes;
using kv::testing::files::WriteBytes;
using Steady = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kStations = 32;
constexpr int kCandidatesEach = 8;
constexpr int kTasksEach = 2;
constexpr unsigned kSeed = 2027;
// The slow station holds the lock for short stretches until then, and the
// first stations are signalled meanwhile.
constexpr milliseconds kShortHolds{1500};
// Stations started once the slow station holds the lock for good, and of
// them those stopped at once.
constexpr int kLateStations = 6;
constexpr int kSpooledStations = 4;

int Number(int station, int candidate) {
  return 1000 + station * 10 + candidate;
}

std::string StationKeys(int station) {
  std::string keys;
  for (int c = 0; c < kCandidatesEach; ++c) {
    const std::string number = std::to_string(Number(station, c));
    keys += "text " + number + "\nkey Enter\ntext Name" + number +
            "\nkey Enter\nkey Esc\nwait 0.5\nkey Enter\nwait 0.5\nkey Enter\n";
    keys += c + 1 < kCandidatesEach ? "key Space\n" : "key Esc\n";
  }
  return keys;
}

enum class Ending { Own, Term, Kill };

struct Station {
  pid_t pid = -1;
  Ending ending = Ending::Own;
  milliseconds signal_at{0};
  int exit_code = -1;
};

// The personal numbers of the tables a transcript shows: the number in the
// line below each top line.
std::vector<int> TablesShown(const std::string& transcript_utf8) {
  const std::string top = text::Cp866ToUtf8(kv::testing::kTableTop);
  const std::string edge = "║";
  std::vector<int> numbers;
  for (std::size_t at = transcript_utf8.find(top); at != std::string::npos;
       at = transcript_utf8.find(top, at + top.size())) {
    const std::size_t line = at + top.size();
    if (transcript_utf8.compare(line, edge.size(), edge) != 0) continue;
    const std::string digits = transcript_utf8.substr(line + edge.size(), 5);
    if (digits.size() == 5) numbers.push_back(std::stoi(digits));
  }
  return numbers;
}

// Tables per personal number in a results file, as kvaltool results reads
// it; the file must read without a fault.
void AddTablesRead(const fs::path& file, const fs::path& folder, std::map<int, int>& tables) {
  const fs::path csv = folder / "read.csv";
  const kv::testing::ProcessResult read = kv::testing::RunProgram(
      {KV_KVALTOOL_BINARY, "results", file.string(), "--csv", "-o", csv.string()}, folder);
  EXPECT_EQ(read.exit_code, 0) << file << ": " << read.output;
  EXPECT_EQ(read.output, "") << file;
  std::istringstream rows(ReadBytes(csv));
  std::string row;
  std::getline(rows, row);  // the header
  std::map<int, int> task_rows;
  while (std::getline(rows, row)) ++task_rows[std::stoi(row)];
  for (const auto& [number, count] : task_rows) {
    EXPECT_EQ(count % kTasksEach, 0) << "a cut table of " << number << " in " << file;
    tables[number] += count / kTasksEach;
  }
}

TEST(StopLoadTest, EveryTableShownIsKeptOnceAndWhole) {
  const fs::path folder = kv::testing::MakeTempFolder();
  kv::testing::WriteOneRegionLibrary(folder / "lib.tsk", 3);
  kv::testing::WriteConfigFile(folder / "kvalconf",
                               {"LibName\tlib.tsk", "ManyTask\t2", "TotalTime\t600", "TaskTime\t60",
                                "ShowTime\t10", "Output\tresults.res", "Show-Yes\t1"});
  WriteBytes(folder / "results.res", "");

  // Who is ended how and when: a fixed draw for the stations that start at
  // once. The late ones start while the slow station holds the lock for
  // good; four are stopped as soon as they wait for it, which it outlasts
  // by 2 s past their 10 s, two 3 s before it is free.
  std::mt19937 draw(kSeed);
  std::vector<Station> stations(kStations);
  for (int s = kLateStations; s < kStations; ++s) {
    const int k = s - kLateStations;
    stations[s].ending = k < 10 ? Ending::Term : k < 18 ? Ending::Kill : Ending::Own;
    stations[s].signal_at = milliseconds(
        std::uniform_int_distribution(50, static_cast<int>(kShortHolds.count()))(draw));
  }
  std::shuffle(stations.begin() + kLateStations, stations.end(), draw);
  for (int s = 0; s < kLateStations; ++s) stations[s].ending = Ending::Term;

  const auto start_station = [&folder, &stations](int s) {
    stations[s].pid = kv::testing::StartStation(folder, std::to_string(s), StationKeys(s));
  };

  // The slow station's short holds, and the signals meanwhile.
  const Steady::time_point start = Steady::now();
  std::thread slow_station([&folder, start, seed = draw()] {
    std::mt19937 hold_draw(seed);
    const int fd = open((folder / "results.res").c_str(), O_RDWR | O_CLOEXEC);
    while (Steady::now() - start < kShortHolds) {
      flock(fd, LOCK_EX);
      std::this_thread::sleep_for(milliseconds(std::uniform_int_distribution(100, 300)(hold_draw)));
      flock(fd, LOCK_UN);
      std::this_thread::sleep_for(milliseconds(std::uniform_int_distribution(10, 30)(hold_draw)));
    }
    close(fd);
  });
  for (int s = kLateStations; s < kStations; ++s) start_station(s);
  std::vector<int> order;
  for (int s = kLateStations; s < kStations; ++s) order.push_back(s);
  std::sort(order.begin(), order.end(),
            [&](int a, int b) { return stations[a].signal_at < stations[b].signal_at; });
  for (const int s : order) {
    if (stations[s].ending == Ending::Own) continue;
    std::this_thread::sleep_until(start + stations[s].signal_at);
    kill(stations[s].pid, stations[s].ending == Ending::Term ? SIGTERM : SIGKILL);
  }
  slow_station.join();

  // The long hold.
  const int holder = open((folder / "results.res").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  for (int s = 0; s < kLateStations; ++s) start_station(s);
  for (int s = 0; s < kLateStations; ++s) {
    EXPECT_TRUE(
        kv::testing::OpensWithin(stations[s].pid, folder / "results.res", std::chrono::seconds(60)))
        << "late station " << s << " does not wait for the lock";
  }
  for (int s = 0; s < kSpooledStations; ++s) kill(stations[s].pid, SIGTERM);
  std::this_thread::sleep_for(std::chrono::seconds(9));
  for (int s = kSpooledStations; s < kLateStations; ++s) kill(stations[s].pid, SIGTERM);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  close(holder);

  // Every station ends by itself: a stopped one within its 10 s of waiting.
  const Steady::time_point give_up = Steady::now() + std::chrono::seconds(120);
  for (Station& station : stations) {
    int status = 0;
    while (waitpid(station.pid, &status, WNOHANG) == 0 && Steady::now() < give_up) {
      std::this_thread::sleep_for(milliseconds(20));
    }
    if (waitpid(station.pid, &status, WNOHANG) == 0) {
      kill(-station.pid, SIGKILL);
      waitpid(station.pid, &status, 0);
      ADD_FAILURE() << "station " << station.pid << " did not end";
    }
    station.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::map<int, int> tables;
  const std::string results = ReadBytes(folder / "results.res");
  EXPECT_EQ(Count(results, "\x1A"), 1u);
  EXPECT_EQ(results.back(), '\x1A');
  AddTablesRead(folder / "results.res", folder, tables);
  std::size_t spooled = 0;
  std::error_code error;
  for (const fs::directory_entry& entry :
       fs::directory_iterator(folder / "kvalitor-spool", error)) {
    if (entry.path().extension() != ".res") continue;
    ++spooled;
    std::map<int, int> one;
    AddTablesRead(entry.path(), folder, one);
    EXPECT_EQ(one.size(), 1u) << entry.path();
    for (const auto& [number, count] : one) tables[number] += count;
  }
  EXPECT_GE(spooled, static_cast<std::size_t>(kSpooledStations));

  int shown_total = 0;
  for (int s = 0; s < kStations; ++s) {
    const Station& station = stations[s];
    SCOPED_TRACE("station " + std::to_string(s));
    const std::vector<int> shown =
        TablesShown(ReadBytes(folder / ("transcript" + std::to_string(s) + ".txt")));
    shown_total += static_cast<int>(shown.size());
    for (const int number : shown) {
      EXPECT_EQ(tables[number], 1) << "table of " << number;
    }
    switch (station.ending) {
      case Ending::Own:
        EXPECT_EQ(station.exit_code, 0)
            << ReadBytes(folder / ("output" + std::to_string(s) + ".txt"));
        EXPECT_EQ(shown.size(), static_cast<std::size_t>(kCandidatesEach));
        break;
      case Ending::Term:
        EXPECT_TRUE(station.exit_code == 1 || station.exit_code == 0) << station.exit_code;
        break;
      case Ending::Kill:
        break;
    }
  }
  // Nothing twice and nothing that no candidate sat.
  for (const auto& [number, count] : tables) {
    EXPECT_EQ(count, 1) << "table of " << number;
    const int station = (number - 1000) / 10;
    const int candidate = (number - 1000) % 10;
    EXPECT_TRUE(station < kStations && candidate < kCandidatesEach) << number;
  }
  EXPECT_GE(static_cast<int>(tables.size()), shown_total);
  // A failed run's files stay for a look.
  if (HasFailure()) {
    std::cerr << "the stations' files: " << folder << "\n";
  } else {
    fs::remove_all(folder);
  }
}

}  // namespace
}  // namespace kv
