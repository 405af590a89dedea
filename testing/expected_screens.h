// Each program's screens as DecodeScreen marks them ("{13}" for a colour on
// the DOS screen's black, "{clear}" for a screen cleared to black), built
// from pieces of text in their colours: the question, then the answer and
// what follows it (success, skip, decline, warning, alerts). PlainText of a
// screen is what the program writes into a pipe without colours.
//
// `banner` is the rule above and below the title as the screen shows it: as
// written into a pipe outside a UTF-8 locale (kBannerCp437, the default), in
// one (Banner(true)), or at a terminal (BannerSeen()).
#pragma once

#include <string>

#include "converter_screen.h"
#include "screen_transcript.h"

namespace expected_screens {

// The DOS colours the programs use.
inline constexpr int kGreen = 2, kMagenta = 5, kLightGrey = 7, kLightBlue = 9, kLightGreen = 10,
                     kLightCyan = 11, kLightRed = 12, kLightMagenta = 13, kYellow = 14, kWhite = 15;

// A screen as pieces of text in their colours.
class Screen {
 public:
  Screen& Put(int colour, const std::string& text) {
    screen_.Add(text, colour, false);
    return *this;
  }
  Screen& Clear() {
    screen_.Clear();
    return *this;
  }
  std::string str() const { return screen_.str(); }

 private:
  testing_support::TranscriptBuilder screen_;
};

// The first line of the closing warning.
inline const std::string kWarningLine = "Something went wrong! Replace your backup and repeat the process.";

// The closing warning of both programs, from the blank lines before it to
// the key pause, in the terminal's colours of the moment.
inline const std::string kWarningLines =
    "\n\n" + kWarningLine +
    "\n"
    "Read the update docs carefully before attempting to run this program.\n"
    "You might be trying to upgrade from an incorrect version of Quelmyr.\n"
    "\n" +
    testing_support::kKeyPause + "\n";

// The line of a file that is missing, by its path as the screen shows it.
std::string SkipLine(const std::string& path);

// The line of a file that a run leaves as it is, by the file's path as the
// screen shows it ("DATA\\USERS.DAT") and the release of the new layout
// ("0.17"): converted by an earlier run; converted, with bytes behind its
// records that make no whole one; converted and changed since; of a size
// both layouts share and no telling which; and the line of a file whose
// conversion was left under its temporary name ("DATA\\USERS.TMP") and is
// put in its place.
std::string AlreadyLine(const std::string& path, const std::string& release);
std::string BytesBehindLine(const std::string& path, const std::string& release);
std::string ChangedSinceLine(const std::string& path, const std::string& release);
std::string UndecidedLine(const std::string& path);
std::string PutInPlaceLine(const std::string& path, const std::string& temporary);

namespace convert16 {

// The closing line of a complete run.
inline const std::string kDoneLine = "DONE! Go ahead and test the game.";

// The pieces of text, without colours: the progress line up to its end,
// the line of a missing mail file.
std::string Progress();
std::string SkipLine();

// What the cleanup writes when it erases the online list it finds.
inline const std::string kErasedOnliners = "{12}Erasing : ONLINERS.DAT\n";

Screen Question(const std::string& banner = testing_support::kBannerCp437);
// The question answered Yes, before the screen is cleared.
Screen Answered(const std::string& banner = testing_support::kBannerCp437);

std::string QuestionScreen(const std::string& banner = testing_support::kBannerCp437);
std::string DeclinedScreen(const std::string& banner = testing_support::kBannerCp437);
// A complete run; `cleanup` is what the cleanup writes, colour marks included.
std::string CompleteScreen(const std::string& cleanup = kErasedOnliners,
                           const std::string& banner = testing_support::kBannerCp437);
// A run that found no mail file.
std::string SkippedScreen(const std::string& banner = testing_support::kBannerCp437);

}  // namespace convert16

namespace convert17 {

// The pieces of text, without colours: the progress line of a file
// ("DATA\\USERS.DAT") up to its end, the end of that line, the line of a
// missing file, the closing lines of a run without an alert.
std::string Progress(const std::string& path);
inline const std::string kDone = " DONE.\n";
// The first of the closing lines of a run without an alert.
inline const std::string kDoneLine = "DONE!";
std::string SkipLine(const std::string& path);
std::string SuccessLines();

// The File-Alert lines, naming a file as the alert gives it (a path as the
// screen shows it, or FILEX, which the player passes' temporary files are
// called by).
namespace alert {
std::string Create(const std::string& name);
std::string Close(const std::string& name);
std::string Access(const std::string& name);  // "Denied ACCESS"
std::string SeekFirst(const std::string& name);
std::string Read(const std::string& name);
std::string Write(const std::string& name);
std::string FileSize(const std::string& name);
std::string Delete(const std::string& name);
std::string Rename(const std::string& from, const std::string& to);
}  // namespace alert
// The name the alerts give the temporary file of `file` (USERS, NPCS,
// KING): FILEX in the player passes, the real path for the king file.
std::string TemporaryAlertName(const std::string& file);

Screen Question(const std::string& banner = testing_support::kBannerCp437);
// The question answered Yes, before the screen is cleared: what stands when
// the run ends before its first change.
Screen Answered(const std::string& banner = testing_support::kBannerCp437);
// Up to the progress lines, after the answer Yes.
Screen Confirmed(const std::string& banner = testing_support::kBannerCp437);
// The progress line of a file ("DATA\\USERS.DAT") that converts; with
// `alerts`, the File-Alert lines that its failed steps show on it.
void Converted(Screen& screen, const std::string& path, const std::string& alerts = "");
void Skipped(Screen& screen, const std::string& path);
void Success(Screen& screen);
void Warning(Screen& screen);

std::string QuestionScreen(const std::string& banner = testing_support::kBannerCp437);
std::string DeclinedScreen(const std::string& banner = testing_support::kBannerCp437);
// A run in which every file present converts without an alert: the warning
// exactly when the non-player file is missing.
std::string RunScreen(bool users, bool npcs, bool king,
                      const std::string& banner = testing_support::kBannerCp437);
std::string CompleteScreen(const std::string& banner = testing_support::kBannerCp437);

}  // namespace convert17

}  // namespace expected_screens
