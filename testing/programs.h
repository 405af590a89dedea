// The programs under test, one row each: what a test that runs "each
// program" needs of it. Every shared-behaviour table, the robustness tests
// and the Wine tests take their program from Programs(), so that another
// program is one more row there (testing/programs.cpp), and its built
// paths come from the build's list of programs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "reference_layouts.h"
#include "converter_screen.h"

namespace testing_support {

// The status of a run whose standard input ended before the question was
// answered: nothing was touched, and no operator said No.
inline constexpr int kNoAnswerStatus = 66;

// A file a program converts, by its name as reference::GameFiles knows it
// (MAIL, USERS, NPCS, KING), with its record sizes before and after.
struct ConvertedFile {
  std::string name;
  std::size_t oldRecord;
  std::size_t newRecord;
  // It decides the closing message: the run ends with the warning lines
  // when it is missing or was not converted.
  bool decidesTheClose = false;
  // `records` records of it in its old layout, from the game writer.
  reference::Bytes (*oldRecords)(int records, std::uint64_t seed) = nullptr;

  std::string Path() const { return "DATA/" + name + ".DAT"; }       // below the game
  std::string Temporary() const { return "DATA/" + name + ".TMP"; }  // its temporary file
  std::string DosPath() const { return "DATA\\" + name + ".DAT"; }   // as the screen names it
  std::string Dat() const { return name + ".DAT"; }                  // its name in DATA
  // The old file as an interrupted replacement left it, stepped aside.
  std::string Kept() const { return "DATA/" + name + ".DA~"; }
  std::string DosKept() const { return "DATA\\" + name + ".DA~"; }
};

// How many records each file of a written game holds: `records`, but where
// `byFile` names the file (USERS, NPCS, ...).
struct GameSize {
  int records = 2;
  std::map<std::string, int> byFile = {};
  int Of(const std::string& file) const {
    const auto it = byFile.find(file);
    return it == byFile.end() ? records : it->second;
  }
};

struct ProgramUnderTest {
  std::string name;   // "convert16"
  std::string title;  // "Convert16", leading the names of test cases
  // Writes a game of this program's old release into `directory`, with
  // the records `size` gives each file it converts and the stale files of
  // that release beside them.
  void (*writeGame)(const std::string& directory, const GameSize& size, std::uint64_t seed);
  std::vector<ConvertedFile> files;  // in the order the program converts them
  // Stale files of the old release that writeGame leaves (below the game)
  // and that a complete run's cleanup erases; none where it has no cleanup.
  std::vector<std::string> staleFiles;
  std::string releases;    // as --version names them ("0.16 to 0.17")
  std::string newRelease;  // the layout it converts to ("0.16")
  std::string oldLayout;   // the layout it converts from, as --check names it ("0.14/0.15")
  // How a failed file operation ends: the run-time error report at once
  // (convert16), or a File-Alert on the file's line and the closing warning
  // after the others are converted (convert17).
  enum class OnFailure { kRuntimeError, kFileAlert } onFailure;
  // Its screens, as expected_screens marks them: a complete run of the game
  // writeGame made; the question declined; answered Yes, before the screen
  // is cleared; a run that finds none of its files.
  std::string (*completeScreen)(const std::string& banner);
  std::string (*declinedScreen)(const std::string& banner);
  std::string (*answeredScreen)(const std::string& banner);
  std::string (*nothingFoundScreen)(const std::string& banner);
  // The line (without its end) that opens the close of a complete run.
  std::string doneLine;
  // The SGR of the key pause's colour on black at a terminal ("97").
  std::string keyPauseSgr;

  // The program's builds, by its name: the shipped build beside the tests,
  // the test-only build that reads QUELMYR_FAULTS, and the Windows build
  // (empty when none was made).
  std::string path() const;
  std::string faultyPath() const;
  std::string windowsPath() const;

  std::vector<std::string> FileNames() const;  // MAIL, or USERS, NPCS, KING
  // The screen names of its files from the `from`-th on, up to (not with)
  // the `to`-th: DATA\\MAIL.DAT...
  std::vector<std::string> DosPaths(std::size_t from = 0, std::size_t to = SIZE_MAX) const;
  bool Converts(const std::string& file) const;
  // What one run leaves in place of `old`: its own files converted, the
  // others as they were.
  reference::GameFiles ConvertedFrom(const reference::GameFiles& old) const;
  std::string CompleteScreen(const std::string& banner = kBannerCp437) const {
    return completeScreen(banner);
  }
  std::string DeclinedScreen(const std::string& banner = kBannerCp437) const {
    return declinedScreen(banner);
  }
  std::string AnsweredScreen(const std::string& banner = kBannerCp437) const {
    return answeredScreen(banner);
  }
  std::string NothingFoundScreen(const std::string& banner = kBannerCp437) const {
    return nothingFoundScreen(banner);
  }
};

// For the names of parameterised tests and their messages.
void PrintTo(const ProgramUnderTest* program, std::ostream* out);
std::string CaseNameOf(const ProgramUnderTest* program);  // "Convert16"

const std::vector<ProgramUnderTest>& Programs();
// The same, as the values of a test parameterised by the program.
std::vector<const ProgramUnderTest*> EachProgram();
const ProgramUnderTest& Convert16();
const ProgramUnderTest& Convert17();
// The program that converts `file` (MAIL, USERS, NPCS or KING).
const ProgramUnderTest& ProgramOf(const std::string& file);
// The file `file` (MAIL, USERS, NPCS or KING) as that program converts it.
const ConvertedFile& FileNamed(const std::string& file);
// `records` records of `file` in its old layout, from the game writer; and
// what one run converts them to (a mail file stamped 000000).
reference::Bytes OldRecords(const std::string& file, int records, std::uint64_t seed);
reference::Bytes ConversionOf(const std::string& file, const reference::Bytes& old);
// A program by its name ("convert17").
const ProgramUnderTest& ProgramNamed(const std::string& name);

// What the line of an end from outside the run (Ctrl-Break, a signal) says
// the run did, from the screen names of the files it converted and of those
// it was to convert and did not touch: "DATA\\USERS.DAT was converted;
// DATA\\NPCS.DAT and DATA\\KING.DAT were not touched, and running the
// program again converts them"; "no file was touched" before the question.
std::string RunProgressText(const std::vector<std::string>& converted,
                            const std::vector<std::string>& untouched);

// How that line names a signal that stopped the run: "SIGTERM (a request to
// end the program)".
std::string StopSignalText(int signal);

// The line on standard error of a run whose input ended before the question
// was answered (without its line end): "convert17: no answer: ...".
std::string NoAnswerLine(const std::string& program);

// Each case of `cases` once for each program, its name led by the
// program's title and its `program` set.
template <typename Case>
std::vector<Case> ForEachProgram(const std::vector<Case>& cases) {
  std::vector<Case> all;
  for (const ProgramUnderTest& program : Programs()) {
    for (Case c : cases) {
      c.program = &program;
      c.name = program.title + c.name;
      all.push_back(c);
    }
  }
  return all;
}

}  // namespace testing_support
