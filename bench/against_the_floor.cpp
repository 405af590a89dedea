// The whole programs against the floor of their job, on the same disk:
//
//   build/bench/against_the_floor [--sizes N,N,...] [--runs N] [--dir DIR]
//       [--cache warm,cold] [--programs convert16,convert17]
//       [--convert16 PATH] [--convert17 PATH] [--floor PATH]
//
// The floor (floor/, quelmyr-floor) does a program's job as plainly as a
// conversion in place which no crash can harm can, in one thread and a
// process of its own, started as the program is. For each size (convert16: that many mail
// records; convert17: that many player records, half users and half
// non-player characters, with a king file of a tenth as many, at most what
// it may hold), each program and each state of the cache, it runs the floor
// and the program N times each, in pairs whose first alternates, every run
// on a fresh copy of the generated game made in DIR and synced: warm, the
// copy's pages left in the cache as a game just stopped leaves them; cold,
// let go of first. Only the process's run is timed. It prints, as a
// Markdown table under the lines that say what it ran on, the medians of
// the wall times, the median and the range of the program's ratio to the
// floor over the pairs, and the peak resident memory and CPU time of each.
// Timings are figures to read, never a test that fails.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "floor_facts.h"
#include "game_copy.h"
#include "gamegen.h"
#include "machine.h"
#include "measured_run.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: against_the_floor [--sizes N,N,...] [--runs N] [--dir DIR] [--cache warm,cold]\n"
    "                         [--programs convert16,convert17] [--convert16 PATH] [--convert17 PATH]\n"
    "                         [--floor PATH]\n";
constexpr const char* kHelp =
    "Runs each program and the floor of its job (quelmyr-floor) in turn on fresh copies of a\n"
    "generated game and prints their times as a Markdown table.\n"
    "  --sizes N,...       records of each game (default 300,10000,200000,1000000)\n"
    "  --runs N            runs of each, floor and program, per row (default 5)\n"
    "  --dir DIR           where the games are copied: the disk measured (default $TMPDIR, else /var/tmp)\n"
    "  --cache warm,cold   the copy's pages left in the cache, or let go of before the run (default both)\n"
    "  --programs P,...    the programs measured (default convert16,convert17)\n"
    "  --convert16 PATH    another build's convert16 (default this build's); so --convert17\n"
    "  --floor PATH        another build's quelmyr-floor (default this build's)\n";

struct Subject {
  const FloorJob* job;
  std::string path;  // the program's
};

std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> items;
  std::size_t at = 0;
  while (at <= list.size()) {
    const std::size_t comma = std::min(list.find(',', at), list.size());
    if (comma > at) items.push_back(list.substr(at, comma - at));
    at = comma + 1;
  }
  return items;
}

int Number(const std::string& text, const char* option) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 1 || value > 100000000) {
    throw std::invalid_argument(std::string(option) + " takes whole numbers from 1 on, not '" + text + "'");
  }
  return static_cast<int>(value);
}

