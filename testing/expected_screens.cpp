/*
 * Builds the text and colours a test expects from the two converters, piece by piece as a run
 * would show them. Each program's Question extends the shared Title, Answered adds the echoed
 * reply, and the complete screens append file lines and a closing part before str() turns the
 * result into one string. The wording is spelled out here and not taken from the programs, so a
 * changed message has to be changed in both places.
 */
#include "expected_screens.h"

namespace expected_screens {
namespace {

// Read by screens built while other files set up their globals.
constexpr const char* kStars = "***************************************************\n";

// Ends after the heading of the file list, so each converter's Question continues with its own
// file names.
Screen Title(const std::string& banner, const std::string& from, const std::string& to) {
  Screen screen;
  screen.Clear()
      .Put(kLightGrey, "\n")
      .Put(kLightMagenta, banner + "\n")
      .Put(kMagenta, " Quelmyr Converter, version ");
  // "0.14 or 0.15": each release in light blue.
  for (std::size_t start = 0; start < from.size();) {
    const std::size_t end = from.find(" or ", start);
    // For "0.14 or 0.15" the first pass finds " or " at 4, puts "0.14" and moves start to 8. The
    // second finds none: the count is then far too large, substr clamps it to the end of the text,
    // and "0.15" is put before the loop breaks.
    screen.Put(kLightBlue, from.substr(start, end - start));
    if (end == std::string::npos) break;
    screen.Put(kMagenta, " or ");
    // 4 is the length of " or ".
    start = end + 4;
  }
  return screen.Put(kMagenta, "  to  ")
      .Put(kYellow, to + "\n")
      .Put(kLightMagenta, banner + "\n\n")
      .Put(kLightGreen, "This program will Convert the following files :\n");
}

}  // namespace

std::string SkipLine(const std::string& path) { return path + " not found. Skipped.\n"; }

std::string AlreadyLine(const std::string& path, const std::string& release) {
  return path + " is already in the " + release + " layout. Left as it is.\n";
}
std::string BytesBehindLine(const std::string& path, const std::string& release) {
  return path + " is already in the " + release + " layout, with bytes behind its records. Left as it is.\n";
}
std::string ChangedSinceLine(const std::string& path, const std::string& release) {
  return path + " is in the " + release + " layout, changed since. Left as it is.\n";
}
std::string UndecidedLine(const std::string& path) {
  return path + " fits both layouts; which one it holds cannot be told. Left as it is.\n";
}
std::string PutInPlaceLine(const std::string& path, const std::string& temporary) {
  return path + " was left converted as " + temporary + ". Put in its place.\n";
}

namespace convert16 {

std::string Progress() { return "Converting DATA\\MAIL.DAT to 0.16 format..."; }
std::string SkipLine() { return expected_screens::SkipLine("DATA\\MAIL.DAT"); }

// Ends right behind the prompt without a line break, because the reply is echoed on the same line.
Screen Question(const std::string& banner) {
  return Title(banner, "0.14 or 0.15", "0.16")
      .Put(kLightCyan, " DATA\\MAIL.DAT\n\n\n" + testing_support::kQuestion);
}

Screen Answered(const std::string& banner) { return Question(banner).Put(kLightCyan, " Yes\n"); }

std::string QuestionScreen(const std::string& banner) { return Question(banner).str(); }

std::string DeclinedScreen(const std::string& banner) {
  return Question(banner).Put(kLightCyan, " No\n\nAborted.\n").str();
}

// The cleanup text goes in as it stands, between two separately built screens, so it must bring
// its own line ends and any colour codes.
std::string CompleteScreen(const std::string& cleanup, const std::string& banner) {
  return Answered(banner).Clear().Put(kLightCyan, "\n" + Progress() + " DONE\n").str() + cleanup +
         Screen()
             .Put(kWhite,
                  std::string("\n\n") + kStars + kDoneLine + "\n\n\n" + testing_support::kKeyPause + "\n")
             .str();
}

// With its one file absent, convert16 shows no progress line: the skip line is followed directly
// by the warning.
std::string SkippedScreen(const std::string& banner) {
  return Answered(banner).Clear().Put(kLightCyan, "\n" + SkipLine()).Put(kWhite, kWarningLines).str();
}

}  // namespace convert16

namespace convert17 {

std::string Progress(const std::string& path) { return "Converting " + path + " to 0.17 format..."; }
std::string SkipLine(const std::string& path) { return expected_screens::SkipLine(path); }

// Derived from Success, so the plain and the coloured form cannot drift apart.
std::string SuccessLines() {
  Screen screen;
  Success(screen);
  return testing_support::PlainText(screen.str());
}

namespace alert {
namespace {
// Common frame of the alerts that end in a single name: "Unable to READ : " and "FILEX" give
// "File-Alert! Unable to READ : FILEX" and a line break. Rename has two quoted names and builds
// its own line.
std::string Line(const std::string& what, const std::string& name) {
  return "File-Alert! " + what + name + "\n";
}
}  // namespace
std::string Create(const std::string& name) { return Line("Unable to CREATE : ", name); }
std::string Close(const std::string& name) { return Line("Unable to CLOSE : ", name); }
std::string Access(const std::string& name) { return Line("Denied ACCESS : ", name); }
std::string SeekFirst(const std::string& name) { return Line("Unable to SEEK RECORD:1 in : ", name); }
std::string Read(const std::string& name) { return Line("Unable to READ : ", name); }
std::string Write(const std::string& name) { return Line("Unable to WRITE : ", name); }
std::string FileSize(const std::string& name) { return Line("Unable to get FILESIZE of : ", name); }
std::string Delete(const std::string& name) { return Line("Unable to DELETE : ", name); }
std::string Rename(const std::string& from, const std::string& to) {
  return "File-Alert! Unable to RENAME \"" + from + "\" to \"" + to + "\"\n";
}
}  // namespace alert

// Takes the bare name, such as "KING", without directory or extension. The results must match
// tmpAlertName in the rows of kUpgradeFiles17, where both player files use "FILEX".
std::string TemporaryAlertName(const std::string& file) {
  return file == "KING" ? "DATA\\KING.TMP" : "FILEX";
}

Screen Question(const std::string& banner) {
  return Title(banner, "0.16", "0.17")
      .Put(kLightCyan, " DATA\\USERS.DAT\n DATA\\NPCS.DAT\n DATA\\KING.DAT\n\n\n")
      .Put(kLightRed, "You should backup these files before proceeding.\n")
      .Put(kGreen, "\n" + testing_support::kQuestion);
}

Screen Answered(const std::string& banner) {
  Screen screen = Question(banner);
  screen.Put(kGreen, " Yes\n\n");
  return screen;
}

// The state from which the file lines start: the question is cleared away and one blank line is
// put at the top.
Screen Confirmed(const std::string& banner) {
  Screen screen = Answered(banner);
  screen.Clear().Put(kGreen, "\n");
  return screen;
}

// Progress ends without a line break, so the first alert starts on the same line, right behind the
// dots. kDone comes after the alerts, so this describes a file that was finished despite them.
void Converted(Screen& screen, const std::string& path, const std::string& alerts) {
  screen.Put(kGreen, Progress(path));
  if (!alerts.empty()) screen.Put(kLightRed, alerts);
  screen.Put(kWhite, kDone);
}

void Skipped(Screen& screen, const std::string& path) { screen.Put(kLightRed, SkipLine(path)); }

void Success(Screen& screen) {
  screen.Put(kWhite, std::string("\n\n") + kStars)
      .Put(kGreen, kDoneLine + "\nYou should now view the file ")
      .Put(kYellow, "README!")
      .Put(kGreen,
           ", some editor options have\n"
           "changed and some new have arrived. You probably want to look\n"
           "them over.\n\n\n" +
               testing_support::kKeyPause + "\n");
}

void Warning(Screen& screen) { screen.Put(kWhite, kWarningLines); }

std::string QuestionScreen(const std::string& banner) { return Question(banner).str(); }

// Differs from convert16, which shows the reply and "Aborted." in one colour with one blank line
// between them; here there are two blank lines, and "Aborted." is light red as abortedColour sets
// it.
std::string DeclinedScreen(const std::string& banner) {
  return Question(banner).Put(kGreen, " No\n\n\n").Put(kLightRed, "Aborted.\n").str();
}

// The calls follow the order of the rows in kUpgradeFiles17. Only npcs picks the ending: (true,
// false, true) shows two conversions and still closes with the warning, while (false, true, false)
// closes with the success text.
std::string RunScreen(bool users, bool npcs, bool king, const std::string& banner) {
  Screen screen = Confirmed(banner);
  const auto file = [&](bool present, const std::string& path) {
    if (present) {
      Converted(screen, path);
    } else {
      Skipped(screen, path);
    }
  };
  file(users, "DATA\\USERS.DAT");
  file(npcs, "DATA\\NPCS.DAT");
  file(king, "DATA\\KING.DAT");
  if (npcs) {
    Success(screen);
  } else {
    Warning(screen);
  }
  return screen.str();
}

std::string CompleteScreen(const std::string& banner) { return RunScreen(true, true, true, banner); }

}  // namespace convert17

}  // namespace expected_screens
