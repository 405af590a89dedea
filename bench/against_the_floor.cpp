// The whole programs against the least that their job costs on the same disk:
//
//   floor (a)  writing the new bytes durably: each converted file's size
//              written in 1 MiB writes, then fsync;
//   floor (b)  that, plus reading the old file in 1 MiB reads and erasing it
//              afterwards (what a conversion in place cannot do without).
//
//   build/bench/against_the_floor [--runs N] [--sizes N,N,...] [--dir DIR]
//                                 [--convert16 PATH] [--convert17 PATH]
//
// The programs are those of this build unless paths name others (another
// build's, to compare the two on the same disk).
// For each size (records in all: convert16's mail records; convert17's
// users and non-player characters, half each, with a king file of a tenth of
// them, at most the 32,767 it may hold) it generates a game, then runs, N
// times and in turn, the two floors and the program, each on a fresh copy of
// the game whose files the copy left in the host's cache, as a game that has
// just been stopped leaves them. It prints the medians, the program's ratio
// to each floor, and the program's peak resident memory and CPU time.
// Timings are figures to read, never a test that fails.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "gamegen.h"
#include "host/system.h"
#include "upgrade_files16.h"
#include "upgrade_files17.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunk = 1 << 20;
constexpr int kMostKings = 32767;

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + host::HostErrorText(errno));
}

// "DATA\\MAIL.DAT" in a game directory.
fs::path HostPath(const fs::path& game, const char* dosPath) {
  std::string path(dosPath);
  std::replace(path.begin(), path.end(), '\\', '/');
  return game / path;
}

// Copies a file through the cache and syncs it: its pages stay in the cache.
void CopyFile(const fs::path& from, const fs::path& to) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) Fail("open " + from.string());
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) Fail("create " + to.string());
  std::vector<char> buffer(kChunk);
  for (;;) {
    const ssize_t got = read(in, buffer.data(), buffer.size());
    if (got < 0) Fail("read " + from.string());
    if (got == 0) break;
    if (write(out, buffer.data(), static_cast<std::size_t>(got)) != got) Fail("write " + to.string());
  }
  if (fsync(out) != 0) Fail("fsync " + to.string());
  close(in);
  close(out);
}

void CopyGame(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  for (const auto& entry : fs::recursive_directory_iterator(from)) {
    const fs::path target = to / fs::relative(entry.path(), from);
    if (entry.is_directory()) {
      fs::create_directories(target);
    } else {
      fs::create_directories(target.parent_path());
      CopyFile(entry.path(), target);
    }
  }
  sync();
}

// Writes `size` bytes to a new file in 1 MiB writes and syncs it; with
// `old`, reads the old file alongside in 1 MiB reads and erases it once the
// new file is durable.
void WriteDurably(const fs::path& path, std::uint64_t size, const fs::path* old) {
  static std::vector<char> bytes(kChunk, 'Q');
  std::vector<char> readBuffer(old != nullptr ? kChunk : 0);
  const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) Fail("create " + path.string());
  const int in = old != nullptr ? open(old->c_str(), O_RDONLY | O_CLOEXEC) : -1;
  if (old != nullptr && in < 0) Fail("open " + old->string());
  std::uint64_t written = 0;
  bool reading = in >= 0;
  while (written < size || reading) {
    if (reading) {
      const ssize_t got = read(in, readBuffer.data(), readBuffer.size());
      if (got < 0) Fail("read " + old->string());
      reading = got > 0;
    }
    if (written < size) {
      const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size - written));
      if (write(out, bytes.data(), piece) != static_cast<ssize_t>(piece)) Fail("write " + path.string());
      written += piece;
    }
  }
  if (fsync(out) != 0) Fail("fsync " + path.string());
  close(out);
  if (in >= 0) {
    close(in);
    if (unlink(old->c_str()) != 0) Fail("erase " + old->string());
  }
}

struct Measured {
  double seconds = 0;
  double userSeconds = 0;
  double systemSeconds = 0;
  long peakKiB = 0;
};