// "1,000,000".
std::string Grouped(long long value) {
  std::string digits = std::to_string(value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

std::string TimeText(double seconds) {
  char text[32];
  if (seconds < 0.01) {
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
  } else if (seconds < 1) {
    std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.2f s", seconds);
  }
  return text;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The most records a file of the job may hold (the king file's); 0 for no limit.
std::size_t MostRecords(const FloorJob& job) {
  std::size_t most = 0;
  for (const FloorFile& file : job.files) most = std::max(most, file.mostRecords);
  return most;
}

// The game of one size for a program's job.
void Generate(const FloorJob& job, const fs::path& game, int records) {
  fs::remove_all(game);
  if (std::string(job.program) == "convert16") {
    gamegen::WriteGameV15(game.string(), records, 1);
    return;
  }
  // The king file, a tenth as many, at most what it may hold.
  const std::size_t kings = std::min(static_cast<std::size_t>(records / 10), MostRecords(job));
  gamegen::WritePlayerFilesV16(game.string(), records / 2, records - records / 2, static_cast<int>(kings), 1);
}

// What a run must leave of each file of the job: the converted file under
// the old name, and no temporary file.
struct Left {
  fs::path path;
  std::uintmax_t size;
  fs::path tmpPath;
};

std::vector<Left> LeftOf(const FloorJob& job, const fs::path& source) {
  std::vector<Left> left;
  for (const FloorFile& file : job.files) {
    left.push_back(
        {file.path, fs::file_size(source / file.path) / file.oldSize * file.newSize, file.tmpPath});
  }
  return left;
}

void CheckLeft(const fs::path& game, const std::vector<Left>& left, const std::string& who) {
  for (const Left& file : left) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(game / file.path, error);
    if (error || size != file.size || fs::exists(game / file.tmpPath)) {
      throw std::runtime_error(who + " left " + file.path.string() + " of " +
                               (error ? "no size" : std::to_string(size) + " bytes") + " (" +
                               std::to_string(file.size) + " expected)" +
                               (fs::exists(game / file.tmpPath) ? " and " + file.tmpPath.string() : ""));
    }
  }
}

struct Samples {
  std::vector<double> seconds, cpu;
  long peakKiB = 0;
  void Add(const Measured& m) {
    seconds.push_back(m.seconds);
    cpu.push_back(m.cpuSeconds);
    peakKiB = std::max(peakKiB, m.peakKiB);
  }
};

std::string MiB(long kiB) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(kiB) / 1024);
  return text;
}

struct Options {
  std::vector<int> sizes = {300, 10000, 200000, 1000000};
  int runs = 5;
  fs::path dir;
  std::vector<bool> cold = {false, true};
  std::vector<std::string> programs;
  std::string convert16 = QUELMYR_CONVERT16_PATH, convert17 = QUELMYR_CONVERT17_PATH;
  std::string floor = QUELMYR_FLOOR_PATH;
  std::string runner = QUELMYR_RUN_MEASURED_PATH;
};

Options Parse(int argc, char** argv) {
  Options options;
  const char* tmp = std::getenv("TMPDIR");
  options.dir = tmp != nullptr && *tmp != '\0' ? tmp : "/var/tmp";
  for (const FloorJob& job : kFloorJobs) options.programs.emplace_back(job.program);
  for (int i = 1; i < argc; i += 2) {
    const std::string option = argv[i];
    if (i + 1 == argc) throw std::invalid_argument(option + " takes a value");
    const std::string value = argv[i + 1];
    if (option == "--sizes") {
      options.sizes.clear();
      for (const std::string& size : Split(value)) options.sizes.push_back(Number(size, "--sizes"));
    } else if (option == "--runs") {
      options.runs = Number(value, "--runs");
    } else if (option == "--dir") {
      options.dir = value;
    } else if (option == "--cache") {
      options.cold.clear();
      for (const std::string& state : Split(value)) {
        if (state != "warm" && state != "cold") throw std::invalid_argument("--cache takes warm and cold");
        options.cold.push_back(state == "cold");
      }
    } else if (option == "--programs") {
      options.programs = Split(value);
    } else if (option == "--convert16") {
      options.convert16 = value;
    } else if (option == "--convert17") {
      options.convert17 = value;
    } else if (option == "--floor") {
      options.floor = value;
    } else {
      throw std::invalid_argument("unknown option " + option);
    }
  }
  if (options.sizes.empty() || options.cold.empty() || options.programs.empty()) {
    throw std::invalid_argument("--sizes, --cache and --programs take at least one item");
  }
  return options;
}

std::vector<Subject> SubjectsOf(const Options& options) {
  std::vector<Subject> subjects;
  for (const std::string& program : options.programs) {
    const FloorJob* job = nullptr;
    for (const FloorJob& each : kFloorJobs) {
      if (program == each.program) job = &each;
    }
    if (job == nullptr) throw std::invalid_argument("--programs: no program " + program);
    subjects.push_back({job, program == "convert16" ? options.convert16 : options.convert17});
  }
  return subjects;
}

// The rows of one program's game of one size, a row per state of the cache.
void MeasureRows(const Options& options, const Subject& subject, int size, const fs::path& work,
                 std::vector<std::string>& notes) {
  const fs::path source = work / "source", game = work / "game";
  Generate(*subject.job, source, size);
  const std::vector<Left> left = LeftOf(*subject.job, source);
  std::uintmax_t bytesOut = 0;
  for (const Left& file : left) bytesOut += file.size;
  for (const bool cold : options.cold) {
    Samples floor, program;
    std::vector<double> ratios;
    Residency worst;  // the copy most unlike its state: least in the cache warm, most cold
    double worstShare = cold ? 0 : 1;
    for (int pair = 0; pair < options.runs; ++pair) {
      Measured pairFloor, pairProgram;
      for (int turn = 0; turn < 2; ++turn) {
        const bool floorTurn = (pair + turn) % 2 == 0;
        CopyGame(source, game);
        if (cold) LetGoOfCache(game);
        const Residency residency = ResidencyOf(game);
        const double share = static_cast<double>(residency.resident) / static_cast<double>(residency.total);
        if (cold ? share > worstShare : share < worstShare) {
          worst = residency;
          worstShare = share;
        }
        if (floorTurn) {
          pairFloor = RunMeasured(options.runner, {options.floor, subject.job->program, "."}, game.string());
          CheckLeft(game, left, "the floor");
          floor.Add(pairFloor);
        } else {
          pairProgram = RunMeasured(options.runner, {subject.path}, game.string());
          CheckLeft(game, left, subject.job->program);
          program.Add(pairProgram);
        }
      }
      ratios.push_back(pairProgram.seconds / pairFloor.seconds);
    }
    fs::remove_all(game);
    const auto [least, most] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("| %s | %s | %s | %.1f | %s | %s | %.2f | %.2f-%.2f | %s | %s | %s | %s |\n",
                Grouped(size).c_str(), subject.job->program, cold ? "cold" : "warm",
                static_cast<double>(bytesOut) / 1e6, TimeText(Median(floor.seconds)).c_str(),
                TimeText(Median(program.seconds)).c_str(), Median(ratios), *least, *most,
                MiB(floor.peakKiB).c_str(), MiB(program.peakKiB).c_str(), TimeText(Median(floor.cpu)).c_str(),
                TimeText(Median(program.cpu)).c_str());
    std::fflush(stdout);
    if (cold ? worst.resident > 0 : worst.resident < worst.total) {
      notes.push_back(Grouped(size) + " " + subject.job->program + (cold ? " cold: " : " warm: ") +
                      Grouped(static_cast<long long>(worst.resident / 1024)) + " KiB of the copy's " +
                      Grouped(static_cast<long long>(worst.total / 1024)) +
                      " KiB stood in the cache at a start" + (cold ? ", after they were let go of" : ""));
    }
  }
  fs::remove_all(source);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return 0;
  }
  Options options;
  std::vector<Subject> subjects;
  try {
    options = Parse(argc, argv);
    subjects = SubjectsOf(options);
  } catch (const std::exception& wrong) {
    std::fprintf(stderr, "against_the_floor: %s\n%s", wrong.what(), kUsage);
    return 2;
  }
  std::string pattern = (options.dir / "quelmyr-floor.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror(pattern.c_str());
    return 1;
  }
  const fs::path work = pattern;
  std::vector<std::string> notes;
  try {
    std::printf("- machine: %s\n", MachineText().c_str());
    std::printf("- disk: %s, %s\n", options.dir.c_str(), DiskText(work).c_str());
    for (const Subject& subject : subjects)
      std::printf("- %s: %s\n", subject.job->program, subject.path.c_str());
    std::printf("- floor: %s\n", options.floor.c_str());
    std::printf(
        "- each row: %d runs of the floor and %d of the program, in pairs whose first alternates, each on"
        " a fresh synced copy of the game\n",
        options.runs, options.runs);
    std::printf("- load average at the start: %s\n\n", LoadAverageText().c_str());
    std::printf(
        "| records | program | cache | MB written | floor | program | program/floor | range | floor peak | "
        "program peak | floor CPU | program CPU |\n"
        "|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    for (const int size : options.sizes) {
      for (const Subject& subject : subjects) MeasureRows(options, subject, size, work, notes);
    }
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "against_the_floor: %s\n", failure.what());
    fs::remove_all(work);
    return 1;
  }
  fs::remove_all(work);
  std::printf("\n- load average at the end: %s\n", LoadAverageText().c_str());
  for (const Subject& subject : subjects) {
    if (MostRecords(*subject.job) == 0) continue;
    std::printf(
        "- %s's records are the player records, half users and half non-player characters; its king file"
        " holds a tenth as many more, at most %s\n",
        subject.job->program, Grouped(static_cast<long long>(MostRecords(*subject.job))).c_str());
  }
  for (const std::string& note : notes) std::printf("- %s\n", note.c_str());
  return 0;
}
