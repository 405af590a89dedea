#include "program.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "backup.h"
#include "command_line.h"
#include "file_survey.h"
#include "console.h"
#include "console_kit.h"
#include "host/backup_copy.h"
#include "host/diagnostics.h"
#include "host/dos_path.h"
#include "host/game_lock.h"
#include "host/system.h"
#include "host/terminal_mode.h"
#include "host/working_account.h"
#include "io_result.h"
#include "program_end.h"

#ifndef QUELMYR_VERSION
#define QUELMYR_VERSION "unknown"
#endif
#ifndef QUELMYR_COPYRIGHT_LINE
#define QUELMYR_COPYRIGHT_LINE "Copyright (c) The Quelmyr converters authors"
#endif

namespace {

// Ends the program before its work has begun: before any record file is
// opened, so that no lane of work in the background (host/background.h)
// has a thread yet and the exit's clean-up runs alone.
[[noreturn]] void EndBeforeTheWork(int status) {
  std::exit(status);  // NOLINT(concurrency-mt-unsafe): the program has one thread yet
}

// One conversion at a time in a game directory. A copy that finds the lock
// taken touches nothing; where the file system cannot lock at all, the run
// goes on and says so. The lock tells only that some process holds it, and
// who where the host can tell: any process may take it (one of the game's
// account, named as it likes), so the line says what the lock says and no
// more.
void TakeGameLock() {
  const host::GameLock lock = host::LockGameDirectory();
  switch (lock.state) {
    case host::LockState::kTaken:
      return;
    case host::LockState::kBusy:
      host::WriteDiagnostic("The game directory is locked by another process" +
                            (lock.holder.empty() ? std::string() : ": " + lock.holder) +
                            "; another conversion may be running in it. No file was touched.");
      EndBeforeTheWork(kGameDirectoryBusyStatus);
    case host::LockState::kUnavailable:
      host::WriteDiagnostic("warning: the game directory cannot be locked (" +
                            host::HostErrorText(lock.hostError) +
                            "); make sure that no other conversion runs in it");
      return;
  }
}

// A game directory reached through a link (one that the game's account may
// have put in place of the directory the operator knows) cannot be told
// from the directory itself; the run says which directory it works in.
void NoteLinkedDirectory(const std::string& entered) {
  const host::NamedDirectory linked = host::ReachedThroughLink(entered);
  if (linked.real.empty()) return;
  // Standard error shows both names visible.
  host::WriteDiagnostic("working in " + linked.real + " (" + linked.named + " leads there through a link)");
}

// With root's rights in a game that another account controls, the file work
// is done as that account; where no account can be named, nothing is done.
void TakeWorkingAccount(const std::string& requested) {
  // A backup directory this run made is the working account's too.
  host::SetBeforeTakingAccount(host::GiveBackupDirectoryTo);
  const host::AccountChange change = host::TakeWorkingAccount(requested);
  switch (change.kind) {
    case host::AccountChange::Kind::kAsItIs:
      return;
    case host::AccountChange::Kind::kBecame:
      host::WriteDiagnostic(change.message);
      return;
    case host::AccountChange::Kind::kRefused:
      host::WriteDiagnostic(change.message);
      if (host::BackupAsked()) host::RemoveBackup();
      EndBeforeTheWork(host::kNoSafeAccountStatus);
  }
}

// A backup directory that cannot be used ends the run before anything is
// touched: a command line refused (`status` kUsageStatus) or, where the
// directory could not be made, a backup that failed.
void EndUnlessEmpty(const std::string& refusal, int status) {
  if (refusal.empty()) return;
  host::WriteDiagnostic(refusal + ". No file was touched.");
  EndBeforeTheWork(status);
}

// A command line that is refused: its line and the pointer to --help on
// standard error, before anything is done.
[[noreturn]] void Refuse(const Upgrade& upgrade, const std::string& why) {
  host::WriteDiagnostic(why);
  std::fprintf(stderr, "Try '%s --help' for more information.\n", upgrade.program);
  EndBeforeTheWork(kUsageStatus);
}

// Writes what --help or --version shows and ends the program: status 0, or
// 101 when standard output could not take it.
[[noreturn]] void Answer(const std::string& text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  const bool flushed = std::fflush(stdout) == 0;
  EndBeforeTheWork(written && flushed ? 0 : dos_code::kDiskWrite);
}

std::string HelpText(const Upgrade& upgrade) {
  const std::string name = upgrade.program;
  return "Usage: " + name + " [OPTION]...\n" + PurposeText(upgrade) +
         "\n"
         "Run it in the game's directory, after making a backup (or with --backup).\n"
         "It asks before it changes anything; answer Y to convert, N or Enter to\n"
         "leave the files as they are.\n"
         "A file already converted by an earlier run is left as it is, so running it\n"
         "again finishes an upgrade that was stopped.\n"
         "\n"
         "  -c, --check            read every file and report what the upgrade would\n"
         "                         meet; change nothing (status 0: it would go through)\n"
         "  -y, --yes              answer the question with yes; no key pause\n"
         "  -C DIR, --directory=DIR\n"
         "                         run in the game directory DIR\n"
         "      --convert-anyway   convert files that look converted and changed since,\n"
         "                         or whose layout cannot be told, as older files\n"
         "  -u ACCOUNT, --user=ACCOUNT\n"
         "                         with root's rights, do the file work as ACCOUNT\n"
         "                         (a name or uid, optionally :GROUP); without it, a\n"
         "                         game that another account owns is worked in as\n"
         "                         that account\n"
         "      --backup=DIR       first copy every file the run changes or erases\n"
         "                         into DIR (new or empty, outside the game directory)\n"
         "      --help             show this text and exit\n"
         "      --version          show the version and exit\n"
         "\n"
         "Exit status: 0 converted, declined or nothing to do; 1 the closing warning,\n"
         "or stopped before the first change (too little room, a backup that failed;\n"
         "with --check: the upgrade would not go through as it is); 2 a command line\n"
         "that is refused (an unknown option or account, a --backup directory that\n"
         "is not new or empty); 66 no answer: standard input ended before the\n"
         "question was answered (use --yes in scripts); 75 another process (another\n"
         "conversion?) holds the directory's lock;\n"
         "76 a file is open in another process (stop the game first); 77 run as root\n"
         "where no one account can be named to work as; 128 plus a signal's number\n"
         "(129, 130, 143, 153) stopped by SIGHUP, SIGINT, SIGTERM or SIGXFSZ; 255\n"
         "Ctrl-C; others, a run-time error.\n"
         "See " +
         host::ManualPageOf(name) + " for the files it touches and the closing messages.\n";
}

}  // namespace