double SecondsOf(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Runs a program in a game directory with "y" and a key on its input, and
// measures it from its start to its end.
Measured RunProgram(const std::string& program, const fs::path& game) {
  int input[2];
  if (pipe(input) != 0) Fail("pipe");
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child < 0) Fail("fork");
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (chdir(game.c_str()) != 0 || dup2(input[0], 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0)
      _exit(127);
    close(input[1]);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(input[0]);
  if (write(input[1], "y\n\n", 3) != 3) Fail("write to " + program);
  close(input[1]);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) Fail("wait for " + program);
  Measured measured;
  measured.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    errno = 0;
    Fail(program + " ended with status " + std::to_string(WEXITSTATUS(status)));
  }
  measured.userSeconds = SecondsOf(usage.ru_utime);
  measured.systemSeconds = SecondsOf(usage.ru_stime);
  measured.peakKiB = usage.ru_maxrss;
  return measured;
}

// The peak resident memory of a child counts what it had from its parent
// before it started the program; so the program is run by a small process
// of its own, this one started anew (`--run PROGRAM DIR`), which measures it
// and hands the figures back through a pipe.
Measured RunProgramApart(const char* self, const std::string& program, const fs::path& game) {
  int figures[2];
  if (pipe(figures) != 0) Fail("pipe");
  const pid_t child = fork();
  if (child < 0) Fail("fork");
  if (child == 0) {
    if (dup2(figures[1], 1) < 0) _exit(127);
    close(figures[0]);
    execl("/proc/self/exe", self, "--run", program.c_str(), game.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(figures[1]);
  char text[256] = {};
  std::size_t got = 0;
  for (ssize_t n; (n = read(figures[0], text + got, sizeof text - 1 - got)) > 0;)
    got += static_cast<std::size_t>(n);
  close(figures[0]);
  int status = 0;
  waitpid(child, &status, 0);
  Measured measured;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(text, "%lf %lf %lf %ld", &measured.seconds, &measured.userSeconds, &measured.systemSeconds,
                  &measured.peakKiB) != 4) {
    errno = 0;
    Fail(program + " could not be run and measured: " + text);
  }
  return measured;
}

// A job of this process, with the CPU time it took.
Measured Time(const std::function<void()>& job) {
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  const auto start = Clock::now();
  job();
  Measured measured;
  measured.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  getrusage(RUSAGE_SELF, &after);
  measured.userSeconds = SecondsOf(after.ru_utime) - SecondsOf(before.ru_utime);
  measured.systemSeconds = SecondsOf(after.ru_stime) - SecondsOf(before.ru_stime);
  return measured;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Subject {
  const char* name;
  std::string program;
  const Upgrade* upgrade;
};

// Generates the game of one size for a program; returns its record count.
int Generate(const Subject& subject, const fs::path& game, int records) {
  fs::remove_all(game);
  if (subject.upgrade == &kUpgrade16) {
    gamegen::WriteGameV15(game.string(), records, 1);
    return records;
  }
  const int kings = std::min(records / 10, kMostKings);
  gamegen::WritePlayerFilesV16(game.string(), records / 2, records - records / 2, kings, 1);
  return records + kings;
}

struct FileSizes {
  fs::path old;
  std::uint64_t newSize;
};

std::vector<FileSizes> FilesOf(const Subject& subject, const fs::path& game) {
  std::vector<FileSizes> files;
  for (const UpgradeFile& file : subject.upgrade->files) {
    const fs::path path = HostPath(game, file.path);
    files.push_back({path, fs::file_size(path) / file.oldSize * file.newSize});
  }
  return files;
}

void Floor(const Subject& subject, const fs::path& game, bool readAndErase) {
  for (const FileSizes& file : FilesOf(subject, game)) {
    fs::path copy = file.old;
    copy.replace_extension(".FLR");
    WriteDurably(copy, file.newSize, readAndErase ? &file.old : nullptr);
  }
}

std::vector<int> ParseSizes(const std::string& list) {
  std::vector<int> sizes;
  std::size_t at = 0;
  while (at < list.size()) {
    const std::size_t comma = std::min(list.find(',', at), list.size());
    sizes.push_back(std::stoi(list.substr(at, comma - at)));
    at = comma + 1;
  }
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--run") {
    try {
      const Measured m = RunProgram(argv[2], argv[3]);
      std::printf("%.6f %.6f %.6f %ld\n", m.seconds, m.userSeconds, m.systemSeconds, m.peakKiB);
      return 0;
    } catch (const std::exception& failure) {
      std::printf("%s\n", failure.what());
      return 1;
    }
  }
  int runs = 5;
  std::vector<int> sizes = {10000, 200000, 1000000};
  std::string convert16 = QUELMYR_CONVERT16_PATH, convert17 = QUELMYR_CONVERT17_PATH;
  const char* tmp = std::getenv("TMPDIR");
  fs::path base = tmp != nullptr && *tmp != '\0' ? tmp : "/var/tmp";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--runs") {
      runs = std::max(1, std::atoi(argv[i + 1]));
    } else if (option == "--sizes") {
      sizes = ParseSizes(argv[i + 1]);
    } else if (option == "--dir") {
      base = argv[i + 1];
    } else if (option == "--convert16") {
      convert16 = argv[i + 1];
    } else if (option == "--convert17") {
      convert17 = argv[i + 1];
    } else {
      std::fprintf(
          stderr,
          "usage: %s [--runs N] [--sizes N,N,...] [--dir DIR] [--convert16 PATH] [--convert17 PATH]\n",
          argv[0]);
      return 2;
    }
  }
  std::string pattern = (base / "quelmyr-floor.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror(pattern.c_str());
    return 1;
  }
  const fs::path work = pattern;
  const std::array<Subject, 2> subjects = {Subject{"convert16", convert16, &kUpgrade16},
                                           Subject{"convert17", convert17, &kUpgrade17}};
  // The CPU time of the program, and of floor (b) beside it.
  std::printf("%-9s %-9s %7s %10s %10s %10s %6s %6s %8s %13s %13s\n", "records", "program", "MB out",
              "floor_a_s", "floor_b_s", "program_s", "x_a", "x_b", "peak_MiB", "user_s(b)", "sys_s(b)");
  try {
    for (const int size : sizes) {
      for (const Subject& subject : subjects) {
        const fs::path source = work / "source";
        const fs::path game = work / "game";
        const int records = Generate(subject, source, size);
        std::uint64_t bytesOut = 0;
        for (const FileSizes& file : FilesOf(subject, source)) bytesOut += file.newSize;
        std::vector<double> a, b, p, user, system, userB, systemB;
        long peak = 0;
        // Round by round, each of the three goes first in turn.
        for (int run = 0; run < runs; ++run) {
          for (int turn = 0; turn < 3; ++turn) {
            CopyGame(source, game);
            switch ((run + turn) % 3) {
              case 0:
                a.push_back(Time([&] { Floor(subject, game, false); }).seconds);
                break;
              case 1: {
                const Measured m = Time([&] { Floor(subject, game, true); });
                b.push_back(m.seconds);
                userB.push_back(m.userSeconds);
                systemB.push_back(m.systemSeconds);
                break;
              }
              default: {
                const Measured m = RunProgramApart(argv[0], subject.program, game);
                p.push_back(m.seconds);
                user.push_back(m.userSeconds);
                system.push_back(m.systemSeconds);
                peak = std::max(peak, m.peakKiB);
              }
            }
          }
        }
        fs::remove_all(game);
        const double pm = Median(p);
        std::printf("%-9d %-9s %7.0f %10.3f %10.3f %10.3f %6.2f %6.2f %8.1f %6.3f(%.3f) %6.3f(%.3f)\n",
                    records, subject.name, static_cast<double>(bytesOut) / 1e6, Median(a), Median(b), pm,
                    pm / Median(a), pm / Median(b), static_cast<double>(peak) / 1024, Median(user),
                    Median(userB), Median(system), Median(systemB));
        std::fflush(stdout);
      }
    }
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "against_the_floor: %s\n", failure.what());
    fs::remove_all(work);
    return 1;
  }
  fs::remove_all(work);
  return 0;
}
