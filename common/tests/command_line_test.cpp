// The command line, as a table: what each form asks for, and what is
// refused before any file is touched.
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "named_case.h"

namespace {

using Action = CommandLine::Action;

// One row of the table: the words given and what the parser must make of them. The rows fill the
// fields by position, so a field put in anywhere but at the end shifts the values behind it; two
// neighbours of one type, such as `check` and `yes`, would swap without a compile error.
struct LineCase {
  const char* name;
  // The words without a program's name in front: the empty list stands for a program started with
  // no arguments.
  std::vector<std::string> arguments;
  Action action;
  bool check;
  bool yes;
  std::string directory;
  // Compared in every row, whatever its action, so it must be empty unless the row expects
  // kRefuse.
  std::string refusal;
  // From here on the fields have defaults, so that most rows can end at `refusal`. A row that
  // needs a later one must spell out those between: BackupLong gives "" and false before its
  // "/srv/kept".
  std::string account = "";
  bool convertAnyway = false;
  std::string backup = "";
};

using testing_support::PrintTo;

class CommandLines : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLines, AreReadAsTheyAreMeant) {
  const LineCase& c = GetParam();
  const CommandLine line = ParseCommandLine(c.arguments);
  EXPECT_EQ(line.action, c.action);
  EXPECT_EQ(line.refusal, c.refusal);
  // The test asks for the action expected, not the one returned: a row that expects kRun but is
  // refused goes on to report its other fields as well. Rows for help, version and refusals end
  // here, so their values for the fields below are mere filler; HelpWins has false for `yes`
  // although `--yes` stands in its line.
  if (c.action != Action::kRun) return;
  EXPECT_EQ(line.check, c.check);
  EXPECT_EQ(line.yes, c.yes);
  EXPECT_EQ(line.directory, c.directory);
  EXPECT_EQ(line.account, c.account);
  EXPECT_EQ(line.convertAnyway, c.convertAnyway);
  EXPECT_EQ(line.backup, c.backup);
}

// Short options may share a word, and one that takes a value takes the rest of it: "-ycCgame" is
// -y, -c and -C with "game", and "-yugame" is -y and -u with "game". With nothing behind it in the
// word, the next word is the value, and without one the line is refused. A refusal quotes the
// option alone: '-x' for "-cx", '--directory' for "--directory=". HelpWins expects help even
// though an unknown option follows it.
INSTANTIATE_TEST_SUITE_P(
    Forms, CommandLines,
    testing::Values(
        LineCase{"Nothing", {}, Action::kRun, false, false, "", ""},
        LineCase{"LongForms",
                 {"--check", "--yes", "--directory=/srv/game"},
                 Action::kRun,
                 true,
                 true,
                 "/srv/game",
                 ""},
        LineCase{"ShortForms", {"-c", "-y", "-C", "game"}, Action::kRun, true, true, "game", ""},
        LineCase{"ShortFormsTogether", {"-ycCgame"}, Action::kRun, true, true, "game", ""},
        LineCase{
            "DirectoryAsNextWord", {"--directory", "game dir"}, Action::kRun, false, false, "game dir", ""},
        LineCase{"HelpWins", {"--yes", "--help", "--bogus"}, Action::kHelp, false, false, "", ""},
        LineCase{"Version", {"--version"}, Action::kVersion, false, false, "", ""},
        LineCase{"UnknownLongOption",
                 {"--dry-run"},
                 Action::kRefuse,
                 false,
                 false,
                 "",
                 "unknown option '--dry-run'"},
        LineCase{"UnknownShortOption", {"-n"}, Action::kRefuse, false, false, "", "unknown option '-n'"},
        LineCase{
            "UnknownAmongKnown", {"-y", "-cx"}, Action::kRefuse, false, false, "", "unknown option '-x'"},
        LineCase{"Operand", {"DATA"}, Action::kRefuse, false, false, "", "unexpected argument 'DATA'"},
        LineCase{
            "DirectoryMissing", {"-C"}, Action::kRefuse, false, false, "", "option '-C' needs a directory"},
        LineCase{"DirectoryEmpty",
                 {"--directory="},
                 Action::kRefuse,
                 false,
                 false,
                 "",
                 "option '--directory' needs a directory"},
        LineCase{"LoneDash", {"-"}, Action::kRefuse, false, false, "", "unexpected argument '-'"},
        LineCase{"AccountLong", {"--user=game", "-C", "g"}, Action::kRun, false, false, "g", "", "game"},
        LineCase{"AccountAsNextWord", {"--user", "1234:50"}, Action::kRun, false, false, "", "", "1234:50"},
        LineCase{"AccountShortTogether", {"-yugame"}, Action::kRun, false, true, "", "", "game"},
        LineCase{"AccountMissing",
                 {"-y", "-u"},
                 Action::kRefuse,
                 false,
                 false,
                 "",
                 "option '-u' needs an account"},
        LineCase{"AccountEmpty",
                 {"--user="},
                 Action::kRefuse,
                 false,
                 false,
                 "",
                 "option '--user' needs an account"},
        LineCase{"ConvertAnyway", {"--convert-anyway", "-y"}, Action::kRun, false, true, "", "", "", true},
        LineCase{"BackupLong",
                 {"-y", "--backup=/srv/kept"},
                 Action::kRun,
                 false,
                 true,
                 "",
                 "",
                 "",
                 false,
                 "/srv/kept"},
        LineCase{"BackupAsNextWord",
                 {"--backup", "kept dir", "-c"},
                 Action::kRun,
                 true,
                 false,
                 "",
                 "",
                 "",
                 false,
                 "kept dir"},
        LineCase{"BackupEmpty",
                 {"--backup="},
                 Action::kRefuse,
                 false,
                 false,
                 "",
                 "option '--backup' needs a directory"},
        LineCase{"BackupMissing",
                 {"-y", "--backup"},
                 Action::kRefuse,
                 false,
                 false,
                 "",
                 "option '--backup' needs a directory"},
        LineCase{"BackupHasNoShortForm",
                 {"-b", "kept"},
                 Action::kRefuse,
                 false,
                 false,
                 "",
                 "unknown option '-b'"}),
    testing_support::CaseName());

}  // namespace
