#include "tools/monitor/lab_monitor.h"

// Boost 1.74's Asio uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <span>
#include <system_error>
#include <tuple>

#include "common/messages.h"
#include "tools/results_csv.h"
#include "tools/whole_file.h"
#include "web/access.h"
#include "web/http_server.h"
#include "web/router.h"
#include "web/static_files.h"

namespace kv::web::embedded {
extern const std::span<const StaticFile> kLabPages;
}  // namespace kv::web::embedded

namespace kv::tools {

namespace {

namespace fs = std::filesystem;
namespace net = boost::asio;

constexpr std::uintmax_t kLargestStatusBytes = 64 * 1024;
constexpr std::size_t kTablesShown = 500;
constexpr std::chrono::milliseconds kLookEvery{500};

bool IsStatusFile(const fs::path& path) { return path.extension() == ".json"; }
bool IsResultsFile(const fs::path& path) { return path.extension() == ".res"; }

// The files to look at: status and results files of each folder, and the
// tables a station kept in its spool.
std::vector<fs::path> FilesOf(const std::vector<fs::path>& folders) {
  std::vector<fs::path> files;
  for (const fs::path& folder : folders) {
    for (const fs::path& place : {folder, folder / "kvalitor-spool"}) {
      std::error_code error;
      for (fs::directory_iterator it(place, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        std::error_code kind_error;
        if (!it->is_regular_file(kind_error)) continue;
        if (IsStatusFile(path) || IsResultsFile(path)) files.push_back(path);
      }
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string TableJson(const CandidateTable& table, const std::string& file) {
  return "{\"number\":" + std::to_string(table.personal_number) +
         ",\"name\":" + web::JsonString(table.name) + ",\"mark\":\"" + std::string(1, table.mark) +
         "\",\"score\":" + std::to_string(table.score) + ",\"tasks\":" +
         std::to_string(table.tasks) + ",\"seconds\":" + std::to_string(table.seconds) +
         ",\"date\":" + web::JsonString(table.date) + ",\"file\":" + web::JsonString(file) + "}";
}

}  // namespace

bool LabState::Refresh() {
  std::vector<std::pair<fs::path, Seen>> files;
  bool changed = false;
  for (const fs::path& path : FilesOf(folders_)) {
    std::error_code error;
    Seen seen;
    seen.size = fs::file_size(path, error);
    if (!error) seen.time = fs::last_write_time(path, error);
    if (error) continue;
    const auto before = std::find_if(files_.begin(), files_.end(),
                                     [&](const auto& entry) { return entry.first == path; });
    if (before != files_.end() && before->second.size == seen.size &&
        before->second.time == seen.time) {
      files.emplace_back(path, std::move(before->second));
      continue;
    }
    changed = true;
    std::string why;
    if (IsStatusFile(path)) {
      const auto bytes = ReadWholeFile(path, why, kLargestStatusBytes);
      if (!bytes) continue;
      seen.json = std::string(bytes->begin(), bytes->end());
    } else {
      InputFile input;
      if (!input.Open(path, why)) {
        seen.problem = why;
      } else {
        ResultsScanner scanner([&](char* buffer, std::size_t most) {
          return input.Read(buffer, most, why);
        });
        const std::string name = path.filename().string();
        for (ResultsScanner::Step step = scanner.Next(); step != ResultsScanner::Step::End &&
                                                         step != ResultsScanner::Step::ReadFailed;
             step = scanner.Next()) {
          if (step != ResultsScanner::Step::Table) continue;
          ++seen.tables;
          ++seen.marks[scanner.table().mark];
          seen.latest.push_back(TableJson(scanner.table(), name));
          if (seen.latest.size() > 2 * kTablesShown) {
            seen.latest.erase(seen.latest.begin(), seen.latest.end() - kTablesShown);
          }
        }
      }
    }
    files.emplace_back(path, std::move(seen));
  }
  changed = changed || files.size() != files_.size();
  files_ = std::move(files);

  // Status files: their age tells a station that stopped writing.
  const auto now = fs::file_time_type::clock::now();
  std::string stations;
  std::vector<const std::string*> tables;
  std::string problems;
  std::size_t table_count = 0;
  std::map<char, int> marks = {{'2', 0}, {'3', 0}, {'4', 0}, {'5', 0}};
  for (const auto& [path, seen] : files_) {
    const std::string name = (path.parent_path().filename() / path.filename()).string();
    if (IsStatusFile(path)) {
      const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - seen.time).count();
      stations += (stations.empty() ? "" : ",") + std::string("{\"file\":") + web::JsonString(name) +
                  ",\"age_seconds\":" + std::to_string(std::max<long long>(0, age)) +
                  ",\"status\":" + web::JsonString(seen.json) + "}";
      continue;
    }
    if (!seen.problem.empty()) problems += (problems.empty() ? "" : ",") + web::JsonString(seen.problem);
    const std::size_t keep = std::min(seen.latest.size(), kTablesShown);
    for (std::size_t i = seen.latest.size() - keep; i < seen.latest.size(); ++i) {
      tables.push_back(&seen.latest[i]);
    }
    table_count += seen.tables;
    for (const auto& [mark, count] : seen.marks) marks[mark] += count;
  }
  // The latest tables of all files, oldest first: each file's in its order.
  std::string latest;
  const std::size_t from = tables.size() > kTablesShown ? tables.size() - kTablesShown : 0;
  for (std::size_t i = from; i < tables.size(); ++i) latest += (latest.empty() ? "" : ",") + *tables[i];
  std::string mark_counts;
  for (const auto& [mark, count] : marks) {
    mark_counts += (mark_counts.empty() ? "" : ",") + std::string("\"") + mark + "\":" +
                   std::to_string(count);
  }
  const std::string json = "{\"stations\":[" + stations + "],\"tables\":[" + latest +
                           "],\"table_count\":" + std::to_string(table_count) + ",\"marks\":{" +
                           mark_counts + "},\"problems\":[" + problems + "]}";
  // The ages move every second; only what the files say counts as a change.
  changed = changed || json_.empty();
  json_ = json;
  return changed;
}

int RunLabMonitor(const LabMonitorOptions& options) {
  for (const fs::path& folder : options.folders) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
      std::cerr << "kvaltool monitor: " << text::TrFormat("{1} is not a folder", {folder.string()})
                << "\n";
      return 1;
    }
  }
  LabState state(options.folders);
  state.Refresh();
  web::Access access;
  web::Router router;
  web::ServerOptions listen;
  listen.address = options.address;
  listen.port = options.port;
  web::HttpServer server(listen, access, router);
  const std::string token = web::RandomToken();
  access.Grant(token, "lab", false);
  web::AddStaticFiles(router, web::embedded::kLabPages, "lab");
  router.Add(web::Route{"GET", "/", "lab", web::kDefaultBodyBytes, [](const web::Request&) {
                          for (const web::StaticFile& file : web::embedded::kLabPages) {
                            if (file.path == "/lab.html") {
                              return web::Response::Bytes(std::string(file.content_type),
                                                          std::string(file.bytes));
                            }
                          }
                          return web::Response::Text(500, "page missing\n");
                        }});
  router.Add(web::Route{"GET", "/lab/state", "lab", web::kDefaultBodyBytes,
                        [&state](const web::Request&) { return web::Response::Json(state.json()); }});
  std::vector<std::shared_ptr<web::SocketPeer>> pages;
  router.AddSocket(web::SocketRoute{
      "/lab/socket", "lab", 1024, 20, 16 << 20,
      [&](const web::Request&, std::shared_ptr<web::SocketPeer> peer) {
        pages.push_back(peer);
        peer->SendText(state.json());
        web::SocketHandlers handlers;
        web::SocketPeer* raw = peer.get();
        handlers.on_close = [&pages, raw] {
          std::erase_if(pages, [raw](const auto& page) { return page.get() == raw; });
        };
        return handlers;
      }});
  const std::string error = server.Listen();
  if (!error.empty()) {
    std::cerr << "kvaltool monitor: " << error << "\n";
    return 1;
  }
  net::steady_timer timer(server.io());
  int looks = 0;
  std::function<void()> look = [&] {
    timer.expires_after(kLookEvery);
    timer.async_wait([&](boost::system::error_code failed) {
      if (failed) return;
      // The page is told of a change in a file, and every few seconds
      // anyway, so the ages of the status files stay current.
      if (state.Refresh() || ++looks % 10 == 0) {
        for (const auto& page : pages) page->SendText(state.json());
      }
      look();
    });
  };
  look();
  net::signal_set signals(server.io(), SIGINT, SIGTERM);
  signals.async_wait([&](boost::system::error_code, int) { server.Stop(); });
  std::cout << "monitor: " << server.Origin() << "/?token=" << token << std::endl;
  server.Run();
  return 0;
}

}  // namespace kv::tools
