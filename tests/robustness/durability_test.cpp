// Durability seen in the system calls of real runs, traced with strace: the
// temporary file's data is synced after its last write (after its creation,
// for a file of no records), and its directory entry after that, before the
// rename that replaces the old file in one step (the old file is never
// unlinked under its name, so at no moment is there no file there); the
// directory is synced again after the rename. The temporary file, closed
// once made and opened again for its records, is synced once: when they are
// in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "named_case.h"
#include "programs.h"
#include "robustness_support.h"
#include "temp_dir.h"

namespace {

using testing_support::PrintTo;

using namespace robustness;

struct Event {
  std::string call;
  std::string path;  // of the descriptor or the first path argument
  std::string line;
};

// The traced calls in their order, from a log of `strace -y`; the path of a
// call on a name in an open directory is the directory's path and the name.
std::vector<Event> ReadTrace(const std::string& log) {
  static const std::regex kLine(R"(^\d+\s+(\w+)\((.*)$)");
  // A descriptor, and the name in it for the calls on a name in an open
  // directory (openat, unlinkat, renameat2...).
  static const std::regex kDescriptor(R"(^\d+<([^>]*)>(?:, \"([^\"]*)\")?)");
  static const std::regex kQuoted(R"(^(?:AT_FDCWD<[^>]*>, )?\"([^\"]*)\")");
  std::vector<Event> events;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    if (!std::regex_match(line, m, kLine)) continue;
    Event event{m[1], "", line};
    const std::string arguments = m[2];
    std::smatch a;
    if (std::regex_search(arguments, a, kDescriptor)) {
      const bool onAName = event.call.ends_with("at") || event.call.ends_with("at2");
      event.path = onAName && a[2].matched ? a[1].str() + "/" + a[2].str() : a[1].str();
    } else if (std::regex_search(arguments, a, kQuoted)) {
      event.path = a[1];
    }
    events.push_back(event);
  }
  return events;
}

bool EndsWith(const std::string& text, const std::string& end) { return text.ends_with(end); }
bool Succeeded(const Event& e) { return e.line.find(") = 0") != std::string::npos; }

std::string StracePath() {
  for (const char* candidate : {"/usr/bin/strace", "/bin/strace"}) {
    if (Exists(candidate)) return candidate;
  }
  return "";
}

struct DurabilityCase {
  std::string name;
  const ProgramUnderTest* program;
  bool empty;  // every file of no records
};

class Durability : public testing::TestWithParam<DurabilityCase> {};

