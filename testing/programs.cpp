/*
 * Holds the table of the programs under test and answers lookups by program name or by converted
 * file with references into it. The table is a static that the first call of Programs() builds and
 * that stays unchanged, so those references and pointers remain good for the rest of the run.
 * Paths come from a second table, matched to the first by name; the shipped and faulty ones then
 * pass through LaunchedProgram. The last functions compose the texts expected of a run that was
 * stopped or got no answer.
 */
#include "programs.h"

#include <algorithm>
#include <csignal>
#include <ostream>
#include <stdexcept>

#include "expected_screens.h"
#include "gamegen.h"
#include "program_launcher.h"
#include "record_layouts.h"

namespace testing_support {
namespace {

// The built programs of the build under test, by name, with the paths of
// the shipped and the test-only build (QUELMYR_BUILT_PROGRAMS, which
// testing/CMakeLists.txt makes from the build's list of programs).
struct BuiltProgram {
  const char* name;
  const char* path;
  const char* faultyPath;
};
constexpr BuiltProgram kBuiltPrograms[] = {QUELMYR_BUILT_PROGRAMS};

// The name must equal the build's own, letter for letter; a row of Programs() whose name the build
// lacks throws here, when a path is first asked for.
const BuiltProgram& BuiltNamed(const std::string& name) {
  for (const BuiltProgram& built : kBuiltPrograms) {
    if (name == built.name) return built;
  }
  throw std::invalid_argument("the build has no program " + name);
}

}  // namespace

// The programs the tests start: those of the build under test, through its
// launcher where one is named (program_launcher.h).
std::string ProgramUnderTest::path() const { return LaunchedProgram(BuiltNamed(name).path); }
std::string ProgramUnderTest::faultyPath() const { return LaunchedProgram(BuiltNamed(name).faultyPath); }
// Does not go through LaunchedProgram, so neither the other build tree nor the launcher applies.
// With the directory "win", convert17 gives "win/convert17/convert17.exe".
std::string ProgramUnderTest::windowsPath() const {
  const std::string directory = QUELMYR_WINDOWS_BUILD_DIR;
  return directory.empty() ? "" : directory + "/" + name + "/" + name + ".exe";
}

// Each row fills the fields of ProgramUnderTest by position, so a field added to the struct needs
// its value at the same place in both rows. The lambdas capture nothing, which lets them convert
// to the plain function pointers the struct holds. New rows belong at the end, because Convert16()
// and Convert17() pick theirs by index.
const std::vector<ProgramUnderTest>& Programs() {
  using namespace reference;
  namespace screens16 = expected_screens::convert16;
  namespace screens17 = expected_screens::convert17;
  using Banner = const std::string&;
  static const std::vector<ProgramUnderTest> programs = {
      {"convert16",
       "Convert16",
       [](const std::string& directory, const GameSize& size, std::uint64_t seed) {
         gamegen::WriteGameV15(directory, size.Of("MAIL"), seed);
       },
       {{"MAIL", kMailV15, kMailV16, true, gamegen::MailFileV15}},
       {"ONLINERS.DAT", "DATA/QMINTRO1.ANS"},
       "0.14 or 0.15 to 0.16",
       "0.16",
       "0.14/0.15",
       ProgramUnderTest::OnFailure::kRuntimeError,
       [](Banner banner) { return screens16::CompleteScreen(screens16::kErasedOnliners, banner); },
       [](Banner banner) { return screens16::DeclinedScreen(banner); },
       [](Banner banner) { return screens16::Answered(banner).str(); },
       [](Banner banner) { return screens16::SkippedScreen(banner); },
       screens16::kDoneLine,
       "97"},
      {"convert17",
       "Convert17",
       [](const std::string& directory, const GameSize& size, std::uint64_t seed) {
         gamegen::WritePlayerFilesV16(directory, size.Of("USERS"), size.Of("NPCS"), size.Of("KING"), seed);
       },
       {{"USERS", kPlayerV16, kPlayerV17, false, gamegen::PlayerFileV16},
        {"NPCS", kPlayerV16, kPlayerV17, true, gamegen::PlayerFileV16},
        {"KING", kKingV16, kKingV17, false, gamegen::KingFileV16}},
       {},
       "0.16 to 0.17",
       "0.17",
       "0.16",
       ProgramUnderTest::OnFailure::kFileAlert,
       [](Banner banner) { return screens17::CompleteScreen(banner); },
       [](Banner banner) { return screens17::DeclinedScreen(banner); },
       [](Banner banner) { return screens17::Answered(banner).str(); },
       [](Banner banner) { return screens17::RunScreen(false, false, false, banner); },
       screens17::kDoneLine,
       "32"},
  };
  return programs;
}

// The pointers lead into the static table, not to copies, so a test parameter may keep them.
std::vector<const ProgramUnderTest*> EachProgram() {
  std::vector<const ProgramUnderTest*> each;
  for (const ProgramUnderTest& program : Programs()) each.push_back(&program);
  return each;
}

const ProgramUnderTest& Convert16() { return Programs()[0]; }
const ProgramUnderTest& Convert17() { return Programs()[1]; }

std::vector<std::string> ProgramUnderTest::FileNames() const {
  std::vector<std::string> names;
  for (const ConvertedFile& file : files) names.push_back(file.name);
  return names;
}

// The range is half open and cut at the number of files: for convert17, 1 and 3 give NPCS and
// KING, and a `from` past the end gives an empty list. Split at the same index, two calls supply
// both lists of RunProgressText.
std::vector<std::string> ProgramUnderTest::DosPaths(std::size_t from, std::size_t to) const {
  std::vector<std::string> paths;
  for (std::size_t k = from; k < to && k < files.size(); ++k) paths.push_back(files[k].DosPath());
  return paths;
}

bool ProgramUnderTest::Converts(const std::string& file) const {
  return std::ranges::any_of(files, [&](const ConvertedFile& f) { return f.name == file; });
}

// Starts from a copy of `old` and takes over just this program's files from the full conversion,
// so that the other program's files keep their old layout in the result.
reference::GameFiles ProgramUnderTest::ConvertedFrom(const reference::GameFiles& old) const {
  reference::GameFiles expected = old;
  const reference::GameFiles converted = reference::Converted(old);
  for (const ConvertedFile& file : files) expected.Of(file.name) = converted.Of(file.name);
  return expected;
}

// Takes a pointer because the test parameters are pointers, which GoogleTest would otherwise print
// as addresses.
void PrintTo(const ProgramUnderTest* program, std::ostream* out) { *out << program->name; }
std::string CaseNameOf(const ProgramUnderTest* program) { return program->title; }

// The first row that lists the file wins, so a file name should belong to one program only.
const ProgramUnderTest& ProgramOf(const std::string& file) {
  for (const ProgramUnderTest& program : Programs()) {
    if (program.Converts(file)) return program;
  }
  throw std::invalid_argument("no program converts " + file);
}

// The find cannot miss: ProgramOf throws unless the program it returns lists the file.
const ConvertedFile& FileNamed(const std::string& file) {
  const ProgramUnderTest& program = ProgramOf(file);
  return *std::ranges::find(program.files, file, &ConvertedFile::name);
}

// The writer pointer is null by default, so a new file in the table must name one before this is
// called for it.
reference::Bytes OldRecords(const std::string& file, int records, std::uint64_t seed) {
  return FileNamed(file).oldRecords(records, seed);
}

// Each call converts with Buffers of its own, not with those of an earlier call.
reference::Bytes ConversionOf(const std::string& file, const reference::Bytes& old) {
  reference::Buffers run;
  return reference::FileThrough(file, old, run);
}

// Compares with `name`, not `title`: "convert17" is found, "Convert17" throws.
const ProgramUnderTest& ProgramNamed(const std::string& name) {
  for (const ProgramUnderTest& program : Programs()) {
    if (program.name == name) return program;
  }
  throw std::invalid_argument("no program " + name);
}

}  // namespace testing_support

