// The fake DataForSEO API as a program of its own, for the end-to-end tests of the real
// executable:
//
//   korvanta_fake_dataforseo LOGIN PASSWORD [FINISH_AFTER_MS [ITEMS_FILE [FAULTS_FILE]]]
//
// prints its origin ("http://127.0.0.1:PORT") on one line and serves until SIGTERM or
// SIGINT. Posted tasks stay queued for FINISH_AFTER_MS (default 1500) and are finished
// after that, so the check that posted them finds them still queued and a later
// collection finds them done. Google Trends answers a year of weekly points ending last
// week, and related queries that name the keyword.
//
// Control files (see ControlFile: each change is confirmed in "<file>.seen"):
//   ITEMS_FILE   a number: that many videos are in each result from then on
//   FAULTS_FILE  lines "PATH FAULT": every request to PATH meets FAULT (unauthorized,
//                server-error, html, drop, slow, envelope-error, task-error) until the
//                line is gone

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "fakes/dataforseo_server.hpp"
#include "fakes/program.hpp"

namespace {

using korvanta::fakes::DataForSeoServer;
using korvanta::fakes::Fault;

std::optional<Fault> fault_named(const std::string& name) {
  static const std::map<std::string, Fault> kFaults{
      {"unauthorized", Fault::Unauthorized},
      {"server-error", Fault::ServerError},
      {"html", Fault::Html},
      {"drop", Fault::Drop},
      {"slow", Fault::Slow},
      {"envelope-error", Fault::EnvelopeError},
      {"task-error", Fault::TaskError},
  };
  const auto found = kFaults.find(name);
  if (found == kFaults.end()) return std::nullopt;
  return found->second;
}

std::string day_text(std::time_t at) {
  std::tm day{};
  gmtime_r(&at, &day);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &day);
  return text;
}

// 52 weeks (Sunday to Saturday) ending with the last whole week, with a seasonal swing and
// its peak at 100, then related queries of the requested keyword.
std::string year_of_trend() {
  constexpr std::time_t kDay = 24 * 60 * 60;
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  gmtime_r(&now, &today);
  const std::time_t this_sunday = now - now % kDay - today.tm_wday * kDay;
  constexpr int kWeeks = 52;
  std::string points;
  for (int week = 0; week < kWeeks; ++week) {
    const std::time_t from = this_sunday - (kWeeks - week) * 7 * kDay;
    const double swing = std::sin(week * 2 * 3.14159265358979 / kWeeks);
    const int value = week == 40 ? 100 : static_cast<int>(std::lround(60 + 25 * swing)) + week % 4;
    if (!points.empty()) points += ",";
    points += R"({"date_from":")" + day_text(from) + R"(","date_to":")" +
              day_text(from + 6 * kDay) + R"(","values":[)" + std::to_string(value) + "]}";
  }
  return R"([{"type":"google_trends_graph","keywords":["{keyword}"],"data":[)" + points +
         R"(]},{"type":"google_trends_queries_list","data":{"top":[)"
         R"({"query":"{keyword} tips","value":100},{"query":"{keyword} for beginners","value":64},)"
         R"({"query":"best {keyword}","value":41}],"rising":[)"
         R"({"query":"{keyword} 2027","value":"Breakout"},{"query":"{keyword} at home","value":250}]}}])";
}

bool apply_items(DataForSeoServer& server, const std::string& text) {
  std::istringstream in(text);
  std::size_t items = 0;
  if (in >> items) server.set_items_per_task(items);
  return true;
}

bool apply_faults(DataForSeoServer& server, std::set<std::string>& faulty_paths,
                  const std::string& text) {
  std::map<std::string, Fault> faults;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string path, name;
    if (!(words >> path)) continue;
    const auto fault = words >> name ? fault_named(name) : std::nullopt;
    if (!fault) return false;
    faults[path] = *fault;
  }
  for (const std::string& path : faulty_paths) server.set_path_fault(path, Fault::None);
  faulty_paths.clear();
  for (const auto& [path, fault] : faults) {
    server.set_path_fault(path, fault);
    faulty_paths.insert(path);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 6) {
    std::cerr << "usage: korvanta_fake_dataforseo LOGIN PASSWORD [FINISH_AFTER_MS [ITEMS_FILE "
                 "[FAULTS_FILE]]]\n";
    return 2;
  }
  const std::chrono::milliseconds finish_after(argc >= 4 ? std::atol(argv[3]) : 1500);
  std::optional<korvanta::fakes::ControlFile> items_file;
  std::optional<korvanta::fakes::ControlFile> faults_file;
  if (argc >= 5) items_file.emplace(argv[4]);
  if (argc >= 6) faults_file.emplace(argv[5]);

  const sigset_t stop_signals = korvanta::fakes::block_stop_signals();
  DataForSeoServer server(argv[1], argv[2]);
  server.set_trend_items(year_of_trend());
  std::cout << server.origin() << std::endl;

  using Clock = std::chrono::steady_clock;
  std::map<std::string, Clock::time_point> first_seen;
  std::set<std::string> faulty_paths;
  korvanta::fakes::serve_until_stopped(stop_signals, [&] {
    if (items_file) {
      items_file->poll([&](const std::string& text) { return apply_items(server, text); });
    }
    if (faults_file) {
      faults_file->poll(
          [&](const std::string& text) { return apply_faults(server, faulty_paths, text); });
    }
    const auto now = Clock::now();
    for (const std::string& id : server.task_ids()) {
      const auto [entry, added] = first_seen.emplace(id, now);
      if (!added && now - entry->second >= finish_after) {
        server.set_task_state(id, korvanta::fakes::TaskState::Finished);
      }
    }
  });
  return 0;
}