TEST_P(Durability, TemporaryDataSyncedBeforeTheEraseDirectorySyncedAfterTheRename) {
  const ProgramUnderTest& program = *GetParam().program;
  const bool empty = GetParam().empty;
  const std::string strace = StracePath();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed (scripts/test installs it)";
  testing_support::TempDir scratch;
  {
    testing_support::RunOptions probe;
    probe.program = strace;
    probe.arguments = {"-o", "/dev/null", "true"};
    if (testing_support::RunProgram(probe).exitCode != 0) {
      GTEST_SKIP() << "strace cannot trace here (ptrace not allowed)";
    }
  }
  const std::string game = scratch.At("game");
  // Several buffers of writes for each file, or none.
  if (empty) {
    program.writeGame(game, {0}, 5);
  } else {
    program.writeGame(game, {600, {{"USERS", 450}, {"NPCS", 300}, {"KING", 2500}}}, 5);
  }
  const std::string log = scratch.At("trace.log");
  testing_support::RunOptions options;
  options.program = strace;
  options.arguments = {
      "-f",
      "-y",
      "-qq",
      "-o",
      log,
      "-e",
      "trace=openat,pwrite64,write,fsync,fdatasync,unlink,unlinkat,rename,renameat,renameat2,link,linkat",
      program.path()};
  options.directory = game;
  options.input = "y";
  // The leak checker of a sanitizer build cannot run under a tracer.
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.environment = {{"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"}};
  const testing_support::RunResult run = testing_support::RunProgram(options);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::vector<Event> events = ReadTrace(log);
  ASSERT_FALSE(events.empty()) << "nothing traced";

  for (const std::string& file : program.FileNames()) {
    SCOPED_TRACE(file);
    const std::string dat = "DATA/" + file + ".DAT", tmp = "/DATA/" + file + ".TMP";
    std::size_t rename = events.size(), lastWrite = events.size(), created = events.size();
    bool unlinked = false;
    int dataSyncs = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
      const Event& e = events[i];
      unlinked = unlinked || (e.call.starts_with("unlink") && EndsWith(e.path, dat));
      if (e.call.starts_with("rename") && EndsWith(e.path, tmp) && rename == events.size()) rename = i;
      if (e.call == "openat" && e.line.find("\"" + file + ".TMP\"") != std::string::npos &&
          e.line.find("O_CREAT") != std::string::npos) {
        created = i;
      }
      if ((e.call == "pwrite64" || e.call == "write") && EndsWith(e.path, tmp) && rename == events.size()) {
        lastWrite = i;
      }
      if ((e.call == "fsync" || e.call == "fdatasync") && EndsWith(e.path, tmp)) ++dataSyncs;
    }
    EXPECT_FALSE(unlinked) << "the old file was unlinked: a moment without a file under its name";
    ASSERT_LT(rename, events.size()) << "the temporary file was never renamed";
    ASSERT_LT(created, rename) << "the temporary file was not created before the rename";
    if (empty) {
      EXPECT_EQ(lastWrite, events.size()) << "a file of no records has nothing to write";
      lastWrite = created;
    }
    ASSERT_LT(lastWrite, rename) << "no write to the temporary file before the rename";
    EXPECT_EQ(dataSyncs, 1) << "the temporary file is synced once, with its records in";
    ASSERT_TRUE(Succeeded(events[rename])) << events[rename].line;
    EXPECT_TRUE(
        EndsWith(events[rename].line.substr(0, events[rename].line.rfind(')')), "\"" + file + ".DAT\""))
        << "the rename does not take the old file's name: " << events[rename].line;

    // Between the last write and the replacement: the file's data, then its
    // directory.
    std::size_t dataSync = events.size();
    for (std::size_t i = lastWrite + 1; i < rename && dataSync == events.size(); ++i) {
      if ((events[i].call == "fsync" || events[i].call == "fdatasync") && EndsWith(events[i].path, tmp) &&
          Succeeded(events[i])) {
        dataSync = i;
      }
    }
    ASSERT_LT(dataSync, rename) << "the temporary file's data was not synced before the replacement";
    bool directorySynced = false;
    for (std::size_t i = dataSync + 1; i < rename; ++i) {
      directorySynced = directorySynced || (events[i].call == "fsync" && EndsWith(events[i].path, "/DATA"));
    }
    EXPECT_TRUE(directorySynced) << "the directory was not synced between the data sync and the replacement";

    // After the rename, before anything else changes a name: the directory.
    bool syncedAfterRename = false;
    for (std::size_t i = rename + 1; i < events.size(); ++i) {
      const Event& e = events[i];
      if (e.call == "fsync" && EndsWith(e.path, "/DATA") && Succeeded(e)) {
        syncedAfterRename = true;
        break;
      }
      if (e.call.starts_with("unlink") || e.call.starts_with("rename") || e.call.starts_with("link")) break;
    }
    EXPECT_TRUE(syncedAfterRename) << "the directory was not synced after the rename";
  }
}

std::vector<DurabilityCase> Cases() {
  std::vector<DurabilityCase> cases;
  for (const ProgramUnderTest* program : testing_support::EachProgram()) {
    cases.push_back({program->name, program, false});
    cases.push_back({program->name + "_empty", program, true});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Programs, Durability, testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