namespace testing_support {

namespace {

// The separator goes in front of each path but the first, and the last one gets " and ": one path
// stands alone, two give "A and B", three give "A, B and C".
std::string Listed(const std::vector<std::string>& paths) {
  std::string listed;
  for (std::size_t k = 0; k < paths.size(); ++k) {
    if (k > 0) listed += k + 1 == paths.size() ? " and " : ", ";
    listed += paths[k];
  }
  return listed;
}

}  // namespace

// Each list adds its own clause, with the verb and pronoun in the number of that list alone. With
// nothing converted and one file untouched the text is "DATA\MAIL.DAT was not touched, and running
// the program again converts it".
std::string RunProgressText(const std::vector<std::string>& converted,
                            const std::vector<std::string>& untouched) {
  std::string text;
  if (!converted.empty())
    text = Listed(converted) + (converted.size() == 1 ? " was" : " were") + " converted";
  if (!untouched.empty()) {
    text += (text.empty() ? "" : "; ") + Listed(untouched) + (untouched.size() == 1 ? " was" : " were") +
            " not touched, and running the program again converts " + (untouched.size() == 1 ? "it" : "them");
  }
  return text.empty() ? "no file was touched" : text;
}

std::string NoAnswerLine(const std::string& program) {
  return program +
         ": no answer: standard input ended before the question was answered; nothing was touched. Use --yes "
         "to convert without asking (in scripts).";
}

// Any signal without a case of its own gets the SIGINT text, so a further signal needs its case
// here first.
std::string StopSignalText(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM (a request to end the program)";
    case SIGHUP:
      return "SIGHUP (its terminal or session went away)";
    case SIGXFSZ:
      return "SIGXFSZ (a file reached the size limit set for this account)";
    default:
      return "SIGINT (an interrupt)";
  }
}

}  // namespace testing_support
