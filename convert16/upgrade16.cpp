#include "upgrade16.h"

#include <cstdint>

#include "colors.h"
#include "console.h"
#include "console_kit.h"
#include "io_result.h"
#include "program_end.h"
#include "before_converting.h"
#include "mail_record.h"
#include "preflight16.h"
#include "record_file.h"
#include "upgrade_check.h"
#include "upgrade_files16.h"
#include "warning_lines.h"

namespace {

// The driver's globals, zero at start; nothing outside the driver sees them.
RecordFile tmpMailFile;
RecordFile oldMailFile;
std::int32_t recordIndex = 0;
bool mailSkipped = false;

}  // namespace

const char* const introScreenNames[8] = {
    "qmintro1.ans", "qmintro1.asc", "qmintro2.ans", "qmintro2.asc",
    "qmintro3.ans", "qmintro3.asc", "qmintro4.ans", "qmintro4.asc",
};

void RemoveStaleFiles() {
  if (const char* const onlineList = OnlineListToErase()) {
    WriteLineColor(color::kLightRed, JoinText("Erasing : ", onlineList));
    if (!EraseFile(onlineList)) {
      WriteLineColor(color::kLightRed, JoinText(JoinText("Unable to delete : ", onlineList), " !"));
    }
  } else {
    WriteLineColor(color::kLightRed, "See to it that you erase the file : ONLINERS.DAT !");
  }

  for (const Text name : introScreenNames) {
    const Text path = JoinText("DATA\\", name);
    if (FileExists(path) && !EraseFile(path)) {
      WriteLineColor(color::kLightRed, JoinText(JoinText("Unable to delete : ", name), " !"));
    }
  }
}

void RunUpgrade16() {
  ClearScreen();
  BlankLine();
  WriteBanner(kUpgrade16.releases);
  BlankLine();
  WriteFilesToConvert(kUpgrade16);
  BlankLine();
  BlankLine();

  if (!AskYesNo("Go ahead with Conversion", 'N', AnswerEcho::kSameLine)) {
    BlankLine();
    ConsoleWriteLine("Aborted.");
    CheckIo();
    EndProgram(0);
  }
  EnsureRoom(kUpgrade16.files, "DATA");
  EnsureTheUpgradeCanStart16();

  ClearScreen();
  BlankLine();
  mailSkipped = false;

  const FileOutcome look = LookBeforeConverting(kMailFile);
  if (look.kind == FileOutcome::Kind::kMissing) {
    ConsoleWriteLine(JoinText(kMailFile.path, " not found. Skipped."));
    CheckIo();
    mailSkipped = true;
  } else if (look.kind != FileOutcome::Kind::kConvert) {
    // Converted by an earlier run (converting it again would destroy it),
    // or of a layout that cannot be told: left as it is.
    ConsoleWriteLine(look.line);
    CheckIo();
    mailSkipped = look.kind == FileOutcome::Kind::kUndecided;
  } else {
    ConsoleWrite(JoinText(JoinText(JoinText("Converting ", kMailFile.path), " to "),
                          JoinText(kUpgrade16.releases.to, " format...")));
    CheckIo();
    tmpMailFile.Bind(kMailFile.tmpPath);
    oldMailFile.Bind(kMailFile.path);
    oldMailFile.Open(kOldMailSize);
    CheckIo();
    tmpMailFile.Create(kNewMailSize);
    CheckIo();
    tmpMailFile.Close();
    CheckIo();
    tmpMailFile.Open(kNewMailSize);
    CheckIo();
    tmpMailFile.Seek(0);
    CheckIo();
    const std::int32_t recordCount = oldMailFile.Count();
    CheckIo();
    for (recordIndex = 1; recordIndex <= recordCount; ++recordIndex) {
      oldMailFile.Read(oldMail);
      CheckIo();
      ConvertMailRecord();
      tmpMailFile.Write(newMail);
      CheckIo();
    }
    // The records still buffered are written now: a failure is a failed write.
    tmpMailFile.Flush();
    CheckIo();
    oldMailFile.Close();
    CheckIo();
    tmpMailFile.Close();
    CheckIo();
    oldMailFile.Erase();
    CheckIo();
    tmpMailFile.Rename(kMailFile.path);
    CheckIo();
    ConsoleWriteLine(" DONE");
    CheckIo();
  }

  if (mailSkipped) {
    WriteWarningLines();
  } else {
    RemoveStaleFiles();
    BlankLine();
    BlankLine();
    WriteClosingStars();
    WriteLineColor(color::kWhite, "DONE! Go ahead and test the game.");
    BlankLine();
    BlankLine();
  }

  PressAKey();
  EndProgram(mailSkipped ? kWarningStatus : 0);
}