ProgramOptions StartProgram(int argc, char** argv, const Upgrade& upgrade) {
  host::SetDiagnosticsProgram(upgrade.program);
  host::InstallStopHandlers();
  const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.action) {
    case CommandLine::Action::kHelp:
      Answer(HelpText(upgrade));
    case CommandLine::Action::kVersion:
      Answer(std::string(upgrade.program) + " " + QUELMYR_VERSION +
             "\nConverts Quelmyr game files from release " + ReleasesText(upgrade.releases) + ".\n" +
             QUELMYR_COPYRIGHT_LINE + "\nLicensed under the MIT License, without warranty of any kind.\n");
    case CommandLine::Action::kRefuse:
      Refuse(upgrade, line.refusal);
    case CommandLine::Action::kRun:
      break;
  }
  // An account that is not there is a mistake of the command line.
  if (const std::string unknown = host::UnknownAccount(line.account); !unknown.empty()) {
    Refuse(upgrade, unknown);
  }
  // DIR is as the operator typed it, from where the program was started.
  if (!line.backup.empty()) EndUnlessEmpty(host::PlaceBackup(line.backup), kUsageStatus);
  if (!line.directory.empty()) {
    if (const int error = host::ChangeDirectory(line.directory); error != 0) {
      host::WriteDiagnostic("cannot enter the game directory " + line.directory + ": " +
                            host::HostErrorText(error));
      EndBeforeTheWork(kUsageStatus);
    }
  }
  NoteLinkedDirectory(line.directory);
  if (host::BackupAsked()) EndUnlessEmpty(host::CheckBackupPlace(), kUsageStatus);
  if (line.yes) AnswerWithoutAsking();
  SetConvertAnyway(line.convertAnyway);
  SetBreakEnd(EndAtBreak);
  SetStopEnd(EndAtStop);
  TakeGameLock();
  // The run stays in the game directory from here on.
  host::KeepGameDirectory();
  // Made as the operator; the check makes nothing.
  if (host::BackupAsked() && !line.check) EndUnlessEmpty(host::MakeBackupDirectory(), kBackupFailedStatus);
  TakeWorkingAccount(line.account);
  StartConsole();
  return ProgramOptions{line.check};
}
